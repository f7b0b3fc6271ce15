// Riding: mounting a seat of a nearby friendly vehicle and getting off again (with the harm of
// getting off a fast one), the seated state, the placement of a rider relative to his carrier,
// the jump from an aircraft and the parachutist's landing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/chatsink.h"
#include "app/core/frameclock.h"
#include "app/core/loc.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "fp/fplocal.h"

using namespace fplocal;

namespace {

constexpr double kMaxBank = 0.5235899984836578;  // 30 degrees: steeper, no one jumps
constexpr int kRiderSlots = 16;
constexpr uint32_t kDismountBlockers = FPS_ST_RELOADING | FPS_ST_RECYCLE | FPS_ST_DEPLOYING;


double length3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

int categoryOf(const vehVehicle* v) { return v && v->type ? v->type->Type : 0; }

// The rider-slot object k (0..15) of a vehicle's model: its seat joint k, or null.
OBJECT* riderSlot(const vehVehicle* v, int k) {
  if (!v->model || k < 0 || unsigned(k) >= v->model->seatCount || k >= kRiderSlots) return nullptr;
  return v->model->seats[k];
}

// The seat of a carrier within 3 m of the soldier: the last vehicle of the list with one wins.
vehVehicle* findSeat(const vehVehicle* self, const double* position, int* seat) {
  vehVehicle* carrier = nullptr;
  vehVehicle* v = nullptr;
  for (vehmainGetFirstVehicle(&v); v; v = v->next) {
    if (v == self || v->id < 0 || v->side != self->side) continue;
    if (length3(v->velocity) > fpFPSTrooper.safeImpactSpeed) continue;
    for (int k = 0; k < kRiderSlots; ++k) {
      const OBJECT* slot = riderSlot(v, k);
      if (!slot) continue;
      double p[3];
      mlNodeWorldPoint(slot, p);
      const double dx = p[0] - position[0], dy = p[1] - position[1], dz = p[2] - position[2];
      if (dx * dx + dy * dy + dz * dz < 9.0) {
        carrier = v;
        *seat = k;
        break;
      }
    }
  }
  return carrier;
}

// Another soldier's body already takes the seat: the first free one instead (ships seat any
// number).
int freeSeat(const vehVehicle* self, const vehVehicle* carrier, int seat) {
  if (categoryOf(carrier) == VEH_TYPE_SEA) return seat;
  bool taken[kRiderSlots] = {};
  vehVehicle* v = nullptr;
  for (vehmainGetFirstVehicle(&v); v; v = v->next)
    if (v != self && categoryOf(v) == VEH_TYPE_PERSON && v->carrierId == carrier->id && v->riderPosition < kRiderSlots)
      taken[v->riderPosition] = true;
  if (!taken[seat]) return seat;
  for (int k = 0; k < kRiderSlots; ++k)
    if (!taken[k]) return k;
  return -1;  // every seat taken
}

void getOff(vehVehicle* body) {
  std::printf("[fpFPSRideUnride] the soldier gets off vehicle %d\n", int(body->carrierId));
  std::fflush(stdout);
  body->carrierId = 0;
  fpFPSSetRiding(0);
}

}  // namespace

