// Near ground clutter: reproducible spots, grid scrolling and what the ground grows.
#include <gtest/gtest.h>

#include "platform/treekit/treekit.h"
#include "sky/clutter_near.h"
#include "sky/trees.h"

namespace {
int g_kind = 1;
int g_result = 1;
TreeCellIndex g_cell;

int probe(double, double, nearclutter::Ground* g)
{
  g->height = 2;
  g->kinds[0] = g->kinds[1] = g->kinds[2] = g_kind;
  g->width = g->height2 = 1;
  g->perCell = 1;
  return g_result;
}

struct NearClutter : ::testing::Test {
  void SetUp() override
  {
    g_kind = 1;
    g_result = 1;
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
  }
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

TEST_F(NearClutter, WhatTheGroundGrows)
{
  g_kind = 0;  // kind 0: nothing visible
  nearclutter::MoveTo(0, 0);
  EXPECT_EQ(nearclutter::ActiveCount(), 0);
  EXPECT_NE(nearclutter::Slot(0, 0), nullptr);
  nearClutterFree();

  g_kind = 2;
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
  g_kind = 4;  // kinds 3, 4, 5 and 7 grow a small tree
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
