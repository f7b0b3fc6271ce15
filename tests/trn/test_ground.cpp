// The ground's texture pieces and its drawing: tiles move into one piece per texture (by tile
// records, or by height classes), the drawing is lit, binds each piece's texture once, culls
// what is out of view, and never draws a hole, which segments pass through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/core/display.h"
#include "ob/ob.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "support/texfixture.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "trn_fixture.h"

using namespace qx3test;
using namespace trntest;

namespace {

const char* const kClassNames[] = {"dunes1.bmp", "water1.bmp", "farms1.bmp", "clear1.bmp",
                                   "forest1.bmp", "rocky1.bmp", "icy1.bmp"};

// Cells whose tiles are grass, except a column of holes (tx 7) and a column of rock (tx 8).
SdmCell texturedCell(int cellX)
{
  SdmCell c = slopedCell(cellX);
  c.textureNames = {"grass1.bmp", "null1.bmp", "rocky1.bmp"};
  c.tiles = sdmTilesInOrder([](int t) { return t % 16 == 7 ? 1 : t % 16 == 8 ? 2 : 0; });
  return c;
}

class GroundTest : public WindowTest {
 protected:
  void SetUp() override
  {
    WindowTest::SetUp();
    for (int x = 2; x <= 8; ++x)
      for (int y = 2; y <= 8; ++y) {
        char name[64];
        snprintf(name, sizeof name, "Terrain/%04x_%04x.sdm", x, y);
        dir_.write(name, sdmCellBytes(texturedCell(x)));
      }
  }
  void TearDown() override
  {
    trnSetDrawTrace(nullptr);
    WindowTest::TearDown();
  }
  static const OBJECT* piece(int slot, const char* texture)
  {
    for (const OBJECT* p : trnGetSlot(slot)->texturePieces)
      if (p && p->textureName && strcmp(p->textureName, texture) == 0)
        return p;
    return nullptr;
  }
};

}  // namespace

TEST_F(GroundTest, TileRecordsFillOnePiecePerTexture)
{
  start(5.5 * kCell, 5.5 * kCell);
  const OBJECT* grass = piece(12, "grass1.bmp");
  const OBJECT* hole = piece(12, "null1.bmp");
  const OBJECT* rock = piece(12, "rocky1.bmp");
  ASSERT_TRUE(grass && hole && rock);
  EXPECT_EQ(grass->faceCount, 14 * 16 * TRN_TILE_TRIS);
  EXPECT_EQ(hole->faceCount, 16 * TRN_TILE_TRIS);
  EXPECT_EQ(rock->vertexCount, 16 * TRN_TILE_VERTS);
  // The ground object gave every tile away; the hole piece is kept from drawing.
  EXPECT_EQ(trnGetSlot(12)->groundObject->faceCount, 0);
  EXPECT_TRUE(hole->flags & OBJECT_SKIPDRAWING);
  EXPECT_FALSE(grass->flags & OBJECT_SKIPDRAWING);
  EXPECT_TRUE(grass->flags & OBJECT_TERRAIN);
  // The rock piece's first tile is the cell's tile (8, 0): its centre vertex stands there.
  const float step = trnGridStep();
  const piUNIFIED_VERTEX& c = rock->vertices[0];
  EXPECT_NEAR(c.x + grass->placePos[0] - 5 * 32 * step, (2 * 8 + 1) * step, 0.01);
  EXPECT_NEAR(c.y + grass->placePos[1] - 5 * 32 * step, step, 0.01);
  EXPECT_EQ(trnGetSlot(12)->tileTexture[8], 2);
}

