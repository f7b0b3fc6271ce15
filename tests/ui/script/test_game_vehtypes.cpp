// The vehicle types as the interface scripts see them: the demo database's types in
// game.spawnablevehicles and a vehtype object taken by game.spawn.
#include <gtest/gtest.h>

#include <string>

#include "kaui/src/ScriptObject.h"
#include "ui/js_game.h"
#include "ui/ui.h"
#include "veh/veh.h"

namespace {

std::string eval(const std::string& script) {
    kaui::js::jsval v;
    if (!uiGetGameObject()->Evaluate(script.c_str(), &v)) return "<error>";
    return kaui::js::ToUTF8(v);
}

TEST(GameVehicleTypes, SpawnableVehiclesListTheDemoTypes) {
    if (!uiGetGameObject()) GTEST_SKIP() << "no window for the interface";
    ASSERT_EQ(vehLoadTypes(), 0);  // the interface's data folder is the demo data
    ASSERT_EQ(vehtypeGetCount(), 10);
    EXPECT_EQ(eval("game.spawnablevehicles.length"), "10");
    EXPECT_EQ(eval("game.spawnablevehicles.map(function (v) { return v.id; }).join(' ')"),
              "Warden_Mk1 Panzerwagen_1 Carrier_Lorry Lastwagen_1 UK_Field_Gun DE_Feldkanone Kestrel_I Falke_A "
              "UK_Rifleman DE_Schuetze");
    EXPECT_EQ(eval("game.spawnablevehicles === game.spawnablevehicles"), "true");
    struct Case {
        const char* script;
        const char* result;
    };
    const Case cases[] = {
        {"game.spawnablevehicles[0].type", "ground"},
        {"game.spawnablevehicles[6].type", "air"},
        {"game.spawnablevehicles[9].type", "person"},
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

TEST(GameVehicleTypes, SpawnTakesAVehtype) {
    if (!uiGetGameObject()) GTEST_SKIP() << "no window for the interface";
    ASSERT_EQ(vehLoadTypes(), 0);
    jsGameSetVehtypeReader(nullptr);  // the default reader of vehtype objects
    // No strategic object: the request goes out, no spawn point is found.
    EXPECT_EQ(eval("game.spawn(game.spawnablevehicles[2])"), "false");
    EXPECT_EQ(eval("game.spawn(game.spawnablevehicles[2], {})"), "false");
    // Other values are not vehicle types.
    EXPECT_EQ(eval("game.spawn(2)"), "<error>");
    EXPECT_EQ(eval("game.spawn({id: 'Warden_Mk1'})"), "<error>");
    EXPECT_EQ(eval("game.spawn(game.cps)"), "<error>");
}

}  // namespace
