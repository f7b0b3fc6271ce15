// Object placement on a sloped cell (ground rising 1 unit per 10 east), the terrain collision
// records of a placed building, and the segment and ray queries against it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/gameloop.h"
#include "memmac/mem.h"
#include "ob/ob.h"
#include "sky/sky.h"
#include "veh/vehpriv.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "model_fixture.h"
#include "modelgen/fltwriter.h"
#include "trn_fixture.h"

using namespace qx3test;
using namespace trntest;

namespace {

// A line of vertices along x at local z 0 (for draping and foundations).
void makeStrip(OBJECT* o, const float* xs, int n)
{
  o->vertexCount = uint16_t(n);
  o->vertices = static_cast<piUNIFIED_VERTEX*>(memAlloc(n * int(sizeof(piUNIFIED_VERTEX))));
  memset(o->vertices, 0, size_t(n) * sizeof(piUNIFIED_VERTEX));
  for (int i = 0; i < n; ++i)
    o->vertices[i].x = xs[i];
  obComputeBounds(o);
}

float renderZ(const OBJECT* o, int i)
{
  const piUNIFIED_VERTEX& v = o->verticesOwn ? o->verticesOwn[i] : o->vertices[i];
  return v.x * o->matrix.m[0][2] + v.y * o->matrix.m[1][2] + v.z * o->matrix.m[2][2] + o->matrix.m[3][2];
}

class PlaceTest : public WindowTest {
 protected:
  void SetUp() override
  {
    WindowTest::SetUp();
    start(5.5 * kCell, 5.5 * kCell);
    trncdInitRecords();
    origin_ = *trnGetWorldOriginPtr();
  }
  void TearDown() override
  {
    trncdInitRecords();
    for (OBJECT* r : roots_)
      obFreeTreeNodes(r);
    WindowTest::TearDown();
  }
  // The ground's render z under a world x on the sloped cells.
  static float groundAt(double worldX) { return -float(worldX / 10.0); }
  OBJECT* root(const char* text = nullptr)
  {
    OBJECT* r = node(nullptr, "model", text, OBJECT_GROUP);
    roots_.push_back(r);
    return r;
  }
  std::vector<OBJECT*> roots_;
  FLOAT64VECTOR origin_{};
};

}  // namespace

TEST_F(PlaceTest, GroundPointUnderAPoint)
{
  float p[3] = {float(5.25 * kCell - origin_.x), float(5.5 * kCell - origin_.y), 0}, out[3];
  int triangle = -1;
  ASSERT_EQ(trnGetGroundPoint(out, &triangle, p), 1);
  EXPECT_FLOAT_EQ(out[0], p[0]);
  EXPECT_NEAR(out[2], groundAt(5.25 * kCell), 0.05);
  EXPECT_GE(triangle, 0);
  float far[3] = {float(40 * kCell), 0, 0};
  triangle = -7;
  EXPECT_EQ(trnGetGroundPoint(out, &triangle, far), 0);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_EQ(triangle, -7);
}

TEST_F(PlaceTest, ModesOnASlopedCell)
{
  const double x = 5.5 * kCell + 1000, y = 5.5 * kCell;
  const float pos[3] = {float(x), float(y), 0};
  const float xs[3] = {-300, 0, 300};
  const struct {
    const char* place;
    int mode;
  } cases[] = {{nullptr, 0},    {"place 3", 3}, {"place 7", 7},   {"place 6", 6},
               {"place 5", 5}, {"place 2", 2}, {"place 4", 4}, {"place 10", 10}};
  for (const auto& c : cases) {
    OBJECT* r = root();
    OBJECT* n = node(r, "building", c.place);
    OBJECT* lod = node(n, "lod", "lod1");
    const bool foundation = c.mode == 2 || c.mode == 4 || c.mode == 5;
    OBJECT* part = node(lod, "part", foundation ? "base" : nullptr);
    // Mode 4's base is a wall 5 units high: its top ring (the last three vertices) is what moves.
    const float wall[6] = {-300, 0, 300, -300, 0, 300};
    makeStrip(part, c.mode == 4 ? wall : xs, c.mode == 4 ? 6 : 3);
    if (c.mode == 4) {
      for (int i = 3; i < 6; ++i) part->vertices[i].z = 5;
      obComputeBounds(part);
    }
    ASSERT_EQ(trnPlaceObject(r, pos, 0), 1) << c.mode;
    // Every node stands at the position relative to the origin.
    EXPECT_NEAR(part->matrix.m[3][0], float(x - origin_.x), 0.01) << c.mode;
    switch (c.mode) {
    case 0:  // lifted whole by the ground under the node
      EXPECT_NEAR(part->matrix.m[3][2], groundAt(x), 0.1);
      EXPECT_NEAR(renderZ(part, 0), groundAt(x), 0.1);
      break;
    case 3:  // left at height 0
      EXPECT_NEAR(part->matrix.m[3][2], 0.0f, 1e-3);
      break;
    case 6:
    case 7:  // every vertex on the ground, 0.01 below it
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(renderZ(part, i), groundAt(x + xs[i]) - 0.01f, 0.1) << i;
      break;
    case 4:  // the top ring on the ground; the bottom ring keeps its place, lifted with the base
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(renderZ(part, 3 + i), groundAt(x + xs[i]), 0.1) << i;
        EXPECT_NEAR(renderZ(part, i), groundAt(x), 0.1) << i;
      }
      break;
    case 10:  // every vertex on the planes of the tile under the node
    case 2:   // the foundation's bottom ring on the ground
    case 5:
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(renderZ(part, i), groundAt(x + xs[i]), 0.1) << i;
      break;
    }
    // The segment tests' inverse matrix is there from the placement on.
    piMATRIX product;
    obMatrixMultiply(&product, &part->matrix, &part->parentMatrix);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-3) << c.mode;
  }
}

