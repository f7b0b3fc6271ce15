// Another player's soldier on a moving deck, online: the test host's rifleman stands on the deck
// of the friendly launch moored at the dock, 2 m ahead of its middle (rider position 255), and
// when the launch goes out the program draws him at that place on it all the way, frame after
// frame, instead of letting him drop behind the deck between his records and jump after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program_support.h"

using namespace qx3prog;

namespace {

TEST_F(Program, AnotherPlayersSoldierStandsOnAMovingLaunchAndStaysOnItsDeck) {
    QX3_NEEDS_X();
    if (!haveTestHost()) GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    std::string why;
    const std::string window = riflemanOnline(host, child, atTheDockBesideALaunch({"-deckhand"}), env, home.path(), why);
    ASSERT_FALSE(window.empty()) << why;
    ASSERT_TRUE(host.waitFor(" comes to rest at ", 90)) << "the player did not come to rest: " << host.text;

    // The launch goes out 40 s after the player's first state, 30 m at 1.5 m/s. Each time it has
    // carried its deck hand 5 m the program tells how near and how far from the launch it drew him
    // over that stretch: at his place on the deck, 2 m from the launch's middle, all the time.
    const std::string carried = "[vehDeadReckon] the deck of vehicle 6902 carried soldier 6903 5 m; he was drawn ";
    size_t from = 0;
    for (int stretch = 0; stretch < 4; ++stretch) {
        ASSERT_TRUE(child.waitFor(carried, stretch == 0 ? 180 : 30, from))
            << "the launch did not carry its deck hand " << 5 * (stretch + 1) << " m: " << child.text.substr(from);
        const size_t at = child.text.find(carried, from);
        double nearest = 0, farthest = 0;
        ASSERT_EQ(std::sscanf(child.text.c_str() + at + carried.size(), "%lf to %lf", &nearest, &farthest), 2)
            << child.text.substr(at, 160);
        std::printf("[ stretch %d: the deck hand drawn %.3f to %.3f m from the launch ]\n", stretch, nearest, farthest);
        EXPECT_NEAR(nearest, 2.0, 0.03) << "stretch " << stretch;
        EXPECT_NEAR(farthest, 2.0, 0.03) << "stretch " << stretch;
        from = at + carried.size();
    }
    Picture riding;
    if (grabWindow(window, riding)) keepOnFailure(riding, home.path(), "deck-hand.ppm");
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
