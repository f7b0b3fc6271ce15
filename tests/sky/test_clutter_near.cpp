// Near ground clutter: reproducible spots, grid scrolling and what the ground grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ml/ml.h"
#include "ob/obworld.h"
#include "platform/treekit/treekit.h"
#include "sky/clutter_near.h"
#include "sky/trees.h"
#include "support/data_dir.h"

namespace {
const char* g_texture = "k1.bmp";
int g_result = 1;
TreeCellIndex g_cell;

// The ground-surface table of the tests: a surface per clutter kind ("k<kind>").
const char* kTable =
    "k0,1,1,1,1,1,0,0,0,1,1\n"
    "k1,1,1,1,1,1,1,1,1,1.5,2\n"
    "k2,1,1,1,1,1,2,2,2,1,1\n"
    "k4,1,1,1,1,1,4,4,4,1,1\n"
    "k6,1,1,1,1,1,6,6,6,2,3,a,b,c,1,1,0,0,0,0,0,0,0,0,0,3\n"
    "many,1,1,1,1,1,1,1,1,1,1,a,b,c,1,1,0,0,0,0,0,0,0,0,0,9\n";

float g_normal[3] = {0, 0, 1};

int probe(double, double, nearclutter::Ground* g)
{
  g->height = 2;
  g->texture = g_texture;
  std::copy(g_normal, g_normal + 3, g->normal);
  return g_result;
}

struct NearClutter : ::testing::Test {
  void SetUp() override
  {
    g_texture = "k1.bmp";
    g_result = 1;
    g_normal[0] = g_normal[1] = 0;
    g_normal[2] = 1;
    dir.write("vehicles/ground.csv", kTable);
    mlFreeGroundSurfaces();
    nearclutter::Hooks h;
    h.probe = probe;
    h.treeCell = [](double, double) { return &g_cell; };
    nearclutter::SetHooks(h);
    nearClutterInit();
  }
  void TearDown() override
  {
    nearClutterFree();
    nearclutter::SetHooks({});
    mlFreeGroundSurfaces();
  }
  qx3test::DataDir dir;
};
}  // namespace

TEST_F(NearClutter, SpotsDependOnlyOnTheCorner)
{
  nearclutter::Spot a = nearclutter::SpotOf(0, 67), b = nearclutter::SpotOf(0, -9000);
  EXPECT_EQ(a.x, b.x);  // x = 0 seeds with 12345 whatever y is
  EXPECT_EQ(a.mirror, b.mirror);
  EXPECT_EQ(a.angle, b.angle);
  nearclutter::Spot c = nearclutter::SpotOf(670, 67), d = nearclutter::SpotOf(670, 67);
  EXPECT_EQ(c.x, d.x);
  EXPECT_EQ(c.y, d.y);
  EXPECT_GE(c.x, 670.0);
  EXPECT_LE(c.x, 670.0 + 134);
}

TEST_F(NearClutter, ScrollKeepsSpotsAndAJumpRebuilds)
{
  nearclutter::MoveTo(100, 100);
  EXPECT_EQ(nearclutter::ActiveCount(), 961);
  EXPECT_EQ(nearclutter::FreeCount(), 0);
  tagNEARCLUTTER* t = nearclutter::Slot(15, 16);
  double x = t->x, y = t->y;
  nearclutter::MoveTo(101, 100);  // one column east: that cell is now at column 15
  EXPECT_EQ(nearclutter::Slot(15, 15), t);
  EXPECT_EQ(t->x, x);
  EXPECT_EQ(t->y, y);
  EXPECT_EQ(nearclutter::ActiveCount(), 961);
  nearclutter::MoveTo(116, 100);  // 15 cells: everything recycled and refilled
  EXPECT_EQ(nearclutter::ActiveCount(), 961);
  EXPECT_EQ(nearclutter::CentreX(), 116);
  nearclutter::Spot s = nearclutter::SpotOf((15 + 116) * 67 - 1005, (15 + 100) * 67 - 1005);
  EXPECT_EQ(nearclutter::Slot(15, 15)->x, s.x);
}

