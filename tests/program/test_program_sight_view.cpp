// What the gunner and the rifleman see of their own shots and sights in the running program: the
// gun sight's zoom keys magnify the view inside a window that keeps its size; a gun's muzzle flash
// is a soft glow, never a flat card, from the gunner's seat, from outside and from the towed gun;
// the rifleman's bullet holes in the range wall are marks he sees at a few metres; the place
// label never stands over the compass.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_support.h"

namespace sightview {

using namespace qx3prog;

// Presses `key` (held a fifth of a second) until the program logs `needle` after `from`, at most
// eight presses `wait` seconds apart; true then.
bool pressUntilAfter(Child& child, const std::string& window, const std::string& key, const std::string& needle,
                     size_t from, int wait = 4)
{
    for (int i = 0; i < 8; ++i) {
        if (child.waitFor(needle, 0, from))
            return true;
        run("xdotool windowfocus --sync " + window + " keydown " + key + " sleep 0.2 keyup " + key + " 2>/dev/null");
        child.waitFor(needle, wait, from);
    }
    return child.waitFor(needle, 15, from);
}

int channelSum(const uint8_t* p) { return p[0] + p[1] + p[2]; }

// How large the sight's window is: twice the distance from the picture's middle to where the
// window opens on the diagonal's upper left half, through the sky. (The mask's soft edge lets the
// view behind it show through: a count of open pixels along the whole diagonal grew by twenty when
// the zoom brought a brighter wall and table under the lower edge, in a window of the same size.)
// The search starts clear of the HUD's corner icons; a window open there is taken as no mask.
int windowWidth(const Picture& p)
{
    for (int x = p.width / 16; x < p.width / 2; ++x) {
        const uint8_t* c = p.at(x, x * (p.height - 1) / (p.width - 1));
        if (std::max({c[0], c[1], c[2]}) > 40)
            return x == p.width / 16 ? p.width : 2 * (p.width / 2 - x);
    }
    return 0;
}

// The magnification that turns `before` into `after` about the window's middle: the scale k at
// which `after` best matches `before` read at (middle + (x - middle) / k), over a box in the
// middle of the sight, leaving out the reticle and its numbers: the dark pixels, and those that
// `other` (a picture at another magnification) has as `before` has them.
double magnification(const Picture& before, const Picture& after, const Picture& other)
{
    const int cx = before.width / 2, cy = before.height / 2, half = before.height / 8;
    double best = 0, bestError = 1e30;
    for (double k = 0.4; k <= 3.0; k += 0.02) {
        double error = 0;
        for (int y = cy - half; y < cy + half; y += 2)
            for (int x = cx - half; x < cx + half; x += 2) {
                const int bx = int(std::lround(cx + (x - cx) / k)), by = int(std::lround(cy + (y - cy) / k));
                const uint8_t *a = after.at(x, y), *b = before.at(bx, by), *o = other.at(x, y), *f = before.at(x, y);
                // The reticle's black marks stay where they are at every magnification, and so
                // do the soft edges of its range numbers.
                if (std::max({a[0], a[1], a[2]}) < 60 || std::max({b[0], b[1], b[2]}) < 60 ||
                    std::abs(o[0] - f[0]) + std::abs(o[1] - f[1]) + std::abs(o[2] - f[2]) < 12)
                    continue;
                error += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
            }
        if (error < bestError) {
            bestError = error;
            best = k;
        }
    }
    return best;
}

// The row of the reticle's lowest mark below the picture's middle (its range ladder's farthest
// range): the lowest row with a black run of 8 pixels or more within 40 of the middle column, or
// -1 when there is none within 80 rows below the middle.
int lowestMark(const Picture& p)
{
    const int cx = p.width / 2, cy = p.height / 2;
    auto black = [](const uint8_t* c) { return std::max({c[0], c[1], c[2]}) < 20; };
    for (int y = std::min(p.height - 1, cy + 80); y >= cy - 2; --y) {
        int run = 0;
        for (int x = cx - 40; x <= cx + 40; ++x) {
            run = black(p.at(x, y)) ? run + 1 : 0;
            if (run >= 8)
                return y;
        }
    }
    return -1;
}

// In the tank's gun sight (seat 2, G) "=" magnifies the view behind the sight's window, which
// keeps its size; "-" widens the view again to the sight's own. The reticle's range marks are
// magnified with the view: the lowest mark stays on the world point it lay on.
TEST_F(Program, TheGunSightsZoomMagnifiesTheViewInsideAWindowOfTheSameSize)
{
    QX3_NEEDS_X();
    Child child;
    const int w = kWindowWidth, h = kWindowHeight;
    const std::string window = spawnedOffline(child, env, kSpawnTank, "[persEnterVehicle] crew position 1: eye node found");
    ASSERT_FALSE(window.empty());
    // Each key pressed again only when its line has not come in a minute (a busy machine logs
    // late, and a second press of the seat key would take the sight away again).
    size_t from = child.text.size();
    ASSERT_TRUE(pressUntilAfter(child, window, "2", "[persEnterVehicle] crew position 2: eye node found", from, 60))
        << child.text.substr(from);
    from = child.text.size();
    ASSERT_TRUE(pressUntilAfter(child, window, "g", "[persona] gun sight, zoom step 1 of 2", from, 60))
        << child.text.substr(from);
    ASSERT_TRUE(child.waitFor("[persDrawSightNodes] sight clear", 120, from)) << child.text.substr(from);
    // The turret turned half round (the left arrow held 9 s of its 18 s a turn) puts the hangar's
    // range wall and table in the sight, 16 m behind the tank: edges whose size shows the zoom.
    run("xdotool windowfocus --sync " + window + " keydown Left sleep 9 keyup Left 2>/dev/null");
    Picture opened, zoomed, widened;
    grabSettled(child, window, opened, 0, 0, w, h);
    keepOnFailure(opened, home.path(), "sight-opened.ppm");
    from = child.text.size();
    ASSERT_TRUE(pressUntilAfter(child, window, "equal", "field of view ", from, 60)) << child.text.substr(from);
    grabSettled(child, window, zoomed, 0, 0, w, h);
    keepOnFailure(zoomed, home.path(), "sight-zoomed.ppm");
    from = child.text.size();
    ASSERT_TRUE(pressUntilAfter(child, window, "minus", "field of view ", from, 60)) << child.text.substr(from);
    grabSettled(child, window, widened, 0, 0, w, h);
    keepOnFailure(widened, home.path(), "sight-widened.ppm");

    const int width = windowWidth(opened);
    const double in = magnification(opened, zoomed, zoomed), out = magnification(opened, widened, zoomed);
    std::printf("[ the sight's window %d, %d, %d pixels wide; the view magnified %.2f by \"=\", %.2f after \"-\" ]\n",
                width, windowWidth(zoomed), windowWidth(widened), in, out);
    EXPECT_GT(width, w / 3) << "no sight window in view";
    EXPECT_LT(width, w * 19 / 20) << "no sight mask in view";
    EXPECT_NEAR(windowWidth(zoomed), width, width / 25 + 2) << "\"=\" changed the size of the sight's window";
    EXPECT_NEAR(windowWidth(widened), width, width / 25 + 2) << "\"-\" changed the size of the sight's window";
    EXPECT_GT(in, 1.2) << "\"=\" did not magnify the view in the sight";
    // (The view's far edge changes with every zoom key, which blurs how near "-" comes to 1.)
    EXPECT_LT(out, in - 0.2) << "\"-\" did not widen the view again";

    // "=" twice more (22.5 to 10 degrees): the view behind the reticle is magnified
    // tan(11.25) / tan(5) = 2.27 times, and so is the lowest mark's distance below the middle, so
    // that the mark stays on the world point it lay on. (The view's magnification as read off
    // the pictures comes out some tenth lower: the far ground blurs at the narrow field.)
    Picture deep;
    for (int press = 0; press < 2; ++press) {
        from = child.text.size();
        ASSERT_TRUE(pressUntilAfter(child, window, "equal", "field of view ", from, 60)) << child.text.substr(from);
    }
    ASSERT_NE(child.text.find("-> 10.0 deg", from), std::string::npos) << child.text.substr(from);
    grabSettled(child, window, deep, 0, 0, w, h);
    keepOnFailure(deep, home.path(), "sight-deep.ppm");
    const double k = magnification(opened, deep, zoomed);
    const double fields = std::tan(11.25 * M_PI / 180) / std::tan(5.0 * M_PI / 180);
    const int markOpened = lowestMark(opened), markDeep = lowestMark(deep);
    const double worldThere = h / 2 + (markOpened - h / 2) * fields;
    std::printf("[ the lowest mark %d rows below the middle at 22.5 degrees, %d at 10 (the world there: %.1f), "
                "the view magnified %.2f ]\n", markOpened - h / 2, markDeep - h / 2, worldThere - h / 2, k);
    EXPECT_GT(k, 1.8) << "\"=\" twice did not magnify the view";
    ASSERT_GT(markOpened, h / 2 + 5) << "no range mark below the middle";
    EXPECT_NEAR(markDeep, worldThere, 3.0) << "the range mark left its world point";
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0);
}

