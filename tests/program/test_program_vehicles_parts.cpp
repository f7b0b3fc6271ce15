// The player's vehicle as a person meets it: the exit key's question and the end of the program with
// a vehicle still in the world; a vehicle whose spawn point cannot be found; the burnt-out tank's
// wreck and where it may stay; an automatic gun that holds its fire while its target is hidden
// behind a building; another player's tank crossing a bridge, drawn on its deck.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;


// The offline tank: the exit key (left Ctrl+E) asks whether to leave; the program's end with the
// tank still in the world frees the vehicles first (their effects, collision spaces and sounds
// before the effects, the physics world and the sound device go), and the program ends cleanly.
TEST_F(Program, TheExitKeyAsksAndTheProgramsEndFreesTheVehiclesFirst)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawnedOffline(child, env, kSpawnTank, "[vehcomm] own vehicle");
    ASSERT_FALSE(window.empty());
    const size_t inWorld = child.text.find("[vehcomm] own vehicle");
    ASSERT_TRUE(child.waitFor("[mlUpdateVehicle]", 120, inWorld)) << "the tank is never stepped\n"
                                                                   << child.text.substr(inWorld);

    const size_t from = child.text.size();
    bool asked = false;
    for (int i = 0; i < 10 && !asked; ++i) {
        run("xdotool windowfocus --sync " + window + " key ctrl+e 2>/dev/null");
        asked = child.waitFor("[exitvehicle] asked", 2, from);
    }
    EXPECT_TRUE(asked) << "the exit key opened no question\n" << child.text.substr(from);

    ASSERT_TRUE(quitProgram(child, window)) << child.text.substr(from);
    const std::string freed = "[vehmainShutdown] ";
    ASSERT_TRUE(child.waitFor(freed, 60, from)) << "the vehicles are not freed at the end\n" << child.text.substr(from);
    const size_t at = child.text.find(freed, from);
    int count = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + at + freed.size(), "%d vehicles freed", &count), 1)
        << child.text.substr(at, 80);
    EXPECT_GE(count, 1) << "the tank was in the world";
    EXPECT_LT(child.text.find("QX3OL Quit", from), at) << "freed after the quit request";
    EXPECT_EQ(child.waitExit(120), 0) << "the program did not end cleanly\n" << child.text.substr(at);
}

}  // namespace

namespace {

// The test host started with `extra` options and the program logged in to it, the first persona
// chosen and the tank spawned through the game host; the game window's id ("" on a failure, which
// the caller's test reports from the children's output).
std::string spawnTankOnline(Child& host, Child& child, const std::vector<std::string>& env,
                            const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {QX3_TESTHOST, "-authport", "0", "-gameport", "0", "-chatport", "0", "-seconds",
                                     "300"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!host.start(args, {}) || !host.waitFor(" s\n", 30))
        return "";
    const int gamePort = portAfter(host.text, "game host");
    if (gamePort <= 0 ||
        !child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480", "-serverip", "127.0.0.1",
                      "-serverport", std::to_string(gamePort), "-serverotp", "1"},
                     env) ||
        !host.waitFor("chat login", 120) || !child.waitFor("[loading] finished", 600))
        return "";
    const std::string window = waitForWindow(child, "^QX3OL$");
    if (window.empty())
        return "";
    for (int i = 0; i < 10 && !host.waitFor("persona 1001 chosen", 3); ++i)
        clickDesign(window, kWindowWidth, kWindowHeight, 512, 180);
    return spawnThroughHost(child, window, kWindowWidth, kWindowHeight, kSpawnTank) ? window : "";
}

