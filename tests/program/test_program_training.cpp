// The offline screen's training: the lesson button steps to the tank lesson, "Training" runs it in
// a spawned tank, and the lesson follows the player's keys to its end, the round its gun fires;
// back on the offline screen the hoist lesson hangs the towed gun from a friendly launch's hook,
// winches it up and down and sets it down, the tow lesson hitches it to a friendly lorry that tows
// it away, and the flying lesson runs in a fighter that takes off and climbs away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

// Steps the spawn choice's lesson button (200 x 28 at (10, 8) of the panel at (20, 200)) once; the
// script logs every step, so a click a busy machine loses is given again, and only then (one more
// step would pass the lesson). True when the step came to `lesson`.
bool stepLesson(Child& child, const std::string& window, const std::string& lesson)
{
    const std::string step = "[training] next lesson: ";
    const size_t from = child.text.size();
    for (int i = 0; i < 10 && !child.waitFor(step, 0, from); ++i) {
        clickDesign(window, kWindowWidth, kWindowHeight, 130, 768 - (200 + 8 + 14));
        child.waitFor(step, 20, from);
    }
    return child.waitFor(step + lesson + "\n", 0, from);
}

// Steps to the lesson, then presses "Training" (200 x 40 at (412, 270)) until the script logs the
// lesson's start (a click a busy machine loses is given again, one it took is not: a second
// click would reach the world it opens), and waits for the lesson's greeting.
bool runNextLesson(Child& child, const std::string& window, const std::string& lesson, const std::string& greeting)
{
    if (!stepLesson(child, window, lesson)) return false;
    const size_t from = child.text.size();
    const std::string started = "[training] " + lesson + "\n";
    for (int i = 0; i < 10 && !child.waitFor(started, 0, from); ++i) {
        clickDesign(window, kWindowWidth, kWindowHeight, 512, 768 - (140 + 130 + 20));
        child.waitFor(started, 30, from);
    }
    EXPECT_TRUE(child.waitFor(started, 0, from)) << "\"Training\" did not start " << lesson;
    return child.waitFor(started, 0, from) && child.waitFor(greeting, 120, from);
}

// Out of the vehicle through the HUD's menu button and the question's "Leave" (clicked while left
// Alt shows the cursor); the lesson left the offline screen to come back.
void leaveLessonVehicle(Child& child, const std::string& window)
{
    const size_t from = child.text.size();
    ASSERT_TRUE(leaveByHudMenu(child, window, kWindowWidth, kWindowHeight)) << child.text.substr(from);
    ASSERT_TRUE(backOnOfflineScreen(child, from)) << child.text.substr(from);
}

// Reads the step log from `from` on until `done` holds for its lines or `seconds` have passed;
// the lines then.
template <class Done>
std::vector<StepLine> watchSteps(Child& child, size_t from, int seconds, Done done)
{
    std::vector<StepLine> lines;
    child.waitUntil([&] {
        lines = stepLines(child.text, from);
        return done(lines);
    }, seconds);
    return lines;
}

