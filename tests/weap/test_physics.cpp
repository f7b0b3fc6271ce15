// The physics layer over ODE: the fixed step against the game clock, cell spaces, the spin limit,
// mass offsets, bodies resting on and sweeping into static meshes, and physical rounds' bodies
// (one seed one path, a splash on water).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/gameloop.h"
#include "support/data_dir.h"
#include "trn/model_fixture.h"
#include "weap/ammobody.h"
#include "weap/physics.h"
#include "weap/weap.h"
#include "weap/fx_spy.h"

namespace {

class Physics : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(physicsInit(), 1); }
  void TearDown() override {
    for (OBJECT* o : statics_) {
      physicsRemoveObjectGeoms(o);
      obFreeTreeNodes(o);
    }
    physicsShutdown();
  }
  // A ball of radius 0.05 m and 0.5 kg at a physics position.
  physicsBody* ball(double x, double y, double z) {
    auto* b = new physicsBody;
    b->colliders->AddSphere(0.05);
    b->colliders->SetBody(b->body);
    b->SetMass(0.5, nullptr, 0, 0, 0, 0, 0, 0, nullptr);
    const double at[3] = {x, y, z};
    b->SetPosition(at);
    return b;
  }
  // A static block of half-widths hx, hy about (cx, 0), from the ground up to `top` metres.
  OBJECT* block(const char* name, float cx, float hx, float hy, float top) {
    OBJECT* o = trntest::node(nullptr, name, nullptr);
    trntest::makeBox(o, 0, 0, 1);
    for (int i = 0; i < o->vertexCount; ++i) {
      o->vertices[i].x = cx + o->vertices[i].x * hx;
      o->vertices[i].y *= hy;
      o->vertices[i].z *= top / 2;
    }
    obRebuildFacePlanes(o);
    obComputeBounds(o);
    memset(o->matrix.e, 0, sizeof o->matrix.e);
    for (int i = 0; i < 4; ++i) o->matrix.e[i * 5] = 1.0f;
    physicsAddObjectMesh(o, physicsGetSpace(), 2, ~0u);
    statics_.push_back(o);
    return o;
  }
  // Runs the world from `from` to `to` ms of game time in 16 ms frames.
  static void run(int32_t from, int32_t to) {
    for (int32_t t = from; t <= to; t += 16) physicsStep(t);
  }
  std::vector<OBJECT*> statics_;
};

TEST_F(Physics, StepsFollowTheGameClock) {
  // No body: the physics time stands still.
  physicsStep(1000);
  EXPECT_EQ(physicsGetTime(), 0);
  physicsBody* b = ball(0, 0, 100);
  // The first step after a body appears drops a backlog of more than half a second.
  physicsStep(1000);
  EXPECT_EQ(physicsGetTime(), 1000);
  physicsStep(1020);  // 4 steps of 5 ms
  EXPECT_EQ(physicsGetTime(), 1020);
  physicsStep(1022);  // less than a step: nothing
  EXPECT_EQ(physicsGetTime(), 1020);
  physicsStep(2220);  // 1.2 s behind: no steps, the time jumps
  EXPECT_EQ(physicsGetTime(), 2220);
  // Settings that would hang or divide by zero are refused.
  struct Case {
    double value;
    int taken;
  } steps[] = {{0, 0}, {-0.005, 0}, {NAN, 0}, {INFINITY, 0}, {1e-9, 0}, {0.01, 1}};
  for (const Case& c : steps) EXPECT_EQ(physicsSetStepSize(c.value), c.taken) << c.value;
  for (const Case& c : steps) {
    if (c.value == 1e-9) continue;  // a tiny scale is a valid (slow) scale
    EXPECT_EQ(physicsSetTimeScale(c.value), c.taken) << c.value;
  }
  physicsSetTimeScale(1.0);
  physicsStep(2240);  // 2 steps of the 10 ms now set
  EXPECT_EQ(physicsGetTime(), 2240);
  delete b;
  EXPECT_EQ(physicsBodyCount(), 0);
}

