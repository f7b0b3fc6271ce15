// What a player sees and hears of his own vehicle: the tank's engine sounds and its pitch follows
// the speed; a shot of its gun shows its flash at the muzzle and its strike a few hundred metres
// off in the gun sight.
#include <chrono>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "program_support.h"

namespace seenheard {

using namespace qx3prog;

// The pitch and speed of the last "[vehsnd] ... pitches" line of the own engine after `from`;
// false when there is none.
bool engineLogPitch(const std::string& text, size_t from, double* pitch, double* speed)
{
    const std::string tag = "[vehsnd] vehicle 0's engine sound sounds\\tank_engine.wav pitches, pitch ";
    bool found = false;
    for (size_t at = text.find(tag, from); at != std::string::npos; at = text.find(tag, at + 1))
        found = std::sscanf(text.c_str() + at + tag.size(), "%lf at %lf m/s", pitch, speed) == 2 || found;
    return found;
}

TEST_F(Program, TheTanksEngineSoundsAndItsPitchFollowsItsSpeed)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window =
        spawnedOffline(child, env, kSpawnTank, "[vehsnd] vehicle 0's engine sound sounds\\tank_engine.wav starts");
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(child.waitFor("snd: sounds/tank_engine.wav loaded", 60)) << child.text;
    // At rest it sounds at the bottom of its range.
    double pitch = 0, speed = 0;
    ASSERT_TRUE(child.waitUntil([&] { return engineLogPitch(child.text, 0, &pitch, &speed); }, 60)) << child.text;
    EXPECT_NEAR(pitch, 0.8, 0.05) << child.text;
    // In first gear (R) with the gas held (W), it rises with the speed, as a person holds the gas
    // until he hears it.
    size_t from = child.text.size();
    holdKeysUntil(child, window, {"r"}, [&] { return !stepLines(child.text, from).empty(); }, 60);
    from = child.text.size();
    holdKeysUntil(child, window, {"w"}, [&] { return engineLogPitch(child.text, from, &pitch, &speed) && pitch >= 0.95; });
    ASSERT_TRUE(engineLogPitch(child.text, from, &pitch, &speed)) << child.text.substr(from);
    EXPECT_GE(pitch, 0.95) << child.text.substr(from);
    // The tank's range: 0.8 at rest to 1.3 at 10 m/s.
    EXPECT_NEAR(pitch, 0.8 + 0.05 * speed, 0.02) << child.text.substr(from);
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0);
}

// Where a shot's strike was logged after `from`: the distance from where the gun fired, or -1.
double shotStrikeDistance(const std::string& text, size_t from)
{
    const std::string fired = "[mlWeaponMountUpdate] maingun fired at ";
    const size_t f = text.find(fired, from);
    const size_t s = f == std::string::npos ? f : text.find(" strikes ", f);
    double x0, y0, z0, x1, y1, z1;
    if (s == std::string::npos || std::sscanf(text.c_str() + f + fired.size(), "%lf %lf %lf", &x0, &y0, &z0) != 3)
        return -1;
    const size_t at = text.find(" at (", s);
    if (at == std::string::npos || std::sscanf(text.c_str() + at, " at (%lf, %lf, %lf)", &x1, &y1, &z1) != 3)
        return -1;
    return std::hypot(x1 - x0, y1 - y0);
}

// The sight's middle, where the view looks along the gun: a box around the window's centre.
struct SightBox {
    int x0, y0, x1, y1;
};

// The muzzle's flash: near-white pixels (the sky in the sight is pale blue, its red below 230).
bool muzzleWhite(const uint8_t* p) { return p[0] > 235 && p[1] > 225 && p[2] > 190; }

// Pixels that were sky before and show the warm, brown-orange earth of a strike now.
int struckSkyPixels(const Picture& before, const Picture& after, const SightBox& b)
{
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const uint8_t* p = before.at(x, y);
            const uint8_t* q = after.at(x, y);
            if (p[2] > p[0] + 15 && q[0] > q[2] + 10)
                ++n;
        }
    return n;
}

