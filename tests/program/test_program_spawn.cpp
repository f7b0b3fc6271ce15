// The offline screen's spawn choice: it offers the demo's spawnable types; its town menu lists
// the towns; its buttons spawn the chosen vehicle type at the chosen town's spawn building with
// the type's own controls, the game goes into play and the HUD comes up; in play the demo's shell
// lands by the burning farm with its named effect and its explosion sound (both from the demo
// tools); the tank backs in reverse, its gunner turns the turret with the keys and the mouse;
// the view keys, the seat keys with the gunner's sight and the map's zoom keys work in the
// vehicle, the map key shows the in-game map with the player's marker at the tank, the HUD's keys work, and its menu button (clicked with the cursor key held) leaves the
// vehicle and brings back the offline screen with every effect and sound cleared; the lorry
// spawned next drives on, turns with its steering key, stands on the ground all the way north of
// the hangar, its HUD keys answer and it leaves the
// same way; the fighter spawns on the field behind the hangar; the launch enters the world at the pond's dock, floats and works
// its hoist's winch; and the rifleman spawns in turn at the second town chosen from the menu and
// leaves by the exit key's question.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "program_support.h"

using namespace qx3prog;

namespace {


// Spawns the vehicle from the offline screen and checks the logs of the spawn: the script names
// the type and the town, the game object finds the town's spawn building, the vehicle's key maps
// load and the HUD comes up in play. The building is a spawn building: the vehicle is placed on the
// spawn point that the spawn file gives its class.
void spawnAndCheck(Child& child, const std::string& window, int vehicle, const std::string& typeId,
                   const std::string& category, const std::string& point, int building = 20,
                   const std::string& town = "Ashford") {
    const size_t from = child.text.size();
    ASSERT_TRUE(spawnOffline(child, window, kWindowWidth, kWindowHeight, vehicle)) << child.text;
    const std::string id = std::to_string(building);
    const std::string at = "[spawn] vehicle type " + std::to_string(vehicle) + " at spawn object " + id + " of cell ";
    const std::string placed = "id=" + id + ": spawn point \"" + point + "\" chosen for its identity";
    const std::string keymaps = "[qx3LoadVehicleKeymaps] " + typeId + ": key maps of " + category;
    // The vehicle manager makes the player's vehicle with its physics model.
    const std::string made = ": " + typeId + ", crew position 0, with its physics model";
    for (const std::string& line : {"[spawn] " + typeId + " at " + town, at, placed, keymaps, made,
                                    std::string("[hud] shown in play")}) {
        // Waits for the line after the click (an earlier spawn logged the same lines).
        child.waitFor(line, 120, from);
        EXPECT_NE(child.text.find(line, from), std::string::npos) << line << "\n" << child.text.substr(from);
    }
}

// A level view from the crew's seat: the sky's blue over the middle of the picture's upper part,
// none in its lower right part (the chat box covers the lower left).
::testing::AssertionResult skyAboveGroundBelow(const Picture& p) {
    const int w = p.width, h = p.height;
    const double skyBlue = p.mean(2, w / 4, h / 6, 3 * w / 4, h / 3) - p.mean(0, w / 4, h / 6, 3 * w / 4, h / 3);
    const double lowBlue = p.mean(2, w / 2, 2 * h / 3, w, 4 * h / 5) - p.mean(0, w / 2, 2 * h / 3, w, 4 * h / 5);
    if (skyBlue > 20 && lowBlue < 10) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "blue over red above " << skyBlue << ", below " << lowBlue;
}

// Holds the fire key (space) a moment until the gun's mount logs a round after `from`; the round's
// muzzle on the vehicle (x across, y ahead, metres) then, true.
bool fireGun(Child& child, const std::string& window, size_t from, double muzzle[2], double* height = nullptr) {
    const std::string fired = "[mlWeaponMountUpdate] maingun fired at ";
    for (int i = 0; i < 10 && child.text.find(fired, from) == std::string::npos; ++i) {
        // A person's press of the trigger; the round is waited for.
        run("xdotool windowfocus --sync " + window + " keydown space sleep 0.4 keyup space 2>/dev/null");
        child.waitFor(fired, 20, from);
    }
    const size_t at = child.text.find(fired, from);
    if (at == std::string::npos) return false;
    const size_t line = child.text.find(", the muzzle at ", at);
    double z = 0;
    const bool read = line != std::string::npos &&
                      std::sscanf(child.text.c_str() + line, ", the muzzle at %lf %lf %lf", &muzzle[0], &muzzle[1], &z) == 3;
    if (height) *height = z;
    return read;
}

// How far each vehicle drove in its 15 s with the gas held (checkDrives).
std::map<std::string, double> gDriven;

// The vehicle's physics model runs in the program: 50 fixed steps in every game second, the
// vehicle comes to rest on its running gear, and the gas key (W) held for 15 s with the engine
// started (E) and first gear in (R) drives it at least `metres` on; the start of its drive then.
// At rest it moves slower than `creep` (the lorry, without a parking brake, rolls slowly down the
// spawn point's slope).
size_t checkDrives(Child& child, const std::string& window, const char* what, double metres, double creep = 0.3) {
    const size_t from = child.text.size();
    waitForSteps(child, from, 6);
    std::vector<StepLine> rest = stepLines(child.text, from);
    EXPECT_GE(rest.size(), 6u) << what << "\n" << child.text.substr(from);
    if (rest.size() < 6) return std::string::npos;
    for (size_t i = 1; i < rest.size(); ++i)
        EXPECT_NEAR(rest[i].steps, 50, 1) << "game second " << rest[i].second;
    EXPECT_LT(rest.back().speed, creep) << what << " at rest on its running gear";
    const StepLine start = rest.back();

    // A person's keys: two taps at a person's pace, then the gas held 15 s (the drive is measured
    // over that hold; the lines after it are waited for).
    run("xdotool windowfocus --sync " + window + " key e sleep 0.3 key r 2>/dev/null");
    const size_t driving = child.text.size();
    run("xdotool windowfocus --sync " + window + " keydown w sleep 15 keyup w 2>/dev/null");
    waitForSteps(child, child.text.size(), 1);
    const std::vector<StepLine> moved = stepLines(child.text, driving);
    EXPECT_FALSE(moved.empty()) << what << "\n" << child.text.substr(driving);
    if (moved.empty()) return std::string::npos;
    const StepLine& end = moved.back();
    const double d = std::hypot(end.x - start.x, end.y - start.y);
    std::printf("[ the %s drove %.1f m in 15 s, %.1f m/s at the end ]\n", what, d, end.speed);
    gDriven[what] = d;
    EXPECT_GE(d, metres) << what << "\n" << child.text.substr(driving);
    for (const StepLine& l : moved) EXPECT_NEAR(l.steps, 50, 1) << what << ", game second " << l.second;
    return driving;
}

// Holds the brake (S) until the step log shows the vehicle standing (under 0.1 m/s in a game
// second after the press), at most two minutes, then lets go; true when it stood. A fixed hold
// stops it on a quick machine only: on a busy one fewer game seconds pass in the same time, and
// a gear chosen while it still rolls is not taken.
bool brakeToAStop(Child& child, const std::string& window) {
    const size_t from = child.text.size();
    run("xdotool windowfocus --sync " + window + " keydown s 2>/dev/null");
    const bool stood = child.waitUntil(
        [&] {
            const std::vector<StepLine> l = stepLines(child.text, from);
            return l.size() >= 2 && l.back().speed < 0.1;
        },
        120);
    run("xdotool windowfocus --sync " + window + " keyup s 2>/dev/null");
    return stood;
}

// Turned clockwise by the right steering key and rolling on, the gas and the left steering key (A,
// the left track's lever and brake) held 4 s turn the tank's heading (its step log's) back
// anticlockwise by tens of degrees; the brake (S) stops it then.
void checkTankSteersBack(Child& child, const std::string& window) {
    child.waitFor("\x01", 0);  // what the program printed meanwhile
    const std::vector<StepLine> before = stepLines(child.text, 0);
    ASSERT_FALSE(before.empty());
    const size_t steering = child.text.size();
    // A person's 4 s hold: the turn is measured over it.
    run("xdotool windowfocus --sync " + window + " keydown w keydown a sleep 4 keyup a keyup w 2>/dev/null");
    waitForSteps(child, child.text.size(), 1);
    const std::vector<StepLine> turning = stepLines(child.text, steering);
    ASSERT_GE(turning.size(), 3u) << child.text.substr(steering);
    const double turned = std::remainder(turning.back().heading - before.back().heading, 360.0);
    std::printf("[ steered left, the tank's heading turned %.0f deg, from %.0f to %.0f deg ]\n", turned,
                before.back().heading, turning.back().heading);
    EXPECT_LT(turned, -20) << "anticlockwise\n" << child.text.substr(steering);
    EXPECT_TRUE(brakeToAStop(child, window)) << "the tank never stood\n" << child.text.substr(steering);
}

// Backing on with the gas held (the reverse gear still in), the tank runs back into the spawn
// hangar and into its capture table (the town's object 24, a building of type 5) and stops there:
// the log tells the run-in, and while the gas stays on the tank stands short of the hit, never
// through it. The outside view shows it there. Then it drives out forward and stops, the reverse
// gear selected again (as the steering check after it expects).
void checkTankStopsAtTheTable(Child& child, const std::string& window, const std::string& folder) {
    waitForSteps(child, child.text.size(), 1);
    const size_t from = child.text.size();
    const std::string ran = "[mlCheckLineColliders] ran into ";
    run("xdotool windowfocus --sync " + window + " keydown w 2>/dev/null");
    for (int i = 0; i < 120 && child.text.find(ran, from) == std::string::npos; ++i) {
        child.waitFor(ran, 1, from);
        // A gas key lost on its way (the tank only coasts to a stop) is pressed again.
        const std::vector<StepLine> l = stepLines(child.text, from);
        if (i % 4 == 3 && !l.empty() && l.back().speed < 0.5)
            run("xdotool windowfocus --sync " + window + " keyup w keydown w 2>/dev/null");
    }
    // Pushing on against it: four game seconds logged after the run-in.
    if (child.text.find(ran, from) != std::string::npos)
        waitForSteps(child, child.text.find(ran, from), 4);
    Picture outside;
    const bool seen = pressUntil(child, window, "F9", "[persEnterExternalView] external view");
    // The outside camera's picture comes with the frames after the key's line.
    auto byTheTank = [&](const Picture& p) {
        return p.count(p.width / 2 - 40, p.height / 2 - 20, p.width / 2 + 40, p.height / 2 + 20, tankPaint) > 80 * 40 / 2;
    };
    const bool grabbed = seen && (grabUntil(child, window, outside, byTheTank, 30) || outside.width > 0);
    EXPECT_TRUE(pressUntil(child, window, "F9", "[persSelectCrewView] back to the crew view")) << child.text;
    run("xdotool windowfocus --sync " + window + " keyup w 2>/dev/null");
    const size_t at = child.text.find(ran, from);
    ASSERT_NE(at, std::string::npos) << child.text.substr(from);
    unsigned id = 0, type = 0;
    double speed = 0, x = 0, y = 0, hx = 0, hy = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + at + ran.size(),
                          "terrain object %u (type %u) at %lf m/s, at %lf %lf m: the hit at %lf %lf m", &id, &type,
                          &speed, &x, &y, &hx, &hy),
              7)
        << child.text.substr(at, 200);
    const std::vector<StepLine> after = stepLines(child.text, at);
    ASSERT_GE(after.size(), 4u) << child.text.substr(at);
    // Its side of the hit: from the hit toward where the tank stood then.
    const double side[2] = {(x - hx) / std::hypot(x - hx, y - hy), (y - hy) / std::hypot(x - hx, y - hy)};
    for (const StepLine& l : after)
        EXPECT_GT((l.x - hx) * side[0] + (l.y - hy) * side[1], 0.5) << "through the table, game second " << l.second;
    const StepLine &last = after.back(), &before = after[after.size() - 2];
    std::printf("[ the tank ran into object %u at %.1f m/s, its centre %.1f m from the hit; %.2f m/s with the gas on ]\n",
                id, speed, std::hypot(x - hx, y - hy), last.speed);
    EXPECT_EQ(id, 24u) << "the capture table";
    EXPECT_EQ(type, 5u);
    // Pressed against it, it rocks a little on its tracks.
    // What the tank did after the hit, game second by game second, for a failure's message.
    std::string trace;
    for (const StepLine& l : after) {
        char line[160];
        std::snprintf(line, sizeof line, "\n  second %d: at %.2f %.2f %.2f m, %.2f m/s, heading %.0f deg", l.second, l.x,
                      l.y, l.z, l.speed, l.heading);
        trace += line;
    }
    EXPECT_LT(std::hypot(last.x - before.x, last.y - before.y), 0.5) << "stands at the table" << trace;
    EXPECT_LT(last.speed, 0.5) << trace;
    if (grabbed) {
        // The outside camera stands by the tank: its olive paint fills the picture's centre.
        const int w = outside.width, h = outside.height;
        EXPECT_GT(outside.count(w / 2 - 40, h / 2 - 20, w / 2 + 40, h / 2 + 20, tankPaint), 80 * 40 / 2);
        keepOnFailure(outside, folder, "tank-at-the-table.ppm");
    }
    EXPECT_TRUE(brakeToAStop(child, window)) << "the tank never stood\n" << child.text.substr(at);
    // A person's keys: taps at a person's pace, then the gas held 10 s.
    run("xdotool windowfocus --sync " + window + " key q sleep 0.3 key r keydown w sleep 10 keyup w 2>/dev/null");
    EXPECT_TRUE(brakeToAStop(child, window)) << "the tank never stood\n" << child.text.substr(at);
    run("xdotool windowfocus --sync " + window + " key q 2>/dev/null");
    waitForSteps(child, child.text.size(), 1);
}

