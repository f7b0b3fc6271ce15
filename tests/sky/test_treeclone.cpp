// Cloned kinds and instances of kinds, and the leaves' cross-fade between levels of detail.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/treekit/treekit.h"
#include "sky/sky.h"
#include "sky/trees.h"
#include "tree_fixture.h"

namespace {
// The bytes of a tree of two branch levels with leaves in two levels (48 and 16 leaves).
std::vector<uint8_t> treeFile(float sizeVariance = 0)
{
  CSpeedTreeRT t = treeRecords(2, true, false);
  CTreeRecords& r = t.Records();
  r.sizeVariance = sizeVariance;
  r.lighting.branchMaterial[0] = 0.25f;
  r.lighting.leafAdjustment = 0.3f;
  return t.SaveTree();
}

std::unique_ptr<CTree> loadedKind(int nearDist = 300, int farDist = 900, float sizeVariance = 0)
{
  std::vector<uint8_t> bytes = treeFile(sizeVariance);
  auto k = std::make_unique<CTree>(1, 1);
  EXPECT_TRUE(k->LoadBytes(bytes.data(), static_cast<int>(bytes.size()), 1, nearDist, farDist));
  return k;
}

std::vector<float> branchPositions(CTree& k)
{
  SIdvGeometry g;
  k.Kit()->SetLodLevel(1);
  k.Kit()->GetGeometry(g, SIdvGeometry::kBranches);
  return g.branches.positions;
}

struct Kinds : ::testing::Test {
  void SetUp() override { trees::ResetForTest(); }
  void TearDown() override { treesShutdown(); }
};
}  // namespace

// Across the levels of detail of two leaf levels: one level alone, then the outgoing and the
// incoming level crossing in their alpha test values over half a level's span, then the last
// level handing over to the billboard.
TEST(LeafFade, AlphaValuesAcrossTheBands)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float lod;
    int levels;
    int level;
    float alpha;
    int next;
    float nextAlpha;
    float billboard;
  } const cases[] = {
      {1.0f, 2, 0, 84, -1, 255, -1},
      {0.75f, 2, 0, 84, -1, 255, -1},          // the band's edge: not fading yet
      {0.625f, 2, 0, 169.5f, 1, 169.5f, -1},   // half-way through the band
      {0.5625f, 2, 0, 212.25f, 1, 126.75f, -1},
      {0.5f, 2, 1, 84, -1, 255, -1},           // the next level alone
      {0.375f, 2, 1, 84, -1, 255, -1},
      {0.125f, 2, 1, 169.5f, -1, 255, 169.5f},  // the last level hands over to the billboard
      {0.0625f, 2, 1, 212.25f, -1, 255, 126.75f},
      {0.0f, 2, -1, 84, -1, 255, 84},           // the billboard alone
      {-3.0f, 2, -1, 84, -1, 255, 84},
      {nan, 2, -1, 84, -1, 255, 84},
      {7.0f, 2, 0, 84, -1, 255, -1},            // taken as 1
      {0.9f, 1, 0, 84, -1, 255, -1},
      {0.25f, 1, 0, 169.5f, -1, 255, 169.5f},
      {0.25f, 0, -1, 84, -1, 255, 169.5f},      // no leaves: the billboard still fades in
      {1.0f, 0, -1, 84, -1, 255, -1},
      {0.9375f, 4, 0, 84, -1, 255, -1},
      {0.8125f, 4, 0, 169.5f, 1, 169.5f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lod " << c.lod << " levels " << c.levels);
    SIdvLeafFade f = CSpeedTreeRT::LeafFade(c.lod, c.levels);
    EXPECT_EQ(f.level, c.level);
    if (f.level >= 0) {
      EXPECT_FLOAT_EQ(f.alpha, c.alpha);
    }
    EXPECT_EQ(f.next, c.next);
    if (f.next >= 0) {
      EXPECT_FLOAT_EQ(f.nextAlpha, c.nextAlpha);
    }
    EXPECT_FLOAT_EQ(f.billboard, c.billboard);
  }
}

