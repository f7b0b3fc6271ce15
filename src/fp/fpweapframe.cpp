// The weapon frame: every frame the soldier's state bits are rebuilt, the state selector decides
// what the weapon is doing (reloads, throws, deploys, switches, stances, stamina) and the matching
// animation plays; the fire step then fires the weapon through the ballistics code.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "app/core/frameclock.h"
#include "app/core/lessonsink.h"
#include "app/core/mathutil.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "fx/fx.h"
#include "gr2/gr2layer.h"
#include "ml/mlrecords.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "fp/fplocal.h"
#include "veh/crewservice.h"

using namespace fplocal;

namespace {

constexpr uint32_t kNoLeanMask = 0x4c5881ce;     // states in which the soldier cannot lean
constexpr uint32_t kRelaxClearMask = 0x7ba044;   // states that raise a relaxed weapon
constexpr int kResupplyOfferMs = 2000;

// The arms animation of the current state has finished (no control counts as finished).
bool animationComplete() { return !fpFPSWeaponControls[2] || gr2IsControlComplete(fpFPSWeaponControls[2]); }

// A random jump of up to 3 degrees either way (what raising binoculars or a scope does to the aim).
double jump() { return (double(std::rand()) / (double(RAND_MAX) + 1.0) - 0.5) * 6.0; }

bool moving(uint32_t s) {
  return s & (FPS_ST_FORWARD | FPS_ST_SPRINT | FPS_ST_BACKWARD | FPS_ST_STRAFE_LEFT | FPS_ST_STRAFE_RIGHT);
}

int burstSound = 0;     // the looping fire sound of a burst weapon, 0 none
int lastFireStep = -1;  // game time of the previous fire step
double releaseTime = 0; // when a grenade's release was taken

// Step 13: the pose the soldier asks for, if there is room for it.
void settlePose() {
  fpFPSTrooperState& t = trooper();
  const uint32_t poseBits = FPS_ST_STAND | FPS_ST_CROUCH | FPS_ST_PRONE;
  const uint32_t pose = t.stateFlags & poseBits;
  if (pose != t.settledPose && !(t.stateFlags & FPS_ST_RIDING)) {
    // A lower pose (crouching from standing, lying from either) takes only room the body held
    // already. A higher one needs room over his head: the whole cage would meet the wall he
    // stands against and refuse it for nothing.
    const int next = pose == FPS_ST_CROUCH ? 1 : pose == FPS_ST_PRONE ? 2 : 0;
    const int held = t.settledPose == FPS_ST_CROUCH ? 1 : t.settledPose == FPS_ST_PRONE ? 2 : 0;
    const bool room = (t.stateFlags & FPS_ST_SWIMMING) || next >= held || !fpFPSBlockedOverhead(held, next);
    if (room) {
      if (next != t.position) t.previousPosition = t.position;
      t.position = next;
      t.settledPose = pose;
      lessonPost(TUT_EVENT_FPS_POSE, {next});
    } else {
      t.stateFlags = (t.stateFlags & ~poseBits) | t.settledPose;
      crewService().shakeHead();
      uint32_t& cw = t.controlWord;
      if (pose == FPS_ST_CROUCH) {
        cw &= ~FPS_CW_CROUCH;
        if (t.settledPose == FPS_ST_PRONE) cw |= FPS_CW_PRONE;
      } else if (pose == FPS_ST_STAND) {
        if (t.settledPose == FPS_ST_PRONE) {
          cw |= FPS_CW_PRONE;
          cw &= ~FPS_CW_FAST;
          if (t.stateFlags & FPS_ST_SPRINT) t.stateFlags = (t.stateFlags & ~FPS_ST_SPRINT) | FPS_ST_FORWARD;
        } else if (t.settledPose == FPS_ST_CROUCH) {
          cw |= FPS_CW_CROUCH;
        }
      } else {
        if (t.settledPose == FPS_ST_STAND) cw &= ~FPS_CW_PRONE;
        else if (t.settledPose == FPS_ST_CROUCH) cw |= FPS_CW_CROUCH;
      }
    }
  }
  if (t.position != t.previousPosition) t.auxFlags |= FPS_AUX_POSE_CHANGE;
}

// Step 19: the field of view the view moves towards.
void chooseFieldOfView() {
  fpFPSTrooperState& t = trooper();
  fpFPSTrooperData& d = fpFPSTrooper;
  const fpFPSWeaponData& w = currentData();
  const uint32_t s = t.stateFlags;
  const bool scoped = (w.sightFlags & 0x1) && t.weaponState == AIM;
  if (validWeapon(t.weapon) == BINOCS || scoped) {
    if ((s & FPS_ST_SWITCHING) || moving(s)) {
      if (d.currentFieldOfView != d.fieldOfView) {
        if (const fpFPSBody* body = fpFPSLocalBody(); body && body->heading) *body->heading += jump() * 3.14159265 / 180.0;
        t.aimPitch += jump();
        d.currentFieldOfView = d.fieldOfView;
        crewService().setFieldOfView(d.fieldOfView);
      }
    }
    return;
  }
  const bool pivot = named(w.deployPivotBone);
  float target = d.fieldOfView;
  if (((s & FPS_ST_AIM) && !pivot) || (pivot && (s & 0x64011804u) == FPS_ST_DEPLOYED))
    target = t.weaponState == RECYCLE ? d.fieldOfView : w.aimFOV;
  if (target > 0.0f) fpFPSSetFieldOfViewTarget(target);
}

// Step 21: a switch completes once the weapon is down.
bool completeSwitch() {
  fpFPSTrooperState& t = trooper();
  fpFPSTrooperData& d = fpFPSTrooper;
  if (nowSeconds() - fpFPSLowerStartTime <= d.switchTime) return true;
  const int target = d.switchTarget;
  if (target < 0 || target > 9) {
    t.stateFlags &= ~FPS_ST_SWITCHING;
    return true;
  }
  if (validWeapon(t.weapon) != BINOCS) {
    fpFPSStopWeaponAnimations();
    fpFPSDetachWeapon(t.weapon);
  }
  const int w = validWeapon(d.slotWeapons[target]);
  if (w == BINOCS) {
    if (const fpFPSBody* body = fpFPSLocalBody(); body && body->heading) *body->heading += jump() * 3.14159265 / 180.0;
    t.aimPitch += jump();
    for (int& sw : t.drawSwitches) sw = 0;
    t.weapon = w;
    d.previousSlot = d.currentSlot;
    d.currentSlot = target;
    d.switchTarget = -1;
  } else {
    t.currentWeaponInstance = fpFPSSlotInstance(target);
    d.switchTarget = -1;
    d.previousSlot = d.currentSlot;
    t.weapon = w;
    d.currentSlot = target;
    fpFPSRefillClip(target, nullptr, -1);
    fpFPSSwitchModels(w);
    for (int& sw : t.drawSwitches) sw = 1;
    fpFPSSetupWeaponSight(w);
    if (!fpFPSAttachWeapon(w) && fpFPSCurrentModels.weapon) {
      // A model that will not hang on the arms: the switch is tried again next frame.
      d.switchTarget = target;
      return false;
    }
    t.throwStart = 0.0;
    lessonPost(TUT_EVENT_WEAPON_SWITCH, {dataOf(w).weaponType, w});
  }
  fpFPSPlayWeaponAnimation(validWeapon(t.weapon), t.weaponState, -1.0f, -1.0f);
  t.stateFlags &= ~FPS_ST_SWITCHING;
  std::printf("[fpFPSWeaponFrame] weapon %d in hand from slot %d\n", validWeapon(t.weapon), d.currentSlot);
  return true;
}

// Step 22: what a finished reload, recycle or throw leads to; true when the state stays.
// Moves the weapon to another reload state and plays it.
void playState(int state) {
  fpFPSTrooperState& t = trooper();
  fpFPSStopWeaponAnimations();
  fpFPSPlayWeaponAnimation(validWeapon(t.weapon), state, -1.0f, -1.0f);
  t.weaponState = state;
}

bool finishAnimation(int* state) {
  fpFPSTrooperState& t = trooper();
  fpFPSWeaponData& w = currentData();
  weapWeapon* instance = currentInstance();
  const int ws = t.weaponState;
  const int weapon = validWeapon(t.weapon);
  if (!isOneOf(ws, {RELOAD, RECYCLE, RELOAD2, RELOAD3, THROW, DEPLOYED_RELOAD})) return false;
  const int type = w.weaponType;
  const double now = nowSeconds();
  if ((type == FPS_WEAPONTYPE_SATCHEL || type == FPS_WEAPONTYPE_GRENADE) && ws != THROW) {
    // The next charge is in hand once the throw's delay has passed (then ordinary handling goes on).
    if (instance && instance->nextFireTime != 0.0 && now - instance->nextFireTime <= w.fireDelay) return true;
    if (instance) instance->nextFireTime = 0.0;
    t.drawSwitches[1] = w.clipBullets > 0 ? 1 : 0;
    t.stateFlags &= ~FPS_ST_RELOADING;
    *state = IDLE;
    return false;
  }
  if (type == FPS_WEAPONTYPE_GRENADE) {
    // The next grenade comes to hand once this one has left it, however short the throw's
    // animation is (none at all without first-person models).
    if (animationComplete() && !(t.stateFlags & FPS_ST_RELEASE_WAIT)) fpFPSRequestReload();
    return true;
  }
  if (type == FPS_WEAPONTYPE_LTMORTAR) return true;
  // Revolvers and the breech-loaded rifle grenades load a round at a time.
  const bool roundByRound = type == FPS_WEAPONTYPE_REVOLVER || weapon == RG_VB || weapon == LEBELMLE;
  if (roundByRound && isOneOf(ws, {RELOAD, RELOAD2, RELOAD3})) {
    if (!animationComplete()) return true;
    const int slot = fpFPSGetSelectedAmmoSlot();
    const int spare = instance ? instance->roundsLoaded[slot] : 0;
    const int capacity = instance && instance->type ? instance->type->NumRoundsInClip : 0;
    const int target = spare < 0 ? capacity : std::min(capacity, spare);
    if (ws == RELOAD) {
      playState(w.clipBullets < target ? RELOAD2 : RELOAD3);
      return true;
    }
    if (ws == RELOAD2) {
      if (spare == -1) {
        w.clipBullets = capacity;
      } else {
        ++w.clipBullets;
      }
      playState(w.clipBullets < target ? RELOAD2 : RELOAD3);
      return true;
    }
    // The last one in: ordinary handling goes on (the state would otherwise stay in RELOAD3).
    if (instance) instance->nextFireTime = 0.0;
    t.stateFlags &= ~FPS_ST_RELOADING;
  }
  if ((gameloopTime - fpFPSTrooper.lastShotTime) > 500) t.drawSwitches[0] = 1;
  if (!animationComplete()) return true;
  t.stateFlags &= ~(FPS_ST_RECYCLE | FPS_ST_RELOADING);
  if ((ws == RELOAD || ws == DEPLOYED_RELOAD) && instance) instance->nextFireTime = 0.0;
  if (ws == DEPLOYED_RELOAD && w.weaponType == FPS_WEAPONTYPE_RIFLE && w.auxFitted && (t.stateFlags & FPS_ST_DEPLOYED))
    w.auxAltConnect = 1;
  if (weapon == BOYSMK1) {
    fpFPSDetachWeapon(weapon);
    fpFPSAttachWeapon(weapon);
  }
  *state = IDLE;
  return false;
}

// Step 27: the state of ordinary handling by the pose, move, aim and fire bits.
int ordinaryState() {
  fpFPSTrooperState& t = trooper();
  fpFPSTrooperData& d = fpFPSTrooper;
  const fpFPSWeaponData& w = currentData();
  weapWeapon* instance = currentInstance();
  uint32_t& s = t.stateFlags;
  const int type = w.weaponType;
  if ((type == FPS_WEAPONTYPE_AUTO_PISTOL || type == FPS_WEAPONTYPE_REVOLVER) && instance &&
      instance->nextFireTime > nowSeconds())
    s &= ~FPS_ST_FIRE;
  if (w.clipBullets == 0 && !w.auxFitted && validWeapon(t.weapon) != BINOCS) {
    if ((t.controlWord & FPS_CW_FIRE) && named(w.dryFireSound) &&
        nowSeconds() - d.lastFireTime / 1000.0 > w.dryFireSoundLength) {
      fpFPSPlayBodySound(w.dryFireSound);
      d.lastFireTime = gameloopTime;
    }
    t.controlWord &= ~FPS_CW_FIRE;
    s &= ~FPS_ST_FIRE;
  }
  if (s & kRelaxClearMask) s &= ~FPS_ST_RELAXED;
  if (s & FPS_ST_SWIMMING) s |= FPS_ST_RELAXED;
  if ((s & FPS_ST_RECYCLE) && !(t.controlWord & FPS_CW_FIRE)) {
    const bool riseHolds = (w.flags & FPS_WEAPFLAG_RISE_STOPS_RELOAD) && d.muzzleRiseAccumulators[0] > 0.0f;
    const bool tooSoon = w.delayAfterFire > 0.0f && (gameloopTime - d.lastShotTime) / 1000.0 < w.delayAfterFire;
    if (!riseHolds && !tooSoon) {
      s &= ~FPS_ST_RECYCLE;
      if (w.clipBullets > 0) {
        fpFPSBeginRecycle();
        return RECYCLE;
      }
      if (d.autoreload) fpFPSRequestReload();
    }
  }
  if (d.parachuteOpen) return LOWER;
  if (type == FPS_WEAPONTYPE_GRENADE && (s & FPS_ST_RELEASE_WAIT)) return THROW;
  if (s & FPS_ST_RELAXED) return LOWER;
  if ((s & FPS_ST_FIRE) && !fpFPSCanFire()) s &= ~FPS_ST_FIRE;

  const bool fire = s & FPS_ST_FIRE, aim = s & FPS_ST_AIM;
  const bool still = s & FPS_ST_STILL, fwdBack = s & (FPS_ST_FORWARD | FPS_ST_BACKWARD);
  const bool strafing = s & (FPS_ST_STRAFE_LEFT | FPS_ST_STRAFE_RIGHT);
  const bool standing = s & FPS_ST_STAND, crouched = s & FPS_ST_CROUCH, prone = s & FPS_ST_PRONE;
  if (fire && (still || fwdBack)) {
    if (aim || prone) return AIM_FIRE;
    if (standing) return STAND_FIRE;
    if (crouched) return CROUCH_FIRE;
  }
  if (aim && (standing || crouched) && (still || fwdBack)) return AIM;
  if (prone && still) {
    if (strafing) {
      s &= ~FPS_ST_AIM;
      return CRAWL;
    }
    if (aim) return AIM;
    return (w.sightFlags & 0x1) ? IDLE : AIM;
  }
  if (crouched && still) return KNEEL;
  if (crouched && fwdBack) return CREEP;
  if (standing && fwdBack) return TROT;
  if ((s & FPS_ST_SPRINT) && (standing || crouched)) {
    if (!isOneOf(type, {FPS_WEAPONTYPE_LMG, FPS_WEAPONTYPE_ATR, FPS_WEAPONTYPE_LTMORTAR})) s |= FPS_ST_REST_FOUND;
    return SPRINT;
  }
  if (prone && fwdBack) {
    s |= FPS_ST_REST_FOUND;
    return CRAWL;
  }
  return IDLE;
}

// Step 28: the wind-up of a throw.
int windUp() {
  fpFPSTrooperState& t = trooper();
  const fpFPSWeaponData& w = currentData();
  const double elapsed = nowSeconds() - t.throwStart;
  switch (w.weaponType) {
    case FPS_WEAPONTYPE_SATCHEL:
      if (elapsed > w.fireDelay) t.stateFlags &= ~FPS_ST_WINDUP;
      break;
    case FPS_WEAPONTYPE_GRENADE:
      if (!(t.controlWord & FPS_CW_FIRE) || elapsed > w.fireDelay)
        t.stateFlags = (t.stateFlags & ~FPS_ST_WINDUP) | FPS_ST_RELEASE_WAIT;
      break;
    case FPS_WEAPONTYPE_LTMORTAR:
      if (elapsed > w.fireDelay) {
        t.stateFlags = (t.stateFlags & ~FPS_ST_WINDUP) | FPS_ST_RELEASE_WAIT;
        t.throwStart = 0.0;
      }
      break;
    case FPS_WEAPONTYPE_KNIFE:
      if (elapsed > w.fireDelay) t.stateFlags = (t.stateFlags & ~FPS_ST_WINDUP) | FPS_ST_RELEASE_WAIT;
      break;
    default: break;
  }
  return t.weaponState;
}

}  // namespace

