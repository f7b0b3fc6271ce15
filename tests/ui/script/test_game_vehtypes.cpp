// The vehicle types as the interface scripts see them: the demo database's types in
// game.spawnablevehicles and a vehtype object taken by game.spawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/file.h"
#include "kaui/src/ScriptObject.h"
#include "support/data_dir.h"
#include "ui/input.h"
#include "ui/js_game.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "weap/weap.h"

namespace {

// Returns the result as text or "<error>" on failure. Callers check for the game object first, as
// it is dereferenced here.
std::string eval(const std::string& script) {
    kaui::js::jsval v;
    if (!uiGetGameObject()->Evaluate(script.c_str(), &v)) return "<error>";
    return kaui::js::ToUTF8(v);
}

TEST(GameVehicleTypes, SpawnableVehiclesListTheDemoTypes) {
    if (!uiGetGameObject()) GTEST_SKIP() << "no window for the interface";
    ASSERT_EQ(vehLoadTypes(), 0);  // the interface's data folder is the demo data
    ASSERT_EQ(vehtypeGetCount(), 12);
    EXPECT_EQ(eval("game.spawnablevehicles.length"), "12");
    // Joining the ids checks their order as well as their presence. The cases below rely on it,
    // picking types by position: 6 is Kestrel_I (air), 9 DE_Schuetze (person), 10 Harbour_Launch
    // (sea).
    EXPECT_EQ(eval("game.spawnablevehicles.map(function (v) { return v.id; }).join(' ')"),
              "Warden_Mk1 Panzerwagen_1 Carrier_Lorry Lastwagen_1 UK_Field_Gun DE_Feldkanone Kestrel_I Falke_A "
              "UK_Rifleman DE_Schuetze Harbour_Launch Hafenboot_1");
    EXPECT_EQ(eval("game.spawnablevehicles === game.spawnablevehicles"), "true");
    struct Case {
        const char* script;
        const char* result;
    };
    // The text form shows the script type too: onlineonly is a number and reads "0", while
    // ismulticrew is a boolean and reads "true" or "false". Writing to id is ignored without an
    // error, so the old id is read back.
    const Case cases[] = {
        {"game.spawnablevehicles[0].type", "ground"},
        {"game.spawnablevehicles[6].type", "air"},
        {"game.spawnablevehicles[9].type", "person"},
        {"game.spawnablevehicles[10].type", "sea"},
        {"game.spawnablevehicles[3].index", "3"},
        {"game.spawnablevehicles[0].onlineonly", "0"},
        {"game.spawnablevehicles[0].ismulticrew", "true"},
        {"game.spawnablevehicles[2].ismulticrew", "false"},
        {"game.spawnablevehicles[2].infotext", "A British lorry that carries troops and supplies to the front.\n"},
        // Without a localised text the description is the type's own.
        {"game.spawnablevehicles[1].description", "Panzerwagen 1 medium tank"},
        {"var v = game.spawnablevehicles[1]; v.id = 'x'; v.id", "Panzerwagen_1"},
        {"game.spawnablevehicles[0] instanceof Object", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.result) << c.script;
}

TEST(GameVehicleTypes, IdentityValuesAndKeymapTypes) {
    if (!uiGetGameObject()) GTEST_SKIP() << "no window for the interface";
    // The success values differ: 1 is expected here, but 0 from vehLoadTypes.
    ASSERT_EQ(weapLoadWeaponLists("/th_trelk/weapon/"), 1);
    ASSERT_EQ(vehLoadTypes(), 0);
    // A new object reads the identity of its type: German (4) ground (2) truck (3).
    kaui::js::root_ptr<kaui::js::Array> list = new kaui::js::Array();
    // Fills a fresh array, because game.spawnablevehicles is reused between reads and may hold
    // objects made before the weapon lists were loaded.
    jsGameFillSpawnable(list.get());
    ASSERT_EQ(list->Length(), 12u);
    // As a property of the game object the array can be reached by its bare name in the scripts
    // below. Nothing here removes it afterwards.
    uiGetGameObject()->DefineProperty("testtypes", list.get(), 0);
    EXPECT_EQ(eval("testtypes[3].id + ' ' + testtypes[3].vcategoryid + ' ' + testtypes[3].vclassid"), "Lastwagen_1 2 3");
    EXPECT_EQ(eval("typeof testtypes[3].country"), "object");
    EXPECT_EQ(eval("typeof testtypes[3].vclass"), "string");

    const std::vector<Qx3InputVehicleType> types = jsGameKeymapVehicleTypes();
    ASSERT_EQ(types.size(), 12u);
    EXPECT_EQ(types[0].id, "Warden_Mk1");
    EXPECT_EQ(types[0].className, "tank");
    // Not the same numbering as vcategoryid: ground is 4 here but 2 there.
    EXPECT_EQ(types[0].vehicleClass, 4);
    EXPECT_EQ(types[0].country, 1);
    EXPECT_EQ(types[3].className, "truck");
    EXPECT_EQ(types[3].country, 4);
    EXPECT_FALSE(types[9].hidden);
}

TEST(GameVehicleTypes, HiddenTypesOnlyFromLooseFiles) {
    if (!uiGetGameObject()) GTEST_SKIP() << "no window for the interface";
    {
        qx3test::DataDir d;
        // Two entries that differ in id and in the hidden flag. The a/a.xml they name is not
        // written here, and the load is still expected to return 0.
        d.write("vehicles/vehicles.xml",
                "<vehicles><vehicle id='shown' file='a/a.xml' type='sea'/>"
                "<vehicle id='secret' file='a/a.xml' type='sea' hidden='true'/></vehicles>");
        ASSERT_EQ(vehLoadTypes(), 0);
    }
    // The source mode is global, so it is saved here and put back after the loop. The loop uses
    // non-fatal checks, so a wrong count does not skip the restore.
    const int mode = fileGetSourceMode();
    struct Case {
        int mode;
        unsigned count;
    };
    // The types are loaded once, before the mode changes, so hidden ones are filtered when the
    // list is filled and not at load: 2 entries from loose files, 1 from archives. Each pass needs
    // its own array to count from empty.
    for (const Case& c : {Case{FILE_SOURCE_LOOSE, 2}, Case{FILE_SOURCE_ARCHIVE, 1}}) {
        fileSetSourceMode(c.mode);
        kaui::js::root_ptr<kaui::js::Array> list = new kaui::js::Array();
        jsGameFillSpawnable(list.get());
        EXPECT_EQ(list->Length(), c.count) << c.mode;
    }
    fileSetSourceMode(mode);
    // Reloads after the temporary folder's scope has ended, replacing the two test types that
    // would otherwise stay in memory for later tests.
    ASSERT_EQ(vehLoadTypes(), 0);  // the demo types again
}

TEST(GameVehicleTypes, SpawnTakesAVehtype) {
    if (!uiGetGameObject()) GTEST_SKIP() << "no window for the interface";
    ASSERT_EQ(vehLoadTypes(), 0);
    jsGameSetVehtypeReader(nullptr);  // the default reader of vehtype objects
    // No strategic object: the request goes out, no spawn point is found.
    EXPECT_EQ(eval("game.spawn(game.spawnablevehicles[2])"), "false");
    // A second argument that is not a strategic object counts as none: the result is false, not an
    // error.
    EXPECT_EQ(eval("game.spawn(game.spawnablevehicles[2], {})"), "false");
    // Other values are not vehicle types.
    EXPECT_EQ(eval("game.spawn(2)"), "<error>");
    // A plain object with a valid id is still refused, so matching properties are not enough to
    // pass as a vehicle type.
    EXPECT_EQ(eval("game.spawn({id: 'Warden_Mk1'})"), "<error>");
    EXPECT_EQ(eval("game.spawn(game.cps)"), "<error>");
}

}  // namespace