// The geometry record carries the fade: both leaf records inside a band, each with its own
// level and leaf count, and the billboards fading in over the last band.
TEST(LeafFade, GeometryRecordsCrossFade)
{
  std::vector<uint8_t> bytes = treeFile();
  CSpeedTreeRT t;
  ASSERT_TRUE(t.LoadTree(bytes.data(), static_cast<int>(bytes.size())));
  ASSERT_TRUE(t.Compute(1));
  const float eye[3] = {0, 0, 0}, along[3] = {1, 0, 0};
  CSpeedTreeRT::SetCamera(eye, along);
  SIdvGeometry g;
  t.SetLodLevel(0.625f);
  t.GetGeometry(g, SIdvGeometry::kLeaves | SIdvGeometry::kBillboards);
  ASSERT_TRUE(g.leaves.fade[0].active);
  ASSERT_TRUE(g.leaves.fade[1].active);
  EXPECT_EQ(g.leaves.fade[0].levelIndex, 0);
  EXPECT_EQ(g.leaves.fade[0].leafCount, 48);
  EXPECT_EQ(g.leaves.fade[1].levelIndex, 1);
  EXPECT_EQ(g.leaves.fade[1].leafCount, 16);
  EXPECT_FLOAT_EQ(g.leaves.fade[0].alphaTest, 169.5f);
  EXPECT_FLOAT_EQ(g.leaves.fade[1].alphaTest, 169.5f);
  EXPECT_EQ(g.leaves.leafCount, 48);  // the current level's leaves
  EXPECT_FALSE(g.billboards[0].active);
  t.SetLodLevel(0.125f);
  t.GetGeometry(g, SIdvGeometry::kLeaves | SIdvGeometry::kBillboards);
  EXPECT_TRUE(g.leaves.fade[0].active);
  EXPECT_FALSE(g.leaves.fade[1].active);
  EXPECT_EQ(g.leaves.fade[0].levelIndex, 1);
  ASSERT_TRUE(g.billboards[0].active);  // a level view: the vertical billboard only
  EXPECT_FALSE(g.billboards[2].active);
  EXPECT_FLOAT_EQ(g.billboards[0].alphaTest, 169.5f);
  EXPECT_EQ(t.GetLeafTriangleCount(0.125f), 32);
  t.SetLodLevel(0);
  t.GetGeometry(g, SIdvGeometry::kLeaves | SIdvGeometry::kBillboards);
  EXPECT_FALSE(g.leaves.fade[0].active);
  EXPECT_FLOAT_EQ(g.billboards[0].alphaTest, 84);
}

// A clone has its own geometry of the same make, grown differently by its seed; it keeps the
// source's distances, materials and branch texture. The same seed grows the same clone.
TEST(TreeClone, VariedKindOfTheSameMake)
{
  std::unique_ptr<CTree> source = loadedKind();
  std::unique_ptr<CTree> a = CTree::Clone(*source, 0, 0, 0, 7);
  std::unique_ptr<CTree> b = CTree::Clone(*source, 0, 0, 0, 7);
  std::unique_ptr<CTree> c = CTree::Clone(*source, 5, 6, 7, 19);
  ASSERT_TRUE(a && b && c);
  EXPECT_FALSE(a->IsInstance());
  EXPECT_FALSE(a->Kit()->SharesGeometryWith(*source->Kit()));
  EXPECT_EQ(a->KindSetting(), source->KindSetting());
  EXPECT_EQ(a->WindMethod(), source->WindMethod());
  EXPECT_FLOAT_EQ(a->Near(), 300);
  EXPECT_FLOAT_EQ(a->Far(), 900);
  EXPECT_EQ(a->BranchTexture(), source->BranchTexture());
  EXPECT_FLOAT_EQ(a->BranchMaterial().b[0], 0.25f);
  EXPECT_EQ(a->HasBranches(), source->HasBranches());
  EXPECT_EQ(a->HasLeaves(), source->HasLeaves());
  // Same make: as many triangles and leaf levels, and buffers of its own.
  EXPECT_EQ(a->Kit()->GetBranchTriangleCount(1), source->Kit()->GetBranchTriangleCount(1));
  EXPECT_EQ(a->Kit()->GetLeafTriangleCount(1), source->Kit()->GetLeafTriangleCount(1));
  EXPECT_EQ(a->LeafBufferCount(), source->LeafBufferCount());
  ASSERT_NE(a->BranchBuffer(), nullptr);
  EXPECT_NE(a->BranchBuffer(), source->BranchBuffer());
  // Grown differently by the seed, the same for the same seed.
  std::vector<float> ps = branchPositions(*source), pa = branchPositions(*a), pb = branchPositions(*b),
                     pc = branchPositions(*c);
  ASSERT_EQ(ps.size(), pa.size());
  EXPECT_NE(ps, pa);
  EXPECT_EQ(pa, pb);
  EXPECT_NE(pa, pc);
  const float* pos = c->Position();
  EXPECT_EQ(pos[0], 5);
  EXPECT_EQ(pos[2], 7);
  // Clones stand at the origin of their own frame: the trunk is where the source's is.
  EXPECT_NEAR(pa[0] * pa[0] + pa[1] * pa[1], ps[0] * ps[0] + ps[1] * ps[1], 1e-3);
}