// The demo world's ground height at a world point (metres): the long, low hills the terrain
// tool writes, whose 400 m grid the ground's triangles follow within a metre or so here.
double demoGroundHeight(double x, double y)
{
    return 80.0 + 45.0 * std::sin(x / 4100.0) + 35.0 * std::cos(y / 5300.0) + 15.0 * std::sin((x + y) / 1700.0);
}

// From its spawn point through its drive north along the road, the steering check and what it
// ran on after, the lorry stands on the ground every second of its step log (its height follows
// the ground's) well past 200 m north of the hangar, where it once fell through; it is never
// wrecked on the way.
void checkLorryStayedOnGround(Child& child, size_t spawned)
{
    waitForSteps(child, child.text.size(), 1);
    const std::vector<StepLine> l = stepLines(child.text, spawned);
    ASSERT_GE(l.size(), 10u) << child.text.substr(spawned);
    double lowest = 1e9, highest = -1e9, north = -1e9;
    for (const StepLine& s : l) {
        const double above = s.z - demoGroundHeight(s.x, s.y);
        lowest = std::min(lowest, above);
        highest = std::max(highest, above);
        north = std::max(north, s.y - l.front().y);
    }
    std::printf("[ the lorry ran %.0f m north of its spawn point, %.2f to %.2f m above the ground ]\n", north, lowest,
                highest);
    EXPECT_GT(north, 300) << child.text.substr(spawned);
    EXPECT_GT(lowest, -1.0) << "under the ground\n" << child.text.substr(spawned);
    EXPECT_LT(highest, 4.0) << "off the ground\n" << child.text.substr(spawned);
    EXPECT_EQ(child.text.find("[vehSwitchToHulk]", spawned), std::string::npos) << child.text.substr(spawned);
}