int fpFPSRideUnride() {
  const fpFPSBody* b = fpFPSLocalBody();
  if (!b || !b->vehicle || !b->ml) return 0;
  vehVehicle* body = b->vehicle;
  fpFPSTrooperState& t = trooper();
  fpFPSTrooperData& d = fpFPSTrooper;

  if (body->carrierId != 0 && body->riderPosition != VEH_RIDER_STANDING) {
    vehVehicle* carrier = vehmainFindVehicle(body->carrierId);
    if (!carrier) {
      if (d.hasParachute) d.freeFall = 1;
      getOff(body);
      d.lastDismountTime = gameloopTime;
      return 1;
    }
    double speed = length3(carrier->velocity);
    if (categoryOf(carrier) == VEH_TYPE_AIR) {
      if (d.hasParachute) {
        if (std::fabs(carrier->targetAttitude[0]) > kMaxBank || std::fabs(carrier->targetAttitude[1]) > kMaxBank) return 0;
        d.freeFall = 1;
        fpFPSBeginJump();
        if (b->heading) *b->heading = kPi - carrier->targetAttitude[2];
        speed = 0.0;
      } else if (speed > 0.5 && carrier->anim.crashEjectRiders != 1) {
        // A crashing aircraft throws its riders off whatever its speed.
        chatLoc(LOC_CATEGORY_UI, 700);
        return 0;
      }
    }
    if (speed < d.safeImpactSpeed) {
      getOff(body);
    } else {
      const double c = length3(carrier->prevBlendVelocity);
      if (c > 30.0) return 1;  // far too fast: the soldier stays on
      getOff(body);
      const double span = d.fullDamageSpeed - d.safeImpactSpeed;
      const double x = span > 0.0 ? std::clamp((c - d.safeImpactSpeed) / span, 0.0, 1.0) : 1.0;
      vehRecordHit(body, 4, x * x * d.impactDamage, 0);
      fpFPSPlayBodySound(d.impactSounds[1]);
    }
    d.lastDismountTime = gameloopTime;
    return 1;
  }

  const fpInfantryBlock* block = fpFPSLocalBlock();
  const fpFPSWeaponData& w = fpFPSWeaponDataTable[t.weapon >= 0 && t.weapon < NUM_WEAPONS ? t.weapon : NO_WEAPON];
  if ((block && (block->flags & FPS_BLOCK_FALLING)) || (t.stateFlags & kDismountBlockers) ||
      (t.auxFlags & FPS_AUX_RELOAD_WAIT) || ((t.stateFlags & FPS_ST_DEPLOYED) && (w.flags & FPS_WEAPFLAG_STATIC_DEPLOY)))
    return 0;
  int seat = -1;
  vehVehicle* carrier = b->position ? findSeat(body, b->position, &seat) : nullptr;
  if (!carrier) return 0;
  seat = freeSeat(body, carrier, seat);
  if (seat < 0) return 0;  // every seat is taken: no mount
  body->carrierId = carrier->id;
  body->riderPosition = uint32_t(seat);
  d.freeFall = 0;
  fpFPSSetRiding(1);
  std::printf("[fpFPSRideUnride] the soldier takes seat %d of vehicle %d\n", seat, int(carrier->id));
  std::fflush(stdout);
  return 1;
}

void fpFPSForceDismount() {
  const fpFPSBody* b = fpFPSLocalBody();
  if (!b || !b->vehicle || b->vehicle->carrierId == 0) return;
  getOff(b->vehicle);
  fpFPSTrooper.lastDismountTime = gameloopTime;
}

int fpFPSSetRiding(int on) {
  fpFPSTrooperState& t = trooper();
  if (!on) {
    t.stateFlags &= ~(FPS_ST_RIDING | FPS_ST_LOCKED);
    fpFPSShowLegs(0);
    t.position = FPS_POSITION_STAND;
    return 1;
  }
  weapWeapon* current = static_cast<weapWeapon*>(t.currentWeaponInstance);
  if (current) current->nextFireTime = 0.0;
  t.stateFlags = (t.stateFlags | FPS_ST_RIDING | FPS_ST_LOCKED) &
                 ~(FPS_ST_RECYCLE | FPS_ST_WINDUP | FPS_ST_RELEASE_WAIT | FPS_ST_SWIMMING | FPS_ST_DEPLOYING);
  t.drawSwitches[0] = t.drawSwitches[1] = 1;
  t.auxFlags = 0;
  if (fpInfantryBlock* block = fpFPSLocalBlock()) block->flags &= ~FPS_BLOCK_FALLING;
  t.aimPitch = t.positiveHeadPitch = 0.0;
  t.controlWord &= ~(0x1ffu | FPS_CW_AUTORUN | FPS_CW_RELAXED);
  t.position = FPS_POSITION_SITTING;
  fpFPSShowLegs(1);
  fpFPSStopWeaponAnimations();
  const int w = t.weapon >= 0 && t.weapon < NUM_WEAPONS ? t.weapon : NO_WEAPON;
  if (!fpFPSPlayWeaponAnimation(w, SIT, -1.0f, -1.0f)) return 0;
  t.weaponState = SIT;
  return 1;
}

