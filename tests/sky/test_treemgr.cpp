// The tree manager: ids, kinds, nudges, sub-cells and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/treekit/treekit.h"
#include "ob/ob.h"
#include "sky/trees.h"

namespace {
// A kind made from a small tree file written by the kit's own writer.
CTree* smallKind(float size)
{
  CSpeedTreeRT t;
  t.Records().size = size;
  t.Records().collision.push_back({0, {0, 0, 0}, {0.5f, 4, 0}});
  std::vector<uint8_t> bytes = t.SaveTree();
  CTree* kind = new CTree(1, 1);
  EXPECT_TRUE(kind->LoadBytes(bytes.data(), static_cast<int>(bytes.size()), 1, 0, 0));
  return kind;
}

struct Pool : ::testing::Test {
  void SetUp() override { trees::ResetForTest(); }
  void TearDown() override { treesShutdown(); }
  void kinds(int n)
  {
    for (int i = 0; i < n; i++)
      ASSERT_TRUE(trees::AddKind(smallKind(10)));
  }
};
}  // namespace

TEST_F(Pool, NoKindsNoTrees)
{
  double p[3] = {1, 2, 3};
  EXPECT_EQ(treesAddInstance(nullptr, 0, nullptr, p), 0u);
  EXPECT_FALSE(treesKindHasCollision(0));
}

TEST_F(Pool, IdsFromTheTopAndReuse)
{
  kinds(1);
  double p[3] = {100, 100, 0};
  uint32_t first = treesAddInstance(nullptr, 0, nullptr, p);
  EXPECT_EQ(first, 400000u);
  EXPECT_EQ(treesAddInstance(nullptr, 0, nullptr, p), 399999u);
  treesReleaseInstance(first);
  treesReleaseInstance(first);  // a second release does nothing
  EXPECT_EQ(trees::LiveCount(), 1);
  EXPECT_EQ(treesAddInstance(nullptr, 0, nullptr, p), first);
  for (uint32_t i = 2; i < trees::kPoolSize; i++)
    ASSERT_NE(treesAddInstance(nullptr, 0, nullptr, p), 0u);
  EXPECT_EQ(trees::LiveCount(), 400000);
  EXPECT_EQ(treesAddInstance(nullptr, 0, nullptr, p), 0u);  // the 400001st
}

TEST_F(Pool, KindsAndNudges)
{
  kinds(21);
  struct Case {
    int kind;
    double x, y, z;
    int storedKind;
    double z2;
  };
  const Case cases[] = {
      {40, 10, 20, 5, 0, 5},          // outside the kinds: kind 0
      {-3, 10, 20, 5, 0, 5},
      {9, 10, 20, 5, 9, 5.205},       // 205 mod 1301 = 205
      {20, 10, 20, 5, 20, 5.205},
      {12, 10, 20, 5, 12, 5},         // not a shifted kind
      {10, 1, 1200, 0, 10, 0},        // 1200 > 1153: no nudge
      {11, -10, 20, 5, 11, 5},        // a negative product converts safely: no nudge
      {18, std::numeric_limits<double>::quiet_NaN(), 1, 0, 18, 0},
  };
  for (const Case& c : cases) {
    double p[3] = {c.x, c.y, c.z};
    uint32_t id = treesAddInstance(nullptr, c.kind, nullptr, p);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(trees::Instance(id)->kind, c.storedKind) << c.kind;
    if (!std::isnan(c.x)) {
      EXPECT_NEAR(p[2], c.z2, 1e-9) << c.kind;
      EXPECT_NEAR(trees::Instance(id)->position[2], c.z2, 1e-9);
    }
  }
  EXPECT_TRUE(treesKindHasCollision(3));
  EXPECT_FALSE(treesKindHasCollision(21));
}

TEST_F(Pool, SubCellsClampAtBothEnds)
{
  TreeCellIndex cell;
  cell.cellX = 2;
  cell.cellY = 3;
  struct Case {
    double x, y;
    int index;
  } const cases[] = {
      {25600, 38400, 0},
      {25600 + 800 * 3 + 1, 38400 + 800 * 5 + 1, 3 * 16 + 5},
      {25600 - 1, 38400 - 900, 0},              // before the cell: column and row 0
      {25600 + 12800, 38400 + 12800 + 5, 255},  // at or past the far edge: column and row 15
  };
  for (const auto& c : cases)
    EXPECT_EQ(trees::SubCell(cell, c.x, c.y), c.index) << c.x << "," << c.y;
}

TEST_F(Pool, ReleaseUnregistersAndLeavesNoVisibleList)
{
  kinds(1);
  TreeCellIndex cell;
  double p[3] = {850, 10, 0};
  OBJECT owner{};
  owner.flags2 = 0x08000000u;  // a tree owner
  uint32_t id = treesAddInstance(&owner, 0, &cell, p);
  EXPECT_EQ(std::count(cell.sub[16].begin(), cell.sub[16].end(), id), 1);
  static int released = 0;
  trees::onRelease = [](tagTreeInstance*) { released++; };
  treesRemoveObject(&owner);
  EXPECT_EQ(owner.flags2, 0u);  // the tree-owner flag is cleared
  trees::onRelease = nullptr;
  EXPECT_EQ(released, 1);
  EXPECT_EQ(std::count(cell.sub[16].begin(), cell.sub[16].end(), id), 0);
  EXPECT_EQ(trees::LiveCount(), 0);
}