// The lorry's steering key (D) turns its front wheels and the lorry with them: held with the gas
// right after the drive, it swings the running lorry's course round clockwise and off its
// northward line to the east within three game seconds (counted until the lorry, running on, leaves
// the ground the road ends at).
void checkLorrySteers(Child& child, const std::string& window) {
    waitForSteps(child, child.text.size(), 1);  // what the drive logged
    const size_t from = child.text.size();
    // Held for three game seconds of steps, however slowly the game's clock runs on a busy machine
    // (at a few frames a second it falls behind the wall clock); the turn is measured over them.
    const bool held = holdKeysUntil(
        child, window, {"d", "w"}, [&] { return stepLines(child.text, from).size() >= 4; }, 90);
    EXPECT_TRUE(held) << "three game seconds of steps with D and W held\n" << child.text.substr(from);
    waitForSteps(child, child.text.size(), 1);
    std::vector<StepLine> l = stepLines(child.text, from);
    ASSERT_GE(l.size(), 3u) << child.text.substr(from);
    for (size_t i = 1; i < l.size(); ++i)
        if (l[i].z < l[0].z - 2) {
            l.resize(i);
            break;
        }
    // The course of each second's travel, turned from the one before.
    double turn = 0;
    for (size_t i = 2; i < l.size(); ++i) {
        const double before = std::atan2(l[i - 1].y - l[i - 2].y, l[i - 1].x - l[i - 2].x);
        const double after = std::atan2(l[i].y - l[i - 1].y, l[i].x - l[i - 1].x);
        turn += std::remainder(after - before, 2 * M_PI) * 180 / M_PI;
    }
    // The farthest it went east: a lorry that keeps turning comes round again.
    double east = 0;
    for (const StepLine& s : l)
        east = std::max(east, s.x - l.front().x);
    std::printf("[ the lorry's course turned %.0f deg on right steering, up to %.1f m east ]\n", turn, east);
    EXPECT_LT(turn, -45) << "clockwise (course angles count anticlockwise)\n" << child.text.substr(from);
    EXPECT_GT(east, 5) << child.text.substr(from);
}

// The tank drives on, its tracks running, and backs; the crew member's look keys turn the view.
void checkTankDrives(Child& child, const std::string& window, const std::string& folder) {
    const size_t driving = checkDrives(child, window, "tank", 30);
    ASSERT_NE(driving, std::string::npos);
    // Braked to a stop (S), the reverse key (Q) and first gear (R) with the gas drive it back the
    // way it came.
    {
        const std::vector<StepLine> ahead = stepLines(child.text, driving);
        ASSERT_GE(ahead.size(), 2u);
        ASSERT_TRUE(brakeToAStop(child, window)) << "the tank never stood\n" << child.text.substr(driving);
        // A person's keys: taps at a person's pace, then the gas held 6 s (the backing is measured).
        run("xdotool windowfocus --sync " + window + " key q sleep 0.3 key r 2>/dev/null");
        const size_t backing = child.text.size();
        run("xdotool windowfocus --sync " + window + " keydown w sleep 6 keyup w 2>/dev/null");
        waitForSteps(child, child.text.size(), 1);
        const std::vector<StepLine> back = stepLines(child.text, backing);
        ASSERT_GE(back.size(), 2u) << child.text.substr(backing);
        auto course = [](const StepLine& a, const StepLine& b) {
            return std::atan2(b.y - a.y, b.x - a.x) * 180 / M_PI;
        };
        const double moved = std::hypot(back.back().x - back.front().x, back.back().y - back.front().y);
        const double forward = course(ahead[ahead.size() - 2], ahead.back());
        const double against = std::fabs(std::remainder(course(back.front(), back.back()) - forward, 360.0));
        std::printf("[ in reverse the tank went %.1f m, %.0f deg from its forward course ]\n", moved, against);
        // At a few metres a second, as forward in first gear.
        double fastest = 0;
        for (const StepLine& l : back) fastest = std::max(fastest, l.speed);
        std::printf("[ backing at %.1f m/s at most ]\n", fastest);
        EXPECT_LT(fastest, 10) << child.text.substr(backing);
        EXPECT_GT(moved, 3) << child.text.substr(backing);
        EXPECT_GT(against, 150) << child.text.substr(backing);
    }
    checkTankStopsAtTheTable(child, window, folder);
    // Stopped again and back in first gear, the gas and then the steering key (D, the right
    // track's lever) held: the tank turns clockwise by tens of degrees.
    {
        EXPECT_TRUE(brakeToAStop(child, window)) << "the tank never stood\n" << child.text.substr(driving);
        // A person's keys: taps at a person's pace, then the gas held 3 s before the steering key.
        run("xdotool windowfocus --sync " + window + " key q sleep 0.3 key r keydown w sleep 3 2>/dev/null");
        waitForSteps(child, child.text.size(), 1);  // the straight run's lines, read before the steering
        const size_t straight = child.text.size();
        // The steering key held until the course has turned well clockwise (a slow machine runs
        // fewer game seconds in a wall second), within a generous limit.
        const std::vector<StepLine> ran = stepLines(child.text, driving);
        ASSERT_GE(ran.size(), 2u) << child.text.substr(driving);
        const double from = std::atan2(ran.back().y - ran[ran.size() - 2].y, ran.back().x - ran[ran.size() - 2].x);
        run("xdotool windowfocus --sync " + window + " keydown d 2>/dev/null");
        child.waitUntil(
            [&] {
                const std::vector<StepLine> l = stepLines(child.text, straight);
                if (l.size() < 3) return false;
                const double now = std::atan2(l.back().y - l[l.size() - 2].y, l.back().x - l[l.size() - 2].x);
                return std::remainder((now - from) * 180 / M_PI, 360.0) < -30;
            },
            120);
        run("xdotool windowfocus --sync " + window + " keyup d keyup w 2>/dev/null");
        waitForSteps(child, child.text.size(), 1);
        const std::vector<StepLine> before = stepLines(child.text, driving), turning = stepLines(child.text, straight);
        ASSERT_GE(turning.size(), 3u) << child.text.substr(straight);
        size_t last = before.size() - turning.size();  // the lines before the steering
        ASSERT_GE(last, 2u);
        auto course = [](const StepLine& a, const StepLine& b) {
            return std::atan2(b.y - a.y, b.x - a.x) * 180 / M_PI;
        };
        const double turned = std::remainder(
            course(turning[turning.size() - 2], turning.back()) - course(before[last - 2], before[last - 1]), 360.0);
        std::printf("[ steered right, the tank's course turned %.0f deg ]\n", turned);
        EXPECT_LT(turned, -20) << "clockwise\n" << child.text.substr(straight);
    }
    checkTankSteersBack(child, window);
    // The tracks ran with it: the model's two tread parts follow their travel.
    EXPECT_NE(child.text.find("[vehanimUpdateOwn] Warden_Mk1: the tracks ran ", driving), std::string::npos)
        << child.text.substr(driving);
    EXPECT_NE(child.text.find("m, 2 track parts run with them", driving), std::string::npos);

    // The look-back key (keypad 2) turns the crew member's view back, and its release forward.
    EXPECT_TRUE(pressUntil(child, window, "KP_2", "[mlLookViewAction] released 1793: view of code 1792"))
        << child.text.substr(driving);
    EXPECT_NE(child.text.find("[mlLookViewAction] pressed 1793: view of code 1793", driving), std::string::npos);
    // The range-finder key (N) casts the crew's view ray: a range to tell later, or none.
    EXPECT_TRUE(pressUntil(child, window, "n", "[mlActionRangeFind] ")) << child.text.substr(driving);
    // The mobile-spawn key (B) asks the vehicle manager to deploy the tank as a spawn point: offline
    // there is no mission to serve, and the tank stays as it is.
    EXPECT_TRUE(pressUntil(child, window, "b", "[mlActionMobileSpawn] no deploy request"))
        << child.text.substr(driving);
}

