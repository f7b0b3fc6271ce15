// The tree kit's grown geometry and the kinds over it: counts per level of detail, boxes of
// hostile sizes, billboards for the camera, the branch texture's name, segment tests against
// owned trees, owners' boxes and forests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ob/ob.h"
#include "platform/treekit/treekit.h"
#include "sky/sky.h"
#include "sky/trees.h"
#include "tree_fixture.h"

namespace {
CSpeedTreeRT grown(int levels, bool leaves, bool fronds, float size = 10)
{
  std::vector<uint8_t> bytes = treeRecords(levels, leaves, fronds, size).SaveTree();
  CSpeedTreeRT t;
  EXPECT_TRUE(t.LoadTree(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_TRUE(t.Compute(1));
  return t;
}

CTree* kindOf(int levels, bool leaves, bool fronds, int nearDist = 250, int farDist = 500)
{
  std::vector<uint8_t> bytes = treeRecords(levels, leaves, fronds).SaveTree();
  CTree* k = new CTree(1, 1);
  EXPECT_TRUE(k->LoadBytes(bytes.data(), static_cast<int>(bytes.size()), 1, nearDist, farDist));
  return k;
}
}  // namespace

TEST(TreeGeometry, BranchStripsPerLevel)
{
  // Trunk: 5 rings (4 strips); every branch 3 rings (2 strips); 6 branches on the trunk and 3
  // on each of those. A 6-sided strip holds 14 indices, 12 triangles.
  struct Case {
    int levels, strips;
  } const cases[] = {{1, 4}, {2, 4 + 6 * 2}, {3, 4 + 6 * 2 + 18 * 2}, {5, 4 + 6 * 2 + 18 * 2}};
  for (const Case& c : cases) {
    CSpeedTreeRT t = grown(c.levels, false, false);
    SIdvGeometry g;
    t.SetLodLevel(1);
    t.GetGeometry(g, SIdvGeometry::kBranches);
    ASSERT_EQ(static_cast<int>(g.branches.strips.size()), c.strips) << c.levels;
    EXPECT_EQ(g.branches.strips[0].size(), 14u);
    EXPECT_EQ(t.GetBranchTriangleCount(1.0f), c.strips * 12) << c.levels;
    EXPECT_EQ(g.branches.levelIndex, 0);
    for (const auto& strip : g.branches.strips)
      for (uint16_t i : strip)
        ASSERT_LT(i, g.branches.vertexCount);
  }
}

TEST(TreeGeometry, LevelsOfDetail)
{
  CSpeedTreeRT t = grown(2, true, false);
  EXPECT_EQ(t.NumLeafLodLevels(), 2);
  EXPECT_EQ(t.GetLeafTriangleCount(1.0f), 96);   // the fullest level
  EXPECT_EQ(t.GetLeafTriangleCount(0.2f), 32);   // the sparse level
  EXPECT_EQ(t.GetLeafTriangleCount(0.0f), 0);    // billboard
  EXPECT_EQ(t.GetBranchTriangleCount(0.0f), 0);
  EXPECT_EQ(t.GetFrondTriangleCount(1.0f), 0);   // no frond texture: no fronds
  SIdvGeometry g;
  t.SetLodLevel(0);
  t.GetGeometry(g, SIdvGeometry::kBranches | SIdvGeometry::kLeaves);
  EXPECT_EQ(g.branches.levelIndex, -1);  // nothing to draw in 3-D
  EXPECT_FALSE(g.leaves.fade[0].active);
  t.SetLodLevel(1);
  t.GetGeometry(g, SIdvGeometry::kLeaves);
  EXPECT_TRUE(g.leaves.fade[0].active);
  EXPECT_EQ(g.leaves.fade[0].leafCount, 48);
  EXPECT_EQ(g.leaves.corners.size(), 48u * 16);
  // The sparse level's leaves are larger.
  std::vector<float> adjust = t.GetLeafLodSizeAdjustments();
  ASSERT_EQ(adjust.size(), 2u);
  EXPECT_FLOAT_EQ(adjust[0], 1.0f);
  EXPECT_FLOAT_EQ(adjust[1], std::sqrt(3.0f));
  EXPECT_EQ(t.GetLeafBillboardTable().size(), 32u * 4);
}

TEST(TreeGeometry, FrondsOnTheLastLevel)
{
  CSpeedTreeRT t = grown(3, false, true);
  // Two crossed blades of four segments on each of the 18 last branches: 8 triangles each.
  EXPECT_EQ(t.GetFrondTriangleCount(1.0f), 18 * 2 * 8);
  CSpeedTreeRT trunkOnly = grown(1, false, true);
  EXPECT_EQ(trunkOnly.GetFrondTriangleCount(1.0f), 0);  // the trunk carries none
}

TEST(TreeGeometry, HostileSizesGrowABoundedTree)
{
  const float sizes[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -5, 1e30f, 0};
  for (float size : sizes) {
    CSpeedTreeRT t = grown(3, true, true, size);
    float box[6];
    t.GetBoundingBox(box);
    for (float v : box) {
      EXPECT_TRUE(std::isfinite(v)) << size;
      EXPECT_LT(std::fabs(v), 50000.0f) << size;
    }
  }
  CSpeedTreeRT empty;
  EXPECT_FALSE(empty.Compute(1));  // nothing loaded
  EXPECT_NE(std::string(CSpeedTreeRT::GetCurrentError()).find("Compute"), std::string::npos);
}

TEST(TreeGeometry, WindBendsWithHeight)
{
  CSpeedTreeRT t = grown(1, false, false);
  SIdvGeometry before;
  t.GetGeometry(before, SIdvGeometry::kBranches);
  // A rotation of 0.2 radians about x for every matrix.
  float c = std::cos(0.2f), s = std::sin(0.2f);
  const float m[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
  for (int i = 0; i < 4; i++)
    CSpeedTreeRT::SetWindMatrix(i, m);
  t.ComputeWindEffects(true, true, true);
  SIdvGeometry after;
  t.GetGeometry(after, SIdvGeometry::kBranches);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 4; i++)
    CSpeedTreeRT::SetWindMatrix(i, identity);
  int n = after.branches.vertexCount;
  ASSERT_GT(n, 0);
  // The base ring stays, the top ring moves.
  EXPECT_FLOAT_EQ(after.branches.positions[1], before.branches.positions[1]);
  EXPECT_GT(std::fabs(after.branches.positions[3 * (n - 1) + 1] - before.branches.positions[3 * (n - 1) + 1]), 0.5f);
}

TEST(TreeKind, RenderSpaceAndBillboards)
{
  std::unique_ptr<CTree> k(kindOf(2, true, false));
  EXPECT_TRUE(k->HasBranches());
  EXPECT_TRUE(k->HasLeaves());
  EXPECT_FALSE(k->HasFronds());
  EXPECT_EQ(k->FrondBuffer(), nullptr);
  EXPECT_EQ(k->DrawFronds(1.0f), 0);
  EXPECT_EQ(k->LeafBufferCount(), 2);
  // Render space: the tree stands towards negative z.
  const float* box = k->BoundingBox();
  EXPECT_LE(box[5], 0.01f);
  EXPECT_LT(box[2], -9.0f);
  float tc[8], corners[12];
  const float eye[3] = {0, 0, 0}, along[3] = {1, 0, 0};
  CSpeedTreeRT::SetCamera(eye, along);
  k->RefreshBillboards();
  ASSERT_TRUE(k->Billboard(0, tc, corners));
  // The vertical billboard stands across the view (along y), bottom corners first.
  EXPECT_FLOAT_EQ(corners[0], 0);
  EXPECT_NEAR(corners[2], -box[5], 1e-4);
  EXPECT_NEAR(corners[8], box[2], 1e-4);
  EXPECT_NE(corners[1], corners[4]);
  ASSERT_TRUE(k->Billboard(1, tc, corners));
  EXPECT_NEAR(corners[2], corners[5], 1e-6);  // horizontal
  EXPECT_FALSE(k->Billboard(2, tc, corners));
}

TEST(TreeKind, BranchTextureName)
{
  struct Case {
    const char *tree, *name, *expect;
  } const cases[] = {
      {"terrain\\trees\\oak.spt", "bark.TGA", "terrain\\trees\\bark.dds"},
      {"terrain\\trees\\oak.spt", "bark.tga", "terrain\\trees\\bark.dds"},
      {"terrain\\trees\\oak.spt", "bark.tga.tga", "terrain\\trees\\bark.dds.tga"},
      {"terrain\\trees\\oak.spt", "bark.png", ""},
      {"oak.spt", "bark.tga", "\\bark.dds"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTree::BranchTexturePath(c.tree, c.name), c.expect) << c.name;
}

struct Owned : ::testing::Test {
  TreeCellIndex cell;
  void SetUp() override
  {
    trees::ResetForTest();
    trees::AddKind(kindOf(1, false, false));
  }
  void TearDown() override
  {
    treesSetOption(0, 1);
    treesShutdown();
  }
  uint32_t at(OBJECT* owner, float x, float y)
  {
    double p[3] = {x, y, 0};
    uint32_t id = treesAddInstance(owner, 0, &cell, p);
    tagTreeInstance* t = trees::Instance(id);
    for (int i = 0; i < 3; i++)
      t->relPosition[i] = 5000;  // stale: as a cull long ago left it; the tests ignore it
    return id;
  }
};

TEST_F(Owned, SegmentsHitTheTrunkCylinder)
{
  OBJECT owner{};
  uint32_t id = at(&owner, 100, 0);
  struct Case {
    float start[3], end[3];
    bool hit;
    float y;
  } const cases[] = {
      {{100, -5, -5}, {100, 5, -5}, true, -1},    // across the trunk at mid height
      {{100, 5, -9}, {100, -5, -9}, true, 1},     // from the other side, near the top
      {{100, -5, -12}, {100, 5, -12}, false, 0},  // above the tree (z down)
      {{100, -5, 1}, {100, 5, 1}, false, 0},      // below the ground
      {{102, -5, -5}, {102, 5, -5}, false, 0},    // beside it
      {{100, -5, -5}, {100, -3, -5}, false, 0},   // stops short
  };
  for (const Case& c : cases) {
    float hit[3] = {}, t = -1;
    EXPECT_EQ(treesTestInstanceSegment(id, c.start, c.end, hit, &t), c.hit) << c.start[2];
    if (c.hit) {
      EXPECT_NEAR(hit[1], c.y, 0.05f);
      EXPECT_NEAR(hit[2], c.start[2], 1e-4);
      EXPECT_GE(t, 0.0f);
      EXPECT_LE(t, 1.0f);
    }
  }
  const float a[3] = {100, -5, -5}, b[3] = {100, 5, -5};
  float hit[3], t;
  uint32_t clutter = at(nullptr, 100, 0);  // an ownerless clutter tree never hits
  EXPECT_FALSE(treesTestInstanceSegment(clutter, a, b, hit, &t));
  EXPECT_FALSE(treesTestInstanceSegment(0, a, b, hit, &t));
  treesSetOption(0, 0);
  EXPECT_FALSE(treesTestInstanceSegment(id, a, b, hit, &t));
}

TEST_F(Owned, ObjectSegmentCountsTheMisses)
{
  OBJECT owner{};
  at(&owner, 300, 0);  // missed first: the owner index keeps insertion order
  at(&owner, 100, 0);
  const float a[3] = {100, -5, -5}, b[3] = {100, 5, -5};
  float hit[3], t;
  int counter = 0;
  EXPECT_TRUE(treesTestObjectSegment(&owner, a, b, hit, &t, &counter));
  EXPECT_EQ(counter, 1);
  OBJECT other{};
  counter = 0;
  EXPECT_FALSE(treesTestObjectSegment(&other, a, b, hit, &t, &counter));
  EXPECT_EQ(counter, 0);
}

TEST_F(Owned, OwnersTakeTheKindsBox)
{
  OBJECT owner{}, forest{};
  forest.flags3 = 0x4;  // forest objects keep their own box
  forest.box[0] = -7;
  uint32_t id = at(&owner, 10, 10);
  at(&forest, 20, 20);
  const float* box = trees::Kinds()[0]->BoundingBox();
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(owner.box[i], box[i]);
  EXPECT_FLOAT_EQ(owner.cornerMaxSq, trees::Instance(id)->radius * trees::Instance(id)->radius);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(owner.animBuffer), id);
  EXPECT_EQ(forest.box[0], -7);
  EXPECT_EQ(forest.animBuffer, nullptr);
  at(nullptr, 30, 30);
  int placeholders, forests, alone;
  trees::CountOwners(&placeholders, &forests, &alone);
  EXPECT_EQ(placeholders * 100 + forests * 10 + alone, 111);
  forest.flags2 = 0x08000000u;
  treesRemoveObject(&forest);
  EXPECT_EQ(forest.flags3, 0u);
  EXPECT_EQ(forest.flags2, 0u);
  EXPECT_EQ(trees::LiveCount(), 2);
}

TEST_F(Owned, EmptyKindListPlacesNoForest)
{
  OBJECT forest{};
  const int32_t none[1] = {0};
  treesPlaceOnObject(&forest, none, 0);
  treesPlaceOnObject(nullptr, none, 0);
  // A count beyond a list that holds no kinds.
  const int32_t claimed[1] = {3};
  treesPlaceOnObject(&forest, claimed, 0);
  EXPECT_EQ(trees::LiveCount(), 0);
}