TEST(TreeClone, SizeVariesWithinTheVariance)
{
  std::unique_ptr<CTree> source = loadedKind(300, 900, 2.0f);
  float height = source->BoundingBox()[5] - source->BoundingBox()[2];
  bool differs = false;
  for (uint32_t seed = 1; seed <= 8; seed++) {
    std::unique_ptr<CTree> c = CTree::Clone(*source, 0, 0, 0, seed);
    ASSERT_TRUE(c);
    float h = c->BoundingBox()[5] - c->BoundingBox()[2];
    EXPECT_LE(std::fabs(h - height), 2.0f * 1.5f + 0.5f) << seed;
    differs = differs || std::fabs(h - height) > 0.01f;
  }
  EXPECT_TRUE(differs);
}

TEST(TreeClone, NothingToCloneOrShare)
{
  CTree empty(1, 1);
  EXPECT_EQ(CTree::Clone(empty, 0, 0, 0, 3), nullptr);
  EXPECT_NE(std::string(CSpeedTreeRT::GetCurrentError()).find("Clone"), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CTree::MakeInstance(empty, 0, 0, 0), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("SpeedTreeRT Error: ", 0), 0u) << err;
  EXPECT_NE(err.find("MakeInstance"), std::string::npos) << err;
}

// An instance shares its source's grown geometry: no buffers or parts of its own, the source's
// box, materials and texture, its own position.
TEST(TreeClone, InstanceSharesTheGeometry)
{
  std::unique_ptr<CTree> source = loadedKind();
  std::unique_ptr<CTree> inst = CTree::MakeInstance(*source, 1, 2, 3);
  ASSERT_TRUE(inst);
  EXPECT_TRUE(inst->IsInstance());
  EXPECT_EQ(inst->Source(), source.get());
  EXPECT_TRUE(inst->Kit()->SharesGeometryWith(*source->Kit()));
  EXPECT_TRUE(inst->Kit()->IsInstance());
  EXPECT_EQ(inst->BranchBuffer(), nullptr);
  EXPECT_EQ(inst->FrondBuffer(), nullptr);
  EXPECT_EQ(inst->LeafBufferCount(), 0);
  EXPECT_FALSE(inst->HasBranches());
  EXPECT_EQ(inst->DrawBranches(1), 0);
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(inst->BoundingBox()[i], source->BoundingBox()[i]);
  EXPECT_FLOAT_EQ(inst->BranchMaterial().b[0], 0.25f);
  EXPECT_EQ(inst->Position()[1], 2);
  EXPECT_EQ(inst->Kit()->GetLeafTriangleCount(1), source->Kit()->GetLeafTriangleCount(1));
  // The source's transient data goes; the shared geometry stays.
  source->Kit()->DeleteTransientData();
  EXPECT_EQ(branchPositions(*inst), branchPositions(*source));
  // Growing the source again leaves the instance with the earlier growth.
  std::vector<float> before = branchPositions(*inst);
  source->Kit()->Compute(2);
  EXPECT_FALSE(inst->Kit()->SharesGeometryWith(*source->Kit()));
  EXPECT_EQ(branchPositions(*inst), before);
}

// Three clones become further kinds, and trees of them are placed under their own numbers.
TEST_F(Kinds, ClonedKindsAreAppended)
{
  std::unique_ptr<CTree> source = loadedKind();
  CTree* src = source.get();
  ASSERT_TRUE(trees::AddKind(source.release()));
  treesAddClonedKinds(src);
  ASSERT_EQ(trees::Kinds().size(), 4u);
  for (size_t i = 1; i < 4; i++) {
    EXPECT_FALSE(trees::Kinds()[i]->Kit()->SharesGeometryWith(*src->Kit()));
    EXPECT_TRUE(treesKindHasCollision(static_cast<int>(i)));
  }
  TreeCellIndex cell;
  for (int kind = 0; kind < 5; kind++) {
    double p[3] = {100.0 + kind, 200, 0};
    uint32_t id = treesAddInstance(nullptr, kind, &cell, p);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(trees::Instance(id)->kind, kind < 4 ? kind : 0);
  }
  EXPECT_EQ(trees::LiveCount(), 5);
  treesAddClonedKinds(nullptr);
  EXPECT_EQ(trees::Kinds().size(), 4u);
}

TEST_F(Kinds, ClonesStopAtThirtyTwoKinds)
{
  std::unique_ptr<CTree> source = loadedKind();
  CTree* src = source.get();
  ASSERT_TRUE(trees::AddKind(source.release()));
  for (int i = 1; i < trees::kMaxKinds - 1; i++)
    ASSERT_TRUE(trees::AddKind(CTree::MakeInstance(*src, 0, 0, 0).release()));
  testing::internal::CaptureStderr();
  treesAddClonedKinds(src);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(trees::Kinds().size(), static_cast<size_t>(trees::kMaxKinds));
  EXPECT_NE(err.find("no room"), std::string::npos);
}