TEST_F(PlaceTest, PlaceEightPlacesTheRootAlone)
{
  OBJECT* r = root("place 8");
  OBJECT* child = node(r, "child", nullptr);
  const float pos[3] = {float(5.5 * kCell), float(5.5 * kCell), 0};
  ASSERT_EQ(trnPlaceObject(r, pos, 0), 1);
  // The root was placed alone: the child was moved with the tree but not lifted.
  EXPECT_NEAR(child->matrix.m[3][2], 0.0f, 1e-3);
}

TEST_F(PlaceTest, HeadingRotatesAboutTheVertical)
{
  OBJECT* r = root("place 3");
  r->flags2 |= 0x40000000;
  r->angles[2] = 0.78539819f * 2;  // 90 degrees
  const float pos[3] = {float(5.5 * kCell), float(5.5 * kCell), 0};
  ASSERT_EQ(trnPlaceObject(r, pos, 0), 1);
  EXPECT_NEAR(r->matrix.m[0][0], 0.0f, 1e-5);
  EXPECT_NEAR(r->matrix.m[0][1], -1.0f, 1e-5);
  EXPECT_NEAR(r->matrix.m[1][0], 1.0f, 1e-5);
  EXPECT_NEAR(r->matrix.m[2][2], 1.0f, 1e-5);
}

TEST(TreeTypes, ParsedListsAndTheSeededChoice)
{
  const struct {
    const char* text;
    int count;
    int values[4];
  } cases[] = {{"treetype=4,2,9", 3, {4, 2, 9}},
               {"treetype=4,2 collideobject 7", 2, {4, 2}},
               {"treetype=3\r\nspin 5", 2, {3, 5}}};  // the letter n separates too
  for (const auto& c : cases) {
    TRN_TREE_TYPES list{};
    EXPECT_EQ(trnParseTreeTypes(c.text, &list), c.count) << c.text;
    for (int i = 0; i < c.count && i < list.count; ++i)
      EXPECT_EQ(list.values[i], c.values[i]) << c.text << " " << i;
  }
  TRN_TREE_TYPES list{};
  list.values[0] = 5;
  list.count = 3;
  EXPECT_EQ(trnParseTreeTypes("no list here", &list), 0);
  EXPECT_EQ(list.count, 3);  // left as it was
  // The same placeholder at the same place always gets the same tree; 0 places none.
  TRN_TREE_TYPES three{3, {3, 5, 7}};
  int first = trnChooseTreeType(&three, 1234.5f, -678.0f);
  EXPECT_EQ(first, trnChooseTreeType(&three, 1234.5f, -678.0f));
  EXPECT_TRUE(first == 2 || first == 4 || first == 6) << first;
  TRN_TREE_TYPES zero{1, {0}};
  EXPECT_EQ(trnChooseTreeType(&zero, 10, 10), -1);
  TRN_TREE_TYPES empty{};
  EXPECT_EQ(trnChooseTreeType(&empty, 10, 10), -1);
  // A text longer than the working buffer is cut, not overrun.
  std::string longText = "treetype=";
  for (int i = 0; i < 200; ++i)
    longText += "1,";
  TRN_TREE_TYPES cut{};
  EXPECT_GT(trnParseTreeTypes(longText.c_str(), &cut), 0);
  EXPECT_LE(cut.count, 64);
}

