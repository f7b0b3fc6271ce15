// Where the offline screen sends the player: its town menu picks a town and nothing else, however
// long the person reads it first; and the own vehicle is drawn where it enters the world, at the
// training ground (no town chosen, the ground there covered in the radial clutter's grass) as at
// the first town.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "program_support.h"

using namespace qx3prog;

namespace {

// The spawn panel's "..." button (28 x 28 at (182, 370) of the panel at (20, 200) of the design
// screen) and the town menu's item n (20 high, drawn downwards from (5, 325) of the panel).
constexpr int kMenuButtonX = 20 + 182 + 14, kMenuButtonY = 768 - (200 + 370 + 14);
int itemY(int n) { return 768 - (200 + 325 + 20) + 20 * n + 10; }

// Whether the town menu shows: its items' light grey (#d8d8d8, lighter than the vehicle buttons
// under them) fills much of its first two rows.
bool menuShown(const Picture& p) {
    const int x0 = (20 + 5) * p.width / 1024, x1 = (20 + 5 + 50) * p.width / 1024;
    const int y0 = (itemY(0) - 7) * p.height / 768, y1 = (itemY(1) + 7) * p.height / 768;
    const int grey = p.count(x0, y0, x1, y1, [](const uint8_t* c) {
        return std::abs(c[0] - 216) <= 4 && std::abs(c[1] - 216) <= 4 && std::abs(c[2] - 216) <= 4;
    });
    return grey > (x1 - x0) * (y1 - y0) / 4;
}

// The tank's paint, told from the training ground's grass, which is greener than it is red (the
// paint's green is within a little of its red).
bool paintNotGrass(const uint8_t* p) { return tankPaint(p) && p[1] < p[0] + 15; }

// The range wall's whitewash: light, a little yellow (clouds are as blue as they are red).
bool whitewash(const uint8_t* p) { return p[0] > 215 && p[1] > 205 && p[2] > 150 && p[0] > p[2] + 15; }

// Whitewashed pixels in the middle of the picture, where the outside camera looks at the vehicle.
int whitewashInMiddle(const Picture& p) {
    const int w = p.width, h = p.height;
    return p.count(w / 2 - 120, h / 2 - 60, w / 2 + 120, h / 2 + 60, whitewash);
}

// The right end of the HUD title's dark letters (its caption at (12, 12) of the design screen,
// 400 wide, over the sky), counted from the caption's left edge; 0 when no letter is drawn.
bool titleInk(const uint8_t* p) { return p[0] < 90 && p[1] < 90 && p[2] < 90; }
int titleInkWidth(const Picture& p) {
    const int x0 = 12 * p.width / 1024, x1 = 412 * p.width / 1024, y0 = 8 * p.height / 768, y1 = 40 * p.height / 768;
    int right = 0;
    for (int x = x0; x < x1; ++x)
        if (p.count(x, y0, x + 1, y1, titleInk) > 0) right = x - x0 + 1;
    return right;
}

// Spawns a vehicle from the offline screen (its town chosen before), waits for the HUD and its
// title naming `title`, turns to the outside view (F9) and takes the picture once the middle,
// behind which the outside camera stands, shows what `seen` looks for.
Picture seenFromOutside(Child& child, const std::string& window, int vehicle, const std::string& placed,
                        const std::string& title, const std::function<bool(const Picture&)>& seen) {
    const size_t from = child.text.size();
    Picture outside;
    EXPECT_TRUE(spawnOffline(child, window, kWindowWidth, kWindowHeight, vehicle)) << child.text.substr(from);
    EXPECT_TRUE(child.waitFor(placed, 120, from)) << placed << "\n" << child.text.substr(from);
    EXPECT_TRUE(child.waitFor("[hud] shown in play", 120, from)) << child.text.substr(from);
    EXPECT_TRUE(child.waitFor("[hud] title: " + title + "\n", 10, from)) << child.text.substr(from);
    EXPECT_TRUE(pressUntil(child, window, "F9", "[persEnterExternalView] external view")) << child.text.substr(from);
    grabUntil(child, window, outside, seen, 60);
    return outside;
}

// Spawns the tank and looks from outside for its olive paint in the middle of the picture: no
// whitewashed range wall stands between (at the town the tank enters its hangar at a place of its
// own, away from the soldiers' table and wall). The picture, for the title's checks.
Picture checkTankSeenFromOutside(Child& child, const std::string& window, const std::string& folder,
                                 const char* where, const std::string& placed, const std::string& title) {
    auto paintInMiddle = [](const Picture& p) {
        const int w = p.width, h = p.height;
        return p.count(w / 2 - 120, h / 2 - 60, w / 2 + 120, h / 2 + 60, paintNotGrass);
    };
    const Picture outside = seenFromOutside(child, window, kSpawnTank, placed, title,
                                            [&](const Picture& p) { return paintInMiddle(p) > 240 * 120 / 10; });
    EXPECT_GT(paintInMiddle(outside), 240 * 120 / 10) << "the own tank is not drawn " << where;
    EXPECT_LT(whitewashInMiddle(outside), 240 * 120 / 50) << "a whitewashed wall stands over the tank " << where;
    keepOnFailure(outside, folder, (std::string("tank-outside-") + where + ".ppm").c_str());
    EXPECT_TRUE(pressUntil(child, window, "F9", "[persSelectCrewView] back to the crew view")) << child.text;
    return outside;
}

// The program started offline, its world loaded and the offline screen's vehicle buttons made.
void startAtOfflineScreen(Child& child, const std::vector<std::string>& env, std::string* window) {
    *window = startOfflineWindow(child, env, kWindowWidth, kWindowHeight);
    ASSERT_FALSE(window->empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    ASSERT_TRUE(child.waitFor(" vehicle types: ", 60)) << child.text;
}

}  // namespace

// The town menu opened and read for longer than a menu once stayed open untouched (5.5 s): it is
// still there, and its second item chooses Brecken; the click spawns nothing (the vehicle button
// under the item never sees it) and closes the menu. Opened again, its last item, after the
// towns, chooses the default spawn point, as stepping the town button past the last town does.
TEST_F(Program, TheTownMenuWaitsForTheChoiceAndItsItemTakesTheClickAlone) {
    QX3_NEEDS_X();
    Child child;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startAtOfflineScreen(child, env, &window));
    Picture open, closed;
    const std::string opened = "[spawn] town menu of ";
    ASSERT_TRUE(clickDesignUntil(child, window, kWindowWidth, kWindowHeight, kMenuButtonX, kMenuButtonY, opened))
        << child.text;
    // The person reads it for 8 s with the pointer still on the "..." button: once drawn, it shows
    // in every picture of that time.
    ASSERT_TRUE(grabUntil(child, window, open, menuShown, 30)) << "the menu is not drawn";
    const auto start = std::chrono::steady_clock::now();
    bool vanished = false;
    grabUntil(
        child, window, open,
        [&](const Picture& p) {
            vanished = !menuShown(p);
            return vanished || std::chrono::steady_clock::now() - start > std::chrono::seconds(8);
        },
        30);
    keepOnFailure(open, home.path(), "town-menu-read.ppm");
    ASSERT_FALSE(vanished) << "the menu closed while the person was reading it";
    // Its second item, over the second vehicle button.
    const size_t clicked = child.text.size();
    const std::string chosen = "[spawn] town Brecken chosen";
    clickDesign(window, kWindowWidth, kWindowHeight, 20 + 5 + 25, itemY(1));
    EXPECT_TRUE(child.waitFor(chosen, 20, clicked)) << child.text.substr(clicked);
    // Once the menu is gone from the picture (the click has been handled), nothing has spawned.
    EXPECT_TRUE(grabUntil(child, window, closed, [](const Picture& p) { return !menuShown(p); }, 30));
    keepOnFailure(closed, home.path(), "town-menu-chosen.ppm");
    EXPECT_EQ(child.text.find("[spawn] vehicle type ", clicked), std::string::npos) << child.text.substr(clicked);
    EXPECT_FALSE(child.text.find("[hud] shown in play", clicked) != std::string::npos) << child.text.substr(clicked);
    // The third item, after the demo's two towns: the training ground.
    const size_t again = child.text.size();
    ASSERT_TRUE(clickDesignUntil(child, window, kWindowWidth, kWindowHeight, kMenuButtonX, kMenuButtonY,
                                 "[spawn] town menu of 2 towns and the default spawn point"))
        << child.text.substr(again);
    ASSERT_TRUE(grabUntil(child, window, open, menuShown, 30)) << "the menu is not drawn again";
    const size_t third = child.text.size();
    clickDesign(window, kWindowWidth, kWindowHeight, 20 + 5 + 25, itemY(2));
    EXPECT_TRUE(child.waitFor("[spawn] no town chosen: the default spawn point", 20, third)) << child.text.substr(third);
    EXPECT_TRUE(grabUntil(child, window, closed, [](const Picture& p) { return !menuShown(p); }, 30));
    EXPECT_EQ(child.text.find("[spawn] vehicle type ", third), std::string::npos) << child.text.substr(third);
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// The tank spawned without a town stands in the training ground's hangar for ground vehicles, the
// radial clutter's grass on the ground around it: the outside view shows it, as it does at the
// first town's hangar. The HUD's title names where the tank is: the training ground, then the
// town (a name a third as long, its letters ending well left of the training ground's).
TEST_F(Program, TheOwnTankIsDrawnAtTheTrainingGroundAndAtTheTown) {
    QX3_NEEDS_X();
    Child child;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startAtOfflineScreen(child, env, &window));
    ASSERT_TRUE(stepTownUntil(child, window, "[spawn] no town chosen: the default spawn point")) << child.text;
    const Picture ground = checkTankSeenFromOutside(child, window, home.path(), "at-the-training-ground",
                                                    "spawn object 289 of cell -25, 281, on its spawn point",
                                                    "Offline training ground");
    ASSERT_TRUE(backToOfflineScreen(child, window)) << child.text;
    ASSERT_TRUE(stepTownUntil(child, window, "[spawn] town Ashford chosen")) << child.text;
    const Picture town = checkTankSeenFromOutside(child, window, home.path(), "at-Ashford",
                                                  "spawn object 20 of cell 13, 235", "Ashford");
    const int groundTitle = titleInkWidth(ground), townTitle = titleInkWidth(town);
    std::printf("[ the title's letters: %d pixels at the training ground, %d at Ashford ]\n", groundTitle, townTitle);
    EXPECT_GT(townTitle, 0) << "no title at Ashford";
    EXPECT_LT(townTitle * 5, groundTitle * 3) << "the title at Ashford is as long as the training ground's";
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// At the second town each kind of ground vehicle enters the hangar at a spawn point of its own,
// none of them the soldiers' before the capture table and the range wall: the lorry at the
// fourth, the towed gun at the fifth (the tank's first is checked at the first town above). Seen
// from outside, each stands in the open, with no whitewashed wall over it; the title names the
// town.
TEST_F(Program, EachKindOfGroundVehicleEntersTheTownsHangarAtAPlaceOfItsOwn) {
    QX3_NEEDS_X();
    Child child;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startAtOfflineScreen(child, env, &window));
    ASSERT_TRUE(stepTownUntil(child, window, "[spawn] town Brecken chosen")) << child.text;
    const struct {
        int vehicle;
        const char* point;
        const char* name;
    } kinds[] = {{kSpawnLorry, "spawn4", "lorry"}, {kSpawnGun, "spawn5", "towed-gun"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const size_t from = child.text.size();
        // The vehicle's paint (olive or sand, never the sky's blue nor the grass's green) in the middle.
        auto vehicle = [](const Picture& p) {
            const int w = p.width, h = p.height;
            return p.count(w / 2 - 120, h / 2 - 60, w / 2 + 120, h / 2 + 60, [](const uint8_t* c) {
                return c[0] > 60 && c[0] + 5 >= c[1] && c[2] + 20 < c[0];
            }) > 240 * 120 / 20;
        };
        const Picture outside = seenFromOutside(child, window, k.vehicle, "spawn object 20 of cell 14, 236", "Brecken",
                                                vehicle);
        const std::string point = "id=20: spawn point \"" + std::string(k.point) + "\" chosen for its identity";
        EXPECT_NE(child.text.find(point, from), std::string::npos) << child.text.substr(from);
        EXPECT_TRUE(vehicle(outside)) << "the " << k.name << " is not drawn in the middle";
        EXPECT_LT(whitewashInMiddle(outside), 240 * 120 / 50) << "a whitewashed wall stands over the " << k.name;
        EXPECT_GT(titleInkWidth(outside), 0) << "no title";
        keepOnFailure(outside, home.path(), (std::string(k.name) + "-outside-at-Brecken.ppm").c_str());
        EXPECT_TRUE(pressUntil(child, window, "F9", "[persSelectCrewView] back to the crew view")) << child.text;
        ASSERT_TRUE(backToOfflineScreen(child, window)) << child.text.substr(from);
    }
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}
