// Hit tests of rounds against spheres and object trees, the armour model, blast energies, the
// fuze and the directions of fragments and jets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "trn/model_fixture.h"
#include "trn/trn.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"

namespace {

TEST(HitTests, SegmentAgainstSphere) {
  const float centre[3] = {0, 0, 0};
  struct Case {
    float s[3], e[3], radius;
    int hit;
  } cases[] = {
      {{-10, 0, 0}, {10, 0, 0}, 1, 1},    // through
      {{-10, 2, 0}, {10, 2, 0}, 1, 0},    // beside
      {{-0.5f, 0, 0}, {0.5f, 0, 0}, 1, 1},  // wholly inside
      {{-10, 0, 0}, {-5, 0, 0}, 1, 0},    // stops short
      {{0, 0, 0}, {10, 0, 0}, 1, 1},      // starts inside
      {{5, 0, 0}, {5, 0, 0}, 1, 0},       // no length
      {{NAN, 0, 0}, {1, 0, 0}, 1, 0},     // not a number
      {{-INFINITY, 0, 0}, {1, 0, 0}, 1, 0},  // infinite
  };
  for (const Case& c : cases) {
    int out = -1;
    weapSegmentHitsSphere(&out, centre, c.s, c.radius, c.e);
    EXPECT_EQ(out, c.hit) << c.s[0] << "," << c.s[1] << " to " << c.e[0];
  }
}

TEST(HitTests, RigidInverse) {
  const float angles[3] = {0.3f, -0.7f, 1.1f};
  float m[16];
  mathEulerToMatrix(m, 0, angles);
  m[12] = 5;
  m[13] = -3;
  m[14] = 12;
  float inv[16], product[16];
  weapRigidInverse(inv, m);
  weapMatrixMultiply(product, m, inv);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5) << i;
}

class ObjectHits : public ::testing::Test {
 protected:
  void TearDown() override {
    for (OBJECT* r : roots_) obFreeTreeNodes(r);
  }
  // A group with two box children: one at x 0, one at x 30 (half-size 5, z from 0 to -10).
  OBJECT* model() {
    OBJECT* root = trntest::node(nullptr, "hitmap", nullptr, OBJECT_GROUP);
    roots_.push_back(root);
    far_ = trntest::node(root, "far", nullptr);
    trntest::makeBox(far_, 30, 0, 5);
    near_ = trntest::node(root, "near", nullptr);
    trntest::makeBox(near_, 0, 0, 5);
    for (OBJECT* o : {root, near_, far_}) setIdentity(o);
    return root;
  }
  static void setIdentity(OBJECT* o) {
    memset(o->matrix.e, 0, sizeof o->matrix.e);
    o->matrix.e[0] = o->matrix.e[5] = o->matrix.e[10] = o->matrix.e[15] = 1.0f;
  }
  int hits(OBJECT* node, const float s[3], const float e[3], int single, std::vector<COLLISION_HIT>* out = nullptr) {
    COLLISION_HIT list[32];
    memset(static_cast<void*>(list), 0, sizeof list);
    COLLISION_HIT* cursor = list;
    int freeCount = 32;
    weapSegmentHitObject(&cursor, &freeCount, node, nullptr, s, e, 0, single);
    if (out) out->assign(list, list + (32 - freeCount));
    return 32 - freeCount;
  }
  std::vector<OBJECT*> roots_;
  OBJECT* near_ = nullptr;
  OBJECT* far_ = nullptr;
};

TEST_F(ObjectHits, BoxesOfATree) {
  OBJECT* root = model();
  // Off the faces' diagonals, so each face is met by one of its two triangles.
  const float s[3] = {-20, 1.3f, -6.1f}, e[3] = {50, 1.3f, -6.1f};
  std::vector<COLLISION_HIT> found;
  // Front faces only: the entry face of each box.
  EXPECT_EQ(hits(root, s, e, 1, &found), 2);
  for (const COLLISION_HIT& h : found) {
    const float entry = h.hit == near_ ? -5.0f : 25.0f;
    EXPECT_NEAR(h.hitPoint[0], entry, 1e-4);
  }
  // The first child alone, with and without its following sibling.
  EXPECT_EQ(hits(near_, s, e, 1), 1);
  EXPECT_EQ(hits(near_, s, e, 0), 2);
  const float miss[3] = {-20, 20, -5}, missEnd[3] = {50, 20, -5};
  EXPECT_EQ(hits(root, miss, missEnd, 1), 0);
  // A damage part switched off is not tested.
  near_->flags2 |= 0x4000000u;
  EXPECT_EQ(hits(root, s, e, 1), 1);
  near_->flags2 &= ~0x4000000u;
  // A node moved by its matrix is tested where it stands.
  far_->matrix.e[13] = 40.0f;
  EXPECT_EQ(hits(root, s, e, 1), 1);
  const float moved[3] = {-20, 41.3f, -6.1f}, movedEnd[3] = {50, 41.3f, -6.1f};
  EXPECT_EQ(hits(root, moved, movedEnd, 1), 1);
}

