// Terrain objects and the weapons: which buildings a blast damages (the class-3 rules and the
// automatic guns' second hit), and the player's vehicle model's collision candidates, whose
// physics geometry follows their damage.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "trn/model_fixture.h"
#include "trn/trn.h"
#include "veh/autogun.h"
#include "weap/physics.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"

namespace {
std::map<const trnCDTerrainObject*, int> gObjectHits;
}  // namespace

// The terrain-object hits the blast hands to the building records, counted per object.
extern "C" int __wrap__Z11vehApplyHitfP18trnCDTerrainObjectP10vehVehicleP8weapAmmo(float, trnCDTerrainObject* object,
                                                                                  vehVehicle*, weapAmmo*) {
  ++gObjectHits[object];
  return 1;
}

namespace {

using trntest::makeBox;
using trntest::node;

// Buildings registered straight with the collision records: boxes of half-size 10, 20 tall,
// standing on the ground at (cx, 0) (no terrain window: no ground).
class TerrainObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    gObjectHits.clear();
    trncdInitRecords();
  }
  void TearDown() override {
    for (trnCDTerrainObject* r : made_) r->autogun = nullptr;  // the guns here are the test's own
    trncdInitRecords();
    for (OBJECT* r : roots_) obFreeTreeNodes(r);
  }
  // class: the strategic class byte; kind: the type byte.
  trnCDTerrainObject* building(float cx, int index, uint32_t cls, uint32_t kind) {
    trnCDTerrainObject* r = trntest::boxBuilding(roots_, cx, index, cls << 16 | kind << 24);
    made_.push_back(r);
    return r;
  }
  std::vector<OBJECT*> roots_;
  std::vector<trnCDTerrainObject*> made_;
};

TEST_F(TerrainObjects, ABlastSparesClassThreeGunsAndSitesAndHitsOtherGunsTwice) {
  weapAmmoType ammo{};
  ammo.explosive = 1000.0f;  // a reach of well under a metre beyond each box
  struct Case {
    const char* what;
    uint32_t cls, kind;
    bool gun;
    int hits;
  } cases[] = {
      {"a plain building", 3, 1, false, 1},
      {"a class-3 object of type 5", 3, 5, false, 0},
      {"a class-3 building with a gun: only the gun's line", 3, 1, true, 1},
      {"a class-3 object of type 5 with a gun", 3, 5, true, 0},
      {"another class with a gun: itself and the gun's line", 2, 1, true, 2},
  };
  AUTOGUN guns[5] = {};
  int i = 0;
  for (const Case& c : cases) {
    const float cx = 100.0f * float(i);
    trnCDTerrainObject* r = building(cx, 20 + i, c.cls, c.kind);
    ASSERT_NE(r, nullptr) << c.what;
    if (c.gun) {
      guns[i].position[0] = cx;
      guns[i].position[2] = 22.0;
      r->autogun = &guns[i];
    }
    ++i;
  }
  i = 0;
  for (const Case& c : cases) {
    gObjectHits.clear();
    weapAmmo round{};
    round.type = &ammo;
    round.flags = WEAP_ROUND_DAMAGING | WEAP_ROUND_NO_VEHICLES;
    const double above[3] = {100.0 * i, 0.0, 25.0};  // 5 m over the roof
    weapAmmoBlast(&round, above, 0);
    EXPECT_EQ(gObjectHits.size(), c.hits ? 1u : 0u) << c.what << ": only the object under the burst";
    EXPECT_EQ(gObjectHits[made_[size_t(i)]], c.hits) << c.what;
    ++i;
  }
}

class Candidates : public TerrainObjects {
 protected:
  void SetUp() override {
    TerrainObjects::SetUp();
    ASSERT_EQ(physicsInit(), 1);
    mlInitVehicle(&model_);
    model_.typeIndex = -1;
    model_.placementTime = 1;
  }
  void TearDown() override {
    TerrainObjects::TearDown();
    physicsShutdown();
  }
  static int count(trnCDTerrainObject** list) {
    int n = 0;
    while (list && list[n]) ++n;
    return n;
  }
  static bool lists(trnCDTerrainObject** list, const trnCDTerrainObject* r) {
    for (int n = 0; list && list[n]; ++n)
      if (list[n] == r) return true;
    return false;
  }
  static OBJECT* walls(const trnCDTerrainObject* r) { return r->collideObject->child; }
  mlVEHICLE model_{};
};

TEST_F(Candidates, NearObjectsAreListedAndTheirGeometryFollowsTheirDamage) {
  trnCDTerrainObject* near = building(40, 20, 3, 1);     // 40 m off, less its radius
  trnCDTerrainObject* middle = building(600, 21, 3, 1);  // listed, but too far for the nearest
  trnCDTerrainObject* far = building(2500, 22, 3, 1);    // beyond 2000 m
  ASSERT_TRUE(near && middle && far);
  ASSERT_EQ(mlUpdateCollisionCandidates(&model_, 1), 0);
  trnCDTerrainObject** all = mlCandidateList(&model_);
  trnCDTerrainObject** nearest = mlNearestList(&model_);
  EXPECT_EQ(count(all), 2);
  EXPECT_TRUE(lists(all, near) && lists(all, middle) && !lists(all, far));
  EXPECT_EQ(count(nearest), 1);
  EXPECT_TRUE(lists(nearest, near));
  // The near building's walls are in the physics world; the others are not.
  EXPECT_NE(near->physicsGeom, nullptr);
  EXPECT_NE(walls(near)->geoms, nullptr);
  EXPECT_EQ(walls(middle)->geoms, nullptr);
  EXPECT_EQ(walls(far)->geoms, nullptr);
  // Another model has no lists.
  mlVEHICLE other{};
  mlInitVehicle(&other);
  EXPECT_EQ(mlCandidateList(&other), nullptr);

  // Destroyed, it loses its geometry at the next update.
  near->damageState = 255;
  mlUpdateCollisionCandidates(&model_, 1);
  EXPECT_EQ(near->physicsGeom, nullptr);
  EXPECT_EQ(walls(near)->geoms, nullptr);

  // A change of a listed object takes it off both lists at once, before anything can free it.
  near->damageState = 0;
  mlUpdateCollisionCandidates(&model_, 1);
  ASSERT_TRUE(lists(mlNearestList(&model_), near));
  mlNoteTerrainObjectChange(near);
  EXPECT_FALSE(lists(mlCandidateList(&model_), near));
  EXPECT_FALSE(lists(mlNearestList(&model_), near));
  EXPECT_TRUE(lists(mlCandidateList(&model_), middle));
}

TEST_F(Candidates, AModelNotYetPlacedBuildsNoGeometry) {
  trnCDTerrainObject* near = building(40, 20, 3, 1);
  model_.placementTime = 0;
  mlUpdateCollisionCandidates(&model_, 1);
  EXPECT_TRUE(lists(mlNearestList(&model_), near));
  EXPECT_EQ(near->physicsGeom, nullptr);
}

}  // namespace