// ---- a building and the segment queries --------------------------------------------------------

class BuildingTest : public PlaceTest {
 protected:
  void SetUp() override
  {
    PlaceTest::SetUp();
    // Placed object -> terrain object -> box (10 units half-size, 20 tall) on the ground.
    placed_ = root();
    snprintf(placed_->name, sizeof placed_->name, "bunker_a_1f40_2a30");
    terrain_ = node(placed_, "bunker", nullptr);
    lod_ = node(terrain_, "lod", "lod1");
    collide_ = node(lod_, "collision", "collideobject");
    box_ = node(collide_, "walls", nullptr);
    makeBox(box_, 0, 0, 10);
    at_[0] = float(5.5 * kCell);
    at_[1] = float(5.5 * kCell);
    ASSERT_EQ(trnPlaceObject(placed_, at_, 0), 1);
    word_ = 3u << 16 | 1u << 24 | 20;
    trncdAddCellObject(placed_, 5, 5, 20, &word_);
    record_ = trncdFindRecordById(5, 5, 20);
    ASSERT_NE(record_, nullptr);
    ground_ = groundAt(5.5 * kCell);
    cx_ = float(at_[0] - origin_.x);
    cy_ = float(at_[1] - origin_.y);
  }
  int hitsOf(const float* s, const float* e, COLLISION_HIT* hits, int twoSided = 0)
  {
    COLLISION_HIT* cursor = hits;
    int freeCount = 32;
    trncdTestSegmentAllObjects(&cursor, &freeCount, s, e, twoSided);
    return int(cursor - hits);
  }
  OBJECT* placed_ = nullptr;
  OBJECT* terrain_ = nullptr;
  OBJECT* box_ = nullptr;
  OBJECT* lod_ = nullptr;
  OBJECT* collide_ = nullptr;
  float at_[3] = {0, 0, 0};
  uint32_t word_ = 0;
  trnCDTerrainObject* record_ = nullptr;
  float ground_ = 0, cx_ = 0, cy_ = 0;
};

TEST_F(BuildingTest, RecordsOfThePlacedObject)
{
  EXPECT_EQ(trncdActiveCount(), 1);
  EXPECT_EQ(record_->object, terrain_);
  EXPECT_EQ(record_->placedObject, placed_);
  EXPECT_EQ(record_->collideObject, collide_);
  EXPECT_EQ(record_->damageCollideObject, collide_);  // no damage tag: the collide object
  EXPECT_EQ(record_->objectId, word_);
  EXPECT_EQ(record_->country, 9);
  EXPECT_EQ(trncdFindRecord(terrain_), record_);
  EXPECT_EQ(reinterpret_cast<trnCDTerrainObject*>(lod_->userWord), record_);
  // The box sits on the ground: its midpoint 10 above it, its radius the half-diagonal.
  EXPECT_NEAR(record_->midpoint[0], cx_, 0.1);
  EXPECT_NEAR(record_->midpoint[2], ground_ - 10, 0.2);
  EXPECT_NEAR(record_->radius, std::sqrt(300.0f), 0.1);
  // Registering again adds nothing; removing frees the record.
  trncdAddCellObject(placed_, 5, 5, 20, &word_);
  EXPECT_EQ(trncdActiveCount(), 1);
  trncdRemoveCellObject(placed_);
  EXPECT_EQ(trncdActiveCount(), 0);
  EXPECT_EQ(trncdFindRecordById(5, 5, 20), nullptr);
  trnCDTerrainObject* list = nullptr;
  trnCDTerrainObject::GetList(&list);
  EXPECT_EQ(list, nullptr);
}