int fpFPSSelectWeaponState() {
  fpFPSTrooperState& t = trooper();
  fpFPSTrooperData& d = fpFPSTrooper;
  fpFPSWeaponData& w = currentData();
  uint32_t& s = t.stateFlags;
  // 1-3. Old offers, leaning, suppressed aim.
  if (t.resupplyTarget != 0 && gameloopTime - t.resupplyTargetTime > kResupplyOfferMs) t.resupplyTarget = 0;
  if (s & kNoLeanMask) {
    t.controlWord &= ~(FPS_CW_LEAN_LEFT | FPS_CW_LEAN_RIGHT);
    t.auxFlags &= ~(FPS_AUX_LEAN_LEFT | FPS_AUX_LEAN_RIGHT);
  }
  if (w.suppressAim) s &= ~FPS_ST_AIM;
  // 4. Emotes.
  fpFPSEndEmote();
  if ((s & FPS_ST_EMOTE) && t.emoteKind == 2) return LOWER;
  // 5. Free fall.
  if (d.freeFall) {
    s |= FPS_ST_LOCKED | FPS_ST_REST_FOUND;
    return LOWER;
  }
  // 6. Binoculars go away when the soldier moves.
  if (validWeapon(t.weapon) == BINOCS && d.pendingSlot < 0 && moving(s)) {
    s &= ~FPS_ST_RELAXED;
    if (!(s & FPS_ST_SWITCHING)) fpFPSSelectSlot(d.previousSlot, 1);
  }
  // 7. The thrown mark lasts a second.
  if ((s & FPS_ST_THROWN) && nowSeconds() - t.grenadeThrowStart > 1.0) s &= ~FPS_ST_THROWN;
  // 8. The rest of a deployed weapon.
  fpFPSDeployRestStep();
  // 9. Transitions and wind-ups hold the look.
  if (s & FPS_ST_DEPLOYING) s &= ~(FPS_ST_AIM | FPS_ST_LOOK_LEFT | FPS_ST_LOOK_RIGHT);
  if (s & FPS_ST_WINDUP) s &= ~(FPS_ST_LOOK_LEFT | FPS_ST_LOOK_RIGHT);
  // 10. A satchel being placed on the run.
  if (w.weaponType == FPS_WEAPONTYPE_SATCHEL && (s & FPS_ST_RELOADING) && (s & FPS_ST_SPRINT) && !(s & FPS_ST_PRONE))
    return t.weaponState;
  // 11. No sprint while busy.
  if ((s & FPS_ST_SPRINT) && (s & (FPS_ST_RELOADING | FPS_ST_EMOTE | FPS_ST_DEPLOYING | FPS_ST_SWITCHING | FPS_ST_DEAD)))
    s = (s & ~(FPS_ST_SPRINT | FPS_ST_REST_FOUND)) | FPS_ST_FORWARD;
  // 12. A swimmer lies in the water with his weapon slung.
  if ((s & FPS_ST_SWIMMING) && !(s & FPS_ST_RIDING)) {
    s = (s & ~(FPS_ST_STAND | FPS_ST_CROUCH | FPS_ST_AIM)) | FPS_ST_PRONE | FPS_ST_RELAXED;
    if (s & FPS_ST_SPRINT) s = (s & ~(FPS_ST_SPRINT | FPS_ST_REST_FOUND)) | FPS_ST_FORWARD;
    t.controlWord = (t.controlWord | FPS_CW_PRONE) & ~FPS_CW_CROUCH;
  }
  // 13. Stance.
  settlePose();
  // 14. A selection that waited.
  if (d.pendingSlot >= 0 && fpFPSCanSelectSlot(d.pendingSlot)) {
    fpFPSSelectSlot(d.pendingSlot, 0);
    return t.weaponState;
  }
  // 15. Sprinting costs stamina.
  if (s & FPS_ST_SPRINT) {
    const float need = t.weaponState == SPRINT ? d.sprintKeepLevel : d.sprintStartLevel;
    if (atpLevel() < need) {
      s = (s & ~FPS_ST_SPRINT) | FPS_ST_FORWARD;
      if (t.weaponState == SPRINT) s &= ~FPS_ST_REST_FOUND;
    } else {
      s &= ~FPS_ST_AIM;
    }
  }
  // 16. Throwing prone, or a mortar on its plate, holds the soldier still.
  if (((s & FPS_ST_PRONE) && (s & (FPS_ST_FIRE | FPS_ST_WINDUP)) && w.weaponType == FPS_WEAPONTYPE_GRENADE) ||
      ((s & FPS_ST_DEPLOYED) && (w.flags & FPS_WEAPFLAG_STATIC_DEPLOY)))
    s = (s & ~(FPS_ST_FORWARD | FPS_ST_BACKWARD | FPS_ST_STRAFE_LEFT | FPS_ST_STRAFE_RIGHT)) | FPS_ST_STILL;
  // 17. Where the soldier cannot aim.
  if ((s & FPS_ST_PRONE) && moving(s)) s &= ~FPS_ST_AIM;
  if (w.weaponType != FPS_WEAPONTYPE_LMG) {
    if (s & (FPS_ST_LOOK_LEFT | FPS_ST_LOOK_RIGHT | FPS_ST_BACKWARD)) s &= ~FPS_ST_AIM;
    if ((s & FPS_ST_AIM) && (s & FPS_ST_FORWARD)) s |= FPS_ST_WALKING;
  }
  if (w.weaponType == FPS_WEAPONTYPE_SATCHEL || w.weaponType == FPS_WEAPONTYPE_GRENADE) s &= ~FPS_ST_AIM;
  if (s & FPS_ST_RELOADING) s &= ~FPS_ST_AIM;
  if ((w.sightFlags & 0x1) && moving(s)) s &= ~FPS_ST_AIM;
  if (w.weaponType == FPS_WEAPONTYPE_RIFLE && w.auxFitted) s &= ~FPS_ST_AIM;
  if (w.weaponType == FPS_WEAPONTYPE_LMG && (s & FPS_ST_AIM)) {
    t.controlWord &= ~(FPS_CW_LEAN_LEFT | FPS_CW_LEAN_RIGHT);
    t.auxFlags &= ~(FPS_AUX_LEAN_LEFT | FPS_AUX_LEAN_RIGHT);
  }
  // 18. The selection cursor settles a second after its last step.
  if (d.selectionTime != 0.0 && nowSeconds() - d.selectionTime > 1.0) {
    if (d.selectionCursor != d.currentSlot) fpFPSSelectSlot(d.selectionCursor, 0);
    d.selectionTime = 0.0;
  }
  // 19. Field of view.
  if (!fpFPSIsOwnModelVisible()) chooseFieldOfView();
  // 20. A reload that waits for the fire delay.
  if (t.auxFlags & FPS_AUX_RELOAD_WAIT) {
    fpFPSStartReload();
    if (t.auxFlags & FPS_AUX_RELOAD_WAIT) return t.weaponState;
  }
  // 21. A switch under way.
  if (s & FPS_ST_SWITCHING) {
    completeSwitch();
    return t.weaponState;
  }
  // 22. The end of reloads, recycles and throws.
  int next = t.weaponState;
  if (finishAnimation(&next)) return t.weaponState;
  // 23. Single-shot fire animations play to their end.
  if (isOneOf(t.weaponState, {STAND_FIRE, CROUCH_FIRE, AIM_FIRE, PRONE_FIRE}) &&
      !isOneOf(w.weaponType, {FPS_WEAPONTYPE_SMG, FPS_WEAPONTYPE_SATCHEL, FPS_WEAPONTYPE_KNIFE, FPS_WEAPONTYPE_LMG}) &&
      !animationComplete())
    return t.weaponState;
  // 24-26. Deploying and undeploying.
  if (t.deployRequest) {
    t.deployRequest = 0;
    if (!w.auxFitted) {
      s |= FPS_ST_DEPLOYING;
      fpFPSCupStateStart = float(nowSeconds());
      fpFPSPlayBodySound(w.deploySound);
      return DEPLOYING;
    }
  }
  if (t.undeployRequest) {
    t.undeployRequest = 0;
    s |= FPS_ST_DEPLOYING;
    fpFPSCupStateStart = float(nowSeconds());
    fpFPSPlayBodySound(w.undeploySound);
    return UNDEPLOYING;
  }
  if (s & FPS_ST_DEPLOYING) {
    if (!animationComplete()) return t.weaponState;
    s &= ~FPS_ST_DEPLOYING;
    if (t.weaponState == UNDEPLOYING) {
      s &= ~FPS_ST_DEPLOYED;
      if (s & FPS_ST_RECYCLE) {
        fpFPSRequestReload();
        return t.weaponState;
      }
    }
  }
  // 27-28.
  if (s & FPS_ST_WINDUP) return windUp();
  return ordinaryState();
}

