// Bullet paths and boxes against the ground of the window's sloped cells (ground rising 1 unit
// per 10 east), the grid walk under them, and bullet paths through a placeholder's tree.
#include <gtest/gtest.h>

#include <cmath>

#include <cstdint>
#include <vector>

#include "ob/ob.h"
#include "platform/treekit/treekit.h"
#include "sky/trees.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "trn_fixture.h"

using namespace qx3test;
using namespace trntest;

TEST(GridTraverse, CellsInOrderWhateverTheDirection)
{
  const float origin[2] = {0, 0};
  int cols[16], rows[16];
  const struct {
    float sx, sy, ex, ey;
    int shortcut;
    std::vector<std::pair<int, int>> cells;
  } cases[] = {
      {1.2f, 1.5f, 1.8f, 1.7f, 1, {{1, 1}}},                      // inside one square: the shortcut
      {3.5f, 0.5f, 0.5f, 0.5f, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},  // high x to low x: increasing x
      {0.5f, 0.5f, 0.5f, 2.5f, 0, {{0, 0}, {0, 1}, {0, 2}}},       // along y
      {-3.5f, 0.5f, 1.5f, 0.5f, 0, {{0, 0}, {1, 0}}},             // starts outside the grid
      {9.5f, 9.5f, 9.7f, 9.6f, 1, {}},                            // one square outside the grid
      {NAN, 0.5f, 1.5f, 0.5f, 0, {}},                             // no number: no cell
      {0.5f, 0.5f, 3e38f, 0.5f, 0, {}},                           // beyond any cell number
      {-INFINITY, 0.5f, 0.5f, 0.5f, 1, {}},
  };
  for (const auto& c : cases) {
    float s[3] = {c.sx, c.sy, 0}, e[3] = {c.ex, c.ey, 0};
    int n = trncdGridTraverse(origin, 1, 1, 5, 5, 16, s, e, c.shortcut, cols, rows);
    ASSERT_EQ(n, int(c.cells.size())) << c.sx << "," << c.sy;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(cols[i], c.cells[size_t(i)].first) << i;
      EXPECT_EQ(rows[i], c.cells[size_t(i)].second) << i;
    }
  }
  // The walk stops at the cell limit.
  float s[3] = {0.5f, 0.5f, 0}, e[3] = {4.5f, 0.5f, 0};
  EXPECT_EQ(trncdGridTraverse(origin, 1, 1, 5, 5, 2, s, e, 0, cols, rows), 2);
}

TEST_F(WindowTest, BulletPathsHitTheGroundOnce)
{
  start(5.5 * kCell, 5.5 * kCell);
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  // Falling steeply eastward through the slope.
  double x = 5.5 * kCell + 123, y = 5.5 * kCell + 77;
  float ground = -float(x / 10.0);
  float s[3] = {float(x - o->x) - 20, float(y - o->y), ground - 100}, e[3] = {float(x - o->x) + 20, float(y - o->y), ground + 100};
  COLLISION_HIT hits[8];
  int n = trncdCollectGroundHits(hits, 8, s, e);
  ASSERT_EQ(n, 1);
  const OBJECT* copy = hits[0].hit;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(hits[0].owner, nullptr);
  EXPECT_NEAR(hits[0].hitPoint[0] + copy->matrix.m[3][0], float(x - o->x), 1.0);
  EXPECT_NEAR(hits[0].hitPoint[2] + copy->matrix.m[3][2], ground, 0.5);
  EXPECT_GT(hits[0].distance, 0);
  // From below (a back face) nothing; no room, nothing written.
  EXPECT_EQ(trncdCollectGroundHits(hits, 8, e, s), 0);
  EXPECT_EQ(trncdCollectGroundHits(hits, 0, s, e), 0);
}

TEST_F(WindowTest, BoxesCollectTheGroundTrianglesTheyOverlap)
{
  start(5.5 * kCell, 5.5 * kCell);
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  double x = 5.5 * kCell + 150, y = 5.5 * kCell + 150;
  float rx = float(x - o->x), ry = float(y - o->y), ground = -float(x / 10.0);
  OBJECT* objects[64];
  int triangles[64];
  int freeCount = 64;
  const float onGround[6] = {rx - 5, ry - 5, ground - 5, rx + 5, ry + 5, ground + 5};
  int n = trncdCollectGroundTriangles(onGround, objects, triangles, &freeCount);
  EXPECT_GE(n, 1);
  EXPECT_EQ(freeCount, 64 - n);
  // High above the ground: nothing.
  freeCount = 64;
  const float above[6] = {rx - 5, ry - 5, ground - 500, rx + 5, ry + 5, ground - 400};
  EXPECT_EQ(trncdCollectGroundTriangles(above, objects, triangles, &freeCount), 0);
  // No room: nothing written.
  freeCount = 0;
  EXPECT_EQ(trncdCollectGroundTriangles(onGround, objects, triangles, &freeCount), 0);
}