// Sharp edges a frame has where the frame before had none, whose bright side is a pale yellow:
// the outline of a flat, lit card (a smooth glow has no such edges).
int newCardEdges(const Picture& before, const Picture& after)
{
    auto step = [](const uint8_t* a, const uint8_t* b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    // The card's face: pale yellow (as much red as green, blue some six tenths of them), below
    // the white of a glow's core.
    auto yellow = [](const uint8_t* p) {
        return p[0] > 150 && p[0] < 245 && std::abs(p[0] - p[1]) <= 10 && p[2] * 10 > p[0] * 5 && p[2] * 10 < p[0] * 7;
    };
    int n = 0;
    for (int y = after.height / 10; y < after.height * 9 / 10; ++y)
        for (int x = 1; x + 1 < after.width; ++x) {
            const uint8_t* a = after.at(x, y);
            for (const auto& [dx, dy] : {std::pair<int, int>{1, 0}, {0, 1}}) {
                const uint8_t* b = after.at(x + dx, y + dy);
                if (step(a, b) > 90 && step(before.at(x, y), before.at(x + dx, y + dy)) < 30 &&
                    yellow(channelSum(a) > channelSum(b) ? a : b))
                    ++n;
            }
        }
    return n;
}

// Fires `mount` once (Space) and grabs the window as fast as it can for two seconds after the
// shot is logged: the most card edges any frame showed, and that frame in `worst`.
int flashCardEdges(Child& child, const std::string& window, const std::string& mount, Picture& worst)
{
    Picture before;
    grabSettled(child, window, before, 0, 0, kWindowWidth, kWindowHeight);
    const size_t from = child.text.size();
    const std::string fired = "[mlWeaponMountUpdate] " + mount + " fired at ";
    int most = -1;
    for (int press = 0; press < 4 && child.text.find(fired, from) == std::string::npos; ++press) {
        run("(xdotool windowfocus --sync " + window + " keydown space sleep 0.25 keyup space >/dev/null 2>&1 &)");
        auto firedAt = std::chrono::steady_clock::time_point::max();
        Picture grabbed;
        grabUntil(child, window, grabbed,
                  [&](const Picture& p) {
                      const int n = newCardEdges(before, p);
                      if (n > most) {
                          most = n;
                          worst = p;
                      }
                      const auto now = std::chrono::steady_clock::now();
                      if (firedAt == std::chrono::steady_clock::time_point::max() &&
                          child.text.find(fired, from) != std::string::npos)
                          firedAt = now;
                      return now - firedAt > std::chrono::seconds(2);
                  },
                  8, 0);
    }
    EXPECT_NE(child.text.find(fired, from), std::string::npos) << "no shot of " << mount << "\n" << child.text.substr(from);
    return most;
}

// The tank's gun from the gunner's seat (2) without the sight and from outside (F9), and the towed
// gun from its layer's seat: each flash shows as a glow without the outline of a flat card.
TEST_F(Program, EveryMuzzleFlashIsASoftGlowWithoutAFlatCard)
{
    QX3_NEEDS_X();
    struct Case {
        int vehicle;
        const char* seated;
        const char* seat;  // the key of the seat that fires, or ""
        const char* mount;
        const char* name;
    } cases[] = {
        {kSpawnTank, "[persEnterVehicle] crew position 1: eye node found", "2", "maingun", "flash-tank-gunner.ppm"},
        {kSpawnGun, "[persEnterVehicle] crew position 1: eye node found", "", "barrel", "flash-towed-gun.ppm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child child;
        // At the training ground's own spawn point, where no pale wall of the towns' ranges stands
        // in view to catch the muzzle's light.
        const std::string window = startOfflineWindow(child, env);
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
        ASSERT_TRUE(stepTownUntil(child, window, "[spawn] no town chosen: the default spawn point")) << child.text;
        const size_t spawned = child.text.size();
        ASSERT_TRUE(spawnOffline(child, window, kWindowWidth, kWindowHeight, c.vehicle)) << child.text.substr(spawned);
        ASSERT_TRUE(child.waitFor(c.seated, 120, spawned)) << child.text.substr(spawned);
        if (c.seat[0]) {
            const size_t at = child.text.size();
            ASSERT_TRUE(pressUntilAfter(child, window, c.seat,
                                        std::string("[persEnterVehicle] crew position ") + c.seat + ": eye node found", at,
                                        60))
                << child.text.substr(at);
        }
        for (bool outside : {false, true}) {
            if (outside) {
                ASSERT_TRUE(pressUntilAfter(child, window, "F9", "[persEnterExternalView] external view",
                                            child.text.size()))
                    << child.text;
            }
            Picture worst;
            const int edges = flashCardEdges(child, window, c.mount, worst);
            std::printf("[ %s%s: at most %d card edges in a frame of the flash ]\n", c.name, outside ? " outside" : "",
                        edges);
            EXPECT_LT(edges, 70) << (outside ? "from outside" : "from the seat");
            keepOnFailure(worst, home.path(), c.name);
        }
        ASSERT_TRUE(quitProgram(child, window)) << child.text;
        EXPECT_EQ(child.waitExit(60), 0);
    }
}

// Dark pixels of the wall's marks: darker than the wall's shadows and lying among the wall's
// white (at least two fifths of the 9 x 9 square round them), in the middle of the view above
// the rifle.
int marksOnTheWall(const Picture& p)
{
    auto white = [](const uint8_t* c) { return std::min({c[0], c[1], c[2]}) > 170; };
    int n = 0;
    for (int y = p.height / 10; y < p.height * 3 / 5; ++y)
        for (int x = p.width * 3 / 10; x < p.width * 7 / 10; ++x) {
            const uint8_t* c = p.at(x, y);
            if (std::max({c[0], c[1], c[2]}) >= 110)
                continue;
            int around = 0;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    around += white(p.at(x + dx, y + dy));
            n += around * 5 >= 81 * 2;
        }
    return n;
}

// The rifleman at Ashford faces the range wall a few metres off: three shots that press holes into
// it leave marks he sees there, each about five pixels across on a window of 1280 x 1024.
TEST_F(Program, TheRiflemansBulletHolesInTheRangeWallAreSeenFromWhereHeStands)
{
    QX3_NEEDS_X();
    Child child;
    const int w = 1280, h = 1024;
    const std::string window = spawnedOffline(child, env, kSpawnRifleman, kRiflemanSetUp, w, h);
    ASSERT_FALSE(window.empty());
    Picture before, after;
    // The wall drawn in the middle of the view (a busy machine draws its first frames late), then
    // settled.
    auto wallWhite = [](const uint8_t* c) { return std::min({c[0], c[1], c[2]}) > 170; };
    ASSERT_TRUE(grabUntil(child, window, before, [&](const Picture& p) {
        return p.count(w * 3 / 10, h / 10, w * 7 / 10, h * 3 / 5, wallWhite) > w * h / 50;
    }, 300)) << "no range wall in view";
    grabSettled(child, window, before, w / 5, h / 5, w * 4 / 5, h * 4 / 5);
    keepOnFailure(before, home.path(), "wall-before.ppm");
    const int marksBefore = marksOnTheWall(before);
    int pressed = 0;
    size_t from = child.text.size();
    for (int shot = 0; shot < 8 && pressed < 3; ++shot) {
        pressUntilAfter(child, window, "space", "fpFPSFireStep: weapon 6 fired", child.text.size());
        child.waitFor("hole pressed", 5, from);
        pressed = 0;
        for (size_t at = child.text.find("hole pressed", from); at != std::string::npos;
             at = child.text.find("hole pressed", at + 1))
            ++pressed;
        // A new shot once the rifle is ready again (its bolt worked).
        child.read(1500);
    }
    ASSERT_GE(pressed, 3) << child.text.substr(from);
    grabSettled(child, window, after, w / 5, h / 5, w * 4 / 5, h * 4 / 5);
    keepOnFailure(after, home.path(), "wall-holes.ppm");
    const int marks = marksOnTheWall(after) - marksBefore;
    std::printf("[ %d holes pressed; %d dark pixels of marks on the wall ]\n", pressed, marks);
    // Rounds from a resting rifle strike close together: their marks may lie on one another, and
    // one mark some four pixels across is what must show. Dots of a pixel or two come nowhere near.
    EXPECT_GE(marks, 10) << "the holes are too small to see";
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0);
}

}  // namespace sightview