// The surface under the spot decides through the ground-surface table what grows there.
TEST_F(NearClutter, WhatTheSurfaceGrows)
{
  struct {
    const char* texture;
    int active;    // items on the active list after filling the grid
    int variant;   // kind of the item at (0, 0) afterwards
    float width;
  } cases[] = {
      {"k1.bmp", 961, -1, 1.5f},       // a clutter variant (1 or 2) everywhere
      {"terrain\\k6.bmp", 961, -1, 2.0f},
      {"k0.bmp", 0, 1, 1.0f},           // kind 0: taken off the active list, never drawn
      {"unknown.bmp", 0, 1, 0},         // no row and no "default": nothing grows
  };
  for (const auto& c : cases) {
    g_texture = c.texture;
    nearclutter::MoveTo(0, 0);
    EXPECT_EQ(nearclutter::ActiveCount(), c.active) << c.texture;
    tagNEARCLUTTER* t = nearclutter::Slot(0, 0);
    ASSERT_NE(t, nullptr) << c.texture;
    EXPECT_TRUE(t->kind == 1 || t->kind == 2) << c.texture;
    EXPECT_FLOAT_EQ(t->width, c.width) << c.texture;
    nearClutterFree();
  }

  g_texture = "k6.bmp";  // three items a cell: three slots of one spot
  nearclutter::MoveTo(0, 0);
  EXPECT_EQ(nearclutter::ActiveCount(), 961);  // the pool runs out: the rest stays empty
  EXPECT_NE(nearclutter::Slot(0, 0, 2), nullptr);
  EXPECT_EQ(nearclutter::Slot(0, 0, 2)->x, nearclutter::Slot(0, 0, 0)->x);
  EXPECT_EQ(nearclutter::Slot(0, 0, 3), nullptr);
  nearClutterFree();

  g_texture = "many.bmp";  // nine a cell are limited to the four slots
  nearclutter::MoveTo(0, 0);
  EXPECT_NE(nearclutter::Slot(0, 0, 3), nullptr);
  nearClutterFree();

  g_texture = "k2.bmp";
  g_result = -1;  // more than one object hit: stays active, never drawn
  nearclutter::MoveTo(40, 0);
  EXPECT_EQ(nearclutter::ActiveCount(), 961);
  EXPECT_EQ(nearclutter::Slot(3, 3)->kind, 0);
  nearClutterFree();

  g_result = 1;
  trees::ResetForTest();
  CSpeedTreeRT kit;
  std::vector<uint8_t> bytes = kit.SaveTree();
  for (int i = 0; i < 21; i++) {
    CTree* k = new CTree(1, 1);
    ASSERT_TRUE(k->LoadBytes(bytes.data(), static_cast<int>(bytes.size()), 1, 0, 0));
    trees::AddKind(k);
  }
  g_texture = "k4.bmp";  // kinds 3, 4, 5 and 7 grow a small tree
  nearclutter::MoveTo(80, 0);
  EXPECT_EQ(trees::LiveCount(), 961);
  tagNEARCLUTTER* t = nearclutter::Slot(0, 0);
  ASSERT_NE(t->treeId, 0);
  int kind = trees::Instance(static_cast<uint32_t>(t->treeId))->kind;
  EXPECT_TRUE(kind == 9 || kind == 10 || kind == 11 || kind == 18 || kind == 19 || kind == 20);
  nearClutterFree();  // recycling releases the trees
  EXPECT_EQ(trees::LiveCount(), 0);
  treesShutdown();
}

// A variant model stands on the ground: the placement turns model z (negative is up) to the
// ground's upward normal and scales by the sprite height, whichever way the terrain gives it.
TEST_F(NearClutter, PlacementMatrixStandsTheModelOnTheGround)
{
  const float normals[][3] = {{0, 0, 1}, {0, 0, -1}, {0.6f, 0, 0.8f}};
  for (const auto& n : normals) {
    std::copy(n, n + 3, g_normal);
    nearclutter::MoveTo(3, 3);
    const tagNEARCLUTTER* t = nearclutter::Slot(15, 15);
    ASSERT_NE(t, nullptr);
    const float h = t->spriteHeight;  // 2 in the k1 row
    ASSERT_FLOAT_EQ(h, 2.0f);
    // The model's up point (0, 0, -1) lands along the upward normal (drawing space: -z is up).
    const float* m = t->matrix;
    const float up[3] = {-m[8], -m[9], -m[10]};
    EXPECT_NEAR(up[2], -h * std::fabs(n[2]), 1e-4) << n[2];
    EXPECT_NEAR(up[0], -h * n[0] * (n[2] > 0 ? 1 : -1), 1e-4) << n[0];
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(std::sqrt(m[4 * r] * m[4 * r] + m[4 * r + 1] * m[4 * r + 1] + m[4 * r + 2] * m[4 * r + 2]), h, 1e-4);
    nearClutterFree();
  }
}

// Spots over ground that is not loaded yet stay empty and wait: the terrain's news of new ground
// fills them, and scrolling keeps them waiting in their places.
TEST_F(NearClutter, SpotsWithoutGroundFillWhenTheGroundLoads)
{
  g_result = 0;  // no cell under any spot yet
  nearclutter::MoveTo(0, 0);
  EXPECT_EQ(nearclutter::ActiveCount(), 0);
  EXPECT_EQ(nearclutter::Slot(15, 15), nullptr);
  EXPECT_TRUE(nearclutter::Bare(15, 15));

  g_result = 1;  // the cells load
  nearclutter::MoveTo(0, 0);
  EXPECT_EQ(nearclutter::ActiveCount(), 0) << "the waiting spots are probed every frame";
  nearclutter::MoveTo(1, 0);  // one column east: only the new column is probed
  EXPECT_EQ(nearclutter::ActiveCount(), 31);
  EXPECT_TRUE(nearclutter::Bare(15, 14));
  EXPECT_FALSE(nearclutter::Bare(15, 30));

  // The frame's update after the terrain reported work done fills every waiting spot.
  nearclutter::Hooks h;
  h.probe = probe;
  h.treeCell = [](double, double) { return &g_cell; };
  h.player = [](double* x, double* y) {
    *x = 1.5 * nearclutter::kCellSize;
    *y = 0.5 * nearclutter::kCellSize;
    return true;
  };
  nearclutter::SetHooks(h);
  trnSetResetFlag(1);
  nearClutterUpdate();
  trnSetResetFlag(0);
  EXPECT_EQ(nearclutter::ActiveCount(), 961);
  for (int i = 0; i < nearclutter::kGrid; ++i)
    for (int j = 0; j < nearclutter::kGrid; ++j) {
      EXPECT_NE(nearclutter::Slot(i, j), nullptr) << i << ", " << j;
      EXPECT_FALSE(nearclutter::Bare(i, j)) << i << ", " << j;
    }
}
