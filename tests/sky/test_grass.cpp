// Grass fields: four templates from the fixed seed, their clusters, quads and boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/gameloop.h"
#include "ob/ob.h"
#include "sky/sky.h"
#include "test_sky_prefs.h"

namespace {

class Grass : public ::testing::Test {
 protected:
  void SetUp() override { prefs.open(); }
  void TearDown() override {
    grassFree();
    prefs.close();
  }
  skytest::PrefsStore prefs;
};

TEST_F(Grass, FourFieldsFromTheFixedSeed) {
  ASSERT_EQ(1, grassInit());
  ASSERT_EQ(4, grassGetFieldCount());
  const size_t clusters[4] = {70, 70, 500, 830};
  for (int i = 0; i < 4; ++i) {
    const tagGRASSFIELD* f = grassGetField(i);
    EXPECT_EQ(clusters[i] * 3, f->quads.size()) << i;
    EXPECT_EQ(clusters[i] * 3, f->centres.size()) << i;  // three floats a cluster
    EXPECT_EQ(f->quads.size() * 12, f->normals.size());
    EXPECT_EQ(f->quads.size() * 8, f->texCoords.size());
    EXPECT_EQ(f->quads.size() * 4, f->sway.size());
    EXPECT_EQ(24u, f->box.size());
    EXPECT_EQ(36u, f->boxIndices.size());
  }
  EXPECT_EQ(nullptr, grassGetField(4));
  // The same seed gives the same fields.
  const tagGRASSOBJECT first = grassGetField(3)->quads[0];
  grassFree();
  ASSERT_EQ(1, grassInit());
  for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(first.corners[k], grassGetField(3)->quads[0].corners[k]);
}

TEST_F(Grass, ClustersStandInsideTheirBoxAndTipsSway) {
  srand(1);
  grassBuildField(200, 8.0f, 20.0f);
  const tagGRASSFIELD* f = grassGetField(grassGetFieldCount() - 1);
  int quadrantsOneOrTwo = 0;
  for (size_t c = 0; c < 200; ++c) {
    EXPECT_LE(std::fabs(f->centres[c * 3]), 4.0f);
    EXPECT_LE(std::fabs(f->centres[c * 3 + 1]), 10.0f);
    const float* quad = f->quads[c * 3].corners;
    EXPECT_LT(quad[2], 0.0f);         // top corner above the ground (negative z)
    EXPECT_FLOAT_EQ(0.0f, quad[5]);   // bottom corner on the ground
    const float* sway = &f->sway[c * 12];
    EXPECT_EQ(0.0f, sway[1]);
    EXPECT_EQ(sway[0], sway[3]);
    EXPECT_LE(std::fabs(sway[0]), 0.2f);
    const float s0 = f->texCoords[c * 24];
    const float t0 = f->texCoords[c * 24 + 1];
    if ((s0 == 0.5f && t0 == 0.0f) || (s0 == 0.0f && t0 == 0.5f)) ++quadrantsOneOrTwo;
  }
  EXPECT_GT(quadrantsOneOrTwo, 180);
  char text[64];
  EXPECT_GT(grassFormatStats(text, sizeof text), 0);
  EXPECT_STREQ("GRASS: 0 blades, 0 triangles", text);
}

// A marked object becomes a pending holder, is fitted on a frame with a 100 ms tick (one a frame),
// and is forgotten when removed; unmarked objects and field numbers of 0 are left alone.
TEST_F(Grass, HoldersArePendingThenFittedOneAFrame) {
  obStoreInit();
  ASSERT_EQ(1, grassInit());
  auto make = [](uint32_t flags2, int16_t field) {
    OBJECT* o = obNewObject();
    o->flags = OBJECT_VISIBLE;
    o->flags2 = flags2;
    o->layer = field;
    obMatrixIdentity(&o->matrix);
    o->matrix.m[3][0] = 1000.0f;
    return o;
  };
  OBJECT* marked = make(0x80000000u, 2);
  OBJECT* second = make(0x80000000u, 1);
  OBJECT* plain = make(0, 1);
  OBJECT* none = make(0x80000000u, 0);
  OBJECT* group = obNewObject();
  group->flags = OBJECT_GROUP;
  group->child = second;
  for (OBJECT* o : {marked, group, plain, none}) grassAddObject(o);
  int pending = 0;
  EXPECT_EQ(0, grassHolderCount(&pending));
  EXPECT_EQ(2, pending);
  EXPECT_TRUE(marked->flags2 & 0x4000u);
  EXPECT_FALSE(plain->flags2 & 0x4000u);

  gameloopPeriodTicks[GAMELOOP_PERIOD_100] = 0;
  grassUpdate();  // no tick: nothing fitted
  EXPECT_EQ(0, grassHolderCount(&pending));
  gameloopPeriodTicks[GAMELOOP_PERIOD_100] = 1;
  grassUpdate();
  EXPECT_EQ(1, grassHolderCount(&pending));
  EXPECT_EQ(1, pending);
  grassUpdate();
  EXPECT_EQ(2, grassHolderCount(&pending));
  EXPECT_EQ(0, pending);
  // Field 2 (index 1) has 70 clusters; off the loaded terrain the ground is at 0, so the quads keep
  // their own heights.
  const std::vector<float>* quads = grassGetFittedQuads(marked);
  ASSERT_NE(quads, nullptr);
  ASSERT_EQ(quads->size(), grassGetField(1)->quads.size() * 12);
  EXPECT_FLOAT_EQ((*quads)[2], grassGetField(1)->quads[0].corners[2]);

  grassRemoveObject(marked);
  EXPECT_EQ(nullptr, grassGetFittedQuads(marked));
  EXPECT_EQ(1, grassHolderCount(nullptr));
  grassRemoveObject(second);
  EXPECT_EQ(0, grassHolderCount(nullptr));
  gameloopPeriodTicks[GAMELOOP_PERIOD_100] = 0;
}

}  // namespace
