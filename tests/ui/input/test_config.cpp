// The input configuration over a data folder and a temporary preferences folder: presets, the
// key-map store, saving and reading back, the engine's slots for a vehicle, calibration files.
#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "app/core/file.h"
#include "imap/src/imap.h"
#include "lua/lua.h"
#include "app/core/input.h"
#include "app/core/sys.h"
#include "app/core/worldclock.h"
#include "ml/ml.h"
#include "support/uplinks_env.h"
#include "support/data_dir.h"
#include "support/tempdir.h"
#include "ui/chat.h"
#include "ui/input.h"
#include "ui/keymapview.h"

namespace {

// The preferences folder lives in a temporary folder for the whole run.
struct PrefsHome : ::testing::Environment {
    qx3test::TempDir dir;
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        ASSERT_NE(std::string::npos, std::string(sysPrefsFolder()).find(dir.path()));
    }
};
PrefsHome* prefsHome = static_cast<PrefsHome*>(::testing::AddGlobalTestEnvironment(new PrefsHome));

std::vector<Qx3InputVehicleType> fakeTypes()
{
    std::vector<Qx3InputVehicleType> t(5);
    t[0] = {"hidden1", "Hidden", "tank", 4, 1, true};
    t[1] = {"spit1", "Spitfire", "fighter", 3, 1, false};
    t[2] = {"pz3", "Panzer III", "tank", 4, 4, false};
    t[3] = {"rifleman", "Rifleman", "infantry", 2, 3, false};
    t[4] = {"../evil", "Evil", "fighter", 3, 1, false};
    return t;
}

const char* kPresets = R"(<?xml version='1.0'?>
<presets>
  <category name="General"><preset path="general.cfml" name="standard"/></category>
  <category name="air">
    <preset path="air_stick.cfml" name="stick" requires="joystick"/>
    <preset path="air.cfml" name="mouse" requires="MOUSE"/>
  </category>
  <category name="tank"><preset path="../../outside.cfml"/><preset path="tank.cfml"/></category>
  <category name="nothing"><preset path="x.cfml"/></category>
  <preset path="stray.cfml"/>
</presets>
)";

const char* kGeneral = R"(<controlset><control function="screenshot"><key>f12</key></control>
<control function="exitvehicle"><key>e</key></control></controlset>)";
const char* kAir = R"(<controlset><control function="elevator"><mouseaxis invert="1">y</mouseaxis></control>
<control function="primarytrigger"><mousebutton>1</mousebutton><key>space</key></control></controlset>)";
const char* kSpit = R"(<controlset><control function="gearhandle"><key>g</key></control></controlset>)";

int fired = 0;
int onFire(int value, uint32_t, const imapHandlerInfo*)
{
    fired += value;
    return 0;
}

