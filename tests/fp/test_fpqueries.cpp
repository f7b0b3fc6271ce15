// Soldier queries, control blocks and the state changes other modules trigger.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/core/localplayer.h"
#include "fp/fpqueries.h"
#include "fpstubs.h"
#include "gr2/gr2layer.h"
#include "map/map.h"
#include "ml/ml.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "rn/rn.h"
#include "veh/veh.h"

// ---- the neighbours, recorded ---------------------------------------------------------------------

int rnOnline = 0;
namespace {
struct Neighbours {
  // With -1 another soldier does not count as riding; FPS_POSITION_SITTING makes him ride.
  int trooperPosition = -1;
  int probeAnswer = 0;
  std::vector<int> probeSets;
  // A running sum: two shifts of -1.2 would read -2.4, so check it before the next call that may
  // move the model.
  double heightShift = 0.0;
  std::vector<std::string> icons;
};
Neighbours n;
}  // namespace
// Records "id-low/id-high type value expiry".
void uiMapSetPlayerIconState(uint32_t idLow, uint32_t idHigh, int type, int value, int32_t expiry) {
  n.icons.push_back(std::to_string(idLow) + "/" + std::to_string(idHigh) + " " + std::to_string(type) + " " +
                    std::to_string(value) + " " + std::to_string(expiry));
}
int gr2AnimGetTrooperPosition(const OBJECT*) { return n.trooperPosition; }
// The probe set is recorded whichever answer is given. A roomAnswer of 0 or more overrules
// probeAnswer, so probeAnswer counts only while roomAnswer is negative.
int mlTraceInfantryUse(mlVEHICLE*, double*, int probeSet, int) {
  n.probeSets.push_back(probeSet);
  return fptest::roomAnswer >= 0 ? fptest::roomAnswer : n.probeAnswer;
}
int mlInfantryTouchesOverhead(mlVEHICLE*, int, int) { return fptest::overheadAnswer; }
void mlShiftModelHeight(mlVEHICLE*, double metres) { n.heightShift += metres; }

