// The infantry control handler: key and axis events of the first-person control functions become
// request bits and immediate actions on the local soldier; and the voice commands and gestures.
#include <cstring>
#include <strings.h>

#include "app/core/chatsink.h"
#include "app/core/frameclock.h"
#include "app/core/loc.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "ml/ml.h"
#include "veh/vehspawn.h"
#include "fp/fplocal.h"
#include "veh/screensservice.h"

using namespace fplocal;

namespace {

// Function codes of the bindable-function table.
enum : uint32_t {
  // The order matters: the codes count up from kFast (2048) to kPrevWeapon (2070), and
  // fpFPSBindControls registers that whole range in one loop.
  kFast = 2048, kAutorun, kCrouch, kProne, kForward, kBackward, kStrafeRight, kStrafeLeft, kTurnA, kTurnB,
  kLookLeft, kLookRight, kRide, kReload, kDeploy, kGunsight, kFire, kRelaxed, kWalk, kLeanLeft, kLeanRight,
  kNextWeapon, kPrevWeapon,
  // Weapon codes are turned into slot numbers by subtracting kWeapon0, and kVoiceDouble to
  // kVoiceMoveOut into indices of kVoiceCommands, so both runs must stay unbroken.
  kWeapon0 = 2304, kWeapon9 = 2313, kVoiceDouble = 2314, kVoiceMoveOut = 2317, kVoiceAmmo = 2318, kVoiceJump = 2319,
  kTorsoVertical = 2816, kTorsoHorizontal = 2817, kMouseLookX = 1820, kMouseLookY = 1821,
  kRangeDec = 1280, kRangeInc = 1281,
};

constexpr int kStanceGuardMs = 224;   // a stance control within this time of the last is ignored
constexpr int kProneToggleMs = 675;   // the shortest time between two prone toggles
constexpr uint32_t kKeyDelta = 3;     // keymap type of incremental axes
constexpr int kEmoteColour = int(0xff00ff00u);

// The index gives the chat message (10100 + index) and the emote id (index + 1). fpFPSStartEmote
// compares only the first four characters, so names must differ within them.
const char* const kVoiceCommands[6] = {"double", "getdown", "halt", "moveout", "ammo", "jump"};
// The four salutes share a name, so a search stops at the first and the soldier's army then picks
// the entry. The index also selects the message, the emote id and the duration.
const char* const kGestures[8] = {"salute", "salute", "salute", "salute", "gyruss", "cheer", "laugh", "attention"};


// A weapon number outside the table falls back to the NO_WEAPON row, so the reference is valid in
// every case.
const fpFPSWeaponData& weaponData() {
  const int w = trooper().weapon;
  return fpFPSWeaponDataTable[w >= 0 && w < NUM_WEAPONS ? w : NO_WEAPON];
}

// The group may hold several CB_ bits; one of them being set is enough to block.
bool blocked(uint32_t group) { return trooper().controlBlocks & group; }

void setBit(uint32_t bit, bool on) {
  if (on)
    trooper().controlWord |= bit;
  else
    trooper().controlWord &= ~bit;
}

// Toggles between deploying and undeploying, and acts on the press alone. Autorun is dropped in
// both directions.
void deployToggle(bool allowedPress) {
  fpFPSTrooperState& t = trooper();
  if (!allowedPress || blocked(CB_DEPLOY) || !fpFPSCanDeploy()) return;
  t.controlWord &= ~FPS_CW_AUTORUN;
  if (t.stateFlags & FPS_ST_DEPLOYED) {
    // Undeploying only places the request; FPS_ST_DEPLOYED stays set here, while deploying sets
    // its flag at once.
    t.undeployRequest = 1;
  } else {
    t.deployRequest = 1;
    t.stateFlags |= FPS_ST_DEPLOYED;
  }
}

// The sight is held, not toggled: a release or a refused press clears the bit. The smoothing is
// scaled only when the bit really changes, otherwise a repeated press would multiply by 0.1 twice
// and one release could not undo it.
void sightControl(bool accepted) {
  const bool before = trooper().controlWord & FPS_CW_GUNSIGHT;
  setBit(FPS_CW_GUNSIGHT, accepted);
  const bool after = trooper().controlWord & FPS_CW_GUNSIGHT;
  if (before == after) return;
  // Through the sight the look is steadier.
  for (double& p : fpFPSLookSmoothing) p *= after ? 0.1 : 10.0;
}

// Handles both press and release. A release makes both allowedPress and accepted false, so it ends
// in setBit and clears FPS_CW_FIRE.
void fireControl(bool pressed, bool allowedPress, bool accepted) {
  fpFPSTrooperState& t = trooper();
  // Firing while another slot is being chosen drops that choice and keeps the current weapon,
  // provided it has ammunition.
  if (fpFPSTrooper.selectionCursor != fpFPSTrooper.currentSlot && fpFPSCurrentWeaponHasAmmo()) {
    fpFPSTrooper.selectionCursor = fpFPSTrooper.currentSlot;
    t.stateFlags &= ~FPS_ST_SWITCHING;
  }
  const bool relaxed = t.controlWord & FPS_CW_RELAXED;
  const bool sight = t.controlWord & FPS_CW_GUNSIGHT;
  if (relaxed && !sight && allowedPress) {
    t.controlWord &= ~FPS_CW_RELAXED;  // the first press raises the weapon
  } else {
    // With the sight up on a relaxed weapon the stricter test applies, which also refuses a
    // deployed static weapon.
    const bool press = (sight && relaxed) ? accepted : allowedPress;
    setBit(FPS_CW_FIRE, press && !blocked(CB_FIRE));
  }
  // The times follow the button itself, even when the shot was refused; a release time of 0 goes
  // with a button that is down.
  if (pressed) {
    t.firePressTime = gameloopTime;
    t.fireReleaseTime = 0.0f;
  } else {
    t.fireReleaseTime = float(gameloopTime);
  }
}

// An incremental axis adds a step and is held within yawLimit either way. Other sources give the
// angle outright in thousandths of the limit: 500 with a limit of 1.5 gives 0.75.
void mouseLookX(int value, bool keyDelta) {
  fpFPSTrooperState& t = trooper();
  if (!t.freeLookAllowed) return;
  const double limit = fpFPSTrooper.yawLimit;
  if (keyDelta) {
    t.lookYaw += value * fpFPSTrooper.axisFactor;
    if (t.lookYaw > limit) t.lookYaw = limit;
    if (t.lookYaw < -limit) t.lookYaw = -limit;
  } else {
    t.lookYaw = value / 1000.0 * limit;
  }
}

// Looks up or down within the limits from fpFPSAimPitchLimits. Incremental input moves from the
// present pitch, while other sources set it outright.
void mouseLookY(int value, bool keyDelta) {
  fpFPSTrooperState& t = trooper();
  if (!t.freeLookAllowed) return;
  double lower, upper;
  fpFPSAimPitchLimits(&lower, &upper);
  if (keyDelta) {
    double change = value * fpFPSTrooper.axisFactor * fpFPSTrooper.verticalGain;
    const double total = t.aimPitch + t.positiveHeadPitch + t.lookPitch;
    // A step that would pass a limit is dropped whole, not shortened: with lower at -1.0 and total
    // at -0.95, a change of -0.1 leaves the pitch where it was.
    if (total + change < lower) change = 0.0;
    if (total + change <= upper && change != 0.0) {
      t.lookPitch += change;
      // Holds just the upward part of lookPitch and is 0 when looking down.
      t.positiveHeadPitch = t.lookPitch > 0.0 ? t.lookPitch : 0.0;
    }
    fpFPSSetThirdPersonAimPitch(t.aimPitch + t.positiveHeadPitch);
  } else if (value > 0) {
    // Positive values look towards the lower limit and negative ones towards the upper. With
    // limits -0.8 and 0.6, 500 gives -0.4 and -500 gives 0.3.
    t.lookPitch = lower * value / 1000.0;
    t.positiveHeadPitch = 0.0;
  } else if (value < 0) {
    t.lookPitch = t.positiveHeadPitch = upper * -value / 1000.0;
  } else {
    t.lookPitch = t.positiveHeadPitch = 0.0;
  }
}

// The input mapper's handler for the soldier's keys and axes, with the binding's source kind.
int controlHandler(int value, uint32_t functionCode, const imapHandlerInfo* info) {
  // Without binding information the source kind is 0, which differs from kKeyDelta, so the look
  // axes are then taken as absolute.
  return fpFPSControlInput(value, functionCode, info ? uint32_t(info->sourceKind) : 0u);
}

}  // namespace

