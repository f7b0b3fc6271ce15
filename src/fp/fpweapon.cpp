// The soldier's ammunition: clips, resupply, the oversupply area, fire permission and reloading.
// Rounds live in the weapon instances of the body's vehicle record; a weapon's clip count is a
// view of its selected ammunition slot, capped at one clip.
#include "fp/fpweapon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/lessonsink.h"
#include "app/core/chatsink.h"
#include "app/core/frameclock.h"
#include "base/fastroot.h"
#include "base/utf8.h"
#include "fp/fp.h"
#include "fp/fpsoldier.h"
#include "fx/fx.h"
#include "weap/weap.h"
#include "fp/fplocal.h"
#include "veh/crewservice.h"
#include "veh/screensservice.h"

using namespace fplocal;

namespace {

// Derives the clip count of a weapon from the rounds in its instance, and decides from both
// whether the soldier may fire, reload or take supplies. fpFPSSetLocalBody has to install a body
// first, since the row lookups give null until then. fpFPSRefillClip writes the clip into the
// shared weapon data table, where the fire check, the automatic reload and the ammunition
// questions read it. A reload runs from the key through a request to the start, which may only
// leave a wait flag. Resupply adds rounds and may set an anchor position; the area check later
// measures from that anchor and takes the oversupply away when the soldier strays too far.
constexpr int kResupplyLockoutMs = 5000;
constexpr int kSupplyCheckMs = 200;

// A copy of the caller's record, meaningful only while haveBody is true.
fpFPSBody localBody{};
bool haveBody = false;
int supplyWarning = 0;
// Game time in ms of the last completed area check, for the kSupplyCheckMs throttle.
int lastSupplyCheck = 0;


// Checks the slot but not the weapon number stored in it, so callers must range-check or clamp the
// result before indexing the weapon table.
int slotWeaponAsIs(int slot) { return slot >= 0 && slot < kSlots ? fpFPSTrooper.slotWeapons[slot] : NO_WEAPON; }
int currentWeapon() {
  const int w = trooper().weapon;
  return w >= 0 && w < NUM_WEAPONS ? w : NO_WEAPON;
}

weapWeapon* rowInstance(int row) { return fpFPSSlotInstance(row); }

// The instance's selected ammunition slot, kept within the four slots.
int selectedAmmo(const weapWeapon* w) { return w->currentSlot < 4 ? w->currentSlot : 0; }
bool hasRounds(int16_t rounds) { return rounds != 0; }  // negative: unlimited

double nowSecondsCoarse() { return double(float(gameloopTime) / 1000.0f); }

bool isState(int state, std::initializer_list<int> states) {
  return std::find(states.begin(), states.end(), state) != states.end();
}

bool freeFalling() { return fpFPSTrooper.freeFall != 0; }

}  // namespace

// A weapon without a sound may pass a null or empty name; that is silence, not an error.
void fpFPSPlayBodySound(const char* name) {
  if (!name || !*name || !haveBody || !localBody.model) return;
  fxSoundPlayOnObject(name, 7, 200.0f, 200.0f, 0.0, 0.0, 0.0, localBody.model);
}

weapWeapon* fpFPSSlotInstance(int row) {
  if (!haveBody || !localBody.weapons || row < 0 || row >= kRows) return nullptr;
  // Each row holds four consecutive instances, so row 2 gives element 8.
  return &localBody.weapons[row * 4];
}

const weapAmmoType* fpFPSSlotAmmo(const weapWeapon* instance, int ammoSlot) {
  if (!instance || ammoSlot < 0 || ammoSlot > 3) return nullptr;
  if (instance->beltLength[ammoSlot] > 0) {
    const unsigned at = instance->beltIndex[ammoSlot];
    // An index at or past the belt's length, or past the eight stored entries, falls back to entry
    // 0: length 5 with index 5 reads entry 0, and so does length 12 with index 9.
    return instance->beltAmmo[ammoSlot][at < instance->beltLength[ammoSlot] && at < 8 ? at : 0];
  }
  return instance->type ? instance->type->AmmoTypes[ammoSlot] : nullptr;
}

