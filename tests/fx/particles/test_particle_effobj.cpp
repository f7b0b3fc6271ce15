// The effect-object pool: taking over the oldest, refused starts, ends by time, by the followed
// object and by the owner, and completion callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/gameloop.h"
#include "fx/fxeffobj.h"
#include "fx/fxpart.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace {

std::vector<intptr_t> gDone;
void done(intptr_t data) { gDone.push_back(data); }
int gFrames = 0;
void frame(FXOBJECT*) { ++gFrames; }

class EffectObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fxObjInit(), 1);
    gDone.clear();
    gFrames = 0;
    gameloopTime = 50000;
  }
  void TearDown() override {
    fxObjKillAll();
    fxObjShutdown();
  }
  // An allocated object of a type, ending at now + life, reporting data when it completes.
  int made(int type, intptr_t data, float life = 1000) {
    const int s = fxObjAlloc();
    fxObjSetType(s, type);
    fxObjSetStartTime(s, float(gameloopTime));
    fxObjSetEndTime(s, float(gameloopTime) + life);
    fxObjSetCompletionData(s, data);
    fxObjSetCompletionCallback(s, done);
    return s;
  }
};

TEST_F(EffectObjects, FullPoolTakesOverTheOldestSilently) {
  const int oldest = made(1, 7);
  ASSERT_EQ(fxObjStart(oldest), 1);
  for (int i = 1; i < FXOBJ_COUNT; ++i) ASSERT_GT(made(1, 0), 0);
  EXPECT_EQ(fxObjAlloc(), oldest);
  EXPECT_TRUE(gDone.empty());
  EXPECT_EQ(fxObjGet(oldest)->completion, nullptr);
  EXPECT_EQ(fxObjGet(oldest)->slot, oldest);
}

// A model object taken over gives its lent model back (a pool of models would drain otherwise);
// other objects' completions still do not run.
TEST_F(EffectObjects, ATakenOverModelObjectGivesItsModelBack) {
  OBJECT model{};
  const int oldest = made(3, 42);
  fxObjSetFlags(oldest, 0x2000);  // shows a model
  fxObjSetModelObject(oldest, &model);
  for (int i = 1; i < FXOBJ_COUNT; ++i) ASSERT_GT(made(1, 0), 0);
  EXPECT_EQ(fxObjAlloc(), oldest);
  ASSERT_EQ(gDone.size(), 1u);
  EXPECT_EQ(gDone[0], 42);
  EXPECT_EQ(fxObjGet(oldest)->model, nullptr);
}

TEST_F(EffectObjects, RefusedStartsAndOutOfRangeSlots) {
  for (int type : {0, 10, -1}) {
    const int s = made(type, type);
    EXPECT_EQ(fxObjStart(s), 0) << type;
    fxObjFree(s);  // the creator's clean-up runs the completion
    EXPECT_EQ(gDone.back(), type);
  }
  for (int slot : {0, -5, FXOBJ_COUNT + 1}) {
    EXPECT_EQ(fxObjStart(slot), 0);
    fxObjSetFlags(slot, 0xFFFFFFFF);
    fxObjFree(slot);
    EXPECT_EQ(fxObjGet(slot), nullptr);
  }
  // An object freed twice, or before it ran, is left alone.
  const size_t before = gDone.size();
  const int s = made(1, 99);
  fxObjFree(s);
  EXPECT_EQ(gDone.size(), before);
}

TEST_F(EffectObjects, EndTimeUnlessPersistent) {
  const int ends = made(2, 1, 100);
  const int persists = made(2, 2, 100);
  fxObjSetFlags(persists, 0x2);
  const int unstarted = made(2, 3, 100);
  ASSERT_EQ(fxObjStart(ends), 1);
  ASSERT_EQ(fxObjStart(persists), 1);
  gameloopTime += 100;
  fxObjUpdateAll();  // the unstarted one is reaped at the first update
  EXPECT_EQ(gDone, (std::vector<intptr_t>{3}));
  gameloopTime += 1;
  fxObjUpdateAll();
  EXPECT_EQ(gDone, (std::vector<intptr_t>{3, 1}));
  gameloopTime += 100000;
  fxObjUpdateAll();
  EXPECT_EQ(fxObjGet(persists)->active, 1);
  (void)unstarted;
}

