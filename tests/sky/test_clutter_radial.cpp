// Radial clutter: spawn counts, the ring's distances, picture numbers, the rectangles file and the
// move flags.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/cfg.h"
#include "app/sys.h"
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

TEST_F(RadialClutter, TheRingFollowsTheRadius) {
  start(0.5f, 1.0f);
  EXPECT_FLOAT_EQ(50.0f, clutter.GetLodParams()[0]);
  EXPECT_FLOAT_EQ(10.0f, clutter.GetLodParams()[1]);
  EXPECT_FLOAT_EQ(70.0f * 70.0f, clutter.GetRecycleDistanceSq());
  // A radius changed while running: new items must still spawn inside the recycle distance.
  for (float radius : {0.5f, 0.1f, 1.0f}) {
    ASSERT_EQ(1, cfgSetFloat("app.radialradius", radius));
    float camera[3] = {1000, 1000, 0};
    clutter.RecycleAll();
    for (int step = 1; step <= 3; ++step) {
      camera[0] = 1000.0f + 5.0f * float(step);
      clutter.UpdateAt(camera, 0);
    }
    ASSERT_GT(clutter.GetActiveCount(), 0) << radius;
    camera[0] += 0.001f;
    const int spawned = clutter.GetActiveCount();
    clutter.UpdateAt(camera, 0);  // a recycle pass without a new spawn
    EXPECT_EQ(spawned, clutter.GetActiveCount()) << radius;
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
