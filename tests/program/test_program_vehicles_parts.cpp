// The player's vehicle as a person meets it: the exit key's question and the end of the program with
// a vehicle still in the world; a vehicle whose spawn point cannot be found; the burnt-out tank's
// wreck and where it may stay.
#include <unistd.h>

#include <algorithm>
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
    auto rust = [](const uint8_t* c) { return c[0] > c[1] + 30 && c[0] > c[2] + 40; };
    int best = 0;
    Picture picture;
    // The death view's frames after the wreck's log line show it.
    grabUntil(child, window, picture, [&](const Picture& p) {
        best = std::max(best, p.count(3 * p.width / 8, 3 * p.height / 8, 5 * p.width / 8, 5 * p.height / 8, rust));
        return best >= 1000;
    }, 60);
    keepOnFailure(picture, home.path(), "parts-wreck.ppm");
    std::printf("[ the death view: %d rust pixels in the middle of the picture ]\n", best);
    EXPECT_GE(best, 1000) << "the wreck is not drawn in the middle of the death view";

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