TEST_F(EffectObjects, FollowedObjectDeletionEndsItsEffects) {
  OBJECT target{};
  OBJECT other{};
  const int a = made(1, 10), b = made(1, 11), c = made(1, 12);
  fxObjAttachObject(a, &target);
  fxObjAttachObject(b, &target);
  fxObjAttachObject(c, &other);
  fxObjSetFrameCallback(c, frame);
  for (int s : {a, b, c}) ASSERT_EQ(fxObjStart(s), 1);
  EXPECT_TRUE(target.flags2 & 0x80000);
  fxObjFree(a);  // ending one leaves the other's entry in place
  EXPECT_EQ(gDone, (std::vector<intptr_t>{10}));
  fxObjUpdateAll();
  EXPECT_EQ(fxObjGet(b)->active, 1);
  EXPECT_EQ(gFrames, 1);
  fxObjKillByObject(&target);
  EXPECT_EQ(gDone, (std::vector<intptr_t>{10, 11}));
  fxObjKillByObject(&target);  // nothing left
  other.flags2 &= ~0x80000u;
  fxObjKillByObject(&other);   // not marked: ignored
  EXPECT_EQ(fxObjGet(c)->active, 1);
}

TEST_F(EffectObjects, OwnerRemovalEndsItsEffects) {
  vehVehicle* owner = reinterpret_cast<vehVehicle*>(&gDone);  // only its address is used
  const int a = made(1, 20), b = made(1, 21);
  fxObjSetOwnerVehicle(a, owner);
  ASSERT_EQ(fxObjStart(a), 1);
  ASSERT_EQ(fxObjStart(b), 1);
  fxObjKillByOwner(owner);
  EXPECT_EQ(gDone, (std::vector<intptr_t>{20}));
  EXPECT_EQ(fxObjGet(b)->active, 1);
  fxObjKillAll();
  EXPECT_EQ(gDone, (std::vector<intptr_t>{20, 21}));
}

TEST_F(EffectObjects, ObjectsOnARoundFollowItAndEndWithIt) {
  weapAmmo round{}, other{};
  round.position[0] = 100.0;
  round.position[1] = 200.0;
  round.position[2] = 30.0;
  const int a = made(1, 30), b = made(1, 31), c = made(1, 32);
  fxObjSetBody(a, &round);
  fxObjSetBody(b, &other);
  fxObjSetBody(b, &round);  // moved to another round: the first one no longer holds it
  fxObjSetBody(c, &other);
  for (int s : {a, b, c}) ASSERT_EQ(fxObjStart(s), 1);
  // The move step every type makes.
  gameloopTime += 10;
  fxObjMove(fxObjGet(a));
  EXPECT_DOUBLE_EQ(fxObjGet(a)->position.x, 100.0);
  EXPECT_DOUBLE_EQ(fxObjGet(a)->position.z, 30.0);
  round.position[0] = 150.0;
  gameloopTime += 10;
  fxObjMove(fxObjGet(a));
  EXPECT_DOUBLE_EQ(fxObjGet(a)->position.x, 150.0);
  fxObjFreeBodySlot(&other);
  EXPECT_EQ(gDone, (std::vector<intptr_t>{32}));
  fxObjFreeBodySlot(&round);
  std::sort(gDone.begin(), gDone.end());
  EXPECT_EQ(gDone, (std::vector<intptr_t>{30, 31, 32}));
  // A slot taken since by a new object is not touched by a second free of the round.
  const int d = made(1, 33);
  ASSERT_EQ(fxObjStart(d), 1);
  fxObjFreeBodySlot(&round);
  fxObjFreeBodySlot(nullptr);
  EXPECT_EQ(fxObjGet(d)->active, 1);
}

