// Rounds against a live vehicle of the vehicle manager: a fixture model with an outer and an inner
// hit map whose nodes carry damage-zone bytes, the type's zone armour read through the manager,
// and the energies the manager records per zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fx/fxeffobj.h"
#include "ml/mlrecords.h"
#include "modelgen/fltwriter.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "support/data_dir.h"
#include "trn/model_fixture.h"
#include "trn/trn.h"
#include "veh/vehfixture.h"
#include "weap/weap.h"
#include "weap/fx_spy.h"
#include "weap/weapinternal.h"

// The soldier hit model: a segment meets it at the model point the test chooses, on bone 7; none
// while no point is set.
namespace {
bool gSoldierHitSet = false;
float gSoldierHitPoint[3] = {0, 0, 0};
// The soldiers the animation layer was asked to show flinching.
std::vector<OBJECT*> gFlinched;
}  // namespace
extern "C" void __wrap__Z22gr2AnimPlayHitReactionP6OBJECT(OBJECT* object) { gFlinched.push_back(object); }
// Through the linker (--wrap), beside the animated-model layer's own.
extern "C" int __wrap__Z13gr2AnimRayHitP6OBJECTPKfS2_PiPf(OBJECT*, const float*, const float*, int* bone,
                                                          float* point) {
  if (!gSoldierHitSet) return 0;
  *bone = 7;
  for (int c = 0; c < 3; ++c) point[c] = gSoldierHitPoint[c];
  return 1;
}
// The spins given to effect objects.
namespace {
std::vector<std::array<float, 3>> gSpins;
}
extern "C" void __real__Z12fxObjSetSpinifff(int, float, float, float);
extern "C" void __wrap__Z12fxObjSetSpinifff(int slot, float x, float y, float z) {
  gSpins.push_back({x, y, z});
  __real__Z12fxObjSetSpinifff(slot, x, y, z);
}
// The velocities given to effect objects.
namespace {
std::vector<std::array<float, 3>> gVelocities;
}
extern "C" void __real__Z16fxObjSetVelocityifff(int, float, float, float);
extern "C" void __wrap__Z16fxObjSetVelocityifff(int slot, float x, float y, float z) {
  gVelocities.push_back({x, y, z});
  __real__Z16fxObjSetVelocityifff(slot, x, y, z);
}

namespace {

constexpr double kDegreeVH = M_PI / 180.0;

class VehicleHits : public vehtest::Manager {
 protected:
  void SetUp() override {
    type_ = vehtest::type("Panzerwagen_1");
    ASSERT_NE(type_, nullptr);
    saved_ = *type_;
    type_->ZoneCount = 127;
    std::fill(std::begin(type_->ZoneMinEnergy), std::end(type_->ZoneMinEnergy), 0.0f);
    type_->ZoneArmor[3 - 1] = 0.05f;
    type_->ZoneArmor[127 - 1] = 0.05f;
    type_->ZoneArmor[5 - 1] = 0.01f;
    vehicle_ = vehtest::remote(7, "Panzerwagen_1");
    ASSERT_NE(vehicle_, nullptr);
    vehicle_->side = 2;
    const double at[3] = {100, 50, 0};
    memcpy(vehicle_->position, at, sizeof at);
    memset(vehicle_->orientation, 0, sizeof vehicle_->orientation);
    for (int i = 0; i < 4; ++i) vehicle_->orientation[i * 5] = 1.0f;
    // The model: root > hitmap > outside > front (a box of half-size 1 about the vehicle's
    // position, z 0 to -2), inside > crew (a smaller box).
    root_ = trntest::node(nullptr, "tank", nullptr, OBJECT_GROUP);
    root_->cornerMaxSq = 100.0f;
    OBJECT* map = trntest::node(root_, "hitmap", nullptr, OBJECT_GROUP);
    OBJECT* outside = trntest::node(map, "outside", nullptr, OBJECT_GROUP);
    front_ = trntest::node(outside, "front", nullptr);
    trntest::makeBox(front_, 0, 0, 1);
    front_->cellSlot = 3;
    OBJECT* inside = trntest::node(map, "inside", nullptr, OBJECT_GROUP);
    crew_ = trntest::node(inside, "crew", nullptr);
    trntest::makeBox(crew_, 0, 0, 0.5f);
    crew_->cellSlot = 5;
    // The hulk: hidden until a case shows it (a wreck meets armour no round passes).
    hulk_ = trntest::node(root_, "lodhulk", nullptr, OBJECT_LOD);
    hulk_->flags &= ~OBJECT_VISIBLE;
    data_.root = root_;
    data_.hitmap = map;
    data_.hulk = hulk_;
    vehicle_->model = &data_;

    ammo_ = weapAmmoType{};
    ammo_.weight = 0.01f;
    ammo_.penetrationconstant = 1e-7f;
    gameloopTime = 1000;
  }
  void TearDown() override {
    if (vehIsLiveVehicle(vehicle_)) vehicle_->model = nullptr;
    obFreeTreeNodes(root_);
    *type_ = saved_;
  }

