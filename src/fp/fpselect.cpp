// First-person weapon animation and weapon selection: the player that starts a state's animations
// on the four first-person controls, the adjustment of the weapon frame's state to the weapon and
// the soldier, slot selection with its refusal rules, and the step after every shot.
#include <cmath>
#include <cstdio>
#include <random>

#include "app/core/frameclock.h"
#include "app/core/lessonsink.h"
#include "fp/fp.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "gr2/gr2layer.h"
#include "weap/weap.h"
#include "fp/fplocal.h"
#include "veh/crewservice.h"
#include "fx/fx.h"

// Plays the first-person weapon animations, decides which loadout slot may come up, and applies
// what a shot does to clip, aim and soldier. A requested state can be fitted to the weapon by
// fpFPSAdjustWeaponState; fpFPSPlayWeaponAnimation then stops what ran before, lets chooseTiming
// pick times and side effects, and starts the clip, weapon, arms and auxiliary models.
// fpFPSSelectSlot asks fpFPSCanSelectSlot, starts the lowering and leaves the wanted slot in
// switchTarget; currentSlot does not change here. The soldier's flags and timers in
// fpFPSLocalTrooper tie these steps together.
fpFPSModelSet fpFPSCurrentModels{};
// Indexed by the k...Control values below, in step with weaponAnimations; null where nothing
// plays.
gr2Control* fpFPSWeaponControls[4] = {};
using namespace fplocal;

namespace {
// The animation record each weapon control plays, freed with the control.
gr2Animation* weaponAnimations[4] = {};
}  // namespace
// Frame-clock seconds at which the last LOWER animation was started.
double fpFPSLowerStartTime = 0.0;
// Frame-clock seconds from which fpFPSAdjustWeaponState measures the fitting and removal of the
// rifle's cup.
float fpFPSCupStateStart = 0.0f;