TEST_F(EffectObjects, StartDefaultsAndCollect) {
  const int s = made(2, 0);
  fxObjSetVelocity(s, 1, 0, 0);
  ASSERT_EQ(fxObjStart(s), 1);
  const FXOBJECT* o = fxObjGet(s);
  EXPECT_FLOAT_EQ(o->spin[2], 1.0f);
  EXPECT_FLOAT_EQ(o->velocitySpread, 1.0f);
  EXPECT_FLOAT_EQ(o->emitSpacing, 1.0f);
  const int withModel = made(2, 0);
  OBJECT model{};
  fxObjSetModelObject(withModel, &model);
  ASSERT_EQ(fxObjStart(withModel), 1);
  FXDRAWENTRY list[FX_DRAWLIST_MAX];
  int count = FX_DRAWLIST_MAX - 1;
  fxObjCollectForDraw(list, &count);  // room for one entry only
  EXPECT_EQ(count, FX_DRAWLIST_MAX);
  EXPECT_EQ(list[FX_DRAWLIST_MAX - 1].kind, 4);
  EXPECT_EQ(list[FX_DRAWLIST_MAX - 1].slot, s);
}

}  // namespace

#include "fx/fxquad.h"

namespace {

class EmittingTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fxObjInit(), 1);
    ASSERT_EQ(fxQuadInit(), 1);
    gameloopTime = 70000;
  }
  void TearDown() override {
    fxObjKillAll();
    fxObjShutdown();
    fxQuadShutdown();
  }
  int emitter(int type, float rate) {
    const int s = fxObjAlloc();
    fxObjSetType(s, type);
    fxObjSetStartTime(s, float(gameloopTime));
    fxObjSetEndTime(s, float(gameloopTime) + 100000);
    fxObjSetExtent(s, 1);
    fxObjSetSize(s, 1);
    fxObjSetEmitRate(s, rate);
    fxObjSetQuadKeyDurations(s, 0, 100, 500, 2000);
    fxObjSetAlphaKeys(s, 1, 1, 1, 1);
    return s;
  }
  static int quads() {
    static FXQUAD* found[FXQUAD_COUNT];
    return fxQuadFindByTag(0, found, FXQUAD_COUNT);
  }
  void step(int ms) {
    gameloopTime += ms;
    fxObjUpdateAll();
  }
};

TEST_F(EmittingTypes, TimedEmissionAccumulatesAndDropsFloods) {
  const int smoke = emitter(8, 10);
  ASSERT_EQ(fxObjStart(smoke), 1);
  EXPECT_TRUE(fxObjGet(smoke)->flags & 0x20000);
  step(40);  // 0.4 of a puff: nothing, the time keeps counting
  EXPECT_EQ(quads(), 0);
  step(60);
  EXPECT_EQ(quads(), 1);
  // A flood of more than 64 puffs in one pass is dropped whole and the clock restarts.
  const int flood = emitter(8, 1000);
  ASSERT_EQ(fxObjStart(flood), 1);
  const int before = quads();
  step(100);  // the flood: dropped; the first emitter adds one puff
  EXPECT_EQ(quads(), before + 1);
  step(10);  // 10 puffs from the flood, none from the first
  EXPECT_EQ(quads(), before + 11);
}

TEST_F(EmittingTypes, FirePuffsComeInPairs) {
  const int fire = emitter(7, 10);
  fxObjSetFlags(fire, 0x40);  // additive: no sparks
  ASSERT_EQ(fxObjStart(fire), 1);
  step(300);
  EXPECT_EQ(quads(), 6);
  FXQUAD* found[6];
  ASSERT_EQ(fxQuadFindByTag(0, found, 6), 6);
  // Every puff is timed back by its share of the elapsed time and starts from the object's keys.
  float earliest = 1e9f;
  for (FXQUAD* q : found) {
    EXPECT_TRUE(q->flags & 0x40);
    earliest = std::min(earliest, q->keyTimes[0]);
  }
  EXPECT_FLOAT_EQ(earliest, float(gameloopTime) - 200.0f);
}

