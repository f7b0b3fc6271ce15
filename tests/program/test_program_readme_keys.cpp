// The README's key table, pressed as written and as a person presses keys (each held a moment, a
// key held down for as long as the README says): one test for each vehicle type checks that its
// keys do what the table says. The tank does not move on the gas in neutral and says why, moves
// after gear up, steers, brakes and backs; its gunner (seat 2) has the sight and fires, its driver
// does not. The lorry drives and steers the same way. The towed gun's crew push it ahead and
// swing it each way, and its layer fires it. The fighter, taken off by the README's recipe,
// climbs away. The launch puts into gear, runs, steers with its stern brakes and winches its hook.
// The rifleman walks the way he faces, runs, crouches, fires, reloads and changes weapons (1-3 and
// the wheel). F9 shows the tank and the launch from outside every time it is pressed, and at
// 1024 x 768 the HUD's panels (in the fighter, whose readout is the widest) never overlap in any
// HUD mode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "program_support.h"

using namespace qx3prog;

// Named apart: the program tests compile in batches.
namespace readmekeys {


// One key pressed as a person does: down, held `hold` seconds, up.
void press(const std::string& window, const std::string& key, double hold = 0.2)
{
    run("xdotool windowfocus --sync " + window + " keydown " + key + " sleep " + std::to_string(hold) + " keyup " + key +
        " 2>/dev/null");
}

// Keys held down together for `seconds`, then let go: a person's hold of that length.
void holdKeys(const std::string& window, const std::vector<std::string>& keys, double seconds)
{
    std::string down, up;
    for (const std::string& k : keys) {
        down += " keydown " + k;
        up += " keyup " + k;
    }
    run("xdotool windowfocus --sync " + window + down + " sleep " + std::to_string(seconds) + up + " 2>/dev/null");
}

// Waits until the own vehicle's step log holds `count` game seconds after `from`; those seconds.
std::vector<StepLine> waitSteps(Child& child, size_t from, size_t count, int seconds = 30)
{
    waitForSteps(child, from, count, seconds);
    return stepLines(child.text, from);
}

// The last step-log second after `from` (or the latest before it when none came).
StepLine lastStep(Child& child, size_t from)
{
    waitForSteps(child, child.text.size(), 1, 10);  // the game second going on now
    std::vector<StepLine> l = stepLines(child.text, from);
    if (l.empty())
        l = stepLines(child.text, 0);
    return l.empty() ? StepLine{} : l.back();
}

double distance(const StepLine& a, const StepLine& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The heading's turn from `a` to `b`, degrees clockwise (-180..180).
double turned(const StepLine& a, const StepLine& b)
{
    return std::remainder(b.heading - a.heading, 360.0);
}

// The program started offline, the vehicle spawned from the offline screen at Ashford and come to
// rest (three game seconds of its step log); the window's id, or "" with the test failed.
std::string spawned(Child& child, const std::vector<std::string>& env, int vehicle, int width = kWindowWidth,
                    int height = kWindowHeight)
{
    const std::string window = startOfflineWindow(child, env, width, height);
    EXPECT_FALSE(window.empty()) << child.text;
    if (window.empty() || !child.waitFor("[loading] finished", 600)) {
        ADD_FAILURE() << "the world did not load\n" << child.text;
        return "";
    }
    const size_t from = child.text.size();
    if (!spawnOffline(child, window, width, height, vehicle) || !child.waitFor("[hud] shown in play", 120, from)) {
        ADD_FAILURE() << "vehicle " << vehicle << " did not enter the world\n" << child.text.substr(from);
        return "";
    }
    if (waitSteps(child, from, 4, 120).size() < 4) {
        ADD_FAILURE() << "no step log of the vehicle\n" << child.text.substr(from);
        return "";
    }
    return window;
}

void picture(const std::string& window, const std::string& folder, const char* name)
{
    Picture p;
    if (grabWindow(window, p))
        keepOnFailure(p, folder, name);
}

// Holds the fire key a moment until the mount `component` logs a round after `from`; true then.
bool fires(Child& child, const std::string& window, const std::string& component, size_t from)
{
    const std::string fired = "[mlWeaponMountUpdate] " + component + " fired at ";
    for (int i = 0; i < 6 && child.text.find(fired, from) == std::string::npos; ++i) {
        press(window, "space", 0.25);
        child.waitFor(fired, 4, from);
    }
    return child.text.find(fired, from) != std::string::npos;
}

// The gas (W) held in neutral moves nothing and the player is told which key puts it in gear;
// gear up (R) and the gas then drive it on; D with the gas turns it clockwise, A back; the brake
// (S) stops it; reverse (Q) and gear up back it.
void checkDrivesByTheReadme(Child& child, const std::string& window, const std::string& folder, const char* what)
{
    size_t from = child.text.size();
    const StepLine rest = lastStep(child, from);
    holdKeys(window, {"w"}, 3);
    EXPECT_TRUE(child.waitFor("[persona] gas in neutral: the driver is told to shift up", 5, from))
        << what << ": nothing tells why the gas does not move it\n" << child.text.substr(from);
    // (The lorry, without a parking brake, may roll a little down the spawn point's slope.)
    EXPECT_LT(distance(rest, lastStep(child, from)), 2) << what << " moved in neutral";
    picture(window, folder, (std::string(what) + "-neutral.ppm").c_str());

    from = child.text.size();
    // R is held into the next game second of the step log: at a few frames a second a person's tap
    // into first gear is still lost (the gear request does not always reach a physics step).
    holdKeysUntil(child, window, {"r"}, [&] { return !stepLines(child.text, from).empty(); }, 60);
    const StepLine start = lastStep(child, from);
    // Each key is held as a person holds it: until the vehicle has done it (a slow machine runs
    // fewer game seconds in a wall second), within a generous limit.
    auto latest = [&](size_t after) {
        const std::vector<StepLine> l = stepLines(child.text, after);
        return l.empty() ? StepLine{} : l.back();
    };
    size_t held = child.text.size();
    holdKeysUntil(child, window, {"w"}, [&] { return !stepLines(child.text, held).empty() && distance(start, latest(held)) > 6; });
    const StepLine driven = lastStep(child, from);
    std::printf("[ the %s drove %.1f m on the gas in first gear ]\n", what, distance(start, driven));
    EXPECT_GT(distance(start, driven), 5) << what << "\n" << child.text.substr(from);

    from = child.text.size();
    held = child.text.size();
    holdKeysUntil(child, window, {"w", "d"}, [&] { return !stepLines(child.text, held).empty() && turned(driven, latest(held)) > 10; }, 60);
    const StepLine right = lastStep(child, from);
    held = child.text.size();
    holdKeysUntil(child, window, {"w", "a"}, [&] { return !stepLines(child.text, held).empty() && turned(right, latest(held)) < -10; }, 60);
    const StepLine left = lastStep(child, from);
    std::printf("[ the %s turned %.0f deg on D, then %.0f deg on A ]\n", what, turned(driven, right), turned(right, left));
    EXPECT_GT(turned(driven, right), 5) << what << ": D turns it clockwise\n" << child.text.substr(from);
    EXPECT_LT(turned(right, left), -5) << what << ": A turns it anticlockwise\n" << child.text.substr(from);

    from = child.text.size();
    held = child.text.size();
    holdKeysUntil(child, window, {"s"}, [&] { return !stepLines(child.text, held).empty() && latest(held).speed < 0.3; }, 60);
    EXPECT_LT(lastStep(child, from).speed, 0.5) << what << ": the brake stops it\n" << child.text.substr(from);

    from = child.text.size();
    press(window, "q");
    // The reverse message has its text, never its key (it shows within the game second of the press).
    waitForSteps(child, from, 2, 10);
    EXPECT_EQ(child.text.find("?loc.english.", from), std::string::npos) << child.text.substr(from);
    press(window, "r");
    const StepLine before = lastStep(child, from);
    // Backing: away from where its heading points.
    const double h = before.heading * M_PI / 180;
    auto along = [&](const StepLine& now) {
        return (now.x - before.x) * std::sin(h) + (now.y - before.y) * std::cos(h);
    };
    held = child.text.size();
    holdKeysUntil(child, window, {"w"}, [&] { return !stepLines(child.text, held).empty() && along(latest(held)) < -3; }, 60);
    const StepLine backed = lastStep(child, from);
    std::printf("[ the %s backed %.1f m ]\n", what, -along(backed));
    EXPECT_LT(along(backed), -2) << what << ": Q and R back it\n" << child.text.substr(from);
    holdKeysUntil(child, window, {"s"}, [&] { return latest(from).speed < 0.3; }, 30);
}

// Presses `key` (held 0.2 s) until `line` is logged after `from`, five times at most; true then.
bool pressUntil(Child& child, const std::string& window, const std::string& key, const std::string& line, size_t from)
{
    for (int i = 0; i < 5; ++i) {
        if (child.waitFor(line, 0, from))
            return true;
        press(window, key);
        if (child.waitFor(line, 5, from))
            return true;
    }
    return false;
}

// The vehicles' own colours: the tank's paint (tankPaint), the launch's light wood (a black screen
// is neither).
bool launchWood(const uint8_t* p)
{
    return p[0] > 140 && p[1] > 100 && p[2] + 40 < p[0] && p[2] < p[1];
}

// The share of the middle of the picture (its central fifth each way) in the vehicle's colour.
double middleShare(const Picture& p, bool (*colour)(const uint8_t*))
{
    const int x0 = p.width * 2 / 5, x1 = p.width * 3 / 5, y0 = p.height * 2 / 5, y1 = p.height * 3 / 5;
    return double(p.count(x0, y0, x1, y1, colour)) / double((x1 - x0) * (y1 - y0));
}

// F9 several times: each time outside the vehicle shows in the middle of the picture, never a
// black screen; each time inside again the crew view. The vehicle, on the move, is driven by
// `driveKeys` between the views.
void checkOutsideViewEveryTime(Child& child, const std::string& window, const std::string& folder, const char* what,
                               const std::vector<std::string>& driveKeys, bool (*colour)(const uint8_t*))
{
    for (int turn = 1; turn <= 3; ++turn) {
        SCOPED_TRACE(std::string(what) + ", outside view " + std::to_string(turn));
        // On the move between the views, as a person plays.
        holdKeys(window, driveKeys, 2);
        size_t from = child.text.size();
        ASSERT_TRUE(pressUntil(child, window, "F9", "[persEnterExternalView] external view", from))
            << child.text.substr(from);
        // The outside view drawn: the second game second after the switch has only frames of it (two
        // grabs of the last crew-view frame would otherwise pass as a settled picture).
        waitForSteps(child, child.text.rfind("[persEnterExternalView] external view"), 2, 30);
        Picture p;
        const bool settled = grabSettled(child, window, p, 0, 0, kWindowWidth, kWindowHeight, 20, 8);
        const double middle = middleShare(p, colour);
        double level = 0;
        for (int c = 0; c < 3; ++c)
            level += p.mean(c, 0, 0, p.width, p.height) / 3;
        std::printf("[ %s outside %d: settled %d, %.2f of the middle in its colour, mean level %.0f ]\n", what, turn,
                    settled, middle, level);
        const std::string name = std::string(what) + "-outside-" + std::to_string(turn) + ".ppm";
        EXPECT_GT(level, 40) << "a black screen";
        EXPECT_GT(middle, 0.4) << "the " << what << " is not in the middle of the picture";
        keepOnFailure(p, folder, name.c_str());
        from = child.text.size();
        ASSERT_TRUE(pressUntil(child, window, "F9", "[persSelectCrewView] back to the crew view", from))
            << child.text.substr(from);
        waitForSteps(child, from, 2, 30);  // two game seconds in the crew view before the next turn
    }
}

}  // namespace readmekeys

using namespace readmekeys;

// The tank, in one start as a person plays it: the driver's seat (1) drives by the README; the
// gunner's seat (2) has the sight (G) and fires (Space); the driver's seat has no trigger. Braked
// to a stop and back in the forward gears (Q), it moves off again with W held and R pressed, and
// F9 then shows it from outside every time it is pressed.
TEST_F(Program, TheReadmesTankKeysDriveItTheGunnerFiresAndF9ShowsItFromOutside)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawned(child, env, kSpawnTank);
    ASSERT_FALSE(window.empty());
    {
        SCOPED_TRACE("the driver's keys");
        checkDrivesByTheReadme(child, window, home.path(), "tank");
    }
    SCOPED_TRACE("the crew view and the gunner");