const fpFPSBody* fpFPSLocalBody() { return haveBody ? &localBody : nullptr; }
vehVehicle* fpFPSLocalSoldier() { return haveBody ? localBody.vehicle : nullptr; }
// Copies the record but not what it points to: the vehicle, weapons, position and model must stay
// valid until another body or null is set. Null clears the copy as well, so no old pointer
// lingers.
void fpFPSSetLocalBody(const fpFPSBody* body) {
  haveBody = body != nullptr;
  localBody = body ? *body : fpFPSBody{};
}

// ---- clips ---------------------------------------------------------------------------------------

void fpFPSSelectMortarRound(int slot, weapWeapon* instance) {
  if (!instance) return;
  // A negative (unlimited) count is not empty, so such a selection stays.
  if (instance->roundsLoaded[selectedAmmo(instance)] != 0) return;
  for (int k = 0; k < 4; ++k) {
    // When no slot holds a positive count the selection is left unchanged.
    if (instance->roundsLoaded[k] > 0) {
      instance->currentSlot = uint16_t(k);
      return;
    }
  }
}

// Moves no rounds: roundsLoaded is only read and the clip recomputed from it. The clip is stored
// per weapon number, so two slots carrying the same weapon share one count.
void fpFPSRefillClip(int slot, weapWeapon* instance, int ammoSlot) {
  if (!instance) instance = rowInstance(slot);
  if (!instance || !instance->type || slot < 0 || slot >= kSlots) return;
  fpFPSWeaponData& data = fpFPSWeaponDataTable[std::clamp(slotWeaponAsIs(slot), 0, NUM_WEAPONS - 1)];
  // Must come before the ammunition slot is resolved, because it may change the selected slot that
  // is read below.
  if (data.weaponType == FPS_WEAPONTYPE_LTMORTAR) fpFPSSelectMortarRound(slot, instance);
  if (ammoSlot == -1 && data.auxFitted) ammoSlot = 0;
  else if (ammoSlot < 0 || ammoSlot > 3) ammoSlot = selectedAmmo(instance);
  const int size = instance->type->NumRoundsInClip;
  const int rounds = instance->roundsLoaded[ammoSlot];
  // With a clip size of 5, 12 rounds show 5, 3 rounds show 3 and a negative count shows a full 5.
  data.clipBullets = rounds < 0 ? size : std::min(size, rounds);
}

void fpFPSFindSlotWithAmmo() {
  // The fallback slot is taken without checking that it has rounds.
  int found = fpFPSTrooper.defaultSlot;
  for (int k = 0; k < 4; ++k) {
    if (k == fpFPSTrooper.currentSlot) continue;
    const weapWeapon* w = rowInstance(k);
    // Looks at the selected ammunition slot alone, so a weapon whose rounds sit in another
    // ammunition slot is passed over.
    if (w && w->type && hasRounds(w->roundsLoaded[selectedAmmo(w)])) {
      found = k;
      break;
    }
  }
  fpFPSTrooper.pendingSlot = found == fpFPSTrooper.currentSlot ? -1 : found;
}

// Tests against 0 rather than for a positive count, so an unlimited slot keeps the weapon from
// counting as empty.
int fpFPSIsWeaponEmpty(const weapWeapon* instance) {
  if (!instance) return 1;
  for (int k = 0; k < 4; ++k)
    if (instance->roundsLoaded[k] != 0) return 0;
  return 1;
}

int fpFPSHasNoSpareAmmo(const weapWeapon* instance) {
  if (!instance) return 1;
  return instance->roundsLoaded[1] == 0 && instance->roundsLoaded[2] == 0 && instance->roundsLoaded[3] == 0;
}

int fpFPSCurrentWeaponHasAmmo() { return !fpFPSIsWeaponEmpty(currentInstance()); }