// Online, a host that names a spawn building the client cannot find: the granted tank is never
// placed nor stepped; the player is told, leaves the world (the host hears of it) and is back in
// the menus a few seconds later, instead of falling from the world's origin and dying.
TEST_F(Program, AVehicleWhoseSpawnPointCannotBeFoundIsDropped)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    const std::string window =
        spawnTankOnline(host, child, env, {"-exitafter", "0", "-hitafter", "0", "-spawnbuilding", "999"});
    ASSERT_FALSE(window.empty()) << host.text << child.text;
    ASSERT_TRUE(host.waitFor("at spawn building 999", 60)) << host.text;

    const std::string dropped = "its spawn point cannot be found; the vehicle is dropped";
    ASSERT_TRUE(child.waitFor(dropped, 120)) << child.text;
    const size_t at = child.text.find(dropped);
    EXPECT_NE(child.text.rfind("Cannot find strat spawn object", at), std::string::npos) << child.text;
    // Back in the menus four seconds later; the host heard that the player left the world.
    EXPECT_TRUE(child.waitFor("[uiShowDespawnScreen]", 60, at)) << child.text.substr(at);
    EXPECT_TRUE(host.waitFor("the player is out of the world", 60)) << host.text;
    // Never stepped: no step of the dropped tank was logged, nor a crash or a death.
    EXPECT_EQ(child.text.find("[mlUpdateVehicle]", at), std::string::npos) << child.text.substr(at);
    EXPECT_EQ(child.text.find("[vehSwitchToHulk]", at), std::string::npos) << child.text.substr(at);
    quitProgram(child, window);
    EXPECT_EQ(child.waitExit(120), 0) << child.text.substr(at);
}

}  // namespace

namespace {

// Online, the host's killing hit burns the player's tank out: the wreck alone is drawn (the body,
// its turret and the wheels on their struts go; the death view shows the rust hull), and when the
// host forces the player out of the world the manager decides by the terrain object under the
// wreck whether it stays there.
TEST_F(Program, TheBurntOutTankShowsItsWreckAlone)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    const std::string window = spawnTankOnline(host, child, env, {"-hitafter", "15", "-exitafter", "45"});
    ASSERT_FALSE(window.empty()) << host.text << child.text;
    ASSERT_TRUE(child.waitFor("[mlPlaceVehicle] placed at ", 60)) << child.text;
    const size_t placed = child.text.rfind("[mlPlaceVehicle] placed at ");

    ASSERT_TRUE(host.waitFor("killing hit on vehicle", 120)) << host.text;
    ASSERT_TRUE(child.waitFor("shows its hulk", 60, placed)) << child.text.substr(placed);
    const std::string line = "the hulk hides ";
    ASSERT_TRUE(child.waitFor(line, 10, placed)) << child.text.substr(placed);
    const size_t at = child.text.find(line, placed);
    const std::string hidden = child.text.substr(at, child.text.find('\n', at) - at);
    for (const char* part : {"body", "turret", "wheel1", "wheel12"})
        EXPECT_NE(hidden.find(part), std::string::npos) << part << " stays drawn beside the wreck: " << hidden;

    // The death view looks down at the wreck: rust (red well over green and blue) in the middle.
    // Close up, early in the camera's climb, the wreck fills thousands of pixels there; from the
    // top of the climb, which a slow machine's first picture may already show, about a thousand;
    // nothing drawn leaves none.
    auto rust = [](const uint8_t* c) { return c[0] > c[1] + 30 && c[0] > c[2] + 40; };
    int best = 0;
    Picture picture;
    // The death view's frames after the wreck's log line show it.
    grabUntil(child, window, picture, [&](const Picture& p) {
        best = std::max(best, p.count(3 * p.width / 8, 3 * p.height / 8, 5 * p.width / 8, 5 * p.height / 8, rust));
        return best >= 400;
    }, 60);
    keepOnFailure(picture, home.path(), "parts-wreck.ppm");
    std::printf("[ the death view: %d rust pixels in the middle of the picture ]\n", best);
    EXPECT_GE(best, 400) << "the wreck is not drawn in the middle of the death view";

    // Forced out of the world, the manager tells whether the wreck stays where it stands.
    ASSERT_TRUE(host.waitFor("forced exit of vehicle", 120)) << host.text;
    const std::string verdict = "[vehmainDespawn] vehicle ";
    ASSERT_TRUE(child.waitFor(verdict, 30, at)) << child.text.substr(at);
    const size_t v = child.text.find(verdict, at);
    std::printf("[ %s ]\n", child.text.substr(v, child.text.find('\n', v) - v).c_str());
    EXPECT_TRUE(child.waitFor("[uiShowDespawnScreen]", 60, at)) << child.text.substr(at);
    quitProgram(child, window);
    EXPECT_EQ(child.waitExit(120), 0) << child.text.substr(at);
}

}  // namespace