TEST_F(EmittingTypes, TrailPuffsFollowDistance) {
  OBJECT carrier{};
  carrier.matrix.m[0][0] = carrier.matrix.m[1][1] = carrier.matrix.m[2][2] = carrier.matrix.m[3][3] = 1;
  static const FXATTACHPOINT kPoint{{0, 0, 0}, {0, 0, 1}};
  const int trail = emitter(2, 0);
  fxObjSetFlags(trail, 0x8000);
  fxObjAttachObject(trail, &carrier);
  fxObjSetAttachPoint(trail, &kPoint);
  fxObjSetEmitSpacing(trail, 1.0f);
  ASSERT_EQ(fxObjStart(trail), 1);
  struct Move {
    float dx;
    int puffs;
  } moves[] = {{0.000001f, 0}, {0.3f, 1}, {2.6f, 3}, {0.0f, 0}};
  int total = 0;
  for (const Move& m : moves) {
    carrier.matrix.m[3][0] += m.dx;
    step(10);
    total += m.puffs;
    EXPECT_EQ(quads(), total) << m.dx;
  }
}

TEST_F(EmittingTypes, SmokeEmitterEndsBelowItsGround) {
  const int smoke = emitter(8, 10);
  fxObjSetFlags(smoke, 0x40000);
  fxObjSetPosition(smoke, 0, 0, -1);  // below the unfound ground point (0, 0, 0)
  int marker = 0;
  fxObjSetCompletionData(smoke, reinterpret_cast<intptr_t>(&marker));
  fxObjSetCompletionCallback(smoke, done);
  gDone.clear();
  ASSERT_EQ(fxObjStart(smoke), 1);
  EXPECT_EQ(fxObjGet(smoke)->active, 0);
  step(10);
  EXPECT_EQ(gDone.size(), 1u);
  EXPECT_EQ(quads(), 0);
}

TEST_F(EmittingTypes, ModelTypesOrientByTheirAxisOrRefuse) {
  struct Case {
    int type;
    float axis[3];
    int started;
  } cases[] = {
      {3, {0, 0, 0}, 0},     {3, {NAN, 1, 0}, 0}, {3, {0, 1, 0}, 1}, {5, {0, 0, 0.001f}, 0},
      {5, {0, 0, 1}, 1},     {6, {0, 0, 0}, 0},   {6, {1, 0, 0}, 1}, {3, {INFINITY, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    OBJECT model{};
    model.matrix.m[0][0] = model.matrix.m[1][1] = model.matrix.m[2][2] = model.matrix.m[3][3] = 1;
    const int s = emitter(c.type, 0);
    fxObjSetFlags(s, 0x2000);
    fxObjSetFlags2(s, 0x20000);  // no muzzle smoke
    fxObjSetModelObject(s, &model);
    fxObjSetCompletionCallback(s, done);  // the model is the test's: it is not handed back to the store
    fxObjSetAxis(s, c.axis[0], c.axis[1], c.axis[2]);
    fxObjSetSize(s, 2);
    EXPECT_EQ(fxObjStart(s), c.started) << c.type << " " << c.axis[0] << c.axis[1] << c.axis[2];
    if (c.started) {
      // The model is turned and stretched by the size across its axis only: one unit row, two of
      // the size.
      std::vector<float> lengths;
      for (int row = 0; row < 3; ++row) {
        const float* r = model.matrix.m[row];
        lengths.push_back(std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]));
      }
      std::sort(lengths.begin(), lengths.end());
      EXPECT_NEAR(lengths[0], 1.0f, 1e-5f) << c.type;
      EXPECT_NEAR(lengths[1], 2.0f, 1e-5f) << c.type;
      EXPECT_NEAR(lengths[2], 2.0f, 1e-5f) << c.type;
    }
    fxObjFree(s);  // a refused one too: the creator frees it
  }
}