TEST_F(GroundTest, HolesAreNotHit)
{
  start(5.5 * kCell, 5.5 * kCell);
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  const float step = trnGridStep();
  // Straight down through the middle of tile (7, 3), a hole, and through tile (6, 3), grass.
  const struct {
    int tx;
    bool hit;
  } cases[] = {{7, false}, {6, true}, {8, true}};
  for (auto c : cases) {
    float x = float(5 * 32 * step + (2 * c.tx + 1) * step - o->x), y = float(5 * 32 * step + 7 * step - o->y);
    float start[3] = {x, y, -100000}, end[3] = {x, y, 100000};
    EXPECT_EQ(trncdSegmentTerrain(start, end) == 1, c.hit) << c.tx;
    const float box[6] = {x - 1, y - 1, -100000, x + 1, y + 1, 100000};
    OBJECT* objects[16];
    int triangles[16], freeCount = 16;
    int found = trncdCollectGroundTriangles(box, objects, triangles, &freeCount);
    EXPECT_EQ(found > 0, c.hit) << c.tx;
    for (int i = 0; i < found; ++i)
      EXPECT_FALSE(objects[i]->flags & OBJECT_SKIPDRAWING);
  }
}

TEST_F(GroundTest, CellsWithoutNamesAreTexturedByHeight)
{
  // Flat cells at height 0 (water) and at 300 (clear ground); the first tile leaves first.
  SdmCell water = flatCell(0);
  SdmCell clear = flatCell(300);
  for (int y = 2; y <= 8; ++y) {
    char name[64];
    snprintf(name, sizeof name, "Terrain/%04x_%04x.sdm", 5, y);
    dir_.write(name, sdmCellBytes(water));
    snprintf(name, sizeof name, "Terrain/%04x_%04x.sdm", 6, y);
    dir_.write(name, sdmCellBytes(clear));
  }
  start(5.5 * kCell, 5.5 * kCell);
  TRN_CELL* cell = trnGetSlot(12);
  EXPECT_TRUE(cell->flags & TRN_CELL_HEIGHTTEXTURED);
  const OBJECT* p = piece(12, "water1.bmp");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->faceCount, TRN_TILES * TRN_TILE_TRIS);
  // The moves were written down as 256 tile records naming the class texture.
  EXPECT_EQ(cell->tileCount, TRN_TILES);
  ASSERT_EQ(cell->nameCount, 1);
  EXPECT_STREQ(cell->textureNames[0], "water1.bmp");
  EXPECT_EQ(cell->tiles[255].position, 255);
  EXPECT_NE(piece(13, "clear1.bmp"), nullptr);
}

TEST_F(GroundTest, MovesCheckTheTileAndTheRoom)
{
  start(5.5 * kCell, 5.5 * kCell);
  OBJECT* from = trnNewMesh("from", 2 * TRN_TILE_VERTS, 2 * TRN_TILE_TRIS);
  OBJECT* to = trnNewMesh("to", TRN_TILE_VERTS, TRN_TILE_TRIS);
  to->vertexCount = to->faceCount = 0;
  // Two tiles whose centre vertices carry their number in x.
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 9; ++k)
      from->vertices[t * 9 + k].x = float(t * 100 + k);
    for (int k = 1; k <= 8; ++k) {
      uint16_t* tri = &from->indices[(t * 8 + k - 1) * 3];
      tri[0] = uint16_t(t * 9 + k);
      tri[1] = uint16_t(t * 9 + (k == 8 ? 1 : k + 1));
      tri[2] = uint16_t(t * 9);
    }
  }
  const uint8_t nibbles[4] = {1, 0, 0, 0};
  EXPECT_EQ(trnMoveTile(to, from, 2, 0, nibbles, 0), 0);  // no third tile
  ASSERT_EQ(trnMoveTile(to, from, 1, 0, nibbles, 0), 1);
  EXPECT_FLOAT_EQ(to->vertices[0].x, 100);
  // Layout 1 gives the south-west corner (vertex 1) the coordinates (1, 0).
  EXPECT_FLOAT_EQ(to->vertices[1].u, 1);
  EXPECT_FLOAT_EQ(to->vertices[1].v, 0);
  EXPECT_EQ(from->faceCount, TRN_TILE_TRIS);
  EXPECT_EQ(trnMoveTile(to, from, 0, 0, nibbles, 0), 0);  // the destination is full
  EXPECT_EQ(from->vertexCount, TRN_TILE_VERTS);
  trnFreeMesh(from);
  trnFreeMesh(to);
}

