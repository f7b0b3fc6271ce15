// The program started offline with the demo data: the start-up passes "loading.trees", and once
// the offline screen's "Play" leaves the window to the world, the trees of the demo cells stand
// in view from the spawn point, near ones in 3-D and far ones as billboards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_support.h"

namespace {

using namespace qx3prog;

// Pixels of the rectangle that are dark and greener than blue: tree crowns and needles in
// shade, which neither the sky nor the sunlit ground shows.
bool crown(const uint8_t* c) { return c[1] > c[2] + 8 && c[1] < 110 && c[0] < c[1]; }

TEST_F(Program, OfflineStartShowsTheDemoTrees)
{
    QX3_NEEDS_X();
    const int width = 640, height = 480;
    Child child;
    std::string window = startOfflineWindow(child, env, width, height);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] loading.trees", 300)) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    EXPECT_EQ(child.text.find("tree: "), std::string::npos) << child.text;  // every kind loaded

    Picture world;
    ASSERT_TRUE(playOffline(child, window, width, height, world)) << "the offline screen's menu did not go\n"
                                                                  << child.text;
    // The first re-cull that found trees reports what it keeps: both 3-D trees and billboards;
    // the placement's line follows it.
    ASSERT_TRUE(child.waitFor("TREES: Displayable", 60)) << child.text;
    size_t at = child.text.find("TREES: Displayable");
    EXPECT_TRUE(child.waitFor("TREES: ", 30, at + 1)) << child.text.substr(at);
    unsigned live = 0, drawn = 0, threeD = 0, twoD = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + at, "TREES: Displayable %u Drawn %u 3D = %u 2D = %u", &live,
                          &drawn, &threeD, &twoD),
              4)
        << child.text.substr(at, 120);
    EXPECT_GT(live, 100u);
    EXPECT_GT(threeD, 0u);
    EXPECT_GT(twoD, 0u);
    // The placement's trees: on the placeholders and in the forests of the demo cells.
    at = child.text.find("TREES: ", at + 1);
    ASSERT_NE(at, std::string::npos) << child.text;
    int placeholders = 0, forests = 0, alone = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + at, "TREES: %d on placeholders, %d in forests, %d", &placeholders,
                          &forests, &alone),
              3)
        << child.text.substr(at, 120);
    EXPECT_GT(placeholders, 0) << child.text.substr(at, 120);
    EXPECT_GT(forests, 0);
    EXPECT_EQ(alone, 0);  // the demo's ground clutter grows no trees: every tree has its object
    EXPECT_EQ(unsigned(placeholders + forests + alone), live);

    // The trees come into the picture as they are drawn.
    grabUntil(child, window, world, [&](const Picture& p) {
        return p.width == width && p.count(0, 0, width, height, crown) > 400;
    });
    ASSERT_EQ(world.width, width);
    EXPECT_GT(world.count(0, 0, width, height, crown), 400) << "dark green pixels of tree crowns";
    if (::testing::Test::HasFailure() || std::getenv("QX3_KEEP_PICTURES"))
        world.save(home.path() + "/../trees_world.ppm");
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
