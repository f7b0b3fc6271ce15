// The local soldier: its state record, the per-body infantry block, the control and state bits,
// the derivation of the state bits from the controls, and the control handler.
#pragma once

#include <cstdint>

#include "fp/fpdata.h"

// Control requests (fpFPSLocalTrooper.controlWord).
enum : uint32_t {
  FPS_CW_FAST = 0x1, FPS_CW_CROUCH = 0x2, FPS_CW_PRONE = 0x4, FPS_CW_FORWARD = 0x8, FPS_CW_BACKWARD = 0x10,
  FPS_CW_STRAFE_RIGHT = 0x20, FPS_CW_STRAFE_LEFT = 0x40, FPS_CW_TURN_A = 0x80, FPS_CW_TURN_B = 0x100,
  FPS_CW_GUNSIGHT = 0x200, FPS_CW_FIRE = 0x400, FPS_CW_LOOK_LEFT = 0x800, FPS_CW_LOOK_RIGHT = 0x1000,
  FPS_CW_AUTORUN = 0x2000, FPS_CW_RELAXED = 0x4000, FPS_CW_WALK = 0x8000, FPS_CW_LEAN_LEFT = 0x20000,
  FPS_CW_LEAN_RIGHT = 0x40000, FPS_CW_RANGE_INC = 0x80000, FPS_CW_RANGE_DEC = 0x100000
};

// Derived states (fpFPSLocalTrooper.stateFlags).
enum : uint32_t {
  FPS_ST_STILL = 0x1, FPS_ST_FORWARD = 0x2, FPS_ST_SPRINT = 0x4, FPS_ST_BACKWARD = 0x8,
  FPS_ST_STAND = 0x10, FPS_ST_CROUCH = 0x20, FPS_ST_PRONE = 0x40,
  FPS_ST_STRAFE_LEFT = 0x80, FPS_ST_STRAFE_RIGHT = 0x100, FPS_ST_TURN_A = 0x200, FPS_ST_TURN_B = 0x400,
  FPS_ST_LOOK_RIGHT = 0x800, FPS_ST_LOOK_LEFT = 0x1000, FPS_ST_AIM = 0x2000, FPS_ST_FIRE = 0x4000,
  FPS_ST_DEAD = 0x8000, FPS_ST_RECYCLE = 0x10000, FPS_ST_WINDUP = 0x20000, FPS_ST_REST_FOUND = 0x40000,
  FPS_ST_RIDING = 0x80000, FPS_ST_LOCKED = 0x100000, FPS_ST_RELEASE_WAIT = 0x200000,
  FPS_ST_SWITCHING = 0x400000, FPS_ST_SWIMMING = 0x800000, FPS_ST_RELAXED = 0x1000000,
  FPS_ST_WALKING = 0x2000000, FPS_ST_RELOADING = 0x4000000, FPS_ST_EMOTE = 0x8000000,
  FPS_ST_THROWN = 0x10000000, FPS_ST_DEPLOYED = 0x20000000, FPS_ST_DEPLOYING = 0x40000000
};

// Bits of fpFPSLocalTrooper.auxFlags.
enum : uint32_t { FPS_AUX_LEAN_RIGHT = 0x1, FPS_AUX_LEAN_LEFT = 0x2, FPS_AUX_RELOAD_WAIT = 0x4, FPS_AUX_POSE_CHANGE = 0x10 };

// The per-body block on the soldier body's physics model.
struct fpInfantryBlock {
  int32_t fallStartTick;     // 10 ms tick at which the current fall began; 0 on the ground
  double fallStartHeight;
  int32_t fallLastTick;
  uint32_t flags;            // 0x2 dead, 0x4 own third-person model shown, 0x20 falling
  uint32_t animationWord;    // packed third-person animation state
};
enum : uint32_t { FPS_BLOCK_DEAD = 0x2, FPS_BLOCK_THIRD_PERSON = 0x4, FPS_BLOCK_FALLING = 0x20 };