TEST_F(BuildingTest, SegmentQueries)
{
  COLLISION_HIT hits[32];
  const float z = ground_ - 5;
  const struct {
    float sx, sy, ex, ey;
    int twoSided;
    int hits;
    float distance;
  } cases[] = {
      {cx_ - 40, cy_, cx_ + 40, cy_, 0, 1, 0.375f},   // through the box from the west: the west face
      {cx_ - 40, cy_, cx_ + 40, cy_, 1, 2, 0.375f},   // two-sided: the east face from inside too
      {cx_ - 40, cy_ + 30, cx_ + 40, cy_ + 30, 0, 0, 0},  // beside it
      {cx_ - 40, cy_, cx_ - 10, cy_, 0, 0, 0},        // ends exactly on the face plane
  };
  for (const auto& c : cases) {
    memset(hits, 0, sizeof hits);
    float s[3] = {c.sx, c.sy, z}, e[3] = {c.ex, c.ey, z};
    int n = hitsOf(s, e, hits, c.twoSided);
    ASSERT_EQ(n, c.hits) << c.sx << " " << c.sy << " " << c.twoSided;
    if (n) {
      trncdSortHits(hits, n);
      EXPECT_NEAR(hits[0].distance, c.distance, 1e-3);
      EXPECT_EQ(hits[0].record, record_);
      EXPECT_EQ(hits[0].owner, terrain_);
      EXPECT_EQ(hits[0].hit, box_);
      EXPECT_EQ(hits[0].weight, 1.0f);
    }
  }
  // A destroyed building is never hit; a damaged one still is.
  float s[3] = {cx_ - 40, cy_, z}, e[3] = {cx_ + 40, cy_, z};
  trnSetBuildingDamage(5, 5, 20, -1, 16);
  EXPECT_EQ(record_->damageState, 1);
  EXPECT_EQ(hitsOf(s, e, hits), 1);
  trnSetBuildingDamage(5, 5, 20, -1, 31);
  EXPECT_EQ(record_->damageState, 255);
  EXPECT_EQ(hitsOf(s, e, hits), 0);
}

TEST_F(BuildingTest, RayCastReportsTheBuildingBeforeTheGround)
{
  // From high in the west, down through the box's west face into the ground behind it.
  float p[3] = {cx_ - 40, cy_, ground_ - 30}, end[3] = {cx_ + 40, cy_, ground_ + 10};
  float local[3];
  OBJECT* object = nullptr;
  trnCDTerrainObject* record = nullptr;
  void* vehicle = reinterpret_cast<void*>(1);
  int triangle = -1;
  ASSERT_EQ(trncdRayCast(p, end, local, &object, &triangle, &vehicle, &record, 1, 1, 0), 1);
  EXPECT_EQ(object, box_);
  EXPECT_EQ(record, record_);
  EXPECT_EQ(vehicle, nullptr);
  EXPECT_NEAR(p[0], cx_ - 10, 0.05);
  // Beside the building the same ray ends on the ground.
  float q[3] = {cx_ - 40, cy_ + 50, ground_ - 30}, qend[3] = {cx_ + 40, cy_ + 50, ground_ + 10};
  ASSERT_EQ(trncdRayCast(q, qend, nullptr, &object, nullptr, nullptr, &record, 1, 1, 0), 1);
  EXPECT_EQ(record, nullptr);
  EXPECT_NEAR(q[2], groundAt(q[0] + origin_.x), 0.2);
  // Without object mode (no vehicle candidate lists here) only the ground answers.
  float r[3] = {cx_ - 40, cy_, ground_ - 30};
  ASSERT_EQ(trncdRayCast(r, end, nullptr, &object, nullptr, nullptr, &record, 0, 1, 0), 1);
  EXPECT_EQ(record, nullptr);
}

// Another player's ground vehicle is held on what lies under it: the building's roof before the
// ground below (a bridge's deck, a hangar's floor), the ground beside it.
TEST_F(BuildingTest, AVehicleIsHeldOnTheRoofBeforeTheGround)
{
  const double roof = origin_.z - (double(ground_) - 20.0);
  const double above[3] = {at_[0], at_[1], roof + 5.0};
  double out[3] = {0, 0, 0};
  ASSERT_TRUE(vehObjectGroundHeight(above, out));
  EXPECT_NEAR(out[2], roof, 0.05);
  EXPECT_NEAR(out[0], at_[0], 0.01);
  const double beside[3] = {at_[0], at_[1] + 50.0, roof + 5.0};
  ASSERT_TRUE(vehObjectGroundHeight(beside, out));
  EXPECT_NEAR(out[2], origin_.z - groundAt(at_[0]), 0.2);
}

TEST_F(BuildingTest, OriginShiftMovesTheRecordAndKeepsItHittable)
{
  const float d[3] = {100, -50, 0};
  float load[3];
  memcpy(load, record_->loadMidpoint, sizeof load);
  float mid[3];
  memcpy(mid, record_->midpoint, sizeof mid);
  trncdShiftOrigin(d);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(record_->midpoint[k], mid[k] + d[k]);
    EXPECT_FLOAT_EQ(record_->loadMidpoint[k], load[k]);
  }
  COLLISION_HIT hits[32];
  float s[3] = {cx_ + 100 - 40, cy_ - 50, ground_ - 5}, e[3] = {cx_ + 100 + 40, cy_ - 50, ground_ - 5};
  EXPECT_EQ(hitsOf(s, e, hits), 1);
  float old[3] = {cx_ - 40, cy_, ground_ - 5}, oldEnd[3] = {cx_ + 40, cy_, ground_ - 5};
  EXPECT_EQ(hitsOf(old, oldEnd, hits), 0);
}