// Steered off north and stopped, the tank is drawn as its body faces: the outside view's model
// faces the body's heading (its step log's), the crew eye looks along it and still sees the sky
// above and the ground below, and the gun's muzzle stands ahead of the tank along that heading.
void checkDrawnTankFollowsItsHeading(Child& child, const std::string& window, const std::string& folder) {
    // Gas and right steering held until the step log shows the body well off north (a slow machine
    // runs fewer game seconds in a wall second), then the brake until it stands. A gearbox left in
    // neutral tells the driver to shift up, and he does (R), as a person reading it would.
    const size_t steering = child.text.size();
    run("xdotool windowfocus --sync " + window + " keydown w keydown d 2>/dev/null");
    size_t told = steering;
    const bool turnedOff = child.waitUntil(
        [&] {
            if (child.text.find("[persona] gas in neutral: the driver is told to shift up", told) != std::string::npos) {
                told = child.text.size();
                run("xdotool windowfocus --sync " + window + " key r 2>/dev/null");
            }
            const std::vector<StepLine> l = stepLines(child.text, steering);
            return !l.empty() && std::fabs(std::remainder(l.back().heading, 360.0)) > 25;
        },
        120);
    run("xdotool windowfocus --sync " + window + " keyup d keyup w 2>/dev/null");
    EXPECT_TRUE(turnedOff) << "right steering never turned the tank 25 deg off north\n" << child.text.substr(steering);
    EXPECT_TRUE(brakeToAStop(child, window)) << "the tank never stood\n" << child.text.substr(steering);
    waitForSteps(child, child.text.size(), 1);
    const std::vector<StepLine> steps = stepLines(child.text, 0);
    ASSERT_FALSE(steps.empty());
    const double heading = steps.back().heading;
    auto off = [heading](double bearing) { return std::fabs(std::remainder(bearing - heading, 360.0)); };
    std::printf("[ the tank stands at heading %.0f deg ]\n", heading);
    EXPECT_GT(std::fabs(std::remainder(heading, 360.0)), 15) << "off north";

    // The view key (F9) and the first two numbers of the line it then logs.
    auto toggle = [&](const char* switched, const std::string& line, const char* format, double* a, double* b) {
        const size_t from = child.text.size();
        EXPECT_TRUE(pressUntil(child, window, "F9", switched)) << child.text.substr(from);
        child.waitFor(line, 2, from);
        const size_t at = child.text.find(line, from);
        return at != std::string::npos && std::sscanf(child.text.c_str() + at + line.size(), format, a, b) == 2;
    };
    double model = 0, body = 0;
    ASSERT_TRUE(toggle("[persEnterExternalView] external view", "[persEnterExternalView] the model faces ",
                       "%lf deg; the body faces %lf", &model, &body));
    EXPECT_LT(off(body), 3) << "the body's heading is the step log's";
    EXPECT_LT(off(model), 3) << "the drawn model faces " << model << " deg";
    double look = 0, up = 0;
    ASSERT_TRUE(toggle("[persSelectCrewView] back to the crew view", "[persSelectCrewView] the crew eye looks toward ",
                       "%lf deg, %lf deg up", &look, &up));
    EXPECT_LT(off(look), 10) << "the crew eye looks toward " << look << " deg";
    EXPECT_LT(std::fabs(up), 15);
    Picture inside;
    // The crew view comes with the frames after the key's line.
    if (grabUntil(child, window, inside, [](const Picture& p) { return bool(skyAboveGroundBelow(p)); }, 30) ||
        inside.width > 0) {
        EXPECT_TRUE(skyAboveGroundBelow(inside));
        keepOnFailure(inside, folder, "tank-turned-inside.ppm");
    }

    // The gun's muzzle in the world, fired from the gunner's seat: ahead of the tank's centre
    // along its heading. Then back to the driver's seat.
    const size_t firing = child.text.size();
    double muzzle[2] = {0, 0};
    EXPECT_TRUE(pressUntil(child, window, "2", "[persEnterVehicle] crew position 2: eye node found")) << child.text;
    const bool shot = fireGun(child, window, firing, muzzle);
    EXPECT_TRUE(pressUntil(child, window, "1", "[persEnterVehicle] crew position 1: eye node found")) << child.text;
    ASSERT_TRUE(shot) << child.text.substr(firing);
    const std::string fired = "[mlWeaponMountUpdate] maingun fired at ";
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + child.text.find(fired, firing) + fired.size(), "%lf %lf", &x, &y), 2);
    const StepLine now = stepLines(child.text, 0).back();
    const double bearing = std::atan2(x - now.x, y - now.y) * 180 / M_PI;
    std::printf("[ turned to %.0f deg: the model faces %.0f deg, the crew eye looks toward %.0f deg, the muzzle "
                "stands at %.0f deg ]\n", heading, model, look, bearing);
    EXPECT_LT(off(bearing), 10) << "the muzzle at " << x << " " << y << ", the tank at " << now.x << " " << now.y;
}

// The map key (M) in the vehicle brings up the in-game map, whose player marker stands where the
// vehicle is; the key again takes the map down.
void checkMapShowsVehicle(Child& child, const std::string& window) {
    const size_t from = child.text.size();
    ASSERT_TRUE(pressUntil(child, window, "m", "[uiMapToggleIngameMap] the in-game map up")) << child.text.substr(from);
    const std::string marker = "[map] the player marker drawn at (";
    EXPECT_TRUE(child.waitFor(marker, 10, from)) << child.text.substr(from);
    const size_t at = child.text.find(marker, from);
    double x = 0, y = 0;
    if (at == std::string::npos || std::sscanf(child.text.c_str() + at + marker.size(), "%lf, %lf", &x, &y) != 2)
        return;
    // The vehicle may still roll: the marker lies on its way between the game seconds before and
    // after its drawing.
    waitForSteps(child, at, 1, 60);
    const std::vector<StepLine> before = stepLines(child.text.substr(0, at), 0), after = stepLines(child.text, at);
    ASSERT_FALSE(before.empty() || after.empty()) << child.text.substr(from);
    const StepLine &a = before.back(), &b = after.front();
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::max(0.0, std::min(1.0, ((x - a.x) * dx + (y - a.y) * dy) / len2)) : 0.0;
    EXPECT_LT(std::hypot(x - a.x - t * dx, y - a.y - t * dy), 10.0)
        << "marker at " << x << " " << y << ", vehicle from " << a.x << " " << a.y << " to " << b.x << " " << b.y;
    EXPECT_TRUE(pressUntil(child, window, "m", "[uiMapToggleIngameMap] the in-game map down")) << child.text.substr(from);
}