int fpFPSWeaponFrame() {
  fpFPSTrooperState& t = trooper();
  fpFPSDeriveStateFlags();
  int s = fpFPSSelectWeaponState();
  fpFPSAdjustWeaponState(&s);
  if (s == t.weaponState) return 1;
  fpFPSStopWeaponAnimations();
  // A failed start keeps the old state: it is tried again next frame, and the frame goes on.
  if (!fpFPSPlayWeaponAnimation(validWeapon(t.weapon), s, -1.0f, -1.0f)) {
    std::printf("fpFPSWeaponFrame: animation %d of weapon %d did not start\n", s, t.weapon);
    return 1;
  }
  t.weaponState = s;
  return 1;
}

int fpFPSFireReady() {
  if (!fpFPSCanFire()) return 0;
  fpFPSTrooperState& t = trooper();
  const fpFPSWeaponData& w = currentData();
  const uint32_t s = t.stateFlags;
  switch (w.weaponType) {
    case FPS_WEAPONTYPE_GRENADE:
      if (!(s & FPS_ST_RELEASE_WAIT)) return 0;
      // The throw's delay runs from the first frame that sees the release, in the throw's own
      // state too: a release that the state selection turned into the throw at once would
      // otherwise never leave the hand.
      if (t.weaponState != RELOAD && releaseTime == 0.0) releaseTime = gameloopTime;
      if (releaseTime != 0.0 && gameloopTime > releaseTime + w.grenadeDelayTime) {
        releaseTime = 0.0;
        t.stateFlags &= ~FPS_ST_RELEASE_WAIT;
        return 1;
      }
      return 0;
    case FPS_WEAPONTYPE_KNIFE:
    case FPS_WEAPONTYPE_LTMORTAR:
      if (!(s & FPS_ST_RELEASE_WAIT)) return 0;
      t.stateFlags &= ~FPS_ST_RELEASE_WAIT;
      return 1;
    case FPS_WEAPONTYPE_SATCHEL: return (s & FPS_ST_FIRE) && !moving(s) ? 1 : 0;
    default: return (s & FPS_ST_FIRE) ? 1 : 0;
  }
}