// A soldier's muzzle flash: his live record, his body and its weapon's fire point, as the vehicle
// manager and the animated layer would give them.
vehVehicle* gSoldier = nullptr;
OBJECT* gSoldierBody = nullptr;
bool gHasFirePoint = false;
float gFirePoint[3] = {0, 0, 0};

}  // namespace

extern "C" int __wrap__Z16vehIsLiveVehiclePK10vehVehicle(const vehVehicle* v) { return v && v == gSoldier; }
extern "C" mlVEHICLE* __wrap__Z18vehGetPhysicsModelPK10vehVehicle(const vehVehicle*) { return nullptr; }
extern "C" OBJECT* __wrap__Z15vehGetModelRootPK10vehVehicle(const vehVehicle* v) {
  return v == gSoldier ? gSoldierBody : nullptr;
}
extern "C" int __wrap__Z19gr2AnimGetFirepointP6OBJECTPf(OBJECT* object, float out[16]) {
  if (!gHasFirePoint || object != gSoldierBody) return 0;
  for (int i = 0; i < 16; ++i) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
  for (int c = 0; c < 3; ++c) out[12 + c] = gFirePoint[c];
  return 1;
}

namespace {

// A third-person soldier's flash (second flags 0x1000) stands at his weapon's fire point placed by
// his body; without the point, or for the first-person weapon, at the soldier's position.
TEST_F(EmittingTypes, SoldiersMuzzleFlashStandsAtHisFirePoint) {
  vehType person{};
  person.Type = VEH_TYPE_PERSON;
  vehVehicle soldier{};
  soldier.type = &person;
  soldier.position[0] = 100;
  soldier.position[1] = 200;
  soldier.position[2] = 30;
  OBJECT body{};
  for (int i = 0; i < 4; ++i) body.matrix.m[i][i] = 1;
  body.matrix.m[3][0] = 10;  // drawn at (10, 20, -5): world (10, 20, 5) with the origin at 0
  body.matrix.m[3][1] = 20;
  body.matrix.m[3][2] = -5;
  gSoldier = &soldier;
  gSoldierBody = &body;
  gFirePoint[0] = 1;
  gFirePoint[1] = 2;
  gFirePoint[2] = 3;  // up in the animated layer's frame: 3 m above the body's origin
  const struct {
    uint32_t flags2;
    bool firePoint;
    double at[3];
  } cases[] = {
      {0x1000u, true, {11, 22, 8}},
      {0x1000u, false, {100, 200, 30}},
      {0u, true, {100, 200, 30}},
  };
  for (const auto& c : cases) {
    gHasFirePoint = c.firePoint;
    const int s = emitter(6, 0);
    fxObjSetFlags2(s, c.flags2 | 0x20000u);  // no muzzle smoke
    fxObjSetOwnerVehicle(s, &soldier);
    fxObjSetAxis(s, 1, 0, 0);
    ASSERT_EQ(fxObjStart(s), 1);
    step(10);
    const FXOBJECT* o = fxObjGet(s);
    EXPECT_NEAR(o->position.x, c.at[0], 1e-4) << c.flags2 << " " << c.firePoint;
    EXPECT_NEAR(o->position.y, c.at[1], 1e-4) << c.flags2 << " " << c.firePoint;
    EXPECT_NEAR(o->position.z, c.at[2], 1e-4) << c.flags2 << " " << c.firePoint;
    fxObjFree(s);
  }
  gSoldier = nullptr;
  gSoldierBody = nullptr;
}

TEST_F(EmittingTypes, CaseQuadSpinsAndEndsBelowItsGround) {
  const int s = emitter(5, 0);
  fxObjSetExtent(s, 0.2f);  // h = 0.1: corners (+-0.1, +-0.2)
  fxObjSetFlags(s, 0x200);  // spin 0 becomes one radian per update
  fxObjSetPosition(s, 0, 0, 5);
  fxObjSetCompletionData(s, 55);
  fxObjSetCompletionCallback(s, done);
  gDone.clear();
  ASSERT_EQ(fxObjStart(s), 1);  // the start runs one update: one radian
  const FXOBJECT* o = fxObjGet(s);
  EXPECT_FLOAT_EQ(o->spin[2], 1.0f);
  for (int turns = 1; turns <= 2; ++turns) {
    const float c = std::cos(float(turns)), sn = std::sin(float(turns));
    // Corner 0 (-0.1, -0.2) turned about the view axis, placed around the render point (0, 0, -5).
    EXPECT_NEAR(o->placed[0][0], -0.1f * c + 0.2f * sn, 1e-5f) << turns;
    EXPECT_NEAR(o->placed[0][1], -0.1f * sn - 0.2f * c, 1e-5f) << turns;
    EXPECT_NEAR(o->placed[0][2], -5.0f, 1e-5f) << turns;
    if (turns == 1) step(10);
  }
  EXPECT_TRUE(gDone.empty());
  fxObjSetPosition(s, 0, 0, -0.5);  // below the never-found ground point (0, 0, 0)
  step(10);
  ASSERT_EQ(gDone.size(), 1u);
  EXPECT_EQ(gDone[0], 55);
}

TEST_F(EmittingTypes, FlameSheetsLayChildrenAlongTheirPathWhenPersistent) {
  auto drawn = [] {
    static FXDRAWENTRY list[FX_DRAWLIST_MAX];
    int n = 0;
    fxObjCollectForDraw(list, &n);
    return n;
  };
  const int sheet = emitter(9, 0);
  fxObjSetExtent(sheet, 2);
  fxObjSetEmitSpacing(sheet, 1);
  fxObjSetFlags(sheet, 0x2 | 0x40);
  ASSERT_EQ(fxObjStart(sheet), 1);
  EXPECT_FLOAT_EQ(fxObjGet(sheet)->corners[2][1], 2.0f);  // a standing rectangle as high as the extent
  EXPECT_FLOAT_EQ(fxObjGet(sheet)->corners[2][0], 0.5f);
  const int still = emitter(9, 0);  // not persistent: never a child
  fxObjSetEmitSpacing(still, 1);
  ASSERT_EQ(fxObjStart(still), 1);
  struct Move {
    double x;
    int children;
  } moves[] = {{0.005, 0}, {3.2, 3}, {3.6, 1}, {60.0, 0}};  // over 32 children: the pass is dropped
  int total = 2;
  for (const Move& m : moves) {
    fxObjSetPosition(sheet, m.x, 0, 0);
    fxObjSetPosition(still, m.x, 0, 0);
    step(10);
    total += m.children;
    EXPECT_EQ(drawn(), total) << m.x;
  }
  // The children: flame cells, dragged, neither persistent nor still, additive like their parent.
  static FXDRAWENTRY list[FX_DRAWLIST_MAX];
  int n = 0;
  fxObjCollectForDraw(list, &n);
  int children = 0;
  for (int i = 0; i < n; ++i) {
    const FXOBJECT* c = fxObjGet(list[i].slot);
    if (c->slot == sheet || c->slot == still) continue;
    ++children;
    EXPECT_EQ(c->type, 9);
    EXPECT_EQ(c->atlasIndex, 7);
    EXPECT_FLOAT_EQ(c->drag, 4.0f);
    EXPECT_EQ(c->flags & 0x2, 0u);
    EXPECT_EQ(c->flags & 0x40, 0x40u);
  }
  EXPECT_EQ(children, 4);
}

}  // namespace
