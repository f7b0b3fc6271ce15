// The real program under the test's X display: its launcher's "Play offline" starts the game,
// which prints "QX3OL Started", draws for the window it really has, runs frames until its window
// gets the quit request, prints "QX3OL Quit" and exits with status 0. A display it cannot open
// ends it with a failure status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

bool isPanelBlue(const uint8_t* p) { return p[2] > 180 && p[0] < 90 && p[1] < 90; }
bool isButtonGrey(const uint8_t* p)
{
    return p[0] > 185 && p[0] < 225 && std::abs(p[0] - p[1]) < 8 && std::abs(p[1] - p[2]) < 8;
}

// The default start (no -window) on a display that offers no mode change: the game keeps the
// window it really has, the offline screen's panel and its four buttons lie inside it, "Play"
// clicked where it is drawn leaves the world in view, and the window's quit request ends the
// program after the frame in progress.
TEST_F(Program, DefaultStartDrawsForTheRealWindowAndQuitsWhenTheWindowIsClosed)
{
    QX3_NEEDS_X();
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM}, env));
    // The launcher comes up first: its "Play offline" button (mnemonic Alt+F) starts the game
    // through the delegate's offline launch.
    std::string window = startOffline(child);
    ASSERT_NE(child.text.find("QX3OL Started"), std::string::npos) << child.text;
    ASSERT_FALSE(window.empty()) << child.text;
    // The loading screen closes when the start-up is over (quitting before that stops the
    // start-up instead).
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;

    // The offline screen: the panel wholly inside the window, not cut at any edge.
    Picture menu;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Taken until the panel is drawn (at most two minutes).
    for (int i = 0; i < 240; ++i) {
        child.read(500);
        if (!grabWindow(window, menu))
            continue;
        // The menu panel is the widest run of columns holding panel blue (the spawn choice
        // stands apart on its left).
        std::vector<int> blueInColumn(menu.width, 0);
        for (int y = 0; y < menu.height; ++y)
            for (int x = 0; x < menu.width; ++x)
                if (isPanelBlue(menu.at(x, y)))
                    ++blueInColumn[x];
        x0 = menu.width, y0 = menu.height, x1 = -1, y1 = -1;
        for (int x = 0, start = -1; x <= menu.width; ++x) {
            const bool blue = x < menu.width && blueInColumn[x] > 0;
            if (blue && start < 0)
                start = x;
            if (!blue && start >= 0) {
                if (x - 1 - start > x1 - x0)
                    x0 = start, x1 = x - 1;
                start = -1;
            }
        }
        for (int y = 0; y < menu.height; ++y)
            for (int x = std::max(x0, 0); x <= x1; ++x)
                if (isPanelBlue(menu.at(x, y)))
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
        if (x1 - x0 > menu.width / 4 && y1 - y0 > menu.height / 4)
            break;
    }
    keepOnFailure(menu, home.path(), "default_start_menu.ppm");
    ASSERT_GT(x1 - x0, menu.width / 4) << child.text;
    EXPECT_GT(x0, 0);
    EXPECT_GT(y0, 0);
    EXPECT_LT(x1, menu.width - 1);
    EXPECT_LT(y1, menu.height - 1);
    // A display without a mode switch (Xvfb) keeps the chosen window and says so once.
    if (menu.width != 1280) {
        EXPECT_NE(child.text.find("full screen could not be entered"), std::string::npos) << child.text;
    }

    // Its four buttons: runs of rows crossed by a long light-grey stretch inside the panel.
    struct Run {
        int top, bottom, xSum, n;
    };
    std::vector<Run> buttons;
    for (int y = y0; y <= y1; ++y) {
        int n = 0, xSum = 0;
        for (int x = x0; x <= x1; ++x)
            if (isButtonGrey(menu.at(x, y)))
                ++n, xSum += x;
        if (n < (x1 - x0) / 4)
            continue;
        if (!buttons.empty() && buttons.back().bottom == y - 1) {
            buttons.back().bottom = y;
            buttons.back().xSum += xSum;
            buttons.back().n += n;
        } else {
            buttons.push_back({y, y, xSum, n});
        }
    }
    ASSERT_EQ(buttons.size(), 4u) << child.text;

    // "Play", the top one, clicked at its centre: the world seen from the spawn point, ground
    // below the horizon.
    const int playX = buttons[0].xSum / buttons[0].n, playY = (buttons[0].top + buttons[0].bottom) / 2;
    Picture world;
    bool ground = false;
    const int gx0 = 40, gx1 = menu.width - 40, gy0 = menu.height * 5 / 8, gy1 = menu.height - 60;
    // Clicked again when the picture has not changed within 15 s (a busy program may miss it).
    for (int i = 0; i < 10 && !ground; ++i) {
        run("xdotool mousemove --window " + window + " " + std::to_string(playX) + " " + std::to_string(playY) +
            " sleep 0.3 click 1 2>/dev/null");
        ground = grabUntil(child, window, world, [&](const Picture& p) {
            return p.width == menu.width && p.mean(1, gx0, gy0, gx1, gy1) > p.mean(2, gx0, gy0, gx1, gy1) + 15 &&
                   p.count(x0, y0, x1, y1, isPanelBlue) < (x1 - x0) * (y1 - y0) / 4;
        }, 15);
    }
    keepOnFailure(world, home.path(), "default_start_world.ppm");
    EXPECT_TRUE(ground) << child.text;

    // The user's quit request to the window (Command-Q: the Super key with Q); the frame loop's
    // event pump receives it.
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
    EXPECT_LT(child.text.find("QX3OL Started"), child.text.find("QX3OL Quit"));
}

