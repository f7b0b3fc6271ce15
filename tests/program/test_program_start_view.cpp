// The offline screen's "Play" shows the world from the start point, the fields west of the first
// town, every time: fresh, and again after a spawn anywhere (the training ground, hundreds of
// kilometres away, or either town) and back: the sky above, the ground below and the burning spot
// ahead with its fire, whose shell bursts again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_support.h"

using namespace qx3prog;

// Named apart: the program tests compile in batches.
namespace startview {

// The clear sky's light blue: blue well over red, not dark (the offline screen's panels are a
// deep blue, its buttons grey).
bool skyBlue(const uint8_t* c) { return c[2] > 170 && c[2] > c[0] + 25 && c[0] > 90 && c[1] > 130; }

// What a picture of the start view holds, in the parts of the window where each thing stands.
struct StartView {
    int sky = 0;     // the top eighth, left of the HUD's buttons
    int ground = 0;  // the bottom quarter: the meadows' and fields' greens
    int fire = 0;    // the middle: the burning spot's orange
};
StartView startViewOf(const Picture& p)
{
    const int w = p.width, h = p.height;
    StartView v;
    v.sky = p.count(0, h / 16, w / 2, h / 8, skyBlue);
    v.ground = p.count(0, h * 3 / 4, w, h, [](const uint8_t* c) { return c[1] > c[0] + 10 && c[1] > c[2] + 20; });
    v.fire = p.count(w / 3, h / 4, 2 * w / 3, 3 * h / 4, fireOrange);
    return v;
}
// The world is in view from the start point: sky over most of the top band, ground over most of
// the bottom, and the fire flaring up ahead.
bool showsTheStartView(const Picture& p)
{
    const StartView v = startViewOf(p);
    const int w = p.width, h = p.height;
    return v.sky > (w / 2) * (h / 16) * 3 / 4 && v.ground > w * (h / 4) / 2 && v.fire > 100;
}

// The pixels of the band along the horizon (the far shore's trees over the water), left and right
// of the smoke column in the middle, that differ between two pictures of the start view.
int horizonChanged(const Picture& a, const Picture& b)
{
    if (a.rgb.size() != b.rgb.size()) return a.width * a.height;
    const int w = a.width, h = a.height;
    int changed = 0;
    for (int y = h * 2 / 5; y < h / 2; ++y)
        for (int x = 0; x < w; x = x + 1 == w / 3 ? 2 * w / 3 : x + 1) {
            const uint8_t *p = a.at(x, y), *q = b.at(x, y);
            changed += std::abs(p[0] - q[0]) > 40 || std::abs(p[1] - q[1]) > 40 || std::abs(p[2] - q[2]) > 40;
        }
    return changed;
}

// "Play" from the offline screen until the start view shows (with `fresh`, the picture of the
// start view before any spawn, until the far shore's trees stand as they stood there); then the
// HUD's "Menu" back to the offline screen. The last picture, for the checks. The shell's burst is
// looked for from the offset `since` on.
Picture playAndLook(Child& child, const std::string& window, const std::string& folder, const std::string& after,
                    size_t since, const Picture* fresh = nullptr)
{
    const size_t from = child.text.size();
    Picture seen;
    EXPECT_TRUE(playOffline(child, window, kWindowWidth, kWindowHeight, seen)) << child.text.substr(from);
    EXPECT_TRUE(child.waitFor("[hud] title: The fields west of Ashford\n", 30, from)) << child.text.substr(from);
    const int band = kWindowWidth * 2 / 3 * (kWindowHeight / 10);
    auto same = [&](const Picture& p) {
        return showsTheStartView(p) && (!fresh || horizonChanged(p, *fresh) < band / 100);
    };
    const bool shown = grabUntil(child, window, seen, same, 180);
    const StartView v = startViewOf(seen);
    const int changed = fresh ? horizonChanged(seen, *fresh) : 0;
    std::printf("[ the start view after %s: %d sky, %d ground, %d fire pixels; %d along the horizon changed ]\n",
                after.c_str(), v.sky, v.ground, v.fire, changed);
    EXPECT_TRUE(shown) << "no start view after " << after << ": " << v.sky << " sky, " << v.ground << " ground, "
                       << v.fire << " fire pixels, " << changed << " of " << band
                       << " pixels along the horizon unlike the first start's\n"
                       << child.text.substr(from);
    // The shell beside the farm bursts with its named effect, as it did before any spawn.
    EXPECT_TRUE(child.waitFor("fx: a burning spot sets off \"he_small\" (particles) outside play", 60, since))
        << after << "\n"
        << child.text.substr(from);
    keepOnFailure(seen, folder, ("start-view-after-" + after + ".ppm").c_str());
    const size_t out = child.text.size();
    EXPECT_TRUE(altClickDesignUntil(child, window, kWindowWidth, kWindowHeight, 892 + 60, 768 - 740,
                                    "[hud] back to the offline screen"))
        << child.text.substr(out);
    return seen;
}

}  // namespace startview

using namespace startview;

// The start view fresh, then after a spawn at each place and back: a tank at the training ground
// (no town chosen; its hangar lies hundreds of kilometres from the start point), a rifleman at the
// first town (5 km away) and a tank at the second (18 km): each time the same world, its far trees
// and its fire, and the shell's burst logged again.
TEST_F(Program, TheStartViewShowsTheSameWorldAfterEverySpawn) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kWindowWidth, kWindowHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    ASSERT_TRUE(child.waitFor(" vehicle types: ", 60)) << child.text;
    const Picture fresh = playAndLook(child, window, home.path(), "the start", 0);
    ASSERT_FALSE(HasFailure());
    const struct {
        const char* town;  // the town button's line
        int vehicle;
        const char* placed;  // the line of the vehicle entering the world
        const char* name;
    } spawns[] = {
        {"[spawn] no town chosen: the default spawn point", kSpawnTank, "on its spawn point", "tank-at-training-ground"},
        {"[spawn] town Ashford chosen", kSpawnRifleman, kRiflemanSetUp.c_str(), "rifleman-at-Ashford"},
        {"[spawn] town Brecken chosen", kSpawnTank, "spawn object 20 of cell 14, 236", "tank-at-Brecken"},
    };
    for (const auto& s : spawns) {
        SCOPED_TRACE(s.name);
        const size_t from = child.text.size();
        ASSERT_TRUE(stepTownUntil(child, window, s.town)) << child.text.substr(from);
        ASSERT_TRUE(spawnOffline(child, window, kWindowWidth, kWindowHeight, s.vehicle)) << child.text.substr(from);
        ASSERT_TRUE(child.waitFor(s.placed, 120, from)) << child.text.substr(from);
        ASSERT_TRUE(child.waitFor("[hud] shown in play", 120, from)) << child.text.substr(from);
        const size_t leaving = child.text.size();
        ASSERT_TRUE(backToOfflineScreen(child, window)) << child.text.substr(from);
        const Picture again = playAndLook(child, window, home.path(), s.name, leaving, &fresh);
        // The same fire as the fresh start's, not a remnant of it.
        EXPECT_GT(startViewOf(again).fire * 3, startViewOf(fresh).fire) << s.name;
    }
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}
