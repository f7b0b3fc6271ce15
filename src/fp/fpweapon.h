// The soldier's ammunition: clip refills, the fall-back slot when a weapon runs dry, the ammunition
// questions of the scripts and the persona, fire permission, reloading, resupply with its
// five-second lock-out and oversupply area, and the automatic-reload switch.
#pragma once

#include <cstdint>

struct weapWeapon;
struct mlVEHICLE;

// The clip of loadout slot `slot` shows the rounds of ammunition slot `ammoSlot` (-1: slot 0 for a
// weapon with its cup fitted, else the selected one), at most one clip. A null instance means the
// slot's instance in the local body.
void fpFPSRefillClip(int slot, weapWeapon* instance, int ammoSlot);
// A light mortar whose selected ammunition slot is empty moves to the first slot with rounds.
void fpFPSSelectMortarRound(int slot, weapWeapon* instance);
// pendingSlot becomes the first of the slots 0..3 (not the current one) with rounds to fire, else
// the last-resort slot; -1 when that is the current slot.
void fpFPSFindSlotWithAmmo();
// 1 for a null instance or when all four ammunition counts are 0.
int fpFPSIsWeaponEmpty(const weapWeapon* instance);
// 1 when ammunition slots 1, 2 and 3 all hold 0.
int fpFPSHasNoSpareAmmo(const weapWeapon* instance);
// The current weapon instance holds ammunition.
int fpFPSCurrentWeaponHasAmmo();
// Answers an ammunition question (0 clip, 1 clips in reserve, 2 clip size, 3 oversupply, 4 rifle
// grenades, 5 grenade on the cup, 6 clip type, 7 sight range) for the slot under the selection
// cursor; 1 when answered (out -1 for "not applicable"), 0 otherwise.
int fpFPSGetAmmoInfo(int type, int* out);
// The same question as the script object asks it: the out value alone.
int fpFPSGetAmmoInfo(int type);
// The current instance's selected ammunition slot (0 without one).
int fpFPSGetSelectedAmmoSlot();
// 1 when the current weapon may fire now.
int fpFPSCanFire();
// The reload key.
void fpFPSReloadKey();
// Asks for a reload of the current weapon.
void fpFPSRequestReload();
// Starts the reload (or leaves it waiting for the weapon frame to retry).
void fpFPSStartReload();
// 1 when a shot that emptied the clip should reload at once.
int fpFPSShouldAutoReload(const weapWeapon* instance, int ammoSlot);
// Flips the automatic-reload switch and says so in the chat window.
void fpFPSToggleAutoreload();
// The oversupply area check of every movement step.
void fpFPSCheckSupplyArea(mlVEHICLE* model);
// 1 while the warning that the soldier is leaving the supply area stands.
int fpFPSSupplyWarning();
// Resupply by a named player given as UTF-8 (the script's form).
void fpFPSResupplySelf(const char* name);