mlVEHICLE* fpFPSCarrierOffset(const vehVehicle* carrier, vehVehicle* rider) {
  if (!carrier || !rider || !rider->ml) return rider ? rider->ml : nullptr;
  const double* p = &rider->ml->position.x;
  const double d[3] = {p[0] - carrier->position[0], p[1] - carrier->position[1], p[2] - carrier->position[2]};
  const float* m = carrier->orientation;
  // Into the carrier's frame: the transpose of its rotation.
  for (int i = 0; i < 3; ++i) rider->riderOffset[i] = d[0] * m[i * 4] + d[1] * m[i * 4 + 1] + d[2] * m[i * 4 + 2];
  // The carrier's heading is a compass bearing, as it is sent; the soldier's body heading turns the
  // other way and faces half a turn from it (his bearing is pi - heading). The rider keeps his
  // bearing less the carrier's, which travels negated: heading + carrier's + pi, within a turn.
  rider->riderHeading = std::remainder(rider->ml->attitude.a2 + carrier->attitude[2] + kPi, 2 * kPi);
  return rider->ml;
}

void fpFPSPlaceOnCarrier(const vehVehicle* carrier, vehVehicle* rider) {
  if (!carrier || !rider) return;
  const float* m = carrier->orientation;
  double world[3];
  const double* o = rider->riderOffset;
  for (int i = 0; i < 3; ++i) world[i] = carrier->position[i] + o[0] * m[i] + o[1] * m[4 + i] + o[2] * m[8 + i];
  const fpFPSBody* local = fpFPSLocalBody();
  if (local && local->vehicle == rider && rider->ml) {
    rider->ml->position = WorldPosition_m{world[0], world[1], world[2]};
    rider->ml->previousPosition = rider->ml->position;
    rider->ml->attitude.a2 = std::remainder(rider->riderHeading - carrier->attitude[2] - kPi, 2 * kPi);
    return;
  }
  // Another player's rider: his offset and heading as received (the heading negated on the way),
  // so his bearing is the carrier's plus the received heading.
  for (int i = 0; i < 3; ++i) rider->position[i] = rider->blendPosition[i] = rider->target[i] = world[i];
  rider->targetAttitude[2] = carrier->attitude[2] + rider->riderHeading;
  rider->attitude[2] = carrier->attitude[2] + rider->riderHeading;
}

void fpFPSParachuteLanding() {
  fpFPSTrooperState& t = trooper();
  fpFPSTrooperData& d = fpFPSTrooper;
  d.freeFall = 0;
  t.stateFlags &= ~(FPS_ST_LOCKED | FPS_ST_STAND | FPS_ST_CROUCH | FPS_ST_PRONE);
  for (int& s : t.drawSwitches) s = 1;
  if (!d.parachuteOpen) return;
  d.parachuteOpen = d.hasParachute = 0;
  if (t.stateFlags & FPS_ST_DEAD) fpFPSKillTrooper();
  uint32_t pose;
  if (!fpFPSHasRoomFor(2)) {
    pose = FPS_ST_PRONE;
    t.controlWord = (t.controlWord | FPS_CW_PRONE) & ~FPS_CW_CROUCH;
    t.position = FPS_POSITION_PRONE;
  } else if (!fpFPSHasRoomFor(1)) {
    pose = FPS_ST_CROUCH;
    t.controlWord = (t.controlWord | FPS_CW_CROUCH) & ~FPS_CW_PRONE;
    t.position = FPS_POSITION_CROUCH;
  } else {
    pose = FPS_ST_STAND;
    t.controlWord &= ~(FPS_CW_CROUCH | FPS_CW_PRONE);
    t.position = FPS_POSITION_STAND;
  }
  t.stateFlags |= pose;
  t.settledPose = pose;
  t.eyeHeightOffset = d.eyeHeightOffsets[t.position];
  const char* sound = d.landingSounds[(t.stateFlags & FPS_ST_SWIMMING) ? 1 : 0];
  fpFPSPlayBodySound(sound);
}
