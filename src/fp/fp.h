// Infantry: the first-person soldier.
#pragma once

#include <cstddef>
#include <cstdint>

struct CLIENT_TABLE_CONTACT;  // the client's facility-contact reply record

// Per-frame first-person infantry step; 0 stops the frame's stages, else non-zero.
int fpFPSFrame();
// The soldier's sight view, drawn every frame over the world: the binoculars in hand, or a scoped
// weapon's sight while it aims (that sight then replaces the first-person models).
void fpFPSUpdateSightView();
// The infantry render hook: the scope overlay of a scoped weapon in its sight view, or the
// binoculars' overlay while they are raised.
void fpFPSDrawOverlays();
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

// ---- the animated-model layer's start and end call these ----------------------------------------
// The third-person tables, model preloads, every blend and mixin, faces and patches (1; a blend,
// face or patch that does not load is logged and left absent), and their release.
int fpTPSLoadData();
void fpTPSFreeData();
// The pool of 32 spent-cartridge models (1 when all were made) and its release.
int fpLoadCasings();
void fpFreeCasings();

// ---- used by the vehicle manager ----
struct vehVehicle;
struct mlVEHICLE;
struct weaponType;
// Hangs a new infantry block on the soldier body's physics model, reads the starting ammunition
// of "vehicles/<directory>/<vehicle file>.jmm" into its weapon rows and sets the soldier up; 1,
// or 0 without a physics model or memory.
int fpFPSCreateInfantryBlock(vehVehicle* vehicle);
// Sets the soldier up from scratch on the body (data, loadout slots, first-person models) and
// makes it live; 1, or 0 without a physics model and block.
int fpFPSLoadModels(vehVehicle* vehicle);
// Frees the physics model's infantry block; for the local soldier also releases his models and
// animations and ends his life (`active` 0). 1.
int fpFPSReleaseBody(mlVEHICLE* model);
// The own third-person model is shown (set) or not (clear); 0 without a model or block.
int fpFPSSetThirdPerson(mlVEHICLE* model);
int fpFPSClearThirdPerson(mlVEHICLE* model);
// Reads crew loadout text into the first weapon of each of up to 16 rows (rows: 16 x 4
// instances; rowTypes, when given, the weapon type of each row); the number of rows read.
int fpFPSReadCrewLoadout(const char* text, size_t length, weapWeapon* rows, weaponType* const rowTypes[16]);
// Fills the ten loadout slots from the visible loadout of the body's type (or of the type
// number); kind, last-resort slot and parachutist flag as found. 1.
int fpFPSApplyLoadout(vehVehicle* vehicle, int typeNumber, int binoculars, int32_t slots[10], int32_t* kind,
                      int32_t* lastResort, uint32_t* paratrooper);
// The stamina factor of the soldier's visible loadout (1.0 without one).
float fpFPSLoadoutStamina();
// Hangs the current weapon's models on the arms (1), or 0 as soon as one attachment fails.
int fpFPSAttachWeapon(int weapon);
// Clears the attachments of the current weapon's models; 1.
int fpFPSDetachWeapon(int weapon);
// The weapon's scope bit from its gun-sight description.
void fpFPSSetupWeaponSight(int weapon);
// Makes a weapon's first-person models the current ones.
void fpFPSSwitchModels(int weapon);
// Binoculars granted while online (always offline).
void fpFPSSetBinocularsGranted(int granted);
// Applies a remote soldier's received state word to its third-person model; 1, or 0 without one.
int fpFPSApplyRemoteState(vehVehicle* vehicle);
// Moves a remote soldier's position 0.55 m along his heading (radians); nothing for the local
// soldier's own model.
struct OBJECT;
void fpFPSOffsetRemoteModel(const OBJECT* model, double position[3], double heading);

// ---- what the persona asks of the local trooper ----------------------------------------------
// (declared for the persona; the infantry module defines them)
// Kills the local trooper.
void fpFPSKillTrooper();
// The soldier's stamina (ATP) rate for a time step (seconds) by stance and movement into *rate; 1,
// or 0 (rate unchanged) for a time that is not positive.
int fpFPSGetATPRate(float* rate, float seconds);
// The infantry weapon of the current loadout slot.
int fpFPSGetWeaponIcon();
// Fills the infantry's part of the game's network handlers (client/nethandlers.h); part of the start-up.
void fpRegisterClientHandlers();