// The records of a cell applied in one pass give the pieces, tile by tile, and the tile tables
// that applying them one move at a time gives: moves out of the ground and between pieces, a
// tile beyond the source's end, a full destination, an empty source, a record naming its own
// piece or a texture past the names.
TEST(TileRecords, AppliedAtOnceAsOneAtATime)
{
  const float step = trnGridStep();
  auto makeCell = [&](const std::vector<TRN_TILE_RECORD>& records) {
    TRN_CELL* c = trnAllocCell();
    c->cellX = c->cellY = 0;
    OBJECT* g = trnNewMesh("ground", TRN_TILES * TRN_TILE_VERTS, TRN_TILES * TRN_TILE_TRIS);
    for (int t = 0; t < TRN_TILES; ++t) {
      for (int k = 0; k < TRN_TILE_VERTS; ++k) {
        g->vertices[t * 9 + k].x = float(2 * (t % 16) + 1) * step + 0.001f * float(k);
        g->vertices[t * 9 + k].y = float(2 * (t / 16) + 1) * step;
      }
      for (int k = 1; k <= 8; ++k) {
        uint16_t* tri = &g->indices[(t * 8 + k - 1) * 3];
        tri[0] = uint16_t(t * 9 + k);
        tri[1] = uint16_t(t * 9 + (k == 8 ? 1 : k + 1));
        tri[2] = uint16_t(t * 9);
        g->faceNormals[(t * 8 + k - 1) * 3] = float(t * 8 + k);
        g->faceData[(t * 8 + k - 1) * 9 + 4] = float(-t * 8 - k);
      }
    }
    g->vertexCount = TRN_TILES * TRN_TILE_VERTS;
    g->faceCount = TRN_TILES * TRN_TILE_TRIS;
    c->groundObject = g;
    // Three pieces; the third has room for two tiles only.
    const int rooms[3] = {TRN_TILES, TRN_TILES, 2};
    for (int k = 0; k < 3; ++k) {
      c->texturePieces[k] = trnNewMesh("piece", rooms[k] * TRN_TILE_VERTS, rooms[k] * TRN_TILE_TRIS);
      c->texturePieces[k]->vertexCount = c->texturePieces[k]->faceCount = 0;
    }
    c->nameCount = 3;
    c->tileCount = int(records.size());
    std::copy(records.begin(), records.end(), c->tiles);
    c->step = 0;
    return c;
  };
  std::vector<TRN_TILE_RECORD> records;
  auto add = [&](int source, int tile, int texture, int orientation) {
    TRN_TILE_RECORD r{};
    r.sourcePiece = uint8_t(source);
    r.sourceTile = uint16_t(tile);
    r.texture = uint8_t(texture);
    r.orientation = uint8_t(orientation);
    records.push_back(r);
  };
  add(0, 300, 0, 1);  // beyond the ground's tiles
  add(1, 0, 1, 0);    // out of an empty piece
  add(1, 0, 0, 0);    // into its own piece
  add(0, 5, 7, 0);    // a texture past the names
  for (int i = 0; i < 4; ++i)
    add(0, 10, 2, i);  // the third piece fills after two
  unsigned seed = 7;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < 500; ++i)
    add(next() % 3 == 0 ? int(1 + next() % 3) : 0, int(next() % 200), int(next() % 3), int(next() % 256));
  while (records.size() < TRN_MAX_TILES)
    add(0, 0, int(next() % 2), 2);  // the ground runs empty

  TRN_CELL* once = makeCell(records);
  TRN_CELL* turns = makeCell(records);
  EXPECT_EQ(trnApplyTileRecord(once), 1);
  EXPECT_EQ(once->step, once->tileCount);
  int calls = 0;
  while (!trnApplyOneTileRecord(turns))
    ++calls;
  EXPECT_EQ(calls, TRN_MAX_TILES - 1);
  auto same = [](const OBJECT* a, const OBJECT* b, const char* what) {
    ASSERT_EQ(a->vertexCount, b->vertexCount) << what;
    ASSERT_EQ(a->faceCount, b->faceCount) << what;
    EXPECT_EQ(a->editCount, b->editCount) << what;
    EXPECT_EQ(memcmp(a->vertices, b->vertices, sizeof(piUNIFIED_VERTEX) * a->vertexCount), 0) << what;
    EXPECT_EQ(memcmp(a->indices, b->indices, sizeof(uint16_t) * 3 * a->faceCount), 0) << what;
    EXPECT_EQ(memcmp(a->faceNormals, b->faceNormals, sizeof(float) * 3 * a->faceCount), 0) << what;
    EXPECT_EQ(memcmp(a->faceData, b->faceData, sizeof(float) * 9 * a->faceCount), 0) << what;
  };
  same(once->groundObject, turns->groundObject, "ground");
  EXPECT_EQ(once->groundObject->faceCount, 0) << "the ground ran empty";
  for (int k = 0; k < 3; ++k)
    same(once->texturePieces[k], turns->texturePieces[k], "piece");
  EXPECT_EQ(once->texturePieces[2]->faceCount, 2 * TRN_TILE_TRIS);
  EXPECT_EQ(memcmp(once->tileTexture, turns->tileTexture, sizeof once->tileTexture), 0);
  EXPECT_EQ(memcmp(once->tileOrientation, turns->tileOrientation, sizeof once->tileOrientation), 0);
  trnFreeCell(once);
  trnFreeCell(turns);
}