// The hoist lesson's gun on the launch's hook: Y hangs it from the hook; U held winds the winch in
// and the gun rises with the hook; J held pays the hook out until the gun stands on the ground,
// where the winch stops by itself; Y then sets the gun down.
void hoistTheGun(Child& child, const std::string& window, const std::string& folder)
{
    // The outside view shows the gun on the hook in the pictures.
    run("xdotool windowfocus --sync " + window + " key F9 2>/dev/null");
    ASSERT_TRUE(holdUntil(child, window, "y", "[mlToggleCargo] loaded on the hoist of vehicle -1000", 0.4, 15)) << child.text;
    const std::string moved = "[mlStepHangingLoad] the winch moved the load ";
    // Metres (up positive) the winch moved the load from `from` on, to its first line after `end`
    // (each run of the winch logs its travel as it stops; a slow frame may split a hold in runs).
    auto travel = [&](size_t from, size_t end) {
        double sum = 0;
        for (size_t at = child.text.find(moved, from); at != std::string::npos; at = child.text.find(moved, at + 1)) {
            sum += std::atof(child.text.c_str() + at + moved.size());
            if (at >= end) break;
        }
        return sum;
    };
    // U held as a person holds it: until the gun has come half a metre up with the hook (its step
    // log's height); the winch's line after the release is waited for.
    const size_t up = child.text.size();
    const std::vector<StepLine> hanging = stepLines(child.text, 0);
    ASSERT_FALSE(hanging.empty()) << child.text;
    const double low = hanging.back().z;
    const bool rose = holdKeysUntil(child, window, {"u"}, [&] {
        const std::vector<StepLine> l = stepLines(child.text, up);
        return !l.empty() && l.back().z > low + 0.5;
    }, 60);
    const size_t upLet = child.text.size();
    child.waitFor(moved, 10, upLet);  // the winch's last run ends with the key
    EXPECT_TRUE(rose) << child.text.substr(up);
    EXPECT_GT(travel(up, upLet), 0.3) << "the gun rises with the hook\n" << child.text.substr(up);
    Picture lifted;
    if (grabWindow(window, lifted)) keepOnFailure(lifted, folder, "training_gun_hoisted.ppm");

    const size_t down = child.text.size();
    run("xdotool windowfocus --sync " + window + " keydown j 2>/dev/null");
    const bool landed = child.waitFor("[mlStepHangingLoad] the load stands on the ground: the winch stops", 30, down);
    run("xdotool windowfocus --sync " + window + " keyup j 2>/dev/null");
    ASSERT_TRUE(landed) << child.text.substr(down);
    const size_t downLet = child.text.size();
    EXPECT_TRUE(child.waitFor(moved, 60, down)) << child.text.substr(down);
    EXPECT_LT(travel(down, downLet), -0.3) << "the gun came down with the hook\n" << child.text.substr(down);
    std::printf("[ the gun rose %.2f m on the launch's hook and came down %.2f m onto the ground ]\n",
                travel(up, upLet), -travel(down, downLet));

    const size_t setting = child.text.size();
    EXPECT_TRUE(holdUntil(child, window, "y", "[mlToggleCargo] set down", 0.4, 15)) << child.text.substr(setting);
    Picture standing;
    if (grabWindow(window, standing)) keepOnFailure(standing, folder, "training_gun_set_down.ppm");
    run("xdotool windowfocus --sync " + window + " key F9 2>/dev/null");
}

// The flying lesson in the spawned fighter: it stands still on its wheels; the starter key held
// turns the engine over until it catches, and only then does the lesson say so; full throttle and
// the stick held back (the keyboard's stick is all or nothing) take it down the field, off the
// ground and 50 m up; its guns end the lesson.
void flyTheLesson(Child& child, const std::string& window, const std::string& folder)
{
    // At rest: over five game seconds of the step log its height stays within half a metre of the
    // first.
    const size_t standFrom = child.text.size();
    const std::vector<StepLine> standing =
        watchSteps(child, standFrom, 60, [](const std::vector<StepLine>& l) { return l.size() >= 5; });
    Picture onTheField;
    if (grabWindow(window, onTheField))
        keepOnFailure(onTheField, folder, "training_fighter_field.ppm");
    ASSERT_GE(standing.size(), 5u) << child.text.substr(standFrom);
    for (const StepLine& l : standing)
        EXPECT_NEAR(l.z, standing.front().z, 0.5) << "game second " << l.second;
    const StepLine rest = standing.back();

    // The lesson names the starter's key once the fighter is in the world.
    EXPECT_TRUE(child.waitFor("Start the engine: hold E until it runs.", 60, 0)) << child.text;
    // The starter: E held until the engine runs (the starter may need a while), then let go (a
    // new press would stop it).
    const std::string runs = "[mlEngineUpdate] engine 1 runs";
    const size_t starting = child.text.size();
    run("xdotool windowfocus --sync " + window + " keydown e 2>/dev/null");
    const bool caught = child.waitFor(runs, 30, starting);
    run("xdotool windowfocus --sync " + window + " keyup e 2>/dev/null");
    ASSERT_TRUE(caught) << child.text.substr(starting);
    const size_t ran = child.text.find(runs, starting);
    EXPECT_TRUE(child.waitFor("Engine running.", 60, ran)) << child.text.substr(starting);
    EXPECT_EQ(child.text.find("Engine running.", starting), child.text.find("Engine running.", ran))
        << "the lesson spoke before the engine ran\n" << child.text.substr(starting);

    // The stick back (keeping the tail down on the run, then through the lift-off and the climb),
    // then full throttle (W held 3 s raises it all the way); W again if the lesson did not hear it.
    const size_t rolling = child.text.size();
    run("xdotool windowfocus --sync " + window + " keydown Down 2>/dev/null");
    EXPECT_TRUE(holdUntil(child, window, "w", "Throttle open.", 3, 5)) << child.text.substr(rolling);
    // Off the ground: the first game second that rises 1.5 m over the one before (on the wheels
    // the field rises by a few centimetres a second); the height before it is the take-off height.
    auto liftOff = [](const std::vector<StepLine>& l) {
        for (size_t i = 1; i < l.size(); ++i)
            if (l[i].z > l[i - 1].z + 1.5) return i;
        return size_t(0);
    };
    const std::vector<StepLine> flight = watchSteps(child, rolling, 90, [&](const std::vector<StepLine>& l) {
        const size_t off = liftOff(l);
        return off > 0 && l.back().z >= l[off - 1].z + 50;
    });
    Picture climbing;
    const bool grabbed = grabWindow(window, climbing);
    run("xdotool windowfocus --sync " + window + " keyup Down 2>/dev/null");
    if (grabbed) keepOnFailure(climbing, folder, "training_fighter_climb.ppm");
    const size_t off = liftOff(flight);
    ASSERT_GT(off, 0u) << "never left the ground\n" << child.text.substr(rolling);
    const StepLine& takeOff = flight[off - 1];
    const double roll = std::hypot(takeOff.x - rest.x, takeOff.y - rest.y);
    std::printf("[ the fighter left the ground %.0f m down the field at %.1f m/s, %d game seconds after full "
                "throttle; %.0f m above it %d s later ]\n",
                roll, takeOff.speed, takeOff.second - flight.front().second, flight.back().z - takeOff.z,
                flight.back().second - takeOff.second);
    EXPECT_GE(flight.back().z, takeOff.z + 50) << child.text.substr(rolling);
    EXPECT_GT(roll, 50) << "a take-off run along the field";
    // The engine may stall once or twice below its idle speed while the starter still turns it,
    // but it runs through the flight.
    EXPECT_EQ(child.text.compare(child.text.rfind("[mlEngineUpdate] engine 1 "), runs.size(), runs), 0)
        << "the engine stopped";

    EXPECT_TRUE(holdUntil(child, window, "space", "Flying lesson complete.", 0.4, 15)) << child.text;
    EXPECT_TRUE(child.waitFor("[mlWeaponMountUpdate] guns fired at", 60)) << child.text;
}

