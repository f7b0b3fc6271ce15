// The key-map editor of the settings dialog: its cells show the bound keys, and a rebinding made
// there is saved and still bound after the program is started anew.
#include <tuple>
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>

#include "program_support.h"

using namespace qx3prog;

namespace {


// The settings dialog's "Controls" tab (its change logs nothing: a click on it again is harmless).
void clickControlsTab(const std::string& window) { clickDesign(window, kWindowWidth, kWindowHeight, 432, 235); }

// Quits by the offline screen's button; true once the program has ended with status 0.
bool quitsCleanly(Child& child, const std::string& window) {
    return quitProgram(child, window) && child.waitExit(60) == 0;
}

// Starts the program offline and opens the settings dialog's controls tab (its opening logs
// what the first general functions are bound to); the window, or "" after a failure.
std::string openControls(Child& child, const std::vector<std::string>& env) {
    const std::string window = startOfflineWindow(child, env, kWindowWidth, kWindowHeight);
    if (window.empty() || !child.waitFor("[loading] finished", 600)) return "";
    // The offline screen's settings button, then the dialog's "Controls" tab.
    for (int i = 0; i < 20 && child.text.find("[controls] changehudmode = ") == std::string::npos; ++i) {
        clickDesign(window, kWindowWidth, kWindowHeight, 512, 408);
        child.waitFor("[controls] changehudmode = ", 5);
    }
    if (child.text.find("[controls] changehudmode = ") == std::string::npos) return "";
    clickControlsTab(window);
    return window;
}

// The tab's list of a control set: 360 wide from x 332 of the design screen, its top 286 from the
// screen's top and its bottom 458, a row 20 high (the first the set's first heading). The first key
// cell of a row spans x 478-575.
constexpr int kListLeft = 332, kListRight = 692, kListTop = 286, kListBottom = 458, kRowHeight = 20;
constexpr int kFirstCellX = 526;
int rowCentre(int row) { return kListTop + row * kRowHeight + kRowHeight / 2; }

// Starts the capture of the first key cell of the list's row `row`, for the function whose script
// name is `function`: the first click on it takes the focus, the second starts the capture. A busy
// program may miss the tab's click or a cell's: the tab is clicked again and the cell's clicks are
// given one at a time until the capture is logged (a click while it captures would end it). True
// once the capture is logged.
bool captureCell(Child& child, const std::string& window, int row, const std::string& function) {
    const std::string capturing = "[keymap] capturing " + function;
    for (int i = 0; i < 20 && !child.waitFor(capturing, 0); ++i) {
        if (i > 0 && i % 4 == 0)
            clickControlsTab(window);
        clickDesign(window, kWindowWidth, kWindowHeight, kFirstCellX, rowCentre(row));
        child.waitFor(capturing, 3);
    }
    return child.waitFor(capturing, 0);
}

// The "Toggle HUD" cell (changehudmode), the fourth function of the first set, under its heading.
bool captureHudModeCell(Child& child, const std::string& window) {
    return captureCell(child, window, 4, "changehudmode");
}

// The set the tab lists now: the name in its last "[controls] set " line ("" before any).
std::string listedSet(const Child& child) {
    const size_t at = child.text.rfind("[controls] set ");
    if (at == std::string::npos)
        return "";
    const size_t start = at + std::string("[controls] set ").size();
    return child.text.substr(start, child.text.find(':', start) - start);
}

// Clicks the tab's set button (it steps to the next control set, round the eight) until the set
// `name` is listed and stays listed: a busy program may answer a click late, so each click waits
// for its list before the next, a set stepped past comes round again, and a missed click on the
// tab is given again.
bool showSet(Child& child, const std::string& window, const std::string& name) {
    for (int i = 0; i < 40; ++i) {
        if (listedSet(child) == name) {
            // A click answered late would list the next set within these seconds.
            child.waitFor("\x01", 3);
            if (listedSet(child) == name)
                return true;
            continue;
        }
        // The tab's own click may have been missed: it is given again now and then.
        if (i > 0 && i % 3 == 0)
            clickControlsTab(window);
        const size_t from = child.text.size();
        clickDesign(window, kWindowWidth, kWindowHeight, 587, 270);
        child.waitFor("[controls] set ", 10, from);
    }
    return false;
}

// Presses `key` while the cell captures until the editor saves the key maps; true then.
bool pressUntilSaved(Child& child, const std::string& window, const std::string& key) {
    for (int i = 0; i < 10 && !child.waitFor("[keymap] saved", 0); ++i) {
        run("xdotool windowfocus --sync " + window + " key " + key + " 2>/dev/null");
        child.waitFor("[keymap] saved", 5);
    }
    return child.waitFor("[keymap] saved", 0);
}

TEST_F(Program, ARebindingInTheKeyMapEditorSurvivesARestart) {
    QX3_NEEDS_X();
    {
        Child child;
        const std::string window = openControls(child, env);
        ASSERT_FALSE(window.empty()) << child.text;
        // The captions show the demo's bindings.
        EXPECT_NE(child.text.find("[controls] changehudmode = H"), std::string::npos) << child.text;
        EXPECT_NE(child.text.find("[controls] guicursor = Left Alt"), std::string::npos) << child.text;
        // The "Toggle HUD" cell captures; the key pressed then is the new binding, saved at once.
        ASSERT_TRUE(captureHudModeCell(child, window)) << "the key-map cell never started its capture\n" << child.text;
        ASSERT_TRUE(pressUntilSaved(child, window, "k")) << "the key pressed while capturing was not saved\n"
                                                         << child.text;
        EXPECT_TRUE(quitsCleanly(child, window)) << child.text;
    }
    Child again;
    const std::string window = openControls(again, env);
    ASSERT_FALSE(window.empty()) << again.text;
    EXPECT_NE(again.text.find("[controls] changehudmode = K"), std::string::npos) << again.text;
    EXPECT_TRUE(quitsCleanly(again, window)) << again.text;
}

// A key given to one function in the editor leaves the function it drove before, and the player
// is told: M, the map's key, made the HUD key, no longer opens the map.
TEST_F(Program, AKeyReboundLeavesTheFunctionItDroveBefore) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = openControls(child, env);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_NE(child.text.find("[controls] showingamemap = M"), std::string::npos) << child.text;
    ASSERT_TRUE(captureHudModeCell(child, window)) << "the key-map cell never started its capture\n" << child.text;
    ASSERT_TRUE(pressUntilSaved(child, window, "m")) << "the key pressed while capturing was not saved\n"
                                                     << child.text;
    const size_t told = child.text.find("[keymap] M now drives ");
    ASSERT_NE(told, std::string::npos) << "nothing said the map lost its key\n" << child.text;
    EXPECT_NE(child.text.find("; it no longer drives ", told), std::string::npos) << child.text.substr(told);
    // In play (the dialog's Back button, then the offline screen's Play button) the HUD map
    // button's tip says that no key shows the map now. The Back button lies over the offline
    // screen's Quit, which a second click reaches once the dialog has closed: a program slowed by
    // the machine's load may answer the first after many seconds, so that click waits long
    // before it is given again.
    for (const auto& [x, y, line, wait] :
         {std::tuple{512, 546, "[settings] closed", 30}, std::tuple{512, 328, "[hud] shown", 10}}) {
        const size_t from = child.text.size();
        for (int i = 0; i < 10 && !child.waitFor(line, 0, from); ++i) {
            clickDesign(window, kWindowWidth, kWindowHeight, x, y);
            child.waitFor(line, wait, from);
        }
        ASSERT_TRUE(child.waitFor(line, 0, from)) << "no \"" << line << "\" after the click\n" << child.text.substr(from);
    }
    EXPECT_TRUE(child.waitFor("[hud] map tip: The strategic map of the area (no key shows it in play)", 60, told))
        << child.text.substr(told);
    EXPECT_TRUE(quitsCleanly(child, window)) << child.text;
}

