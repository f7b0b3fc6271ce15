// Tree culling and the far-billboard pass, drawn through a recording of the draw calls.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/core/mathutil.h"
#include "platform/treekit/treekit.h"
#include "sky/trees.h"

namespace {
struct Call {
  char what;  // 't' texture pointer, 'v' vertex pointer, 'd' draw
  int a, b;
};
std::vector<Call> g_calls;
const trees::DrawCalls kRecorder = {
    [](unsigned, int size, unsigned, int stride, const void*) {
      g_calls.push_back({'t', size, stride});
    },
    [](int size, unsigned, int stride, const void*) { g_calls.push_back({'v', size, stride}); },
    [](unsigned mode, int first, int count) {
      g_calls.push_back({'d', first, count});
      EXPECT_EQ(mode, static_cast<unsigned>(GL_QUADS));
    },
};

// A camera at the origin looking along +x with a 90 degree view and a far plane at 5000.
MathFrustum lookAlongX()
{
  MathFrustum f{};
  f.xAxis[1] = 1;
  f.yAxis[2] = 1;
  f.zAxis[0] = 1;
  f.hx = f.vy = 0.70710678f;
  f.hz = f.vz = -0.70710678f;
  f.farDistance = 5000;
  return f;
}

CTree* kind(int nearDist, int farDist)
{
  CSpeedTreeRT t;
  t.Records().size = 10;
  std::vector<uint8_t> bytes = t.SaveTree();
  CTree* k = new CTree(1, 1);
  EXPECT_TRUE(k->LoadBytes(bytes.data(), static_cast<int>(bytes.size()), 1, nearDist, farDist));
  return k;
}

struct Draw : ::testing::Test {
  MathFrustum frustum = lookAlongX();
  TreeCellIndex cell;
  trees::CullView view;
  void SetUp() override
  {
    trees::ResetForTest();
    trees::AddKind(kind(250, 500));
    view.frustum = &frustum;
    view.cells = {&cell};
    view.fov = 90;
  }
  void TearDown() override
  {
    trees::ClearVisible();
    treesShutdown();
    trees::SetDrawCalls(nullptr);
  }
  uint32_t at(double x, double y)
  {
    double p[3] = {x, y, 0};
    return treesAddInstance(nullptr, 0, &cell, p);
  }
};
}  // namespace

TEST_F(Draw, CullByDistance)
{
  struct Case {
    double x;
    bool threeD;
    int quads;
  } const cases[] = {
      {100, true, 0},     // within the far distance: a 3-D tree
      {499, true, 0},
      {500, false, 1},    // at the far distance: a billboard
      {3199, false, 1},
      {3200, false, 0},   // at the view distance: not drawn
      {3300, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t id = at(c.x, 0);
    trees::Cull(view);
    bool visible3d = trees::Visible(0).size() == 1 && trees::Visible(0)[0]->id == id;
    treesReleaseInstance(id);
    EXPECT_EQ(trees::Visible(0).size(), 0u) << c.x;  // the release took it out
    EXPECT_EQ(visible3d, c.threeD) << c.x;
    EXPECT_EQ(trees::FarQuadCount(), c.quads) << c.x;
  }
}

TEST_F(Draw, NarrowViewScalesTheDistances)
{
  at(600, 0);  // beyond 500, within 500 x 1.5
  view.fov = 30;
  trees::Cull(view);
  ASSERT_EQ(trees::Visible(0).size(), 1u);
  EXPECT_NEAR(trees::Visible(0)[0]->lod, 1 - (600 - 375.0f) / (750 - 375.0f), 1e-5);
}

TEST_F(Draw, VisibleListsSortedAndReleasedTreesDropped)
{
  uint32_t far = at(400, 0), nearer = at(200, 10), behind = at(-300, 0);
  (void)behind;
  trees::Cull(view);
  ASSERT_EQ(trees::Visible(0).size(), 2u);
  EXPECT_EQ(trees::Visible(0)[0]->id, nearer);
  treesReleaseInstance(nearer);
  ASSERT_EQ(trees::Visible(0).size(), 1u);
  EXPECT_EQ(trees::Visible(0)[0]->id, far);
}

TEST_F(Draw, FarQuadsDrawnInChunks)
{
  const float tc[8] = {}, corners[12] = {}, p[3] = {};
  for (int i = 0; i < 20000; i++)
    trees::AppendFarQuad(tc, corners, p);
  trees::SetDrawCalls(&kRecorder);
  g_calls.clear();
  trees::DrawFarBillboards();
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[0].what, 't');
  EXPECT_EQ(g_calls[0].b, 20);
  EXPECT_EQ(g_calls[1].what, 'v');
  EXPECT_EQ(g_calls[2].what, 'd');
  EXPECT_EQ(g_calls[2].a, 0);
  EXPECT_EQ(g_calls[2].b, 64000);
  EXPECT_EQ(g_calls[3].a, 64000);
  EXPECT_EQ(g_calls[3].b, 16000);
  char stats[128];
  trees::FormatStats(stats, sizeof stats);
  EXPECT_STREQ(stats, "TREES: Displayable 0 Drawn 20000 3D = 0 2D = 20000 Triangles 0");
}

// A tree registered by a cell whose far edge it stands on keeps the last column (not the first,
// 12800 units away), so its sub-cell is culled with it and it is drawn in front of the eye.
TEST_F(Draw, TreeOnTheFarEdgeStaysWithItsSubCell)
{
  TreeCellIndex west;
  west.cellX = -1;
  view.cells = {&west};
  double p[3] = {10, 0, 0};  // 12810 into the cell to the west
  uint32_t id = treesAddInstance(nullptr, 0, &west, p);
  EXPECT_EQ(std::count(west.sub[15 * 16].begin(), west.sub[15 * 16].end(), id), 1);
  trees::Cull(view);
  ASSERT_EQ(trees::Visible(0).size(), 1u);
  EXPECT_EQ(trees::Visible(0)[0]->id, id);
}