// ---- questions -----------------------------------------------------------------------------------

int fpFPSGetAmmoInfo(int type, int* out) {
  int value = -1;
  int result = 0;
  const int cursor = fpFPSTrooper.selectionCursor;
  const weapWeapon* w = rowInstance(cursor);
  const int weapon = slotWeaponAsIs(cursor);
  if (!currentInstance() || !fpFPSLocalBlock()) {
    result = 0;
  } else if (weapon == BINOCS || !w || !w->type || weapon < 0 || weapon >= NUM_WEAPONS) {
    // Binoculars or an unusable slot still count as answered, with the value left at -1.
    result = 1;
  } else {
    const fpFPSWeaponData& data = fpFPSWeaponDataTable[weapon];
    // A fitted cup forces ammunition slot 0, matching the choice fpFPSRefillClip makes for -1.
    const int a = data.auxFitted ? 0 : selectedAmmo(w);
    const int rounds = w->roundsLoaded[a];
    const int oversupply = w->roundsReserve[a];
    const int clip = data.clipBullets;
    const int size = w->type->NumRoundsInClip;
    result = 1;
    switch (type) {
      case 0: value = clip; break;
      case 1:
        // Without oversupply the rounds outside the clip are divided by the clip size and rounded
        // up: size 5, 12 rounds and 5 in the clip give (5 + 12 - 5 - 1) / 5 = 2. With oversupply
        // the whole loaded count is divided and rounded down, clip included, so 10 rounds give 2
        // instead of 1. Single-round weapons report their plain round count.
        if (size == 0) value = -1;
        else if (size == 1) value = rounds;
        else if (rounds < 0) value = -1;
        else if (oversupply) value = rounds / size;
        else value = (size + rounds - clip - 1) / size;
        break;
      case 2: value = size; break;
      // Size 5, oversupply 10 and 3 in the clip give (5 + 10 - 3) / 5 = 2.
      case 3: value = (oversupply && size > 1) ? (size + oversupply - clip) / size : oversupply; break;
      case 4: value = data.auxGranted ? w->roundsLoaded[1] : -1; break;
      case 5: value = data.auxFitted ? (data.auxAltConnect ? 1 : 0) : -1; break;
      case 6: value = w->type->ClipType; break;
      case 7:
        // A start of 100, a step of 100 and index 2 would give 300.
        value = data.numConvDists > 0 ? data.startConvDists + data.convergenceIndex * data.incConvDists : -1;
        break;
      default: result = 0; break;
    }
  }
  if (out) *out = value;
  return result;
}

// Drops the result code, so -1 may mean either "not applicable" or "not answered".
int fpFPSGetAmmoInfo(int type) {
  int value = -1;
  fpFPSGetAmmoInfo(type, &value);
  return value;
}

int fpFPSGetSelectedAmmoSlot() {
  const weapWeapon* w = currentInstance();
  return w ? selectedAmmo(w) : 0;
}

