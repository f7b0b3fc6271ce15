// The program started offline over the demo data in a 640 x 480 window, once for everything that
// start shows (each check runs in turn and its failure names what it checks):
// - the world's start-up loads every demo table and data file without a complaint from its reader:
//   the vehicle types, the weapon tables, ammunition and weapon types, the infantry data with its
//   weapon files and visible loadouts, the rank list, the automatic-gun file, the brigade decals,
//   the ground surfaces and the sight textures; the vehicle model's physics operations are
//   installed; the start-up passes "loading.trees" and the effects load (the fx atlas, its
//   rectangles, the surface materials and the particle effects);
// - once "Play" leaves the window to the world, from the start point:
//   - the near ground clutter of the meadows and fields stands in view below the horizon:
//     purple-flowered bushes and tufts from "clutter1.bmp", a colour the sky never shows;
//   - the trees of the demo cells stand in view, near ones in 3-D and far ones as billboards;
//   - the burning spot ahead flares up in fire puffs, an orange the sky, the terrain and the
//     buildings never show, and the shell beside it bursts;
//   - the overlay's map button opens the in-game map over the demo world: its ground icons, towns
//     and control-point flags; a click on the British flag selects its town;
// - the program quits cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "program_support.h"

using namespace qx3prog;

// Named apart: the program tests compile in batches.
namespace offlineworld {

constexpr int kWidth = 640, kHeight = 480;

// The demo data's start-up: every table and file read, nothing its readers complain of.
void checkDemoDataLoads(Child& child)
{
    // The infantry data loads last, after the loading screen has gone.
    ASSERT_TRUE(child.waitFor("visible loadouts", 600)) << child.text;
    for (const char* line : {
             "[vehmainInit] 12 vehicle types",
             "[weapon tables] 14 weapons, 7 spawn lists",
             "[weapLoadAmmoTypes] 12 ammunition types",
             "[weapLoadWeapons] 10 weapon types",
             "[fpFPSLoadData] vehicles\\ground\\groundman\\fpsData.txt: ",
             "11 weapon files named",
             "visloadouts.xml: read, 4 visible loadouts",
             "[persLoadSettings] 5 rank levels loaded",
             "[gameloopInit] vehicle physics: the vehicle model",
             "ground surfaces",
             "[autogunInit] vehicles\\autogun.txt: 2 gun entries",
             "[decals] 3 brigades with unit markings, 3 personal textures",
             "[persSightInit] gun sight textures loaded",
             "[persBlackoutInit] frame copy ",
         })
        EXPECT_NE(child.text.find(line), std::string::npos) << line << "\n" << child.text;
    for (const char* complaint : {"[vehLoadTypes]", "[vehExpandTypes]", "[weapLoadWeaponLists]", "is missing",
                                  "skipped", "did not load", "fpsData.txt cannot be read", "[fpFPSLoadWeaponFile]",
                                  "[fpFPSSetWeaponType]", "[persRankLoad]", "[vehdecalInit]", "[XMLLoader]",
                                  "no ground-surface table", "none installed", "[weapAmmoInit]", "[physicsInit]",
                                  "[persSightInit] scope texture", "layout: ",
                                  // Every model, face and patch the soldier tables name is shipped.
                                  "failed to load model", "ERROR finding", "ERROR too many faces", "does not load",
                                  // Every texture asked for at start-up is shipped.
                                  "cannot find texture file"})
        EXPECT_EQ(child.text.find(complaint), std::string::npos) << complaint << "\n" << child.text;
    // The ground clutter's texture, the tree kinds and the effects' sprites.
    EXPECT_EQ(child.text.find("\"clutter1.bmp\" is missing"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("[ml] "), std::string::npos) << child.text;  // the surface table read
    EXPECT_NE(child.text.find("[loading] loading.trees"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("tree: "), std::string::npos) << child.text;  // every kind loaded
    EXPECT_NE(child.text.find("fx: 64 atlas rectangles, 4 surface materials"), std::string::npos) << child.text;
    EXPECT_NE(child.text.find("fx: 41 particle effects, 4 particle rectangles"), std::string::npos) << child.text;
    EXPECT_NE(child.text.find("fx: 2 burning spots"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("sprites1.bmp does not load"), std::string::npos) << child.text;
}

// Pixels of the rectangle that are purple: red and blue well above green (the lit flowers come
// out near (120, 40, 105); grass, fields, water and sky all have more green than red or blue).
bool purple(const uint8_t* c) { return c[0] > 60 && c[2] > 60 && c[1] * 10 < c[0] * 6 && c[1] * 10 < c[2] * 6; }

// The near clutter below the horizon.
void checkNearClutter(Child& child, const std::string& window, const std::string& folder)
{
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
    Picture world;
    grabUntil(child, window, world, [&](const Picture& p) {
        return p.width == kWidth && p.count(0, kHeight / 2, kWidth, kHeight, purple) > 60;
    });
    ASSERT_EQ(world.width, kWidth);
    const int below = world.count(0, kHeight / 2, kWidth, kHeight, purple);
    const int above = world.count(0, 0, kWidth, kHeight / 3, purple);
    EXPECT_GT(below, 60) << "above the horizon " << above;
    EXPECT_LT(above, 20) << "below the horizon " << below;
    keepOnFailure(world, folder, "clutter_world.ppm");
}

// Pixels of the rectangle that are dark and greener than blue: tree crowns and needles in
// shade, which neither the sky nor the sunlit ground shows.
bool crown(const uint8_t* c) { return c[1] > c[2] + 8 && c[1] < 110 && c[0] < c[1]; }

// The demo trees around the start point.
void checkTrees(Child& child, const std::string& window, const std::string& folder)
{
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
    Picture world;
    grabUntil(child, window, world, [&](const Picture& p) {
        return p.width == kWidth && p.count(0, 0, kWidth, kHeight, crown) > 400;
    });
    ASSERT_EQ(world.width, kWidth);
    EXPECT_GT(world.count(0, 0, kWidth, kHeight, crown), 400) << "dark green pixels of tree crowns";
    keepOnFailure(world, folder, "trees_world.ppm");
}

// The spot stands in the middle of the start view, a little below the horizon.
constexpr int kSpotX0 = kWidth / 3, kSpotX1 = 2 * kWidth / 3, kSpotY0 = kHeight / 4, kSpotY1 = 3 * kHeight / 4;

// The burning spot ahead and the shell beside it; `menu` is the window before "Play".
void checkBurningSpot(Child& child, const std::string& window, const std::string& folder, const Picture& menu)
{
    // The puffs need the game clock to run a few flare-ups before they have grown.
    Picture world;
    grabUntil(child, window, world,
              [&](const Picture& p) { return p.count(kSpotX0, kSpotY0, kSpotX1, kSpotY1, fireOrange) > 100; });
    const int orange = world.count(kSpotX0, kSpotY0, kSpotX1, kSpotY1, fireOrange);
    EXPECT_GT(orange, 100) << child.text.substr(child.text.size() > 4000 ? child.text.size() - 4000 : 0);
    // Nothing of that colour there before the world came into view.
    EXPECT_LT(menu.count(kSpotX0, kSpotY0, kSpotX1, kSpotY1, fireOrange), 20);
    // And the fire is the only thing of that colour in the view.
    EXPECT_LT(world.count(0, 0, kWidth, kHeight, fireOrange), orange + 40);
    // Before any spawn the shell beside the farm already bursts with its named effect (its sound
    // and the builder's burst wait for play).
    EXPECT_TRUE(child.waitFor("fx: a burning spot sets off \"he_small\" (particles) outside play", 60)) << child.text;
    EXPECT_EQ(child.text.find("sets off \"he_small\" (particles) in play"), std::string::npos) << child.text;
    keepOnFailure(world, folder, "fx_world.ppm");
}

// The in-game map's view in the 640 x 480 window: 800 x 600 at (112, 84) from the bottom-left of
// the 1024 x 768 design screen.
constexpr int kMapX0 = 112 * 640 / 1024, kMapX1 = (112 + 800) * 640 / 1024;
constexpr int kMapY0 = (768 - 84 - 600) * 480 / 768, kMapY1 = (768 - 84) * 480 / 768;

int countPixels(const Picture& p, const std::function<bool(int r, int g, int b)>& match)
{
    int n = 0;
    for (int y = kMapY0; y < kMapY1 && y < p.height; ++y)
        for (int x = kMapX0; x < kMapX1 && x < p.width; ++x) {
            const uint8_t* c = p.at(x, y);
            n += match(c[0], c[1], c[2]) ? 1 : 0;
        }
    return n;
}

// The offline overlay's map button: 120 x 32 with its right edge at 880 and its top at 756.
void mapButton(const std::string& window) { clickAt(window, 820 * 640 / 1024, (768 - 756 + 16) * 480 / 768); }

// The demo ground's farm, clear and forest icons: green above red and blue.
bool ground(int r, int g, int b) { return g > r + 15 && g > b + 30 && g > 90; }
// The water icon of the supercells without a terrain file.
bool water(int r, int g, int b) { return b > 160 && r < 70 && g > 60 && g < 120; }
// The British control point's flag.
bool britishFlag(int r, int g, int b) { return r > 170 && g < 70 && b < 70; }
// Town names: side 1's light blue and side 2's orange.
bool sideOneName(int r, int g, int b) { return b > g && g > r + 30 && b > 170 && r > 100; }
bool sideTwoName(int r, int g, int b) { return r > g + 20 && g > b + 20 && r > 150; }


// The map button (the map key's action; game keys reach the input mapping only once a vehicle is
// entered) opens the in-game map over the demo world: its ground icons, towns and control-point
// flags; a click on a flag selects its town. `before` is the window before "Play".
void checkMap(Child& child, const std::string& window, const std::string& folder, const Picture& before)
{
    EXPECT_LT(countPixels(before, ground), 1000);  // no map yet

    // The map draws from the next frames on, its supercells loading in the background. On a busy
    // machine a click can be missed: when no map shows after a while, the map button is given again.
    Picture picture;
    bool shown = false;
    for (int round = 0; round < 5 && !shown; ++round) {
        mapButton(window);
        shown = grabUntil(child, window, picture, [](const Picture& p) {
            return countPixels(p, ground) > 20000 && countPixels(p, britishFlag) > 0;
        }, 30);
    }
    const int groundPixels = countPixels(picture, ground), waterPixels = countPixels(picture, water);
    const int flagPixels = countPixels(picture, britishFlag);
    const int names1 = countPixels(picture, sideOneName), names2 = countPixels(picture, sideTwoName);
    // The demo world's nine supercells of farms, fields and woods, the sea of the squares without
    // terrain files around them, the two towns' labels (one of each side) and a British flag.
    EXPECT_GT(groundPixels, 20000);
    EXPECT_GT(waterPixels, 5000);
    EXPECT_GT(flagPixels, 3);
    EXPECT_GT(names1, 3);
    EXPECT_GT(names2, 3);
    EXPECT_GT(picture.colours(kMapX0, kMapY0, kMapX1, kMapY1), 12);
    keepOnFailure(picture, folder, "map.ppm");
    EXPECT_EQ(child.text.find("is not a usable cell file"), std::string::npos) << child.text;

    // A click on the British town's flag: the layout's script names the town in the log.
    int fx = -1, fy = -1;
    for (int y = kMapY0; y < kMapY1 && fx < 0 && y < picture.height; ++y)
        for (int x = kMapX0; x < kMapX1 && x < picture.width; ++x) {
            const uint8_t* c = picture.at(x, y);
            if (britishFlag(c[0], c[1], c[2])) {
                fx = x;
                fy = y;
                break;
            }
        }
    ASSERT_GE(fx, 0);
    int sx = 0, sy = 0, n = 0;  // the middle of that flag
    for (int y = fy; y < fy + 12 && y < picture.height; ++y)
        for (int x = std::max(0, fx - 12); x < fx + 12 && x < picture.width; ++x) {
            const uint8_t* c = picture.at(x, y);
            if (britishFlag(c[0], c[1], c[2])) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    clickAt(window, sx / n, sy / n);
    EXPECT_TRUE(child.waitFor("[map] selected ", 20)) << child.text;

    // The button again hides it (the interface's tests check the hiding; the frame keeps its
    // last pixels where nothing else draws, so the picture is not asked).
    mapButton(window);
}

}  // namespace offlineworld

using namespace offlineworld;

TEST_F(Program, OfflineStartLoadsTheDemoDataAndShowsTheWorldAndItsMap)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kWidth, kHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    {
        SCOPED_TRACE("the demo data loads without a complaint");
        checkDemoDataLoads(child);
    }

    Picture menu;
    ASSERT_TRUE(grabWindow(window, menu));
    Picture world;
    ASSERT_TRUE(playOffline(child, window, kWidth, kHeight, world)) << "the offline screen's menu did not go\n"
                                                                    << child.text;
    {
        SCOPED_TRACE("the near clutter stands below the horizon");
        checkNearClutter(child, window, home.path());
    }
    {
        SCOPED_TRACE("the demo trees stand in view");
        checkTrees(child, window, home.path());
    }
    {
        SCOPED_TRACE("the burning spot ahead flares up");
        checkBurningSpot(child, window, home.path(), menu);
    }
    {
        SCOPED_TRACE("the map shows the demo world with its towns");
        checkMap(child, window, home.path(), menu);
    }
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}
