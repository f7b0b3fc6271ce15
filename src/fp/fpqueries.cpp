// Small questions about the local soldier, the script control blocks and the one-shot state
// changes that other modules trigger.
#include "fp/fpqueries.h"

#include <cmath>
#include <random>

#include "app/core/frameclock.h"
#include "fp/fpsoldier.h"
#include "gr2/gr2layer.h"
#include "ml/ml.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "fp/fplocal.h"
#include "veh/screensservice.h"
#include "app/core/localplayer.h"
#include "fx/fx.h"

using namespace fplocal;

namespace {

// The own-soldier mark on the local body's model root and its first child.
constexpr uint32_t kDetachedMark = 0x20;  // second flag word of a soldier model's first object

// Shared by fpFPSGetVelocity, which rolls new values, and fpFPSGetParachuteDrift, which only reads
// them; both components stay 0 until the first roll.
float drift[2] = {0.0f, 0.0f};
std::minstd_rand driftRandom(7);

// Uniform in [0, 1): the 1.0 added to the divisor keeps the largest draw just below 1.
double driftUniform() { return double(driftRandom() - driftRandom.min()) / (double(driftRandom.max() - driftRandom.min()) + 1.0); }

// Seconds since the current fall began (10 ms ticks of the frame clock).
double fallSeconds(const fpInfantryBlock* block) { return double(gameloopTime / 10 - block->fallStartTick) / 100.0; }

bool falling(const fpInfantryBlock* block) { return block && (block->flags & FPS_BLOCK_FALLING); }

}  // namespace

// ---- the script's questions ---------------------------------------------------------------------

uint32_t fpFPSIsDead() { return trooper().stateFlags & FPS_ST_DEAD; }
// The masked bit itself comes back, here and in the four functions below, so a yes is the flag's
// value and not 1; test it against 0.
uint32_t fpFPSIsProne() { return trooper().stateFlags & FPS_ST_PRONE; }
uint32_t fpFPSIsCrouch() { return trooper().stateFlags & FPS_ST_CROUCH; }
uint32_t fpFPSIsAim() { return trooper().stateFlags & FPS_ST_AIM; }
uint32_t fpFPSIsFast() { return trooper().stateFlags & FPS_ST_SPRINT; }
uint32_t fpFPSIsWalking() { return trooper().stateFlags & FPS_ST_WALKING; }
uint32_t fpFPSIsSwimming() {
  // Comparing both masked bits with the swimming bit alone asks in one test for swimming set and
  // riding clear.
  return !fpFPSTrooper.parachuteOpen && (trooper().stateFlags & (FPS_ST_SWIMMING | FPS_ST_RIDING)) == FPS_ST_SWIMMING;
}

int fpFPSGetPlayerPose() {
  const fpFPSTrooperState& t = trooper();
  // Riding comes first because fpFPSSetRiding leaves the stand, crouch and prone bits as they
  // were; tested later, a seated soldier could answer with his old pose.
  if (t.stateFlags & FPS_ST_RIDING) return POSE_SIT;
  if (t.stateFlags & FPS_ST_SWIMMING) return POSE_PRONE;
  if (t.position != t.previousPosition) return POSE_TRANSITION;
  if (t.stateFlags & FPS_ST_STAND) return POSE_STAND;
  if (t.stateFlags & FPS_ST_CROUCH) return POSE_CROUCH;
  if (t.stateFlags & FPS_ST_PRONE) return POSE_PRONE;
  // No pose bit is set, which is how fpFPSParachuteLanding leaves the soldier when no canopy was
  // open.
  return POSE_STAND;
}

int fpFPSGetCurrentWeapon() { return fpFPSTrooper.currentSlot; }

int fpFPSGetWeaponIcon() {
  const int slot = fpFPSTrooper.currentSlot;
  const int w = slot >= 0 && slot < 10 ? fpFPSTrooper.slotWeapons[slot] : NO_WEAPON;
  return w >= 0 && w < NUM_WEAPONS ? w : NO_WEAPON;
}

