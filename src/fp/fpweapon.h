// The soldier's ammunition: clip refills, the fall-back slot when a weapon runs dry, the ammunition
// questions of the scripts and the persona, fire permission, reloading, resupply with its
// five-second lock-out and oversupply area, and the automatic-reload switch.
#pragma once

#include <cstdint>

struct weapWeapon;
struct weapAmmoType;
struct mlVEHICLE;

// The first weapon instance of row k of the local body (loadout slot k), or null.
weapWeapon* fpFPSSlotInstance(int row);
// The ammunition type that ammunition slot `ammoSlot` (0..3) of a weapon instance fires next: the
// slot's belt when it has one, else the weapon type's ammunition of that index; null when none.
const weapAmmoType* fpFPSSlotAmmo(const weapWeapon* instance, int ammoSlot);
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
// Plays a sound at the local body's model (priority class 7, range 200).
void fpFPSPlayBodySound(const char* name);

// ---- first-person weapon animation and weapon selection ----------------------------------------

struct gr2Model;
struct gr2Control;

// The first-person models of the current weapon and the arms (set by the soldier set-up), and
// whether each auxiliary model (rifle-grenade cup, grenade) is shown.
struct fpFPSModelSet {
  gr2Model* arms;
  gr2Model* weapon;
  gr2Model* clip;
  gr2Model* aux[2];
  int auxShown[2];
};
extern fpFPSModelSet fpFPSCurrentModels;
// A bone's frame in a first-person model, in the infantry code's layout (axes in the columns, the
// point in elements 3, 7 and 11), unplaced: as if the model's placing transform were the identity;
// 0 without the model or the bone.
int fpBoneFrame(gr2Model* model, const char* bone, float out[16], bool unplaced = false);
// The four current controls: clip model, weapon model, arms skeleton, first auxiliary model.
extern gr2Control* fpFPSWeaponControls[4];
// Seconds at which the last LOWER began, and at which the current cup fitting or removal began.
extern double fpFPSLowerStartTime;
extern float fpFPSCupStateStart;
// The speed the animation player gives every control (1.0, or slower for some sprints).
float fpFPSAnimationSpeed();

// Frees the four current controls; 1.
int fpFPSStopWeaponAnimations();
// Starts weapon w's animations of a state (ease-in, ease-out seconds; -1 keeps the defaults); 1.
int fpFPSPlayWeaponAnimation(int weapon, int state, float easeIn, float easeOut);
// Adjusts the weapon frame's chosen state to the weapon and the soldier's situation; 1.
int fpFPSAdjustWeaponState(int* state);
// 1 when loadout slot k may be selected now.
int fpFPSCanSelectSlot(int slot);
// Moves the selection cursor a step (+1 or -1) to the next selectable slot.
void fpFPSCycleWeapon(int step);
void fpFPSSelectNextWeapon();
void fpFPSSelectPreviousWeapon();
// Begins a switch to loadout slot k (forced: the weapon frame's own switch).
void fpFPSSelectSlot(int slot, int forced);
// The step after every shot of the current weapon (muzzle matrix 4x4, may be null).
void fpFPSAfterShot(weapWeapon* instance, const float* muzzle);