TEST_F(BuildingTest, TheTriangleTestKeepsFourRecordsFree)
{
  COLLISION_HIT hits[8];
  COLLISION_HIT* cursor = hits;
  int freeCount = 5;
  float s[3] = {cx_ - 40, cy_, ground_ - 5}, e[3] = {cx_ + 40, cy_, ground_ - 5};
  trncdTestSegmentAllObjects(&cursor, &freeCount, s, e, 1);
  EXPECT_EQ(cursor - hits, 1);
  EXPECT_EQ(freeCount, 4);
  trncdTestSegmentAllObjects(&cursor, &freeCount, s, e, 1);
  EXPECT_EQ(cursor - hits, 1);
}

// Buildings on both sides of grid lines and one wider than many cells: every drop and segment finds
// the hits, in the order, that a test of each active record in list order finds; so after an
// origin shift and after a record goes.
TEST_F(BuildingTest, TheObjectQueryFindsWhatTheWholeListFinds)
{
  const struct {
    float dx, dy, half;
  } more[] = {{60, 0, 10}, {-63, 64, 12}, {130, -130, 3}, {0, 190, 40}, {-250, -20, 500}};
  int id = 40;
  for (const auto& b : more) {
    OBJECT* placed = root();
    snprintf(placed->name, sizeof placed->name, "bunker_a_1f40_2a%d", id);
    OBJECT* lod = node(node(placed, "bunker", nullptr), "lod", "lod1");
    makeBox(node(node(lod, "collision", "collideobject"), "walls", nullptr), 0, 0, b.half);
    float at[3] = {at_[0] + b.dx, at_[1] + b.dy, 0};
    ASSERT_EQ(trnPlaceObject(placed, at, 0), 1);
    uint32_t word = 3u << 16 | 1u << 24 | uint32_t(id);
    trncdAddCellObject(placed, 5, 5, id++, &word);
  }
  ASSERT_EQ(trncdActiveCount(), 6);
  auto same = [&](const char* when, float shiftX, float shiftY) {
    std::vector<std::pair<float, float>> points;
    for (float x = -300; x <= 300; x += 7.5f)
      for (float y = -300; y <= 300; y += 11.0f)
        points.push_back({x, y});
    for (const auto& p : points) {
      const float x = cx_ + shiftX + p.first, y = cy_ + shiftY + p.second;
      // A drop from high above, and a short slanted segment from it.
      const float drops[2][6] = {{x, y, ground_ - 600, x, y, ground_ + 50},
                                 {x, y, ground_ - 8, x + 90, y - 40, ground_ - 2}};
      for (const auto& d : drops) {
        trnCDTerrainObject* list[TRNCD_POOL + 1] = {};
        int n = 0;
        trnCDTerrainObject* r = nullptr;
        trnCDTerrainObject::GetList(&r);
        for (; r; r = r->next) list[n++] = r;
        COLLISION_HIT all[32], walked[32];
        memset(static_cast<void*>(all), 0, sizeof all);
        memset(static_cast<void*>(walked), 0, sizeof walked);
        COLLISION_HIT* a = all;
        COLLISION_HIT* w = walked;
        int freeA = 32, freeW = 32;
        trncdTestSegmentAllObjects(&a, &freeA, d, d + 3, 1);
        trncdTestSegmentObjects(&w, &freeW, list, n, d, d + 3, 1);
        ASSERT_EQ(a - all, w - walked) << when << " at " << p.first << ", " << p.second;
        for (int i = 0; i < int(a - all); ++i) {
          EXPECT_EQ(all[i].record, walked[i].record) << when;
          EXPECT_EQ(all[i].face, walked[i].face) << when;
          EXPECT_EQ(all[i].distance, walked[i].distance) << when;
        }
      }
    }
  };
  same("placed", 0, 0);
  // Some drop meets a building: the comparison is not of empty answers alone.
  COLLISION_HIT hits[32];
  float s[3] = {cx_ + 60, cy_, ground_ - 600}, e[3] = {cx_ + 60, cy_, ground_ + 50};
  EXPECT_EQ(hitsOf(s, e, hits), 2);  // the wide building's roof and the small one's
  const float d[3] = {70, -45, 0};
  trncdShiftOrigin(d);
  same("shifted", d[0], d[1]);
  trncdRemoveCellObject(placed_);
  EXPECT_EQ(trncdActiveCount(), 5);
  same("one removed", d[0], d[1]);
}