    // "=" and "-" zoom the crew view in and out a step, as the mouse wheel does.
    size_t from = child.text.size();
    EXPECT_TRUE(holdUntil(child, window, "equal", "[persona] field of view 75.0 deg")) << child.text.substr(from);
    EXPECT_TRUE(holdUntil(child, window, "minus", "[persona] field of view 90.0 deg")) << child.text.substr(from);

    from = child.text.size();
    press(window, "space", 0.25);
    waitForSteps(child, from, 3, 30);  // three game seconds for a shot to be logged
    EXPECT_EQ(child.text.find("[mlWeaponMountUpdate] maingun fired at ", from), std::string::npos)
        << "the driver's seat has no trigger";
    from = child.text.size();
    EXPECT_TRUE(holdUntil(child, window, "2", "[persEnterVehicle] crew position 2: eye node found")) << child.text.substr(from);
    EXPECT_TRUE(holdUntil(child, window, "g", "[persona] gun sight, zoom step 1 of 2")) << child.text.substr(from);
    picture(window, home.path(), "tank-sight.ppm");
    // The sight looks along the gun: lifting the gun (Up held until it shows) brings more sky into
    // the middle of the sight, measured against the settled level view.
    {
        const int w = kWindowWidth, h = kWindowHeight;
        const auto sky = [](const uint8_t* c) { return c[2] > 170 && c[2] > c[0] + 15; };
        const auto skyInMiddle = [&](const Picture& p) { return p.count(w * 2 / 5, h / 5, w * 3 / 5, h * 4 / 5, sky); };
        Picture level, lifted;
        grabSettled(child, window, level, 0, 0, w, h);
        holdKeysUntil(child, window, {"Up"}, [&] {
            return grabWindow(window, lifted) && lifted.width == w && skyInMiddle(lifted) > skyInMiddle(level) + w * h / 50;
        });
        EXPECT_GT(skyInMiddle(lifted), skyInMiddle(level) + w * h / 50)
            << "sky pixels in the sight's middle: " << skyInMiddle(level) << " before, " << skyInMiddle(lifted) << " after";
        keepOnFailure(level, home.path(), "tank-sight-level.ppm");
        keepOnFailure(lifted, home.path(), "tank-sight-lifted.ppm");
    }
    EXPECT_TRUE(fires(child, window, "maingun", from)) << "the gunner fires\n" << child.text.substr(from);
    from = child.text.size();
    // (The entry logged the driver's seat before: only a line after the press counts.)
    ASSERT_TRUE(pressUntil(child, window, "1", "[persEnterVehicle] crew position 1: eye node found", from))
        << child.text.substr(from);

