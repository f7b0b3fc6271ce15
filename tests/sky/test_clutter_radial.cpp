// Radial clutter: spawn counts, the ring's distances, picture numbers, the rectangles file and the
// move flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "app/core/cfg.h"
#include "app/core/sys.h"
#include "ogl/pi.h"
#include "sky/radclutter.h"
#include "support/data_dir.h"
#include "test_sky_prefs.h"

namespace {

int g_pictures[5] = {3, 3, 3, 3, 3};
int g_probes = 0;

bool flatGround(float x, float y, float out[3], int pictures[5]) {
  ++g_probes;
  out[0] = x;
  out[1] = y;
  out[2] = 0.0f;
  std::copy(g_pictures, g_pictures + 5, pictures);
  return true;
}

class RadialClutter : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs.open();
    radClutterSetProbe(flatGround);
    std::fill(g_pictures, g_pictures + 5, 3);
    g_probes = 0;
  }
  void TearDown() override {
    clutter.Free();
    radClutterSetProbe(nullptr);
    prefs.close();
  }
  // Pool set up with the given settings, refilled at (1000, 1000) and moved on by `step` in x.
  void start(float density, float radius) {
    ASSERT_EQ(1, cfgSetFloat("app.radialdensity", density));
    ASSERT_EQ(1, cfgSetFloat("app.radialradius", radius));
    ASSERT_TRUE(clutter.AllocatePool());
    clutter.SetVehicleTest([] { return true; });
    const float camera[3] = {1000, 1000, 0};
    clutter.UpdateAt(camera, 0);
  }
  skytest::PrefsStore prefs;
  CRadClutter clutter;
  qx3test::DataDir dir;
};

TEST_F(RadialClutter, DensityGivesTheSpawnCountPerStep) {
  struct {
    float density;
    int perStep;
  } cases[] = {{0.05f, 51}, {1.0f, 512}, {3.0f, 512}};
  for (auto& c : cases) {
    start(c.density, 1.0f);
    EXPECT_EQ(c.perStep, clutter.GetSpawnCount()) << c.density;
    const int before = g_probes;
    const float camera[3] = {1005, 1000, 0};  // 5 units: one step
    clutter.UpdateAt(camera, 50);
    EXPECT_EQ(c.perStep, g_probes - before) << c.density;
    clutter.Free();
  }
}

TEST_F(RadialClutter, LessThanFiveUnitsSpawnsNothing) {
  start(0.5f, 1.0f);
  const int before = g_probes;
  const float camera[3] = {1004.9f, 1000, 0};
  clutter.UpdateAt(camera, 50);
  EXPECT_EQ(before, g_probes);
}

// The ring is filled only once the player has a vehicle in the world: before, the refill waits.
TEST_F(RadialClutter, TheRefillWaitsForAVehicle) {
  ASSERT_EQ(1, cfgSetFloat("app.radialdensity", 0.5f));
  ASSERT_TRUE(clutter.AllocatePool());
  static bool vehicle = false;
  vehicle = false;
  clutter.SetVehicleTest([] { return vehicle; });
  const float camera[3] = {1000, 1000, 0};
  clutter.UpdateAt(camera, 0);
  EXPECT_EQ(0, g_probes);
  vehicle = true;
  clutter.UpdateAt(camera, 0);
  EXPECT_EQ(512, g_probes);  // the whole ring, once
  clutter.UpdateAt(camera, 0);
  EXPECT_EQ(512, g_probes);
}

// The program's colour: the ambient colour plus the sun and moon as far as they shine from above.
TEST(RadialClutterColour, SunAndMoonLightTheClutter) {
  piLIGHTDESC sun{}, moon{};
  for (int c = 0; c < 3; ++c) {
    sun.diffuse[c] = 0.8f;
    moon.diffuse[c] = 0.2f;
  }
  sun.diffuse[2] = 0.4f;
  const float ambient[3] = {0.1f, 0.2f, 0.3f};
  struct Case {
    float sunZ, moonZ;
    float r, b;
  } cases[] = {
      {1.0f, -1.0f, 0.9f, 0.7f},    // noon: the sun from straight above, the moon below
      {0.5f, 0.0f, 0.5f, 0.5f},     // afternoon: half the sun
      {-1.0f, 1.0f, 0.3f, 0.5f},    // night: the moon alone
      {-1.0f, -1.0f, 0.1f, 0.3f},   // neither above: the ambient colour
      {2.0f, 2.0f, 1.0f, 1.0f},     // never above 1
  };
  for (const Case& c : cases) {
    sun.direction[2] = c.sunZ;
    moon.direction[2] = c.moonZ;
    float out[4];
    CRadClutter::AmbientColour(ambient, &sun, &moon, out);
    EXPECT_NEAR(out[0], c.r, 1e-5) << c.sunZ << "," << c.moonZ;
    EXPECT_NEAR(out[2], c.b, 1e-5) << c.sunZ << "," << c.moonZ;
    EXPECT_EQ(out[3], 1.0f);
  }
  float out[4];
  CRadClutter::AmbientColour(ambient, nullptr, nullptr, out);  // before the sky made its lights
  EXPECT_FLOAT_EQ(out[1], 0.2f);
}