struct Config : ::testing::Test {
    qx3test::DataDir data;
    void SetUp() override
    {
        data.write("cfml/presets.xml", kPresets);
        data.write("cfml/general.cfml", kGeneral);
        data.write("cfml/air.cfml", kAir);
        data.write("cfml/air_stick.cfml", "<controlset/>");
        data.write("cfml/tank.cfml", "<controlset/>");
        data.write("cfml/spit1.cfml", kSpit);
        qx3InputSetVehicleTypes(fakeTypes);
        qx3InputInit();
        qx3KeymapInit(0);
    }
    void TearDown() override
    {
        qx3KeymapKill();
        qx3InputShutdown();
        qx3InputSetVehicleTypes(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(std::string(sysPrefsFolder()) + "cfml", ec);
    }
};

TEST_F(Config, PresetsSkipMissingDevicesAndStayInsideTheDataFolder)
{
    ASSERT_EQ(1u, qx3KeymapPresets(0)->size());
    EXPECT_EQ("general.standard", (*qx3KeymapPresets(0))[0].label);
    ASSERT_EQ(2u, qx3KeymapPresets(2)->size());
    EXPECT_EQ(1, (*qx3KeymapPresets(2))[0].required);
    EXPECT_EQ(1, qx3KeymapSelectedPreset(2));  // no joystick: the mouse preset
    ASSERT_EQ(1u, qx3KeymapPresets(3)->size());  // the path leaving the folder is refused
    EXPECT_EQ(-1, qx3KeymapSelectedPreset(7));
    EXPECT_FALSE(qx3SetKeymapPreset(2, 5));
    EXPECT_EQ(nullptr, qx3KeymapPresets(8));
}

TEST_F(Config, VehicleKeymapsComposeTheSlots)
{
    imapBindFunction(IMAP_HOLD_MAINTRIGGER, onFire);
    imapSetKeyInput(1);
    imapSetAxisInput(1);
    ASSERT_EQ(0, qx3LoadVehicleKeymapsById("spit1"));
    const imapBinding* b = nullptr;
    EXPECT_EQ(0, imapGetBinding(IMAP_MOM_TAKE_SCREEN_SHOT, 0, &b));  // general
    EXPECT_EQ(0, imapGetBinding(IMAP_ASX_PITCH, 0, &b));             // the air preset
    EXPECT_EQ(uint32_t(IAC_MOUSEY), b->axis.code);
    EXPECT_EQ(0, imapGetBinding(IMAP_MOM_GEARHANDLE, 0, &b));        // the type's own file
    fired = 0;
    INPUT_EVENT e{94, 1, 1};
    imapProcessEvents(&e, 1);
    EXPECT_EQ(1, fired);
    e.down = 0;
    imapProcessEvents(&e, 1);

    // Cleared and saved, the default key no longer fires after a reload.
    EXPECT_EQ(0, qx3KeymapClearBinding(2, -1, IMAP_HOLD_MAINTRIGGER, 1, IMAP_TYPE_KEYS));
    EXPECT_EQ(1, qx3KeymapIsDirty(2, -1));
    EXPECT_EQ(0, qx3KeymapSaveAll());
    EXPECT_EQ(0, qx3KeymapIsDirty(2, -1));
    ASSERT_EQ(0, qx3LoadVehicleKeymapsById("spit1"));
    fired = 0;
    e.down = 1;
    imapProcessEvents(&e, 1);
    EXPECT_EQ(0, fired);
    EXPECT_EQ(-1, qx3LoadVehicleKeymaps(99));
    EXPECT_EQ(0, qx3LoadVehicleKeymapsById("../evil"));  // loads, without touching files by that name
    EXPECT_EQ(-1, qx3LoadVehicleKeymapsById("nope"));
}

// A soldier's key maps tell the infantry controls whether the torso follows the mouse look: yes
// when the look's axis is a torso axis or a torso axis is unbound, no when both have axes of their own.
TEST_F(Config, ASoldiersKeymapsSetTheInfantryKeyFlag)
{
    mlSetInfantryKeyFlag(0);
    ASSERT_EQ(0, qx3LoadVehicleKeymapsById("rifleman"));
    EXPECT_EQ(1, mlGetInfantryKeyFlag());
    data.write("cfml/rifleman.cfml", R"(<controlset>
<control function="mouselookx"><mouseaxis>x</mouseaxis></control>
<control function="fptorsohorizontalaxis"><mouseaxis>y</mouseaxis></control>
<control function="fptorsoverticalaxis"><mouseaxis>y</mouseaxis></control></controlset>)");
    ASSERT_EQ(0, qx3LoadVehicleKeymapsById("rifleman"));
    EXPECT_EQ(0, mlGetInfantryKeyFlag());
}

// A tank's key maps tell the turret actions which turret axis shares its control with the mouse
// look: the traverse on the look's first axis, the elevation on its second; an unbound turret axis
// or one on a control of its own follows nothing.
TEST_F(Config, ATanksKeymapsTellWhichTurretAxisTheMouseLookTakes)
{
    const struct {
        const char* traverse;
        const char* elevation;
        int followsTraverse, followsElevation;
    } cases[] = {
        {"x", "y", 1, 1},
        {"x", nullptr, 1, 0},
        {"y", "x", 0, 0},  // each on the other axis of the look
        {nullptr, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        std::string set = R"(<controlset>
<control function="mouselookx"><mouseaxis>x</mouseaxis></control>
<control function="mouselooky"><mouseaxis>y</mouseaxis></control>)";
        if (c.traverse)
            set += std::string(R"(<control function="turretraverse"><mouseaxis>)") + c.traverse + "</mouseaxis></control>";
        if (c.elevation)
            set += std::string(R"(<control function="turretelevate"><mouseaxis>)") + c.elevation + "</mouseaxis></control>";
        data.write("cfml/pz3.cfml", set + "</controlset>");
        mlSetTurretOnMouseLook(1, 1);
        ASSERT_EQ(0, qx3LoadVehicleKeymapsById("pz3"));
        EXPECT_EQ(c.followsTraverse, mlGetTurretOnMouseLook(0)) << (c.traverse ? c.traverse : "-");
        EXPECT_EQ(c.followsElevation, mlGetTurretOnMouseLook(1)) << (c.elevation ? c.elevation : "-");
    }
    mlSetTurretOnMouseLook(0, 0);
}

// Every entry of the two keymaps is the same, in the same order.
void expectSameKeymap(const imapKeymap* before, const imapKeymap* after)
{
    ASSERT_EQ(imapKeymapCount(before), imapKeymapCount(after));
    for (int i = 0; i < imapKeymapCount(before); ++i) {
        uint32_t fa, fb, ia, ib;
        imapBinding a, b;
        imapKeymapGetEntry(before, i, &fa, &ia, &a);
        imapKeymapGetEntry(after, i, &fb, &ib, &b);
        EXPECT_EQ(fa, fb);
        EXPECT_EQ(ia, ib);
        EXPECT_TRUE(imapBindingEqual(a, b)) << i;
    }
}

// A notice in play names a key before the key-map editor has ever read the store: the name is
// looked up all the same.
TEST_F(Config, AKeyIsNamedBeforeTheEditorReadTheStore)
{
    qx3KeymapKill();
    EXPECT_STREQ("e", qx3imapGetFuncKeyname(-1, -1, IMAP_TMP_EXIT_VEHICLE));
}

TEST_F(Config, StoreEditsAreSavedAndReadBackEqual)
{
    ASSERT_EQ(0, qx3KeymapSetBinding(2, 0, IMAP_ASX_THROTTLE, 0, imapBindingAxis(0x81000003u, IMAP_AXIS_LOWER)));
    uint32_t keys[2] = {92, 43};
    imapBinding abs = imapBindingKeys(IMAP_TYPE_ABSOLUTE, keys, 2);
    abs.absolute.percent = 0.125f;
    ASSERT_EQ(0, qx3KeymapSetBinding(2, 0, IMAP_ASX_STEERING, 0, abs));
    imapBinding stored;
    int level = -1;
    ASSERT_EQ(0, qx3KeymapFindBinding(2, 0, IMAP_ASX_STEERING, 0, IMAP_TYPE_ABSOLUTE, &stored, &level));
    EXPECT_EQ(2, level);
    EXPECT_EQ(1, stored.absolute.onrelease & 1);  // steering returns to the middle when released
    EXPECT_EQ(0.5f, stored.absolute.releasePercent);
    ASSERT_EQ(0, qx3KeymapSave(2, 0));
    EXPECT_TRUE(filePrefsExists("cfml/spit1.cfml"));

    imapKeymap* before = imapKeymapCreate();
    imapKeymapCopy(before, qx3KeymapGet(2, 0, false));
    qx3KeymapRestore(2, 0);
    const imapKeymap* after = qx3KeymapGet(2, 0, false);
    expectSameKeymap(before, after);
    imapKeymapFree(before);
    EXPECT_EQ(1, qx3KeymapHasUser(2, 0));
    EXPECT_EQ(-1, qx3KeymapHasUser(2, 7));  // no such vehicle position
    char name[64];
    EXPECT_EQ(0, qx3KeymapVehicleName(3, 0, name, sizeof name));
    EXPECT_STREQ("German Panzer III", name);
    EXPECT_STREQ("e", qx3imapGetFuncKeyname(-1, -1, IMAP_TMP_EXIT_VEHICLE));
    EXPECT_STREQ("1", qx3imapGetFuncKeyname(2, -1, IMAP_HOLD_MAINTRIGGER));  // the binding with id 0
}

TEST_F(Config, ACaptionShowsTheBindingAndTheLevelItComesFrom)
{
    // The air preset binds the trigger to mouse button 1 (slot 0) and space (slot 1), and the
    // elevator to the mouse's Y axis, inverted. Level 0: the default, 1: the category's user
    // map, 2: the vehicle's map (position 0 of the air category is the Spitfire).
    const uint32_t g = qx3ControlByShortName("g", 1, 0, 0);
    ASSERT_NE(0u, g);
    const std::string a = qx3ControlDisplayName(30), b = qx3ControlDisplayName(48);
    uint32_t one[1] = {30}, other[1] = {48}, two[2] = {43, 92};
    ASSERT_EQ(0, qx3KeymapSetBinding(2, -1, IMAP_HOLD_MAINTRIGGER, 1, imapBindingKeys(IMAP_TYPE_KEYS, one, 1)));
    ASSERT_EQ(0, qx3KeymapSetBinding(2, 0, IMAP_HOLD_MAINTRIGGER, 1, imapBindingKeys(IMAP_TYPE_KEYS, other, 1)));
    ASSERT_EQ(0, qx3KeymapSetBinding(2, 0, IMAP_MOM_GEARHANDLE, 1, imapBindingKeys(IMAP_TYPE_KEYS, two, 2)));
    const struct {
        int position;
        uint32_t function;
        int slot;
        std::string text;
        int level;
    } cases[] = {
        {-1, IMAP_HOLD_MAINTRIGGER, 0, qx3ControlDisplayName(IAC_MOUSEBUTTON1), 0},
        {-1, IMAP_HOLD_MAINTRIGGER, 1, a, 1},
        {0, IMAP_HOLD_MAINTRIGGER, 1, b, 2},
        {0, IMAP_HOLD_MAINTRIGGER, 0, qx3ControlDisplayName(IAC_MOUSEBUTTON1), 0},
        {0, IMAP_MOM_GEARHANDLE, 0, qx3ControlDisplayName(g), 2},  // the Spitfire's own file
        {0, IMAP_MOM_GEARHANDLE, 1, qx3ControlDisplayName(43) + ", " + qx3ControlDisplayName(92), 2},
        {-1, IMAP_ASX_PITCH, 0, "!" + qx3ControlDisplayName(IAC_MOUSEY), 0},
        {-1, IMAP_MOM_GEARHANDLE, 0, "", -1},
    };
    for (const auto& c : cases) {
        int level = -1;
        EXPECT_EQ(c.text, keymapCellText(2, c.position, c.function, c.slot, &level))
            << c.position << " " << c.function << " " << c.slot;
        EXPECT_EQ(c.level, level) << c.position << " " << c.function << " " << c.slot;
    }
}

// A key given to one function leaves every other function that the same vehicle loads and that
// those very keys drove: the general keys with every category, a category's keys with the general
// ones, never another vehicle category's keys, nor a different combination.
TEST_F(Config, ANewKeyLeavesTheFunctionsItDroveBefore)
{
    const uint32_t e = qx3ControlByShortName("e", 1, 0, 0), space = qx3ControlByShortName("space", 1, 0, 0);
    ASSERT_NE(0u, e);
    ASSERT_NE(0u, space);
    const struct {
        int category;
        uint32_t function, id;
        std::vector<uint32_t> keys;
        std::vector<uint32_t> unbound;
    } cases[] = {
        // The screenshot (general) on E, which left the vehicle: exit has no key now.
        {0, IMAP_MOM_TAKE_SCREEN_SHOT, 0, {e}, {IMAP_TMP_EXIT_VEHICLE}},
        // The aircraft's trigger (slot 1) on E: the general exit key goes.
        {2, IMAP_HOLD_MAINTRIGGER, 1, {e}, {IMAP_TMP_EXIT_VEHICLE}},
        // The map (general) on Space: the aircraft's trigger slot 1 goes.
        {0, IMAP_MOM_SHOW_IN_GAME_MAP, 0, {space}, {IMAP_HOLD_MAINTRIGGER}},
        // A tank key on Space: the aircraft's keys are another vehicle's.
        {3, IMAP_MOM_GEARHANDLE, 0, {space}, {}},
        // Ctrl+E is not E.
        {0, IMAP_MOM_TAKE_SCREEN_SHOT, 0, {e, 92}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.category) + " " + std::to_string(c.function));
        TearDown();
        SetUp();
        const imapBinding b = imapBindingKeys(IMAP_TYPE_KEYS, c.keys.data(), int(c.keys.size()));
        ASSERT_EQ(0, qx3KeymapSetBinding(c.category, -1, c.function, c.id, b));
        EXPECT_EQ(c.unbound, qx3KeymapUnbindOthers(c.category, -1, c.function, b));
        imapBinding now;
        for (uint32_t other : c.unbound) {
            const int category = other == IMAP_HOLD_MAINTRIGGER ? 2 : 0;
            for (uint32_t id = 0; id < 2; ++id) {
                if (qx3KeymapFindBinding(category, -1, other, id, IMAP_TYPE_KEYS, &now, nullptr) == 0) {
                    EXPECT_NE(c.keys[0], now.keys[0]) << other << " still on the key, id " << id;
                }
            }
        }
        // The new binding stays.
        ASSERT_EQ(0, qx3KeymapFindBinding(c.category, -1, c.function, c.id, IMAP_TYPE_KEYS, &now, nullptr));
        EXPECT_EQ(c.keys.size() == 1 ? c.keys[0] : std::min(c.keys[0], c.keys[1]), now.keys[0]);
    }
    // The editor's capture does it when the key is let go: E for the screenshot, exit loses it.
    TearDown();
    SetUp();
    KeymapCapture capture(nullptr);
    capture.Start(0, -1, IMAP_MOM_TAKE_SCREEN_SHOT, 0, false);
    capture.Step(nullptr, 0);  // the frame of the click
    INPUT_EVENT press{e, 1, 1}, release{e, 0, 0};
    capture.Step(&press, 1);
    EXPECT_TRUE(capture.Step(&release, 1));
    imapBinding exitNow;
    ASSERT_EQ(0, qx3KeymapFindBinding(0, -1, IMAP_TMP_EXIT_VEHICLE, 0, IMAP_TYPE_KEYS, &exitNow, nullptr));
    EXPECT_EQ(0u, exitNow.keys[0]);
}