namespace {

enum { kClipControl = 0, kWeaponControl = 1, kArmsControl = 2, kAuxControl = 3 };

// Set back to 1 at the start of each fpFPSPlayWeaponAnimation; chooseTiming lowers it for some
// sprints.
float speedFactor = 1.0f;
// One generator serves both the knife's choice of swing and the recoil, so each use moves the
// other's sequence on. The fixed seed repeats the sequence in every run.
std::minstd_rand recoilRandom(1);

int slotWeapon(int slot) { return slot >= 0 && slot < kSlots ? validWeapon(fpFPSTrooper.slotWeapons[slot]) : NO_WEAPON; }
bool hasRoundsLeft(const weapWeapon* w) { return w && !fpFPSIsWeaponEmpty(w); }
bool isFireState(int s) { return isOneOf(s, {STAND_FIRE, CROUCH_FIRE, AIM_FIRE, PRONE_FIRE, DEPLOYED_FIRE}); }
bool standingStill() {
  return trooper().forwardSpeed == 0.0f && trooper().lateralSpeed == 0.0f;
}

// Wind-up of a throw: the first fire state winds up, the next one lets go.
void toggleWindUp() {
  // The second call only zeroes throwStart; the wind-up bit stays set, and while it is set
  // fpFPSCanSelectSlot refuses a change of weapon.
  fpFPSTrooperState& t = trooper();
  if (!(t.stateFlags & FPS_ST_WINDUP)) {
    t.stateFlags |= FPS_ST_WINDUP;
    t.throwStart = nowSeconds();
  } else {
    t.throwStart = 0.0;
  }
}

void start(int index, gr2Model* model, const char* name, int loops, float easeIn, float easeOut, float speed) {
  if (!model || !named(name)) return;
  gr2Animation* animation = gr2LoadAnimation(name, 1);
  gr2Control* control = gr2PlayAnimation(model, animation);
  // Without a control nothing would ever free the fresh record, so it is freed here and the index
  // keeps what it had.
  if (!control) {
    if (animation) gr2FreeAnimation(animation);
    return;
  }
  gr2ControlSetLoopCount(control, loops);
  // An ease-in of 0 is not passed on, so the control keeps the one it was created with.
  if (easeIn > 0.0f) gr2ControlSetEaseInDuration(control, easeIn);
  gr2ControlSetEaseOutDuration(control, easeOut);
  gr2ControlSetSpeed(control, speed);
  // The control goes before the record it plays.
  if (fpFPSWeaponControls[index]) gr2ReleaseControl(fpFPSWeaponControls[index]);
  if (weaponAnimations[index]) gr2FreeAnimation(weaponAnimations[index]);
  fpFPSWeaponControls[index] = control;
  weaponAnimations[index] = animation;
}

// Ease-out stands first: {0.1f, 0.3f, 0} fades out in 0.1 s and in over 0.3 s.
struct Timing {
  float easeOut, easeIn;
  int loops;
};

// The ease times and loop count of a state, with the state's side effects; the state may change
// (a knife swing is picked at random).
Timing chooseTiming(int w, int* state) {
  fpFPSTrooperState& t = trooper();
  const fpFPSWeaponData& d = fpFPSWeaponDataTable[w];
  const int type = d.weaponType;
  const int s = *state;
  const bool rgRifle = w == RG_VB || w == LEBELMLE;
  if (s == LOWER) {
    fpFPSLowerStartTime = nowSeconds();
    // fpFPSSelectSlot sets the switching bit before it plays LOWER, which is what earns the
    // shorter fade-out here.
    return (t.stateFlags & FPS_ST_SWITCHING) ? Timing{0.1f, 0.3f, 0} : Timing{0.3f, 0.3f, 0};
  }
  if (isOneOf(s, {RELOAD, RECYCLE, RELOAD2, RELOAD3, THROW, DEPLOYING, UNDEPLOYING, DEPLOYED_RELOAD})) {
    if (type == FPS_WEAPONTYPE_SATCHEL) {
      t.drawSwitches[1] = 0;
      return {0.0f, 1.0f, 0};
    }
    // RELOAD, RELOAD2 and RELOAD3 follow one another as one motion: only the first is given an
    // ease-in and the middle one has no ease-out.
    if (rgRifle && s == RELOAD2) {
      fpFPSPlayBodySound(d.reload2Sound);
      return {0.0f, 0.0f, 1};
    }
    if (rgRifle && s == RELOAD3) {
      fpFPSPlayBodySound(d.reload3Sound);
      return {0.3f, 0.0f, 1};
    }
    if (rgRifle && s == RELOAD) return {0.3f, 0.2f, 1};
    // This has to precede the next test, which would start the throw clock for a mere reload.
    if (type == FPS_WEAPONTYPE_GRENADE && s == RELOAD) return {0.3f, 0.2f, 0};
    if (type == FPS_WEAPONTYPE_GRENADE) {
      t.grenadeThrowStart = nowSeconds();
      return {0.3f, 0.2f, 1};
    }
    // The tiny ease-in passes the "above 0" test in start and so is really set; a plain 0 would
    // leave the control's own.
    if (w == BOYSMK1 && s == RECYCLE) return {0.3f, 0.0001f, 1};
    if (type == FPS_WEAPONTYPE_REVOLVER && s == RELOAD2) {
      fpFPSPlayBodySound(currentData().reload2Sound);
      return {0.0f, 0.0f, 1};
    }
    if (type == FPS_WEAPONTYPE_REVOLVER && s == RELOAD3) {
      fpFPSPlayBodySound(currentData().reload3Sound);
      return {0.3f, 0.0f, 1};
    }
    if (type == FPS_WEAPONTYPE_REVOLVER) return {0.3f, 0.2f, 1};
    return {0.3f, 0.3f, 1};
  }
  // Types not named here sprint at factor 1.0. At 0.005 the mortar's animation all but stands
  // still.
  if (s == SPRINT) {
    if (type == FPS_WEAPONTYPE_ATR || type == FPS_WEAPONTYPE_LMG) speedFactor = 0.8f;
    else if (isOneOf(type, {FPS_WEAPONTYPE_AUTO_PISTOL, FPS_WEAPONTYPE_GRENADE, FPS_WEAPONTYPE_REVOLVER,
                            FPS_WEAPONTYPE_KNIFE, FPS_WEAPONTYPE_SATCHEL}))
      speedFactor = 0.7f;
    else if (type == FPS_WEAPONTYPE_LTMORTAR) speedFactor = 0.005f;
    return {0.3f, 0.2f, 0};
  }
  if (!isFireState(s)) return {0.3f, 0.2f, 0};

  switch (type) {
    case FPS_WEAPONTYPE_SMG:
    case FPS_WEAPONTYPE_LMG: return {0.2f, 0.0f, 0};
    case FPS_WEAPONTYPE_SATCHEL: toggleWindUp(); return {0.3f, 0.2f, 0};
    case FPS_WEAPONTYPE_GRENADE: toggleWindUp(); return {0.3f, 0.2f, 1};
    case FPS_WEAPONTYPE_LTMORTAR:
      // The first fire state drops the round: the mesh of the chosen kind is shown (slot 0, or no
      // instance, is lmortar_he) and the clock starts. With the wind-up bit already set only the
      // clock is cleared.
      if (s == DEPLOYED_FIRE && !(t.stateFlags & FPS_ST_WINDUP)) {
        const weapWeapon* instance = currentInstance();
        const bool he = !instance || instance->currentSlot == 0;
        gr2SetMeshVisible(fpFPSCurrentModels.weapon, "lmortar_he", he);
        gr2SetMeshVisible(fpFPSCurrentModels.weapon, "lmortar_smk", !he);
        t.stateFlags |= FPS_ST_WINDUP;
        t.throwStart = nowSeconds();
        fpFPSPlayBodySound(d.reloadSound);
      } else {
        t.throwStart = 0.0;
      }
      return {0.3f, 0.2f, 1};
    case FPS_WEAPONTYPE_KNIFE: {
      toggleWindUp();
      t.stateFlags |= FPS_ST_THROWN;
      // 0 keeps the requested swing, 1 and 2 borrow the CROUCH_FIRE and PRONE_FIRE animations. The
      // caller looks the names up with the changed state.
      const int pick = int(recoilRandom() % 3);
      if (pick == 1) *state = CROUCH_FIRE;
      if (pick == 2) *state = PRONE_FIRE;
      return {0.3f, 0.2f, 1};
    }
    case FPS_WEAPONTYPE_RIFLE:
    case FPS_WEAPONTYPE_AUTO_PISTOL: return {0.2f, 0.0f, 1};
    case FPS_WEAPONTYPE_REVOLVER: return {0.01f, 0.1f, 1};
    default: return {0.3f, 0.2f, 1};
  }
}

// The satchel's, grenade's and knife's states: those in the set stay, the two standing-fire
// variants become STAND_FIRE, the rest IDLE.
void keepThrowStates(int* s, uint32_t keep) {
  // Bit n of keep stands for state n: state 5 tests 0x20. The range check keeps the shift within
  // 32 bits.
  if (*s >= 0 && *s < 32 && (keep & (1u << *s))) return;
  *s = (*s == CROUCH_FIRE || *s == AIM_FIRE) ? STAND_FIRE : IDLE;
}

// In [0, 1), so that minus 0.5 it scatters evenly about zero.
double recoilUniform() { return double(recoilRandom() - recoilRandom.min()) / (double(recoilRandom.max() - recoilRandom.min()) + 1.0); }

}  // namespace