struct fpFPSTrooperState {
  int32_t weapon;
  uint32_t stateFlags, controlWord, controlBlocks;
  float eyeHeightOffset;
  uint32_t settledPose;
  int32_t position;
  int32_t drawSwitches[3];  // clip model, weapon model, arms mesh
  uint32_t auxFlags;
  void* currentWeaponInstance;
  int32_t weaponState;
  double positiveHeadPitch, aimPitch;
  int32_t emoteKind, emoteId;  // kind 0 none, 1 voice command, 2 gesture
  double emoteStart;
  float emoteDuration;
  int32_t resupplyTargetTime, resupplyTarget;
  int32_t infantryKind;
  int32_t captureRequestSent;
  int32_t previousPosition;
  int32_t undeployRequest, deployRequest;
  int32_t freeLookAllowed;
  int32_t deathAnimation;
  float eyeHeightAtDeath;
  double throwStart;
  int32_t shakeEnd;
  double lookYaw, lookPitch;
  int32_t lastPoseChange, lastProneToggle;
  int32_t firePressTime;
  float fireReleaseTime;

  double lookSmoothingInputs[2];  // vertical, horizontal
  float lateralSpeed, forwardSpeed;
  int32_t ejectTimer;
  float resupplyAnchor[2];
  int32_t lastResupplyTime, lastRangeStepTime;
  int32_t enemyInView, scopeView;
  double grenadeThrowStart;
  float shotFatigue;
  float armsTransform[16];
  double mortarElevation, mortarTraverse;
  int32_t grenadeFiredOnCup;
};

// The one local soldier.
extern fpFPSTrooperState fpFPSLocalTrooper;
// The seven look-smoothing parameters (5.0, 7.0, 0.001, 3.0, 40.0, 6.0, 6.0 at start).
extern double fpFPSLookSmoothing[7];

// The block of the local soldier's body, null while there is none.
fpInfantryBlock* fpFPSLocalBlock();
// Hangs the block of the local body (null: no body).
void fpFPSSetLocalBlock(fpInfantryBlock* block);

struct weapWeapon;
struct OBJECT;
struct mlVEHICLE;

// The local soldier's body as the infantry code reaches it: the 16 x 4 weapon instances of its
// vehicle record (row-major; loadout slot k uses the first instance of row k), its drawn world
// position and its model. Pointers into the body's own record, valid while the body lives.
struct fpFPSBody {
  weapWeapon* weapons;
  const double* position;
  OBJECT* model;
  double* heading;           // the physics model's heading (radians)
  const int32_t* carrierId;  // the vehicle the body rides on
  mlVEHICLE* ml;             // the body's physics model
};
// The local body, null while there is none.
const fpFPSBody* fpFPSLocalBody();
// Hangs the local body (copied; null: none).
void fpFPSSetLocalBody(const fpFPSBody* body);

// Rebuilds stateFlags from controlWord at the start of the weapon frame (the control word loses
// requests that cannot be honoured).
void fpFPSDeriveStateFlags();
// The soldier dies: state exactly still, standing, dead and locked; nothing without a body.
void fpFPSKillTrooper();
// The infantry control handler (value 0/1 for keys, -1000..1000 for axes; bindingInfo the keymap
// type of the binding, 3 for key-delta axes). Returns 1.
int fpFPSControlInput(int value, uint32_t functionCode, uint32_t bindingInfo);
// Starts a voice command or gesture by its word (first four characters count).
void fpFPSStartEmote(const char* name, const char* targetName, int force);
// Ends the emote when its time is over (start of the weapon state selection).
void fpFPSEndEmote();

// ---- steps of later infantry stages (stand-ins until they are built) --------------------------
int fpFPSDeployTest();                      // a rest for the weapon is found
void fpFPSMountOrDismount();                // ride or leave a vehicle
void fpFPSTorsoAxis(int axis, int value);   // 0 pitch, 1 yaw
void fpFPSSetThirdPersonAimPitch(double pitch);
int fpFPSRidesAircraft();                   // riding on an aircraft carrier
void fpFPSRequestAmmo();                    // the vehicle code's ammunition request
// The sight of a weapon as the set-up leaves it: scope bit and the persona's sight description.
void fpFPSRefreshSight(int weapon);
void fpFPSUpdateSightElevation(int slot);   // -1: the current slot
void fpFPSSetTraverseCommand(float value);  // deployed machine gun or mortar
void fpFPSSetElevationCommand(float value);
void fpFPSCloseCapture();                   // closes the capture view, forgets its target
// Throws a casing from the model's eject point (first-person or third-person model).
void fpFPSEjectShell(OBJECT* model, const float muzzle[16], int firstPerson);