  // A round at 800 m/s along a render-space segment, with the step ending now (1 s).
  weapAmmo round(const float s[3], const float e[3], uint32_t flags) {
    weapAmmo r{};
    r.type = &ammo_;
    r.flags = flags;
    r.serial = 42;
    double d[3], len = 0;
    for (int c = 0; c < 3; ++c) {
      d[c] = double(e[c]) - s[c];
      len += d[c] * d[c];
    }
    len = std::sqrt(len);
    // Render z points down: the world velocity's z is negated.
    r.velocity[0] = 800 * d[0] / len;
    r.velocity[1] = 800 * d[1] / len;
    r.velocity[2] = -800 * d[2] / len;
    weapRenderToWorld(r.position, e);
    return r;
  }

  // The vehicle hits of a segment, nearest first.
  std::vector<COLLISION_HIT> hits(const float s[3], const float e[3], int includeOwn = 1, int onlyOwn = 0,
                                  int excludeSide = 0) {
    COLLISION_HIT list[32];
    memset(static_cast<void*>(list), 0, sizeof list);
    COLLISION_HIT* cursor = list;
    int freeCount = 32;
    const double origin[3] = {0, 0, 0};
    weapSegmentHitVehicles(&cursor, &freeCount, s, e, 0.9, 1.0, includeOwn, onlyOwn, origin, 0, excludeSide);
    const int n = 32 - freeCount;
    trncdSortHits(list, n);
    return std::vector<COLLISION_HIT>(list, list + n);
  }

  double zoneEnergy(int zone) const { return vehicle_->zoneEnergy[zone]; }
  double recordedTotal() const {
    double sum = 0;
    for (float e : vehicle_->zoneEnergy) sum += e;
    return sum;
  }