// Runs `write` while files may not grow beyond `limit` bytes (a full disk); true when it ran.
template <class F>
bool withFileSizeLimit(rlim_t limit, F write)
{
    struct rlimit saved;
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return false;
    struct rlimit low = saved;
    low.rlim_cur = limit;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    const bool set = setrlimit(RLIMIT_FSIZE, &low) == 0;
    if (set)
        write();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    return set;
}

std::string readPrefs(const std::string& name)
{
    std::ifstream in(std::string(sysPrefsFolder()) + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(Config, AFailedWriteKeepsTheOldFilesAndTheEdits)
{
    uint32_t a[1] = {30}, b[1] = {48};
    ASSERT_EQ(0, qx3KeymapSetBinding(2, -1, IMAP_HOLD_MAINTRIGGER, 1, imapBindingKeys(IMAP_TYPE_KEYS, a, 1)));
    ASSERT_EQ(0, qx3KeymapSaveAll());
    const std::string saved = readPrefs("cfml/air.cfml");
    ASSERT_NE(std::string::npos, saved.find("</controlset>"));
    Qx3Calibration calib;
    calib.mouseX = calib.mouseY = 2.0f;
    ASSERT_TRUE(qx3WriteCalibration("cfml\\global.calib", calib));
    const std::string calibration = readPrefs("cfml/global.calib");

    ASSERT_EQ(0, qx3KeymapSetBinding(2, -1, IMAP_HOLD_MAINTRIGGER, 1, imapBindingKeys(IMAP_TYPE_KEYS, b, 1)));
    calib.mouseX = 3.0f;
    int savedAll = 0;
    bool calibrated = true;
    ASSERT_TRUE(withFileSizeLimit(16, [&] {
        savedAll = qx3KeymapSaveAll();
        calibrated = qx3WriteCalibration("cfml\\global.calib", calib);
    }));
    EXPECT_EQ(-1, savedAll);
    EXPECT_FALSE(calibrated);
    EXPECT_EQ(1, qx3KeymapIsDirty(2, -1));
    EXPECT_EQ(saved, readPrefs("cfml/air.cfml"));
    EXPECT_EQ(calibration, readPrefs("cfml/global.calib"));
    // No temporary is left beside them.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(sysPrefsFolder()) + "cfml"))
        files += e.is_regular_file();
    EXPECT_EQ(2u, files);
    // With room again the edits are saved.
    EXPECT_EQ(0, qx3KeymapSaveAll());
    EXPECT_EQ(0, qx3KeymapIsDirty(2, -1));
    EXPECT_NE(saved, readPrefs("cfml/air.cfml"));
}

int queuedFrom = 0;
int onQueueReload(int value, uint32_t, const imapHandlerInfo*)
{
    // The rifleman (type 3) has no gear handle; the Spitfire's slots stay while the engine runs.
    if (value) {
        qx3QueueVehicleKeymapsReload(3);
        const imapBinding* b = nullptr;
        queuedFrom += imapGetBinding(IMAP_MOM_GEARHANDLE, 0, &b) == 0;
    }
    return 0;
}

TEST_F(Config, AReloadAskedForByAHandlerWaitsForTheEndOfTheEvents)
{
    ASSERT_EQ(0, qx3LoadVehicleKeymapsById("spit1"));
    imapBindFunction(IMAP_HOLD_MAINTRIGGER, onQueueReload);
    imapSetKeyInput(1);
    queuedFrom = 0;
    INPUT_EVENT e[2] = {{94, 1, 1}, {94, 0, 0}};
    imapProcessEvents(e, 2);
    EXPECT_EQ(1, queuedFrom);
    const imapBinding* b = nullptr;
    EXPECT_EQ(0, imapGetBinding(IMAP_MOM_GEARHANDLE, 0, &b));
    EXPECT_TRUE(qx3RunQueuedKeymapsReload());
    EXPECT_NE(0, imapGetBinding(IMAP_MOM_GEARHANDLE, 0, &b));
    EXPECT_FALSE(qx3RunQueuedKeymapsReload());
    imapBindFunction(IMAP_HOLD_MAINTRIGGER, nullptr);
}

TEST_F(Config, TheKeyOfAFunctionComesFromTheVehiclesMapsFirst)
{
    const uint32_t g = qx3ControlByShortName("g", 1, 0, 0);
    // The Spitfire (type 1) has its own gear key; without a vehicle nothing is bound.
    EXPECT_EQ(qx3ControlDisplayName(g), qx3imapGetFuncKeyname(-1, 1, IMAP_MOM_GEARHANDLE));
    EXPECT_STREQ("", qx3imapGetFuncKeyname(-1, -1, IMAP_MOM_GEARHANDLE));
    // Its user map wins over its default; a combination reads as both keys.
    uint32_t ctrlX[2] = {92, 45};
    ASSERT_EQ(0, qx3KeymapSetBinding(2, 0, IMAP_MOM_GEARHANDLE, 0, imapBindingKeys(IMAP_TYPE_KEYS, ctrlX, 2)));
    EXPECT_EQ(qx3ControlDisplayName(92) + ", " + qx3ControlDisplayName(45),
              qx3imapGetFuncKeyname(-1, 1, IMAP_MOM_GEARHANDLE));
    // Another category's vehicle does not answer for the air category.
    EXPECT_STREQ("", qx3imapGetFuncKeyname(2, 2, IMAP_MOM_GEARHANDLE));
}

// A function of an axis that keys alone drive (the gas held down) is named by those keys; with an
// axis bound as well, by the axis.
TEST_F(Config, AnAxisThatKeysAloneDriveIsNamedByTheKeys)
{
    const uint32_t w = qx3ControlByShortName("w", 1, 0, 0);
    ASSERT_EQ(0, qx3KeymapSetBinding(2, 0, IMAP_ASX_GAS, 0, imapBindingKeys(IMAP_TYPE_ABSOLUTE, &w, 1)));
    EXPECT_EQ(qx3ControlDisplayName(w), qx3imapGetFuncKeyname(2, 1, IMAP_ASX_GAS));
    ASSERT_EQ(0, qx3KeymapSetBinding(2, 0, IMAP_ASX_GAS, 0, imapBindingAxis(0x81000003u, IMAP_AXIS_LOWER)));
    EXPECT_EQ(qx3ControlDisplayName(0x81000003u), qx3imapGetFuncKeyname(2, 1, IMAP_ASX_GAS));
}

TEST_F(Config, ASetSavedInAnotherLanguageReadsBackEqual)
{
    // The player reads every name in another language; the files keep the English ones.
    qx3InputSetLocalizers(nullptr, [](const char*) { return "Anderer Name"; });
    uint32_t keys[2] = {92, 43};
    ASSERT_EQ(0, qx3KeymapSetBinding(2, -1, IMAP_HOLD_MAINTRIGGER, 1, imapBindingKeys(IMAP_TYPE_KEYS, keys, 2)));
    ASSERT_EQ(0, qx3KeymapSetBinding(2, -1, IMAP_ASX_THROTTLE, 0, imapBindingAxis(0x81000003u, IMAP_AXIS_LOWER)));
    imapKeymap* before = imapKeymapCreate();
    imapKeymapCopy(before, qx3KeymapGet(2, -1, false));
    ASSERT_EQ(0, qx3KeymapSave(2, -1));
    qx3KeymapRestore(2, -1);
    const imapKeymap* after = qx3KeymapGet(2, -1, false);
    expectSameKeymap(before, after);
    imapKeymapFree(before);
    qx3InputSetLocalizers(nullptr, nullptr);
}

// The continue-tutorial key tells a running lesson its function code first, then the value, as
// every other input a lesson hears.
TEST_F(Config, TheContinueTutorialKeyPostsItsCodeThenItsValue)
{
    data.write("lua/include/common.lua", "-- common\n");
    data.write("lua/include/tutorial.lua",
               "game.LoadLib(\"tutorial\")\ntm = tutorial.TutorialManager:GetInstance()\nlog = {}\n");
    data.write("lua/tutorials/test/go.lua",
               "tm:AddHandler(tutorial.TUT_EVENT_INPUT, \"on_input\")\n"
               "function on_input(h, code, value) log[#log + 1] = code .. \"=\" .. value return 1 end\n");
    TutorialManager* tm = TutorialManager::GetInstance();
    ASSERT_EQ(tm->Start("test.go", nullptr), 0);
    imapCallFunction(IMAP_CONTINUE_TUTORIAL, 1);
    imapCallFunction(IMAP_CONTINUE_TUTORIAL, 0);
    ASSERT_TRUE(luaRunText(tm->State(), "joined = table.concat(log, ',')", "log"));
    lua_getglobal(tm->State(), "joined");
    const char* joined = lua_tostring(tm->State(), -1);
    const std::string got = joined ? joined : "nil";
    lua_pop(tm->State(), 1);
    tm->Stop(false);
    tm->Update();
    const std::string code = std::to_string(int(IMAP_CONTINUE_TUTORIAL));
    EXPECT_EQ(got, code + "=1," + code + "=0");
}

TEST(Calibration, TextFormat)
{
    Qx3Calibration c = qx3ParseCalibration(
        "# comment\n0x81000001,0.1,0.5,0.5,0.9\n0x80000000,2.5\n0x81000002,nan,0.5,0.5,1\n"
        "0x81000003,0.2,0.5,0.5,1.5\n0x81000006,0.2,0.5,0.5,1e30\n0,3\n0x81000004,0.3\n0x81000005,0,0,0,0\n");
    EXPECT_EQ(3.0f, c.mouseX);
    EXPECT_EQ(3.0f, c.mouseY);
    // NaN and huge values are refused; the short line keeps its dead zone and ends the file.
    ASSERT_EQ(3u, c.axes.size());
    EXPECT_EQ(0x81000004u, c.axes[0].code);
    EXPECT_FLOAT_EQ(0.3f, c.axes[0].values[0]);
    EXPECT_FLOAT_EQ(0.5f, c.axes[0].values[1]);
    EXPECT_FLOAT_EQ(1.0f, c.axes[0].values[3]);
    EXPECT_EQ(0x81000003u, c.axes[1].code);
    EXPECT_EQ(1.0f, c.axes[1].values[3]);  // clamped
    EXPECT_EQ(0x81000001u, c.axes[2].code);
    EXPECT_FLOAT_EQ(0.1f, c.axes[2].values[0]);
    EXPECT_FLOAT_EQ(0.9f, c.axes[2].values[3]);
    // A partly written line, and an empty line that ends the file.
    const Qx3Calibration partial = qx3ParseCalibration("0x81000001,0.1,\n");
    ASSERT_EQ(1u, partial.axes.size());
    EXPECT_FLOAT_EQ(0.1f, partial.axes[0].values[0]);
    EXPECT_FLOAT_EQ(0.5f, partial.axes[0].values[1]);
    EXPECT_EQ(0u, qx3ParseCalibration("\n0x81000001,0.1,0.5,0.5,0.9\n").axes.size());
    // Lines ended by a carriage return and a line feed are read on; a bare one still ends a line.
    const Qx3Calibration crlf = qx3ParseCalibration("0x80000000,2.5\r\n0x81000001,0.1,0.5,0.5,0.9\r\n");
    EXPECT_EQ(2.5f, crlf.mouseX);
    ASSERT_EQ(1u, crlf.axes.size());
    EXPECT_FLOAT_EQ(0.9f, crlf.axes[0].values[3]);

    c.mouseY = 1.0f / 3.0f;
    Qx3Calibration back = qx3ParseCalibration(qx3FormatCalibration(c));
    EXPECT_EQ(c.mouseX, back.mouseX);
    EXPECT_EQ(c.mouseY, back.mouseY);
    ASSERT_EQ(c.axes.size(), back.axes.size());
    Qx3Calibration neutral;
    EXPECT_EQ("", qx3FormatCalibration(neutral));
}

TEST_F(Config, GlobalCalibrationIsWrittenAtKill)
{
    qx3SetMouseSensitivity(2.0f);
    const float v[4] = {0.1f, 0.5f, 0.5f, 0.9f};
    qx3SetAxisCalibration(0x81000001u, v);
    const float bad[4] = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
    qx3SetAxisCalibration(0x81000002u, bad);
    float got[4];
    qx3GetAxisCalibration(0x81000002u, got);
    EXPECT_EQ(0.0f, got[3]);
    qx3KeymapKill();
    std::ifstream in(std::string(sysPrefsFolder()) + "cfml/global.calib");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("0x80000000,2.000000\n0x80000001,2.000000\n0x81000001,0.100000,0.500000,0.500000,0.900000\n", text);
    qx3KeymapInit(0);
    EXPECT_EQ(2.0f, qx3GetMouseSensitivity());
}

TEST(DeveloperKeys, ElevenStepsThroughTheHours)
{
    clockSetSecondOfDay(22 * 3600 + 1800);
    unsigned char keys[128] = {};
    qx3DeveloperKeys(keys, true, false);
    keys[0x67] = 0x80;
    qx3DeveloperKeys(keys, true, false);
    uint32_t second = 0;
    clockGetSecondOfDay(&second);
    EXPECT_EQ(23u * 3600, second);
    qx3DeveloperKeys(keys, true, false);  // still held: nothing
    keys[0x67] = 0;
    qx3DeveloperKeys(keys, true, false);
    keys[0x67] = 0x80;
    qx3DeveloperKeys(keys, true, false);
    clockGetSecondOfDay(&second);
    EXPECT_EQ(0u, second);
    keys[0x67] = 0;
    qx3DeveloperKeys(keys, true, false);
    keys[0x67] = 0x80;
    qx3DeveloperKeys(keys, true, true);  // online: nothing
    clockGetSecondOfDay(&second);
    EXPECT_EQ(0u, second);
}

}  // namespace

namespace {

// Every demo control set resolves every function and control it names.
TEST(DemoData, ControlSetsResolve)
{
    const std::string root = qx3test::demoDataRoot();
    const std::string oldPrefix = fileGetDataPrefix();
    fileSetDataPrefix(root.c_str());
    imapInit();
    qx3InputInit();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root + "cfml")) {
        if (entry.path().extension() != ".cfml")
            continue;
        ++files;
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t controls = 0;
        for (size_t at = 0; (at = text.find("<control ", at)) != std::string::npos; ++at)
            ++controls;
        int handle = fileOpen(("cfml/" + entry.path().filename().string()).c_str());
        ASSERT_GE(handle, 0) << entry.path();
        imapKeymap* map = imapKeymapCreate();
        imapKeymapRead(map, &handle);
        fileClose(handle);
        std::set<uint32_t> functions;
        for (int i = 0; i < imapKeymapCount(map); ++i) {
            uint32_t f = 0;
            imapBinding b;
            imapKeymapGetEntry(map, i, &f, nullptr, &b);
            functions.insert(f);
            for (int k = 0; k < imapBindingKeyCount(b); ++k)
                EXPECT_NE(0u, b.keymapType == IMAP_TYPE_AXIS ? b.axis.code : b.keys[k]) << entry.path() << " " << f;
        }
        EXPECT_EQ(controls, functions.size()) << entry.path();
        imapKeymapFree(map);
    }
    EXPECT_EQ(11, files);
    qx3LoadPresets();
    for (int c = 0; c < QX3_FUNC_NUM_CATEGORIES; ++c)
        EXPECT_GE(qx3KeymapSelectedPreset(c), 0) << c;
    int handle = fileOpen("cfml/global.calib");
    ASSERT_GE(handle, 0);
    fileClose(handle);
    EXPECT_TRUE(uiChatLoadBadWordFile("languages/english/badwords.xml"));
    uiChatFilterRestartMask();
    EXPECT_STREQ(L"%*$&ed heckle ^!@#", uiChatFilter(L"Darned heckle heck"));
    uiChatClearBadWords();
    qx3InputShutdown();
    fileSetDataPrefix(oldPrefix.c_str());
}

}  // namespace