namespace {

void stopBurst() {
  if (burstSound > 0) fxSoundStop(burstSound);
  burstSound = 0;
}

// The weapon row's sound name of the body's vehicle type, or null.
const char* rowSound(const vehVehicle* vehicle, int row) {
  if (!vehicle || !vehicle->type || row < 0 || row >= VEH_MAX_MOUNTS) return nullptr;
  const vehType* type = vehicle->type;
  const int loadout = vehicle->loadout >= 0 && vehicle->loadout < VEH_MAX_LOADOUTS ? vehicle->loadout : 0;
  const int sound = type->Loadouts[loadout].MountSound[row];
  if (sound < 1 || sound > VEH_MAX_LOADOUT_SOUNDS) return nullptr;
  return type->LoadoutSounds[sound - 1][0] ? type->LoadoutSounds[sound - 1] : nullptr;
}

// The muzzle of the body's weapon: its frame turned by the body's heading into world axes (rows:
// the forward axis in the second, no translation) and its point's offset from the body (world
// axes, metres).
void muzzleInWorld(const fpFPSBody* body, float frame[16], double offset[3]) {
  float muzzle[16];
  fpFPSGetMuzzleFrame(body->model, muzzle);
  const double h = body->heading ? *body->heading : 0.0;
  float turn[16];
  fpMakeRotationMatrix(2, h * 180.0 / 3.1415927410125732, turn);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double v = 0.0;
      for (int k = 0; k < 3; ++k) v += double(turn[c * 4 + k]) * muzzle[k * 4 + r];
      frame[r * 4 + c] = float(v);
    }
  frame[3] = frame[7] = frame[11] = 0.0f;
  frame[12] = frame[13] = frame[14] = 0.0f;
  frame[15] = 1.0f;
  const double mx = muzzle[3], my = muzzle[7], mz = muzzle[11];
  offset[0] = mx * std::cos(h) - my * std::sin(h);
  offset[1] = my * std::cos(h) + mx * std::sin(h);
  offset[2] = mz;
}

}  // namespace