// The drawing, on a GL context with the ground textures.
class GroundDrawTest : public GroundTest {
 protected:
  void SetUp() override
  {
    if (std::string why = trntest::openDrawingWindow(); !why.empty())
      GTEST_SKIP() << why;
    GroundTest::SetUp();
    for (const char* name : kClassNames)
      dir_.write(std::string("Terrain/") + name, bmp24Solid(8, 8, 90, 120, 60));
    for (const char* name : {"grass1.bmp", "null1.bmp"})
      dir_.write(std::string("Terrain/") + name, bmp24Solid(8, 8, 40, 160, 40));
  }
  void TearDown() override
  {
    GroundTest::TearDown();
    if (ddpHasWindow())
      ddpDestroyWnd();
  }
  struct Event {
    std::string what;
    const OBJECT* piece;
    int value;
  };
  static std::vector<Event>& events()
  {
    static std::vector<Event> list;
    return list;
  }
  static void record(const char* what, const OBJECT* piece, int value) { events().push_back({what, piece, value}); }
};

TEST_F(GroundDrawTest, LitOneBindPerPieceCulledAndHolesUndrawn)
{
  ASSERT_EQ(trnLoadHeightTextures(), 1);
  start(5.5 * kCell, 5.5 * kCell);
  trnLoadWindowNow();
  // The eye 100 units above the middle of the centre cell, looking north and a little down.
  rnSetSpawnView(5.5 * kCell, 5.5 * kCell, 0.0f, 0.3f, 100.0f);
  rnCameraFrame();
  events().clear();
  trnSetDrawTrace(record);
  ASSERT_EQ(trnDraw(1), 1);
  trnSetDrawTrace(nullptr);
  rnClearSpawnView();

  ASSERT_FALSE(events().empty());
  EXPECT_EQ(events().front().what, "lighting");
  EXPECT_EQ(events().front().value, 1);
  std::map<const OBJECT*, int> binds, draws;
  int culled = 0, drawnTriangles = 0;
  for (const Event& e : events()) {
    if (e.what == "bind")
      ++binds[e.piece];
    if (e.what == "draw") {
      ++draws[e.piece];
      drawnTriangles += e.value;
    }
    if (e.what == "culled")
      ++culled;
  }
  EXPECT_FALSE(draws.empty());
  for (auto& [p, n] : binds) {
    EXPECT_EQ(n, 1) << p->name;
    EXPECT_STRNE(p->textureName, "null1.bmp");
    EXPECT_TRUE(piIsTextureValid(p->texture, 0));
  }
  EXPECT_EQ(binds.size(), draws.size());
  // What lies behind the eye is left out: whole pieces or their tiles and faces.
  int total = 0;
  for (int s : {6, 7, 8, 11, 12, 13, 16, 17, 18})
    for (const OBJECT* p : trnGetSlot(s)->texturePieces)
      if (p && !(p->flags & OBJECT_SKIPDRAWING))
        total += p->faceCount;
  EXPECT_LT(drawnTriangles, total);
  EXPECT_GT(drawnTriangles + culled, 0);
  trnCellsShutdown();
}