// Not a pure question: for weapons with a one-round clip it may refill the clip while checking.
int fpFPSCanFire() {
  weapWeapon* w = currentInstance();
  if (!w || !w->type) return 0;
  const fpFPSTrooperState& t = trooper();
  const int weapon = currentWeapon();
  fpFPSWeaponData& data = fpFPSWeaponDataTable[weapon];
  if (weapon == BINOCS) return 0;
  if (isState(t.weaponState, {RELOAD, RECYCLE, LOWER, RELOAD2, RELOAD3, DEPLOYED_RELOAD})) return 0;
  if (t.stateFlags & (FPS_ST_RECYCLE | FPS_ST_WINDUP | FPS_ST_DEPLOYING)) return 0;
  if (w->roundsLoaded[selectedAmmo(w)] == 0) return 0;
  if (data.clipBullets <= 0 && !data.auxFitted) {
    // Single-round weapons are topped up from their rounds here, without a reload; others with an
    // empty clip are refused until one is done.
    if (w->type->NumRoundsInClip == 1) fpFPSRefillClip(fpFPSTrooper.currentSlot, w, -1);
    if (data.clipBullets <= 0) return 0;
  }
  // Fire is held until previousPosition has caught up with position.
  if (t.position != t.previousPosition) return 0;
  // With the cup fitted a grenade must be on it and the soldier must stand still.
  if (data.auxFitted) {
    if (!haveBody || !fpFPSLocalBlock() || !data.auxAltConnect) return 0;
    if (t.forwardSpeed != 0.0f || t.lateralSpeed != 0.0f) return 0;
  }
  if ((data.flags & FPS_WEAPFLAG_ONLY_FIRE_DEPLOYED) && !(t.stateFlags & FPS_ST_DEPLOYED)) return 0;
  if (t.stateFlags & FPS_ST_SWITCHING) return 0;
  if (data.weaponType == FPS_WEAPONTYPE_RIFLE || data.weaponType == FPS_WEAPONTYPE_AUTO_PISTOL ||
      data.weaponType == FPS_WEAPONTYPE_REVOLVER) {
    // The comparison is strict, so firing at exactly nextFireTime is still refused.
    if (!(w->nextFireTime < nowSecondsCoarse())) return 0;
  }
  if (weapon == AMMO && t.resupplyTarget != 0) return 0;
  return 1;
}

// ---- reloading -----------------------------------------------------------------------------------

void fpFPSReloadKey() {
  const int weapon = currentWeapon();
  const int kind = fpFPSWeaponDataTable[weapon].weaponType;
  if (isState(kind, {FPS_WEAPONTYPE_SATCHEL, FPS_WEAPONTYPE_GRENADE, FPS_WEAPONTYPE_ITEM, FPS_WEAPONTYPE_KNIFE,
                     FPS_WEAPONTYPE_LTMORTAR}))
    return;
  if (kind == FPS_WEAPONTYPE_ATR && !(trooper().stateFlags & FPS_ST_DEPLOYED)) return;
  const weapWeapon* w = currentInstance();
  // The count includes the rounds already in the clip, so this asks whether the ammunition slot
  // holds anything at all.
  if (w && hasRounds(w->roundsLoaded[selectedAmmo(w)])) fpFPSRequestReload();
}

void fpFPSRequestReload() {
  fpFPSTrooperState& t = trooper();
  const int weapon = currentWeapon();
  weapWeapon* w = currentInstance();
  if (!w || weapon == BINOCS) return;
  if (isState(t.weaponState, {RELOAD, RELOAD2, RECYCLE, RELOAD3, DEPLOYING, UNDEPLOYING, DEPLOYED_RELOAD})) return;
  if (t.stateFlags & (FPS_ST_DEAD | FPS_ST_SWITCHING | FPS_ST_EMOTE | FPS_ST_DEPLOYING)) return;
  if (freeFalling()) return;
  const fpFPSWeaponData& data = fpFPSWeaponDataTable[weapon];
  if (data.weaponType == FPS_WEAPONTYPE_RIFLE && data.auxFitted) {
    if (!haveBody || !fpFPSLocalBlock()) return;
    // The head shake tells the player why nothing happens: no ammunition, a grenade already on the
    // cup, or none left in ammunition slot 1.
    if (fpFPSIsWeaponEmpty(w) || data.auxAltConnect || w->roundsLoaded[1] == 0) {
      crewService().shakeHead();
      return;
    }
  }
  // Stamped before the start, so it is set even when fpFPSStartReload puts the reload off.
  w->reloadStart = nowSecondsCoarse();
  fpFPSStartReload();
}