// The tab lists every control set the README's key table names, each function under its
// section's heading with its keys readable: light key names on the list's dark ground (the cells'
// white, yellow and green tell where a binding comes from). A rifleman's key changed there is
// saved and listed again in the next run.
TEST_F(Program, TheControlsTabListsEveryControlSetReadablyAndARiflemansKeyChangedThereStays) {
    QX3_NEEDS_X();
    const auto px = [](int x) { return x * kWindowWidth / 1024; };
    const auto py = [](int yFromTop) { return yFromTop * kWindowHeight / 768; };
    const auto ground = [](const uint8_t* c) {
        return std::abs(c[0] - 0x1c) < 10 && std::abs(c[1] - 0x24) < 10 && std::abs(c[2] - 0x33) < 10;
    };
    const auto light = [](const uint8_t* c) { return c[0] > 190 && c[1] > 190 && c[2] > 190; };
    {
        Child child;
        const std::string window = openControls(child, env);
        ASSERT_FALSE(window.empty()) << child.text;
        // The first set: every vehicle's keys, the exit key's among them, drawn light on dark in the
        // key cells' columns.
        ASSERT_TRUE(child.waitFor("[controls] set Every vehicle: ", 30)) << child.text;
        for (const char* line : {"[controls] exitvehicle = Left Control, E", "[controls] toggleinternalexternalviews = F9"})
            EXPECT_NE(child.text.find(line), std::string::npos) << child.text;
        Picture p;
        const auto shown = [&](const Picture& g) {
            return g.width == kWindowWidth && g.count(px(kListLeft), py(kListTop), px(kListRight), py(kListBottom), ground) > 2000 &&
                   g.count(px(478), py(kListTop), px(680), py(kListBottom), light) > 60;
        };
        // A busy program may miss the tab's click: it is given again.
        bool drawn = false;
        for (int i = 0; i < 6 && !drawn; ++i) {
            if (i > 0)
                clickControlsTab(window);
            drawn = grabUntil(child, window, p, shown, 10);
        }
        keepOnFailure(p, home.path(), "controls-list.ppm");
        EXPECT_TRUE(drawn) << "no light key names on a dark list: ground "
                           << p.count(px(kListLeft), py(kListTop), px(kListRight), py(kListBottom), ground) << ", light "
                           << p.count(px(478), py(kListTop), px(680), py(kListBottom), light);
        // Each set the README's key table names is listed with a function of its own (the others
        // it shares with the sets before it).
        const struct {
            const char* set;
            const char* line;
        } sets[] = {
            {"Views", "[controls] lookviewone = Numpad 8"},
            {"Tank", "[controls] shiftup = R"},
            {"Lorry", "[controls] mobilespawn = "},
            {"Towed gun", "[controls] toggletowbar = T"},
            {"Fighter", "[controls] gearhandle = G"},
            {"Rifleman", "[controls] fpcrouch = C"},
            {"Launch", "[controls] torpedodepthinc = Page Up"},
        };
        for (const auto& s : sets) {
            const size_t from = child.text.size();
            ASSERT_TRUE(showSet(child, window, s.set)) << child.text.substr(from);
            EXPECT_NE(child.text.find(s.line, from), std::string::npos) << s.set << "\n" << child.text.substr(from);
            if (std::string(s.set) != "Rifleman")
                continue;
            // The rifleman's crouch (the seventh function under the "Infantry Movement" heading) on K.
            ASSERT_TRUE(captureCell(child, window, 7, "fpcrouch")) << "the crouch cell never started its capture\n"
                                                                    << child.text;
            ASSERT_TRUE(pressUntilSaved(child, window, "k")) << child.text;
        }
        EXPECT_TRUE(quitsCleanly(child, window)) << child.text;
    }
    Child again;
    const std::string window = openControls(again, env);
    ASSERT_FALSE(window.empty()) << again.text;
    const size_t from = again.text.size();
    ASSERT_TRUE(showSet(again, window, "Rifleman")) << again.text;
    EXPECT_NE(again.text.find("[controls] fpcrouch = K", from), std::string::npos) << again.text.substr(from);
    EXPECT_TRUE(quitsCleanly(again, window)) << again.text;
}