TEST_F(Physics, CellSpacesByFlooredKeys) {
  struct Case {
    double v;
    int32_t key;
  } cases[] = {{0, 0}, {12799.9, 0}, {12800, 1}, {-0.1, -1}, {-12800, -1}, {-12800.5, -2}, {NAN, INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(physicsCellKey(c.v), c.key) << c.v;
  const double a[2] = {100, 100}, b[2] = {12000, 5}, c[2] = {-100, 100};
  dSpaceID first = physicsGetCellSpace(a);
  EXPECT_EQ(physicsGetCellSpace(b), first);
  EXPECT_NE(physicsGetCellSpace(c), first);  // x -100 is the cell west of 0
  EXPECT_EQ(physicsCellSpaceCount(), 2);
  // A geom keeps its cell; after a pause of more than 5 s one empty cell goes per call.
  dGeomID g = dCreateSphere(first, 1.0);
  physicsStep(0);
  physicsStep(6000);
  EXPECT_EQ(physicsCellSpaceCount(), 1);
  physicsStep(12000);
  EXPECT_EQ(physicsCellSpaceCount(), 1);
  dGeomDestroy(g);
}

TEST_F(Physics, SpinIsLimited) {
  physicsBody* b = ball(0, 0, 100);
  physicsStep(0);
  const double w[3] = {0, 0, 50};
  b->SetAngularVel(w);
  physicsStep(5);
  double out[3];
  b->GetAngularVel(out);
  EXPECT_NEAR(std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]), 31.4159, 1e-3);
  delete b;
}

TEST_F(Physics, MassOffsetsDropSmallAndNegativeParts) {
  OBJECT* o = trntest::node(nullptr, "shape", nullptr);
  o->centre[0] = -0.4f;
  o->centre[1] = 0.2f;
  o->centre[2] = -0.0005f;
  const float box[6] = {-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f};
  memcpy(o->box, box, sizeof box);
  auto* b = new physicsBody;
  b->SetMass(2.0, nullptr, 0, 0, 0, 0, 0, 0, o);
  EXPECT_EQ(b->centreOffset[0], 0.0);
  EXPECT_NEAR(b->centreOffset[1], 0.2, 1e-6);
  EXPECT_EQ(b->centreOffset[2], 0.0);
  EXPECT_NEAR(b->GetMass(), 2.0, 1e-9);
  // Inertia that ODE refuses falls back to a sphere of the mass.
  const double centre[3] = {0, 0, 0.3};
  b->SetMass(3.0, centre, 1, -1, 1, 0, 0, 0, nullptr);
  EXPECT_NEAR(b->GetMass(), 3.0, 1e-9);
  delete b;
  obFreeTreeNodes(o);
}

TEST_F(Physics, ABodyRestsOnABox) {
  block("crate", 0, 1, 1, 2);  // top at 2 m
  physicsBody* b = ball(0.3, 0.2, 5);
  b->SetBounce(0.3f);
  run(0, 4000);
  double at[3];
  b->GetPosition(at);
  EXPECT_NEAR(at[2], 2.05, 0.03);
  EXPECT_NEAR(at[0], 0.3, 0.05);
  delete b;
}

TEST_F(Physics, TheSweepStopsAFastBodyAtAThinWall) {
  // A wall 2 cm thick across x = 10, 10 m high; the body covers 1.5 m a step.
  block("wall", 10, 0.01f, 5, 10);
  physicsBody* b = ball(0, 0, 5);
  const double v[3] = {300, 0, 0};
  b->SetLinearVel(v);
  run(0, 200);
  double at[3];
  b->GetPosition(at);
  EXPECT_LT(at[0], 10.0);
  // Without the sweep it tunnels through.
  delete b;
  b = ball(0, 0, 5);
  b->sweep = false;
  b->SetLinearVel(v);
  run(208, 408);
  b->GetPosition(at);
  EXPECT_GT(at[0], 10.0);
  delete b;
}

// The demo's hand grenade, dropped as another player's grenade arrives (60 m up, 5 m/s level) onto
// flat ground 40 m up, comes to rest on it and is still there when its fuze runs out and after.
// Its contacts with the ground are judged from its centre of mass: a centre outside its shape
// lets the ground hold it only by the sweep, and it sinks through within a second of lying still.
TEST_F(Physics, TheDemoGrenadeRestsOnTheGroundPastItsFuze) {
  qx3test::LooseDemoData demo;
  obMgrLoadModel("models\\grenade1.flt", 1);  // registered by the world list in the program
  ASSERT_EQ(weapInit(), 0);
  weapAmmoType* type = nullptr;
  vehFindAmmo(&type, "grenade_no36");
  ASSERT_NE(type, nullptr);
  ASSERT_NE(type->model, nullptr);
  block("ground", 0, 100, 100, 40);
  int32_t now = 0;
  for (uint32_t seed : {21000u, 21017u, 1u, 123456789u}) {
    weapAmmo* r = nullptr;
    ASSERT_EQ(weapAmmoAlloc(&r), 0);
    r->type = type;
    r->flags = WEAP_ROUND_NO_EFFECTS;
    const double at[3] = {0, 30, 60}, v[3] = {0, 5, 0};
    memcpy(r->position, at, sizeof at);
    memcpy(r->velocity, v, sizeof v);
    weapCreateAmmoBody(r, seed);
    ASSERT_NE(r->body, nullptr);
    // The fall takes about 3 s; the fuze runs 4 to 5 s; the round lies still 5 s more.
    double lowest = 1e9;
    for (const int32_t end = now + 10000; now < end; now += 16) {
      physicsStep(now);
      double p[3];
      r->body->GetWorldPosition(p);
      if (now - (end - 10000) > 4000) lowest = std::min(lowest, p[2]);
    }
    EXPECT_GT(lowest, 39.9) << "seed " << seed;
    EXPECT_LT(lowest, 40.2) << "seed " << seed;
    weapAmmoFree(r);
  }
  weapShutdown();
}

