// Another player's ordnance reaches the game: the loopback test host injects a field-gun shell
// and a hand grenade over the demo world's start point a while after the chat login (as chat 244
// server-tracked objects); the game starts both as relayed rounds, the shell flies down and
// bursts on the ground with its explosion and scorch mark, the grenade moves as a body of the
// physics world and bursts on its fuze. (No sound plays while the persona screen is up, outside
// play: the round tests hear the relayed shell's burst.)
#include <gtest/gtest.h>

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
    Child host;
    ASSERT_TRUE(host.start({QX3_TESTHOST, "-authport", "0", "-gameport", "0", "-chatport", "0", "-seconds", "300",
                            "-inject", "7,168000,3015000,150,0,100,-60,20000", "-inject",
                            "8,168000,3015030,60,0,5,0,21000"},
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
             "[weapAmmo] relayed grenade_no36 went off on its fuze at",
         })
        EXPECT_TRUE(child.waitFor(line, 60)) << line << "\n" << child.text;
    // The shell's burst (logged on the other stream, so in any order with the lines above): a
    // scorch mark where it struck and its explosion slot (the shell names no effect of its own; the
    // grenade's burst is its named effect).
    child.waitFor("fx: explosion slot", 10);
    EXPECT_NE(child.text.find("fx: scorch mark "), std::string::npos) << child.text;
    const size_t slot = child.text.find("fx: explosion slot ");
    ASSERT_NE(slot, std::string::npos) << child.text;
    const std::string line = child.text.substr(slot, child.text.find('\n', slot) - slot);
    EXPECT_NE(line.find(": mode 2, kind 0, 2000000 J"), std::string::npos) << line;

    EXPECT_EQ(child.text.find("[sto] relayed round"), std::string::npos) << child.text;  // none refused
}

}  // namespace