namespace {

// Puts a local soldier on top of the shared test body, with the neighbours reset and play offline.
// StateChanges also calls SetUp in the middle of the test to start again, so it has to stay
// repeatable.
class Queries : public fptest::Body {
 public:
  void SetUp() override {
    fptest::Body::SetUp();
    n = Neighbours();
    rnOnline = 0;
    carrier = 0;
    const fpFPSBody body{stations, position, nullptr, &heading, &carrier, reinterpret_cast<mlVEHICLE*>(&modelStandIn), nullptr};
    fpFPSSetLocalBody(&body);
  }
  // The neighbours' answers go back to their defaults for the tests of other files.
  void TearDown() override {
    n = Neighbours();
    fptest::Body::TearDown();
  }
  int32_t carrier = 0;
};

TEST_F(Queries, PoseAndStateBits) {
  // The rows fix the precedence: riding beats swimming, swimming beats a change of position, and a
  // position that differs from the previous one gives the transition pose even though the crouch
  // bit is set. With no bits at all the pose is standing.
  struct Case {
    uint32_t flags;
    int position, previous;
    int pose;
  } cases[] = {
      {FPS_ST_STAND, 0, 0, POSE_STAND},
      {FPS_ST_CROUCH, 1, 1, POSE_CROUCH},
      {FPS_ST_PRONE, 2, 2, POSE_PRONE},
      {FPS_ST_CROUCH, 1, 0, POSE_TRANSITION},
      {FPS_ST_SWIMMING | FPS_ST_STAND, 1, 0, POSE_PRONE},
      {FPS_ST_RIDING | FPS_ST_SWIMMING, 0, 0, POSE_SIT},
      {0, 0, 0, POSE_STAND},
  };
  for (const Case& c : cases) {
    fpFPSLocalTrooper.stateFlags = c.flags;
    fpFPSLocalTrooper.position = c.position;
    fpFPSLocalTrooper.previousPosition = c.previous;
    EXPECT_EQ(fpFPSGetPlayerPose(), c.pose) << c.flags;
  }

  // A rider marked swimming does not swim; nor does a parachutist.
  fpFPSLocalTrooper.stateFlags = FPS_ST_RIDING | FPS_ST_SWIMMING;
  EXPECT_EQ(fpFPSIsSwimming(), 0u);
  fpFPSLocalTrooper.stateFlags = FPS_ST_SWIMMING;
  EXPECT_EQ(fpFPSIsSwimming(), 1u);
  fpFPSTrooper.parachuteOpen = 1;
  EXPECT_EQ(fpFPSIsSwimming(), 0u);
  EXPECT_TRUE(fpFPSIsParachuting());

  // These queries are checked against zero, not one, so they may return the masked bit itself.
  // Sprinting is what makes the soldier fast here.
  fpFPSLocalTrooper.stateFlags = FPS_ST_DEAD | FPS_ST_PRONE | FPS_ST_AIM | FPS_ST_SPRINT | FPS_ST_WALKING;
  EXPECT_NE(fpFPSIsDead(), 0u);
  EXPECT_NE(fpFPSIsProne(), 0u);
  EXPECT_EQ(fpFPSIsCrouch(), 0u);
  EXPECT_NE(fpFPSIsAim(), 0u);
  EXPECT_NE(fpFPSIsFast(), 0u);
  EXPECT_NE(fpFPSIsWalking(), 0u);

  // The current weapon is the slot, not the weapon.
  select(1);
  EXPECT_EQ(fpFPSGetCurrentWeapon(), 1);
  // Only the cursor moves, without a new select(): 9 gives the binoculars and 12 gives NO_WEAPON.
  fpFPSTrooper.selectionCursor = 9;
  EXPECT_EQ(fpFPSGetSelectedSlotWeapon(), BINOCS);
  fpFPSTrooper.selectionCursor = 12;
  EXPECT_EQ(fpFPSGetSelectedSlotWeapon(), NO_WEAPON);
}

TEST_F(Queries, ControlBlocks) {
  fpFPSLocalTrooper.controlWord = FPS_CW_FIRE | FPS_CW_FORWARD;
  // One blocked bit among those asked for is enough. FIRE with LOOK is free here and blocked once
  // LOOK alone is set.
  EXPECT_FALSE(fpFPSControlBlocked(CB_FIRE | CB_LOOK));
  fpFPSControlBlockSet(CB_LOOK);
  EXPECT_TRUE(fpFPSControlBlocked(CB_FIRE | CB_LOOK));
  fpFPSControlBlockSet(CB_MOVE | CB_DEPLOY);
  // Clearing takes out the named bit and leaves the others: LOOK is free again while DEPLOY stays
  // blocked.
  fpFPSControlBlockClear(CB_LOOK);
  EXPECT_FALSE(fpFPSControlBlocked(CB_LOOK));
  EXPECT_TRUE(fpFPSControlBlocked(CB_DEPLOY));
  fpFPSControlBlockReset();
  EXPECT_EQ(fpFPSLocalTrooper.controlBlocks, 0u);
  EXPECT_EQ(fpFPSLocalTrooper.controlWord, FPS_CW_FIRE | FPS_CW_FORWARD);  // held controls stay held
}

TEST_F(Queries, SmallAnswers) {
  // A stored zero reads as a factor of 1, so an unset multiplier leaves damage unchanged. Other
  // values, a negative one included, come back as they are.
  struct {
    float stored, expected;
  } multipliers[] = {{0.0f, 1.0f}, {2.5f, 2.5f}, {-0.5f, -0.5f}};
  for (const auto& m : multipliers) {
    fpFPSTrooper.damageMultiplier = m.stored;
    EXPECT_EQ(fpFPSGetDamageMultiplier(), m.expected);
  }

  // Taking the target also clears it, so one request is handed out once: 42, then 0.
  fpFPSLocalTrooper.resupplyTarget = 42;
  EXPECT_EQ(fpFPSTakeResupplyTarget(), 42);
  EXPECT_EQ(fpFPSTakeResupplyTarget(), 0);
  fpFPSSetEnemyInView(1);
  EXPECT_EQ(fpFPSGetEnemyInView(), 1);
  fpFPSTrooper.lastDismountTime = 1234;
  EXPECT_EQ(fpFPSGetLastDismountTime(), 1234);

  // The probe's 1 comes back as 1, and exactly one probe is made, with the argument as its probe
  // set.
  n.probeAnswer = 1;
  EXPECT_EQ(fpFPSHasRoomFor(1), 1);
  EXPECT_EQ(n.probeSets, std::vector<int>{1});

  // The id is built with 5 in its high half and 99 in its low half. The icon call gets 99 and a
  // high half of 0, so the 5 does not reach the map.
  fpFPSProcessTPSEmote((uint64_t(5) << 32) | 99, 3);
  EXPECT_EQ(n.icons, std::vector<std::string>{"99/0 1 3 0"});  // type 1, the emote, no expiry

  // Binoculars are granted offline whatever the caller says.
  fpFPSSetBinocularsGranted(0);
  EXPECT_EQ(fpFPSTrooper.binocularsGranted, 1u);
  rnOnline = 1;
  fpFPSSetBinocularsGranted(0);
  EXPECT_EQ(fpFPSTrooper.binocularsGranted, 0u);
  // Online the caller decides, and any non-zero grant is stored as 1: 7 becomes 1.
  fpFPSSetBinocularsGranted(7);
  EXPECT_EQ(fpFPSTrooper.binocularsGranted, 1u);
}

TEST_F(Queries, ModelObjects) {
  OBJECT root{}, child{};
  EXPECT_EQ(fpFPSIsLocalPlayerObject(nullptr), 0);
  EXPECT_EQ(fpFPSIsLocalPlayerObject(&root), 0);  // no child
  root.child = &child;
  // A child alone is not enough; its flags2 must also carry the bit set further down.
  EXPECT_EQ(fpFPSIsLocalPlayerObject(&root), 0);
  // Another soldier: asks his third-person model.
  n.trooperPosition = FPS_POSITION_SITTING;
  EXPECT_EQ(fpFPSIsRiding(&root), 1);
  n.trooperPosition = -1;
  EXPECT_EQ(fpFPSIsRiding(&root), 0);
  // The own body, or none given: the local soldier's riding bit.
  child.flags2 = 0x200000;
  EXPECT_EQ(fpFPSIsLocalPlayerObject(&root), 1);
  fpFPSLocalTrooper.stateFlags = FPS_ST_RIDING;
  // The model now answers standing, so a riding answer can only come from the local soldier's own
  // state bit.
  n.trooperPosition = FPS_POSITION_STAND;
  EXPECT_EQ(fpFPSIsRiding(&root), 1);
  EXPECT_EQ(fpFPSIsRiding(nullptr), 1);

  EXPECT_EQ(fpFPSIsOwnModelVisible(), 0);
  block.flags = FPS_BLOCK_THIRD_PERSON;
  EXPECT_EQ(fpFPSIsOwnModelVisible(), 1);
  block.flags = 0;
  // Third-person view or the death view is enough by itself to show the own model, so the block
  // flag is cleared first to test the death view alone.
  localPlayerSetDeathView(true);
  EXPECT_EQ(fpFPSIsOwnModelVisible(), 1);
  localPlayerSetDeathView(false);
}

TEST_F(Queries, JumpNeedsAnAircraft) {
  carrier = 77;
  // Being carried is not enough: the carrier must also be of the air category.
  EXPECT_EQ(fpFPSCanJump(), 0);
  fptest::carrierCategory = VEH_TYPE_AIR;
  EXPECT_EQ(fpFPSCanJump(), 1);
  fpFPSLocalTrooper.stateFlags = FPS_ST_DEAD;  // dead, not riding
  EXPECT_EQ(fpFPSCanJump(), 0);
  fpFPSLocalTrooper.stateFlags = FPS_ST_DEAD | FPS_ST_RIDING;
  EXPECT_EQ(fpFPSCanJump(), 1);
  // The riding bit and the aircraft are still there; taking away the local block alone turns the
  // answer to no.
  fpFPSSetLocalBlock(nullptr);
  EXPECT_EQ(fpFPSCanJump(), 0);
}

TEST_F(Queries, VelocityAndMoving) {
  // The threshold is strict: a speed of 0 does not exceed 0, while 0.01 does, and 0.01 falls short
  // of 0.5.
  EXPECT_EQ(fpFPSIsMoving(0.0), 0);
  fpFPSLocalTrooper.forwardSpeed = 0.01f;
  EXPECT_EQ(fpFPSIsMoving(0.0), 1);
  EXPECT_EQ(fpFPSIsMoving(0.5), 0);
  fpFPSLocalTrooper.lateralSpeed = -3.0f;
  double v[3];
  // On foot x is the lateral speed and y the forward speed, signs kept, with no vertical part.
  // Without a local body the call returns 0 and the soldier counts as not moving.
  ASSERT_EQ(fpFPSGetVelocity(v), 1);
  EXPECT_FLOAT_EQ(float(v[0]), -3.0f);
  EXPECT_FLOAT_EQ(float(v[1]), 0.01f);
  EXPECT_EQ(v[2], 0.0);
  fpFPSSetLocalBody(nullptr);
  EXPECT_EQ(fpFPSGetVelocity(v), 0);
  EXPECT_EQ(fpFPSIsMoving(0.0), 0);
}

TEST_F(Queries, ParachuteDescent) {
  fpFPSTrooper.paraTrooper = 1;
  fpFPSTrooper.freeFall = 1;
  fpFPSTrooper.canopyTime = 20.0f;
  fpFPSTrooper.freeFallTime = 2.0f;
  fpFPSTrooper.canopySpeed = 5.0f;
  // A change time before the jump makes a new drift due at the first velocity query.
  fpFPSTrooper.nextDriftChange = -1.0f;
  fpFPSTrooper.carriedVelocity[0] = 30.0;
  fpFPSTrooper.carriedVelocity[1] = 40.0;
  fpFPSTrooper.carriedVelocity[2] = -2.0;
  block.flags = FPS_BLOCK_FALLING;
  // The fall start is kept in ticks of 10 ms, while gameloopTime counts milliseconds.
  block.fallStartTick = gameloopTime / 10;

  // At the jump: the aircraft's horizontal speed along y, plus a fresh drift.
  double v[3];
  // The carried 30 and 40 combine to a horizontal speed of 50, all of it put on y, so x holds the
  // drift alone. The velocity is asked for before the drift is read, because the expected values
  // need the drift that query used.
  fpFPSGetVelocity(v);
  float drift[2];
  fpFPSGetParachuteDrift(drift);
  EXPECT_NEAR(v[0], drift[0], 1e-6);
  EXPECT_NEAR(v[1], 50.0 + drift[1], 1e-5);
  EXPECT_NEAR(v[2], -2.0, 1e-9);
  for (float d : drift) {
    EXPECT_GE(d, 0.0f);
    EXPECT_LT(d, 5.0f);
  }
  // The new time is counted from the old one: -1 plus 10 to 13 gives 9 to 12.
  EXPECT_GE(fpFPSTrooper.nextDriftChange, 9.0f);  // moved on by 10 to 13 s
  EXPECT_LT(fpFPSTrooper.nextDriftChange, 12.0f);
  EXPECT_DOUBLE_EQ(fpFPSGetDescentSpeed(), 0.0);

  // Half way: half the carried speed.
  gameloopTime += 10000;
  // After 10 s of the 20 s canopy time the factor is 1 - 10/20, so 50 becomes 25. The drift is
  // read again because its next change, due between 9 and 12 s, may have come.
  fpFPSGetVelocity(v);
  fpFPSGetParachuteDrift(drift);
  EXPECT_NEAR(v[1], 25.0 + drift[1], 1e-5);

  // At the canopy time: the drift alone, the carried velocity gone.
  gameloopTime += 10000;
  fpFPSGetVelocity(v);
  fpFPSGetParachuteDrift(drift);
  EXPECT_NEAR(v[0], drift[0], 1e-6);
  EXPECT_NEAR(v[1], drift[1], 1e-6);
  EXPECT_EQ(v[2], 0.0);
  // The stored velocity itself is zeroed, not just left out of the result.
  EXPECT_EQ(fpFPSTrooper.carriedVelocity[0], 0.0);

  // Descent: free fall, a straight blend, then the canopy speed.
  struct {
    int ms;
    double speed;
  } descent[] = {{0, 0.0}, {1000, 9.8}, {2000, 19.6}, {11000, 19.6 + (5.0 - 19.6) * 0.5}, {20000, 5.0}, {60000, 5.0}};
  // Free fall gains 9.8 per second up to 19.6 at 2 s. At 11 s the blend is (11 - 2) / (20 - 2), or
  // half way, giving 12.3; from 20 s on the speed stays at 5.
  for (const auto& d : descent) {
    // Counting from the stored tick keeps the elapsed time exact, whatever the division by 10
    // dropped from the start time.
    gameloopTime = block.fallStartTick * 10 + d.ms;
    EXPECT_NEAR(fpFPSGetDescentSpeed(), d.speed, 1e-9) << d.ms;
  }
  block.flags = 0;
  EXPECT_EQ(fpFPSGetDescentSpeed(), 0.0);
}

TEST_F(Queries, StateChanges) {
  fpFPSLocalTrooper.controlWord = FPS_CW_LEAN_LEFT | FPS_CW_LEAN_RIGHT | FPS_CW_FIRE;
  fpFPSLocalTrooper.auxFlags = FPS_AUX_LEAN_LEFT | FPS_AUX_RELOAD_WAIT;
  // Leaning ends both as a held control and as an auxiliary flag; fire and the reload wait are
  // left alone.
  fpFPSClearMountFlags();
  EXPECT_EQ(fpFPSLocalTrooper.controlWord, FPS_CW_FIRE);
  EXPECT_EQ(fpFPSLocalTrooper.auxFlags, FPS_AUX_RELOAD_WAIT);

  // Water: the body sinks by the swim depth; riding or no water clears swimming.
  fpFPSTrooper.swimDepth = 1.2f;
  mlVEHICLE* model = reinterpret_cast<mlVEHICLE*>(&modelStandIn);
  fpFPSSetSwimming(model, 1);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_SWIMMING);
  EXPECT_NEAR(n.heightShift, -1.2, 1e-6);
  fpFPSSetSwimming(model, 0);
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_SWIMMING);
  // With the canopy open, even a call that reports water leaves him not swimming.
  fpFPSTrooper.parachuteOpen = 1;
  fpFPSSetSwimming(model, 1);
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_SWIMMING);
  fpFPSTrooper.parachuteOpen = 0;

  // The parachute opens once, keeping the dead bit.
  fpFPSTrooper.eyeHeightOffsets[0] = 1.6f;
  fpFPSTrooper.freeFall = 1;
  fpFPSTrooper.openingSound = "canopy.wav";
  // Sprint and prone are there to be lost: opening replaces the state with a fixed standing,
  // locked set and carries over only the dead bit from these three.
  fpFPSLocalTrooper.stateFlags = FPS_ST_DEAD | FPS_ST_SPRINT | FPS_ST_PRONE;
  fpFPSOpenParachute();
  const uint32_t open = FPS_ST_STILL | FPS_ST_STAND | FPS_ST_LOCKED | FPS_ST_RELAXED | FPS_ST_DEAD;
  EXPECT_EQ(fpFPSLocalTrooper.stateFlags, open);
  EXPECT_EQ(fpFPSTrooper.freeFall, 0u);
  EXPECT_FLOAT_EQ(fpFPSLocalTrooper.eyeHeightOffset, 1.6f);
  EXPECT_EQ(fptest::calls.uiSounds, 1);
  // The aim bit is a marker. A second opening that rebuilt the state would wipe it, so its
  // survival and the unchanged sound count show that the call did nothing.
  fpFPSLocalTrooper.stateFlags |= FPS_ST_AIM;
  fpFPSOpenParachute();
  EXPECT_EQ(fpFPSLocalTrooper.stateFlags, open | FPS_ST_AIM);
  EXPECT_EQ(fptest::calls.uiSounds, 1);

  // A jump needs a parachutist with a parachute in free fall.
  SetUp();
  fpFPSLocalTrooper.stateFlags = FPS_ST_SPRINT;
  fpFPSTrooper.paraTrooper = fpFPSTrooper.hasParachute = 1;
  // Free fall is still off, so the call must leave the sprint bit untouched.
  fpFPSBeginJump();
  EXPECT_EQ(fpFPSLocalTrooper.stateFlags, FPS_ST_SPRINT);
  fpFPSTrooper.freeFall = 1;
  fpFPSBeginJump();
  EXPECT_EQ(fpFPSLocalTrooper.stateFlags,
            FPS_ST_STILL | FPS_ST_STAND | FPS_ST_REST_FOUND | FPS_ST_LOCKED | FPS_ST_RELAXED);
}