namespace {

struct GunLine {
    size_t at = std::string::npos;
    double gun[3] = {0, 0, 0}, target[3] = {0, 0, 0};
};

// The first line after `from` in which the gun tells `what` about vehicle 6001 (its position and,
// where the line gives it, the target's).
GunLine gunLine(const std::string& text, const std::string& what, size_t from)
{
    GunLine l;
    const std::string head = "[autogunUpdate] the gun at ";
    for (size_t a = text.find(head, from); a != std::string::npos; a = text.find(head, a + 1)) {
        const size_t end = text.find('\n', a);
        const std::string line = text.substr(a, end - a);
        const size_t w = line.find(what + " vehicle 6001");
        if (w == std::string::npos) continue;
        if (std::sscanf(line.c_str() + head.size(), "%lf %lf %lf", &l.gun[0], &l.gun[1], &l.gun[2]) != 3) continue;
        const size_t t = line.find(" at ", w);
        if (t != std::string::npos)
            std::sscanf(line.c_str() + t + 4, "%lf %lf %lf", &l.target[0], &l.target[1], &l.target[2]);
        l.at = a;
        return l;
    }
    return l;
}

// Online, the player's tank placed in the first town's hangar, and one other player's: a German
// tank the test host drives to and fro between two points (`ends`, metres from the hangar's spawn
// point: x1,y1,x2,y2); the window ("" on a failure) and where the log tells of the placement.
std::string spawnWithShuttle(Child& host, Child& child, const std::vector<std::string>& env, const std::string& ends,
                             size_t* placed, const std::vector<std::string>& more = {})
{
    std::vector<std::string> options = {"-hitafter", "0", "-exitafter", "0", "-players", "1", "-shuttle", ends};
    options.insert(options.end(), more.begin(), more.end());
    const std::string window = spawnTankOnline(host, child, env, options);
    if (window.empty() || !child.waitFor("[mlPlaceVehicle] placed at ", 120)) return "";
    *placed = child.text.rfind("[mlPlaceVehicle] placed at ");
    return window;
}

// Every line of the log that tells of the automatic guns (what a failure message shows).
std::string gunLines(const std::string& text)
{
    std::string out;
    for (size_t a = text.find("[autogun"); a != std::string::npos; a = text.find("[autogun", a + 1))
        out += text.substr(a, text.find('\n', a) - a + 1);
    return out;
}

// How far east or west of the warehouse's middle (30 m west of the gun) the gun's line of sight to
// the target crosses the line 60 m south of the gun where the warehouse stands (40 m wide): 20 m
// or less, the warehouse stands in the way.
double besideWarehouse(const GunLine& l)
{
    const double south = l.gun[1] - l.target[1];
    if (south <= 60) return 1e9;
    const double x = (l.target[0] - l.gun[0]) * 60.0 / south;
    return std::fabs(x + 30.0);
}

// Online, the first town's gun post east of the hangar: a British automatic gun on a bunker (the
// host names the town's owner: a building whose owner is not known has no gun), and
// south-west of it a warehouse. The test host's German tank drives to and fro south of the gun,
// half of its way hidden behind the warehouse. The gun engages it and fires while it is in the
// open, holds its fire once the warehouse hides it, and engages it again when it comes out.
TEST_F(Program, AnAutomaticGunHoldsItsFireAtATargetBehindABuilding)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    // The hangar's middle is 800 m west of the gun, and the player's tank enters 16 m north of
    // it (the host's points are the player's vehicle's): the host's tank drives 120 m south of the
    // gun, from 100 m west of it (behind the warehouse) to 80 m east of it (in the open).
    size_t placed = 0;
    // The host tells the client that the town's facilities, and so the gun post, are British.
    const std::string window = spawnWithShuttle(host, child, env, "700,-136,880,-136", &placed, {"-owners"});
    ASSERT_FALSE(window.empty()) << host.text << child.text;