// The tow lesson in the towed gun: a friendly lorry backs its tow hitch up to the gun's trail; the
// tow-bar key (T) hitches the gun to it, the lorry drives off north and the gun follows in tow (its
// step log runs north with the lorry); the key again lets it go.
void towTheLesson(Child& child, const std::string& window)
{
    ASSERT_TRUE(runNextLesson(child, window, "basic.tow", "Tow lesson.")) << child.text;
    ASSERT_TRUE(child.waitFor("The lorry's hitch is at your trail.", 20)) << child.text;
    const size_t hitching = child.text.size();
    ASSERT_TRUE(holdUntil(child, window, "t", "[mlActionTowbar] hitched to vehicle -", 0.4, 15)) << child.text.substr(hitching);
    const size_t towing = child.text.find("[mlActionTowbar] hitched to vehicle -", hitching);
    // The lesson hears the key before the tow bar acts.
    EXPECT_NE(child.text.find("The lorry drives off with your gun in tow.", hitching), std::string::npos)
        << child.text.substr(hitching);
    const std::vector<StepLine> towed = watchSteps(child, towing, 40, [](const std::vector<StepLine>& l) {
        return l.size() >= 2 && l.back().y - l.front().y > 20;
    });
    ASSERT_GE(towed.size(), 2u) << child.text.substr(towing);
    const double north = towed.back().y - towed.front().y, across = towed.back().x - towed.front().x;
    std::printf("[ the gun went %.1f m north in tow (%.1f m east) over %d game seconds ]\n", north, across,
                towed.back().second - towed.front().second);
    EXPECT_GT(north, 20) << child.text.substr(towing);
    EXPECT_LT(std::fabs(across), 5) << "on the lorry's line";
    EXPECT_TRUE(holdUntil(child, window, "t", "[mlActionTowbar] unhitched from vehicle -", 0.4, 15))
        << child.text.substr(towing);
    EXPECT_TRUE(child.waitFor("Tow lesson complete.", 60, towing)) << child.text.substr(towing);
    leaveLessonVehicle(child, window);
}

// The program offline up to the offline screen, its window.
std::string startForLessons(Child& child, const std::vector<std::string>& env)
{
    const std::string window = startOfflineWindow(child, env, kWindowWidth, kWindowHeight);
    if (window.empty() || !child.waitFor("[loading] finished", 600)) return "";
    return window;
}