// The factor of the state last played, without the extra 1.75 a light machine gun's deployment
// gets.
float fpFPSAnimationSpeed() { return speedFactor; }

int fpFPSStopWeaponAnimations() {
  for (int i = 0; i < 4; ++i) {
    // Control first, then its record; the cleared pointers make a repeated call harmless.
    if (fpFPSWeaponControls[i]) gr2ReleaseControl(fpFPSWeaponControls[i]);
    fpFPSWeaponControls[i] = nullptr;
    if (weaponAnimations[i]) gr2FreeAnimation(weaponAnimations[i]);
    weaponAnimations[i] = nullptr;
  }
  return 1;
}

int fpFPSPlayWeaponAnimation(int w, int s, float easeIn, float easeOut) {
  speedFactor = 1.0f;
  fpFPSStopWeaponAnimations();
  // A weapon or state outside the tables just stops the running animations. The check must precede
  // chooseTiming, which indexes the weapon table unchecked.
  if (w < 0 || w >= NUM_WEAPONS || s < 0 || s >= NUM_WEAP_STATES) return 1;
  // Posted before chooseTiming, so a lesson sees the requested state and not the swing picked for
  // a knife.
  lessonPost(TUT_EVENT_STATE_TROOP, {w, s});
  Timing timing = chooseTiming(w, &s);
  // A negative ease time means "keep the chosen one"; fpFPSSetRiding passes -1 for both.
  if (easeIn >= 0.0f) timing.easeIn = easeIn;
  if (easeOut >= 0.0f) timing.easeOut = easeOut;

  const bool lmgDeploy = fpFPSWeaponDataTable[w].weaponType == FPS_WEAPONTYPE_LMG && (s == DEPLOYING || s == UNDEPLOYING);
  // Only the weapon and the arms run at this speed; the clip and auxiliary models keep
  // speedFactor.
  const float bodySpeed = lmgDeploy ? 1.75f * speedFactor : speedFactor;
  const fpFPSModelSet& m = fpFPSCurrentModels;
  start(kClipControl, m.clip, fpFPSClipAnimFor(w, s), timing.loops, timing.easeIn, timing.easeOut, speedFactor);
  // The weapon's own table entry serves only the auxiliary model; the weapon model's name also
  // depends on the rounds left in the clip.
  const char* own = fpFPSWeaponAnimNames[w][s];
  start(kWeaponControl, m.weapon, fpFPSWeaponAnimFor(w, s, currentData().clipBullets), timing.loops, timing.easeIn,
        timing.easeOut, bodySpeed);
  if ((s == DEPLOYING || s == UNDEPLOYING) && named(own))
    start(kAuxControl, m.aux[0], own, timing.loops, timing.easeIn, timing.easeOut, speedFactor);
  start(kArmsControl, m.arms, fpFPSArmsAnimNames[w][s], timing.loops, timing.easeIn, timing.easeOut, bodySpeed);
  static bool firedOnce = false;
  if (!firedOnce && isFireState(s) && fpFPSWeaponControls[kArmsControl]) {
    firedOnce = true;
    std::printf("[fpFPSPlayWeaponAnimation] weapon %d fires: the arms play %s\n", w, fpFPSArmsAnimNames[w][s]);
  }
  return 1;
}