// A kind's own operations: its position moves the box centre and the appended billboards,
// its leaf map coordinates reach the leaves, bad coordinates are refused.
TEST(TreeKindOps, PositionBoxBillboardsAndLeafCoordinates)
{
  std::unique_ptr<CTree> k = loadedKind();
  float size[3], centre[3], moved[3];
  k->BoxSize(size);
  k->BoxCentre(centre);
  for (int i = 0; i < 3; i++)
    EXPECT_FLOAT_EQ(size[i], k->BoundingBox()[i + 3] - k->BoundingBox()[i]);
  k->SetPosition(100, 200, -5);
  k->BoxCentre(moved);
  EXPECT_FLOAT_EQ(moved[0], centre[0] + 100);
  EXPECT_FLOAT_EQ(moved[2], centre[2] - 5);
  EXPECT_FLOAT_EQ(k->Kit()->Position()[2], 5);  // the kit's frame has z up
  const float eye[3] = {0, 0, 0}, level[3] = {1, 0, 0}, down[3] = {0.6f, 0, -0.8f};
  CSpeedTreeRT::SetCamera(eye, level);
  k->RefreshBillboards();
  std::vector<float> quads;
  EXPECT_EQ(k->AppendBillboards(quads), 1);  // seen level: the vertical one
  ASSERT_EQ(quads.size(), 20u);
  float tc[8], corners[12];
  ASSERT_TRUE(k->Billboard(0, tc, corners));
  EXPECT_FLOAT_EQ(quads[2], 100 + corners[0]);
  EXPECT_FLOAT_EQ(quads[4], -5 + corners[2]);
  CSpeedTreeRT::SetCamera(eye, down);
  k->RefreshBillboards();
  EXPECT_EQ(k->AppendBillboards(quads), 2);  // looking 53 degrees down: both
  EXPECT_EQ(quads.size(), 60u);
  CSpeedTreeRT::SetCamera(eye, level);

  const float coords[8] = {0.5f, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f};
  EXPECT_TRUE(k->SetLeafTextureCoords(0, coords));
  SIdvGeometry g;
  k->Kit()->GetGeometry(g, SIdvGeometry::kLeaves, -1, -1, 1);
  ASSERT_EQ(g.leaves.texCoords.size(), 16u * 8);
  EXPECT_FLOAT_EQ(g.leaves.texCoords[8 * 15], 0.5f);
  EXPECT_FLOAT_EQ(g.leaves.texCoords[8 * 15 + 5], 0.5f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float bad[8] = {0, 0, nan, 0, 0, 0, 0, 0};
  EXPECT_FALSE(k->SetLeafTextureCoords(0, bad));
  EXPECT_FALSE(k->SetLeafTextureCoords(1, coords));  // one leaf map only
  EXPECT_FALSE(k->SetLeafTextureCoords(-1, coords));
  k->SetWindStrength(0.5f);
}

// Leaves rock by the wind's angles, read from the arrays the kit was handed whenever the
// corners are asked for; a cluster turns as a whole in the view's plane.
TEST(TreeKindOps, LeavesRockByTheWindsAngles)
{
  std::vector<uint8_t> bytes = treeFile();
  CSpeedTreeRT t;
  ASSERT_TRUE(t.LoadTree(bytes.data(), static_cast<int>(bytes.size())));
  ASSERT_TRUE(t.Compute(1));
  const float eye[3] = {0, 0, 0}, along[3] = {1, 0, 0};
  CSpeedTreeRT::SetCamera(eye, along);
  const std::vector<float> still = t.GetLeafBillboardTable();
  float rock[2] = {0, 0}, rustle[2] = {0, 0};
  t.SetWindStrength(0.2f, rock, rustle, 2);
  EXPECT_EQ(t.GetLeafBillboardTable(), still);
  rock[1] = 60;
  rustle[1] = 30;  // cluster 1 (and 3, 5, 7) turn by 90 degrees
  std::vector<float> rocked = t.GetLeafBillboardTable();
  for (int i = 0; i < 4; i++) {
    // Cluster 0 stays; cluster 1's corners turn a quarter round in the y-z plane.
    EXPECT_FLOAT_EQ(rocked[4 * i + 1], still[4 * i + 1]);
    const float* s = &still[16 + 4 * i];
    const float* r = &rocked[16 + 4 * i];
    EXPECT_NEAR(r[1], s[2], 1e-5);
    EXPECT_NEAR(r[2], -s[1], 1e-5);
  }
  rock[1] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(t.GetLeafBillboardTable(), still);  // a broken angle leaves the leaves still
  t.SetWindStrength(0.2f, nullptr, rustle, 2);
  EXPECT_EQ(t.GetLeafBillboardTable(), still);
}