    // Braked to a stop the gearbox is in neutral; Q gives the forward gears back, and with W held
    // a press of R moves the tank off.
    SCOPED_TRACE("moving off again and the outside view");
    from = child.text.size();
    // Braked until it stands (the backing above let the brake go a little before).
    size_t held = child.text.size();
    holdKeysUntil(child, window, {"s"}, [&] {
        const std::vector<StepLine> l = stepLines(child.text, held);
        return l.size() >= 2 && l.back().speed < 0.05;
    }, 60);
    const StepLine stopped = lastStep(child, from);
    press(window, "q");
    waitForSteps(child, child.text.size(), 1, 10);
    // W is held (until the tank has moved, whatever the machine's speed) and R pressed once.
    // (Half a second between W and R: a person's pace, not a wait for the program.)
    run("xdotool windowfocus --sync " + window + " keydown w sleep 0.5 2>/dev/null");
    press(window, "r");
    child.waitUntil([&] {
        const std::vector<StepLine> l = stepLines(child.text, from);
        return !l.empty() && distance(stopped, l.back()) > 2;
    }, 60);
    run("xdotool windowfocus --sync " + window + " keyup w 2>/dev/null");
    const StepLine off = lastStep(child, from);
    std::printf("[ the tank moved %.1f m off again on W held and R pressed ]\n", distance(stopped, off));
    EXPECT_GT(distance(stopped, off), 1) << child.text.substr(from);
    checkOutsideViewEveryTime(child, window, home.path(), "tank", {"w"}, tankPaint);
}