TEST(Armour, PenetrationLaw) {
  struct Case {
    double e, theta, d, k, ricochet;
    bool stopped, ricocheted;
    double energy, residual;
  } cases[] = {
      {800, 0, 0.05, 1e-7, 0, true, false, 3200.0, 0.0},        // stopped: the whole kinetic energy
      {800, 0, 0.05, 1e-5, 0, false, false, 210.2, 773.0},      // through, slower
      {800, 0, 1000000.0, 1e-5, 0, true, false, 3200.0, 0.0},   // a wreck's armour stops everything
  };
  for (const Case& c : cases) {
    const WeapArmourResult r = weapArmourHit(0.01, c.e, c.theta, c.d, c.k, c.ricochet);
    EXPECT_EQ(r.stopped, c.stopped) << c.k;
    EXPECT_EQ(r.ricochet, c.ricocheted) << c.k;
    EXPECT_NEAR(r.energy, c.energy, 0.5) << c.k;
    EXPECT_NEAR(r.residual, c.residual, 1.0) << c.k;
  }
  // 60 degrees against a ricochet angle of 50: the plate counts 1.3 times and the round glances off.
  const double deg = M_PI / 180.0;
  const WeapArmourResult r = weapArmourHit(0.01, 800, 60 * deg, 0.05, 1e-7, 50 * deg);
  EXPECT_NEAR(r.armour, 0.065, 1e-12);
  EXPECT_TRUE(r.stopped);
  EXPECT_TRUE(r.ricochet);
  EXPECT_EQ(r.residual, 0.0);
  EXPECT_GT(r.energy, 0.0);
  EXPECT_LT(r.energy, 3200.0);
}

TEST(Blast, ZoneEnergies) {
  EXPECT_NEAR(weapBlastZoneEnergy(2e6, 3.0, 0, 0, 0), 24.6, 0.05);
  EXPECT_NEAR(weapBlastZoneEnergy(2e6, 5.0, 0, 0, 0), 8.9, 0.05);
  EXPECT_NEAR(weapBlastZoneEnergy(2e6, 0.0, 0, 0, 0), 2e6 / (0.01 * 90.25), 1e-6);
  // Outside a heavy vehicle its inner zones are farther and shielded by its mass.
  EXPECT_NEAR(weapBlastZoneEnergy(2e6, 3.0, 0, 1, 63000), 2e6 / (9025.0 * 38 * 38) * 0.5, 1e-9);
  EXPECT_NEAR(weapBlastZoneEnergy(2e6, 3.0, 1, 1, 63000), 24.6, 0.05);  // a burst inside is not scaled
  EXPECT_NEAR(weapBlastZoneEnergy(2e6, 3.0, 0, 1, 0), 24.6, 0.05);      // nor a type without mass
}