// Squares are compared, so no root is needed and a negative speed counts as its magnitude. Without
// a body v stays 0 and the answer is 0. The velocity query can also renew the parachute drift.
int fpFPSIsMoving(double speed) {
  double v[3] = {0.0, 0.0, 0.0};
  fpFPSGetVelocity(v);
  return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > speed * speed;
}

// One shared bit is enough, so a mask of several controls asks whether at least one of them is
// blocked.
bool fpFPSControlBlocked(int mask) { return (trooper().controlBlocks & uint32_t(mask)) != 0; }
void fpFPSControlBlockSet(int mask) { trooper().controlBlocks |= uint32_t(mask); }
void fpFPSControlBlockClear(int mask) { trooper().controlBlocks &= ~uint32_t(mask); }
void fpFPSControlBlockReset() { trooper().controlBlocks = 0; }

void fpFPSProcessTPSEmote(uint64_t playerId, int emote) {
  screensService().setPlayerIcon(uint32_t(playerId), 0, 1, emote, 0);
}

// ---- questions of the other modules -------------------------------------------------------------

float fpFPSGetDamageMultiplier() { return fpFPSTrooper.damageMultiplier == 0.0f ? 1.0f : fpFPSTrooper.damageMultiplier; }

bool fpFPSIsParachuting() { return fpFPSTrooper.parachuteOpen != 0; }

int fpFPSIsRiding(const OBJECT* root) {
  // A root without a child cannot bear the own-soldier mark, so it is asked as a remote soldier,
  // through its animation.
  if (root && !(root->child && (root->child->flags2 & kOwnSoldierMark)))
    return gr2AnimGetTrooperPosition(root) == FPS_POSITION_SITTING;
  return (trooper().stateFlags & FPS_ST_RIDING) != 0;
}

int fpFPSIsModelDetached(const OBJECT* root) {
  return root && root->child && (root->child->flags2 & kDetachedMark) ? 1 : 0;
}

int fpFPSIsLocalPlayerObject(const OBJECT* root) {
  return root && root->child && (root->child->flags2 & kOwnSoldierMark);
}

int fpFPSIsOwnModelVisible() {
  if (localPlayer().deathView) return 1;
  const fpInfantryBlock* block = fpFPSLocalBlock();
  return block && (block->flags & FPS_BLOCK_THIRD_PERSON);
}

int fpFPSGetSelectedSlotWeapon() {
  const int cursor = fpFPSTrooper.selectionCursor;
  return cursor >= 0 && cursor < 10 ? fpFPSTrooper.slotWeapons[cursor] : NO_WEAPON;
}

int fpFPSGetVelocity(double out[3]) {
  const fpInfantryBlock* block = fpFPSLocalBlock();
  // On this return out is left untouched, so callers set it beforehand, as fpFPSIsMoving does.
  if (!out || !block || !fpFPSLocalBody()) return 0;
  out[0] = trooper().lateralSpeed;
  out[1] = trooper().forwardSpeed;
  out[2] = 0.0;
  if (!falling(block) || !fpFPSTrooper.paraTrooper || !(fpFPSTrooper.freeFall || fpFPSTrooper.parachuteOpen)) return 1;

  const double t = fallSeconds(block);
  const double total = fpFPSTrooper.canopyTime;
  double* carried = fpFPSTrooper.carriedVelocity;
  // From the canopy time on the carried velocity is spent and wiped in the trooper data too. A
  // canopy time of 0 also ends here, which keeps the division below from a zero divisor.
  if (t >= total) {
    carried[0] = carried[1] = carried[2] = 0.0;
    out[0] = out[1] = out[2] = 0.0;
  } else {
    const double left = 1.0 - t / total;
    out[0] = 0.0;
    // The whole horizontal speed is laid on the forward axis and fades linearly: carried (3, 4)
    // makes 5 m/s, and 2 s into a canopy time of 8 s left is 0.75, giving 3.75.
    out[1] = std::sqrt(carried[0] * carried[0] + carried[1] * carried[1]) * left;
    out[2] = carried[2] * left;
  }
  if (t > fpFPSTrooper.nextDriftChange) {
    drift[0] = float(5.0 * driftUniform());
    drift[1] = float(5.0 * driftUniform());
    // The next roll is due 10 to 13 s after the old deadline, not after t.
    fpFPSTrooper.nextDriftChange += float(10.0 + 3.0 * driftUniform());
  }
  // Added after the fade, the drift acts at full strength even when the carried velocity is gone.
  out[0] += drift[0];
  out[1] += drift[1];
  return 1;
}

