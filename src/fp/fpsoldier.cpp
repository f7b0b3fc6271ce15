// The local soldier's state: the record, the body's infantry block, the derivation of the state
// bits from the control requests, death, and the infantry frame.
#include "fp/fpsoldier.h"

#include <cstdio>
#include <cstdlib>

#include "app/core/frameclock.h"
#include "app/core/lessonsink.h"
#include "fp/fp.h"
#include "veh/crewservice.h"

fpFPSTrooperState fpFPSLocalTrooper;
double fpFPSLookSmoothing[7] = {5.0, 7.0, 0.001, 3.0, 40.0, 6.0, 6.0};

namespace {
fpInfantryBlock* localBlock = nullptr;

const fpFPSWeaponData* currentWeaponData() {
  const int w = fpFPSLocalTrooper.weapon;
  return w >= 0 && w < NUM_WEAPONS ? &fpFPSWeaponDataTable[w] : &fpFPSWeaponDataTable[NO_WEAPON];
}

// Of two held opposite controls: none when the previous state was `first`, else `first`;
// otherwise the state of the one held.
uint32_t pick(bool firstHeld, bool secondHeld, uint32_t old, uint32_t first, uint32_t second) {
  if (firstHeld && secondHeld) return (old & second) ? 0 : first;
  if (firstHeld) return first;
  if (secondHeld) return second;
  return 0;
}
}  // namespace

fpInfantryBlock* fpFPSLocalBlock() { return localBlock; }
bool fpFPSLocalThirdPerson() { return localBlock && (localBlock->flags & FPS_BLOCK_THIRD_PERSON); }
void fpFPSSetLocalBlock(fpInfantryBlock* block) { localBlock = block; }

void fpFPSDeriveStateFlags() {
  fpFPSTrooperState& t = fpFPSLocalTrooper;
  const uint32_t old = t.stateFlags;
  uint32_t& cw = t.controlWord;
  const fpFPSWeaponData* weapon = currentWeaponData();

  if (old & FPS_ST_SWIMMING) cw = (cw & ~(FPS_CW_FAST | FPS_CW_CROUCH)) | FPS_CW_PRONE;

  const bool ahead = cw & (FPS_CW_FORWARD | FPS_CW_AUTORUN);
  uint32_t move;
  if (ahead)
    move = ((cw & FPS_CW_BACKWARD) && (old & FPS_ST_BACKWARD)) ? FPS_ST_BACKWARD : FPS_ST_FORWARD;
  else
    move = (cw & FPS_CW_BACKWARD) ? FPS_ST_BACKWARD : FPS_ST_STILL;

  uint32_t pose = (cw & FPS_CW_CROUCH) ? FPS_ST_CROUCH : (cw & FPS_CW_PRONE) ? FPS_ST_PRONE : FPS_ST_STAND;

  // Both strafe controls: right unless already strafing left (and so on for look and turn keys).
  uint32_t strafe = pick(cw & FPS_CW_STRAFE_RIGHT, cw & FPS_CW_STRAFE_LEFT, old, FPS_ST_STRAFE_RIGHT, FPS_ST_STRAFE_LEFT);
  const uint32_t look = pick(cw & FPS_CW_LOOK_RIGHT, cw & FPS_CW_LOOK_LEFT, old, FPS_ST_LOOK_RIGHT, FPS_ST_LOOK_LEFT);
  uint32_t turn = pick(cw & FPS_CW_TURN_A, cw & FPS_CW_TURN_B, old, FPS_ST_TURN_A, FPS_ST_TURN_B);
  if ((old & FPS_ST_DEPLOYED) && weapon->weaponType == FPS_WEAPONTYPE_LMG) turn = 0;

  uint32_t aim = ((cw & FPS_CW_GUNSIGHT) && !(old & FPS_ST_RIDING)) ? uint32_t(FPS_ST_AIM) : 0u;

  uint32_t fire = 0;
  if (cw & FPS_CW_FIRE) {
    const bool leaning = cw & (FPS_CW_LEAN_LEFT | FPS_CW_LEAN_RIGHT);
    if (leaning && !(weapon->flags & FPS_WEAPFLAG_LEAN_FIRE_OK))
      cw &= ~(FPS_CW_FIRE | FPS_CW_LEAN_LEFT | FPS_CW_LEAN_RIGHT);
    else if (!(pose == FPS_ST_PRONE && move != FPS_ST_STILL))
      fire = FPS_ST_FIRE;
  }

  // A lean against the active other lean cancels both.
  if (((cw & FPS_CW_LEAN_LEFT) && (t.auxFlags & FPS_AUX_LEAN_RIGHT)) ||
      ((cw & FPS_CW_LEAN_RIGHT) && (t.auxFlags & FPS_AUX_LEAN_LEFT))) {
    cw &= ~(FPS_CW_LEAN_LEFT | FPS_CW_LEAN_RIGHT);
    t.auxFlags &= ~(FPS_AUX_LEAN_LEFT | FPS_AUX_LEAN_RIGHT);
  }

  if ((cw & FPS_CW_FAST) && ahead) {
    move = FPS_ST_SPRINT;
    aim = fire = 0;
    // The first sprint of a session is logged, so a person can tell the run key reached him.
    static bool told = false;
    if (!told) {
      told = true;
      std::printf("[fpFPSDeriveStateFlags] the soldier runs\n");
    }
    if (pose == FPS_ST_PRONE) {
      pose = FPS_ST_STAND;
      cw &= ~FPS_CW_PRONE;
    }
  }

  if (old & FPS_ST_LOCKED) {
    move = FPS_ST_STILL;
    strafe = 0;
  }

  const uint32_t kept = FPS_ST_DEAD | FPS_ST_RECYCLE | FPS_ST_WINDUP | FPS_ST_RIDING | FPS_ST_LOCKED |
                        FPS_ST_RELEASE_WAIT | FPS_ST_SWITCHING | FPS_ST_SWIMMING | FPS_ST_RELOADING | FPS_ST_EMOTE |
                        FPS_ST_THROWN | FPS_ST_DEPLOYED | FPS_ST_DEPLOYING;
  uint32_t flags = old & kept;
  if ((cw & FPS_CW_RELAXED) && !(cw & FPS_CW_GUNSIGHT)) flags |= FPS_ST_RELAXED;
  if (cw & FPS_CW_WALK) flags |= FPS_ST_WALKING;
  t.stateFlags = flags | move | pose | strafe | turn | look | aim | fire;

  // A weapon without hold-fire needs a new press for every shot.
  if (weapon->holdfire == 0) cw &= ~FPS_CW_FIRE;

  // A held range control steps the sight range.
  if (cw & FPS_CW_RANGE_INC) fpFPSStepSightRange(1);
  else if (cw & FPS_CW_RANGE_DEC) fpFPSStepSightRange(0);
}