// No script error on the way, and the program ends well.
void endLessons(Child& child, const std::string& window)
{
    EXPECT_EQ(child.text.find("LUA("), std::string::npos) << child.text;  // no script errors
    EXPECT_EQ(child.text.find("Error calling tutorial handler"), std::string::npos) << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// The tank lesson, one step on from the infantry lesson, in its tank to its end; back on the
// offline screen after it.
void tankTheLesson(Child& child, const std::string& window)
{
    // One step from the infantry lesson to the tank lesson.
    ASSERT_TRUE(runNextLesson(child, window, "basic.tank", "Tank lesson.")) << child.text;
    ASSERT_NE(child.text.find("[training] basic.tank"), std::string::npos) << child.text;
    // The tank of the lesson, at the first town (the spawn is logged when the lesson's vehicle
    // comes, which may be after its greeting).
    EXPECT_TRUE(child.waitFor("[spawn] vehicle type 0 at", 120)) << child.text;
    EXPECT_TRUE(child.waitFor("You stand near Ashford.", 60)) << child.text;

    // The lesson names the tank's keys once it is in the world: the gearbox, in neutral, first.
    EXPECT_TRUE(child.waitFor("The gearbox is in neutral: put it in first gear with R, then hold W to drive off.", 60))
        << child.text;
    EXPECT_TRUE(holdUntil(child, window, "r", "In gear.", 0.2, 15)) << child.text;
    EXPECT_TRUE(holdUntil(child, window, "w", "Moving. Take the gunner's seat", 0.4, 15)) << child.text;
    // The lesson ends when a round leaves the tank's gun, fired from the gunner's seat: the gun's
    // mount fired it, one of its 40.
    EXPECT_TRUE(holdUntil(child, window, "2", "[persEnterVehicle] crew position 2: eye node found", 0.4, 15)) << child.text;
    EXPECT_TRUE(holdUntil(child, window, "space", "Tank lesson complete.", 0.4, 15)) << child.text;
    // The mount's own line may reach the pipe after the lesson's.
    EXPECT_TRUE(child.waitFor("[mlWeaponMountUpdate] maingun fired at", 30)) << child.text;
    EXPECT_TRUE(child.waitFor(": 39 rounds left", 30)) << child.text;
    // The lessons' scripts reach the game's Lua packages; the infantry lesson's are checked where
    // it runs (the map's test), the fighter's last two in its own test.
    for (const char* package : {"input", "vehicle", "player", "vorn", "weapon", "strat", "cfg", "ui"})
        EXPECT_NE(child.text.find("[luaOpenPackages] package \"" + std::string(package) + "\" opened"),
                  std::string::npos)
            << package;

    leaveLessonVehicle(child, window);
}

// The lessons one after the other in one run, as a player takes them: the tank lesson, the hoist
// and tow lessons in the towed gun, then the flying lesson. Each lesson steps on from the one before
// it (a lesson run does not step the choice by itself).
TEST_F(Program, TheLessonsRunOneAfterTheOtherFromTheTankToTheFighter)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = startForLessons(child, env);
    ASSERT_FALSE(window.empty()) << child.text;
    {
        SCOPED_TRACE("the tank lesson runs in its tank to its end");
        ASSERT_NO_FATAL_FAILURE(tankTheLesson(child, window));
    }
    {
        // The hoist lesson: a friendly launch comes with its hook over the towed gun's top; the
        // ride-transport key (Y; the gun's T is its tow bar) hangs the gun from the hook, the winch
        // keys raise and lower it, and Y sets it down. The tow lesson follows it.
        SCOPED_TRACE("the hoist and tow lessons run with the towed gun");
        ASSERT_TRUE(runNextLesson(child, window, "basic.gun", "Hoist lesson.")) << child.text;
        EXPECT_TRUE(child.waitFor("The launch's hook is over your gun.", 60)) << child.text;
        ASSERT_NO_FATAL_FAILURE(hoistTheGun(child, window, home.path()));
        ASSERT_NO_FATAL_FAILURE(leaveLessonVehicle(child, window));
        ASSERT_NO_FATAL_FAILURE(towTheLesson(child, window));
    }
    {
        // The flying lesson: engine, throttle, take-off, guns. The fighter stands on the hangar's
        // spawn point for aircraft, on the open field before it.
        SCOPED_TRACE("the flying lesson runs in its fighter to its end");
        ASSERT_TRUE(runNextLesson(child, window, "basic.fighter", "Flying lesson.")) << child.text;
        ASSERT_NE(child.text.find("[training] basic.fighter"), std::string::npos) << child.text;
        EXPECT_TRUE(child.waitFor("id=20: spawn point \"spawn3\" chosen for its identity", 60)) << child.text;
        flyTheLesson(child, window, home.path());
        for (const char* package : {"terrain", "ob"})
            EXPECT_NE(child.text.find("[luaOpenPackages] package \"" + std::string(package) + "\" opened"),
                      std::string::npos)
                << package;
    }
    endLessons(child, window);
}

}  // namespace
