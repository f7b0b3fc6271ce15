// The game object's services and the settings object, driven from scripts on a real interface
// under the test X server with the demo data: preferences through the settings store, the sound
// debounce, web addresses, content pages, colours and settings that survive a restart.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "str/str.h"
#include "app/cfgstore.h"
#include "app/core/display.h"
#include "app/core/file.h"
#include "app/core/sys.h"
#include "app/sysmain.h"
#include "ogl/pi.h"
#include "support/data_dir.h"
#include "support/interface_env.h"
#include "support/tempdir.h"
#include "kaui/src/MessageHandler.h"
#include "client/GameClient.h"
#include "client/classdata.h"
#include <GL/gl.h>

#include "kaui/src/Layout.h"
#include "kaui/src/Viewport.h"
#include "map/hostservice.h"
#include "ui/input.h"
#include "ui/js_game.h"
#include "ui/uiprivate.h"
#include "ui/keymapview.h"
#include "ui/ui.h"
#include "ui/chat.h"
#include "ui/dot.h"
#include "client/chat.h"

namespace {

bool gInterfaceUp = false;

const ::testing::Environment* const kInterface =
    ::testing::AddGlobalTestEnvironment(new qx3test::InterfaceEnvironment(&gInterfaceUp));

#define NEED_INTERFACE() \
    if (!gInterfaceUp) GTEST_SKIP() << "no window for the interface"

// Runs a script on the game object and returns its result as text ("<error>" when it fails).
std::string eval(const std::string& script) {
    kaui::js::jsval v;
    if (!uiGetGameObject()->Evaluate(script.c_str(), &v)) return "<error>";
    return kaui::js::ToUTF8(v);
}

}  // namespace