namespace {

// How far the farthest vertex of a piece lies from the world grid of 0.1900123 units: its current
// positions (what is drawn) carried into the world.
double offGrid(const OBJECT* p)
{
  const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
  const auto* v = static_cast<const piUNIFIED_VERTEX*>(obGetPositions(const_cast<OBJECT*>(p)).ptr);
  double worst = 0;
  for (int i = 0; v && i < p->vertexCount; ++i) {
    const double world[2] = {double(v[i].x) + p->matrix.m[3][0] + origin->x, double(v[i].y) + p->matrix.m[3][1] + origin->y};
    for (double w : world) {
      const double steps = w / 0.1900123;
      worst = std::max(worst, std::fabs(steps - std::floor(steps + 0.5)) * 0.1900123);
    }
  }
  return worst;
}

}  // namespace

// An inner cell's ground and texture pieces lie on the world grid once loaded, whether loaded at
// once (the window's first build) or step by step (a cell entering the inner ring as the window
// moves), and what is drawn is the snapped ground; the pieces' bounds follow.
TEST_F(GroundDrawTest, InnerCellsAreSnappedToTheWorldGridInBothLoadPaths)
{
  ASSERT_EQ(trnLoadHeightTextures(), 1);
  start(5.5 * kCell, 5.5 * kCell);
  trnLoadWindowNow();
  const auto check = [](int slot, const char* path) {
    int pieces = 0;
    for (const OBJECT* p : trnGetSlot(slot)->texturePieces) {
      if (!p || !p->vertexCount)
        continue;
      ++pieces;
      EXPECT_LT(offGrid(p), 0.01) << path << ", " << p->name;
      // The bounds hold the snapped vertices.
      const auto* v = static_cast<const piUNIFIED_VERTEX*>(obGetPositions(const_cast<OBJECT*>(p)).ptr);
      for (int i = 0; i < p->vertexCount; ++i) {
        EXPECT_GE(v[i].x, p->centre[0] + p->box[0] - 1e-3f) << path;
        EXPECT_LE(v[i].x, p->centre[0] + p->box[3] + 1e-3f) << path;
      }
    }
    EXPECT_GT(pieces, 0) << path;
  };
  check(12, "loaded at once");
  // The drawn triangles are the snapped ones.
  rnSetSpawnView(5.5 * kCell, 5.5 * kCell, 0.0f, 0.3f, 100.0f);
  rnCameraFrame();
  ASSERT_EQ(trnDraw(1), 1);
  rnClearSpawnView();
  int drawn = 0;
  for (OBJECT* p : trnGetSlot(12)->texturePieces) {
    if (!p)
      continue;
    const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
    for (int i = 0; i < p->flatCount; ++i, ++drawn) {
      const double x = double(p->flatVertices[i].x) + p->matrix.m[3][0] + origin->x;
      const double steps = x / 0.1900123;
      EXPECT_LT(std::fabs(steps - std::floor(steps + 0.5)) * 0.1900123, 0.01) << p->name;
    }
  }
  EXPECT_GT(drawn, 0);
  // One cell east: the column that enters the inner ring is placed and snapped by the loader.
  viewAt(6.5 * kCell, 5.5 * kCell);
  ASSERT_EQ(trnRecentreWindow(0), 1);
  ASSERT_EQ(trnGetSlot(13)->cellX, 7);
  EXPECT_EQ(trnGetSlot(13)->commands[0], 15);
  for (int frame = 0; frame < 2000 && !trnWindowComplete(); ++frame)
    trnRunCellLoader();
  ASSERT_EQ(trnWindowComplete(), 1);
  check(13, "loaded step by step");
  trnCellsShutdown();
}
