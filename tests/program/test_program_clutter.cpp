// The program offline over the demo world: once "Play" leaves the window to the world, the near
// ground clutter of the meadows and fields around the start point stands in view below the
// horizon: purple-flowered bushes and tufts from "clutter1.bmp", a colour the sky never shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_support.h"

namespace {

using namespace qx3prog;

// Pixels of the rectangle that are purple: red and blue well above green (the lit flowers come
// out near (120, 40, 105); grass, fields, water and sky all have more green than red or blue).
bool purple(const uint8_t* c) { return c[0] > 60 && c[2] > 60 && c[1] * 10 < c[0] * 6 && c[1] * 10 < c[2] * 6; }

TEST_F(Program, OfflineStartShowsNearClutterBelowTheHorizon)
{
    QX3_NEEDS_X();
    const int width = 640, height = 480;
    Child child;
    std::string window = startOfflineWindow(child, env, width, height);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    EXPECT_EQ(child.text.find("\"clutter1.bmp\" is missing"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("[ml] "), std::string::npos) << child.text;  // the surface table read

    Picture world;
    ASSERT_TRUE(playOffline(child, window, width, height, world)) << "the offline screen's menu did not go\n"
                                                                  << child.text;
    // The first re-cull that finds clutter in view reports what it draws.
    ASSERT_TRUE(child.waitFor("[Clutter] near clutter in view:", 60)) << child.text;
    size_t at = child.text.find("[Clutter] near clutter in view:");
    int sprites = 0, models = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + at, "[Clutter] near clutter in view: %d sprites, %d models", &sprites,
                          &models),
              2)
        << child.text.substr(at, 120);
    EXPECT_GT(sprites + models, 20);

    // The clutter comes into the picture with the frames after the re-cull.
    grabUntil(child, window, world, [&](const Picture& p) {
        return p.width == width && p.count(0, height / 2, width, height, purple) > 60;
    });
    ASSERT_EQ(world.width, width);
    const int below = world.count(0, height / 2, width, height, purple);
    const int above = world.count(0, 0, width, height / 3, purple);
    EXPECT_GT(below, 60) << "above the horizon " << above;
    EXPECT_LT(above, 20) << "below the horizon " << below;
    if (::testing::Test::HasFailure() || std::getenv("QX3_KEEP_PICTURES"))
        world.save(home.path() + "/../clutter_world.ppm");
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