// The lorry drives, steers, brakes and backs by the README.
TEST_F(Program, TheReadmesLorryKeysDriveIt)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawned(child, env, kSpawnLorry);
    ASSERT_FALSE(window.empty());
    checkDrivesByTheReadme(child, window, home.path(), "lorry");
}

// The towed gun: W pushes it ahead, D swings its muzzle right (clockwise), A left; its layer fires.
TEST_F(Program, TheReadmesTowedGunKeysPushItAndFire)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawned(child, env, kSpawnGun);
    ASSERT_FALSE(window.empty());
    // Every file the gun's seat names is in the data.
    EXPECT_EQ(child.text.find("\" not found\n"), std::string::npos) << child.text;
    size_t from = child.text.size();
    const StepLine rest = lastStep(child, from);
    const double h = rest.heading * M_PI / 180;
    auto ahead = [&](const StepLine& s) { return (s.x - rest.x) * std::sin(h) + (s.y - rest.y) * std::cos(h); };
    // Each key is held as a person holds it: until the gun has gone where it was pushed, whatever
    // the machine's frame rate (at most half a minute).
    auto lastAfter = [&](size_t at, const std::function<bool(const StepLine&)>& done) {
        const std::vector<StepLine> l = stepLines(child.text, at);
        return !l.empty() && done(l.back());
    };
    holdKeysUntil(child, window, {"w"}, [&] { return lastAfter(from, [&](const StepLine& s) { return ahead(s) > 1; }); }, 30);
    const StepLine pushed = lastStep(child, from);
    const double along = ahead(pushed);
    std::printf("[ the gun went %.1f m ahead on W ]\n", along);
    EXPECT_GT(along, 0.5) << child.text.substr(from);
    from = child.text.size();
    holdKeysUntil(child, window, {"d"}, [&] { return lastAfter(from, [&](const StepLine& s) { return turned(pushed, s) > 10; }); }, 30);
    const StepLine right = lastStep(child, from);
    const size_t swung = child.text.size();
    holdKeysUntil(child, window, {"a"}, [&] { return lastAfter(swung, [&](const StepLine& s) { return turned(right, s) < -10; }); }, 30);
    const StepLine left = lastStep(child, from);
    std::printf("[ the gun turned %.0f deg on D, then %.0f deg on A ]\n", turned(pushed, right), turned(right, left));
    EXPECT_GT(turned(pushed, right), 5) << "D swings it clockwise\n" << child.text.substr(from);
    EXPECT_LT(turned(right, left), -5) << "A swings it back\n" << child.text.substr(from);
    from = child.text.size();
    EXPECT_TRUE(fires(child, window, "barrel", from)) << child.text.substr(from);
    picture(window, home.path(), "gun-fired.ppm");
}