  vehType* type_ = nullptr;
  vehType saved_;
  vehVehicle* vehicle_ = nullptr;
  OBJECT* root_ = nullptr;
  OBJECT* hulk_ = nullptr;
  OBJECT* front_ = nullptr;
  OBJECT* crew_ = nullptr;
  mlObjectData data_{};
  weapAmmoType ammo_{};
};

// Square on to the front face, off its triangles' diagonals.
const float kFrontStart[3] = {90, 50.26f, -0.61f}, kFrontEnd[3] = {110, 50.26f, -0.61f};
// 60 degrees from the front face's normal.
const float kSlantStart[3] = {97, 50.26f - 4 * 0.8660254f, -0.61f};
const float kSlantEnd[3] = {101, 50.26f + 4 * 0.8660254f, -0.61f};

TEST_F(VehicleHits, TheHitMapsOfALiveVehicle) {
  const std::vector<COLLISION_HIT> found = hits(kFrontStart, kFrontEnd);
  // The outer box both ways (back faces on), the inner one on its way in only.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].hit, front_);
  EXPECT_EQ(found[0].owner, vehicle_);
  EXPECT_EQ(found[0].hitFlags, TRNCD_HIT_VEHICLE | 0x10u);
  EXPECT_NEAR(found[0].distance, 0.45f, 1e-4);
  EXPECT_EQ(found[1].hit, crew_);
  EXPECT_EQ(found[1].hitFlags, TRNCD_HIT_VEHICLE | 0x8u);
  EXPECT_EQ(found[2].hit, front_);
  EXPECT_EQ(weapGetNodeZone(found[0].hit), 3);
  EXPECT_EQ(weapGetNodeZone(found[1].hit), 5);

  // Filters: not the player's own vehicle, a side left out, beside the bounding sphere.
  EXPECT_TRUE(hits(kFrontStart, kFrontEnd, 1, 1).empty());
  EXPECT_TRUE(hits(kFrontStart, kFrontEnd, 1, 0, 2).empty());
  EXPECT_EQ(hits(kFrontStart, kFrontEnd, 1, 0, 1).size(), 3u);
  const float farStart[3] = {90, 80, -1}, farEnd[3] = {110, 80, -1};
  EXPECT_TRUE(hits(farStart, farEnd).empty());
  // Groups read from a model file carry no bounds of their own: the geometry's reach serves.
  root_->cornerMaxSq = 0.0f;
  EXPECT_EQ(hits(kFrontStart, kFrontEnd).size(), 3u);
  // A record without an orientation of its own (the player's vehicle, turned by its physics model)
  // is posed by its drawn model, and reached through its model's hit radius.
  memset(vehicle_->orientation, 0, sizeof vehicle_->orientation);
  root_->cornerMaxSq = 0.0f;
  data_.hitRadius = 5.0f;
  for (int i = 0; i < 4; ++i) root_->matrix.m[i][i] = 1.0f;
  root_->matrix.m[3][0] = 100.0f;
  root_->matrix.m[3][1] = 50.0f;
  gameloopTime += 1;  // posed afresh
  const std::vector<COLLISION_HIT> posed = hits(kFrontStart, kFrontEnd);
  ASSERT_EQ(posed.size(), 3u);
  EXPECT_EQ(posed[0].hit, front_);
  EXPECT_NEAR(posed[0].distance, 0.45f, 1e-4);
  // A vehicle without model data has nothing to hit.
  vehicle_->model = nullptr;
  EXPECT_TRUE(hits(kFrontStart, kFrontEnd).empty());
}

TEST_F(VehicleHits, APlacedChargeRidesOnItsVehicle) {
  weapAmmoInit();
  ammo_.kind = WEAP_AMMO_PLACED;
  ammo_.fuzetime = 30.0f;
  // On the middle of the front box's face toward -x, pointing out of it.
  const float point[3] = {-1, 0, -1}, normal[3] = {-1, 0, 0}, axis[3] = {1, 0, 0};
  ASSERT_EQ(weapAmmoPlace(point, front_, normal, axis, 0, 1.0, &ammo_, vehicle_, 0), 0);
  weapAmmo* charge = weapAmmoFirstLive();
  ASSERT_NE(charge, nullptr);
  // Each frame the charge sits 2 cm off the face where the vehicle now stands, pointing into it.
  for (double x : {100.0, 110.0, 95.5}) {
    vehicle_->position[0] = x;
    gameloopTime += 100;
    weapAmmoUpdate();
    ASSERT_EQ(weapAmmoFirstLive(), charge);
    EXPECT_NEAR(charge->position[0], x - 1.02, 1e-4) << x;
    EXPECT_NEAR(charge->position[1], 50.0, 1e-4) << x;
    EXPECT_NEAR(charge->position[2], 1.0, 1e-4) << x;
    EXPECT_NEAR(charge->velocity[0], 1.0, 1e-6) << x;
  }
  weapAmmoShutdown();
}

TEST_F(VehicleHits, ZoneBytesReadUnsigned) {
  struct Case {
    uint8_t byte;
    int zone;
  } cases[] = {{0, 0}, {3, 3}, {127, 127}, {128, 0}, {200, 0}, {255, 0}};
  for (const Case& c : cases) {
    front_->cellSlot = c.byte;
    EXPECT_EQ(weapGetNodeZone(front_), c.zone) << int(c.byte);
  }
  EXPECT_EQ(weapGetNodeZone(nullptr), 0);
  // Zone 127 takes its armour and its report like any other.
  front_->cellSlot = 127;
  weapAmmo r = round(kFrontStart, kFrontEnd, WEAP_ROUND_DAMAGING);
  const std::vector<COLLISION_HIT> found = hits(kFrontStart, kFrontEnd);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(weapAmmoHitVehicle(&r, &found[0], kFrontStart, 0.1, 1.0, kFrontEnd), 1);
  EXPECT_NEAR(zoneEnergy(127), 3200.0, 0.5);
  // A byte beyond the zones reports nothing.
  front_->cellSlot = 200;
  memset(vehicle_->zoneEnergy, 0, sizeof vehicle_->zoneEnergy);
  r = round(kFrontStart, kFrontEnd, WEAP_ROUND_DAMAGING);
  weapAmmoHitVehicle(&r, &found[0], kFrontStart, 0.1, 1.0, kFrontEnd);
  EXPECT_EQ(recordedTotal(), 0.0);
}

TEST_F(VehicleHits, ArmourOutcomesAndReports) {
  const WeapArmourResult slanted = weapArmourHit(0.01, 800, 60 * kDegreeVH, 0.05, 1e-7, 50 * kDegreeVH);
  vehVehicle* other = vehtest::remote(8, "Warden_Mk1");
  ASSERT_NE(other, nullptr);
  constexpr uint32_t kRelayed = WEAP_ROUND_GHOST | WEAP_ROUND_ONLY_OWN_RECORDED;
  struct Case {
    const char* what;
    bool slant;
    float k, ricochet;
    uint32_t flags;
    bool wreck, ownShooter, otherTarget;
    int result;
    double energy, speed;
    bool own = false, ordnance = false;  // the player's vehicle; a server-tracked ordnance type
  } cases[] = {
      {"stops in the plate", false, 1e-7f, 0, WEAP_ROUND_DAMAGING, false, false, false, 1, 3200.0, 0},
      {"goes through slower", false, 1e-5f, 0, WEAP_ROUND_DAMAGING, false, false, false, 0, 210.2, 773.0},
      {"glances off", true, 1e-7f, 50 * float(kDegreeVH), WEAP_ROUND_DAMAGING, false, false, false, 1, slanted.energy, 0},
      {"a wreck stops everything and takes no damage", false, 1e-5f, 0, WEAP_ROUND_DAMAGING, true, false, false, 1, 0.0, 0},
      {"a ghost round stops", false, 1e-5f, 0, WEAP_ROUND_DAMAGING | WEAP_ROUND_GHOST, false, false, false, 1, 3200.0,
       0},
      {"a ghost copy passes its shooter", false, 1e-7f, 0, WEAP_ROUND_DAMAGING | WEAP_ROUND_GHOST_COPY, false, true,
       false, 0, 0.0, 800.0},
      {"not damaging: not reported", false, 1e-7f, 0, 0, false, false, false, 1, 0.0, 0},
      {"only the own vehicle records", false, 1e-7f, 0, WEAP_ROUND_DAMAGING | WEAP_ROUND_ONLY_OWN_RECORDED, false,
       false, false, 1, 0.0, 0},
      {"only its target records", false, 1e-7f, 0, WEAP_ROUND_DAMAGING | WEAP_ROUND_ONLY_TARGET, false, false, true, 1,
       0.0, 0},
      // Another player's server-tracked ordnance reports only from the copy that strikes the
      // player's own vehicle; other relayed fire is reported by its firer.
      {"relayed ordnance on the own vehicle records", false, 1e-7f, 0, kRelayed, false, false, false, 1, 3200.0, 0,
       true, true},
      {"relayed ordnance on another vehicle: not reported", false, 1e-7f, 0, kRelayed, false, false, false, 1, 0.0, 0,
       false, true},
      {"relayed fire of another type: not reported", false, 1e-7f, 0, kRelayed, false, false, false, 1, 0.0, 0, true,
       false},
  };
  for (const Case& c : cases) {
    memset(vehicle_->zoneEnergy, 0, sizeof vehicle_->zoneEnergy);
    memset(vehicle_->zoneHitCount, 0, sizeof vehicle_->zoneHitCount);
    memset(vehicle_->zoneHitKey, 0, sizeof vehicle_->zoneHitKey);
    if (c.wreck)
      hulk_->flags |= OBJECT_VISIBLE;
    else
      hulk_->flags &= ~OBJECT_VISIBLE;
    ammo_.penetrationconstant = c.k;
    ammo_.ricochetangle = c.ricochet;
    const float* s = c.slant ? kSlantStart : kFrontStart;
    const float* e = c.slant ? kSlantEnd : kFrontEnd;
    weapAmmo r = round(s, e, c.flags);
    if (c.ownShooter) r.shooter = vehicle_;
    if (c.otherTarget) r.target = other;
    ammo_.ghostroundsto = c.ordnance ? 1 : 0;
    if (c.own) persEnterVehicle(vehicle_, 0);
    const std::vector<COLLISION_HIT> found = hits(s, e);
    ASSERT_FALSE(found.empty()) << c.what;
    ASSERT_EQ(found[0].hit, front_) << c.what;
    EXPECT_EQ(weapAmmoHitVehicle(&r, &found[0], s, 0.1, 1.0, e), c.result) << c.what;
    if (c.own) persLeaveVehicle(vehicle_);
    ammo_.ghostroundsto = 0;
    EXPECT_NEAR(zoneEnergy(3), c.energy, 0.5) << c.what;
    EXPECT_NEAR(recordedTotal(), c.energy, 0.5) << c.what;
    EXPECT_EQ(vehicle_->zoneHitCount[3], c.energy > 0 ? 1 : 0) << c.what;
    if (c.energy > 0) {
      EXPECT_EQ(vehicle_->zoneHitKey[3], 42) << c.what;  // the round's serial
    }
    const double speed = std::sqrt(r.velocity[0] * r.velocity[0] + r.velocity[1] * r.velocity[1] +
                                   r.velocity[2] * r.velocity[2]);
    EXPECT_NEAR(speed, c.speed, 1.0) << c.what;
    EXPECT_EQ(r.vehicleHit, c.ownShooter ? nullptr : vehicle_) << c.what;
  }
}

TEST_F(VehicleHits, APenetrationStartsTheImpactFuze) {
  ammo_.penetrationconstant = 1e-5f;
  ammo_.explosive = 1000;
  ammo_.numshrapnelpieces = 10;
  ammo_.fuzestartspeedloss = 10;
  ammo_.fuzetime = 0.02f;
  weapAmmo r = round(kFrontStart, kFrontEnd, WEAP_ROUND_DAMAGING | WEAP_ROUND_NO_EFFECTS);
  const std::vector<COLLISION_HIT> found = hits(kFrontStart, kFrontEnd);
  ASSERT_FALSE(found.empty());
  // Through the plate with a delay: the fuze starts at the hit's time and the round flies on.
  EXPECT_EQ(weapAmmoHitVehicle(&r, &found[0], kFrontStart, 0.1, 1.0, kFrontEnd), 0);
  EXPECT_NEAR(r.fuzeStart, 1.0 - 0.55 * 0.1, 1e-6);
  // Without a delay it goes off at once behind the plate.
  ammo_.fuzetime = 0;
  r = round(kFrontStart, kFrontEnd, WEAP_ROUND_DAMAGING | WEAP_ROUND_NO_EFFECTS);
  EXPECT_EQ(weapAmmoHitVehicle(&r, &found[0], kFrontStart, 0.1, 1.0, kFrontEnd), 1);
  // A loss below the threshold starts nothing.
  ammo_.fuzestartspeedloss = 100;
  ammo_.fuzetime = 0.02f;
  r = round(kFrontStart, kFrontEnd, WEAP_ROUND_DAMAGING | WEAP_ROUND_NO_EFFECTS);
  EXPECT_EQ(weapAmmoHitVehicle(&r, &found[0], kFrontStart, 0.1, 1.0, kFrontEnd), 0);
  EXPECT_EQ(r.fuzeStart, 0.0);
}

TEST_F(VehicleHits, AStepEndsInTheArmour) {
  // The whole step: vehicles are found by the step's own collection and resolved nearest first.
  weapAmmo r = round(kFrontStart, kFrontEnd, WEAP_ROUND_DAMAGING | WEAP_ROUND_NO_TERRAIN | WEAP_ROUND_NO_OBJECTS);
  double from[3];
  weapRenderToWorld(from, kFrontStart);
  EXPECT_EQ(weapAmmoStep(&r, from, 0.1, 1.0), 1);
  EXPECT_NEAR(zoneEnergy(3), 3200.0, 0.5);
  EXPECT_EQ(zoneEnergy(5), 0.0);
  // Flag 0x40 leaves vehicles out of the step.
  memset(vehicle_->zoneEnergy, 0, sizeof vehicle_->zoneEnergy);
  r = round(kFrontStart, kFrontEnd, WEAP_ROUND_DAMAGING | WEAP_ROUND_NO_TERRAIN | WEAP_ROUND_NO_OBJECTS | WEAP_ROUND_NO_VEHICLES);
  EXPECT_EQ(weapAmmoStep(&r, from, 0.1, 1.0), 0);
  EXPECT_EQ(recordedTotal(), 0.0);
}

TEST_F(VehicleHits, ATimeFuzeBeforeThePlateBurstsThere) {
  // The step runs from 0.9 to 1.0 s after firing and meets the plate at 0.45 of its length.
  ammo_.explosive = 1000;
  ammo_.numshrapnelpieces = 1;
  ammo_.fuzetype = 4;
  struct Case {
    float fuze;
    bool plate;
  } cases[] = {{0.93f, false}, {0.97f, true}};
  double from[3];
  weapRenderToWorld(from, kFrontStart);
  for (const Case& c : cases) {
    memset(vehicle_->zoneEnergy, 0, sizeof vehicle_->zoneEnergy);
    weapAmmo r = round(kFrontStart, kFrontEnd,
                       WEAP_ROUND_DAMAGING | WEAP_ROUND_NO_TERRAIN | WEAP_ROUND_NO_OBJECTS | WEAP_ROUND_NO_EFFECTS);
    r.fireTime = 0.0;
    r.fuzeDelay = c.fuze;
    EXPECT_EQ(weapAmmoStep(&r, from, 0.1, 1.0), 1) << c.fuze;
    EXPECT_EQ(recordedTotal() > 0, c.plate) << c.fuze;
  }
}

TEST_F(VehicleHits, SpallFliesOnInsideThePlate) {
  ammo_.penetrationconstant = 1e-5f;
  const std::vector<COLLISION_HIT> found = hits(kFrontStart, kFrontEnd);
  ASSERT_FALSE(found.empty());
  // Without spall the plate takes the round's lost energy alone.
  weapAmmo r = round(kFrontStart, kFrontEnd, WEAP_ROUND_DAMAGING);
  EXPECT_EQ(weapAmmoHitVehicle(&r, &found[0], kFrontStart, 0.1, 1.0, kFrontEnd), 0);
  EXPECT_NEAR(recordedTotal(), 210.2, 0.5);
  // With it, fragments of the plate and the round go on inside and strike what lies beyond.
  memset(vehicle_->zoneEnergy, 0, sizeof vehicle_->zoneEnergy);
  ammo_.modelspall = 1;
  srand(1);
  r = round(kFrontStart, kFrontEnd, WEAP_ROUND_DAMAGING);
  EXPECT_EQ(weapAmmoHitVehicle(&r, &found[0], kFrontStart, 0.1, 1.0, kFrontEnd), 0);
  EXPECT_GT(recordedTotal(), 210.2 + 1.0);
  // A ghost round throws none.
  memset(vehicle_->zoneEnergy, 0, sizeof vehicle_->zoneEnergy);
  r = round(kFrontStart, kFrontEnd, WEAP_ROUND_DAMAGING | WEAP_ROUND_GHOST);
  weapAmmoHitVehicle(&r, &found[0], kFrontStart, 0.1, 1.0, kFrontEnd);
  EXPECT_NEAR(recordedTotal(), 3200.0, 0.5);
}

TEST_F(VehicleHits, BlastOnZoneNodesFallsWithDistanceAndMass) {
  vehUpdateModelTransforms(vehicle_);
  OBJECT* outside = front_;
  OBJECT* inside = crew_;
  type_->TotalMass = 63000;
  struct Case {
    double explosive, distance;
    OBJECT* tree;
    int zone, inside, massScaled;
    double expect;
  } cases[] = {
      {2e6, 3, outside, 3, 0, 0, 2e6 / (9025.0 * 9)},               // about 24.6: reported
      {2e6, 5, outside, 3, 0, 0, 0},                                // about 8.9: not
      {2e9, 3, inside, 5, 0, 1, 2e9 / (9025.0 * 38 * 38) * 0.5},    // farther and shielded by mass
      {2e9, 3, inside, 5, 1, 1, 2e9 / (9025.0 * 9)},                // a burst inside is not scaled
  };
  for (const Case& c : cases) {
    memset(vehicle_->zoneEnergy, 0, sizeof vehicle_->zoneEnergy);
    weapAmmo r{};
    r.type = &ammo_;
    r.flags = WEAP_ROUND_DAMAGING;
    // Level with the node's reference point: 1 m up for the outer box, 0.5 m for the inner one.
    const double burst[3] = {100 - c.distance, 50, c.tree == crew_ ? 0.5 : 1.0};
    weapBlastZones(&r, vehicle_, c.tree, c.explosive, burst, 9, 0, c.inside, c.massScaled);
    EXPECT_NEAR(zoneEnergy(c.zone), c.expect, c.expect * 1e-4 + 1e-6) << c.explosive << " " << c.distance;
    EXPECT_NEAR(recordedTotal(), c.expect, c.expect * 1e-4 + 1e-6);
  }
}

TEST_F(VehicleHits, AimedFragmentsFindTheVehiclesInReach) {
  ammo_.explosive = 1e6f;
  ammo_.numshrapnelpieces = 1;
  ammo_.use_new_he = 1;
  ammo_.nhe_min_pieces = 500;
  ammo_.nhe_max_pieces = 750;
  ammo_.totalshrapnelmass = 1.0f;
  ammo_.nhe_energy_mult = 1.0f;
  ammo_.nhe_timeout = 0.1f;
  ammo_.nhe_add_speed = 200;
  ammo_.nhe_weight = 0.01f;
  ammo_.penetrationconstant = 1e-4f;
  const double dir[3] = {1, 0, 0};
  struct Case {
    double distance;
    bool reached;
  } cases[] = {{10, true}, {120, false}};
  for (const Case& c : cases) {
    memset(vehicle_->zoneEnergy, 0, sizeof vehicle_->zoneEnergy);
    weapAmmo r{};
    r.type = &ammo_;
    r.flags = WEAP_ROUND_DAMAGING;
    const double burst[3] = {100 - c.distance, 50.26, 0.61};
    srand(3);
    weapAmmoFragments(&r, burst, dir, 1.0, 1);
    EXPECT_EQ(recordedTotal() > 0, c.reached) << c.distance;
    // A ghost round's burst throws nothing.
    memset(vehicle_->zoneEnergy, 0, sizeof vehicle_->zoneEnergy);
    r.flags |= WEAP_ROUND_GHOST;
    weapAmmoFragments(&r, burst, dir, 1.0, 1);
    EXPECT_EQ(recordedTotal(), 0.0);
  }
}

}  // namespace