    // In the open the gun engages the tank and fires at it.
    ASSERT_TRUE(child.waitFor("engages vehicle 6001", 240, placed))
        << "the gun never engaged the tank\n" << gunLines(child.text) << child.text.substr(placed);
    const GunLine first = gunLine(child.text, "engages", placed);
    ASSERT_NE(first.at, std::string::npos);
    EXPECT_GT(besideWarehouse(first), 17.0) << "the gun engaged the tank behind the warehouse";
    ASSERT_TRUE(child.waitFor("fires at vehicle 6001", 60, first.at))
        << "the gun engaged the tank but never fired\n" << child.text.substr(first.at);
    const size_t fired = child.text.find("fires at vehicle 6001", first.at);

    // Behind the warehouse it holds its fire: the tank is then west of the gun, where the
    // warehouse stands between them.
    ASSERT_TRUE(child.waitFor("holds its fire: out of sight is vehicle 6001", 240, fired))
        << "the gun never held its fire\n" << child.text.substr(fired);
    const GunLine hold = gunLine(child.text, "holds its fire: out of sight is", fired);
    ASSERT_NE(hold.at, std::string::npos);
    std::printf("[ the gun at %.0f %.0f holds its fire at the tank at %.0f %.0f ]\n", hold.gun[0], hold.gun[1],
                hold.target[0], hold.target[1]);
    EXPECT_LE(besideWarehouse(hold), 25.0) << "the gun held its fire at a tank the warehouse did not hide";

    // Out in the open again, it engages and fires once more.
    ASSERT_TRUE(child.waitFor("engages vehicle 6001", 240, hold.at))
        << "the gun did not engage the tank again\n" << child.text.substr(hold.at);
    const GunLine again = gunLine(child.text, "engages", hold.at);
    ASSERT_NE(again.at, std::string::npos);
    EXPECT_GT(besideWarehouse(again), 17.0) << "engaged again before the tank came out";
    EXPECT_TRUE(child.waitFor("fires at vehicle 6001", 60, again.at)) << child.text.substr(again.at);
    quitProgram(child, window);
    EXPECT_EQ(child.waitExit(120), 0) << child.text.substr(again.at);
}

}  // namespace

namespace {

// Online, the test host's German tank drives to and fro along the first town's bridge, 400 m
// north of the gun post: the tank is drawn on the bridge's deck, 5 m above the dip in the ground
// it spans, not on the ground under it, and stays there while it drives along it.
TEST_F(Program, AnotherPlayersTankOnTheBridgeIsDrawnOnItsDeck)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    // The bridge is 800 m east and 400 m north of the hangar's middle, 40 m long from south to
    // north; the host's tank keeps to its middle 30 m (the host's points are the player's
    // vehicle's, and his tank enters 16 m north of the middle).
    size_t placed = 0;
    const std::string window = spawnWithShuttle(host, child, env, "800,369,800,399", &placed);
    ASSERT_FALSE(window.empty()) << host.text << child.text;
    std::printf("[ %s ]\n", child.text.substr(placed, child.text.find('\n', placed) - placed).c_str());

    const std::string deck = "[vehDeadReckon] vehicle 6001 stands on a terrain object at ";
    ASSERT_TRUE(child.waitFor(deck, 120, placed)) << "the tank never stood on the bridge\n" << child.text.substr(placed);
    const size_t at = child.text.find(deck, placed);
    double top = 0, ground = 0, drawn = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + at + deck.size(), "%lf m, the ground below it at %lf m; drawn at %lf",
                          &top, &ground, &drawn),
              3)
        << child.text.substr(at, 160);
    std::printf("[ the tank on the bridge: deck at %.2f m, the ground below at %.2f m, drawn at %.2f m ]\n", top,
                ground, drawn);
    EXPECT_NEAR(top - ground, 5.0, 1.0) << "the tank does not stand on the bridge's deck";
    EXPECT_GT(drawn, ground + 3.0) << "the tank is drawn under the bridge";
    EXPECT_LT(drawn, top + 3.0) << "the tank is drawn high above the bridge";
    // It stays on the deck while it drives along it.
    const std::string off = "[vehDeadReckon] vehicle 6001 stands on the ground";
    child.waitFor(off, 10, at);
    EXPECT_EQ(child.text.find(off, at), std::string::npos) << "the tank left the deck: " << child.text.substr(at);
    quitProgram(child, window);
    EXPECT_EQ(child.waitExit(120), 0) << child.text.substr(at);
}

}  // namespace