int fpFPSGetFirePoint(const vehVehicle* owner, float out[16]) {
  const fpFPSBody* body = fpFPSLocalBody();
  if (!out || !owner || !body || !body->position || owner != body->vehicle) return 0;
  double offset[3];
  muzzleInWorld(body, out, offset);
  for (int k = 0; k < 3; ++k) out[12 + k] = float(offset[k]);
  return 1;
}

int fpFPSFireStep(mlVEHICLE* model) {
  fpFPSTrooperState& t = trooper();
  const fpFPSBody* body = fpFPSLocalBody();
  const double dt = lastFireStep < 0 ? 0.0 : (gameloopTime - lastFireStep) / 1000.0;
  lastFireStep = gameloopTime;
  int mode = 0;
  weapWeapon* instance = currentInstance();
  if (!body || !body->position || !instance) return 1;
  if (!fpFPSFireReady()) {
    stopBurst();
    return 1;
  }
  // 1. The muzzle in the world: its frame turned by the body's heading, its point added.
  float frame[16];
  double offset[3];
  muzzleInWorld(body, frame, offset);
  const WorldPosition_m at{body->position[0] + offset[0], body->position[1] + offset[1], body->position[2] + offset[2]};
  // 2. The ammunition box and the repair kit are used, not fired.
  const int weapon = validWeapon(t.weapon);
  const double muzzlePoint[3] = {at.x, at.y, at.z};
  if (weapon == AMMO) {
    if (t.resupplyTarget == 0) fpFPSResupplyTest(model, muzzlePoint, frame);
    return 1;
  }
  if (weapon == BRIDGE_REPAIR) {
    fpFPSBridgeRepair(model, muzzlePoint, frame);
    return 1;
  }
  // 3. Fire.
  const double velocity[3] = {0.0, 0.0, 0.0};
  double recoil[3] = {0.0, 0.0, 0.0};
  const int16_t before = instance->roundsLoaded[fpFPSGetSelectedAmmoSlot()];
  weapWeaponUpdate(recoil, instance, &at, velocity, frame, dt, nowSeconds(), 1, 0, 0x40084, body->model, nullptr,
                   nullptr, body->vehicle);
  const int16_t after = instance->roundsLoaded[fpFPSGetSelectedAmmoSlot()];
  const bool fired = recoil[0] * recoil[0] + recoil[1] * recoil[1] + recoil[2] * recoil[2] > 0.00001 || after != before;
  const bool burst = instance->type && instance->type->FireType == 3;
  if (fired) {
    // The bore's rise over the horizontal (before the round's own dispersion): the sight's range
    // shows in it.
    const WorldPosition_m axis{0.0, 1.0, 0.0};
    WorldPosition_m bore{};
    mathRotateWorldPos(&bore, &axis, frame);
    std::printf("fpFPSFireStep: weapon %d fired, %d left in slot %d, the bore %.3f degrees up\n", weapon, int(after),
                fpFPSGetSelectedAmmoSlot(), std::asin(std::clamp(bore.z, -1.0, 1.0)) * 57.29578);
    const char* sound = rowSound(body->vehicle, fpFPSTrooper.currentSlot);
    if (sound && !(burst && burstSound > 0)) {
      const double p[3] = {at.x, at.y, at.z};
      const int slot = fpPlayLoudSoundAt(sound, 8, burst ? 201 : 200, p, body->model);
      if (burst) burstSound = slot > 0 ? slot : 0;
    }
    mode = burst ? 201 : 200;
  } else if (burst && after == 0) {
    stopBurst();
  }
  if (burst && weapIsReloading(instance, nowSeconds())) {
    if (burstSound > 0) fxSoundSetMaxPlayTime(burstSound, 1);  // the loop ends at its next pass
    burstSound = 0;
  }
  if (currentData().weaponType == FPS_WEAPONTYPE_LTMORTAR) {
    crewService().cameraShake(0.01f);
    t.shakeEnd = gameloopTime + 300;
  }
  return 1 | (mode << 16);
}

void fpFPSStopBurstSound() { stopBurst(); }
