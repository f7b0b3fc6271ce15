// The strategic map in the running program: in the offline game ("Play offline"), the overlay's
// map button (the map key's action; game keys reach the input mapping only once a vehicle is
// entered) opens the in-game map over the demo world: its ground icons, towns and control-point
// flags, checked in a picture of the window. The offline training's first lesson greets the
// player, spawned as the rifleman, and completes when the map is opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

// The in-game map's view in a 640 x 480 window: 800 x 600 at (112, 84) from the bottom-left of
// the 1024 x 768 design screen.
constexpr int kMapX0 = 112 * 640 / 1024, kMapX1 = (112 + 800) * 640 / 1024;
constexpr int kMapY0 = (768 - 84 - 600) * 480 / 768, kMapY1 = (768 - 84) * 480 / 768;

int countPixels(const Picture& p, const std::function<bool(int r, int g, int b)>& match)
{
    int n = 0;
    for (int y = kMapY0; y < kMapY1 && y < p.height; ++y)
        for (int x = kMapX0; x < kMapX1 && x < p.width; ++x) {
            const uint8_t* c = p.at(x, y);
            n += match(c[0], c[1], c[2]) ? 1 : 0;
        }
    return n;
}

// The offline overlay's map button: 120 x 32 with its right edge at 880 and its top at 756.
void mapButton(const std::string& window) { clickAt(window, 820 * 640 / 1024, (768 - 756 + 16) * 480 / 768); }

// The demo ground's farm, clear and forest icons: green above red and blue.
bool ground(int r, int g, int b) { return g > r + 15 && g > b + 30 && g > 90; }
// The water icon of the supercells without a terrain file.
bool water(int r, int g, int b) { return b > 160 && r < 70 && g > 60 && g < 120; }
// The British control point's flag.
bool britishFlag(int r, int g, int b) { return r > 170 && g < 70 && b < 70; }
// Town names: side 1's light blue and side 2's orange.
bool sideOneName(int r, int g, int b) { return b > g && g > r + 30 && b > 170 && r > 100; }
bool sideTwoName(int r, int g, int b) { return r > g + 20 && g > b + 20 && r > 150; }

// The program in a 640 x 480 window, through the launcher's "Play offline" to the end of the
// loading screen.
void startGame(Child& child, const std::vector<std::string>& env, std::string& window)
{
    window = startOfflineWindow(child, env);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
}

TEST_F(Program, TheMapShowsTheDemoWorldWithItsTowns)
{
    QX3_NEEDS_X();
    Child child;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startGame(child, env, window));

    Picture before;
    ASSERT_TRUE(grabWindow(window, before));
    EXPECT_LT(countPixels(before, ground), 1000);  // no map yet

    // Into the offline game, then the map; it draws from the next frames on, its supercells
    // loading in the background. On a busy machine a click can be missed: when no map shows
    // after a while, the map button is given again.
    Picture picture;
    ASSERT_TRUE(playOffline(child, window, 640, 480, picture)) << "the offline screen's menu did not go\n"
                                                               << child.text;
    bool shown = false;
    for (int round = 0; round < 5 && !shown; ++round) {
        mapButton(window);
        shown = grabUntil(child, window, picture, [](const Picture& p) {
            return countPixels(p, ground) > 20000 && countPixels(p, britishFlag) > 0;
        }, 30);
    }
    const int groundPixels = countPixels(picture, ground), waterPixels = countPixels(picture, water);
    const int flagPixels = countPixels(picture, britishFlag);
    const int names1 = countPixels(picture, sideOneName), names2 = countPixels(picture, sideTwoName);
    // The demo world's nine supercells of farms, fields and woods, the sea of the squares without
    // terrain files around them, the two towns' labels (one of each side) and a British flag.
    EXPECT_GT(groundPixels, 20000);
    EXPECT_GT(waterPixels, 5000);
    EXPECT_GT(flagPixels, 3);
    EXPECT_GT(names1, 3);
    EXPECT_GT(names2, 3);
    EXPECT_GT(picture.colours(kMapX0, kMapY0, kMapX1, kMapY1), 12);
    if (HasFailure())
        picture.save(home.path() + ".map.ppm");
    EXPECT_EQ(child.text.find("is not a usable cell file"), std::string::npos) << child.text;

    // A click on the British town's flag: the layout's script names the town in the log.
    int fx = -1, fy = -1;
    for (int y = kMapY0; y < kMapY1 && fx < 0 && y < picture.height; ++y)
        for (int x = kMapX0; x < kMapX1 && x < picture.width; ++x) {
            const uint8_t* c = picture.at(x, y);
            if (britishFlag(c[0], c[1], c[2])) {
                fx = x;
                fy = y;
                break;
            }
        }
    ASSERT_GE(fx, 0);
    int sx = 0, sy = 0, n = 0;  // the middle of that flag
    for (int y = fy; y < fy + 12 && y < picture.height; ++y)
        for (int x = std::max(0, fx - 12); x < fx + 12 && x < picture.width; ++x) {
            const uint8_t* c = picture.at(x, y);
            if (britishFlag(c[0], c[1], c[2])) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    clickAt(window, sx / n, sy / n);
    EXPECT_TRUE(child.waitFor("[map] selected ", 20)) << child.text;

    // The button again hides it (the interface's tests check the hiding; the frame keeps its
    // last pixels where nothing else draws, so the picture is not asked).
    mapButton(window);
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

TEST_F(Program, TheOfflineTrainingGreetsAndCompletesWhenTheMapOpens)
{
    QX3_NEEDS_X();
    Child child;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startGame(child, env, window));

    // The offline screen's "Training" button: 200 x 40 at (412, 270) of the design screen.
    const std::string greeting = "Welcome, soldier.";
    for (int i = 0; i < 20 && child.text.find(greeting) == std::string::npos; ++i) {
        clickAt(window, 320, (768 - 270 - 20) * 480 / 768);
        child.waitFor(greeting, 2);
        if (child.text.find("[training] tutorials are not offered") != std::string::npos) {
            quitProgram(child, window);
            child.waitExit(60);
            GTEST_SKIP() << "the interface's game object does not offer starttutorial yet";
        }
    }
    ASSERT_NE(child.text.find(greeting), std::string::npos) << child.text;

    // The lesson runs with the rifleman spawned; it waits for the map key (M), then completes.
    EXPECT_NE(child.text.find("[training] basic.infantry"), std::string::npos) << child.text;
    const std::string done = "Good: that is the map. Lesson complete.";
    for (int i = 0; i < 30 && child.text.find(done) == std::string::npos; ++i) {
        run("xdotool windowfocus --sync " + window + " keydown m sleep 0.4 keyup m 2>/dev/null");
        child.waitFor(done, 3);
    }
    EXPECT_NE(child.text.find(done), std::string::npos) << child.text;
    // The lesson ran with the real soldier, set up from his loadout, and its script opened the
    // packages it names.
    EXPECT_TRUE(child.waitFor("[fpFPSLoadModels] soldier of kind 0 set up", 60)) << child.text;
    for (const char* package : {"input", "ui", "map", "fp"})
        EXPECT_NE(child.text.find("[luaOpenPackages] package \"" + std::string(package) + "\" opened"),
                  std::string::npos)
            << package;
    EXPECT_EQ(child.text.find("LUA("), std::string::npos) << child.text;  // no script errors
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
