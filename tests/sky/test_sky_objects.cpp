// The sky's objects, lights and drawing over the demo data: the dome drawn above the eye at noon
// and at dusk, the sun light's colours and fades, the stars, and the objects following the eye.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ogl/tex_fixture.h"
#include "app/core/file.h"
#include "app/gameloop.h"
#include "app/core/localplayer.h"
#include "app/core/worldclock.h"
#include "ob/ob.h"
#include "ogl/ldpix.h"
#include "rn/rn.h"
#include "app/core/cfg.h"
#include "sky/radclutter.h"
#include "sky/sky.h"
#include "support/data_dir.h"
#include "sky_draw_support.h"
#include "test_sky_prefs.h"

namespace {

int red(uint32_t c) { return int(c & 0xFF); }
int green(uint32_t c) { return int((c >> 8) & 0xFF); }
int blue(uint32_t c) { return int((c >> 16) & 0xFF); }

class SkyObjects : public skytest::DemoSkyTest {
 protected:
  // Starts the sky at a time of day and draws one frame of it over black; the centre pixel.
  uint32_t drawSkyAt(uint32_t second) {
    clockSetSecondOfDay(second);
    EXPECT_EQ(1, trnSkyInit("sky", 6, 8000.0f));
    gameloopPeriodTicks[GAMELOOP_PERIOD_200] = 1;  // a frame in which the objects are placed
    EXPECT_EQ(1, trnSkyUpdate());
    gameloopPeriodTicks[GAMELOOP_PERIOD_200] = 0;
    glClearColor(0, 0, 0, 1);
    piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
    EXPECT_EQ(1, trnSkyDraw());
    glFinish();
    return pixel(320, 240);
  }
};

TEST_F(SkyObjects, StartUpMakesTheFiveObjectsAndTheTwoLights) {
  clockSetSecondOfDay(43200);
  ASSERT_EQ(1, trnSkyInit("sky", 6, 8000.0f));
  for (int k = 0; k < 5; ++k) EXPECT_NE(trnSkyGetObject(k), nullptr) << k;
  EXPECT_STREQ(trnSkyGetObject(3)->name, "sundisk");
  EXPECT_STREQ(trnSkyGetObject(4)->name, "moondisk");
  ASSERT_NE(trnSkyGetSunLight(), nullptr);
  EXPECT_EQ(trnSkyGetSunLight(), obLightFind("sun"));
  EXPECT_NE(obLightFind("moon"), nullptr);
  const OBJECT* sky1 = trnSkyGetObject(0);
  EXPECT_EQ(sky1->flags & (OBJECT_VISIBLE | OBJECT_DYNALITE | OBJECT_COLLISION), 0u);
  EXPECT_EQ(sky1->flags & (OBJECT_USEMATRIX | OBJECT_ZWRITEOFF | OBJECT_NOSPECULAR),
            OBJECT_USEMATRIX | OBJECT_ZWRITEOFF | OBJECT_NOSPECULAR);
  // The bowl lies below its centre (positive z is down).
  const OBJECT* horiz = trnSkyGetObject(1);
  float lowest = -1e9f;
  for (int i = 0; i < horiz->vertexCount; ++i) lowest = std::max(lowest, horiz->vertices[i].z);
  EXPECT_GT(lowest, 0.0f);
}

TEST_F(SkyObjects, WithoutTheDiskModelsStartUpFailsAndKeepsTheDome) {
  qx3test::DataDir empty;  // no models, no horizon texture
  ASSERT_EQ(0, trnSkyInit("sky", 6, 8000.0f));
  EXPECT_NE(trnSkyGetObject(0), nullptr);
  EXPECT_EQ(trnSkyGetObject(3), nullptr);
  EXPECT_EQ(1, trnSkyUpdate());  // an incomplete sky does nothing and is not a failure
}

TEST_F(SkyObjects, NoonSkyAboveIsBlueAndDuskIsDimmerButNotBlack) {
  const uint32_t noon = drawSkyAt(43200);
  EXPECT_GT(blue(noon), red(noon)) << std::hex << noon;
  EXPECT_GT(blue(noon), 120) << std::hex << noon;
  trnSkyFree();
  const uint32_t dusk = drawSkyAt(18 * 3600 + 1800);  // the sun 7.5 degrees below the horizon
  EXPECT_GT(red(dusk) + green(dusk) + blue(dusk), 30) << std::hex << dusk;
  EXPECT_LT(red(dusk) + green(dusk) + blue(dusk), red(noon) + green(noon) + blue(noon)) << std::hex << dusk;
}

TEST_F(SkyObjects, SunLightFollowsTheClockAndFadesAfterTheReset) {
  clockSetSecondOfDay(43200);
  ASSERT_EQ(1, trnSkyInit("sky", 6, 8000.0f));
  piLIGHT* sun = trnSkyGetSunLight();
  ASSERT_NE(sun, nullptr);
  trnSkySunCallback(sun);  // the reset flag applies the noon colours at once
  const tagTERRAINSKY* set = trnGetSkySet(0);
  EXPECT_TRUE(sun->flags & LITE_ON);
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(sun->light.diffuse[c], set->sun_noon[c]);
  EXPECT_FLOAT_EQ(sun->light.position[2], 1.0f);  // shining straight down (z points down) at noon
  // Midnight: the light fades out over 30 s of game clock and is then off.
  clockSetSecondOfDay(0);
  gameloopTime = 5000;
  trnSkySunCallback(sun);
  EXPECT_TRUE(sun->flags & LITE_ON);
  gameloopTime = 5000 + 15000;
  trnSkySunCallback(sun);
  EXPECT_NEAR(sun->light.falloff, 0.5f, 1e-3f);
  gameloopTime = 5000 + 30101;
  trnSkySunCallback(sun);
  EXPECT_FALSE(sun->flags & LITE_ON);
  // After a reset the next callback applies the day at once, without a fade.
  clockSetSecondOfDay(43200);
  trnSkyResetLights();
  trnSkySunCallback(sun);
  EXPECT_TRUE(sun->flags & LITE_ON);
  EXPECT_FLOAT_EQ(sun->light.falloff, 1.0f);
}

TEST_F(SkyObjects, StarsFadeInBetweenFiveAndMinusTenDegrees) {
  clockSetSecondOfDay(0);
  ASSERT_EQ(1, trnSkyInit("sky", 6, 8000.0f));
  const struct {
    float elevation, alpha;
  } cases[] = {{5.0f, 0.0f}, {-2.5f, 0.5f}, {-10.0f, 1.0f}, {-60.0f, 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(trnSkyStarAlpha(c.elevation), c.alpha, 1e-5f) << c.elevation;
  piLVERTEX stars[512];
  const float eye[3] = {100, 200, -50};
  EXPECT_EQ(0, trnSkyBuildStars(10.0f, 0.0f, eye, stars));
  const int n = trnSkyBuildStars(-90.0f, 0.0f, eye, stars);
  EXPECT_GT(n, 150);  // about half of them lie above the eye's plane
  EXPECT_LT(n, 362);
  for (int i = 0; i < n; ++i) {
    EXPECT_LE(stars[i].z, eye[2]);
    EXPECT_EQ(stars[i].color, 0xFFFFFFFFu);
  }
}

TEST_F(SkyObjects, UpdatePlacesTheObjectsAtTheEyeScaledByTheSkyScale) {
  clockSetSecondOfDay(43200);
  ASSERT_EQ(1, trnSkyInit("sky", 6, 8000.0f));
  const float eye[3] = {300.0f, -200.0f, -100.0f};  // 100 above the datum, no terrain under it
  obSetEyePosition(eye);
  gameloopPeriodTicks[GAMELOOP_PERIOD_200] = 1;
  // The objects are placed before the fog update of the same frame: the second frame places them
  // with the scale the first one found.
  ASSERT_EQ(1, trnSkyUpdate());
  ASSERT_EQ(1, trnSkyUpdate());
  gameloopPeriodTicks[GAMELOOP_PERIOD_200] = 0;
  EXPECT_NEAR(trnSkyGetHeightAboveGround(), 100.0f, 1e-3f);
  EXPECT_NEAR(trnSkyGetScale(), 0.6333f, 1e-3f);
  const OBJECT* sky1 = trnSkyGetObject(0);
  EXPECT_NEAR(sky1->matrix.m[0][0], 0.6333f, 1e-3f);
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(sky1->matrix.m[3][c], eye[c]);
  EXPECT_FLOAT_EQ(trnSkyGetObject(1)->matrix.m[3][2], eye[2] + 8000.0f * 1.8f);
  // The dome's rim is transparent, its top opaque.
  EXPECT_EQ(sky1->vertices[sky1->vertexCount - 1].color >> 24, 0u);
  EXPECT_EQ(sky1->vertices[0].color >> 24, 0xFFu);
}

// The number of pixels of the 640 x 480 back buffer that are not black.
int litPixels() {
  std::vector<unsigned char> px(640 * 480 * 4);
  glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  int n = 0;
  for (size_t i = 0; i < px.size(); i += 4) n += (px[i] | px[i + 1] | px[i + 2]) != 0;
  return n;
}

void clearBlack() {
  glClearColor(0, 0, 0, 1);
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
}

TEST_F(SkyObjects, WaterObjectDrawsBothPassesAndNothingInPassKindTwo) {
  ASSERT_EQ(1, trnmainInit());
  EXPECT_FALSE(trnWaterUsesShaders());
  const int water = ldpixLoadTexture("Terrain\\water1.bmp", 0xFF00FF, 1);
  ASSERT_TRUE(trnIsWaterMaterial(water));
  OBJECT* o = skytest::overheadSquare(water);
  const struct {
    int passKind;
    bool drawn;
  } cases[] = {{1, true}, {2, false}};
  for (const auto& c : cases) {
    trnWaterSetPassKind(c.passKind);
    clearBlack();
    trnWaterDrawObject(o);
    glFinish();
    const uint32_t centre = pixel(320, 240);
    EXPECT_EQ(centre != 0xFF000000u, c.drawn) << c.passKind << " " << std::hex << centre;
  }
  trnWaterSetPassKind(1);
  obFreeObject(o);
  piReleaseTexture(water);
  trnWaterFree();
}

TEST_F(SkyObjects, FittedGrassHolderIsDrawn) {
  ASSERT_EQ(1, grassInit());
  OBJECT* holder = skytest::fittedGrassHolder(4);  // the long field: 830 clusters over 13 x 166
  ASSERT_EQ(1, grassHolderCount(nullptr));
  clearBlack();
  grassDraw();
  glFinish();
  EXPECT_GT(litPixels(), 2000);
  grassSetVisible(0);  // switched off: nothing drawn
  clearBlack();
  grassDraw();
  glFinish();
  EXPECT_EQ(litPixels(), 0);
  grassSetVisible(1);
  grassRemoveObject(holder);
  obFreeObject(holder);
  grassFree();
}

// The demo data's grass and clutter programs compile and keep their settings on: the clutter's
// at start-up, the grass's at its first draw (start-up leaves it for then).
TEST_F(SkyObjects, DemoGrassAndClutterProgramsLoad) {
  cfgSetBool("app.grassshader", true);
  ASSERT_EQ(1, grassInit());
  EXPECT_FALSE(grassUsesProgram()) << "start-up does not compile the grass program";
  OBJECT* holder = skytest::fittedGrassHolder(4);
  clearBlack();
  grassDraw();
  glFinish();
  EXPECT_TRUE(grassUsesProgram()) << "the first draw compiles it";
  EXPECT_TRUE(cfgGetBoolDefault("app.grassshader", false));
  EXPECT_GT(litPixels(), 0) << "drawn through the program";
  grassRemoveObject(holder);
  obFreeObject(holder);
  grassFree();
  EXPECT_FALSE(grassUsesProgram());
  cfgSetBool("app.radialclutter", true);
  CRadClutter* clutter = trnGetRadClutter();
  clutter->Init();
  EXPECT_TRUE(cfgGetBoolDefault("app.radialclutter", false));
  clutter->Free();
}

// Start-up only asks for the radial clutter: its program, pictures and pool load at the first
// update with the player in a vehicle that shows clutter, and not before.
TEST_F(SkyObjects, TheRadialClutterLoadsAtItsFirstUpdateInAVehicle) {
  cfgSetBool("app.radialclutter", true);
  CRadClutter* clutter = trnGetRadClutter();
  clutter->InitOnFirstUse();
  EXPECT_TRUE(clutter->IsInitPending());
  EXPECT_EQ(0, clutter->GetFreeCount()) << "start-up loaded the pool";
  EXPECT_EQ(0, clutter->Update()) << "no vehicle that shows clutter";
  EXPECT_TRUE(clutter->IsInitPending()) << "loaded without a vehicle";
  int soldier = 0;  // stands in for the player's vehicle: the record only keeps its address
  localPlayerSetVehicle(reinterpret_cast<vehVehicle*>(&soldier), nullptr, 2);
  EXPECT_EQ(1, clutter->Update());
  EXPECT_FALSE(clutter->IsInitPending());
  EXPECT_EQ(CRadClutter::kItems, clutter->GetFreeCount() + clutter->GetActiveCount()) << "pool after the first update";
  EXPECT_TRUE(cfgGetBoolDefault("app.radialclutter", false)) << "a part of the clutter failed to load";
  clutter->Free();
  localPlayerSetVehicle(nullptr, nullptr, 0);
}

}  // namespace
