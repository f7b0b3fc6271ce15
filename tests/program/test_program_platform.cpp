// The program on the desktop: the default start covers a display that offers no mode switch,
// the pointer is held while the soldier aims (mouse up raises his aim) and freed by the cursor
// key, a termination signal quits in order, and a run writes nothing into the checkout (the
// second channel's log goes to the XDG state folder).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

const std::string kHeld = "[mouse] pointer held in the window (relative mode on)";
const std::string kFree = "[mouse] pointer free (relative mode off)";
const std::string kBore = "the bore ";

bool exists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// What git says of the checkout's data folder (new, changed and removed files).
std::string dataStatus()
{
    return run(std::string("git -C '") + qx3SourcePath + "' status --porcelain --untracked-files=all data 2>&1");
}

// The bore's elevation of the last shot logged after `from`, in degrees; NAN when none.
double lastBore(const std::string& text, size_t from)
{
    const size_t at = text.rfind(kBore);
    if (at == std::string::npos || at < from)
        return NAN;
    return std::atof(text.c_str() + at + kBore.size());
}

// Fires one round (Space) and returns the bore's elevation it was fired at.
double fireAndReadBore(Child& child, const std::string& window)
{
    const size_t from = child.text.size();
    const std::string fired = "fpFPSFireStep: weapon 6 fired";
    for (int i = 0; i < 10 && !child.waitFor(fired, 0, from); ++i) {
        run("xdotool windowfocus --sync " + window + " keydown space sleep 0.1 keyup space 2>/dev/null");
        child.waitFor(fired, 3, from);
    }
    child.waitFor(" degrees up", 10, from);
    return lastBore(child.text, from);
}

// Moves the mouse by dy pixels (negative: up) in steps, as a hand does.
void moveMouse(const std::string& window, int dy)
{
    const int step = dy < 0 ? -20 : 20;
    std::string command = "xdotool windowfocus --sync " + window;
    for (int moved = 0; moved != dy; moved += step)
        command += " mousemove_relative -- 0 " + std::to_string(step) + " sleep 0.05";
    run(command + " 2>/dev/null");
}

// The default start (no window options) on a display without the settings' 800 x 600 mode: a
// borderless window covers the display. With a soldier in the world SIGTERM ends the program as
// its Quit does (the settings file written again, "QX3OL Quit", status 0), and git finds the
// checkout's data folder as it was.
TEST_F(Program, TheDefaultStartCoversTheDisplayAndASignalQuitsInOrderLeavingTheCheckoutAlone)
{
    QX3_NEEDS_X();
    const std::string before = dataStatus();
    int displayWidth = 0, displayHeight = 0;
    std::istringstream(run("xdotool getdisplaygeometry")) >> displayWidth >> displayHeight;
    ASSERT_GT(displayWidth, 0);

    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM}, env));
    const std::string window = startOffline(child);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    Picture picture;
    EXPECT_TRUE(grabUntil(child, window, picture, [&](const Picture& p) {
        return p.width == displayWidth && p.height == displayHeight;
    }, 60)) << picture.width << "x" << picture.height << "\n" << child.text;
    keepOnFailure(picture, home.path(), "default_start_cover.ppm");
    EXPECT_EQ(run("xdotool getwindowgeometry " + window + " | grep -c 'Position: 0,0'"), "1\n");
    if (child.text.find("full screen could not be entered") != std::string::npos) {
        EXPECT_NE(child.text.find("a borderless " + std::to_string(displayWidth) + "x" +
                                  std::to_string(displayHeight) + " window covers the display"),
                  std::string::npos)
            << child.text;
    }

    ASSERT_TRUE(spawnOffline(child, window, displayWidth, displayHeight, kSpawnRifleman)) << child.text;
    ASSERT_TRUE(child.waitFor(kRiflemanSetUp, 300)) << child.text;

    const std::string settings = home.path() + "/config/qx3ol/rorere.xml";
    ASSERT_TRUE(exists(settings));
    ASSERT_EQ(std::remove(settings.c_str()), 0);
    const size_t from = child.text.size();
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(child.waitExit(120), 0) << child.text.substr(from);
    EXPECT_NE(child.text.find("[input] signal 15: the program quits", from), std::string::npos)
        << child.text.substr(from);
    EXPECT_NE(child.text.find("QX3OL Quit", from), std::string::npos) << child.text.substr(from);
    EXPECT_TRUE(exists(settings)) << "the settings were not saved on the way out";
    EXPECT_EQ(dataStatus(), before);
}