int fpFPSAdjustWeaponState(int* state) {
  if (!state) return 1;
  fpFPSTrooperState& t = trooper();
  // A copy: the recycle bit set further down is not seen by the later rules of the same call.
  const uint32_t f = t.stateFlags;
  const int w = validWeapon(t.weapon);
  fpFPSWeaponData& d = fpFPSWeaponDataTable[w];
  int& s = *state;

  // Seating comes first, so the rules below see SIT and not the requested state; a reload on the
  // seat keeps its own state.
  if ((f & FPS_ST_RIDING) && !(f & FPS_ST_RELOADING)) s = SIT;

  if (d.weaponType == FPS_WEAPONTYPE_SMG && s == AIM && named(fpFPSArmsAnimNames[w][AIM_SMG]) &&
      (((f & FPS_ST_STILL) && (f & FPS_ST_STAND)) || (f & (FPS_ST_CROUCH | FPS_ST_PRONE))))
    s = AIM_SMG;

  if (d.weaponType == FPS_WEAPONTYPE_RIFLE) {
    const double cupTime = nowSeconds() - double(fpFPSCupStateStart);
    weapWeapon* instance = currentInstance();
    // The cup is visible from the start of the deployment but joins the rifle only after its
    // connect time: with 1.2 s it is merely shown at 1.0 s, and at 1.3 s it is attached and the
    // instance turns to round slot 1.
    if (s == DEPLOYING && d.auxGranted && d.auxAltRGCupConnectTime > 0.0f) {
      fpFPSCurrentModels.auxShown[0] = 1;
      if (cupTime > d.auxAltRGCupConnectTime) {
        gr2AttachModel(fpFPSCurrentModels.aux[0], d.auxRGCupConnect, fpFPSCurrentModels.weapon, d.auxRGCupConnectToAlt);
        if (instance) instance->currentSlot = 1;
        d.auxFitted = 1;
        d.auxAltConnect = 0;
        t.grenadeFiredOnCup = 0;
      }
    } else if (s == UNDEPLOYING && d.auxGranted && d.auxAltRGCupConnectTime != 0.0f) {
      // The reverse of the fitting: the rifle returns to round slot 0. If a grenade was fired from
      // the cup, as fpFPSAfterShot notes, the rifle must be recycled next.
      if (cupTime >= d.auxAltRGCupDisconnectTime) {
        gr2ClearModelAttachment(fpFPSCurrentModels.aux[0]);
        if (instance) instance->currentSlot = 0;
        d.auxFitted = d.auxAltConnect = 0;
        if (t.grenadeFiredOnCup) t.stateFlags |= FPS_ST_RECYCLE;
      }
    } else if ((f & FPS_ST_DEPLOYED) && s != DEPLOYED_RELOAD) {
      if (s == KNEEL && d.rgFiringRules) s = DEPLOYED;
      // Overrides the line above: with fire held in a crouch a KNEEL ends as DEPLOYED_FIRE.
      if ((f & FPS_ST_FIRE) && d.rgFiringRules && (f & FPS_ST_CROUCH)) s = DEPLOYED_FIRE;
    }
  }

  if (named(d.deployPivotBone) && d.weaponType != FPS_WEAPONTYPE_SMG && d.weaponType != FPS_WEAPONTYPE_RIFLE &&
      (f & FPS_ST_DEPLOYED)) {
    // Reloads and shots get their deployed forms, RECYCLE, SIT and DEPLOYED to DEPLOYED_RELOAD
    // pass through the empty branch, and what is left becomes IDLE or DEPLOYED. The range tests
    // rely on the numeric order of the states, so reordering them changes this mapping.
    if (s == RELOAD) s = DEPLOYED_RELOAD;
    else if (isOneOf(s, {STAND_FIRE, CROUCH_FIRE, AIM_FIRE, PRONE_FIRE})) s = DEPLOYED_FIRE;
    else if (s == RECYCLE || s == SIT || (s >= DEPLOYED && s <= DEPLOYED_RELOAD)) {
    } else if (s == RELOAD2 || s == RELOAD3 || s == THROW || s >= DEPLOYED_KNEEL) s = IDLE;
    else s = DEPLOYED;
  }

  // Lying down, the pistols use the prone animations for aiming as well.
  if ((d.weaponType == FPS_WEAPONTYPE_AUTO_PISTOL || d.weaponType == FPS_WEAPONTYPE_REVOLVER) && (f & FPS_ST_PRONE)) {
    if (s == AIM) s = PRONE;
    else if (s == AIM_FIRE) s = PRONE_FIRE;
  }

  if (d.weaponType == FPS_WEAPONTYPE_SATCHEL) keepThrowStates(&s, 0x13DE3);
  // One bit more than the satchel's mask, 0x80000, so state 19 passes here too.
  if (d.weaponType == FPS_WEAPONTYPE_GRENADE || d.weaponType == FPS_WEAPONTYPE_KNIFE) keepThrowStates(&s, 0x93DE3);
  return 1;
}