TEST(Fuze, WhenItFires) {
  weapAmmoType type{};
  type.explosive = 1000;
  type.numshrapnelpieces = 10;
  type.fuzetype = 4;
  type.fuzetime = 0.02f;
  type.selfdestructtime = 3.0f;
  struct Case {
    double fuzeDelay, fuzeStart, fraction;
    int fires;
  } cases[] = {
      {0.5, 0, 0.75, 1},    // the time fuze runs out at 0.5, before three quarters of the step
      {0.5, 0, 0.25, 0},    // not yet at a quarter
      {0.5, 0, 0.0, 0},     // nor at the step's start
      {0.3, 0, 0.0, 1},     // already past at the start
      {0.0, 0.44, 0.25, 0}, // an impact fuze started at 0.44 fires 0.02 s later
      {0.0, 0.44, 0.5, 1},
      {0.0, 0, 1.0, 0},     // no fuze running
  };
  const float s[3] = {0, 0, 0}, e[3] = {10, 0, 0};
  for (const Case& c : cases) {
    weapAmmo r{};
    r.type = &type;
    r.fuzeDelay = static_cast<float>(c.fuzeDelay);
    r.fuzeStart = c.fuzeStart;
    // The step runs from 0.4 to 0.6 s after firing.
    EXPECT_EQ(weapAmmoCheckFuze(&r, s, e, 0.2, 0.6, c.fraction), c.fires) << c.fuzeDelay << " " << c.fraction;
  }
  weapAmmo r{};
  r.type = &type;
  EXPECT_EQ(weapAmmoCheckFuze(&r, s, e, 0.2, 3.5, 0.0), 1);  // self-destruct
  type.numshrapnelpieces = 0;
  r.fuzeDelay = 0.1f;
  EXPECT_EQ(weapAmmoCheckFuze(&r, s, e, 0.2, 0.6, 0.5), 0);  // only fragmenting explosives have fuzes
}

double angleBetween(const double a[3], const double b[3]) {
  const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  return std::acos(std::min(1.0, d / (la * lb))) * 180.0 / M_PI;
}

TEST(Fragments, JetDirections) {
  double jets[5][3];
  const double slanted[3] = {0.6, 0.8, 0};
  weapJetDirections(slanted, jets);
  for (int j = 1; j < 5; ++j) EXPECT_NEAR(angleBetween(jets[j], slanted), 30.0, 1e-3) << j;
  // Along y the first side vector is zero: two jets coincide with the axis.
  const double along[3] = {0, 1, 0};
  weapJetDirections(along, jets);
  for (int j : {0, 1, 2}) EXPECT_NEAR(angleBetween(jets[j], along), 0.0, 1e-3) << j;
  EXPECT_NEAR(angleBetween(jets[3], along), 30.0, 1e-3);
}

TEST(Fragments, AimedShares) {
  double f = 0;
  for (unsigned n : {500u, 750u}) {
    const int small = weapAimedShare(n, std::tan(10 * M_PI / 180), 1.0, 75, 2.0f, &f);
    EXPECT_EQ(small, static_cast<int>(n * (1 - std::cos(10 * M_PI / 180)) / 2)) << n;
    EXPECT_GE(small, 3);
    EXPECT_LE(small, 5);
    EXPECT_EQ(f, 1.0);
  }
  EXPECT_EQ(weapAimedShare(500, std::tan(60 * M_PI / 180), 1.0, 75, 2.0f, &f), 75);
  EXPECT_NEAR(f, 125.0 / 75.0, 0.02);
  EXPECT_EQ(weapAimedShare(750, std::tan(60 * M_PI / 180), 1.0, 75, 2.0f, &f), 75);
  EXPECT_NEAR(f, 2.0, 1e-9);  // limited to the mass multiple
}

// Aimed pieces leave within the target's cone; those too slow to arrive in time are skipped.
TEST(Fragments, AimedPiecesReachOnlyTargetsInTime) {
  weapAmmoType type{};
  type.explosive = 2e6f;
  type.totalshrapnelmass = 6;
  type.numshrapnelpieces = 200;
  type.weight = 10;
  type.nhe_min_pieces = 500;
  type.nhe_max_pieces = 750;
  type.nhe_timeout = 0.03f;
  type.nhe_add_speed = 300;
  type.nhe_energy_mult = 0.3f;
  type.nhe_max_mass_mult = 2;
  weapAmmo round{};
  round.type = &type;
  round.flags = WEAP_ROUND_DAMAGING;
  const double point[3] = {0, 0, 0};
  WeapShrapTarget near{{10, 0, 0}, 4, nullptr, 10000.0f};  // nearly every piece arrives
  WeapShrapTarget far{{120, 0, 0}, 4, nullptr, 10000.0f};  // beyond 100 m
  EXPECT_GT(weapAimedFragments(&round, point, 0.0, &near, 1), 0);
  EXPECT_EQ(weapAimedFragments(&round, point, 0.0, &far, 1), 0);
  // Fragment speed at most about 600 m/s: 0.03 s reach 18 m, a target at 25 m gets none.
  type.explosive = 0;
  WeapShrapTarget out{{25, 0, 0}, 4, nullptr, 10000.0f};
  EXPECT_EQ(weapAimedFragments(&round, point, 0.0, &out, 1), 0);
}

}  // namespace
