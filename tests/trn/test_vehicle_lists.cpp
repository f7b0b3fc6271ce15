// Terrain collision against the local vehicle model's candidate lists, and the calls the building
// records make into the automatic guns, the vehicle model and the siren sounds. The subsystems
// behind those calls are stood in by the doubles below, which count what they are asked.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/core/localplayer.h"
#include "ml/ml.h"
#include "model_fixture.h"
#include "support/data_dir.h"
#include "support/sdmfixture.h"
#include "trn_fixture.h"
#include "pers/pers.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "veh/veh.h"

namespace {

struct Doubles {
  mlVEHICLE* model = nullptr;  // the local vehicle model; null: none
  trnCDTerrainObject* candidates[ML_CANDIDATES] = {};
  trnCDTerrainObject* nearest[ML_NEAREST] = {};
  int gunsMade = 0, gunsDestroyed = 0, gunsDamaged = 0, changes = 0, soundStops = 0;
  int gun = 0;  // what a made gun points at
  int countryAtMaking = -1;  // the emplacement's country when its gun was made
};
Doubles gDoubles;

}  // namespace

// The player seated in a vehicle model, or out of one: the local player's record, which every
// reader of the player's vehicle model reads.
static void seatModel(mlVEHICLE* model)
{
  gDoubles.model = model;
  localPlayerSetVehicle(nullptr, model, 0);
}
// The vehicle model's lists: the linker sends the terrain's calls to these (tests/trn/CMakeLists.txt).
extern "C" trnCDTerrainObject** __wrap__Z15mlCandidateListP9mlVEHICLE(mlVEHICLE* model)
{
  return model ? gDoubles.candidates : nullptr;
}
extern "C" trnCDTerrainObject** __wrap__Z13mlNearestListP9mlVEHICLE(mlVEHICLE* model)
{
  return model ? gDoubles.nearest : nullptr;
}
extern "C" void __wrap__Z25mlNoteTerrainObjectChangeP18trnCDTerrainObject(trnCDTerrainObject*) { ++gDoubles.changes; }
// The sirens' sound stops: the linker sends the terrain's calls to this counter.
extern "C" void __wrap__Z11fxSoundStopi(int) { ++gDoubles.soundStops; }
extern "C" int __wrap__Z13autogunCreateP18trnCDTerrainObject(trnCDTerrainObject* record)
{
  ++gDoubles.gunsMade;
  gDoubles.countryAtMaking = record->country;
  record->autogun = &gDoubles.gun;
  return 1;
}
extern "C" int __wrap__Z14autogunDestroyPPv(void** gun)
{
  if (!gun || !*gun)
    return 0;
  ++gDoubles.gunsDestroyed;
  *gun = nullptr;
  return 1;
}
extern "C" int __wrap__Z18autogunSetDisabledPvii(void* gun, int, int state)
{
  if (gun && state)
    ++gDoubles.gunsDamaged;
  return gun ? 1 : 0;
}

namespace {

using namespace trntest;

constexpr uint32_t kGeneric = 3u << 16 | 1u << 24;     // CLASS_BUILDING, BUILDING_GENERIC
constexpr uint32_t kAutogunner = 3u << 16 | 4u << 24;  // CLASS_BUILDING, BUILDING_AUTOGUNNER

// Buildings registered straight with the collision records (no terrain window: no ground).
class VehicleListTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    gDoubles = Doubles{};
    seatModel(nullptr);
    trncdInitRecords();
  }
  void TearDown() override
  {
    trncdInitRecords();
    for (OBJECT* r : roots_)
      obFreeTreeNodes(r);
    gDoubles = Doubles{};
    seatModel(nullptr);
  }
  // A box building of half-size `half` and twice as tall centred on (cx, 0), object index,
  // strategic word.
  trnCDTerrainObject* building(float cx, int index, uint32_t word, float half = 10)
  {
    return trntest::boxBuilding(roots_, cx, index, word, half);
  }
  std::vector<OBJECT*> roots_;
  int modelBlock_ = 0;
};