void fpFPSStartReload() {
  fpFPSTrooperState& t = trooper();
  const int weapon = currentWeapon();
  const fpFPSWeaponData& data = fpFPSWeaponDataTable[weapon];
  const bool riseHolds = (data.flags & FPS_WEAPFLAG_RISE_STOPS_RELOAD) &&
                         (fpFPSTrooper.muzzleRiseAccumulators[0] > 0.0f || fpFPSTrooper.muzzleRiseAccumulators[1] > 0.0f);
  // With a delay of 0.5 s, a shot 300 ms ago gives 0.3 < 0.5 and the reload waits.
  const bool shotTooRecent =
      data.delayAfterFire > 0.0f && double(gameloopTime - fpFPSTrooper.lastShotTime) / 1000.0 < data.delayAfterFire;
  if (riseHolds || shotTooRecent) {
    // Leaves with clip, weapon state and animation untouched, so a later call can begin afresh.
    t.auxFlags |= FPS_AUX_RELOAD_WAIT;
    return;
  }
  // The clip is filled as the reload starts, not when its animation ends. The weapons excluded
  // here keep their present count at this point.
  if (data.weaponType != FPS_WEAPONTYPE_REVOLVER && weapon != RG_VB && weapon != LEBELMLE && !data.auxFitted)
    fpFPSRefillClip(fpFPSTrooper.currentSlot, nullptr, -1);
  // For a light mortar the refill above is the whole reload; no state or animation follows.
  if (data.weaponType == FPS_WEAPONTYPE_LTMORTAR) return;

  fpFPSStopWeaponAnimations();
  std::printf("[fpFPSStartReload] weapon %d reloads\n", weapon);
  t.weaponState = (t.stateFlags & FPS_ST_DEPLOYED) ? DEPLOYED_RELOAD : RELOAD;
  fpFPSPlayWeaponAnimation(weapon, t.weaponState, -1.0f, -1.0f);
  t.auxFlags &= ~FPS_AUX_RELOAD_WAIT;
  // The recycle flag must go, since fpFPSCanFire refuses while it is set.
  t.stateFlags = (t.stateFlags | FPS_ST_RELOADING) & ~FPS_ST_RECYCLE;
  fpFPSPlayBodySound(data.auxFitted ? data.rgReloadSound : data.reloadSound);
}

int fpFPSShouldAutoReload(const weapWeapon* instance, int ammoSlot) {
  if (!fpFPSTrooper.autoreload || !instance || ammoSlot < 0 || ammoSlot > 3) return 0;
  const fpFPSWeaponData& data = fpFPSWeaponDataTable[currentWeapon()];
  if (isState(data.weaponType,
              {FPS_WEAPONTYPE_GRENADE, FPS_WEAPONTYPE_SATCHEL, FPS_WEAPONTYPE_ITEM, FPS_WEAPONTYPE_LTMORTAR}))
    return 0;
  // A rifle with its cup fitted loads grenades only on request.
  if (data.weaponType == FPS_WEAPONTYPE_RIFLE && data.auxFitted) return 0;
  if (freeFalling()) return 0;
  return data.clipBullets <= 0 && instance->roundsLoaded[ammoSlot] > 0;
}

void fpFPSToggleAutoreload() {
  fpFPSTrooper.autoreload = !fpFPSTrooper.autoreload;
  chatText(fpFPSTrooper.autoreload ? "Infantry autoreload enabled" : "Infantry autoreload disabled");
}

// ---- resupply ------------------------------------------------------------------------------------

