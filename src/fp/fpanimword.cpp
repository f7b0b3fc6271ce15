// The soldier's packed third-person word: what other players see of his pose, movement, weapon
// carriage, death, emote and parachute, packed from the local soldier every body update; and the
// received words of other soldiers handed to their third-person models.
#include <cmath>

#include "fp/fp.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "gr2/gr2anim.h"
#include "gr2/gr2layer.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "veh/vehicle.h"
#include "fp/fplocal.h"
#include "app/core/localplayer.h"

using namespace fplocal;

namespace {

// fpFPSApplyRemoteState() hands a received word only to a root object that carries this flag.
constexpr uint32_t kTrooperObject = 0x400;     // second flag word: a soldier's trooper object



// Picks a base movement by priority (sprint, backward, forward or strafe, deployed, then idle with
// any lean) and afterwards swaps it for an aiming variant where one applies.
int moveTypeOf(uint32_t s, const fpFPSWeaponData& w) {
  const bool standing = s & FPS_ST_STAND, swimming = s & FPS_ST_SWIMMING;
  const bool strafing = s & (FPS_ST_STRAFE_LEFT | FPS_ST_STRAFE_RIGHT);
  const bool leanLeft = trooper().auxFlags & FPS_AUX_LEAN_LEFT, leanRight = trooper().auxFlags & FPS_AUX_LEAN_RIGHT;
  int m;
  if (s & FPS_ST_SPRINT) {
    m = TPS_MOVETYPE_SPRINT;
  } else if (s & FPS_ST_BACKWARD) {
    // Swimming backward is reported as forward movement.
    m = swimming ? TPS_MOVETYPE_FORWARD : TPS_MOVETYPE_BACKWARD;
  } else if ((s & FPS_ST_FORWARD) || strafing) {
    // WALK needs an upright soldier, so a crouched walk is sent as FORWARD.
    m = ((s & FPS_ST_WALKING) && standing && !swimming) ? TPS_MOVETYPE_WALK : TPS_MOVETYPE_FORWARD;
  } else if (s & FPS_ST_DEPLOYED) {
    const bool pivot = named(w.deployPivotBone) || (w.rgFiringRules && (s & FPS_ST_CROUCH));
    m = pivot ? TPS_MOVETYPE_DEPLOYED : TPS_MOVETYPE_IDLE;
  } else {
    m = leanLeft ? TPS_MOVETYPE_IDLE_LEAN_LEFT : leanRight ? TPS_MOVETYPE_IDLE_LEAN_RIGHT : TPS_MOVETYPE_IDLE;
  }
  const int type = w.weaponType;
  const bool aimable = type == FPS_WEAPONTYPE_SMG || type == FPS_WEAPONTYPE_RIFLE ||
                       type == FPS_WEAPONTYPE_AUTO_PISTOL || type == FPS_WEAPONTYPE_REVOLVER;
  // Prone soldiers and other weapon types keep the base movement even while aiming. With a rifle,
  // an upright WALK becomes FORWARD_AIM, but an upright FORWARD without the walking flag stays
  // FORWARD.
  if ((s & FPS_ST_AIM) && !(s & FPS_ST_PRONE) && aimable) {
    if (m == TPS_MOVETYPE_IDLE) m = TPS_MOVETYPE_IDLE_AIM;
    else if (m == TPS_MOVETYPE_IDLE_LEAN_LEFT) m = TPS_MOVETYPE_IDLE_AIM_LEAN_LEFT;
    else if (m == TPS_MOVETYPE_IDLE_LEAN_RIGHT) m = TPS_MOVETYPE_IDLE_AIM_LEAN_RIGHT;
    else if (m == TPS_MOVETYPE_WALK) m = TPS_MOVETYPE_FORWARD_AIM;
    else if (m == TPS_MOVETYPE_FORWARD && (s & FPS_ST_CROUCH)) m = TPS_MOVETYPE_FORWARD_AIM;
    // Catches the upright strafe with the still flag set, which the chain above would leave as
    // FORWARD because it converts FORWARD only when crouched.
    if (standing && (s & FPS_ST_STILL) && strafing) m = TPS_MOVETYPE_FORWARD_AIM;
  }
  return m;
}

// Returns the word's carriage value: 1, 3, 4 or 5. It needs the final result of moveTypeOf(),
// aiming variants included.
int carriageOf(uint32_t s, const fpFPSWeaponData& w, int moveType) {
  const int type = w.weaponType;
  const bool reloading = s & FPS_ST_RELOADING, deployed = s & FPS_ST_DEPLOYED;
  const bool thrownLately = s & FPS_ST_THROWN;
  // A reload skips the carried test, so a soldier who reloads while moving prone still gets the
  // reload value below.
  if (!reloading) {
    const bool leaning = trooper().auxFlags & (FPS_AUX_LEAN_LEFT | FPS_AUX_LEAN_RIGHT);
    const bool carried =
        (s & (FPS_ST_RIDING | FPS_ST_SWIMMING | FPS_ST_SPRINT)) ||
        ((s & FPS_ST_RELAXED) && !(s & FPS_ST_PRONE) && !(s & FPS_ST_STILL)) ||
        ((s & FPS_ST_PRONE) && (!(s & FPS_ST_STILL) || (s & (FPS_ST_STRAFE_LEFT | FPS_ST_STRAFE_RIGHT)))) ||
        (leaning && !(w.flags & FPS_WEAPFLAG_LEAN_FIRE_OK)) || (type == FPS_WEAPONTYPE_LTMORTAR && !deployed) ||
        (type == FPS_WEAPONTYPE_GRENADE && !(s & (FPS_ST_WINDUP | FPS_ST_RELEASE_WAIT))) ||
        (type == FPS_WEAPONTYPE_KNIFE && !thrownLately);
    if (carried) {
      // The leaning aim variants are not in this list: a soldier leaning left and aiming, not
      // deployed, with a weapon that lacks FPS_WEAPFLAG_LEAN_FIRE_OK gets 3.
      const bool up = moveType == TPS_MOVETYPE_IDLE_AIM || moveType == TPS_MOVETYPE_FORWARD_AIM ||
                      (deployed && named(w.deployPivotBone));
      return up ? 1 : 3;
    }
  }
  // Wind-up is tested before reloading, so a grenade being wound up gives 4 even with the reload
  // flag set.
  if (type == FPS_WEAPONTYPE_GRENADE && (s & FPS_ST_WINDUP)) return 4;
  if (type == FPS_WEAPONTYPE_LTMORTAR) return deployed && (s & FPS_ST_WINDUP) ? 4 : 3;
  if (type == FPS_WEAPONTYPE_KNIFE && thrownLately) return 1;
  // Weapon types outside this list that are still here while reloading, such as a grenade not
  // being wound up, give 3.
  if (reloading) {
    const bool clip = type == FPS_WEAPONTYPE_SMG || type == FPS_WEAPONTYPE_LMG || type == FPS_WEAPONTYPE_ATR ||
                      type == FPS_WEAPONTYPE_AUTO_PISTOL || type == FPS_WEAPONTYPE_RIFLE ||
                      type == FPS_WEAPONTYPE_REVOLVER;
    return clip ? 5 : 3;
  }
  if (type == FPS_WEAPONTYPE_ATR) return deployed ? 1 : 3;
  return 1;
}

}  // namespace