// More than a question: a refusal can shake the soldier's head or start a search for another slot
// with rounds.
int fpFPSCanSelectSlot(int k) {
  const fpFPSTrooperState& t = trooper();
  if (k < 0 || k >= kSlots) return 0;
  if (t.stateFlags & (FPS_ST_DEAD | FPS_ST_RECYCLE | FPS_ST_DEPLOYING)) return 0;
  if (isOneOf(t.weaponState, {RELOAD, STAND_FIRE, CROUCH_FIRE, AIM_FIRE, RECYCLE, PRONE_FIRE, RELOAD2, RELOAD3, THROW,
                              DEPLOYING, UNDEPLOYING, DEPLOYED_RELOAD}))
    return 0;
  // fpFPSSelectSlot clears the relaxed bit as it starts LOWER, so LOWER without it is a change of
  // weapon under way.
  if (t.weaponState == LOWER && !(t.stateFlags & FPS_ST_RELAXED)) return 0;
  const int weapon = slotWeapon(k);
  if ((t.stateFlags & FPS_ST_RIDING) && weapon == BINOCS) return 0;
  // The current slot is refused too, which is why fpFPSCycleWeapon tests for it separately.
  if (k == fpFPSTrooper.currentSlot || weapon == NO_WEAPON || weapon == MAP) return 0;
  if (t.stateFlags & (FPS_ST_WINDUP | FPS_ST_RELEASE_WAIT)) return 0;
  if (currentData().auxAltConnect) {
    crewService().shakeHead();
    return 0;
  }
  // The binoculars leave here, ahead of the ammunition and deployment rules; both speeds must be
  // exactly 0.
  if (weapon == BINOCS) return fpFPSTrooper.binocularsGranted && standingStill();
  if (k > 6) return 0;
  // While a loaded weapon is deployed, only the first slot with a pivot weapon or a fitted cup may
  // be chosen. If that is slot 2, slot 3 is refused unless slot 2 has its cup fitted. An empty
  // weapon lifts the rule.
  if ((t.stateFlags & FPS_ST_DEPLOYED) && hasRoundsLeft(currentInstance())) {
    int first = -1;
    for (int j = 0; j < kSlots && first < 0; ++j) {
      const fpFPSWeaponData& d = dataOf(slotWeapon(j));
      if (named(d.deployPivotBone) || d.auxFitted) first = j;
    }
    if (first < 0) return 0;
    if (first != k && !dataOf(slotWeapon(first)).auxFitted) return 0;
  }
  if (!fpFPSLocalBody()) return 1;
  if (hasRoundsLeft(fpFPSSlotInstance(k))) return 1;
  // The slot waited for has run dry, so another one is looked for.
  if (k == fpFPSTrooper.pendingSlot) fpFPSFindSlotWithAmmo();
  return 0;
}