void fpFPSGetParachuteDrift(float out[2]) {
  out[0] = drift[0];
  out[1] = drift[1];
}

double fpFPSGetDescentSpeed() {
  const fpInfantryBlock* block = fpFPSLocalBlock();
  if (!fpFPSLocalBody() || !falling(block)) return 0.0;
  const double t = fallSeconds(block);
  const double t1 = fpFPSTrooper.freeFallTime;
  const double v = fpFPSTrooper.canopySpeed;
  const double total = fpFPSTrooper.canopyTime;
  // Testing the canopy time first and free fall second leaves only t1 < t < total for the blend,
  // so its divisor is above 0.
  if (t >= total) return v;
  if (t <= t1) return 9.8 * t;
  // Between the end of free fall and the canopy time the speed falls linearly.
  const double fraction = (t - t1) / (total - t1);
  // The blend starts from the speed reached in free fall, so nothing jumps at t1. With t1 = 2,
  // total = 6 and v = 5 free fall ends at 19.6 m/s, and at t = 4 the speed is 12.3.
  return 9.8 * t1 + (v - 9.8 * t1) * fraction;
}

int fpFPSCanJump() {
  const fpFPSBody* body = fpFPSLocalBody();
  if (!body || !fpFPSLocalBlock()) return 0;
  // Death alone refuses the jump only off a seat: with the riding bit also set the comparison
  // fails and the carrier decides.
  if ((trooper().stateFlags & (FPS_ST_DEAD | FPS_ST_RIDING)) == FPS_ST_DEAD) return 0;
  // carrierId is a pointer in fpFPSBody; this guards the dereference below, not the id's value.
  if (!body->carrierId) return 0;
  const vehVehicle* carrier = vehmainFindVehicle(*body->carrierId);
  return carrier && carrier->type && carrier->type->Type == VEH_TYPE_AIR;
}

// The result is 0 when nothing is touched, so a caller asks for room with a leading not, as
// fpFPSParachuteLanding does for prone and then crouch.
int fpFPSHasRoomFor(int probeSet) {
  const fpFPSBody* body = fpFPSLocalBody();
  double still[3] = {0.0, 0.0, 0.0};  // standing still, anything the cage touches pushes
  return mlTraceInfantryUse(body ? body->ml : nullptr, still, probeSet, 0);
}

int fpFPSBlockedOverhead(int heldSet, int wantedSet) {
  const fpFPSBody* body = fpFPSLocalBody();
  return mlInfantryTouchesOverhead(body ? body->ml : nullptr, heldSet, wantedSet);
}

int32_t fpFPSGetLastDismountTime() { return fpFPSTrooper.lastDismountTime; }
void fpFPSSetEnemyInView(int value) { trooper().enemyInView = value; }
int fpFPSGetEnemyInView() { return trooper().enemyInView; }

int32_t fpFPSTakeResupplyTarget() {
  const int32_t target = trooper().resupplyTarget;
  trooper().resupplyTarget = 0;
  return target;
}

// ---- state changes --------------------------------------------------------------------------------

void fpFPSClearMountFlags() {
  trooper().controlWord &= ~(FPS_CW_LEAN_LEFT | FPS_CW_LEAN_RIGHT);
  trooper().auxFlags &= ~(FPS_AUX_LEAN_LEFT | FPS_AUX_LEAN_RIGHT);
}

