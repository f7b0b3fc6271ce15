// The real program under the test's X display: its launcher's "Play offline" starts the game,
// which prints "QX3OL Started", runs frames until its window gets the quit request, prints
// "QX3OL Quit" and exits with status 0. A display it cannot open ends it with a failure status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "program_support.h"

namespace {

using namespace qx3prog;

TEST_F(Program, StartsOfflineRunsFramesAndQuitsWhenTheWindowIsClosed)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    if (run("command -v xdotool").empty())
        GTEST_SKIP() << "xdotool is not installed";

    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480"}, env));

    // The launcher comes up first: its "Play offline" button (mnemonic Alt+F) starts the game
    // through the delegate's offline launch.
    for (int i = 0; i < 180 && !child.waitFor("QX3OL Started", 1); ++i) {
        std::string launcher = findWindow(child.pid, "^QX3OL Launcher");
        if (!launcher.empty())
            run("xdotool windowfocus --sync " + launcher + " key --clearmodifiers alt+f 2>/dev/null");
    }
    ASSERT_NE(child.text.find("QX3OL Started"), std::string::npos) << child.text;

    // The game's own window, once mapped.
    std::string window;
    for (int i = 0; i < 120 && window.empty(); ++i) {
        window = findWindow(child.pid, "^QX3OL$");
        if (window.empty())
            usleep(500000);
    }
    ASSERT_FALSE(window.empty()) << child.text;
    // The loading screen closes when the start-up is over (quitting before that stops the
    // start-up instead).
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    // Frames run: the program stays up until it is asked to quit.
    child.waitFor("QX3OL Quit", 1);
    EXPECT_EQ(child.text.find("QX3OL Quit"), std::string::npos) << child.text;

    // The user's quit request to the window (Command-Q: the Super key with Q); the frame loop's
    // event pump receives it.
    for (int i = 0; i < 30 && child.text.find("QX3OL Quit") == std::string::npos; ++i) {
        run("xdotool windowfocus --sync " + window + " key --clearmodifiers super+q 2>/dev/null");
        child.waitFor("QX3OL Quit", 2);
    }
    ASSERT_NE(child.text.find("QX3OL Quit"), std::string::npos) << child.text;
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
    // The interface came up: no script or layout trouble on the way.
    child.waitFor("QX3OL Quit", 2);
    EXPECT_EQ(child.text.find("default font not found"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("does not parse"), std::string::npos) << child.text;
    // Once the start-up is over, the screen is drawn: more than a cleared window's one or two
    // colours (a busy machine may take a few frames).
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    Picture picture;
    for (int i = 0; i < 20; ++i) {
        if (grabWindow(window, picture) && picture.colours(0, 0, picture.width, picture.height) > 4)
            break;
        usleep(500000);
    }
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