void fpFPSCycleWeapon(int step) {
  if (step == 0) return;
  step = step > 0 ? 1 : -1;
  int k = fpFPSTrooper.selectionCursor;
  // A cursor outside the slots means no selection is open, so the turn starts at the current slot.
  if (k < 0 || k >= kSlots) k = fpFPSTrooper.currentSlot;
  // At most one full turn: the current slot stops it, or the first slot that may be chosen.
  for (int tries = 0; tries < kSlots; ++tries) {
    k += step;
    if (k > 9) k = 0;
    if (k < 0) k = 9;
    // Slot 8 is never stopped at: from 7 a step forward goes on to 9.
    if (k == 8) continue;
    if (k == fpFPSTrooper.currentSlot || fpFPSCanSelectSlot(k)) break;
  }
  uiPlaySound("ui/sounds/select.wav", 1, 1.0f);
  // Only the cursor moves; the weapon changes through fpFPSSelectSlot.
  fpFPSTrooper.selectionCursor = k;
  fpFPSTrooper.selectionTime = nowSeconds();
}

void fpFPSSelectNextWeapon() { fpFPSCycleWeapon(1); }
void fpFPSSelectPreviousWeapon() { fpFPSCycleWeapon(-1); }

void fpFPSSelectSlot(int k, int forced) {
  fpFPSTrooperState& t = trooper();
  if (k < 0 || k >= kSlots) return;
  // A mortar loadout lists the mortar once per kind of round: the slot key picks the round.
  if (dataOf(slotWeapon(k)).weaponType == FPS_WEAPONTYPE_LTMORTAR && !(t.stateFlags & FPS_ST_WINDUP)) {
    // The mortar itself is taken from slot 0. Key 2 sets its round slot to 2, refills the clip and
    // goes on as a request for slot 0; with the mortar already in hand that request is refused
    // below, so nothing is lowered.
    weapWeapon* mortar = fpFPSSlotInstance(0);
    if (mortar && k < 4) {
      mortar->currentSlot = uint16_t(k);
      fpFPSRefillClip(0, mortar, -1);
    }
    k = 0;
    if (fpFPSTrooper.currentSlot == 0) fpFPSUpdateSightElevation(0);
  }
  if (!fpFPSCanSelectSlot(k)) {
    // A refused slot that has rounds is remembered as pending; an empty one is dropped.
    if (hasRoundsLeft(fpFPSSlotInstance(k))) fpFPSTrooper.pendingSlot = k;
    return;
  }
  if (t.stateFlags & FPS_ST_DEPLOYED) {
    const int target = slotWeapon(k);
    // A weapon on its pivot gives way only to the binoculars, and stays deployed meanwhile, unless
    // the change is forced. From the binoculars the only way is back to a pivot weapon. Other
    // weapons simply lose the deployed bit.
    if (named(currentData().deployPivotBone)) {
      if (forced) t.stateFlags &= ~FPS_ST_DEPLOYED;
      else if (target != BINOCS) return;
    } else if (validWeapon(t.weapon) == BINOCS) {
      if (!named(dataOf(target).deployPivotBone)) return;
    } else {
      t.stateFlags &= ~FPS_ST_DEPLOYED;
    }
  }
  // fpFPSCanSelectSlot does not look at the rounds when there is no body, so they are tested here;
  // slot 9 is exempt.
  if (!forced && k != 9 && !hasRoundsLeft(fpFPSSlotInstance(k))) return;

  std::printf("[fpFPSSelectSlot] weapon %d goes down for slot %d (weapon %d)\n", validWeapon(t.weapon), k, slotWeapon(k));
  // Set before the animation is played, since chooseTiming reads the switching bit.
  t.stateFlags = (t.stateFlags | FPS_ST_SWITCHING) & ~FPS_ST_RELAXED;
  fpFPSStopWeaponAnimations();
  fpFPSSetupWeaponSight(validWeapon(t.weapon));
  fpFPSPlayWeaponAnimation(validWeapon(t.weapon), LOWER, -1.0f, -1.0f);
  t.weaponState = LOWER;
  fpFPSTrooper.switchTarget = k;
  fpFPSTrooper.pendingSlot = -1;
  fpFPSTrooper.selectionCursor = k;
}