// Gathers the fields from the trooper state and data without changing either. The order matters:
// the carriage uses the movement type, and altWeapon reads the slot chosen first.
gr2AnimState fpFPSLocalWordFields() {
  const fpFPSTrooperState& t = trooper();
  const fpFPSTrooperData& d = fpFPSTrooper;
  const uint32_t s = t.stateFlags;
  const fpFPSWeaponData& w = dataOf(t.weapon);
  const fpInfantryBlock* block = fpFPSLocalBlock();
  gr2AnimState f{};
  // Suspended controls show slot 8 unless the soldier swims. During a switch away from slot 9 the
  // target slot is already shown.
  if (d.controlsSuspended)
    f.slot = (s & FPS_ST_SWIMMING) ? d.currentSlot : 8;
  else if ((s & FPS_ST_SWITCHING) && d.currentSlot == 9)
    f.slot = d.switchTarget;
  else
    f.slot = d.currentSlot;
  // The first match wins, so riding hides swimming, and both hide crouch and prone; 0 is standing.
  f.pose = (s & FPS_ST_RIDING) ? 3 : (s & FPS_ST_SWIMMING) ? 4 : (s & FPS_ST_CROUCH) ? 1 : (s & FPS_ST_PRONE) ? 2 : 0;
  f.moveType = moveTypeOf(s, w);
  f.point = carriageOf(s, w, f.moveType);
  // Looking left wins over looking right: the word holds one lean.
  f.lean = (s & FPS_ST_LOOK_LEFT) ? 1 : (s & FPS_ST_LOOK_RIGHT) ? 2 : 0;
  // Shifted by one because 0 means alive: death animation 0 is sent as 1.
  f.death = (s & FPS_ST_DEAD) ? t.deathAnimation + 1 : 0;
  f.emote = t.emoteId;
  f.altWeapon = (s & FPS_ST_DEPLOYED) && w.weaponType != FPS_WEAPONTYPE_LTMORTAR && f.slot != 8 && f.slot != 9 &&
                !d.controlsSuspended;
  f.freeFall = block && (block->flags & FPS_BLOCK_FALLING) && d.freeFall;
  f.chuteOpen = d.parachuteOpen ? 1 : 0;
  f.altBody = d.paraTrooper && !d.hasParachute;
  return f;
}