TEST(GameObject, PreferencesGoThroughTheSettingsStore) {
    NEED_INTERFACE();
    EXPECT_EQ(eval("game.setpref('test.count', 1, 42)"), "true");
    int stored = 0;
    EXPECT_EQ(cfgGetInt("test.count", &stored), 1);
    EXPECT_EQ(stored, 42);
    EXPECT_EQ(eval("game.getpref('test.count', 1)"), "42");

    cfgSetString("test.name", "a 'quoted' name");
    EXPECT_EQ(eval("game.getpref('test.name', 6)"), "a 'quoted' name");
    EXPECT_EQ(eval("game.setpref('test.flag', 0, true) && game.getpref('test.flag', 0)"), "true");
    EXPECT_EQ(eval("game.setpref('test.ratio', 5, 0.25) && game.getpref('test.ratio', 5)"), "0.25");

    struct Case {
        const char* script;
        const char* result;
    };
    const Case cases[] = {
        {"game.getpref('test.missing', 1, 7)", "7"},
        {"game.getpref('test.missing', 1)", "null"},
        {"game.getpref('test.count', 9, 'd')", "d"},   // unknown type: the default
        {"game.getpref('test.count', 6, 'd')", "d"},   // stored as another kind
        {"game.setpref('test.count', 1)", "false"},    // too few arguments
        {"game.setpref('', 1, 3)", "false"},
        {"game.okpref('app.nosuchsetting')", "false"},
        {"game.getpref('x')", "<error>"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.result) << c.script;
}

namespace {
uint32_t gNow = 0;
uint32_t steppedClock() { return gNow; }
int gPlayed = 0;
int fakePlayer(const char*, bool, float) { return ++gPlayed; }
}  // namespace

TEST(GameObject, SoundsWithinThreeHundredMillisecondsAreRefused) {
    NEED_INTERFACE();
    jsGameSetClock(steppedClock);
    jsGameSetSoundPlayer(fakePlayer);
    struct Step {
        uint32_t at;
        const char* call;
        const char* result;
    };
    const Step steps[] = {
        {1000, "game.playsound('a.wav', true, 1)", "1"},
        {1299, "game.playsound('a.wav', true, 1)", "-1"},
        {1299, "game.playsound('a.wav', true, 1, '', false)", "2"},  // no debounce
        {1400, "game.playsound('a.wav', true, 1)", "-1"},            // within 300 of 1299
        {1599, "game.playsound('a.wav', true, 1)", "3"},
        {1600, "game.playsound('a.wav', true)", "<error>"},
    };
    for (const Step& s : steps) {
        gNow = s.at;
        EXPECT_EQ(eval(s.call), s.result) << s.at << " " << s.call;
    }
    // The clock wrapping around still counts forward.
    gNow = 0xFFFFFF00u;
    EXPECT_EQ(eval("game.playsound('a.wav', true, 1)"), "4");
    gNow = 0x20;
    EXPECT_EQ(eval("game.playsound('a.wav', true, 1)"), "-1");
    jsGameSetClock(nullptr);
    jsGameSetSoundPlayer(nullptr);
}

TEST(GameObject, OnlyWebAddressesReachTheOpener) {
    struct Case {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"http://example.org/news", true},
        {"HTTPS://example.org/a?b=c&d=e", true},
        {"https://", false},
        {"http:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"http://example.org/ ; rm -rf ~", false},
        {"http://example.org/\"$(id)\"", false},
        {"http://example.org/a\nb", false},
        {"", false},
        {"-http://x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(jsIsOpenableUrl(c.address), c.opened) << c.address;
    NEED_INTERFACE();
    EXPECT_EQ(eval("game.launchurl('http://example.org/')"), "true");
    EXPECT_EQ(eval("game.launchurl('file:///etc/passwd')"), "false");
    EXPECT_EQ(eval("game.launchurl()"), "false");
}

TEST(GameObject, ContentPagesStayInsideTheDataFolder) {
    struct Case {
        const char* path;
        bool inside;
    };
    const Case cases[] = {
        {"help", true},          {"help/page.xml", true}, {"a..b/c.xml", true},
        {"../prefs.xml", false}, {"help/../../x", false}, {"..", false},
        {"/etc/passwd", false},  {"c:/x.xml", false},      {"help\\..\\x", false},
        {"loc://help", false},
    };
    for (const Case& c : cases) EXPECT_EQ(jsIsDataRelativePath(c.path), c.inside) << c.path;
    NEED_INTERFACE();
    EXPECT_EQ(eval("var p = game.getcontent('help'); p.type + '|' + p.path + '|' + p.title"),
              "directory|help|Help");
    EXPECT_EQ(eval("var l = game.getcontent('help').links; l.length + '|' + l[0].title + '|' +"
                   " l[0].type + '|' + l[1].type"),
              "2|Controls|file|directory");
    EXPECT_EQ(eval("game.getcontent('help/controls.xml').type"), "file");
    EXPECT_EQ(eval("game.getcontent('../help')"), "null");
    EXPECT_EQ(eval("game.getcontent('')"), "null");
    EXPECT_EQ(eval("game.getcontent('nosuchpage')"), "null");
}

TEST(GameObject, Colours) {
    NEED_INTERFACE();
    struct Case {
        const char* script;
        const char* result;
    };
    const Case cases[] = {
        {"game.gethexcolor().colorhexcss", "#ffffff"},
        {"game.gethexcolor('#0a0b0c').colorhex", "0a0b0c"},
        {"game.gethexcolor('0a0b0c').color", "789258"},  // 0x0c0b0a
        {"game.gethexcolor('red').colorhex", "ffffff"},
        {"game.gethexcolor('#12345').colorhex", "ffffff"},
        {"game.getrgbcolor(1, 2, 3).colorhexcss", "#010203"},
        {"game.getrgbcolor(1, 2).colorhexcss", "#ffffff"},
        {"var c = game.getrgbcolor(0, 0, 0); c.r = 300; c.g = -1; c.b = 16; c.colorhex",
         "ffff10"},
        {"game.getrgbcolor(1, 2, 3).ghex", "02"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.result) << c.script;
}

// The control points' changes reach the map's layers through the interface's message loop.
TEST(GameObject, TheMapPostsControlPointChangesThroughTheInterfacesLoop) {
    NEED_INTERFACE();
    ASSERT_NE(uiGetMessageLoop(), nullptr);
    EXPECT_EQ(mapHostService().messageLoop(), uiGetMessageLoop());
}

TEST(SettingsObject, PropertiesReadAndWriteTheStore) {
    NEED_INTERFACE();
    // Every setting of the table is a property named without its prefix.
    for (int i = 0; i < CFG_SETTING_COUNT; ++i) {
        const std::string name = std::string(cfgSettingName(i)).substr(4);
        EXPECT_EQ(eval("'" + name + "' in game.settings"), "true") << name;
    }
    EXPECT_EQ(eval("game.settings.showreadout = false; game.settings.showreadout"), "false");
    EXPECT_EQ(eval("game.settings.showreadout = true; game.settings.showreadout"), "true");
    EXPECT_TRUE(cfgGetBoolDefault("app.showreadout", false));
    EXPECT_EQ(eval("game.settings.hudvisible = 2; game.settings.hudvisible"), "2");
    EXPECT_EQ(engConfig.hudVisible, 2);
    EXPECT_EQ(eval("game.settings.gammared = 1.5; game.settings.gammared"), "1.5");
    EXPECT_EQ(eval("game.settings.sound = 'card \"two\"'; game.settings.sound"), "card \"two\"");
    EXPECT_EQ(eval("game.settings.languages.join(',')"),
              "english,italian,french,german,spanish,chinese,piglatin");
    EXPECT_EQ(eval("game.settings.soundcards.length"), "0");
    // Read-only facts ignore writes.
    EXPECT_EQ(eval("game.settings.sse2supported = 5; typeof game.settings.sse2supported"),
              "boolean");
}

TEST(SettingsObject, ColourSettingsUseColourText) {
    NEED_INTERFACE();
    EXPECT_EQ(eval("game.settings.friendlycolor = '#ff0000'; game.settings.friendlycolor"),
              "#ff0000");
    EXPECT_EQ(engConfig.friendlyColor & 0xff, 255);
    EXPECT_EQ(engConfig.friendlyColor >> 8, 0);
    EXPECT_EQ(eval("game.settings.friendlycolor = 'red'; game.settings.friendlycolor"), "#ff0000");
    EXPECT_EQ(eval("game.settings.awslow = '#000080'; game.settings.awslow"), "#000080");
    EXPECT_EQ(cfgGetIntDefault("app.awslow", 0), 0x800000);
}

TEST(SettingsObject, RestartNeededReportsOnce) {
    NEED_INTERFACE();
    cfgTakeChangedFlag();
    EXPECT_EQ(eval("game.settings.restartneeded"), "false");
    eval("game.settings.bnoframerunahead = !game.settings.bnoframerunahead");
    EXPECT_EQ(eval("game.settings.restartneeded"), "true");
    EXPECT_EQ(eval("game.settings.restartneeded"), "false");
}

TEST(SettingsObject, AChangedSettingSurvivesARestart) {
    NEED_INTERFACE();
    eval("game.settings.tooltips = false; game.settings.iconmode = 2");
    ASSERT_EQ(cfgSave(), 1);
    // A restart reads the file back into a fresh store.
    cfgSetBool("app.tooltips", true);
    cfgSetInt("app.iconmode", 0);
    ASSERT_EQ(cfgLoad(), 1);
    EXPECT_EQ(eval("game.settings.tooltips + '|' + game.settings.iconmode"), "false|2");
    eval("game.settings.tooltips = true");
}

TEST(SettingsPage, BoxesShowTheSettings) {
    NEED_INTERFACE();
    for (const char* value : {"false", "true"}) {
        eval(std::string("game.settings.showreadout = ") + value);
        ASSERT_NE(eval("showSettings(); game.findview('settingsdialog')"), "null");
        EXPECT_EQ(eval("game.findview('showreadout').checked != 0"), value);
        // The box's click handler writes the setting back.
        eval("var b = game.findview('showreadout'); b.checked = b.checked ? 0 : 1;"
             "game.settings.showreadout = b.checked != 0");
        EXPECT_EQ(cfgGetBoolDefault("app.showreadout", false), std::string(value) == "false");
        eval("game.findview('settingsdialog').close()");
        uiGetMessageLoop()->DispatchMessages(0);
        ASSERT_EQ(eval("game.findview('settingsdialog')"), "null");
    }
}

TEST(KeymapNatives, ListsAndCells) {
    NEED_INTERFACE();
    int count = 0;
    while (qx3FunctionByCategory(0, count) != 0) ++count;
    ASSERT_GT(count, 4);
    EXPECT_EQ(eval("game.getkeymaps(0).length"), std::to_string(count));
    EXPECT_EQ(eval("game.getkeymaps(0) === game.getkeymaps(1)"), "true");  // one list, refilled
    const uint32_t first = uint32_t(qx3FunctionByCategory(0, 0));
    EXPECT_EQ(eval("var k = game.getkeymaps(0)[0]; k.scriptname + '|' + k.keyidx + '|' + k.isaxis"),
              std::string(qx3FunctionControlName(first)) + "|-1|" +
                  (qx3FunctionAnalogue(first) ? "1" : "0"));
    EXPECT_EQ(eval("game.getkeymaps(9)"), "<error>");
    EXPECT_EQ(eval("game.clearkeymap({}, 0)"), "<error>");
    EXPECT_EQ(eval("game.getkeymapkey('nosuchfunction')"), "nosuchfunction");
    EXPECT_EQ(eval("game.getkeymappresets(8).length"), "0");
    EXPECT_EQ(eval("game.setkeymappreset(9, 0)"), "false");
}

TEST(KeymapNatives, TheControlsTabListsTheControlSetsFunctions) {
    NEED_INTERFACE();
    ASSERT_NE(eval("showSettings(); game.findview('controllist')"), "null");
    // The set button names the set listed first (every vehicle's keys) and steps to the next.
    const std::string first = eval("game.findview('controlset').label");
    EXPECT_NE(first.find(eval("game.getlocstring('ui.settings.set.general')")), std::string::npos) << first;
    eval("controlsNextSet(game.findview('settingsdialog'))");
    EXPECT_NE(eval("game.findview('controlset').label"), first);
    // The whole interface draws with the list's rows and key cells on it.
    eval("game.findview('settingstabs').showtab('tabcontrols', true)");
    uiDraw();
    eval("game.findview('settingsdialog').close()");
    uiGetMessageLoop()->DispatchMessages(0);
}

TEST(PersonaPage, ListsTheClientsPersonas) {
    NEED_INTERFACE();
    PersonaSummaries& list = GameClient::Instance()->GetClassData()->personas;
    const PersonaSummaries saved = list;
    list.count = 2;
    list.personas[0].country = 1, list.personas[0].branch = 1, list.personas[0].rankPercent = 20;
    list.personas[1].country = 4, list.personas[1].branch = 2, list.personas[1].availabilityCode = 1;
    ASSERT_NE(uiLoadScreen("persona", true, true), nullptr);
    EXPECT_EQ(eval("game.findview('personalist').length"), "2");
    EXPECT_EQ(eval("game.findview('personanote').text"), "");
    uiDraw();
    eval("game.findview('persona').close()");
    uiGetMessageLoop()->DispatchMessages(0);
    list = saved;
}

// The persona screen's vehicle buttons are made for the spawn list the game host answers with
// (the hook onweaponlist hands it to spawnShowTypes): none stand on the panel before it comes,
// one per type of a list, and a later list's buttons replace them.
TEST(PersonaPage, VehicleButtonsComeWithTheSpawnList) {
    NEED_INTERFACE();
    ASSERT_NE(uiLoadScreen("persona", true, true), nullptr);
    uiGetMessageLoop()->DispatchMessages(0);
    const kaui::Viewport* vp = uiGetViewport();
    // A letter per button place (200 x 24 at (10, 330 - 26 n) of the panel at (20, 200) of the
    // 1024 x 768 design screen, from the bottom): B where a pixel near its left end is a button's
    // light grey face, - where it is the blue panel.
    auto places = [vp]() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        uiDraw();
        std::string seen;
        for (int n = 0; n < 12; n++) {
            unsigned char p[4] = {};
            glReadPixels(int(40 * vp->Width() / 1024), int((200 + 330 - 26 * n + 12) * vp->Height() / 768), 1, 1,
                         GL_RGBA, GL_UNSIGNED_BYTE, p);
            seen += p[0] > 150 && p[1] > 150 && p[2] > 150 ? 'B' : '-';
        }
        return seen;
    };
    EXPECT_EQ(places(), "------------");
    uint64_t before = 0, after = 0;
    uiDrawFingerprint(&before);
    // A list with a hole (a type the game does not know): a button per known type, in order.
    eval("spawnShowTypes(game.findview('spawnchoice'), [{id: 'tank', description: 'Tank'}, null, "
         "{id: 'lorry', description: 'Lorry'}, {id: 'gun', description: 'Field gun'}], '')");
    uiGetMessageLoop()->DispatchMessages(0);
    EXPECT_EQ(places(), "BBB---------");
    EXPECT_EQ(eval("game.findview('spawnvehicle2').label"), "Field gun");
    uiDrawFingerprint(&after);
    EXPECT_NE(after, before);  // the game loop draws the screen again
    eval("spawnShowTypes(game.findview('spawnchoice'), [{id: 'boat', description: 'Boat'}], '')");
    uiGetMessageLoop()->DispatchMessages(0);
    EXPECT_EQ(places(), "B-----------");
    EXPECT_EQ(eval("game.findview('spawnvehicle0').label"), "Boat");
    eval("game.findview('persona').close()");
    uiGetMessageLoop()->DispatchMessages(0);
}

// A double click on a vehicle button of the persona screen asks the game host for one spawn:
// from the first click until the host answers, the vehicle and town buttons are greyed, the
// panel's title says that the spawn is under way and further clicks ask for nothing. A refusal,
// or a host that does not answer in time, frees the buttons again. (The talk with the host is
// stood in for; the program test talks to the test host.)
TEST(PersonaPage, ADoubleClickOnAVehicleButtonAsksTheHostOnce) {
    NEED_INTERFACE();
    ASSERT_NE(uiLoadScreen("persona", true, true), nullptr);
    uiGetMessageLoop()->DispatchMessages(0);
    eval("var realAsk = spawnThroughMission; asked = 0; answer = true;"
         "spawnThroughMission = function (type, town) { asked++; return answer; }");
    eval("spawnShowTypes(game.findview('spawnchoice'), [{id: 'tank', description: 'Tank'}], '')");
    uiGetMessageLoop()->DispatchMessages(0);
    kaui::Viewport* vp = uiGetViewport();
    // The middle of the first vehicle button (200 x 24 at (10, 330) of the panel at (20, 200) of
    // the 1024 x 768 design screen), pressed and let go.
    auto click = [vp]() {
        const float x = 120.0f * vp->Width() / 1024, y = 542.0f * vp->Height() / 768;
        vp->PostMouseDown(x, y, 0);
        vp->PostMouseUp(x, y, 0);
        uiGetMessageLoop()->DispatchMessages(0);
    };
    auto state = []() {
        return eval("asked + ' ' + game.findview('spawnvehicle0').enabled + ' ' + game.findview('spawntown').enabled +"
                    " ' ' + game.findview('spawntitle').text");
    };
    click();
    EXPECT_EQ(state(), "1 0 0 Spawning...");
    click();
    EXPECT_EQ(state(), "1 0 0 Spawning...") << "the second click of a double click";
    // The host's spawn list coming meanwhile brings greyed buttons.
    eval("spawnShowTypes(game.findview('spawnchoice'), [{id: 'tank', description: 'Tank'}], '')");
    uiGetMessageLoop()->DispatchMessages(0);
    click();
    EXPECT_EQ(state(), "1 0 0 Spawning...");
    // A refusal frees the buttons and says so; the next click asks again.
    eval("onspawnerror(3)");
    EXPECT_EQ(state(), "1 1 1 Spawn");
    EXPECT_EQ(eval("game.findview('personanote').text"), "The game host refused the spawn: choose again.");
    click();
    EXPECT_EQ(state(), "2 0 0 Spawning...");
    // A host that leaves the spawn unanswered past the patience: the panel's watch (its onupdate,
    // run at each pulse of a later time) frees them.
    static unsigned pulseTime = 1000;
    auto pulse = []() {
        kaui::Periodical::PulseAll(pulseTime += 20);
        kaui::Periodical::PulseAll(pulseTime += 20);
    };
    pulse();
    EXPECT_EQ(state(), "2 0 0 Spawning...");
    eval("spawnPatience = -1");
    pulse();
    EXPECT_EQ(state(), "2 1 1 Spawn");
    // A spawn that never went to the host leaves nothing under way.
    eval("answer = false");
    click();
    click();
    EXPECT_EQ(state(), "4 1 1 Spawn");
    eval("spawnThroughMission = realAsk; spawnPatience = 60000; spawnUnderWay = null");
    eval("game.findview('persona').close()");
    uiGetMessageLoop()->DispatchMessages(0);
}

TEST(Elements, ImageUVDrawsItsTexture) {
    NEED_INTERFACE();
    // The atlas piece of the demo's blue backdrop: its texture and its sub-rectangle.
    const kaui::GraphicsContext::TextureInfo blue = uiAtlasTexture("blue.png", false);
    ASSERT_GE(blue.id, 0);
    char uv[160];
    std::snprintf(uv, sizeof uv, "u1=\"%g\" v1=\"%g\" u2=\"%g\" v2=\"%g\"", blue.uv.X(0), blue.uv.Y(0),
                  blue.uv.X(2), blue.uv.Y(2));
    const std::string layout = "<imageuv id=\"uvtest\" x=\"0\" y=\"0\" width=\"1024\" height=\"768\" texid=\"" +
                               std::to_string(blue.id) + "\" " + uv + "/>";
    kaui::RegisterMemoryFile("uvtest.uixml", layout.data(), int32_t(layout.size()));
    kaui::View* view = kaui::LoadLayout("uvtest.uixml", &kaui::MemoryFileOps);
    ASSERT_NE(view, nullptr);
    uiGetViewport()->AddChild(view);
    view->Show();
    for (int i = 0; i < 10; ++i) uiPollTextures();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uiDraw();
    unsigned char pixel[4] = {};
    glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_LT(pixel[0], 64);
    EXPECT_LT(pixel[1], 64);
    EXPECT_GT(pixel[2], 192) << int(pixel[0]) << "," << int(pixel[1]) << "," << int(pixel[3]) << " uv " << uv;
    view->Close();
    uiGetMessageLoop()->DispatchMessages(0);
    kaui::UnregisterMemoryFile("uvtest.uixml");
}

TEST(GameEvents, TextsReachTheScriptsEscapedOnce) {
    NEED_INTERFACE();
    eval("game.ongameevent = function () { var a = []; for (var i = 0; i < arguments.length; i++) "
         "a.push(String(arguments[i])); lastEvent = a.join('|'); };");
    const char* hostile = "it's \"x\" \\ <b>\n";
    const std::string text = std::string("7|") + hostile;
    const struct {
        const char* what;
        std::function<void()> raise;
        std::string expected;
    } cases[] = {
        {"one text", [&] { uiGameEvent(7, "'%s'", hostile); }, text},
        {"word and text", [&] { uiGameEvent(7, "'%s','%s'", "captured", hostile); }, "7|captured|" + std::string(hostile)},
        {"number", [&] { uiGameEvent(7, "%d", 42); }, "7|42"},
        {"no arguments", [&] { uiGameEvent(7, nullptr); }, "7"},
        // The scripting layer's arguments are script code: taken as they are.
        {"script code", [&] { uiGameEventScript(7, "'a' + 'b', 3 * 2"); }, "7|ab|6"},
        {"context target", [&] { uiSetContextTarget(hostile, true); }, "2|" + std::string(hostile)},
    };
    for (const auto& c : cases) {
        eval("lastEvent = ''");
        c.raise();
        EXPECT_EQ(eval("lastEvent"), c.expected) << c.what;
    }
    uiSetContextTarget(nullptr, false);
    EXPECT_EQ(strScriptQuote("it's a \\ test\n"), "'it\\'s a \\\\ test\\n'");
    eval("game.ongameevent = function () {}");
}

TEST(GameEvents, StrategicNewsNamesTheObjectOnce) {
    NEED_INTERFACE();
    eval("game.ongameevent = function (code, a, b) { lastEvent = code + '|' + a + '|' + b; };");
    GameMessageHooks hooks;
    hooks.missionConcerns = [](const void*) { return true; };
    hooks.objectName = [](const void*) -> const char* { return "St. Mary's <Cross>"; };
    uiChatSetGameMessageHooks(hooks);
    Chat::GCIMessage news{};
    news.type = 7;  // captured: the word and the first object's name
    std::snprintf(news.text, sizeof news.text, "%s", "news");
    uiChatStratNews(news, true);
    EXPECT_EQ(eval("lastEvent"), "18|liberated|St. Mary's <Cross>");
    uiChatSetGameMessageHooks(GameMessageHooks{});
    eval("game.ongameevent = function () {}");
}

TEST(GameObject, CursorCardsAndSmallValues) {
    NEED_INTERFACE();
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"typeof game.online + ':' + game.online", "number:0"},
        {"game.getlocstring('') === null", "true"},
        {"typeof game.cursor.x + typeof game.cursor.y", "numbernumber"},
        {"game.cursor.visible = false; game.cursor.visible", "false"},
        {"game.cursor.visible = true; game.cursor.visible", "true"},
        {"game.cursor.update(); game.cursor.visible", "true"},  // out of play it shows
        {"var v = game.settings.videocards; v.length > 0 && v[0].index == 0 && v[0].modes === v[0].modes",
         "true"},
        {"Array.isArray(game.settings.videocards[0].modes)", "true"},
        {"game.settings.soundcards.length", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.script;
}

TEST(DotCommands, TheGamesServicesReachTheInterfaceTheTutorialsAndTheSights) {
    NEED_INTERFACE();
    DotCmdServices services;
    // Views by id under the viewport.
    kaui::View* view = uiLoadScreen("spawn", true, true);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(services.ViewExists("spawn"));
    EXPECT_FALSE(services.ViewExists("nosuchview"));
    EXPECT_FALSE(services.ViewExists(nullptr));
    view->Close();
    uiGetMessageLoop()->DispatchMessages(0);
    // The tutorial store: a completed tutorial reads complete.
    services.SetTutorialComplete("dottest", true);
    EXPECT_TRUE(services.TutorialComplete("dottest"));
    services.SetTutorialComplete("dottest", false);
    EXPECT_FALSE(services.TutorialComplete("dottest"));
    EXPECT_FALSE(services.TutorialComplete(nullptr));
    // The convergence lives with the sights, limited there.
    const float was = services.SetConvergence(0, false);
    EXPECT_FLOAT_EQ(services.SetConvergence(350, true), 350);
    EXPECT_FLOAT_EQ(services.SetConvergence(5000, true), 800);
    services.SetConvergence(was, true);
}
