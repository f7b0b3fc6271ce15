// Small questions about the local soldier for modules that must not know its layout, the script
// control blocks, and the one-shot state changes other modules trigger (water, parachute, jump,
// map, binoculars). Signatures match the script bindings' declarations.
#pragma once

#include <cstdint>

struct OBJECT;
struct mlVEHICLE;

// ---- the script's questions ---------------------------------------------------------------------
uint32_t fpFPSIsDead();
uint32_t fpFPSIsProne();
uint32_t fpFPSIsCrouch();
uint32_t fpFPSIsAim();
uint32_t fpFPSIsFast();
uint32_t fpFPSIsWalking();
// Swimming, not riding and not under a canopy.
uint32_t fpFPSIsSwimming();
// A POSE_ value: sitting, swimming (prone), in transition, or the pose bits.
int fpFPSGetPlayerPose();
// The loadout slot of the current weapon (not the weapon).
int fpFPSGetCurrentWeapon();
// 1 when the soldier moves faster than speed (m/s).
int fpFPSIsMoving(double speed);
bool fpFPSControlBlocked(int mask);
void fpFPSControlBlockSet(int mask);
void fpFPSControlBlockClear(int mask);
void fpFPSControlBlockReset();
// Shows a player's emote on the map views (the low word of the 64-bit id counts).
void fpFPSProcessTPSEmote(uint64_t playerId, int emote);

// ---- questions of the other modules -------------------------------------------------------------
// The trooper data's damage multiplier; 1.0 when it is exactly 0.
float fpFPSGetDamageMultiplier();
bool fpFPSIsParachuting();
// A remote soldier's model root: whether it sits; null or the local body: whether the soldier rides.
int fpFPSIsRiding(const OBJECT* root);
// A soldier model whose first object is marked detached (bit 0x20 of its second flag word): it is
// not drawn where it rides, so it never stands in the local soldier's seat.
int fpFPSIsModelDetached(const OBJECT* root);
// The model root is the local soldier's body.
int fpFPSIsLocalPlayerObject(const OBJECT* root);
// The soldier's own third-person model is shown (death view or third-person view).
int fpFPSIsOwnModelVisible();
// The weapon of the slot under the selection cursor.
int fpFPSGetSelectedSlotWeapon();
// The soldier's body-frame velocity (m/s), with the carried drift of a parachute descent; 0 when
// there is no body.
int fpFPSGetVelocity(double out[3]);
// Descent speed (m/s) of a falling soldier: free fall, then a blend to the canopy speed.
double fpFPSGetDescentSpeed();
// The soldier rides an aircraft and may jump.
int fpFPSCanJump();
// Non-zero when the probe set (0 stand, 1 crouch, 2 prone) touches something.
int fpFPSHasRoomFor(int probeSet);
// Non-zero when something over the soldier's head keeps him from rising from the held probe set
// to the wanted one (0 stand, 1 crouch, 2 prone); a touch at his side does not.
int fpFPSBlockedOverhead(int heldSet, int wantedSet);
int32_t fpFPSGetLastDismountTime();
void fpFPSSetEnemyInView(int value);
int fpFPSGetEnemyInView();
// The soldier last offered ammunition, cleared by the call.
int32_t fpFPSTakeResupplyTarget();
// The parachute drift (m/s), each component in [0, 5).
void fpFPSGetParachuteDrift(float out[2]);

// ---- state changes --------------------------------------------------------------------------------
void fpFPSClearMountFlags();
void fpFPSSetSwimming(mlVEHICLE* model, int water);
void fpFPSOpenParachute();
void fpFPSBeginJump();
void fpFPSSetMapSuspended(int shown);
void fpFPSSetBinocularsGranted(int granted);
