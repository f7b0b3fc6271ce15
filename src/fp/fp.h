// Infantry: the first-person soldier.
#pragma once

struct CLIENT_TABLE_CONTACT;  // the client's facility-contact reply record

// Per-frame first-person infantry step; 0 stops the frame's stages, else non-zero.
int fpFPSFrame();
// Fills the first-person weapon and animation data tables.
int fpLoadWeaponData();
// Refills the local trooper's weapons after a resupply by the named player (wide text);
// a second call within 5000 ms of the last accepted one does nothing.
void fpFPSResupply(const wchar_t* supplier);
// Stores the facility-contact reply for the infantry code and opens the object it names.
void fpFPSSetTableContact(const CLIENT_TABLE_CONTACT& reply);

// ---- what the weapons code asks of the local soldier ------------------------------------------
struct weapWeapon;
// The strength of the current throw, 0.25 to 1 (scales a thrown grenade's speed).
float fpFPSGetThrowStrength();
// 1 when the local soldier may fire now, else 0.
int fpFPSCanFire();
// The soldier's extra dispersion in degrees (0: the round has no dispersion at all).
float fpFPSGetDispersion();
// The soldier's selected ammunition slot of the current weapon (0 without one).
int fpFPSGetSelectedAmmoSlot();
// Called after each round the soldier fired.
void fpFPSAfterShot(weapWeapon* weapon, const float orientation[16]);
// 1 when a shot that emptied the clip of that slot should reload at once.
int fpFPSShouldAutoReload(const weapWeapon* weapon, int slot);
// Starts the soldier's reload.
void fpFPSStartReload();

// ---- used by the vehicle manager ----
struct vehVehicle;
// Binoculars granted while online (always offline).
void fpFPSSetBinocularsGranted(int granted);
// Applies a remote soldier's received state word to its third-person model; 1, or 0 without one.
int fpFPSApplyRemoteState(vehVehicle* vehicle);

// ---- what the persona asks of the local trooper ----------------------------------------------
// (declared for the persona; the infantry module defines them)
// Kills the local trooper.
void fpFPSKillTrooper();
// The trooper's fatigue rate for a time step (seconds) by stance and movement; 0 for a time that
// is not positive.
void fpFPSGetFatigueRate(float* rate, float seconds);
