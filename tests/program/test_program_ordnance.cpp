// Another player's ordnance reaches the game: the loopback test host injects a field-gun shell
// and a hand grenade over the demo world's start point a while after the chat login (as chat 244
// server-tracked objects); the game starts both as relayed rounds, the shell flies down and
// bursts on the ground with its explosion and scorch mark, the grenade moves as a body of the
// physics world, lands on the ground of the start view and bursts on its fuze; another shell comes
// straight down into the pond ahead, on whose water it raises its splash. No sound plays
// while the persona screen is up, outside play; once the player has spawned the tank, a shell the
// host sends beside it bursts with its explosion sound, and one sent onto it strikes its hit map.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_support.h"

namespace {

using namespace qx3prog;

TEST_F(Program, RelayedOrdnanceFliesAndBursts)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    // The demo world's start point is about (168000, 3015000); the ground there lies some 40 m up.
    // Ammunition 7 is the field gun's shell, 8 the hand grenade (the demo's "vehicles\ammo.txt").
    // The second shell falls into the pond (world 168000-169600 east, 3015200-3016000 north), 100 m
    // west of its dock. The third shell comes down 40 m east of the player's tank 4 s after its first own state, the
    // fourth onto the tank 12 s after it, from 5 m over it: the tank stands in its hangar, whose roof
    // (some 23 m up) stops a shell from higher up.
    Child host;
    ASSERT_TRUE(host.start({QX3_TESTHOST, "-authport", "0", "-gameport", "0", "-chatport", "0", "-seconds", "300",
                            "-inject", "7,168000,3015000,150,0,100,-60,20000", "-inject",
                            "8,168000,3015030,60,0,5,0,21000", "-inject",
                            "7,168700,3015600,80,0,0,-300,22000", "-injectnear", "7,40,0,30,0,0,-150,4000",
                            "-injectnear", "7,0,0,5,0,0,-150,12000"},
                           {}) &&
                host.waitFor(" s\n", 30))
        << host.text;
    const int gamePort = portAfter(host.text, "game host");
    ASSERT_GT(gamePort, 0) << host.text;

    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480", "-serverip",
                             "127.0.0.1", "-serverport", std::to_string(gamePort), "-serverotp", "1"},
                            env));
    ASSERT_TRUE(host.waitFor("chat login", 120)) << host.text << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    ASSERT_TRUE(host.waitFor("injected ordnance 8", 120)) << host.text;
    EXPECT_NE(host.text.find("injected ordnance 7 at (168000.0, 3015000.0, 150.0) moving (0.0, 100.0, -60.0) on "
                             "connection"),
              std::string::npos)
        << host.text;
    for (const char* line : {
             "[weapAmmo] relayed he_field started at (168000.0, 3015000.0, 150.0)",
             "[weapAmmo] relayed grenade_no36 started at (168000.0, 3015030.0, 60.0) as a body",
             "[weapAmmo] relayed he_field detonated on impact at",
             "[weapAmmo] relayed grenade_no36 touched ",
             "[weapAmmo] relayed grenade_no36 went off on its fuze at",
         })
        EXPECT_TRUE(child.waitFor(line, 60)) << line << "\n" << child.text;
    // The shell's burst (logged on the other stream, so in any order with the lines above): a
    // scorch mark where it struck and its explosion slot (the shell names no effect of its own; the
    // grenade's burst is its named effect).
    child.waitFor("fx: explosion slot", 60);
    EXPECT_NE(child.text.find("fx: scorch mark "), std::string::npos) << child.text;
    const size_t slot = child.text.find("fx: explosion slot ");
    ASSERT_NE(slot, std::string::npos) << child.text;
    const std::string line = child.text.substr(slot, child.text.find('\n', slot) - slot);
    EXPECT_NE(line.find(": mode 2, kind 0, 2000000 J"), std::string::npos) << line;
    EXPECT_EQ(child.text.find("[sto] relayed round"), std::string::npos) << child.text;  // none refused
    // The shell into the pond strikes its water (a ground tile of the water surface): the splash.
    EXPECT_TRUE(child.waitFor("[weapWaterImpact] the first round into water: he_field at (168700.0, 3015600.0, ", 60))
        << child.text;

    // Before any vehicle exists the ground of the loaded cells is in the physics world: the
    // grenade came to rest on it, some 40 m up, and went off there, at the height of the ground
    // it first touched (it rolls a little), not below it: a grenade that sinks through the ground
    // while it lies still goes off metres under it.
    EXPECT_NE(child.text.find("ground pieces enter the physics world"), std::string::npos) << child.text;
    auto pointAfter = [&](const std::string& head, double out[3]) {
        const size_t at = child.text.find(head);
        const size_t open = at == std::string::npos ? at : child.text.find(" at (", at);
        return open != std::string::npos &&
               std::sscanf(child.text.c_str() + open + 5, "%lf, %lf, %lf", &out[0], &out[1], &out[2]) == 3;
    };
    double touched[3] = {}, burst[3] = {};
    ASSERT_TRUE(pointAfter("[weapAmmo] relayed grenade_no36 touched ", touched)) << child.text;
    ASSERT_TRUE(pointAfter("[weapAmmo] relayed grenade_no36 went off on its fuze", burst)) << child.text;
    EXPECT_GT(touched[2], 35.0) << "the ground lies some 40 m up";
    EXPECT_GT(burst[2], touched[2] - 0.5) << "it went off below the ground it landed on";
    EXPECT_LT(burst[2], touched[2] + 1.0) << "it went off in the air";
    EXPECT_EQ(child.text.find("fx: loud sound "), std::string::npos) << "a sound outside play";

    // In play: the first persona is chosen and the tank spawned through the game host (the
    // placement flushes the effects of the start view); the shell the host then sends beside it
    // bursts with its explosion sound, which starts after its distance delay and plays.
    const std::string window = waitForWindow(child, "^QX3OL$");
    ASSERT_FALSE(window.empty()) << child.text;
    for (int i = 0; i < 20 && !host.waitFor("persona 1001 chosen", 5); ++i)
        clickDesign(window, 640, 480, 512, 180);
    ASSERT_TRUE(spawnThroughHost(child, window, 640, 480, kSpawnTank)) << child.text;
    ASSERT_TRUE(child.waitFor("[mlPlaceVehicle] placed at ", 60)) << child.text;
    // The spawn's flush takes the shell's scorch mark (pressed above) with it. (No bullet was
    // fired: the holes count says nothing here.)
    EXPECT_TRUE(child.waitFor("fx: flushed for the spawn: ", 60)) << child.text;
    {
        const size_t at = child.text.find("fx: flushed for the spawn: ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_LT(child.text.find("fx: scorch mark "), at) << "a mark before the flush";
        const std::string line = child.text.substr(at, child.text.find('\n', at) - at);
        EXPECT_NE(line.find(" holes, 0 marks"), std::string::npos) << line;
    }
    ASSERT_TRUE(host.waitFor("sent, near the player", 60)) << host.text;
    const size_t spawned = child.text.rfind("[mlPlaceVehicle] placed at ");
    // A line of the sound layer after the spawn that holds both texts.
    auto logged = [&](const std::string& a, const std::string& b) {
        for (size_t at = child.text.find(a, spawned); at != std::string::npos; at = child.text.find(a, at + 1))
            if (child.text.substr(at, child.text.find('\n', at) - at).find(b) != std::string::npos)
                return true;
        return false;
    };
    const std::string blast = "fx: loud sound sounds\\explosion_large.wav in slot ";
    child.waitUntil([&] { return logged(blast, " plays at gain "); }, 120);
    EXPECT_TRUE(logged(blast, " starts in ")) << child.text.substr(spawned);
    EXPECT_TRUE(logged(blast, " plays at gain ")) << child.text.substr(spawned);

    // The last shell comes straight down onto the tank: it strikes the tank's hit map (a damage
    // zone of its outer skin) and bursts there instead of flying through to the ground.
    size_t second = host.text.find("near the player");
    ASSERT_NE(second, std::string::npos);
    child.waitUntil([&] { return host.waitFor("near the player", 0, second + 1); }, 180);
    ASSERT_NE(host.text.find("near the player", second + 1), std::string::npos) << host.text;
    const std::string struck = "[weapAmmo] relayed he_field struck vehicle 5001 in zone ";
    child.waitUntil([&] { return child.text.find(struck, spawned) != std::string::npos; }, 120);
    const size_t strike = child.text.find(struck, spawned);
    ASSERT_NE(strike, std::string::npos) << child.text.substr(spawned);
    EXPECT_GE(std::atoi(child.text.c_str() + strike + struck.size()), 1) << child.text.substr(strike, 80);
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