TEST_F(WindowTest, HolesInTheGroundLetBulletsThrough)
{
  // Cell (5, 5) textured with the null texture on its western half: holes there.
  SdmCell holed = slopedCell(5);
  holed.textureNames = {"null1.bmp", "clear1.bmp"};
  holed.tiles = sdmTilesInOrder([](int t) { return t % 16 < 8 ? 0 : 1; });
  dir_.write("Terrain/0005_0005.sdm", sdmCellBytes(holed));
  start(5.5 * kCell, 5.5 * kCell);
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  COLLISION_HIT hits[8];
  for (double x : {5.25 * kCell + 123, 5.75 * kCell + 123}) {
    double y = 5.5 * kCell + 77;
    float ground = -float(x / 10.0);
    float s[3] = {float(x - o->x) - 20, float(y - o->y), ground - 100},
          e[3] = {float(x - o->x) + 20, float(y - o->y), ground + 100};
    EXPECT_EQ(trncdCollectGroundHits(hits, 8, s, e), x < 5.5 * kCell ? 0 : 1) << x;
    // The height query still answers over a hole.
    float h = 0;
    EXPECT_EQ(trnGetGroundHeight(float(x - o->x), float(y - o->y), &h), 1);
  }
}

// A tree placeholder holds the number of the tree the tree module planted on it: a bullet path
// through the tree's trunk stops there, and the hit carries a normal of its own that faces the
// shooter (the placeholder's shared face normals stay as they are); a path beside it goes on.
TEST(TreeHits, APlaceholderTreeStopsThePathWithANormalFacingTheShooter)
{
  trees::ResetForTest();
  struct Shutdown {
    ~Shutdown() { treesShutdown(); }
  } shutdown;
  CSpeedTreeRT kit;
  kit.Records().size = 10;
  kit.Records().collision.push_back({1, {0, 0, 0}, {0.5f, 4, 0}});  // a trunk: radius 0.5, 4 high
  std::vector<uint8_t> bytes = kit.SaveTree();
  auto* kind = new CTree(1, 1);
  ASSERT_TRUE(kind->LoadBytes(bytes.data(), int(bytes.size()), 1, 0, 0));
  ASSERT_TRUE(trees::AddKind(kind));
  OBJECT placeholder{};
  placeholder.flags2 = 0x08000000u;  // a tree placeholder, the tree's owner
  TreeCellIndex cell;
  double at[3] = {100, 0, 0};
  const uint32_t id = treesAddInstance(&placeholder, 0, &cell, at);
  ASSERT_NE(id, 0u);
  tagTreeInstance* tree = trees::Instance(id);
  for (int k = 0; k < 3; ++k)
    tree->relPosition[k] = float(tree->position[k]);
  obMatrixIdentity(&placeholder.matrix);
  obMatrixIdentity(&placeholder.parentMatrix);
  placeholder.animBuffer = reinterpret_cast<void*>(uintptr_t(id));
  float shared[3] = {0, 0, -1};
  placeholder.faceNormals = placeholder.faceNormalsOwn = shared;

  const struct {
    float start[3], end[3];
    int hits;
    float normalY;
  } cases[] = {
      {{100, -5, -2}, {100, 5, -2}, 1, -1},  // through the trunk from the south
      {{100, 5, -2}, {100, -5, -2}, 1, 1},   // from the north
      {{102, -5, -2}, {102, 5, -2}, 0, 0},   // beside it
      {{100, -5, -6}, {100, 5, -6}, 0, 0},   // above the tree (z down)
  };
  for (const auto& c : cases) {
    COLLISION_HIT hits[8] = {};
    COLLISION_HIT* cursor = hits;
    int free = 8;
    trncdSegmentHitsTree(&cursor, &free, &placeholder, nullptr, nullptr, c.start, c.end);
    ASSERT_EQ(int(cursor - hits), c.hits) << c.start[0] << " " << c.start[1] << " " << c.start[2];
    if (!c.hits)
      continue;
    EXPECT_EQ(hits[0].hit, &placeholder);
    EXPECT_GE(hits[0].distance, 0.0f);
    EXPECT_LE(hits[0].distance, 1.0f);
    EXPECT_NEAR(hits[0].normal[0], 0.0f, 1e-4);
    EXPECT_NEAR(hits[0].normal[1], c.normalY, 1e-4);
    EXPECT_NEAR(hits[0].hitPoint[1], 0.5f * c.normalY, 0.05f);  // the trunk side facing the shooter
  }
  EXPECT_EQ(shared[2], -1.0f);
  EXPECT_EQ(shared[1], 0.0f);
}