void fpFPSBindControls() {
  // Kept through the seat change's unbinding: only the infantry key maps give these codes keys.
  for (uint32_t code = kFast; code <= kPrevWeapon; ++code) screensService().setFunctionHandler(code, controlHandler);
  for (uint32_t code = kWeapon0; code <= kVoiceJump; ++code) screensService().setFunctionHandler(code, controlHandler);
  for (uint32_t code : {uint32_t(kTorsoVertical), uint32_t(kTorsoHorizontal), uint32_t(kRangeDec), uint32_t(kRangeInc)})
    screensService().setFunctionHandler(code, controlHandler);
}

// Turns one event into changes of the control word or a direct call. A value of 0 is a release;
// for most held controls it fails the press tests below and so clears the bit. Returns 1 in every
// case, also while the controls are suspended.
int fpFPSControlInput(int value, uint32_t functionCode, uint32_t bindingInfo) {
  if (fpFPSTrooper.controlsSuspended) return 1;
  fpFPSTrooperState& t = trooper();
  const fpFPSWeaponData& weapon = weaponData();
  const int now = gameloopTime;
  const bool pressed = value != 0;
  // Refuses a locked soldier, and one who is still deploying a weapon with auxGranted set.
  const bool allowed = !(t.stateFlags & FPS_ST_LOCKED) && !(weapon.auxGranted && (t.stateFlags & FPS_ST_DEPLOYING));
  const bool allowedPress = pressed && allowed;
  // The strictest of the three tests: pressed, then allowedPress, then accepted, which also fails
  // while a static weapon is deployed. Each control below picks the one it needs.
  const bool accepted =
      allowedPress && !((weapon.flags & FPS_WEAPFLAG_STATIC_DEPLOY) && (t.stateFlags & FPS_ST_DEPLOYED));
  // The two guards differ at the edge: a stance change exactly 224 ms after the last is refused, a
  // prone toggle exactly 675 ms after the last is let through.
  const bool stanceGuard = now - t.lastPoseChange > kStanceGuardMs;
  const bool proneGuard = now - t.lastProneToggle >= kProneToggleMs;
  // While free look is on, the torso axes below are ignored.
  const bool freeLook = t.freeLookAllowed && mlGetInfantryKeyFlag();
  uint32_t& cw = t.controlWord;

  switch (functionCode) {
    case kFast:
      // Fast movement is held, so a release clears it. From prone it also has to pass the prone
      // guard, and it stamps lastProneToggle so that the prone key cannot act again straight away.
      if (accepted && stanceGuard && !blocked(CB_MOVE) && (!(cw & FPS_CW_PRONE) || proneGuard)) {
        cw |= FPS_CW_FAST;
        t.lastPoseChange = now;
        if (cw & FPS_CW_PRONE) t.lastProneToggle = now;
      } else {
        cw &= ~FPS_CW_FAST;
      }
      break;
    case kAutorun:
      if (accepted && !blocked(CB_MOVE)) cw ^= FPS_CW_AUTORUN;
      break;
    case kCrouch:
      if (accepted && stanceGuard && !blocked(CB_POSE)) {
        // Crouch and prone exclude each other: toggling one always clears the other. A crouching
        // soldier who presses prone ends up prone only.
        cw = (cw ^ FPS_CW_CROUCH) & ~FPS_CW_PRONE;
        t.lastPoseChange = now;
      }
      break;
    case kProne:
      if (accepted && stanceGuard && !blocked(CB_POSE) && proneGuard) {
        cw = (cw ^ FPS_CW_PRONE) & ~FPS_CW_CROUCH;
        t.lastProneToggle = t.lastPoseChange = now;
      }
      break;
    case kForward:
      setBit(FPS_CW_FORWARD, accepted && !blocked(CB_MOVE));
      // Only a press ends autorun, so letting go of forward leaves a run switched on meanwhile
      // going. The backward control ends it on release too.
      if (pressed) cw &= ~FPS_CW_AUTORUN;
      break;
    case kBackward:
      setBit(FPS_CW_BACKWARD, accepted && !blocked(CB_MOVE));
      cw &= ~FPS_CW_AUTORUN;
      break;
    case kStrafeRight: setBit(FPS_CW_STRAFE_RIGHT, accepted && !blocked(CB_MOVE)); break;
    case kStrafeLeft: setBit(FPS_CW_STRAFE_LEFT, accepted && !blocked(CB_MOVE)); break;
    case kTurnA: setBit(FPS_CW_TURN_A, accepted && !blocked(CB_LOOK)); break;
    case kTurnB: setBit(FPS_CW_TURN_B, accepted && !blocked(CB_LOOK)); break;
    // Tests pressed, not accepted, so looking aside still works while the soldier is locked or a
    // static weapon is deployed.
    case kLookLeft: setBit(FPS_CW_LOOK_LEFT, pressed && !blocked(CB_LOOK)); break;
    case kLookRight: setBit(FPS_CW_LOOK_RIGHT, pressed && !blocked(CB_LOOK)); break;
    case kRide:
      if (pressed) fpFPSRideUnride();
      break;
    case kReload:
      if (pressed && !(t.stateFlags & FPS_ST_SWIMMING) && !blocked(CB_FIRE)) fpFPSReloadKey();
      break;
    case kDeploy: deployToggle(allowedPress); break;
    case kGunsight:
      // A weapon with a deploy pivot bone has no separate sight on this key: it deploys and
      // undeploys instead.
      if (weapon.deployPivotBone && weapon.deployPivotBone[0])
        deployToggle(allowedPress);
      else
        sightControl(accepted);
      break;
    case kFire: fireControl(pressed, allowedPress, accepted); break;
    case kRelaxed:
      if (accepted) cw ^= FPS_CW_RELAXED;
      break;
    case kWalk:
      if (accepted) cw ^= FPS_CW_WALK;
      break;
    case kLeanLeft:
      // Both lean bits are cleared first, so they are never set together; releasing either lean
      // key also ends the other lean.
      cw &= ~(FPS_CW_LEAN_LEFT | FPS_CW_LEAN_RIGHT);
      if (accepted) cw |= FPS_CW_LEAN_LEFT;
      break;
    case kLeanRight:
      cw &= ~(FPS_CW_LEAN_LEFT | FPS_CW_LEAN_RIGHT);
      if (accepted) cw |= FPS_CW_LEAN_RIGHT;
      break;
    case kNextWeapon:
    case kPrevWeapon:
      if (pressed && !blocked(CB_SELECT)) fpFPSCycleWeapon(functionCode == kNextWeapon ? 1 : -1);
      break;
    case kVoiceAmmo:
      if (allowedPress) {
        fpFPSStartEmote("ammo", nullptr, 0);
        // The request goes out even when fpFPSStartEmote turned the signal down, for example
        // because another emote is running.
        vehRequestAmmo();
      }
      break;
    case kVoiceJump:
      if (allowedPress && fpFPSCanJump() && !(t.stateFlags & FPS_ST_DEAD)) fpFPSStartEmote("jump", nullptr, 0);
      break;
    case kTorsoVertical:
      // The vertical axis stays usable for a locked soldier; the horizontal one below does not.
      if (!blocked(CB_LOOK) && !freeLook) fpFPSTorsoAxis(value, functionCode);
      break;
    case kTorsoHorizontal:
      if (!blocked(CB_LOOK) && !freeLook && !(t.stateFlags & FPS_ST_LOCKED)) fpFPSTorsoAxis(value, functionCode);
      break;
    case kMouseLookX: mouseLookX(value, bindingInfo == kKeyDelta); break;
    case kMouseLookY: mouseLookY(value, bindingInfo == kKeyDelta); break;
    case kRangeDec:
    case kRangeInc:
      // Clearing both bits first keeps the two directions from being set together.
      cw &= ~(FPS_CW_RANGE_INC | FPS_CW_RANGE_DEC);
      if (pressed) cw |= functionCode == kRangeDec ? FPS_CW_RANGE_DEC : FPS_CW_RANGE_INC;
      break;
    default:
      if (functionCode >= kWeapon0 && functionCode <= kWeapon9) {
        if (pressed && !blocked(CB_SELECT)) fpFPSSelectSlot(int(functionCode - kWeapon0), 0);
      } else if (functionCode >= kVoiceDouble && functionCode <= kVoiceMoveOut) {
        // Code 2317 minus 2314 gives index 3, "moveout".
        if (allowedPress) fpFPSStartEmote(kVoiceCommands[functionCode - kVoiceDouble], nullptr, 0);
      }
      break;
  }
  return 1;
}