namespace {

// A round on another player's ground vehicle is heard where it strikes (its surface's impact
// sound) besides its burst; on the player's own vehicle only the burst shows. A knife on a ground
// vehicle gives the generic knife sound and no burst.
TEST_F(VehicleHits, RoundsOnOtherPlayersVehiclesAreHeardWhereTheyStrike) {
  ASSERT_EQ(vehGetType(vehicle_)->Type, VEH_TYPE_GROUND);
  weaptest::FxSpy& spy = weaptest::fxSpy();
  spy = weaptest::FxSpy{};
  spy.fakeSlots = true;
  const std::vector<COLLISION_HIT> found = hits(kFrontStart, kFrontEnd);
  ASSERT_FALSE(found.empty());
  weapAmmo r = round(kFrontStart, kFrontEnd, 0);
  double at[3];
  weapRenderToWorld(at, found[0].hitPoint);
  const char* sound = "sounds\\groundvehiclehit.wav";
  weapHitEffects(&r, &found[0], at, 3200.0, 0);
  EXPECT_EQ(spy.count(sound, true), 1);
  persEnterVehicle(vehicle_, 0);
  weapHitEffects(&r, &found[0], at, 3200.0, 0);
  persLeaveVehicle(vehicle_);
  EXPECT_EQ(spy.count(sound, true), 1) << "the own vehicle is not heard";
  ammo_.kind = WEAP_AMMO_KNIFE;
  weapHitEffects(&r, &found[0], at, 3200.0, 0);
  ammo_.kind = WEAP_AMMO_BALLISTIC;
  EXPECT_EQ(spy.count("sounds\\genericknife.wav", true), 1);
  EXPECT_EQ(spy.count(sound, true), 1);
  spy = weaptest::FxSpy{};
}

TEST_F(VehicleHits, ASoldierAnswersThroughHisHitModel) {
  root_->flags2 |= 0x400u;  // the third-person soldier object
  gSoldierHitSet = true;
  struct Case {
    const char* what;
    float point[3];  // model frame (z up): the matrix places the model at the origin
    int hitboxOnly;
    bool hit;
    float key;
  } cases[] = {
      {"halfway along the segment", {100, 50.26f, 0.61f}, 0, true, 0.5f},
      {"beyond the segment's end", {111, 50.26f, 0.61f}, 0, false, 0},
      {"never in a hitbox-only test", {100, 50.26f, 0.61f}, 1, false, 0},
  };
  for (const Case& c : cases) {
    memcpy(gSoldierHitPoint, c.point, sizeof gSoldierHitPoint);
    COLLISION_HIT list[4];
    memset(static_cast<void*>(list), 0, sizeof list);
    COLLISION_HIT* cursor = list;
    int freeCount = 4;
    const double origin[3] = {0, 0, 0};
    weapSegmentHitVehicles(&cursor, &freeCount, kFrontStart, kFrontEnd, gameloopTime / 1000.0, 1.0, 1, 0, origin,
                           c.hitboxOnly, 0);
    ASSERT_EQ(4 - freeCount, c.hit ? 1 : 0) << c.what;
    if (!c.hit) continue;
    EXPECT_EQ(list[0].hitFlags, 0x20u) << c.what;
    EXPECT_EQ(list[0].owner, vehicle_);
    EXPECT_EQ(list[0].hit, root_);
    EXPECT_EQ(list[0].face, 7);  // the bone: the body part the armour and wound read
    EXPECT_NEAR(list[0].distance, c.key, 1e-4f);
    EXPECT_FLOAT_EQ(list[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(list[0].hitPoint[2], -0.61f);  // the model point with z turned back
  }
  // The round meets his left upper arm (part 7): with the demo data's body armour it leaves him
  // the energy of a round at the arm's 250 m/s and flies on, slower.
  std::ifstream in(qx3test::demoDataRoot() + "gr2Data/TPS/bodyarmour.txt");
  ASSERT_TRUE(in);
  const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(gr2AnimParseBodyArmour(table.data(), table.size(), gr2BodyPartArmour, nullptr), GR2_BODY_PARTS);
  memcpy(gSoldierHitPoint, cases[0].point, sizeof gSoldierHitPoint);
  COLLISION_HIT hit[1];
  memset(static_cast<void*>(hit), 0, sizeof hit);
  COLLISION_HIT* cursor = hit;
  int freeCount = 1;
  const double origin[3] = {0, 0, 0};
  weapSegmentHitVehicles(&cursor, &freeCount, kFrontStart, kFrontEnd, gameloopTime / 1000.0, 1.0, 1, 0, origin, 0, 0);
  ASSERT_EQ(freeCount, 0);
  memset(vehicle_->zoneEnergy, 0, sizeof vehicle_->zoneEnergy);
  weapAmmo r = round(kFrontStart, kFrontEnd, WEAP_ROUND_DAMAGING);
  EXPECT_EQ(weapAmmoHitVehicle(&r, &hit[0], kFrontStart, 0.1, 1.0, kFrontEnd), 0) << "the round goes through";
  EXPECT_NEAR(zoneEnergy(8), 0.5 * 0.01 * 250 * 250, 1.0) << "the arm's zone takes the energy";
  EXPECT_NEAR(std::sqrt(r.velocity[0] * r.velocity[0] + r.velocity[1] * r.velocity[1] + r.velocity[2] * r.velocity[2]),
              std::sqrt(800.0 * 800.0 - 250.0 * 250.0), 1.0);
  std::fill(std::begin(gr2BodyPartArmour), std::end(gr2BodyPartArmour), 0.0f);
  gSoldierHitSet = false;
  root_->flags2 &= ~0x400u;
}

// A round that strikes a soldier shows him flinching (his body, once per strike); one that strikes
// a vehicle does not.
TEST_F(VehicleHits, AStruckSoldierFlinches) {
  gFlinched.clear();
  weapAmmo r = round(kFrontStart, kFrontEnd, 0);
  const std::vector<COLLISION_HIT> onHull = hits(kFrontStart, kFrontEnd);
  ASSERT_FALSE(onHull.empty());
  double at[3];
  weapRenderToWorld(at, onHull[0].hitPoint);
  weapHitEffects(&r, &onHull[0], at, 3200.0, 0);
  EXPECT_TRUE(gFlinched.empty()) << "a vehicle flinched";
  root_->flags2 |= 0x400u;  // the third-person soldier object
  gSoldierHitSet = true;
  const float onChest[3] = {100, 50.26f, 0.61f};
  memcpy(gSoldierHitPoint, onChest, sizeof gSoldierHitPoint);
  COLLISION_HIT hit[1];
  memset(static_cast<void*>(hit), 0, sizeof hit);
  COLLISION_HIT* cursor = hit;
  int freeCount = 1;
  const double origin[3] = {0, 0, 0};
  weapSegmentHitVehicles(&cursor, &freeCount, kFrontStart, kFrontEnd, gameloopTime / 1000.0, 1.0, 1, 0, origin, 0, 0);
  gSoldierHitSet = false;
  root_->flags2 &= ~0x400u;
  ASSERT_EQ(freeCount, 0) << "the soldier was not struck";
  weapRenderToWorld(at, hit[0].hitPoint);
  weapHitEffects(&r, &hit[0], at, 3200.0, 0);
  ASSERT_EQ(gFlinched.size(), 1u);
  EXPECT_EQ(gFlinched[0], vehGetModelRoot(vehicle_));
  EXPECT_NE(gFlinched[0], nullptr);
  gFlinched.clear();
}

// Another player's soldier fires from inside his own figure: a whole step of his round passes
// him and strikes only another soldier in its way.
TEST_F(VehicleHits, ARemoteSoldiersRoundNeverStrikesHimself) {
  root_->flags2 |= 0x400u;  // the third-person soldier object
  gSoldierHitSet = true;
  const float onChest[3] = {100, 50.26f, 0.61f};
  memcpy(gSoldierHitPoint, onChest, sizeof gSoldierHitPoint);
  const struct {
    const char* what;
    uint32_t flags;
    bool ownShooter;
    bool struck;
  } cases[] = {
      {"his own remote soldier's round", WEAP_ROUND_REMOTE_SOLDIER, true, false},
      {"another remote soldier's round", WEAP_ROUND_REMOTE_SOLDIER, false, true},
      {"a vehicle's own round (fragments, blasts)", 0, true, true},
  };
  double from[3];
  weapRenderToWorld(from, kFrontStart);
  for (const auto& c : cases) {
    gFlinched.clear();
    weapAmmo r = round(kFrontStart, kFrontEnd, c.flags | WEAP_ROUND_NO_TERRAIN | WEAP_ROUND_NO_OBJECTS);
    if (c.ownShooter) r.shooter = vehicle_;
    weapAmmoStep(&r, from, 0.1, 1.0);
    EXPECT_EQ(gFlinched.size(), c.struck ? 1u : 0u) << c.what;
  }
  gFlinched.clear();
  gSoldierHitSet = false;
  root_->flags2 &= ~0x400u;
}

}  // namespace

namespace {

// A round through an aircraft throws debris models spinning at most 19 degrees a step about each
// axis, given in radians as effect objects take them. They fly from the hit at most 10 m/s faster
// than the aircraft (at rest here).
TEST_F(VehicleHits, DebrisFromAStruckAircraftSpinsAndFliesFromTheHit) {
  qx3test::DataDir d;
  modelgen::FltQuad q;
  q.name = "piece";
  const double corners[4][3] = {{0, 0, 0}, {0.1, 0, 0}, {0.1, 0.1, 0}, {0, 0.1, 0}};
  memcpy(q.corners, corners, sizeof corners);
  const modelgen::FltWriter w = modelgen::FltQuadModel("debris2", "", {{"debrismat", 1.0f}}, {}, {q});
  d.write("models/debris2.flt", std::string(w.bytes.begin(), w.bytes.end()));
  obMgrLoadModel("models\\debris2.flt", 1);
  ASSERT_EQ(fxObjInit(), 1);
  weapEffectPoolsInit();
  type_->Type = VEH_TYPE_AIR;
  ammo_.kind = WEAP_AMMO_AIRBURST;
  const std::vector<COLLISION_HIT> found = hits(kFrontStart, kFrontEnd);
  ASSERT_FALSE(found.empty());
  weapAmmo r = round(kFrontStart, kFrontEnd, 0);
  double at[3];
  weapRenderToWorld(at, found[0].hitPoint);
  gSpins.clear();
  gVelocities.clear();
  for (int i = 0; i < 24; ++i) weapHitEffects(&r, &found[0], at, 3200.0, 1);
  fxObjKillAll();
  ASSERT_EQ(gSpins.size(), 24u) << "each penetrating round throws one piece";
  float largest = 0;
  for (const std::array<float, 3>& s : gSpins)
    for (float a : s) largest = std::max(largest, std::fabs(a));
  EXPECT_LE(largest, 19.0f * float(kDegreeVH) + 1e-5f);
  EXPECT_GT(largest, 0.0f) << "the pieces spin";
  ASSERT_EQ(gVelocities.size(), 24u);
  for (const std::array<float, 3>& v : gVelocities)
    for (float c : v) EXPECT_LE(std::fabs(c), 10.0f);
  gVelocities.clear();
  gSpins.clear();
  weapEffectPoolsFree();
  fxObjShutdown();
  obMgrReset();
}

}  // namespace