TEST_F(Queries, MapSuspendsTheSoldier) {
  fpFPSTrooper.active = 1;
  // The word mixes controls that the map releases (fast, forward, gunsight, lean) with ones it
  // leaves held (crouch, fire, range, walk), so both halves of the mask are checked.
  fpFPSLocalTrooper.controlWord = FPS_CW_FAST | FPS_CW_FORWARD | FPS_CW_CROUCH | FPS_CW_FIRE | FPS_CW_GUNSIGHT |
                                  FPS_CW_LEAN_LEFT | FPS_CW_RANGE_INC | FPS_CW_WALK;
  fpFPSSetMapSuspended(1);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_LOCKED);
  EXPECT_EQ(fpFPSTrooper.controlsSuspended, 1u);
  EXPECT_EQ(fpFPSLocalTrooper.controlWord, FPS_CW_CROUCH | FPS_CW_FIRE | FPS_CW_RANGE_INC | FPS_CW_WALK);
  fpFPSSetMapSuspended(0);
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_LOCKED);
  EXPECT_EQ(fpFPSTrooper.controlsSuspended, 0u);

  // Riding, the soldier stays locked after the map closes; without a soldier nothing changes.
  fpFPSLocalTrooper.stateFlags = FPS_ST_RIDING;
  fpFPSSetMapSuspended(1);
  fpFPSSetMapSuspended(0);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_LOCKED);
  fpFPSTrooper.active = 0;
  fpFPSLocalTrooper.stateFlags = 0;
  fpFPSSetMapSuspended(1);
  EXPECT_EQ(fpFPSLocalTrooper.stateFlags, 0u);
}

}  // namespace