void fpFPSAfterShot(weapWeapon* instance, const float* muzzle) {
  fpFPSTrooperState& t = trooper();
  const int w = validWeapon(t.weapon);
  fpFPSWeaponData& d = fpFPSWeaponDataTable[w];
  weapWeapon* current = currentInstance();
  if (!instance) instance = current;

  fpFPSCloseCapture();
  // A shot from the cup uses up the grenade and leaves the clip count alone; the mark makes
  // fpFPSAdjustWeaponState ask for a recycle once the cup is off.
  if (d.auxAltConnect) {
    d.auxAltConnect = 0;
    t.grenadeFiredOnCup = 1;
  } else if (!instance || instance->roundsLoaded[instance->currentSlot < 4 ? instance->currentSlot : 0] >= 0) {
    // Not reached when the loaded count of the instance's round slot is negative: such a weapon
    // fires without using up its clip.
    d.clipBullets -= 1;
  }

  if (fpFPSIsWeaponEmpty(current)) fpFPSFindSlotWithAmmo();
  if (d.weaponType == FPS_WEAPONTYPE_LTMORTAR) fpFPSSelectMortarRound(fpFPSTrooper.currentSlot, current);

  if (d.flags & FPS_WEAPFLAG_EJECT_IMMEDIATE) {
    if (muzzle) {
      const fpInfantryBlock* block = fpFPSLocalBlock();
      const fpFPSBody* body = fpFPSLocalBody();
      // Without a soldier block the view counts as first person.
      const int firstPerson = !(block && (block->flags & FPS_BLOCK_THIRD_PERSON));
      fpFPSEjectShell(body ? body->model : nullptr, muzzle, firstPerson);
    }
  } else if (d.ejectDelay > 0.0f && !d.auxFitted) {
    t.ejectTimer = -1;
  }

  const bool deployedLmg = d.weaponType == FPS_WEAPONTYPE_LMG && (t.stateFlags & FPS_ST_DEPLOYED);
  if (d.muzzleRise != 0.0f) {
    float rise = d.muzzleRise;
    if (deployedLmg) rise *= fpFPSTrooper.deployedRiseFactor;
    fpFPSTrooper.muzzleRiseAccumulators[1] += rise;
    const double u1 = recoilUniform(), u2 = recoilUniform();
    const double k = fpFPSTrooper.recoilScale;
    // Scatter to either side, in degrees: with muzzleRise 2, recoilScale 1, bulletJitter 0.5 and
    // horizJitterMult 1 it stays within half a degree.
    const double horizontal = (u1 - 0.5) * d.muzzleRise * k * (d.bulletJitter * d.horizJitterMult);
    const double vertical = (u2 - 0.5) * d.muzzleRise * k * d.bulletJitter;
    if (deployedLmg) {
      // The scatter is divided by the gains before it is added to the traverse and elevation
      // commands, so a larger gain means a smaller change of command.
      const double traverseScale = double(fpFPSTrooper.horizontalGain) * fpFPSTrooper.axisFactor;
      const double elevationScale = double(fpFPSTrooper.verticalGain) * fpFPSTrooper.axisFactor * fpFPSTrooper.horizontalGain;
      // Zero gains leave the commands alone rather than sending them to infinity.
      if (traverseScale != 0.0)
        fpFPSSetTraverseCommand(float(t.mortarTraverse + horizontal * fpFPSTrooper.deployedTraverseFactor / traverseScale));
      if (elevationScale != 0.0)
        fpFPSSetElevationCommand(float(t.mortarElevation + vertical * fpFPSTrooper.deployedElevationFactor / elevationScale));
    } else {
      const fpFPSBody* body = fpFPSLocalBody();
      // The heading is in radians, hence the conversion; aimPitch takes its value unconverted.
      if (body && body->heading) *body->heading += horizontal * 3.1415927410125732 / 180.0;
      t.aimPitch += vertical;
    }
  }

  // Without holdfire each shot needs a new fire request, so the bit is dropped here.
  if (!d.holdfire) t.stateFlags &= ~FPS_ST_FIRE;
  // A rifle is worked after each shot unless the cup is fitted; the anti-tank type below only
  // while its round slot is not at 0.
  if (d.weaponType == FPS_WEAPONTYPE_RIFLE && !d.auxFitted) t.stateFlags |= FPS_ST_RECYCLE;
  if (d.weaponType == FPS_WEAPONTYPE_ATR && current &&
      current->roundsLoaded[current->currentSlot < 4 ? current->currentSlot : 0] != 0)
    t.stateFlags |= FPS_ST_RECYCLE;
  if (d.weaponType == FPS_WEAPONTYPE_SATCHEL || d.weaponType == FPS_WEAPONTYPE_LTMORTAR) fpFPSRequestReload();
  if (d.perBulletATP != 0.0f) t.shotFatigue += d.perBulletATP;
  // In the frame clock's milliseconds, unlike the timers taken from nowSeconds.
  if (d.delayAfterFire != 0.0f) fpFPSTrooper.lastShotTime = gameloopTime;
}
