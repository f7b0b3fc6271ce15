// Bullet paths and boxes against the ground of the window's sloped cells (ground rising 1 unit
// per 10 east), and the grid walk under them.
#include <gtest/gtest.h>

#include <vector>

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