TEST(BuildingDamage, StatesOfRawValues)
{
  const struct {
    int d, state;
  } cases[] = {{0, 0}, {16, 1}, {3, 1}, {31, 255}, {47, 255}, {255, 255}, {15, 255}};
  for (const auto& c : cases)
    EXPECT_EQ(trncdDamageState(c.d), c.state) << c.d;
}

TEST_F(BuildingTest, ReportsForObjectsNotLoadedWaitOnlyWhileTheWindowLoads)
{
  // The window is complete here: a report for an object that is not loaded is dropped.
  ASSERT_EQ(trnWindowComplete(), 1);
  trnSetBuildingDamage(5, 5, 99, 2, 16);
  EXPECT_EQ(trncdPendingCount(), 0);
  // A control-point bridge: country 2 makes it damaged, 1 intact, always flag 8.
  record_->objectId = 1u << 16 | 5u << 24 | 20;
  trnSetBuildingDamage(5, 5, 20, 2, 0);
  EXPECT_EQ(record_->country, 8);
  EXPECT_EQ(record_->damageState, 1);
  trnSetBuildingDamage(5, 5, 20, 1, 16);
  EXPECT_EQ(record_->damageState, 0);
  trnSetBuildingDamage(5, 5, 20, 5, 16);
  EXPECT_EQ(record_->damageState, 1);
}

// A building with an intact and a damaged variant (level-of-detail nodes with "damagelevel").
class VariantTest : public PlaceTest {
 protected:
  void SetUp() override
  {
    PlaceTest::SetUp();
    placed_ = root();
    terrain_ = node(placed_, "barn", nullptr);
    // node() puts each new child first: the damaged variant is added first, so it comes second.
    damaged_ = node(terrain_, "barn_damaged", "damagelevel 1", OBJECT_LOD);
    intact_ = node(terrain_, "barn_intact", "damagelevel 0", OBJECT_LOD);
    for (OBJECT* v : {intact_, damaged_}) {
      OBJECT* leaf = node(v, "walls", nullptr);
      leaf->drawMinSq = 4;
      leaf->drawMaxSq = 9e6f;
    }
    const float at[3] = {float(5.5 * kCell), float(5.5 * kCell), 0};
    ASSERT_EQ(trnPlaceObject(placed_, at, 0), 1);
    trncdAddCellObject(placed_, 5, 5, 22, nullptr);
    record_ = trncdFindRecordById(5, 5, 22);
    ASSERT_NE(record_, nullptr);
    gameloopPeriodTicks[GAMELOOP_PERIOD_1000] = 0;
  }
  void TearDown() override
  {
    gameloopPeriodTicks[GAMELOOP_PERIOD_1000] = 0;
    PlaceTest::TearDown();
  }
  // Runs the building pass with or without a 1000 ms tick in the frame.
  void pass(bool secondTick)
  {
    gameloopPeriodTicks[GAMELOOP_PERIOD_1000] = secondTick ? 1 : 0;
    trncdDestroyBuilding(1);
  }
  OBJECT* placed_ = nullptr;
  OBJECT* terrain_ = nullptr;
  OBJECT* intact_ = nullptr;
  OBJECT* damaged_ = nullptr;
  trnCDTerrainObject* record_ = nullptr;
};

TEST_F(VariantTest, TheVariantOfTheStateIsInRangeAndADamagedBuildingExplodesOnce)
{
  ASSERT_EQ(record_->damageObjects[0], intact_);
  ASSERT_EQ(record_->damageObjects[1], damaged_);
  EXPECT_EQ(record_->damageObjects[2], nullptr);
  EXPECT_EQ(record_->damageLevels[1], 1);
  EXPECT_EQ(record_->farRanges[0], 9e6f);

  const struct {
    int damage;
    bool tick;
    bool intactShown, damagedShown;
    int shownState;
  } steps[] = {
      {0, true, true, false, 0},     // first report: intact, no effects
      {16, false, false, true, 0},   // damaged: the variant changes, the explosion waits for the tick
      {16, true, false, true, 1},    // the 1000 ms tick: it explodes once
      {0, true, true, false, 1},     // repaired
      {16, true, false, true, 1},    // damaged again: no second explosion
      {31, true, false, false, 1},   // destroyed: no variant has level 255
  };
  for (const auto& s : steps) {
    trnSetBuildingDamage(5, 5, 22, -1, s.damage);
    pass(s.tick);
    EXPECT_EQ(intact_->child->drawMaxSq > 0, s.intactShown) << s.damage;
    EXPECT_EQ(damaged_->child->drawMaxSq > 0, s.damagedShown) << s.damage;
    EXPECT_EQ(record_->shownDamageState, s.shownState) << s.damage;
  }
}

