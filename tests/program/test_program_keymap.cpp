// The key-map editor of the settings dialog: its cells show the bound keys, and a rebinding made
// there is saved and still bound after the program is started anew.
#include <tuple>
#include <gtest/gtest.h>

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

// Starts the capture of the "Toggle HUD" cell (changehudmode): the first click on it takes the
// focus, the second starts the capture. A busy program may miss the tab's click or a cell's: the
// tab is clicked again and the cell's clicks are given one at a time until the capture is logged
// (a click while it captures would end it). True once the capture is logged.
bool captureHudModeCell(Child& child, const std::string& window) {
    const std::string capturing = "[keymap] capturing changehudmode";
    for (int i = 0; i < 20 && !child.waitFor(capturing, 0); ++i) {
        if (i > 0 && i % 4 == 0)
            clickControlsTab(window);
        clickDesign(window, kWindowWidth, kWindowHeight, 552, 424);
        child.waitFor(capturing, 3);
    }
    return child.waitFor(capturing, 0);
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

// The tab's hint is read whole: no line of it runs to the right edge of its caption, where the
// caption would cut it (the hint's captions span x 342-682 of the design screen, 440-500 from its
// top; their text is dark on the dialog's blue).
TEST_F(Program, TheKeyMapEditorsHintIsReadWhole) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = openControls(child, env);
    ASSERT_FALSE(window.empty()) << child.text;
    const auto px = [](int x) { return x * kWindowWidth / 1024; };
    const auto py = [](int yFromTop) { return yFromTop * kWindowHeight / 768; };
    const auto dark = [](const uint8_t* c) { return c[0] < 80 && c[1] < 80 && c[2] < 100; };
    Picture p;
    // The tab is drawn once the hint's first words are.
    const bool drawn = grabUntil(child, window, p, [&](const Picture& g) {
        return g.width == kWindowWidth && g.count(px(342), py(440), px(420), py(500), dark) > 20;
    }, 60);
    ASSERT_TRUE(drawn) << "the controls tab's hint never showed\n" << child.text;
    // Its whole text: the hint's lines drawn and settled.
    grabSettled(child, window, p, px(342), py(440), px(682), py(500), 30);
    keepOnFailure(p, home.path(), "controls-hint.ppm");
    EXPECT_EQ(p.count(px(640), py(440), px(682), py(500), dark), 0)
        << "the hint runs to its caption's right edge and is cut there";
    EXPECT_TRUE(quitsCleanly(child, window)) << child.text;
}

}  // namespace
