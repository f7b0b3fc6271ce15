// The effect-object pool: taking over the oldest, refused starts, ends by time, by the followed
// object and by the owner, and completion callbacks.
#include <gtest/gtest.h>

#include <vector>

#include "app/gameloop.h"
#include "fx/fxeffobj.h"

namespace {

std::vector<intptr_t> gDone;
void done(intptr_t data) { gDone.push_back(data); }
int gFrames = 0;
void frame(FXOBJECT*) { ++gFrames; }
// A moving type of the tests: the shared motion step on every update.
int startMoving(FXOBJECT*) { return 1; }
void updateMoving(FXOBJECT* o) { fxObjMove(o); }

class EffectObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fxObjInit(), 1);
    fxObjRegisterType(2, startMoving, updateMoving, nullptr);
    gDone.clear();
    gFrames = 0;
    gameloopTime = 50000;
  }
  void TearDown() override {
    fxObjKillAll();
    fxObjShutdown();
    fxObjRegisterType(2, nullptr, nullptr, nullptr);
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

TEST_F(EffectObjects, RefusedStartsAndOutOfRangeSlots) {
  for (int type : {0, 10, -1, 9}) {  // 9 has no start function registered here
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