// The fighter by the README's recipe: E held until the engine catches, the stick back (down
// arrow) held, W held two seconds: it leaves the ground and climbs away; the stick let go once it
// climbs, it keeps flying and climbing for half a minute, its wings near level (the step log's bank)
// and turning gently; G raises its gear. Dived into the
// ground, it is a wreck the death view shows from above, and Left Control+E leads back to the
// offline screen.
TEST_F(Program, TheReadmesFighterTakeOffClimbsAway)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawned(child, env, kSpawnFighter);
    ASSERT_FALSE(window.empty());
    // Every sight the fighter's seat names is in the data.
    EXPECT_EQ(child.text.find("\" not found\n"), std::string::npos) << child.text;
    size_t from = child.text.size();
    const StepLine field = lastStep(child, from);
    for (int i = 0; i < 10 && !child.waitFor("[mlEngineUpdate] engine 1 runs", 1, from); ++i)
        holdKeys(window, {"e"}, 1.5);
    ASSERT_NE(child.text.find("[mlEngineUpdate] engine 1 runs", from), std::string::npos) << child.text.substr(from);
    from = child.text.size();
    run("xdotool windowfocus --sync " + window + " keydown Down keydown w sleep 2 keyup w 2>/dev/null");
    StepLine off{};
    bool airborne = false;
    child.waitUntil(
        [&] {
            const std::vector<StepLine> l = stepLines(child.text, from);
            airborne = !l.empty() && l.back().z > field.z + 10;
            if (airborne)
                off = l.back();
            return airborne;
        },
        60);
    // The stick stays back for three more game seconds of the climb (logged), whatever the speed
    // of the machine.
    waitForSteps(child, child.text.size(), 3);
    run("xdotool windowfocus --sync " + window + " keyup Down 2>/dev/null");
    picture(window, home.path(), "fighter-climbing.ppm");
    ASSERT_TRUE(airborne) << "never off the ground\n" << child.text.substr(from);
    std::printf("[ the fighter left the ground %.0f m from its start ]\n", distance(field, off));
    const size_t climbing = child.text.size();
    const std::vector<StepLine> flight = waitSteps(child, climbing, 30, 90);
    ASSERT_GE(flight.size(), 20u) << child.text.substr(climbing);
    double lowest = 1e9;
    for (const StepLine& l : flight)
        lowest = std::min(lowest, l.z - field.z);
    std::printf("[ after the stick was let go: lowest %.0f m, last %.0f m over the field ]\n", lowest,
                flight.back().z - field.z);
    picture(window, home.path(), "fighter-away.ppm");
    EXPECT_GT(lowest, 20) << "it came down\n" << child.text.substr(climbing);
    // Hands off it flies as a trimmed aircraft: its wings near level, turning gently.
    double worstBank = 0;
    for (const StepLine& l : flight)
        worstBank = std::max(worstBank, std::fabs(l.bank));
    const double turned = std::remainder(flight.back().heading - flight.front().heading, 360.0);
    std::printf("[ hands off for %zu s: worst bank %.1f deg, turned %.0f deg ]\n", flight.size(), worstBank, turned);
    EXPECT_LT(worstBank, 20) << "wings near level\n" << child.text.substr(climbing);
    EXPECT_LT(std::fabs(turned), 40) << "a gentle turn\n" << child.text.substr(climbing);
    EXPECT_GT(flight.back().z - field.z, 50) << "it did not climb away\n" << child.text.substr(climbing);
    EXPECT_EQ(child.text.find("crashexplosion", from), std::string::npos) << child.text.substr(from);

    // G raises the gear in flight; the chat names what moves (an unresolved text fails the run).
    from = child.text.size();
    EXPECT_TRUE(holdUntil(child, window, "g", "sounds/gearmotor.wav", 0.2, 5)) << child.text.substr(from);
    waitForSteps(child, from, 2, 30);

    // The stick pushed forward dives it into the ground: the player is told he was killed, and the
    // death view looks at the wreck from above the ground (from under it the whole picture is sky).
    from = child.text.size();
    const std::string killed = "[persona] the player is told (offline): You were killed.";
    holdKeysUntil(child, window, {"Up"}, [&] { return child.text.find(killed, from) != std::string::npos; }, 120);
    ASSERT_NE(child.text.find(killed, from), std::string::npos) << "no death after the dive\n" << child.text.substr(from);
    const int w = kWindowWidth, h = kWindowHeight;
    const auto sky = [](const uint8_t* c) { return c[2] > 170 && c[2] > c[0] + 15; };
    const auto middleSky = [&](const Picture& p) { return p.count(w / 4, h / 4, w * 3 / 4, h * 3 / 4, sky); };
    Picture death;
    grabUntil(child, window, death, [&](const Picture& p) { return p.width == w && middleSky(p) < w * h / 8; }, 30);
    std::printf("[ the death view: %d sky pixels of %d in its middle ]\n", middleSky(death), w * h / 4);
    EXPECT_LT(middleSky(death), w * h / 8) << "the death view looks up from under the ground";
    // It looks down at the wreck (rust: red well over green and blue) from over it, not along the
    // ground at a speck or down at a patch of grass, and the readout has no flight figures (its
    // yellow G, AoA and slip line) of a dead pilot.
    const auto rust = [](const uint8_t* c) { return c[0] > c[1] + 30 && c[0] > c[2] + 40; };
    const auto yellow = [](const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] < 80; };
    Picture looked;
    int wreck = 0;
    grabUntil(child, window, looked, [&](const Picture& p) {
        wreck = p.width == w ? p.count(w / 4, h / 4, w * 3 / 4, h * 3 / 4, rust) : 0;
        return wreck >= 300;
    }, 30);
    const int readout = looked.count(w / 2, h * 9 / 10, w, h, yellow);
    std::printf("[ the death view: %d rust pixels in its middle, %d yellow readout pixels ]\n", wreck, readout);
    EXPECT_GE(wreck, 300) << "the wreck is not seen in the middle of the death view";
    EXPECT_EQ(readout, 0) << "the readout still shows the dead pilot's flight figures";
    keepOnFailure(looked, home.path(), "fighter-death-looked.ppm");
    keepOnFailure(death, home.path(), "fighter-death.ppm");
    // Left Control+E asks, and "Leave" (clicked with Left Alt held) leads back to the offline screen.
    from = child.text.size();
    ASSERT_TRUE(holdUntil(child, window, "ctrl+e", "[exitvehicle] asked")) << child.text.substr(from);
    const std::string leave = "xdotool windowfocus --sync " + window + " keydown Alt_L sleep 0.3 mousemove --window " + window +
                              " " + std::to_string(442 * w / 1024) + " " + std::to_string(402 * h / 768) +
                              " sleep 0.3 click 1 sleep 0.2 keyup Alt_L 2>/dev/null";
    for (int i = 0; i < 10 && !child.waitFor("[hud] leaving the vehicle", 3, from); ++i)
        run(leave);
    EXPECT_TRUE(backOnOfflineScreen(child, from)) << child.text.substr(from);
}