TEST_F(VehicleListTest, NearbyTestAndRayCastFindTheListedBuildingsByDistance)
{
  trnCDTerrainObject* near = building(0, 20, kGeneric);  // x from -10 to 10
  trnCDTerrainObject* far = building(25, 21, kGeneric);  // x from 15 to 35
  ASSERT_TRUE(near && far);
  SEGMENT_QUERY q{};
  const float s[3] = {-40, 0, -5}, e[3] = {40, 0, -5};
  memcpy(q.start, s, sizeof s);
  memcpy(q.end, e, sizeof e);
  COLLISION_HIT hits[32];
  int count = -7;

  // Without a local vehicle model: nothing, and no count.
  EXPECT_EQ(trncdTestSegmentNearby(&q, hits, &count), 0);
  EXPECT_EQ(count, -7);
  float point[3] = {s[0], s[1], s[2]};
  EXPECT_EQ(trncdRayCast(point, e, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0), 0);
  float end[3] = {e[0], e[1], e[2]};
  EXPECT_EQ(trncdIntersectSegment(s, end), 0u);
  EXPECT_EQ(end[0], e[0]);

  // With one, listing the far building first: the hits come back nearest first.
  seatModel(reinterpret_cast<mlVEHICLE*>(&modelBlock_));
  gDoubles.nearest[0] = gDoubles.candidates[0] = far;
  gDoubles.nearest[1] = gDoubles.candidates[1] = near;
  ASSERT_EQ(trncdTestSegmentNearby(&q, hits, &count), 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(hits[0].record, near);
  EXPECT_NEAR(hits[0].distance, 0.375f, 1e-3);
  EXPECT_EQ(hits[1].record, far);
  EXPECT_NEAR(hits[1].distance, 55.0f / 80.0f, 1e-3);

  OBJECT* object = nullptr;
  trnCDTerrainObject* record = nullptr;
  void* vehicle = &modelBlock_;
  ASSERT_EQ(trncdRayCast(point, e, nullptr, &object, nullptr, &vehicle, &record, 0, 0, 0), 1);
  EXPECT_EQ(record, near);
  EXPECT_EQ(vehicle, nullptr);
  EXPECT_NEAR(point[0], -10, 1e-3);
  EXPECT_EQ(trncdIntersectSegment(s, end), (uint64_t(1) << 32) | 1u);
  EXPECT_NEAR(end[0], -10, 1e-3);

  // The lists end at their first null: a building listed after it is not tested.
  gDoubles.nearest[0] = nullptr;
  EXPECT_EQ(trncdTestSegmentNearby(&q, hits, &count), 0);
  EXPECT_EQ(count, 0);
  // A destroyed building drops out of the ray cast; the other one answers.
  trnSetBuildingDamage(5, 5, 20, -1, 255);
  float again[3] = {s[0], s[1], s[2]};
  ASSERT_EQ(trncdRayCast(again, e, nullptr, nullptr, nullptr, nullptr, &record, 0, 0, 0), 1);
  EXPECT_EQ(record, far);
}

// A listed building and the ground both under a probe: the nearer surface ends it. A building
// buried under the ground (its roof 80 m below a ground 100 m up) is found only from below the
// ground: the vehicle model's gear and hull probes once stopped on whatever listed object they
// crossed, past the ground above it, and the vehicle sank through the ground onto it.
TEST_F(VehicleListTest, TheNearerOfTheGroundAndAListedBuildingEndsTheSegment)
{
  qx3test::DataDir dir;
  dir.write("Terrain/demo.hdr", trntest::hdr());
  dir.write("Terrain/default.sdm", qx3test::sdmCellBytes(trntest::flatCell(100)));
  trnSetViewerPosition(0, 0);
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  trnSetViewerPosition(float(o->x - 5.5 * trntest::kCell), float(o->y - 5.5 * trntest::kCell));
  ASSERT_EQ(trnInitWindow("demo", 0, 0), 1);
  // The world origin moves to the window's middle, where the buildings stand.
  const float toMiddle[2] = {float(o->x - 5.5 * trntest::kCell), float(o->y - 5.5 * trntest::kCell)};
  ASSERT_EQ(trnRequestOriginShift(toMiddle), 1);
  trnApplyOriginShift(1);
  trnCDTerrainObject* buried = building(0, 20, kGeneric);        // x from -10 to 10, its roof 20 m up
  trnCDTerrainObject* tall = building(100, 21, kGeneric, 60);     // x from 40 to 160, its roof 120 m up
  ASSERT_TRUE(buried && tall);
  seatModel(reinterpret_cast<mlVEHICLE*>(&modelBlock_));
  gDoubles.candidates[0] = buried;
  gDoubles.candidates[1] = tall;
  constexpr uint64_t kHit = (uint64_t(1) << 32) | 1u;
  const struct {
    float x, from, to;  // heights up
    uint64_t hit;
    float at;
  } cases[] = {
      {0, 101, 10, kHit, 100},   // the ground, not the roof below it
      {0, 101, 99, kHit, 100},   // a probe through the ground alone
      {0, 50, 10, kHit, 20},     // under the ground only the roof is met
      {0, 50, 30, 0, 30},        // between them nothing
      {100, 130, 10, kHit, 120}, // a roof above the ground comes first
  };
  for (const auto& c : cases) {
    const float start[3] = {c.x, 0, -c.from};
    float end[3] = {c.x, 0, -c.to};
    EXPECT_EQ(trncdIntersectSegment(start, end), c.hit) << c.from << " to " << c.to;
    EXPECT_NEAR(-end[2], c.at, 0.01) << c.from << " to " << c.to;
  }
  // The origin and the viewer go back where the other tests expect them.
  const float back[2] = {-toMiddle[0], -toMiddle[1]};
  trnRequestOriginShift(back);
  trnApplyOriginShift(1);
  trnSetViewerPosition(0, 0);
  trnCellsShutdown();
}

TEST_F(VehicleListTest, GunnerBuildingsMakeTheirGunAgainOnEveryReport)
{
  trnCDTerrainObject* plain = building(0, 20, kGeneric);
  trnCDTerrainObject* gunner = building(50, 21, kAutogunner);
  ASSERT_TRUE(plain && gunner);
  EXPECT_EQ(gDoubles.gunsMade, 1);
  EXPECT_EQ(plain->autogun, nullptr);
  EXPECT_NE(gunner->autogun, nullptr);
  // The gun is made for the emplacement's country (9 until a report names its owner), which the
  // gun's type and side come from.
  EXPECT_EQ(gDoubles.countryAtMaking, 9);

  const struct {
    int index, damage;
    int made, destroyed, damaged;
  } reports[] = {
      {20, 16, 1, 0, 0},  // a generic building gets no gun
      {21, 0, 2, 1, 0},   // intact: the gun is made again, not damaged
      {21, 16, 3, 2, 1},  // damaged: made again and marked damaged
  };
  for (const auto& r : reports) {
    trnSetBuildingDamage(5, 5, r.index, -1, r.damage);
    EXPECT_EQ(gDoubles.gunsMade, r.made) << r.index << " " << r.damage;
    EXPECT_EQ(gDoubles.gunsDestroyed, r.destroyed) << r.index << " " << r.damage;
    EXPECT_EQ(gDoubles.gunsDamaged, r.damaged) << r.index << " " << r.damage;
  }
  // Freeing the records destroys the gun and tells the vehicle model of both.
  trncdFreeTerrainObject(gunner);
  trncdFreeTerrainObject(plain);
  EXPECT_EQ(gDoubles.gunsDestroyed, 3);
  EXPECT_EQ(gDoubles.changes, 2);
}

TEST_F(VehicleListTest, ASirenOutsideATownUnderAttackIsStopped)
{
  OBJECT* placed = node(nullptr, "model", nullptr, OBJECT_GROUP);
  roots_.push_back(placed);
  OBJECT* terrain = node(placed, "church", nullptr);
  OBJECT* variant = node(terrain, "church_intact", "damagelevel 0", OBJECT_LOD);
  OBJECT* tower = node(variant, "tower", nullptr);
  tower->drawMaxSq = 1e6f;
  tower->flags2 |= 0x20000000;  // carries a siren
  trncdAddCellObject(placed, 5, 5, 30, nullptr);
  ASSERT_NE(trncdFindRecordById(5, 5, 30), nullptr);
  EXPECT_TRUE(variant->flags2 & 0x20000000);

  // A siren sounding on an object with no strategic object (so no town) is stopped, once.
  tower->soundSlot = 7;
  trncdDestroyBuilding(1);
  EXPECT_EQ(gDoubles.soundStops, 1);
  EXPECT_EQ(tower->soundSlot, 0);
  trncdDestroyBuilding(1);
  EXPECT_EQ(gDoubles.soundStops, 1);
  // Unloading the object stops a siren still sounding on it.
  tower->soundSlot = 9;
  trncdRemoveCellObject(placed);
  EXPECT_EQ(gDoubles.soundStops, 2);
}

}  // namespace