// Online, a spawn's start of the second channel is logged to "qx3net.log" in the XDG state folder;
// the checkout's data folder is left as it was.
TEST_F(Program, TheSecondChannelsLogGoesToTheStateFolderNotIntoTheCheckout)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "the test host is not built";
    const std::string before = dataStatus();
    Child host, child;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startOnline(host, child, env, home.path() + "/config", {}, &window));
    for (int i = 0; i < 10 && !host.waitFor("persona 1001 chosen", 3); ++i)
        clickDesign(window, kWindowWidth, kWindowHeight, 512, 180);
    ASSERT_TRUE(spawnThroughHost(child, window, kWindowWidth, kWindowHeight, kSpawnRifleman)) << child.text;
    const std::string netLog = home.path() + "/state/qx3ol/qx3net.log";
    EXPECT_TRUE(child.waitUntil([&] { return exists(netLog); }, 300)) << netLog << "\n" << child.text;
    EXPECT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0);
    EXPECT_EQ(dataStatus(), before);
}

// The rifleman's aim follows the mouse with the pointer held in the window: moved up, the mouse
// raises his bore, or lowers it with the "invert mouse" setting on; the cursor key frees the
// pointer while it is held.
TEST_F(Program, MouseUpRaisesTheSoldiersAimWithThePointerHeldUntilTheCursorKey)
{
    QX3_NEEDS_X();
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "invert mouse on" : "invert mouse off");
        if (inverted) {
            ASSERT_TRUE(writeSwitchesOn(home.path() + "/config", {"app.invertmouse"}));
        }
        Child child;
        const std::string window = spawnedOffline(child, env, kSpawnRifleman, kRiflemanSetUp);
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(child.waitFor(kHeld, 60)) << child.text;

        const double start = fireAndReadBore(child, window);
        ASSERT_FALSE(std::isnan(start)) << child.text;
        moveMouse(window, 100);
        const double down = fireAndReadBore(child, window);
        moveMouse(window, -200);
        const double up = fireAndReadBore(child, window);
        std::printf("[ the bore at %.1f deg, %.1f after the mouse went down, %.1f after it went up ]\n", start,
                    down, up);
        const double raisedByUp = inverted ? down - up : up - down;
        EXPECT_GT(raisedByUp, 4) << "the mouse moved the aim the wrong way";

        if (!inverted) {
            // The cursor key (left Alt) frees the pointer while held; let go, it is held again.
            size_t from = child.text.size();
            run("xdotool windowfocus --sync " + window + " keydown Alt_L 2>/dev/null");
            EXPECT_TRUE(child.waitFor(kFree, 30, from)) << child.text.substr(from);
            from = child.text.size();
            run("xdotool keyup Alt_L 2>/dev/null");
            EXPECT_TRUE(child.waitFor(kHeld, 30, from)) << child.text.substr(from);
        }
        ASSERT_TRUE(quitProgram(child, window)) << child.text;
        EXPECT_EQ(child.waitExit(60), 0);
    }
}

// The settings dialog's "Controls" tab holds the "Invert mouse" box, off at first; a click turns
// the setting on, and it is still on when the dialog opens again.
TEST_F(Program, TheInvertMouseBoxOfTheControlsTabTurnsTheSettingOn)
{
    QX3_NEEDS_X();
    // Window pixels of a point of the 1024 x 768 design screen (y from the bottom).
    auto wx = [](double x) { return int(x * kWindowWidth / 1024); };
    auto wy = [](double y) { return kWindowHeight - int(y * kWindowHeight / 768); };
    // The offline screen's settings button; the dialog at (312, 184), its tab view at (20, 70)
    // with four tabs in a strip above the pages (260 high), the box at (10, 230) of the page.
    const double settingsX = 512, settingsY = 360, tabX = 312 + 20 + 90 + 45, tabY = 184 + 70 + 275;
    const double boxX = 312 + 20 + 10 + 12, boxY = 184 + 70 + 230 + 12;
    Child child;
    const std::string window = startOfflineWindow(child, env);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    const std::vector<std::pair<std::pair<double, double>, std::string>> clicks = {
        {{settingsX, settingsY}, "[settings] boxes: "},
        {{tabX, tabY}, ""},
        {{boxX, boxY}, "[settings] invertmouse on"},
    };
    for (const auto& [at, line] : clicks) {
        const size_t from = child.text.size();
        if (line.empty()) {
            clickAt(window, wx(at.first), wy(at.second));
            child.read(1000);
            continue;
        }
        for (int i = 0; i < 10 && !child.waitFor(line, 0, from); ++i) {
            clickAt(window, wx(at.first), wy(at.second));
            child.waitFor(line, 10, from);
        }
        ASSERT_TRUE(child.waitFor(line, 0, from)) << "no \"" << line << "\" after the click\n" << child.text.substr(from);
    }
    Picture page;
    grabWindow(window, page);
    keepOnFailure(page, home.path(), "settings_controls_invert.ppm");
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0);
    std::ifstream store(home.path() + "/config/qx3ol/rorere.xml");
    const std::string text((std::istreambuf_iterator<char>(store)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"app.invertmouse\" type=\"bool\" value=\"true\""), std::string::npos) << text;
}

}  // namespace