// The launch at the dock: gear up (R) and the throttle (W, a quarter a press) run it; D turns it
// clockwise, A back (short presses: the pond is small); S closes the throttle; U and J wind the
// hook.
TEST_F(Program, TheReadmesLaunchKeysRunAndSteerIt)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawned(child, env, kSpawnLaunch);
    ASSERT_FALSE(window.empty());
    size_t from = child.text.size();
    const StepLine rest = lastStep(child, from);
    EXPECT_TRUE(rest.afloat) << child.text;
    press(window, "r");
    for (int i = 0; i < 2; ++i)
        press(window, "w");
    waitForSteps(child, child.text.size(), 6, 120);  // six game seconds after the presses
    const StepLine run1 = lastStep(child, from);
    std::printf("[ the launch ran %.1f m in its first 6 s at half throttle, %.2f m over the water at rest and %.2f m "
                "after ]\n",
                distance(rest, run1), rest.overWater, run1.overWater);
    EXPECT_GT(distance(rest, run1), 5) << child.text.substr(from);
    EXPECT_TRUE(run1.afloat);
    // It floats at the water line the player sees, at rest and running (its origin, at the middle
    // of the hull, a little over it).
    for (const StepLine& l : {rest, run1})
        EXPECT_LT(std::fabs(l.overWater), 1.5) << "game second " << l.second << "\n" << child.text.substr(from);
    from = child.text.size();
    // Each rudder key held until the launch has turned (within a generous limit).
    auto latest = [&](size_t after) {
        const std::vector<StepLine> l = stepLines(child.text, after);
        return l.empty() ? StepLine{} : l.back();
    };
    size_t held = child.text.size();
    holdKeysUntil(child, window, {"d"}, [&] { return !stepLines(child.text, held).empty() && turned(run1, latest(held)) > 4; }, 60);
    const StepLine right = lastStep(child, from);
    held = child.text.size();
    holdKeysUntil(child, window, {"a"}, [&] { return !stepLines(child.text, held).empty() && turned(right, latest(held)) < -4; }, 60);
    const StepLine left = lastStep(child, from);
    std::printf("[ the launch turned %.0f deg on D, then %.0f deg on A ]\n", turned(run1, right), turned(right, left));
    EXPECT_GT(turned(run1, right), 2) << child.text.substr(from);
    EXPECT_LT(turned(right, left), -2) << child.text.substr(from);
    picture(window, home.path(), "launch-running.ppm");
    for (int i = 0; i < 2; ++i)
        press(window, "s");
    from = child.text.size();
    EXPECT_TRUE(holdUntil(child, window, "u", "[mlUpdateHoist] the winch moved the hook +", 1.5, 5)) << child.text.substr(from);
    EXPECT_TRUE(holdUntil(child, window, "j", "[mlUpdateHoist] the winch moved the hook -", 1.5, 5)) << child.text.substr(from);
}