// The gunner (seat 2) looks through the sight (G), lays the gun a little down and fires: the
// flash whitens the sight's middle at once, and where the round strikes, a few hundred metres
// off, earth rises into the sky above the aiming mark.
TEST_F(Program, TheTankGunsFlashAndItsStrikeAFewHundredMetresOffAreSeenInTheSight)
{
    QX3_NEEDS_X();
    Child child;
    const int w = kWindowWidth, h = kWindowHeight;
    const std::string window = spawnedOffline(child, env, kSpawnTank, "[persEnterVehicle] crew position 1: eye node found");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(holdUntil(child, window, "2", "[persEnterVehicle] crew position 2: eye node found")) << child.text;
    ASSERT_TRUE(holdUntil(child, window, "g", "[persona] gun sight, zoom step 1 of 2")) << child.text;
    const SightBox middle{w / 2 - 60, h / 2 - 60, w / 2 + 60, h / 2 + 60};
    const SightBox above{w / 2 - 40, h / 2 - 70, w / 2 + 40, h / 2 + 10};
    const int middleArea = (middle.x1 - middle.x0) * (middle.y1 - middle.y0);
    // Level, the round flies some 700 m; the gunner lowers the gun a touch at a time until one
    // strikes between 120 and 500 m.
    bool flashed = false, struck = false;
    double distance = -1;
    for (int shot = 0; shot < 6 && !(distance >= 120 && distance <= 500); ++shot) {
        if (distance < 0 || distance > 500)
            run("xdotool windowfocus --sync " + window + " keydown Down sleep " + (shot == 0 ? "0.25" : "0.08") +
                " keyup Down 2>/dev/null");
        else
            run("xdotool windowfocus --sync " + window + " keydown Up sleep 0.08 keyup Up 2>/dev/null");
        Picture before, after;
        grabSettled(child, window, before, middle.x0, middle.y0, middle.x1, middle.y1, 30);
        keepOnFailure(before, home.path(), "sight-before.ppm");
        // The flash shows for a few frames only: the press runs on its own while the window is
        // grabbed a frame or so apart from the moment the key goes down until the flash shows or
        // two seconds after the shot is logged (a busy machine may deliver the key late).
        const size_t from = child.text.size();
        const std::string firedLine = "[mlWeaponMountUpdate] maingun fired at ";
        bool fired = false;
        for (int press = 0; press < 3 && !fired; ++press) {
            run("(xdotool windowfocus --sync " + window + " keydown space sleep 0.2 keyup space >/dev/null 2>&1 &)");
            std::chrono::steady_clock::time_point firedAt{};
            bool white = false;
            grabUntil(child, window, after,
                      [&](const Picture& p) {
                          white = p.count(middle.x0, middle.y0, middle.x1, middle.y1, muzzleWhite) > middleArea / 4;
                          const auto now = std::chrono::steady_clock::now();
                          if (firedAt == std::chrono::steady_clock::time_point{} &&
                              child.text.find(firedLine, from) != std::string::npos)
                              firedAt = now;
                          return white || (firedAt != std::chrono::steady_clock::time_point{} &&
                                           now - firedAt > std::chrono::seconds(2));
                      },
                      20, 20);
            flashed = flashed || white;
            fired = child.waitFor(firedLine, 5, from);
        }
        ASSERT_TRUE(fired) << child.text.substr(from);
        keepOnFailure(after, home.path(), "sight-flash.ppm");
        ASSERT_TRUE(child.waitFor(" strikes ", 30, from)) << child.text.substr(from);
        distance = shotStrikeDistance(child.text, from);
        std::printf("[ shot %d strikes %.0f m off ]\n", shot + 1, distance);
        if (distance < 120 || distance > 500)
            continue;
        struck = grabUntil(child, window, after, [&](const Picture& p) { return struckSkyPixels(before, p, above) > 30; }, 5);
        keepOnFailure(after, home.path(), "sight-strike.ppm");
        EXPECT_TRUE(struck) << "earth over the aiming mark: " << struckSkyPixels(before, after, above) << " pixels";
    }
    EXPECT_TRUE(flashed) << "no flash in the sight's middle";
    EXPECT_TRUE(distance >= 120 && distance <= 500) << "the last shot struck " << distance << " m off";
    EXPECT_TRUE(struck);
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0);
}

}  // namespace seenheard