// The launch enters the world at the dock on the pond (the town's spawn building of boats) and
// floats there at rest; its coxswain's winch keys run the hoist's hook up (U) and down again (J),
// and the ride-transport key (T) finds no friendly hoist above the launch to take it.
void checkLaunch(Child& child, const std::string& window) {
    spawnAndCheck(child, window, kSpawnLaunch, "Harbour_Launch", "sea", "spawn1", 25);
    const size_t from = child.text.size();
    waitForSteps(child, from, 4);
    const std::vector<StepLine> rest = stepLines(child.text, from);
    ASSERT_GE(rest.size(), 4u) << child.text.substr(from);
    for (size_t i = 1; i < rest.size(); ++i) {
        EXPECT_TRUE(rest[i].afloat) << "game second " << rest[i].second << "\n" << child.text.substr(from);
        EXPECT_NEAR(rest[i].z, rest.back().z, 0.3) << "the launch neither sinks nor rises, second " << rest[i].second;
    }
    EXPECT_LT(rest.back().speed, 0.5) << "the launch lies still on the pond";

    // The winch, held a second and a half each way (the jib luffs slowly): the hook
    // goes up, then down.
    double moved[2] = {0, 0};
    const char* keys[2] = {"u", "j"};
    const std::string winch = "[mlUpdateHoist] the winch moved the hook ";
    // A hold that a busy program saw only for a moment moves the hook by nothing: it is held again
    // until the winch's line tells a move.
    for (int k = 0; k < 2; ++k) {
        const size_t first = child.text.size();
        for (int i = 0; i < 6 && std::fabs(moved[k]) <= 0.02; ++i) {
            const size_t at = child.text.size();
            // A person's 1.5 s hold; the winch's line is waited for.
            run(std::string("xdotool windowfocus --sync ") + window + " keydown " + keys[k] + " sleep 1.5 keyup " +
                keys[k] + " 2>/dev/null");
            if (child.waitFor(winch, 10, at))
                std::sscanf(child.text.c_str() + child.text.find(winch, at) + winch.size(), "%lf", &moved[k]);
        }
        EXPECT_NE(child.text.find(winch, first), std::string::npos) << keys[k] << "\n" << child.text.substr(first);
    }
    std::printf("[ the launch's winch moved the hook %+.2f m and %+.2f m ]\n", moved[0], moved[1]);
    EXPECT_GT(moved[0], 0.02) << "U raises the hook";
    EXPECT_LT(moved[1], -0.02) << "J lowers it";
    EXPECT_TRUE(pressUntil(child, window, "t", "[mlToggleCargo] no hoist above the vehicle")) << child.text;
}

// Out of the vehicle as a person leaves it: the HUD's menu button, or with `byKey` the exit key
// (left Ctrl+E), asks first, and the question's "Leave" is clicked with the cursor key (left Alt,
// "guicursor") held: the vehicle goes a few seconds later and the offline screen is back, ready
// for the next spawn.
void leaveVehicle(Child& child, const std::string& window, bool byKey = false) {
    const size_t from = child.text.size();
    if (byKey) {
        ASSERT_TRUE(pressUntil(child, window, "ctrl+e", "[exitvehicle] asked")) << child.text.substr(from);
        ASSERT_TRUE(altClickDesignUntil(child, window, kWindowWidth, kWindowHeight, 382 + 60, 768 - 366,
                                        "[hud] leaving the vehicle"))
            << child.text.substr(from);
    } else {
        ASSERT_TRUE(leaveByHudMenu(child, window, kWindowWidth, kWindowHeight)) << child.text.substr(from);
    }
    ASSERT_TRUE(backOnOfflineScreen(child, from, 30)) << child.text.substr(from);
}

// The physics model keeps its 50 steps in a game second when the program draws about 10 frames a
// second: for 12 s the program is held (stopped and let go in 20 ms slices) to a share of its time
// that is set anew every 2 s from the frames of the last game second, so that it draws about 10
// frames a second; every game second of the step log in that time has 50 steps, whatever its
// frames, and some of them had at most 12 frames.
void checkStepsAtTenFrames(Child& child, const char* what) {
    const size_t from = child.text.size();
    waitForSteps(child, from, 3);
    const std::vector<StepLine> free = stepLines(child.text, from);
    ASSERT_GE(free.size(), 3u) << what << "\n" << child.text.substr(from);
    const double rate = free.back().frames;
    double share = rate > 10 ? 10.0 / rate : 1.0;
    const size_t held = child.text.size();
    for (int phase = 0; phase < 6; ++phase) {
        // The slices are the hold itself (the program's share of the time), not waits.
        for (int i = 0; i < 100; ++i) {
            usleep(useconds_t(20000 * share));
            if (share < 1) kill(child.pid, SIGSTOP);
            usleep(useconds_t(20000 * (1 - share)));
            kill(child.pid, SIGCONT);
        }
        child.waitFor("\x01", 0);
        const std::vector<StepLine> now = stepLines(child.text, held);
        if (!now.empty() && now.back().frames > 0)
            share = std::max(0.01, std::min(1.0, share * 10.0 / now.back().frames));
    }
    waitForSteps(child, child.text.size(), 1);
    std::vector<StepLine> lines = stepLines(child.text, held);
    // The game second the hold began in and the one it ended in are partly free.
    ASSERT_GE(lines.size(), 5u) << what << "\n" << child.text.substr(held);
    lines = std::vector<StepLine>(lines.begin() + 1, lines.end() - 1);
    int slow = 0;
    std::string frames;
    for (const StepLine& l : lines) {
        EXPECT_NEAR(l.steps, 50, 1) << what << ", game second " << l.second << " in " << l.frames << " frames";
        slow += l.frames <= 12;
        frames += " " + std::to_string(l.frames);
    }
    std::printf("[ the %s at %.0f frames a second; held to a share of its time (%.3f at the end), the frames of "
                "its game seconds:%s ]\n",
                what, rate, share, frames.c_str());
    EXPECT_GE(slow, 2) << "game seconds of at most 12 frames:" << frames;
}

// The towed gun's crew push it by its haul point: the forward key (W) held 5 s hauls it on at
// walking pace, and the haul point logs the push; the vehicle stands still before and after.
void checkGunHauled(Child& child, const std::string& window) {
    const size_t from = child.text.size();
    ASSERT_TRUE(spawnOffline(child, window, kWindowWidth, kWindowHeight, kSpawnGun)) << child.text;
    for (const char* line : {": UK_Field_Gun, crew position 0, with its physics model", "[hud] shown in play"})
        EXPECT_TRUE(child.waitFor(line, 60, from)) << line << "\n" << child.text.substr(from);
    waitForSteps(child, from, 4);
    const std::vector<StepLine> rest = stepLines(child.text, from);
    ASSERT_GE(rest.size(), 4u) << child.text.substr(from);
    EXPECT_LT(rest.back().speed, 0.3) << "the gun stands on its wheels and trail";
    const size_t pushing = child.text.size();
    // A person's 5 s push; the haul's line is waited for.
    run("xdotool windowfocus --sync " + window + " keydown w sleep 5 keyup w 2>/dev/null");
    waitForSteps(child, child.text.size(), 1);
    child.waitFor("[mlStepComponent] the crew haul at haul: 3000 N along", 10, pushing);
    EXPECT_NE(child.text.find("[mlStepComponent] the crew haul at haul: 3000 N along", pushing), std::string::npos)
        << child.text.substr(pushing);
    const std::vector<StepLine> pushed = stepLines(child.text, pushing);
    ASSERT_FALSE(pushed.empty()) << child.text.substr(pushing);
    double fastest = 0;
    for (const StepLine& l : pushed) fastest = std::max(fastest, l.speed);
    const double d = std::hypot(pushed.back().x - rest.back().x, pushed.back().y - rest.back().y);
    std::printf("[ the crew hauled the gun %.1f m in 5 s, at most %.2f m/s ]\n", d, fastest);
    EXPECT_GT(d, 3) << child.text.substr(pushing);
    EXPECT_LT(fastest, 2.0) << "the haul point's drag holds the gun near its haul speed of 1.5 m/s";
    leaveVehicle(child, window);
}

// The fighter's pilot steps through the secondary trigger's two weapon groups with the cycle key
// (C): each press shows the next group's message, and after the last the first comes again.
void checkSecondaryGroups(Child& child, const std::string& window) {
    EXPECT_TRUE(pressUntil(child, window, "c", "[mlUpdateVehicle] crew position 1: secondary group 2 of 2, Rockets"))
        << child.text;
    EXPECT_TRUE(pressUntil(child, window, "c", "[mlUpdateVehicle] crew position 1: secondary group 1 of 2, Bombs"))
        << child.text;
}