// The rifleman walks (W) the way he faces, turns to step right (D), runs (Left Shift), crouches
// (C), fires (Space), reloads (R) and changes weapons (1-3 and the wheel).
TEST_F(Program, TheReadmesRiflemanKeysWalkFireAndReload)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawned(child, env, kSpawnRifleman);
    ASSERT_FALSE(window.empty());
    size_t from = child.text.size();
    const StepLine rest = lastStep(child, from);
    holdKeys(window, {"w"}, 1.5);
    const StepLine walked = lastStep(child, from);
    const double moved = distance(rest, walked);
    const double bearing = std::atan2(walked.x - rest.x, walked.y - rest.y) * 180 / M_PI;
    std::printf("[ the rifleman walked %.1f m toward %.0f deg, facing %.0f deg ]\n", moved, bearing, walked.heading);
    EXPECT_GT(moved, 0.5) << child.text.substr(from);
    EXPECT_LT(std::fabs(std::remainder(bearing - walked.heading, 360.0)), 30) << "he walks the way he faces";
    from = child.text.size();
    EXPECT_TRUE(holdUntil(child, window, "shift+w", "[fpFPSDeriveStateFlags] the soldier runs", 0.5, 5))
        << child.text.substr(from);
    EXPECT_TRUE(holdUntil(child, window, "c", "[fpFPSUpdateView] stance 1 reached", 0.2, 5)) << child.text.substr(from);
    EXPECT_TRUE(holdUntil(child, window, "space", "fires: the arms play", 0.25, 10)) << child.text.substr(from);
    EXPECT_TRUE(holdUntil(child, window, "r", "[fpFPSStartReload] weapon ", 0.2, 10)) << child.text.substr(from);

    // 1-3 take the weapons of the three slots in hand, and the wheel steps on to the next, each
    // with its sound (a sound file missing is logged as not loading).
    from = child.text.size();
    const struct {
        const char* key;
        const char* slot;
    } choices[] = {{"2", "1"}, {"3", "2"}, {"1", "0"}};
    for (const auto& c : choices) {
        const size_t at = child.text.size();
        EXPECT_TRUE(pressUntil(child, window, c.key, std::string(" in hand from slot ") + c.slot + "\n", at))
            << "key " << c.key << "\n" << child.text.substr(at);
    }
    const size_t wheeled = child.text.size();
    for (int i = 0; i < 5 && !child.waitFor(" in hand from slot 1\n", 0, wheeled); ++i) {
        run("xdotool mousemove --window " + window + " " + std::to_string(kWindowWidth / 2) + " " +
            std::to_string(kWindowHeight / 2) + " click 4 2>/dev/null");
        child.waitFor(" in hand from slot 1\n", 5, wheeled);
    }
    EXPECT_NE(child.text.find(" in hand from slot 1\n", wheeled), std::string::npos)
        << "the wheel steps to the next weapon\n" << child.text.substr(wheeled);
    EXPECT_EQ(child.text.find("does not load", from), std::string::npos) << child.text.substr(from);
}