void fpFPSKillTrooper() {
  fpInfantryBlock* block = localBlock;
  const fpFPSBody* body = fpFPSLocalBody();
  if (block == nullptr || body == nullptr || body->ml == nullptr) return;
  fpFPSTrooperState& t = fpFPSLocalTrooper;
  t.eyeHeightAtDeath = t.eyeHeightOffset;
  for (int& s : t.drawSwitches) s = 0;
  block->flags |= FPS_BLOCK_DEAD;
  t.stateFlags = FPS_ST_STILL | FPS_ST_STAND | FPS_ST_DEAD | FPS_ST_LOCKED;
  t.auxFlags = 0;
  t.controlWord = 0;
  t.deathAnimation = std::rand() % 4;
  fpFPSCloseCapture();
  lessonPost(TUT_EVENT_DIED);
}

int fpFPSFrame() {
  // 1. Nothing without a soldier.
  if (!fpFPSTrooper.active) return 1;
  fpFPSNoteFrameTime();
  // 2-3. The capture under way and the use target.
  fpFPSCaptureFrame();
  fpFPSCheckUseTarget();
  // 4. The weapon frame.
  if (!fpFPSWeaponFrame()) return 0;
  // 5. The view (no output: the persona asks for the eye when it draws).
  fpFPSUpdateView(nullptr);
  // 6. Firing.
  const fpFPSBody* body = fpFPSLocalBody();
  fpFPSFireStep(body ? body->ml : nullptr);
  fpFPSTrooperState& t = fpFPSLocalTrooper;
  // The camera shake of a landing or a close shot ends at its time.
  if (t.shakeEnd != 0 && gameloopTime - t.shakeEnd >= 0) {
    crewService().cameraShake(-1.0f);
    t.shakeEnd = 0;
  }
  return 1;
}