class PhysicalRoundBodies : public Physics {
 protected:
  void SetUp() override {
    Physics::SetUp();
    weapAmmoInit();
    type_ = weapAmmoType{};
    type_.kind = WEAP_AMMO_GRENADE;
    type_.weight = 0.6f;
    type_.fuzetime = 4.0f;
    type_.grenaderotaterate = 6.0f;
    type_.grenaderestitution = 0.3f;
    type_.explosive = 1000;
    type_.numshrapnelpieces = 0;
    type_.lifetime = 10;
  }
  void TearDown() override {
    weapAmmoShutdown();
    Physics::TearDown();
  }
  weapAmmo* throwOne(uint32_t seed, double z = 5) {
    weapAmmo* r = nullptr;
    EXPECT_EQ(weapAmmoAlloc(&r), 0);
    r->type = &type_;
    r->flags = WEAP_ROUND_NO_EFFECTS;
    const double at[3] = {0, 0, z}, v[3] = {3.3, 1.1, 2.0};
    memcpy(r->position, at, sizeof at);
    memcpy(r->velocity, v, sizeof v);
    weapCreateAmmoBody(r, seed);
    return r;
  }
  weapAmmoType type_{};
};

TEST_F(PhysicalRoundBodies, OneSeedOnePath) {
  block("ground", 0, 100, 100, 40);
  double first[3], second[3];
  for (double* out : {first, second}) {
    weapAmmo* r = throwOne(77, 45);
    ASSERT_NE(r->body, nullptr);
    run(0, 1500);
    r->body->GetWorldPosition(out);
    const int live = weapAmmoLiveCount();
    weapAmmoFree(r);  // with its body; the freed record itself is not read
    EXPECT_EQ(weapAmmoLiveCount(), live - 1);
    physicsRemoveObjectGeoms(statics_.back());
    physicsShutdown();
    ASSERT_EQ(physicsInit(), 1);
    physicsAddObjectMesh(statics_.back(), physicsGetSpace(), 2, ~0u);
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(first[c], second[c]) << c;
  EXPECT_GT(first[0], 0.5);  // it moved
  // Another seed gives another fuze delay.
  weapAmmo* a = throwOne(77);
  weapAmmo* b = throwOne(78);
  EXPECT_NE(a->fuzeDelay, b->fuzeDelay);
  EXPECT_GE(a->fuzeDelay, 4.0f);
  EXPECT_LT(a->fuzeDelay, 5.0f);
  weapAmmoFree(a);
  weapAmmoFree(b);
}

TEST_F(PhysicalRoundBodies, WaterSplashesOnceAndEndsTheRound) {
  block("pond", 0, 100, 100, 2);  // water surface at 2 m
  weaptest::fxSpy() = weaptest::FxSpy{};
  weapAmmo* r = throwOne(5);
  ASSERT_NE(r->body, nullptr);
  run(0, 2000);
  EXPECT_EQ(weaptest::fxSpy().count("sounds/grenadesplash.wav", true), 1);
  EXPECT_EQ(weaptest::fxSpy().count("watersplash", false), 1);
  EXPECT_TRUE(r->state & WEAP_STATE_FINISHED);
  double at[3];
  r->body->GetPosition(at);
  EXPECT_LT(at[2], 1.5);  // it sank through the surface
  weapAmmoFree(r);
}

}  // namespace

// The restitution of the ammunition file is held to 0..1: more would make every bounce gain
// energy, and a value that is no number gives none.
TEST_F(PhysicalRoundBodies, RestitutionIsHeldBetweenNoneAndFull) {
  const struct {
    float given, kept;
  } cases[] = {{0.3f, 0.3f}, {5.0f, 1.0f}, {-2.0f, 0.0f}, {std::nanf(""), 0.0f}, {INFINITY, 0.0f}};
  for (const auto& c : cases) {
    type_.grenaderestitution = c.given;
    weapAmmo* r = throwOne(5);
    ASSERT_NE(r->body, nullptr);
    EXPECT_EQ(r->body->GetBounce(), c.kept) << c.given;
    weapAmmoFree(r);
  }
}