// The tab's hint is read whole: no line of it runs to the right edge of its caption, where the
// caption would cut it (the hint's captions span x 342-682 of the design screen, 464-512 from its
// top; their text is dark on the dialog's light page).
TEST_F(Program, TheKeyMapEditorsHintIsReadWhole) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = openControls(child, env);
    ASSERT_FALSE(window.empty()) << child.text;
    const auto px = [](int x) { return x * kWindowWidth / 1024; };
    const auto py = [](int yFromTop) { return yFromTop * kWindowHeight / 768; };
    const auto dark = [](const uint8_t* c) { return c[0] < 80 && c[1] < 80 && c[2] < 100; };
    const auto ground = [](const uint8_t* c) {
        return std::abs(c[0] - 0x1c) < 10 && std::abs(c[1] - 0x24) < 10 && std::abs(c[2] - 0x33) < 10;
    };
    Picture p;
    // The tab is drawn once its list's dark ground and the hint's first words are (a busy program
    // may miss the tab's click: it is given again).
    const auto shown = [&](const Picture& g) {
        return g.width == kWindowWidth && g.count(px(kListLeft), py(kListTop), px(kListRight), py(kListBottom), ground) > 2000 &&
               g.count(px(342), py(464), px(420), py(512), dark) > 20;
    };
    bool drawn = false;
    for (int i = 0; i < 6 && !drawn; ++i) {
        if (i > 0)
            clickControlsTab(window);
        drawn = grabUntil(child, window, p, shown, 10);
    }
    ASSERT_TRUE(drawn) << "the controls tab's hint never showed\n" << child.text;
    // Its whole text: the hint's lines drawn and settled.
    grabSettled(child, window, p, px(342), py(464), px(682), py(512), 30);
    keepOnFailure(p, home.path(), "controls-hint.ppm");
    EXPECT_EQ(p.count(px(640), py(464), px(682), py(512), dark), 0)
        << "the hint runs to its caption's right edge and is cut there";
    EXPECT_TRUE(quitsCleanly(child, window)) << child.text;
}

}  // namespace