// The visible lists are rebuilt when the camera moves over a unit, turns, or zooms.
TEST(RadialClutterView, MovesTurnsAndTheFieldOfViewChangeTheView) {
  CRadClutter clutter;
  const float first[7] = {10, 20, 30, 0.1f, 0.2f, 0.3f, 60};
  EXPECT_FALSE(clutter.ViewChanged(first));  // only recorded
  struct Case {
    int index;
    float by;
    bool changed;
  } cases[] = {{0, 0.9f, false}, {0, 1.1f, true}, {3, 0.01f, false}, {3, 0.02f, true},
               {4, -0.02f, true}, {5, 1.0f, false}, {6, 0.5f, true}};
  for (const Case& c : cases) {
    float view[7];
    std::copy(first, first + 7, view);
    clutter.ViewChanged(first);  // back to the first view
    view[c.index] += c.by;
    EXPECT_EQ(clutter.ViewChanged(view), c.changed) << c.index << " by " << c.by;
  }
}

TEST_F(RadialClutter, TheRingFollowsTheRadius) {
  start(0.5f, 1.0f);
  EXPECT_FLOAT_EQ(50.0f, clutter.GetLodParams()[0]);
  EXPECT_FLOAT_EQ(10.0f, clutter.GetLodParams()[1]);
  EXPECT_FLOAT_EQ(70.0f * 70.0f, clutter.GetRecycleDistanceSq());
  // A radius changed while running: new items must still spawn inside the recycle distance. Each
  // step recycles the items beyond it first and then spawns ahead, so after every step each item
  // lies within the recycle distance (an item spawned beyond it would be recycled by the next
  // pass, however short the move; items of earlier steps may lie anywhere inside, just within it
  // too, as the random numbers drawn before fall).
  for (float radius : {0.5f, 0.1f, 1.0f}) {
    ASSERT_EQ(1, cfgSetFloat("app.radialradius", radius));
    float camera[3] = {1000, 1000, 0};
    clutter.RecycleAll();
    for (int step = 1; step <= 3; ++step) {
      camera[0] = 1000.0f + 5.0f * float(step);
      clutter.UpdateAt(camera, 0);
      ASSERT_GT(clutter.GetActiveCount(), 0) << radius << " step " << step;
      float farthest = 0;
      for (const ATTRIBUTES* a = clutter.GetActive(); a; a = a->next) {
        const float dx = a->pos[0] - camera[0], dy = a->pos[1] - camera[1], dz = a->pos[2] - camera[2];
        farthest = std::max(farthest, dx * dx + dy * dy + dz * dz);
      }
      EXPECT_LE(farthest, clutter.GetRecycleDistanceSq()) << radius << " step " << step;
    }
    const float r = 50.0f * radius + 20.0f;
    EXPECT_FLOAT_EQ(r * r, clutter.GetRecycleDistanceSq());
  }
}

TEST_F(RadialClutter, PictureNumbers) {
  ASSERT_TRUE(clutter.AllocatePool());
  const float pos[3] = {0, 0, 0};
  struct {
    int number;
    bool spawns;
    int picture;
  } cases[] = {{1, true, 0}, {16, true, 15}, {0, false, 0}, {17, false, 0}, {-3, false, 0}, {1000000, false, 0}};
  for (auto& c : cases) {
    const int pictures[5] = {c.number, c.number, c.number, c.number, c.number};
    EXPECT_EQ(c.spawns, clutter.SpawnAt(pos, pictures)) << c.number;
    if (c.spawns) {
      EXPECT_EQ(c.picture, clutter.GetActive()->picture);
      EXPECT_GE(clutter.GetActive()->size, 0.1f);
      EXPECT_LE(clutter.GetActive()->size, 0.3f);
    }
  }
}

TEST_F(RadialClutter, RectanglesFile) {
  std::string text = "// rectangles\n\n/* a block\n0 0 1 1\n*/\n/* one line */\n";
  // A comment line much longer than the reader's pieces stays one comment line.
  text += "// " + std::string(100, 'x') + " 0.5 0.5 0.75 0.75\n";
  for (int i = 0; i < 20; ++i) text += std::to_string(i) + " 0.25 " + std::to_string(i + 1) + " 0.5\n";
  dir.write("terrain/grass/radclutter1.uv", text);
  EXPECT_EQ(16, clutter.ReadRectangles("terrain\\grass\\radclutter1.uv"));
  EXPECT_FLOAT_EQ(0.0f, clutter.GetRectangle(0)[0]);
  EXPECT_FLOAT_EQ(0.75f, clutter.GetRectangle(0)[1]);
  EXPECT_FLOAT_EQ(0.5f, clutter.GetRectangle(0)[3]);
  EXPECT_FLOAT_EQ(15.0f, clutter.GetRectangle(15)[0]);
  EXPECT_EQ(-1, clutter.ReadRectangles("terrain\\grass\\missing.uv"));
}

TEST_F(RadialClutter, MoveFlags) {
  dir.write("terrain/grass/clutterprop.xml",
            "<PROPERTIES><PICTURE NAME=\"1\"><MOVE>1</MOVE><MOVE>2</MOVE></PICTURE><PICTURE NAME=\"16\"><MOVE>5</MOVE>"
            "</PICTURE><PICTURE NAME=\"17\"><MOVE>9</MOVE></PICTURE><PICTURE NAME=\"-1\"><MOVE>9</MOVE></PICTURE>"
            "<PICTURE><MOVE>9</MOVE></PICTURE></PROPERTIES>");
  clutter.ReadProperties("terrain/grass/clutterprop.xml");
  EXPECT_EQ(2, clutter.GetMoveFlag(0));
  EXPECT_EQ(5, clutter.GetMoveFlag(15));
  for (int i = 1; i < 15; ++i) EXPECT_EQ(0, clutter.GetMoveFlag(i));
  clutter.ReadProperties("terrain/grass/none.xml");  // a missing file is no error
}

}  // namespace
