// The offline screen's training: the lesson button steps to the tank lesson, "Training" runs it in
// a spawned tank, and the lesson follows the player's keys to its end, the round its gun fires;
// back on the offline screen the flying lesson runs the same way in a fighter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

constexpr int kWidth = 640, kHeight = 480;

// Presses a key in the window until the log shows `needle` (after `from`); true then.
bool pressUntil(Child& child, const std::string& window, const char* key, const std::string& needle)
{
    for (int i = 0; i < 15; ++i) {
        run("xdotool windowfocus --sync " + window + " keydown " + key + " sleep 0.4 keyup " + key +
            " sleep 0.2 2>/dev/null");
        if (child.waitFor(needle, 2))
            return true;
    }
    return false;
}

// Steps the spawn choice's lesson button (200 x 28 at (10, 8) of the panel at (20, 200)) once (a
// click a busy machine loses is given again: the script logs every step), then presses "Training"
// (200 x 40 at (412, 270)) until the lesson's greeting is logged.
bool runNextLesson(Child& child, const std::string& window, const std::string& lesson, const std::string& greeting)
{
    bool stepped = false;
    for (int i = 0; i < 3 && !stepped; ++i) {
        clickDesign(window, kWidth, kHeight, 130, 768 - (200 + 8 + 14));
        stepped = child.waitFor("[training] next lesson: " + lesson, 10);
    }
    if (!stepped) return false;
    for (int i = 0; i < 20 && child.text.find(greeting) == std::string::npos; ++i) {
        clickDesign(window, kWidth, kHeight, 512, 768 - (140 + 130 + 20));
        child.waitFor(greeting, 3);
    }
    return child.text.find(greeting) != std::string::npos;
}

TEST_F(Program, TheTankAndFlyingLessonsRunInTheirVehiclesToTheirEnds)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kWidth, kHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;

    // One step from the infantry lesson to the tank lesson.
    ASSERT_TRUE(runNextLesson(child, window, "basic.tank", "Tank lesson.")) << child.text;
    ASSERT_NE(child.text.find("[training] basic.tank"), std::string::npos) << child.text;
    // The tank of the lesson, at the first town.
    EXPECT_NE(child.text.find("[spawn] vehicle type 0 at"), std::string::npos) << child.text;
    EXPECT_NE(child.text.find("You stand near Ashford."), std::string::npos) << child.text;

    EXPECT_TRUE(pressUntil(child, window, "w", "Moving. Fire the gun")) << child.text;
    // The lesson ends when a round leaves the tank's gun: the gun's mount fired it, one of its 40.
    EXPECT_TRUE(pressUntil(child, window, "space", "Tank lesson complete.")) << child.text;
    // The mount's own line may reach the pipe after the lesson's.
    EXPECT_TRUE(child.waitFor("[mlWeaponMountUpdate] maingun fired at", 5)) << child.text;
    EXPECT_TRUE(child.waitFor(": 39 rounds left", 5)) << child.text;
    // The lessons' scripts reach the game's Lua packages; the infantry lesson's are checked where
    // it runs (the map's test), the fighter's last two at the end.
    for (const char* package : {"input", "vehicle", "player", "vorn", "weapon", "strat", "cfg", "ui"})
        EXPECT_NE(child.text.find("[luaOpenPackages] package \"" + std::string(package) + "\" opened"),
                  std::string::npos)
            << package;

    // Out of the tank through the HUD's menu button (120 x 32 at (892, 724), clicked while left
    // Alt shows the cursor); the lesson left the offline screen to come back.
    const int x = (892 + 60) * kWidth / 1024, y = (768 - 740) * kHeight / 768;
    for (int i = 0; i < 10 && child.text.find("[hud] leaving the vehicle") == std::string::npos; ++i) {
        run("xdotool windowfocus --sync " + window + " mousemove --window " + window + " " + std::to_string(x) +
            " " + std::to_string(y) + " keydown alt sleep 0.5 click 1 sleep 0.3 keyup alt 2>/dev/null");
        child.waitFor("[hud] leaving the vehicle", 2);
    }
    ASSERT_TRUE(child.waitFor("[uiShowDespawnScreen] offline", 30)) << child.text;

    // The next lesson is the flying one: engine, throttle, guns.
    ASSERT_TRUE(runNextLesson(child, window, "basic.fighter", "Flying lesson.")) << child.text;
    ASSERT_NE(child.text.find("[training] basic.fighter"), std::string::npos) << child.text;
    EXPECT_TRUE(pressUntil(child, window, "e", "Engine running.")) << child.text;
    EXPECT_TRUE(pressUntil(child, window, "w", "Throttle open.")) << child.text;

    // The fighter stands on its wheels where it was placed: over five game seconds of the step log
    // its height stays within half a metre of the first.
    const size_t standFrom = child.text.size();
    std::vector<StepLine> standing;
    for (int i = 0; i < 60 && standing.size() < 5; ++i) {
        child.waitFor("[never logged]", 1);  // reads a second of output
        standing = stepLines(child.text, standFrom);
    }
    Picture onTheField;
    if (grabWindow(window, onTheField))
        keepOnFailure(onTheField, home.path(), "training_fighter_field.ppm");
    ASSERT_GE(standing.size(), 5u) << child.text.substr(standFrom);
    for (const StepLine& l : standing)
        EXPECT_NEAR(l.z, standing.front().z, 0.5) << "game second " << l.second;
    EXPECT_TRUE(pressUntil(child, window, "space", "Flying lesson complete.")) << child.text;
    EXPECT_TRUE(child.waitFor("[mlWeaponMountUpdate] guns fired at", 5)) << child.text;

    for (const char* package : {"terrain", "ob"})
        EXPECT_NE(child.text.find("[luaOpenPackages] package \"" + std::string(package) + "\" opened"),
                  std::string::npos)
            << package;
    EXPECT_EQ(child.text.find("LUA("), std::string::npos) << child.text;  // no script errors
    EXPECT_EQ(child.text.find("Error calling tutorial handler"), std::string::npos) << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