TEST_F(VariantTest, AFirstReportOfDamageShowsItWithoutExploding)
{
  trnSetBuildingDamage(5, 5, 22, -1, 16);
  pass(true);
  EXPECT_EQ(record_->shownDamageState, 1);
  EXPECT_GT(damaged_->child->drawMaxSq, 0);
}

TEST_F(WindowTest, BuildingRecordOfACollisionRecord)
{
  SdmCell town = slopedCell(5);
  town.facilities.push_back({10, 9, {}, int32_t(5 * kCell + 600), int32_t(5 * kCell + 400), 0, 1, 1, "Base", "fac"});
  town.buildings.push_back({20, 3, 10, 2, 9, int32_t(5 * kCell + 700), int32_t(5 * kCell + 500), 0, "Hangar", "hangar"});
  town.buildings.push_back({21, 1, 10, 2, 9, int32_t(5 * kCell + 900), int32_t(5 * kCell + 300), 0, "Barracks", "barracks"});
  dir_.write("Terrain/0005_0005.sdm", sdmCellBytes(town));
  start(5.5 * kCell, 5.5 * kCell);
  trnCDTerrainObject record{};
  record.cellX = record.cellY = 5;
  const struct {
    uint32_t word;
    int found;
    int id;
  } cases[] = {{uint32_t(CLASS_BUILDING) << 16 | 3u << 24 | 20, 1, 20},
               {uint32_t(CLASS_BUILDING) << 16 | 1u << 24 | 21, 1, 21},
               {uint32_t(CLASS_BUILDING) << 16 | 1u << 24 | 20, 0, 0},  // right id, wrong type
               {uint32_t(CLASS_FACILITY) << 16 | 9u << 24 | 10, 0, 0}};
  for (const auto& c : cases) {
    record.objectId = c.word;
    const uint8_t* raw = nullptr;
    EXPECT_EQ(trnFindBuildingRecord(&raw, &record), c.found) << c.word;
    if (raw) {
      EXPECT_EQ(raw[0] | raw[1] << 8, c.id);
    }
  }
  record.cellX = 9;  // not loaded
  const uint8_t* raw = nullptr;
  EXPECT_EQ(trnFindBuildingRecord(&raw, &record), 0);
}

TEST_F(PlaceTest, CellObjectsWithoutAModelAreSkipped)
{
  // A name filling its 32 bytes without a terminator, an empty one, one naming no model.
  char full[32];
  memset(full, 'x', sizeof full);
  const float at[3] = {float(5.5 * kCell), float(5.5 * kCell), 0};
  uint32_t word = 0;
  EXPECT_EQ(trnPlaceCellObject(full, at, 0, 5, 5, 0, &word, 3, 0, 12, 0), 0);
  EXPECT_EQ(trnPlaceCellObject("", at, 0, 5, 5, 0, &word, 3, 0, 12, 0), 0);
  EXPECT_EQ(trnPlaceCellObject("no_such_model", at, 0, 5, 5, 0, &word, 3, 0, 12, 0), 0);
  EXPECT_EQ(trncdActiveCount(), 0);
  // Removing a record whose object was never placed finds nothing to remove.
  TRN_CELL* cell = trnGetSlot(12);
  ASSERT_NE(cell, nullptr);
  trnRemoveCellObjectByRecord(cell, -1, 12);
  trnRemoveCellObjectByRecord(cell, cell->objectCount, 12);
  EXPECT_EQ(trnRemoveCellObject(nullptr, cell), 0);
}