namespace {

TEST_F(Queries, ParachutistLandsLowAsRoomAllows) {
  fpFPSTrooper.landingSounds[0] = "land.wav";
  fpFPSTrooper.eyeHeightOffsets[2] = -1.2f;
  // Room everywhere: he lands prone; the canopy and the pack are gone.
  fpFPSTrooper.paraTrooper = fpFPSTrooper.hasParachute = fpFPSTrooper.parachuteOpen = 1;
  fpFPSLocalTrooper.stateFlags = FPS_ST_STILL | FPS_ST_STAND | FPS_ST_LOCKED;
  // A probe answer of 0 means nothing is in the way of lying down; 1 further down blocks both
  // prone and crouch.
  n.probeAnswer = 0;
  fpFPSParachuteLanding();
  EXPECT_EQ(fpFPSTrooper.parachuteOpen, 0u);
  EXPECT_EQ(fpFPSTrooper.hasParachute, 0u);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_PRONE);
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_LOCKED);
  EXPECT_TRUE(fpFPSLocalTrooper.controlWord & FPS_CW_PRONE);
  EXPECT_EQ(fpFPSLocalTrooper.position, FPS_POSITION_PRONE);
  EXPECT_FLOAT_EQ(fpFPSLocalTrooper.eyeHeightOffset, -1.2f);
  // Nowhere to lie or kneel: he lands standing.
  fpFPSTrooper.hasParachute = fpFPSTrooper.parachuteOpen = 1;
  // The first landing left the prone control held. It is cleared so that the check below sees only
  // what this landing sets.
  fpFPSLocalTrooper.controlWord = 0;
  n.probeAnswer = 1;
  fpFPSParachuteLanding();
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_STAND);
  EXPECT_EQ(fpFPSLocalTrooper.controlWord & (FPS_CW_PRONE | FPS_CW_CROUCH), 0u);
  // Without an open canopy a landing only ends the free fall.
  fpFPSTrooper.freeFall = 1;
  // The landing before this one closed the canopy, which is what sends this call down the
  // free-fall path.
  fpFPSParachuteLanding();
  EXPECT_EQ(fpFPSTrooper.freeFall, 0u);
  n.probeAnswer = 0;
}

}  // namespace
