// The offline training's first lesson greets the player, spawned as the rifleman, and completes
// when the map is opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

// The program in a 640 x 480 window, through the launcher's "Play offline" to the end of the
// loading screen.
void startGame(Child& child, const std::vector<std::string>& env, std::string& window)
{
    window = startOfflineWindow(child, env);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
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
        // A person's press of M; the lesson's line is waited for.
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