void fpFPSResupply(const wchar_t* supplier) {
  fpFPSTrooperState& t = trooper();
  const int now = gameloopTime;
  // A time of 0 means no resupply was accepted yet.
  if (t.lastResupplyTime != 0 && now - t.lastResupplyTime <= kResupplyLockoutMs) return;
  const std::string name = utf8Narrow(supplier);
  bool received = false;
  for (int row = 0; row < kRows; ++row) {
    weapWeapon* w = rowInstance(row);
    if (!w || !w->type) continue;
    float fraction = w->type->InfResupply;
    // A zero fraction bars a weapon from resupply, except in row 0, where it is replaced by a full
    // 1.0.
    if (fraction == 0.0f && row != 0) continue;
    if (fraction == 0.0f) fraction = 1.0f;
    if (weapResupplyWeapon(w, fraction, 1) <= 0) continue;
    const bool oversupplied = w->roundsReserve[0] || w->roundsReserve[1] || w->roundsReserve[2] || w->roundsReserve[3];
    const bool anchored = t.resupplyAnchor[0] != 0.0f || t.resupplyAnchor[1] != 0.0f;
    // An anchor of (0, 0) stands for "none". Once set it is not moved by further supplies, so the
    // area stays centred on the first oversupply.
    if (oversupplied && !anchored && localBody.position) {
      t.resupplyAnchor[0] = float(localBody.position[0]);
      t.resupplyAnchor[1] = float(localBody.position[1]);
      supplyWarning = 0;
    }
    if (!lessonRunning()) {
      // Tested again because the block above may just have set the anchor.
      const bool anchorSet = t.resupplyAnchor[0] != 0.0f || t.resupplyAnchor[1] != 0.0f;
      screensService().gameEvent(anchorSet ? 4 : 17, "'%s'", name.c_str());
    }
    received = true;
  }
  // Runs over the rows that received nothing too, so a resupply also brings clips up to date
  // without a reload.
  for (int row = 0; row < kRows; ++row) {
    weapWeapon* w = rowInstance(row);
    if (w && w->type) fpFPSRefillClip(row, w, -1);
  }
  // The lock-out begins even when no weapon took any rounds.
  t.lastResupplyTime = now;
  // One chat message per resupply, however many weapons were filled.
  if (received) {
    const wchar_t* args[6] = {supplier ? supplier : L"", nullptr, nullptr, nullptr, nullptr, nullptr};
    chatKeyTemplate("resupply.received", args);
  }
}

void fpFPSResupplySelf(const char* name) {
  const std::wstring wide = utf8Widen(name);
  fpFPSResupply(wide.c_str());
}

int fpFPSSupplyWarning() { return supplyWarning; }

void fpFPSCheckSupplyArea(mlVEHICLE* model) {
  fpFPSTrooperState& t = trooper();
  // No anchor means no oversupply area to watch.
  if (t.resupplyAnchor[0] == 0.0f && t.resupplyAnchor[1] == 0.0f) return;
  if (!haveBody || !localBody.position) return;
  const int now = gameloopTime;
  if (now - lastSupplyCheck < kSupplyCheckMs) return;
  const double dx = localBody.position[0] - t.resupplyAnchor[0];
  const double dy = localBody.position[1] - t.resupplyAnchor[1];
  // A square root good to a few per cent is enough for an area check.
  const float d = mathFastSqrt(float(dx * dx + dy * dy));
  const float radius = fpFPSTrooper.supplyRadius;
  // For a radius of 50 m, beyond 50 the oversupply is lost, from 10 to 50 the warning stands, and
  // under 10 it is withdrawn.
  if (d > radius) {
    screensService().gameEvent(6, nullptr);
    // Clears the reserves of all four instances in each row, not just the first one that the row
    // lookup returns.
    for (int row = 0; localBody.weapons && row < kRows; ++row)
      for (int i = 0; i < 4; ++i)
        std::memset(localBody.weapons[row * 4 + i].roundsReserve, 0, sizeof localBody.weapons[0].roundsReserve);
    // Back to "no anchor", which stops this check until another oversupply sets one.
    t.resupplyAnchor[0] = t.resupplyAnchor[1] = 0.0f;
  } else if (d >= 0.2f * radius) {
    // The event goes out only on entering the zone; the flag keeps later checks from repeating it.
    if (!supplyWarning) screensService().gameEvent(5, nullptr);
    supplyWarning = 1;
  } else if (supplyWarning) {
    screensService().gameEvent(22, nullptr);
    supplyWarning = 0;
  }
  lastSupplyCheck = now;
}
