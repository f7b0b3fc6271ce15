// The program started offline over the demo data loads the demo rank list at the game loop's
// start-up and quits cleanly with the persona in place.
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"

using namespace qx3prog;

namespace {

TEST_F(Program, OfflineStartLoadsTheDemoRankList) {
    QX3_NEEDS_X();
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480"}, env));
    const std::string window = startOffline(child);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[persLoadSettings] 5 rank levels loaded", 600)) << child.text;
    EXPECT_EQ(child.text.find("[persRankLoad]"), std::string::npos) << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
