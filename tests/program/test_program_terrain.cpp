// The program started offline with the demo data: the loading screen shows while the world
// loads, then the offline screen's "Play" leaves the window to the world seen from the spawn
// point, a little above the ground and looking along it: ground below the horizon with its detail
// layer and nothing dark of the demo's shadowed post on it, the demo's flag waving beside the post, and
// its normal-mapped and relief-mapped blocks drawn by their programs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

// The loading bar's fill.
bool barGreen(const uint8_t* c) { return c[1] > 100 && c[1] > c[0] + 40 && c[1] > c[2] + 40; }


TEST_F(Program, OfflineStartShowsTheLoadingScreenThenTheTerrainFromTheSpawnPoint)
{
    QX3_NEEDS_X();
    const int width = 640, height = 480;
    // The last start took two seconds: the loading screen's bar is scaled to that.
    const std::string config = home.path() + "/config";
    ASSERT_TRUE(writeSettings(config, 27015));
    ASSERT_TRUE(addSetting(config, "app.loadtime", "long", "2000"));
    // Normal-mapped geometry through its programs.
    ASSERT_TRUE(addSetting(config, "app.normalmaps", "bool", "true"));
    Child child;
    std::string window = startOfflineWindow(child, env, width, height);
    ASSERT_FALSE(window.empty()) << child.text;

    // The loading layout: its version field, its status text, and its progress bar growing as the
    // world loads. Each stage's frame is logged once it is on the screen; at each such line the
    // program is held still while the window is read, so that the picture is that stage's frame or
    // a later one of the loading (a short loading is over in a fraction of a second). A picture
    // taken after the loading's end may show the next screen: it does not count.
    const std::string stageDrawn = " drawn, bar at ";
    const std::string finished = "[loading] finished";
    std::vector<int> bars;
    Picture loading;
    size_t seen = 0;
    auto next = [&] {
        return child.text.find(finished) != std::string::npos || child.text.find(stageDrawn, seen) != std::string::npos;
    };
    while (child.waitUntil(next, 300) && child.text.find(finished) == std::string::npos) {
        Picture p;
        ASSERT_TRUE(grabHeld(child, window, p)) << child.text;
        if (child.text.find(finished) != std::string::npos) break;
        bars.push_back(p.count(0, 0, width, height, barGreen));
        loading = p;
        seen = child.text.rfind(stageDrawn) + stageDrawn.size();
    }
    EXPECT_NE(child.text.find("[loading] version 1.29.3.255"), std::string::npos) << child.text;
    ASSERT_GE(bars.size(), 2u) << "loading frames seen\n" << child.text;
    EXPECT_EQ(loading.width, width);
    EXPECT_GT(loading.colours(0, 0, loading.width, loading.height), 4) << child.text;
    std::string grown;
    for (int bar : bars) grown += " " + std::to_string(bar);
    std::printf("[ the loading bar's green pixels, stage by stage:%s ]\n", grown.c_str());
    EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end())) << "green pixels of the bar:" << grown;
    EXPECT_GT(bars.back(), bars.front() + 20) << "the loading bar did not grow; its green pixels:" << grown;

    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    EXPECT_EQ(child.text.find("does not read"), std::string::npos) << child.text;
    // The world list's lamp, read before the sky starts, leaves slots 0 and 1 to the sun and moon.
    EXPECT_NE(child.text.find("[world] light startlamp added in slot 2"), std::string::npos) << child.text;

    // The offline screen's "Play" button closes the menu; the overlay that replaces it leaves the
    // world in view. The relief-mapped block's first draw is logged; the blocks, the ground and the
    // flag come into the picture as the cells around the spawn point stream in: the picture is
    // taken until the ground, both blocks, the shadow and the flag show (the checks below say
    // what was seen if not).
    Picture world;
    ASSERT_TRUE(playOffline(child, window, width, height, world)) << "the offline screen's menu did not go\n"
                                                                  << child.text;
    EXPECT_TRUE(child.waitFor("[shaders] relief drawn relief-mapped", 120)) << child.text;
    auto litStone = [](const uint8_t* c) { return c[0] > 110 && c[0] > c[1] + 15 && c[1] > c[2] + 20; };
    auto shadedStone = [](const uint8_t* c) { return c[0] < 70 && c[0] > c[1] + 4 && c[1] > c[2] + 4; };
    auto cloth = [](const uint8_t* c) { return c[0] > 90 && c[0] > c[1] + 50 && c[0] > c[2] + 50; };
    int x0 = 40, x1 = width - 40, y0 = height * 5 / 8, y1 = height - 60;
    const bool drawn = grabUntil(child, window, world, [&](const Picture& p) {
        return p.mean(1, x0, y0, x1, y1) > std::max(40.0, p.mean(2, x0, y0, x1, y1) + 15) &&
               p.count(530, 290, 590, 335, litStone) > 80 && p.count(530, 290, 590, 335, shadedStone) > 80 &&
               p.count(420, 220, 520, 290, cloth) > 150;
    });
    EXPECT_TRUE(drawn) << "the ground, the blocks and the flag did not all come into view";
    ASSERT_EQ(world.width, width);

    // Below the horizon: the textured ground, green over blue, with its grain and its shading.
    double red = world.mean(0, x0, y0, x1, y1), green = world.mean(1, x0, y0, x1, y1),
           blue = world.mean(2, x0, y0, x1, y1);
    EXPECT_GT(green, blue + 15) << red << " " << green << " " << blue;
    EXPECT_GT(green, 40) << red << " " << green << " " << blue;
    EXPECT_GT(world.colours(x0, y0, x1, y1), 2);
    // The top of the window is not ground: the view looks along the terrain, not down at it.
    double topGreen = world.mean(1, x0, 40, x1, height / 5), topBlue = world.mean(2, x0, 40, x1, height / 5);
    EXPECT_FALSE(topGreen > topBlue + 15 && topGreen > 40) << topGreen << " " << topBlue;

    // The demo's shadowed post stands on the ground 78 units ahead, where the view's centre line
    // meets the ground (a tree of the wood before it hides it). Its shadow is the post's own dark
    // footprint under the sun near the zenith: no wide square of shadow darkens the ground right
    // of the post's foot, which is as light as the ground farther out on either side at the same
    // distance (nearer the post on its left stand a tree and a boulder).
    const double under = world.mean(1, 335, 298, 372, 312);
    const double beside = (world.mean(1, 150, 298, 210, 312) + world.mean(1, 400, 298, 470, 312)) / 2;
    std::printf("[ the ground's green right of the post's foot %.0f, beside it %.0f ]\n", under, beside);
    EXPECT_GT(under, beside * 0.93) << under << " " << beside;

    // The stone block left of the post is drawn by the normal-mapping programs.
    EXPECT_TRUE(child.waitFor("[shaders] block drawn normal-mapped", 60)) << child.text;
    EXPECT_EQ(child.text.find("shaders: normalany"), std::string::npos);

    // The sandstone block at the right is drawn by the relief-mapping programs: its texture is one
    // even colour, and its relief map's boards, sloping up and down under the high sun, show as
    // lit and shaded bands across it.
    EXPECT_NE(child.text.find("[shaders] relief drawn relief-mapped"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("shaders: parallaxany"), std::string::npos);
    EXPECT_GT(world.count(530, 290, 590, 335, litStone), 80);
    EXPECT_GT(world.count(530, 290, 590, 335, shadedStone), 80);

    // The world list's detail layer over the green ground textures, drawn in one pass with them:
    // the near ground shows its chequer, its grey squares well darker than its light ones (the
    // ground texture's own grain stays within 15 %).
    for (const char* ground : {"clear1", "farms1", "forest1"})
        EXPECT_NE(child.text.find(std::string("[world] layer Terrain\\detail1.bmp over Terrain\\") + ground +
                                  ".bmp, type 2"),
                  std::string::npos)
            << ground;
    EXPECT_NE(child.text.find("texture layer"), std::string::npos) << child.text;
    std::vector<int> near;
    for (int y = 390; y < 475; ++y)
        for (int x = 530; x < 635; ++x)
            near.push_back(world.at(x, y)[1]);
    std::sort(near.begin(), near.end());
    const double light = near[near.size() * 9 / 10];
    const auto grey = std::count_if(near.begin(), near.end(), [&](int g) { return g < 0.75 * light; });
    EXPECT_GT(grey, long(near.size() / 4)) << "of " << near.size() << " near ground pixels, light " << light;

    // The red flag right of the post: its cloth drawn by the flag program, which waves it, so
    // that its outline changes from one moment to the next.
    EXPECT_EQ(child.text.find("shaders: flag_v.cg does not load"), std::string::npos);
    EXPECT_GT(world.count(420, 220, 520, 290, cloth), 150);
    // Taken until the outline has moved (a slow machine may draw the same moment twice).
    auto moved = [&](const Picture& later) {
        int n = 0;
        for (int y = 220; y < 290; ++y)
            for (int x = 420; x < 520; ++x)
                n += cloth(world.at(x, y)) != cloth(later.at(x, y));
        return n;
    };
    Picture later;
    grabUntil(child, window, later, [&](const Picture& p) { return p.width == width && moved(p) > 10; }, 60);
    ASSERT_EQ(later.width, width);
    EXPECT_GT(moved(later), 10) << "pixels of the flag's outline that changed within a minute";

    keepOnFailure(loading, home.path(), "terrain_loading.ppm");
    keepOnFailure(world, home.path(), "terrain_world.ppm");
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// A player's first start view, with the shadows off as a new player's settings have them: the
// demo's shadowed post leaves nothing on the ground beside it (its shadow's shape, drawn as it is
// where no shadow is made, stays inside the post): no dark red plate lies right of its foot, where
// the ground's green chequer shows.
TEST_F(Program, WithShadowsOffTheStartViewShowsNoPlateBesideThePost)
{
    QX3_NEEDS_X();
    const int width = 640, height = 480;
    const std::string config = home.path() + "/config";
    ASSERT_TRUE(writeSettings(config, 27015));
    ASSERT_TRUE(addSetting(config, "app.shadowsizeselect", "long", "0"));
    Child child;
    const std::string window = startOfflineWindow(child, env, width, height);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    Picture world;
    ASSERT_TRUE(playOffline(child, window, width, height, world)) << child.text;
    // Taken once the post's place is drawn: the flag right of it shows, and the ground there.
    auto cloth = [](const uint8_t* c) { return c[0] > 90 && c[0] > c[1] + 50 && c[0] > c[2] + 50; };
    auto darkRed = [](const uint8_t* c) { return c[0] < 80 && c[1] < 40 && c[2] < 40 && c[0] >= c[1]; };
    auto green = [](const uint8_t* c) { return c[1] > c[0] + 20 && c[1] > c[2] + 20; };
    grabUntil(child, window, world, [&](const Picture& p) {
        return p.count(420, 220, 520, 290, cloth) > 150 && p.count(330, 278, 390, 310, green) > 300;
    });
    const int plate = world.count(330, 278, 390, 310, darkRed);
    std::printf("[ dark red pixels right of the post's foot: %d ]\n", plate);
    EXPECT_GT(world.count(420, 220, 520, 290, cloth), 150) << "the flag beside the post is not drawn";
    EXPECT_LT(plate, 40) << "a dark red plate lies on the ground right of the post";
    keepOnFailure(world, home.path(), "terrain_shadows_off.ppm");
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