// The button beside the town button ("...", 28 x 28 at (182, 370) of the spawn panel) opens the
// town menu the script built with `addmenu`: one item per town and the default spawn point's
// last, 20 high, drawn downwards from (5, 325) of the panel over the vehicle buttons. Each item's
// row shows its name: the
// picture differs in every row from the one after a press beside the items closed the menu (a
// press on the first vehicle button's right end, which spawns nothing: it only closes the menu).
void checkTownMenu(Child& child, const std::string& window, const std::string& folder) {
    Picture before, menu, closed;
    ASSERT_TRUE(grabWindow(window, before));
    const std::string opened = "[spawn] town menu of ";
    ASSERT_TRUE(clickDesignUntil(child, window, kWindowWidth, kWindowHeight, 20 + 182 + 14, 768 - (200 + 370 + 14),
                                 opened)) << child.text;
    const size_t at = child.text.find(opened);
    int towns = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + at + opened.size(), "%d", &towns), 1);
    EXPECT_GE(towns, 2);
    EXPECT_EQ(child.text.compare(child.text.find(" towns", at), 35, " towns and the default spawn point\n"), 0)
        << child.text.substr(at, 80);
    const int items = towns + 1;
    // The pixels of item n's row (in window pixels, a little inside its edges) that differ
    // between two pictures. The row starts clear of the panel's rim, which the press's focus
    // shades anew (a picture taken before the press differs there with or without the menu).
    auto changedIn = [&](const Picture& a, const Picture& b, int n) {
        const int x0 = 20 + 12, x1 = 20 + 12 + 40, top = 768 - (200 + 325 + 20) + 20 * n;
        int changed = 0;
        for (int y = (top + 3) * kWindowHeight / 768; y < (top + 17) * kWindowHeight / 768; ++y)
            for (int x = x0 * kWindowWidth / 1024; x < x1 * kWindowWidth / 1024; ++x) {
                const uint8_t *p = a.at(x, y), *q = b.at(x, y);
                changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 48;
            }
        return changed;
    };
    // Rows that differ from a picture in every item's row.
    auto allRowsDiffer = [&](const Picture& a, const Picture& b) {
        if (a.rgb.size() != b.rgb.size()) return false;
        for (int n = 0; n < items; ++n)
            if (changedIn(a, b, n) <= 10) return false;
        return true;
    };
    // The menu, once drawn over the panel; then the panel once a press beside it has closed it.
    EXPECT_TRUE(grabUntil(child, window, menu, [&](const Picture& p) { return allRowsDiffer(p, before); }, 30))
        << "the town menu was not drawn";
    const size_t pressed = child.text.size();
    clickDesign(window, kWindowWidth, kWindowHeight, 20 + 10 + 190, 768 - (200 + 330 + 12));
    grabUntil(child, window, closed, [&](const Picture& p) { return allRowsDiffer(p, menu); }, 60);
    EXPECT_EQ(child.text.find("[spawn] vehicle type ", pressed), std::string::npos)
        << "the press that closed the menu spawned a vehicle:\n" << child.text.substr(pressed);
    keepOnFailure(before, folder, "town-menu-before.ppm");
    keepOnFailure(menu, folder, "town-menu.ppm");
    keepOnFailure(closed, folder, "town-menu-closed.ppm");
    ASSERT_EQ(menu.rgb.size(), closed.rgb.size());
    for (int n = 0; n < items; ++n)
        EXPECT_GT(changedIn(closed, menu, n), 10) << "menu item " << n << " of " << items << " is not drawn";
}