// Stores the word in the infantry block, from which fpFPSUpdateModels() reads it. Without a block
// nothing is stored, and the result is still 1.
int fpFPSPackAnimationWord() {
  fpInfantryBlock* block = fpFPSLocalBlock();
  if (block) block->animationWord = gr2AnimPackState(fpFPSLocalWordFields());
  return 1;
}

int fpFPSApplyRemoteState(vehVehicle* vehicle) {
  if (!vehicle || !vehicle->model || !vehicle->model->root) return 0;
  OBJECT* root = vehicle->model->root;
  // A root without the flag is skipped, yet the function still returns 1; 0 means only that the
  // vehicle, model or root is missing.
  if (root->flags2 & kTrooperObject) gr2AnimSetStateBits(root, vehicle->infantryState);
  return 1;
}

void fpFPSOffsetRemoteModel(const OBJECT* model, double position[3], double heading) {
  if (!model || !position || (model->flags2 & kOwnSoldierMark)) return;
  // Heading 0 adds 0.55 to position[1], and a quarter turn (pi/2) adds it to position[0]. The
  // caller's array is changed in place.
  position[0] += 0.55 * std::sin(heading);
  position[1] += 0.55 * std::cos(heading);
}

// ---- the first-person models of every drawn frame -------------------------------------------------------

int fpFPSUpdateModels(OBJECT* model, int firstPerson) {
  fpFPSTrooperState& t = trooper();
  // 1. The weapon frame.
  if (!fpFPSWeaponFrame()) return 0;
  // 2. The animations move on: arms, weapon (its events collected first), clip, legs, the cup.
  const fpFPSModelSet& m = fpFPSCurrentModels;
  gr2UpdateModel(m.arms, 1);
  gr2UpdateModel(fpFPSArmsMesh(), 1);
  if (m.weapon) {
    if (fpFPSWeaponControls[1]) gr2CollectAnimationEvents(fpFPSWeaponControls[1]);
    gr2UpdateModel(m.weapon, 0);
  }
  gr2UpdateModel(m.clip, 1);
  if (fpFPSLegsShown()) gr2UpdateModel(fpFPSLegsModel(), 1);
  // Placed anew each frame, before its update, so that it follows the arms.
  if (m.aux[0] && m.auxShown[0]) {
    float placement[16], position[3];
    fpFPSGetArmsPlacement(placement, position);
    gr2SetModelRotation(m.aux[0], placement);
    gr2SetModelPosition(m.aux[0], position);
  }
  gr2UpdateModel(m.aux[0], 1);
  gr2UpdateModel(m.aux[1], 1);
  // 3. The soldier seen from outside: only his third-person model plays the word.
  const fpInfantryBlock* block = fpFPSLocalBlock();
  const uint32_t word = block ? block->animationWord : 0;
  // The first-person models have already been advanced above, so their animations keep running
  // while the soldier is seen from outside, although none is drawn.
  if (!firstPerson || localPlayer().deathView || (block && (block->flags & FPS_BLOCK_THIRD_PERSON))) {
    if (model) gr2AnimSetStateBits(model, word);
    return 1;
  }
  // 4. The arms, weapon and clip as the draw switches allow, the legs and the shown auxiliaries.
  auto draw = [](gr2Model* part) { return !part || gr2DrawModel(part); };
  // An absent part counts as drawn. After the first failure the && chain skips every later draw,
  // and the function returns 0 before the third-person model gets the word.
  bool drawn = draw(m.arms);
  // The switches cover the arms mesh (2), the weapon (1) and the clip (0); m.arms is drawn
  // regardless of them.
  if (t.drawSwitches[2]) drawn = drawn && draw(fpFPSArmsMesh());
  if (t.drawSwitches[1]) drawn = drawn && draw(m.weapon);
  if (t.drawSwitches[0]) drawn = drawn && draw(m.clip);
  if (fpFPSLegsShown()) drawn = drawn && draw(fpFPSLegsModel());
  for (int i = 0; i < 2; ++i)
    if (m.auxShown[i]) drawn = drawn && draw(m.aux[i]);
  if (!drawn) return 0;
  if (model) gr2AnimSetStateBits(model, word);
  return 1;
}