TEST_F(Program, TheOfflineScreensQuitButtonEndsTheProgram)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    if (run("command -v xdotool").empty())
        GTEST_SKIP() << "xdotool is not installed";

    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480"}, env));
    std::string window = startOffline(child);
    ASSERT_FALSE(window.empty()) << child.text;
    // Once the start-up is over, the interface has come up with no script or layout trouble on
    // the way, and the screen is drawn: more than a cleared window's one or two colours (a busy
    // machine may take a few frames).
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    EXPECT_EQ(child.text.find("default font not found"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("does not parse"), std::string::npos) << child.text;
    Picture picture;
    grabUntil(child, window, picture,
              [](const Picture& p) { return p.colours(0, 0, p.width, p.height) > 4; });
    EXPECT_EQ(picture.width, 640);
    EXPECT_GT(picture.colours(0, 0, picture.width, picture.height), 4);
    keepOnFailure(picture, home.path(), "offline_screen.ppm");

    // The "offline" screen's quit button: 200 x 40 at (412, 200) of the 1024 x 768 design
    // screen, scaled to the 640 x 480 window; its centre from the window's top-left corner.
    const int x = 320, y = 480 - int((200 + 20) * 480 / 768);
    for (int i = 0; i < 30 && child.text.find("QX3OL Quit") == std::string::npos; ++i) {
        run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
            " sleep 0.3 click 1 2>/dev/null");
        child.waitFor("QX3OL Quit", 2);
    }
    ASSERT_NE(child.text.find("QX3OL Quit"), std::string::npos) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

TEST_F(Program, ADisplayThatCannotBeOpenedEndsWithAFailureStatus)
{
    // A game server on the command line skips the launcher; the window cannot be made.
    env.push_back("DISPLAY=:9999");
    env.push_back("SDL_VIDEODRIVER=x11");
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-serverip", "127.0.0.1"}, env));
    int status = child.waitExit(60);
    EXPECT_NE(status, 0) << child.text;
    EXPECT_NE(status, -1) << child.text;  // ended by itself, not by a signal
    EXPECT_NE(child.text.find("QX3OL Started"), std::string::npos) << child.text;
    EXPECT_NE(child.text.find("Unable To Allocate"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("QX3OL Quit"), std::string::npos) << child.text;
}

}  // namespace