TEST_F(Program, TheOfflineScreenSpawnsTheTankAndTheLorry) {
    QX3_NEEDS_X();
    // Radial clutter on: it fills its ring once the tank is in the world.
    ASSERT_TRUE(writeSwitchesOn(home.path() + "/config", {"app.radialclutter"}));
    Child child;
    const std::string window = startOfflineWindow(child, env, kWindowWidth, kWindowHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    // The spawn choice offers the demo's spawnable types: both sides' tanks, lorries, towed guns,
    // fighters and riflemen.
    ASSERT_TRUE(child.waitFor(" vehicle types: ", 60)) << child.text;
    {
        const size_t at = child.text.find(" vehicle types: ");
        const std::string types = child.text.substr(at, child.text.find('\n', at) - at);
        for (const char* id : {"Warden_Mk1", "Panzerwagen_1", "Carrier_Lorry", "Lastwagen_1", "UK_Field_Gun",
                               "DE_Feldkanone", "Kestrel_I", "Falke_A", "UK_Rifleman", "DE_Schuetze"})
            EXPECT_NE(types.find(id), std::string::npos) << id << " is not offered: " << types;
    }
    // The start town's bunker carries its automatic gun (it fires only online), once the cells
    // around the start point are built after the first frame.
    EXPECT_TRUE(child.waitFor("[autogunCreate] aagun with gun_37mm", 60)) << child.text;
    // Its ammunition list (two types) is read as the vehicles' weapon mounts read theirs.
    EXPECT_NE(child.text.find("; 2 ammunition types\n", child.text.find("[autogunCreate] aagun with gun_37mm")),
              std::string::npos);
    checkTownMenu(child, window, home.path());
    spawnAndCheck(child, window, kSpawnTank, "Warden_Mk1", "tank", "spawn1");
    // In play the burning spots flare up: the shell's effect starts and its sound loads.
    EXPECT_TRUE(child.waitFor("fx: a burning spot sets off \"he_small\" (particles) in play", 20)) << child.text;
    EXPECT_TRUE(child.waitFor("snd: sounds/explosion.wav loaded", 20)) << child.text;
    ASSERT_TRUE(child.waitFor("[Clutter] radial clutter around the vehicle:", 30)) << child.text;
    {
        const size_t at = child.text.find("[Clutter] radial clutter around the vehicle:");
        int items = 0;
        ASSERT_EQ(std::sscanf(child.text.c_str() + at, "[Clutter] radial clutter around the vehicle: %d", &items), 1);
        EXPECT_GT(items, 0) << child.text.substr(at, 80);
    }
    checkTankDrives(child, window, home.path());
    checkDrawnTankFollowsItsHeading(child, window, home.path());

    // Seated: the view toggle (F9) goes outside and back in, and the map keeps its zoom keys
    // (the brackets) while the vehicle's controls are bound.
    Picture inside, outside;
    // Each view is taken once it shows what the checks below look for (the frames after the
    // key's line draw it); the checks then say what was seen.
    auto tankInCentre = [&](const Picture& p) {
        const int w = p.width, h = p.height;
        return p.count(w / 2 - 40, h / 2 - 20, w / 2 + 40, h / 2 + 20, tankPaint) > 80 * 40 * 3 / 4;
    };
    grabUntil(child, window, inside, [](const Picture& p) { return bool(skyAboveGroundBelow(p)); }, 30);
    const bool grabbedInside = inside.width > 0;
    EXPECT_TRUE(pressUntil(child, window, "F9", "[persEnterExternalView] external view")) << child.text;
    grabUntil(child, window, outside, tankInCentre, 30);
    if (grabbedInside && outside.width > 0 && inside.rgb.size() == outside.rgb.size()) {
        // The outside camera sees another picture than the crew's eye.
        size_t differing = 0;
        for (size_t i = 0; i < inside.rgb.size(); i += 3)
            differing += std::abs(int(inside.rgb[i]) - int(outside.rgb[i])) + std::abs(int(inside.rgb[i + 1]) - int(outside.rgb[i + 1])) > 24;
        EXPECT_GT(differing, inside.rgb.size() / 3 / 20) << "the external view looks like the crew view";
        // The crew's eye sees the sky above and the ground (or the hull) below; the outside camera
        // stands by the tank, whose olive paint (green and red well over blue) fills
        // the picture's centre where the road's brown or the sky would be.
        EXPECT_TRUE(skyAboveGroundBelow(inside));
        const int w = outside.width, h = outside.height;
        EXPECT_GT(outside.count(w / 2 - 40, h / 2 - 20, w / 2 + 40, h / 2 + 20, tankPaint), 80 * 40 * 3 / 4)
            << "the own tank is not in the outside view's centre";
        keepOnFailure(inside, home.path(), "tank-inside.ppm");
        keepOnFailure(outside, home.path(), "tank-outside.ppm");
    }
    EXPECT_TRUE(pressUntil(child, window, "F9", "[persSelectCrewView] back to the crew view")) << child.text;
    EXPECT_TRUE(pressUntil(child, window, "bracketright", "[persona] map zoom in key")) << child.text;
    EXPECT_TRUE(pressUntil(child, window, "bracketleft", "[persona] map zoom out key")) << child.text;
    checkMapShowsVehicle(child, window);
    // The ride-transport key (T) looks for a friendly hoist's hook above the tank: there is none.
    EXPECT_TRUE(pressUntil(child, window, "t", "[mlToggleCargo] no hoist above the vehicle")) << child.text;

    // The tank's gun is the weapon model its loadout names, hung on the turret's gun joint.
    EXPECT_NE(child.text.find("[mlSetupVehicleModel] Warden_Mk1 station 1 weapon 1: tankgunn"), std::string::npos)
        << child.text;
    // The gunner (seat 2) fires the gun (space): the round leaves the muzzle ahead of the turret
    // ring (0, 0.5 m on the vehicle). The driver has no trigger.
    double ahead[2] = {0, 0}, turned[2] = {0, 0};
    EXPECT_TRUE(pressUntil(child, window, "2", "[persEnterVehicle] crew position 2: eye node found")) << child.text;
    EXPECT_TRUE(fireGun(child, window, child.text.size(), ahead)) << child.text;
    const double bearingAhead = std::atan2(ahead[1] - 0.5, ahead[0]) * 180 / M_PI;
    EXPECT_NEAR(bearingAhead, 90, 5) << "muzzle at " << ahead[0] << " " << ahead[1];
    // The shot flies as its ammunition's model, posed and drawn by the round drawer; the frame's
    // tracer-ribbon pass runs beside it with nothing to draw.
    EXPECT_TRUE(child.waitFor("[weapDrawRounds] first round drawn as a model: ap_2pdr with model shell1\n", 10))
        << child.text;
    EXPECT_NE(child.text.find("[weapTracerDraw] tracer-ribbon pass runs: no ribbon segments"), std::string::npos)
        << child.text;

    // Seat 2 (key 2) is the gunner's: his eye node and the model's gun sight "gview2" with its two
    // zoom levels, and the type's sight file found. The sight key (G) shows the sight: its mask
    // and the readout's range line. He turns the turret (the right arrow held 3 s of its 18 s a
    // turn, clockwise); his next round leaves from the turned muzzle. Key 1 goes back to the driver's seat.
    EXPECT_TRUE(pressUntil(child, window, "1", "[persEnterVehicle] crew position 1: eye node found")) << child.text;
    const size_t seat = child.text.size();
    EXPECT_TRUE(pressUntil(child, window, "2", "[persEnterVehicle] crew position 2: eye node found")) << child.text.substr(seat);
    for (const char* line : {"[persEnterVehicle] gun sight node \"gview2\", 2 zoom levels",
                             "gunsight.txt\"\n"}) {
        child.waitFor(line, 60, seat);  // the sight file's line may reach the pipe after the seat's
        EXPECT_NE(child.text.find(line, seat), std::string::npos) << line << "\n" << child.text.substr(seat);
    }
    Picture gunner, sight;
    // The sight's black mask closes round its window: the sky at both edges goes black.
    auto black = [](const uint8_t* c) { return c[0] < 24 && c[1] < 24 && c[2] < 24; };
    const int w = kWindowWidth, h = kWindowHeight;
    const int edges = 2 * (w / 20) * (h / 2 - 20 - h / 5);
    const auto edgeBlack = [&](const Picture& p) {
        return p.count(0, h / 5, w / 20, h / 2 - 20, black) + p.count(w - w / 20, h / 5, w, h / 2 - 20, black);
    };
    // The readout prints the range knob's setting on a line of its own under the HUD's
    // distance line: yellow text at the bottom right (the readout keeps its right edge and fits
    // its width to its widest line).
    auto yellow = [](const uint8_t* c) { return c[0] > 150 && c[1] > 150 && c[2] < 100; };
    const int y0 = h * 453 / 480, y1 = h * 465 / 480;
    const int x0 = w * 3 / 4, x1 = w;
    // Each view is taken once it shows what the checks below look for (the frames after the
    // key's line draw it); the checks then say what was seen.
    grabUntil(child, window, gunner, [&](const Picture& p) {
        return p.width == w && edgeBlack(p) < edges / 5 && skyAboveGroundBelow(p) && p.count(x0, y0, x1, y1, yellow) < 5;
    }, 30);
    const bool grabbedGunner = gunner.width == w;
    EXPECT_TRUE(pressUntil(child, window, "g", "[persona] gun sight, zoom step 1 of 2")) << child.text.substr(seat);
    grabUntil(child, window, sight, [&](const Picture& p) {
        return p.width == w && edgeBlack(p) > edges * 4 / 5 && p.count(x0, y0, x1, y1, yellow) > 10;
    }, 30);
    if (grabbedGunner && sight.width == w) {
        EXPECT_LT(edgeBlack(gunner), edges / 5) << "of " << edges << " edge pixels";
        EXPECT_TRUE(skyAboveGroundBelow(gunner));
        EXPECT_GT(edgeBlack(sight), edges * 4 / 5) << "of " << edges << " edge pixels";
        EXPECT_LT(gunner.count(x0, y0, x1, y1, yellow), 5);
        EXPECT_GT(sight.count(x0, y0, x1, y1, yellow), 10) << "no range line in the readout";
        keepOnFailure(gunner, home.path(), "tank-gunner.ppm");
        keepOnFailure(sight, home.path(), "tank-sight.ppm");
    }
    // With the sight's range set, the tank's fire director lays the gun beside the turret on the
    // sight's line at that range (the range knob's, set from the tank's entry on, so the line
    // may come before the gunner's seat is taken).
    EXPECT_TRUE(child.waitFor("[mlAimFireDirectors] director 1 lays gun 1 for ", 10, 0)) << child.text.substr(seat);
    // A person's 3 s hold of Right turns the turret away; the round after it is waited for.
    run("xdotool windowfocus --sync " + window + " keydown Right sleep 3 keyup Right 2>/dev/null");
    EXPECT_TRUE(fireGun(child, window, child.text.size(), turned)) << child.text.substr(seat);
    const double bearingTurned = std::atan2(turned[1] - 0.5, turned[0]) * 180 / M_PI;
    std::printf("[ the muzzle stood at %.2f %.2f m on the tank, bearing %.0f deg, then at %.2f %.2f m, %.0f deg ]\n",
                ahead[0], ahead[1], bearingAhead, turned[0], turned[1], bearingTurned);
    EXPECT_NEAR(std::hypot(turned[0], turned[1] - 0.5), std::hypot(ahead[0], ahead[1] - 0.5), 0.1) << "about the ring";
    EXPECT_GT(std::fabs(bearingTurned - bearingAhead), 30) << "the turret turned";
    // The right arrow turns it clockwise seen from above: the muzzle's bearing (anticlockwise from
    // the hull's right, x) falls from straight ahead toward the right side.
    EXPECT_LT(std::remainder(bearingTurned - bearingAhead, 360.0), -30)
        << "the right arrow turned the turret anticlockwise: muzzle at " << turned[0] << " " << turned[1];
    // The mouse lays the gun as well: moved sideways in the gunner's seat it turns the turret.
    {
        double laid[2] = {0, 0};
        const size_t from = child.text.size();
        EXPECT_TRUE(pressUntil(child, window, "2", "[persEnterVehicle] crew position 2: eye node found"));
        // Swept again while the turret stands where the keys left it (the keys' turn depends on the
        // game seconds a slow machine ran): the other way, then the first way, three sweeps at most.
        double bearingLaid = bearingTurned;
        for (int sweep = 0; sweep < 3 && std::fabs(bearingLaid - bearingTurned) <= 10; ++sweep) {
            const size_t swept = child.text.size();
            run("xdotool windowfocus --sync " + window + " mousemove --window " + window + " 320 240 2>/dev/null");
            const std::string step = sweep == 1 ? "30" : "-- -30";
            for (int i = 0; i < 25; ++i)
                run("xdotool mousemove_relative " + step + " 0 sleep 0.1 2>/dev/null");
            EXPECT_TRUE(fireGun(child, window, sweep == 0 ? from : swept, laid)) << child.text.substr(from);
            bearingLaid = std::atan2(laid[1] - 0.5, laid[0]) * 180 / M_PI;
            std::printf("[ mouse sweep %d: the muzzle at %.0f deg ]\n", sweep + 1, bearingLaid);
        }
        // Moving the mouse up lifts the gun, as the Up key does: the muzzle stands higher after
        // the mouse went up than after it went down (each a sweep over the gun's whole travel
        // with the pointer held, whose moves the desktop does not speed up, the gun given three
        // game seconds to follow).
        double height[2] = {0, 0};
        for (int way = 0; way < 2; ++way) {
            const std::string step = way == 0 ? "0 20" : "-- 0 -20";
            run("xdotool windowfocus --sync " + window + " mousemove --window " + window + " 320 240 2>/dev/null");
            for (int i = 0; i < 50; ++i)
                run("xdotool mousemove_relative " + step + " sleep 0.1 2>/dev/null");
            const size_t moved = child.text.size();
            waitForSteps(child, moved, 3, 60);
            EXPECT_TRUE(fireGun(child, window, moved, laid, &height[way])) << child.text.substr(moved);
        }
        std::printf("[ the muzzle stood %.2f m high after the mouse went down, %.2f m after it went up ]\n",
                    height[0], height[1]);
        EXPECT_GT(height[1], height[0] + 0.2) << "moving the mouse up did not lift the gun";
        EXPECT_TRUE(pressUntil(child, window, "1", "[persEnterVehicle] crew position 1: eye node found"));
        std::printf("[ laid with the mouse the muzzle stood at %.0f deg ]\n", bearingLaid);
        EXPECT_GT(std::fabs(bearingLaid - bearingTurned), 10) << "the mouse turned the turret";
    }

    // The game-info key ("showinfo", I) switches the HUD's game-info strip; the HUD mode key
    // ("changehudmode", H) hides the HUD and shows it again.
    EXPECT_TRUE(pressUntil(child, window, "i", "[hud] game info on")) << child.text;
    EXPECT_TRUE(pressUntil(child, window, "h", "[hud] mode 0")) << child.text;
    EXPECT_TRUE(pressUntil(child, window, "h", "[hud] mode 2")) << child.text;

    // Leaving: four seconds after the vehicle went the effects are cleared: nothing is left of the
    // burning spots' effects, the engine's and the guns' sounds and the shells' marks. (No bullet
    // was fired: the holes count says nothing here.)
    const size_t leaving = child.text.size();
    leaveVehicle(child, window);
    EXPECT_TRUE(child.waitFor("fx: cleared: ", 10, leaving)) << child.text.substr(leaving);
    {
        const size_t at = child.text.find("fx: cleared: ", leaving);
        const std::string line = at == std::string::npos ? "" : child.text.substr(at, child.text.find('\n', at) - at);
        EXPECT_NE(line.find(" holes, 0 marks, 0 effects, 0 busy sources"), std::string::npos) << line;
    }

    // The lorry after the tank drives on as the tank did, and its HUD keys still answer after the
    // drive; it leaves the same way.
    const size_t lorrySpawned = child.text.size();
    spawnAndCheck(child, window, kSpawnLorry, "Carrier_Lorry", "truck", "spawn4");
    checkDrives(child, window, "lorry", 30, 0.6);
    EXPECT_GT(gDriven["lorry"], gDriven["tank"]) << "the lorry drives further than the tank";
    checkStepsAtTenFrames(child, "lorry");
    checkLorrySteers(child, window);
    EXPECT_TRUE(pressUntil(child, window, "h", "[hud] mode 0")) << child.text;
    EXPECT_TRUE(pressUntil(child, window, "h", "[hud] mode 2")) << child.text;
    {
        const size_t after = child.text.size();
        waitForSteps(child, after, 2, 60);
        EXPECT_GE(stepLines(child.text, after).size(), 2u) << "the lorry steps on after the HUD keys";
    }
    checkLorryStayedOnGround(child, lorrySpawned);
    leaveVehicle(child, window);
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// After the tank and the lorry (the test above), the other types in a program of their own: the
// fighter, the towed gun, the launch and the rifleman at the second town.
TEST_F(Program, TheOfflineScreenSpawnsTheFighterTheGunTheLaunchAndTheRifleman) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kWindowWidth, kWindowHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    ASSERT_TRUE(child.waitFor(" vehicle types: ", 60)) << child.text;

    // The fighter stands on the hangar's point for aircraft, out on the field (its take-off is the
    // flying lesson's).
    spawnAndCheck(child, window, kSpawnFighter, "Kestrel_I", "air", "spawn3");
    checkSecondaryGroups(child, window);
    leaveVehicle(child, window);

    checkGunHauled(child, window);

    checkLaunch(child, window);
    leaveVehicle(child, window);

    // The town menu's second item chooses the second town, where the rifleman spawns next.
    {
        const std::string chosen = "[spawn] town Brecken chosen";
        for (int i = 0; i < 10 && child.text.find(chosen) == std::string::npos; ++i) {
            // The menu opens (its line is logged), then its second item is clicked.
            const size_t opening = child.text.size();
            clickDesign(window, kWindowWidth, kWindowHeight, 20 + 182 + 14, 768 - (200 + 370 + 14));
            if (!child.waitFor("[spawn] town menu of ", 10, opening)) continue;
            clickDesign(window, kWindowWidth, kWindowHeight, 20 + 5 + 30, 768 - (200 + 325 + 20) + 20 + 10);
            child.waitFor(chosen, 5);
        }
        ASSERT_NE(child.text.find(chosen), std::string::npos) << child.text;
        const size_t from = child.text.size();
        spawnAndCheck(child, window, kSpawnRifleman, "UK_Rifleman", "infantry", "spawn2", 20, "Brecken");
        // Its spawn building lies in another cell than the first town's.
        const std::string at = " at spawn object ";
        const size_t first = child.text.find(at), here = child.text.find(at, from);
        ASSERT_NE(here, std::string::npos);
        EXPECT_NE(child.text.substr(first, child.text.find('\n', first) - first),
                  child.text.substr(here, child.text.find('\n', here) - here));
        // The soldier's key maps tell the infantry controls whether his torso follows the mouse
        // look: the demo's infantry set turns the torso by the mouse axes, with no mouse look bound.
        EXPECT_NE(child.text.find(", the torso keeps its own axes", from), std::string::npos) << child.text.substr(from);
    }
    // The rifleman leaves by the exit key, and the offline screen is back.
    const size_t leaving = child.text.size();
    leaveVehicle(child, window, true);
    EXPECT_EQ(child.text.find("[exitvehicle]", child.text.find("[exitvehicle] asked", leaving) + 1), std::string::npos)
        << "asked once";
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
