// The program offline over the demo world: the effects start with the world (the fx atlas, its
// rectangles, the surface materials and the particle effects load), and once "Play" leaves the
// window to the world the burning spot ahead of the start point flares up in fire puffs, an orange
// the sky, the terrain and the buildings never show, and the shell beside it bursts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_support.h"

namespace {

using namespace qx3prog;

// Fire orange: red high, green well below red but not dark, blue low.
bool fireColour(const uint8_t* c)
{
    return c[0] > 150 && c[1] * 10 > c[0] * 4 && c[1] * 10 < c[0] * 8 && c[2] * 10 < c[0] * 4;
}

TEST_F(Program, OfflineStartShowsTheBurningSpotAhead)
{
    QX3_NEEDS_X();
    const int width = 640, height = 480;
    Child child;
    std::string window = startOfflineWindow(child, env, width, height);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    EXPECT_NE(child.text.find("fx: 64 atlas rectangles, 4 surface materials"), std::string::npos) << child.text;
    EXPECT_NE(child.text.find("fx: 40 particle effects, 4 particle rectangles"), std::string::npos) << child.text;
    EXPECT_NE(child.text.find("fx: 2 burning spots"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("sprites1.bmp does not load"), std::string::npos) << child.text;

    // The spot stands in the middle of the start view, a little below the horizon.
    const int x0 = width / 3, x1 = 2 * width / 3, y0 = height / 4, y1 = 3 * height / 4;
    Picture menu;
    ASSERT_TRUE(grabWindow(window, menu));
    Picture world;
    ASSERT_TRUE(playOffline(child, window, width, height, world)) << "the offline screen's menu did not go\n"
                                                                  << child.text;
    // The puffs need the game clock to run a few flare-ups before they have grown.
    grabUntil(child, window, world, [&](const Picture& p) { return p.count(x0, y0, x1, y1, fireColour) > 100; });
    const int orange = world.count(x0, y0, x1, y1, fireColour);
    EXPECT_GT(orange, 100) << child.text.substr(child.text.size() > 4000 ? child.text.size() - 4000 : 0);
    // Nothing of that colour there before the world came into view.
    EXPECT_LT(menu.count(x0, y0, x1, y1, fireColour), 20);
    // And the fire is the only thing of that colour in the view.
    EXPECT_LT(world.count(0, 0, width, height, fireColour), orange + 40);
    // Before any spawn the shell beside the farm already bursts with its named effect (its sound
    // and the builder's burst wait for play).
    EXPECT_TRUE(child.waitFor("fx: a burning spot sets off \"he_small\" (particles) outside play", 60)) << child.text;
    EXPECT_EQ(child.text.find("sets off \"he_small\" (particles) in play"), std::string::npos) << child.text;
    keepOnFailure(world, home.path(), "fx_world.ppm");
    if (std::getenv("QX3_KEEP_PICTURES"))
        world.save(home.path() + "/../fx_world.ppm");
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