// Starts a voice command or a gesture by name; an unknown name does nothing. With force, a running
// emote is replaced and a gesture need not start from standing still, but a dead, swimming,
// reloading or falling soldier is refused all the same.
void fpFPSStartEmote(const char* name, const char* targetName, int force) {
  fpFPSTrooperState& t = trooper();
  const uint32_t s = t.stateFlags;
  if (name == nullptr || name[0] == '\0' || !fpFPSTrooper.active) return;
  if ((s & FPS_ST_EMOTE) && !force) return;
  if (s & (FPS_ST_DEAD | FPS_ST_SWIMMING | FPS_ST_RELOADING)) return;
  if (fpFPSLocalBlock() && (fpFPSLocalBlock()->flags & FPS_BLOCK_FALLING)) return;
  const double nowSeconds = gameloopTime / 1000.0;

  for (int i = 0; i < 6; ++i) {
    // Voice commands are searched first and match by case, unlike the gestures below. "ammo" is
    // index 4, giving message 10104 and emote id 5.
    if (std::strncmp(name, kVoiceCommands[i], 4) != 0) continue;
    if ((s & FPS_ST_PRONE) && !(s & FPS_ST_STILL)) return;  // a crawling soldier cannot signal
    chatLocAffixed(LOC_CATEGORY_UI, 10100 + i, kEmoteColour, nullptr, nullptr);
    t.emoteKind = 1;
    t.emoteId = i + 1;
    t.emoteDuration = 3.0f;
    t.emoteStart = nowSeconds;
    t.stateFlags |= FPS_ST_EMOTE;
    return;
  }
  for (int a = 0; a < 8; ++a) {
    if (strncasecmp(name, kGestures[a], 4) != 0) continue;
    if (a < 4) {
      // The salute of the soldier's own army.
      switch (t.infantryKind) {
        case GERMAN_INFANTRY: a = 0; break;
        case FRENCH_INFANTRY: a = 1; break;
        case BRITISH_INFANTRY: a = 2; break;
        default: a = 3; break;
      }
    }
    const bool stillStanding = (s & FPS_ST_STILL) && (s & FPS_ST_STAND);
    // A riding soldier makes no gesture, even with force.
    if ((!stillStanding && !force) || (s & FPS_ST_RIDING)) return;
    chatLocAffixed(LOC_CATEGORY_UI, 10000 + a, kEmoteColour, nullptr, nullptr);
    t.emoteKind = 2;
    // Gesture ids run from 7 to 14, following the voice commands' 1 to 6.
    t.emoteId = a + 7;
    t.emoteDuration = fpTPSFullBodyEmoteDurations[a];
    t.emoteStart = nowSeconds;
    // A gesture locks the soldier until fpFPSEndEmote lets go; a voice command leaves the controls
    // free.
    t.stateFlags |= FPS_ST_LOCKED | FPS_ST_EMOTE;
    return;
  }
}

void fpFPSEndEmote() {
  fpFPSTrooperState& t = trooper();
  if (!(t.stateFlags & FPS_ST_EMOTE)) return;
  if (gameloopTime / 1000.0 < t.emoteStart + t.emoteDuration) {
    if (t.emoteKind == 2) t.weaponState = LOWER;  // the weapon stays lowered through a gesture
    return;
  }
  t.stateFlags &= ~FPS_ST_EMOTE;
  // A riding or dead soldier keeps the lock, since the end of an emote must not give back controls
  // that those states hold.
  if (!(t.stateFlags & (FPS_ST_RIDING | FPS_ST_DEAD))) t.stateFlags &= ~FPS_ST_LOCKED;
  t.emoteKind = t.emoteId = 0;
  t.emoteStart = 0.0;
  t.emoteDuration = 0.0f;
}