// Grass draping (mode 6) hands the nodes the world data marks as grass to the grass module; other
// modes do not. The terrain's update fits them, and removing the placed object takes them back.
TEST_F(PlaceTest, GrassDrapingFeedsTheGrassHolders)
{
  grassBuildField(20, 4.0f, 4.0f);  // one field: holders of field 1 can be fitted
  const double x = 5.5 * kCell + 1000, y = 5.5 * kCell;
  const float pos[3] = {float(x), float(y), 0};
  const float xs[3] = {-30, 0, 30};
  struct Placed {
    OBJECT *root, *marked, *unmarked;
  };
  auto place = [&](const char* mode) {
    OBJECT* r = root();
    OBJECT* n = node(r, "field", mode);
    OBJECT* lod = node(n, "lod", "lod1");
    OBJECT* unmarked = node(lod, "edge", nullptr);
    OBJECT* marked = node(lod, "blades", "grass=1");
    makeStrip(marked, xs, 3);
    makeStrip(unmarked, xs, 3);
    marked->flags2 |= 0x80000000u;
    marked->layer = 1;
    EXPECT_EQ(trnPlaceObject(r, pos, 0), 1) << mode;
    return Placed{r, marked, unmarked};
  };
  Placed draped = place("place 7");
  int pending = -1;
  EXPECT_EQ(grassHolderCount(&pending), 0);
  EXPECT_EQ(pending, 0);
  EXPECT_FALSE(draped.marked->flags2 & 0x4000u);

  Placed grass = place("place 6");
  EXPECT_EQ(grassHolderCount(&pending), 0);
  EXPECT_EQ(pending, 1);
  EXPECT_TRUE(grass.marked->flags2 & 0x4000u);  // kept out of the object drawing
  EXPECT_FALSE(grass.unmarked->flags2 & 0x4000u);
  // Draped like any mode 6 node.
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(renderZ(grass.marked, i), groundAt(x + xs[i]) - 0.01f, 0.1) << i;

  // The frame's world update (the terrain's, then the sky's) fits one pending holder in a frame
  // with a 100 ms tick.
  gameloopPeriodTicks[GAMELOOP_PERIOD_100] = 1;
  EXPECT_EQ(trnUpdate(), 1);
  skyUpdate();
  gameloopPeriodTicks[GAMELOOP_PERIOD_100] = 0;
  EXPECT_EQ(grassHolderCount(&pending), 1);
  EXPECT_EQ(pending, 0);
  EXPECT_NE(grassGetFittedQuads(grass.marked), nullptr);

  // Removing the placed object lets go of its holder before the object store frees it.
  roots_.pop_back();
  EXPECT_EQ(trnRemoveCellObject(grass.root, nullptr), 1);
  EXPECT_EQ(grassHolderCount(&pending), 0);
  EXPECT_EQ(pending, 0);
  while (obDeferredCount() > 0)
    obProcessDeferred();
  grassFree();
}

// A cell object of a cloud model (the cloud kind: "cloud" in the model's path) joins the cloud
// module's set when it is placed and leaves it when the cell lets it go; other kinds never join.
TEST_F(PlaceTest, CloudObjectsJoinAndLeaveTheCloudSet)
{
  modelgen::FltQuad puff;
  puff.name = "puff";
  const double corners[4][3] = {{-50, -50, -900}, {50, -50, -900}, {50, 50, -900}, {-50, 50, -900}};
  memcpy(puff.corners, corners, sizeof corners);
  // A model's top group carries its file's name (seven characters, the long id the whole name).
  for (const char* name : {"cloud/cloudy", "ag/haystack"}) {
    const std::string base = strchr(name, '/') + 1;
    const modelgen::FltWriter w = modelgen::FltQuadModel(base.substr(0, 7), base, {}, {}, {puff});
    dir_.write(std::string("Terrain/") + name + ".flt", std::string(w.bytes.begin(), w.bytes.end()));
  }
  obMgrLoadModel("Terrain\\cloud\\cloudy.flt", 1);
  obMgrLoadModel("Terrain\\ag\\haystack.flt", 1);
  const int before = cloudsGetObjectCount();
  const float at[3] = {float(5.5 * kCell), float(5.5 * kCell), 0};
  uint32_t word = 0;
  ASSERT_EQ(trnPlaceCellObject("ag\\haystack", at, 0, 5, 5, 0, &word, 0, 0, 12, 0), 1);
  EXPECT_EQ(cloudsGetObjectCount(), before);
  ASSERT_EQ(trnPlaceCellObject("cloud\\cloudy", at, 0, 5, 5, 0, &word, 0, 0, 12, 0), 1);
  EXPECT_EQ(cloudsGetObjectCount(), before + 1);
  char name[64];
  snprintf(name, sizeof name, "cloudy_%x_%x", unsigned(uint16_t(int32_t(at[0]))), unsigned(uint16_t(int32_t(at[1]))));
  OBJECT* cloud = obFindObject(name);
  ASSERT_NE(cloud, nullptr) << name;
  EXPECT_EQ(trnRemoveCellObject(cloud, nullptr), 1);
  EXPECT_EQ(cloudsGetObjectCount(), before);
  while (obDeferredCount() > 0)
    obProcessDeferred();
}