// F9 takes the view outside the launch leaving its dock and back, again and again: each time
// outside, the launch in the middle of the picture.
TEST_F(Program, TheReadmesF9ShowsTheLaunchFromOutsideEveryTime)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawned(child, env, kSpawnLaunch);
    ASSERT_FALSE(window.empty());
    press(window, "r");
    press(window, "w");
    checkOutsideViewEveryTime(child, window, home.path(), "launch", {"d"}, launchWood);
}

namespace readmekeys {

// One panel of the HUD's layout log: its name and its left, bottom, right and top.
struct Panel {
    std::string name;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The panels of the last "[hud] layout:" line after `from` (none when there is no such line).
std::vector<Panel> lastLayout(const std::string& text, size_t from)
{
    const std::string tag = "[hud] layout:";
    const size_t at = text.rfind(tag);
    std::vector<Panel> panels;
    if (at == std::string::npos || at < from)
        return panels;
    const std::string line = text.substr(at + tag.size(), text.find('\n', at) - at - tag.size());
    size_t p = 0;
    for (size_t end; (end = line.find(';', p)) != std::string::npos; p = end + 1) {
        Panel panel;
        char name[64] = {};
        if (std::sscanf(line.c_str() + p, " %63s %lf %lf %lf %lf", name, &panel.x0, &panel.y0, &panel.x1, &panel.y1) == 5) {
            panel.name = name;
            panels.push_back(panel);
        }
    }
    return panels;
}

// The pairs of panels that overlap, as "a over b" lines; empty when every panel has its own place.
std::string overlaps(const std::vector<Panel>& panels)
{
    std::string found;
    for (size_t i = 0; i < panels.size(); ++i)
        for (size_t j = i + 1; j < panels.size(); ++j) {
            const Panel &a = panels[i], &b = panels[j];
            if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
                found += a.name + " over " + b.name + "\n";
        }
    return found;
}

}  // namespace readmekeys

// At 800 x 600 and 1024 x 768 in every HUD mode (H hides and shows the HUD, I the game info), the
// chat window, the vehicle readout (the fighter's, with its G, angle of attack and slip), the game
// info, the compass, the buttons and the title each have a place of their own: no two panels the
// HUD logs overlap.
TEST_F(Program, TheReadmesHudKeysLeaveEveryPanelItsOwnPlaceAt800x600And1024x768)
{
    QX3_NEEDS_X();
    struct Size {
        int wide, tall;
    } sizes[] = {{800, 600}, {1024, 768}};
    struct Step {
        const char* key;     // pressed before the check; "" for the layout as the vehicle enters
        const char* logged;  // what the script logs for the key
    } steps[] = {{"", ""},
                 {"i", "[hud] game info "},
                 {"i", "[hud] game info "},
                 {"h", "[hud] mode "},
                 {"h", "[hud] mode "}};
    for (const Size& size : sizes) {
        const std::string at = std::to_string(size.wide) + "x" + std::to_string(size.tall);
        SCOPED_TRACE("at " + at);
        Child child;
        const std::string window = spawned(child, env, kSpawnFighter, size.wide, size.tall);
        ASSERT_FALSE(window.empty());
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string("after key '") + s.key + "'");
            size_t from = child.text.size();
            if (s.key[0]) {
                ASSERT_TRUE(pressUntil(child, window, s.key, s.logged, from)) << child.text.substr(from);
            }
            // The panels' places a little after the key: the text panels fit their text as they draw.
            child.waitFor("\x01", 2);
            ASSERT_TRUE(child.waitUntil([&] { return !lastLayout(child.text, 0).empty(); }, 30))
                << child.text.substr(from);
            const std::vector<Panel> panels = lastLayout(child.text, 0);
            std::string names;
            for (const Panel& p : panels)
                names += " " + p.name;
            std::printf("[ HUD at %s after '%s':%s ]\n", at.c_str(), s.key, names.c_str());
            EXPECT_EQ(overlaps(panels), "") << child.text.substr(child.text.rfind("[hud] layout:"));
            Picture p;
            if (grabWindow(window, p)) {
                const std::string name = "hud-" + at + "-" + (s.key[0] ? s.key : "start") + ".ppm";
                keepOnFailure(p, home.path(), name.c_str());
            }
        }
    }
}