void fpFPSSetSwimming(mlVEHICLE* model, int water) {
  fpFPSTrooperState& t = trooper();
  // Riding wins over water: a seated soldier loses the swimming bit even when water is reported.
  if (!water || (t.stateFlags & FPS_ST_RIDING)) {
    t.stateFlags &= ~FPS_ST_SWIMMING;
    return;
  }
  if (fpFPSTrooper.parachuteOpen) return;
  t.stateFlags |= FPS_ST_SWIMMING;
  // The model is lowered on each call that gets this far, whether or not the swimming bit was
  // already set.
  if (model) mlShiftModelHeight(model, -double(fpFPSTrooper.swimDepth));
}

void fpFPSOpenParachute() {
  // A second call ends here, so the flags are not rebuilt and the opening sound is not repeated.
  if (fpFPSTrooper.parachuteOpen) return;
  fpFPSTrooperState& t = trooper();
  fpFPSTrooper.parachuteOpen = 1;
  fpFPSTrooper.freeFall = 0;
  // An assignment, not an addition: riding, aiming, deployment and the other poses all drop out,
  // and of the old flags only death survives.
  t.stateFlags = FPS_ST_STILL | FPS_ST_STAND | FPS_ST_LOCKED | FPS_ST_RELAXED | (t.stateFlags & FPS_ST_DEAD);
  t.eyeHeightOffset = fpFPSTrooper.eyeHeightOffsets[0];
  if (fpFPSTrooper.openingSound && *fpFPSTrooper.openingSound) uiPlaySound(fpFPSTrooper.openingSound, 1, 1.0f);
}

void fpFPSBeginJump() {
  // fpFPSRideUnride sets freeFall before it calls this; in the other order the jump would be
  // refused here.
  if (!fpFPSTrooper.paraTrooper || !fpFPSTrooper.hasParachute || !fpFPSTrooper.freeFall) return;
  fpFPSTrooperState& t = trooper();
  t.stateFlags = FPS_ST_STILL | FPS_ST_STAND | FPS_ST_REST_FOUND | FPS_ST_LOCKED | FPS_ST_RELAXED |
                 (t.stateFlags & FPS_ST_DEAD);
  t.eyeHeightOffset = fpFPSTrooper.eyeHeightOffsets[0];
}

void fpFPSSetMapSuspended(int shown) {
  if (!fpFPSTrooper.active) return;
  fpFPSTrooperState& t = trooper();
  if (shown) {
    t.stateFlags |= FPS_ST_LOCKED;
    fpFPSTrooper.controlsSuspended = 1;
    // Held movement, look and lean bits are dropped so that they do not go on acting under the
    // map; crouch and prone are not in the list, so the pose stays.
    t.controlWord &= ~(FPS_CW_FAST | FPS_CW_FORWARD | FPS_CW_BACKWARD | FPS_CW_STRAFE_RIGHT | FPS_CW_STRAFE_LEFT |
                       FPS_CW_TURN_A | FPS_CW_TURN_B | FPS_CW_GUNSIGHT | FPS_CW_LOOK_LEFT | FPS_CW_LOOK_RIGHT |
                       FPS_CW_AUTORUN | FPS_CW_LEAN_LEFT | FPS_CW_LEAN_RIGHT);
    return;
  }
  // The lock stays where something else still needs it: a seat, an emote or free fall. The
  // suspension below is lifted in every case.
  if (!(t.stateFlags & (FPS_ST_RIDING | FPS_ST_EMOTE)) && !fpFPSTrooper.freeFall) t.stateFlags &= ~FPS_ST_LOCKED;
  fpFPSTrooper.controlsSuspended = 0;
}

// Offline the binoculars are granted whatever the argument; fpFPSCanSelectSlot reads the result.
void fpFPSSetBinocularsGranted(int granted) { fpFPSTrooper.binocularsGranted = rnOnline ? (granted != 0) : 1; }
