// The game object's play, world and tutorial natives and its live values, driven from scripts on
// the interface under the test X server.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/gameloop.h"
#include "app/core/worldclock.h"
#include "client/mapservice.h"
#include "kaui/src/ScriptObject.h"
#include "lua/lua.h"
#include "ml/mlspawn.h"
#include "support/sdmfixture.h"
#include "trn/trn.h"
#include "ui/input.h"
#include "ui/js_game.h"
#include "ui/ui.h"

namespace {

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: here that
// must be the test body itself. Put it before the first eval, which dereferences the game object
// without a check.
#define NEED_GAME() \
    if (!uiGetGameObject()) GTEST_SKIP() << "no window for the interface"

// Gives the value of the script's last expression as text, so the number 12 and the string '12'
// both compare equal to "12", and undefined reads "undefined". A failed evaluation becomes
// "<error>", which lets the case tables expect failures in the same column as values.
std::string eval(const std::string& script) {
    kaui::js::jsval v;
    if (!uiGetGameObject()->Evaluate(script.c_str(), &v)) return "<error>";
    return kaui::js::ToUTF8(v);
}

}  // namespace

TEST(GamePlay, ArenaSettingsAndTheClock) {
    NEED_GAME();
    // The arena description is static state, so it is emptied before the test and again after the
    // cases.
    ArenaDescription::Clear();
    ArenaDescription::Add("max_waypoints", "12");
    ArenaDescription::Add("motd", "it's 'quoted'");
    struct Case {
        const char* script;
        const char* result;
    };
    const Case cases[] = {
        {"game.arena('max_waypoints')", "12"},
        {"game.arena('motd')", "it's 'quoted'"},
        {"game.arena('missing')", "undefined"},
        {"game.arena()", "<error>"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.result) << c.script;
    ArenaDescription::Clear();

    // 3723 is 1 h 2 min 3 s as seconds of the day. The assignment tried below must be ignored
    // silently: if it threw, eval would return "<error>" and not the old time.
    clockSetSecondOfDay(3723);
    EXPECT_EQ(eval("game.time"), "3723");
    EXPECT_EQ(eval("game.time = 5; game.time"), "3723");  // read-only
    EXPECT_EQ(eval("game.training"), "false");
    // Built once and reused.
    EXPECT_EQ(eval("game.cps === game.cps"), "true");
    EXPECT_EQ(eval("game.spawnablevehicles === game.spawnablevehicles"), "true");
    // This test loads no vehicle types, so the list is expected to be empty.
    EXPECT_EQ(eval("game.spawnablevehicles.length"), "0");
}

TEST(GamePlay, TutorialNatives) {
    NEED_GAME();
    struct Case {
        const char* script;
        const char* result;
    };
    // The rows run in order and share the stored completion state: 'basic.infantry' 3 reads false,
    // is set, reads true, is cleared by the third argument false, and reads false again.
    // Reordering them changes the results. Missing arguments are errors, while an unusable
    // tutorial name just gives false.
    const Case cases[] = {
        {"game.tutorialevent(0)", "false"},
        {"game.tutorialevent(4194304, 7)", "true"},  // the map event takes a number
        {"game.tutorialevent(1)", "true"},
        {"game.tutorialevent()", "<error>"},
        {"game.tutorialcompleted('', 1)", "false"},
        {"game.tutorialcompleted('basic.infantry', 3)", "false"},
        {"game.settutorialcompleted('basic.infantry', 3)", "true"},
        {"game.tutorialcompleted('basic.infantry', 3)", "true"},
        {"game.settutorialcompleted('basic.infantry', 3, false)", "true"},
        {"game.tutorialcompleted('basic.infantry', 3)", "false"},
        {"game.tutorialcompleted('basic.infantry')", "<error>"},
        {"game.starttutorial('../../etc/passwd')", "false"},
        {"game.starttutorial()", "<error>"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.result) << c.script;
}

TEST(GamePlay, WorldToScreenReusesItsArray) {
    NEED_GAME();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Makes one world unit one pixel of the viewport set below. For x = 100 the projection gives
    // 100 * 2 / 640 - 1 = -0.6875, and the viewport turns that into (-0.6875 + 1) * 320 = 100.
    // Rounding in the script absorbs the floating-point error.
    glOrtho(0, 640, 0, 480, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, 640, 480);
    EXPECT_EQ(eval("var p = game.getworldtoscreen(100, 50, 0); Math.round(p[0]) + ',' + Math.round(p[1])"),
              "100,50");
    // Both calls return the same array object, so a script that wants to keep a position must copy
    // the numbers before it asks again.
    EXPECT_EQ(eval("game.getworldtoscreen(1, 2, 3) === game.getworldtoscreen()"), "true");
    // With fewer than three coordinates the shared array is zeroed, so no values of an earlier
    // call show through.
    EXPECT_EQ(eval("game.getworldtoscreen(7).join(',')"), "0,0,0");
}

TEST(GamePlay, InputSwitchesAndCalibration) {
    NEED_GAME();
    EXPECT_EQ(eval("game.enableimapinput(false)"), "undefined");
    EXPECT_EQ(gameloopKeyBlock, 1);
    EXPECT_EQ(gameloopMouseBlock, 1);
    // Besides testing the way back, this leaves both global block values at 0, so input is not
    // still blocked for later tests.
    eval("game.enableimapinput(true)");
    EXPECT_EQ(gameloopKeyBlock, 0);
    EXPECT_EQ(gameloopMouseBlock, 0);

    EXPECT_EQ(eval("game.setkeymapcalibration('mouse', 2.5); game.getkeymapcalibration('mouse')"), "2.5");
    // NaN is refused without an error and the earlier 2.5 stays. Leaving the value out altogether
    // is an error, as the last case shows.
    EXPECT_EQ(eval("game.setkeymapcalibration('mouse', NaN); game.getkeymapcalibration('mouse')"), "2.5");
    EXPECT_EQ(eval("game.getkeymapcalibration('joystick')"), "undefined");
    EXPECT_EQ(eval("game.setkeymapcalibration('mouse')"), "<error>");
    qx3SetMouseSensitivity(1);
    EXPECT_EQ(eval("game.resetcontrollers()"), "true");
}

namespace {
// A replacement reader that takes an integer as the type index and reports class 4 whatever the
// index. On other values it returns false and leaves the outputs untouched, which game.spawn turns
// into a script error, as with 'tank' below.
bool readVehtype(kaui::js::jsval v, int* typeIndex, int* vehicleClass) {
    int32_t n = 0;
    if (!kaui::js::IsInt(v) || !kaui::js::ToInt32(v, &n)) return false;
    *typeIndex = n;
    *vehicleClass = 4;
    return true;
}
}  // namespace

TEST(GamePlay, SpawnNeedsAVehicleType) {
    NEED_GAME();
    EXPECT_EQ(eval("game.spawn()"), "<error>");
    EXPECT_EQ(eval("game.spawn(3)"), "<error>");  // no vehicle-type class to read it yet
    // The reader is a global hook. It is installed after the call that must fail without it, and
    // reset at the end so that later tests do not inherit it.
    jsGameSetVehtypeReader(readVehtype);
    EXPECT_EQ(eval("game.spawn(3)"), "false");      // no strategic object: no spawn point
    EXPECT_EQ(eval("game.spawn(3, {})"), "false");  // not a strategic object
    EXPECT_EQ(eval("game.spawn('tank')"), "<error>");
    jsGameSetVehtypeReader(nullptr);
    EXPECT_EQ(eval("game.despawn()"), "undefined");
    EXPECT_EQ(eval("game.reloadchat()"), "undefined");
    EXPECT_EQ(eval("game.consoleclear()"), "undefined");
}

namespace {
// An in-memory file: the bytes and the read position. They are globals because the callbacks below
// receive just an integer handle, which they ignore.
std::string gCell;
size_t gCellAt = 0;
int readCell(int, void* to, int n) {
    // All or nothing: with 10 bytes and the position at 8, a read of 4 returns 0 and does not
    // move. The position is compared first because skipCell may have passed the end, and the
    // unsigned subtraction would then wrap to a huge number.
    if (n < 0 || gCellAt > gCell.size() || size_t(n) > gCell.size() - gCellAt) return 0;
    std::memcpy(to, gCell.data() + gCellAt, size_t(n));
    gCellAt += size_t(n);
    return n;
}
int skipCell(int, int n) {
    if (n < 0) return -1;
    gCellAt += size_t(n);
    return 0;
}
// Ignores the cell coordinates and serves the same bytes for whichever supercell is asked for. The
// sections lie one after another, so it must rewind, then skip the grids, then the object
// sections, before the strategic section can be read.
int loadCell(int, int, SDM_STRAT_DATA* out) {
    gCellAt = 0;
    if (sdmSkipGrids(0, readCell, skipCell) || sdmSkipObjectSections(0, readCell, skipCell)) return -1;
    return sdmReadStratSection(0, readCell, out);
}
}  // namespace

TEST(GamePlay, SpawnBuildingsByVehicleClass) {
    // A control point with buildings linked to it: spawn buildings for ground, infantry and sea,
    // and a plain building whose name would suit the ground class.
    qx3test::SdmCell cell;
    qx3test::SdmCP cp;
    cp.id = 1;
    cp.name = cp.filename = "town";
    cell.cps.push_back(cp);
    uint16_t id = 10;
    // Ids run from 10 in list order, which makes gvpark 13, the id expected in the spawn request
    // below. gvdepot has the ground prefix but type 1, and gvsecond comes after gvpark to show
    // that the first match wins.
    for (auto [type, file] : {std::pair<int, const char*>{1, "gvdepot"}, {3, "svdock"}, {3, "INbunker"},
                              {3, "gvpark"}, {3, "gvsecond"}}) {
        qx3test::SdmBuilding b;
        b.id = id++;
        b.type = uint8_t(type);
        b.parentId = 1, b.parentClass = CLASS_CP, b.parentType = 1;
        b.name = b.filename = file;
        cell.buildings.push_back(b);
    }
    gCell = qx3test::sdmCellBytes(cell);
    StratDB::Clear();
    StratDB::SetSupercellLoader(loadCell);
    StratDB::EnsureSupercell(0, 0);
    std::vector<StratDB::StratObject*> cps;
    StratDB::GetAllCPs(cps);
    ASSERT_EQ(cps.size(), 1u);
    struct Case {
        int vehicleClass;
        const char* building;  // null: none
    };
    // INbunker is found for class 2 and comes back in lower case. Classes 5 and 1 share the sv
    // building, while 3 and 0 have none.
    const Case cases[] = {{4, "gvpark"}, {2, "inbunker"}, {5, "svdock"}, {1, "svdock"}, {3, nullptr}, {0, nullptr}};
    for (const Case& c : cases) {
        const StratDB::StratObject* spawn = jsFindSpawnObject(cps[0], c.vehicleClass);
        if (!c.building) {
            EXPECT_EQ(spawn, nullptr) << c.vehicleClass;
        } else {
            // Must be fatal, because the next line dereferences the pointer.
            ASSERT_NE(spawn, nullptr) << c.vehicleClass;
            EXPECT_STREQ(spawn->Filename(), c.building) << c.vehicleClass;
        }
    }
    EXPECT_EQ(jsFindSpawnObject(nullptr, 4), nullptr);
    // The game object's control points and an offline spawn at the town (ground class).
    if (uiGetGameObject()) {
        // The window is needed from here on. A plain check in place of the skip macro keeps the
        // database cases running without one and still reaches the clean-up at the end.
        EXPECT_EQ(eval("game.cps.length"), "1");
        jsGameSetVehtypeReader(readVehtype);
        EXPECT_EQ(eval("game.spawn(3, game.cps[0])"), "true");
        // The vehicle model places the vehicle at that building; without a town at its default.
        mlSPAWN_REQUEST request = mlGetSpawnRequest();
        EXPECT_EQ(request.explicitPosition, 0);
        EXPECT_EQ(request.id, 13);
        EXPECT_EQ(request.cellX, 0);
        EXPECT_EQ(request.value, 1);
        EXPECT_EQ(eval("game.spawn(3)"), "false");
        // A spawn without a town replaces the request, so building 13 from the call before does
        // not linger.
        EXPECT_EQ(mlGetSpawnRequest().id, -1);
        jsGameSetVehtypeReader(nullptr);
    }
    // The loader and the database outlive the test, so both are reset. The object pointers
    // gathered above must not be used after the clear.
    StratDB::SetSupercellLoader(nullptr);
    StratDB::Clear();
}
