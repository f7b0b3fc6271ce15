// Weapon types and weapon instances: "vehicles\\weapons.txt" lists the weapon files under
// "vehicles\\weapons\\"; each sets one type's fields by "key = value" lines.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/core/mathutil.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"

namespace {

// Builds a heap array of weapon types from the list file and answers questions about them and
// about the weapons that use them. Loading frees the old array, then reads the listed files into
// successive records, turning each key into a row number of kKeys that applyKey switches on. The
// lookups return pointers into that array, and a weapon keeps such a pointer as its type. A reload
// or free therefore leaves earlier pointers dangling, so they have to be fetched and set again.
// The reload and resupply functions combine a weapon's own counters with its type's limits.
weaponType* g_weaponTypes = nullptr;
int g_weaponTypeCount = 0;

enum {
  // These values double as row numbers of kKeys, so both lists must keep the same order and
  // length: "ammotype3" is row 7, which is K_AMMOTYPE1 + 2.
  K_NONE, K_MASS, K_FIRETYPE, K_RATEOFFIRE, K_NOTUSED4, K_AMMOTYPE1, K_AMMOTYPE8 = K_AMMOTYPE1 + 7, K_DISPERSION,
  K_GHOSTROF, K_GHOSTAMMOTYPE, K_HIDEONLASTDROP, K_CLIPROUNDS, K_RELOADTIME, K_ISPLACED, K_NOMUZZLESMOKE,
  K_MAXOVERSUPPLY, K_INFRESUPPLY, K_CLIPTYPE, K_COUNT
};
const char kKeys[K_COUNT][32] = {"none",       "mass",          "firetype",       "rateoffire",     "notused4",
                                 "ammotype1",  "ammotype2",     "ammotype3",      "ammotype4",      "ammotype5",
                                 "ammotype6",  "ammotype7",     "ammotype8",      "dispersion",     "ghostrof",
                                 "ghostammotype", "hideonlastdrop", "cliprounds", "reloadtime",     "isplaced",
                                 "nomuzzlesmoke", "maxoversupply", "infresupply", "cliptype"};
const char kFireTypes[4][32] = {"none", "singleshot", "syncauto", "auto"};
// Clip types by exact lower-case text, starting at -1 "na".
const char* const kClipTypes[] = {"na", "clip", "magazine", "belt", "reload", "drum"};

weapAmmoType* findAmmo(const char* name) {
  weapAmmoType* t = nullptr;
  vehFindAmmo(&t, name);
  return t;
}

void applyKey(weaponType& w, int key, const char* value) {
  if (key >= K_AMMOTYPE1 && key <= K_AMMOTYPE8) {
    // The ammo is looked up as the line is applied, so ammo types must be findable before weapons
    // load. "ammotype3" fills AmmoTypes[2].
    w.AmmoTypes[key - K_AMMOTYPE1] = findAmmo(value);
    return;
  }
  int index = 0;
  switch (key) {
    case K_MASS: w.Mass = static_cast<float>(atof(value)); break;
    case K_FIRETYPE:
      // The table goes in as flat text with a stride of 32, which must equal the row width of
      // kFireTypes. "auto" is row 3.
      strKeywordIndex(&index, value, &kFireTypes[0][0], 32, 4);
      w.FireType = index;
      break;
    // Rounds per minute into seconds between rounds; 0 gives an infinite interval.
    case K_RATEOFFIRE: w.RateOfFire = 60.0f / static_cast<float>(atof(value)); break;
    // The same conversion as the main rate: 1200 rounds per minute become 0.05 seconds.
    case K_GHOSTROF: w.GhostRateOfFire = 60.0f / static_cast<float>(atof(value)); break;
    case K_DISPERSION: w.Dispersion = static_cast<float>(atof(value)); break;
    case K_GHOSTAMMOTYPE: w.GhostAmmoType = findAmmo(value); break;
    case K_HIDEONLASTDROP: w.HideOnLastDrop = atoi(value); break;
    case K_CLIPROUNDS: w.NumRoundsInClip = atoi(value); break;
    case K_RELOADTIME: w.ReloadTime = static_cast<float>(atof(value)); break;
    case K_ISPLACED: w.IsPlacedWeapon = atoi(value); break;
    case K_NOMUZZLESMOKE: w.NoMuzzleSmoke = atoi(value); break;
    case K_CLIPTYPE:
      // The stored number is one below the table index, so "belt" at index 3 gives 2 and "na"
      // gives -1. Text that matches no entry leaves ClipType as it was.
      for (int i = 0; i < 6; ++i) {
        if (strcmp(value, kClipTypes[i]) == 0) w.ClipType = i - 1;
      }
      break;
    default: break;  // "none", "notused4" and the two supply keys of the vehicle files
  }
}

}  // namespace

// Zeroing the raw bytes leaves the type pointer null and reloadStart at "not reloading". It
// requires plain members: one with its own constructor, such as a std::string, would be wiped
// after being built.
weapWeapon::weapWeapon() { memset(static_cast<void*>(this), 0, sizeof *this); }

int weapLoadWeapons() {
  weapFreeWeaponTypes();
  std::vector<std::string> names;
  if (!weapReadListFile("vehicles\\weapons.txt", 254, &names)) {
    printf("[weapLoadWeapons] vehicles\\weapons.txt is missing: no weapon types\n");
    return -1;
  }
  // Counts the listed names before their files are read, so it can exceed the number of types
  // printed at the end.
  g_weaponTypeCount = static_cast<int>(names.size());
  g_weaponTypes = new weaponType[names.size() > 0 ? names.size() : 1]();
  int i = 0;
  for (const std::string& name : names) {
    // A name that does not fit the 31 characters of the key would be found under another name.
    if (name.size() >= sizeof g_weaponTypes[0].Name) {
      printf("[weapLoadWeapons] name longer than 31 characters skipped: %.40s...\n", name.c_str());
      continue;
    }
    char path[300];
    snprintf(path, sizeof path, "vehicles\\weapons\\%s", name.c_str());
    weaponType& w = g_weaponTypes[i];
    const bool read = weapReadKeyFile(path, [&w](const char* key, const char* value) {
      int k = 0;
      strKeywordIndex(&k, key, &kKeys[0][0], 32, K_COUNT);
      applyKey(w, k, value);
    });
    if (!read) continue;  // the record stays free for the next name
    // The name is stored only after the file was read, so a record whose file failed cannot be
    // found by that name.
    weapCopyText(w.Name, sizeof w.Name, name.c_str());
    // Lookups compare exactly, so the stored key is lower case and callers must pass it that way.
    // The unsigned char cast keeps tolower defined for characters above 127.
    for (char* c = w.Name; *c; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    ++i;
  }
  printf("[weapLoadWeapons] %d weapon types\n", i);
  return 0;
}

void weapFreeWeaponTypes() {
  delete[] g_weaponTypes;
  g_weaponTypes = nullptr;
  g_weaponTypeCount = 0;
}

// Finding nothing still returns 0, with *out null; 1 means a null argument. If a name is listed
// twice, the first record wins.
int weapFindWeaponType(weaponType** out, const char* name) {
  if (out == nullptr || name == nullptr) return 1;
  *out = nullptr;
  for (int i = 0; i < g_weaponTypeCount; ++i) {
    if (strcmp(g_weaponTypes[i].Name, name) == 0) {
      *out = &g_weaponTypes[i];
      break;
    }
  }
  return 0;
}

// Here a missing type is the error: it returns 1 and leaves *out untouched. A null out merely asks
// whether the type exists.
int weapGetWeaponType(weaponType** out, const char* name) {
  weaponType* found = nullptr;
  weapFindWeaponType(&found, name);
  if (found == nullptr) return 1;
  if (out) *out = found;
  return 0;
}

int weapGetWeaponTypeCount() { return g_weaponTypeCount; }

// Stores a borrowed pointer and leaves the weapon's rounds and reload time as they are.
int weapWeaponSetType(weapWeapon* weapon, weaponType* type) {
  if (weapon == nullptr || type == nullptr) return 1;
  weapon->type = type;
  return 0;
}

bool weapIsReloading(const weapWeapon* weapon, double now) {
  if (weapon == nullptr || weapon->type == nullptr) return false;
  // A reloadStart of 0 means no reload. With a start of 10.0 and a ReloadTime of 4, the weapon is
  // reloading at 13.5 and ready at 14.0.
  return weapon->reloadStart != 0.0 && double(weapon->type->ReloadTime) > now - weapon->reloadStart;
}

// Fills the loaded rounds first and offers the remainder to the reserve, slot by slot, returning
// how many slots gained rounds. With capacity 100, 90 loaded, 180 in reserve, MaxOverSupply 2 and
// fraction 0.5, the amount is 50: 10 are loaded, the reserve stops at 200, and the gain is 30.
int weapResupplyWeapon(weapWeapon* weapon, float fraction, int allowOversupply) {
  if (weapon == nullptr || weapon->type == nullptr) return 0;
  const weaponType& t = *weapon->type;
  int slots = 0;
  for (int s = 0; s < 4; ++s) {
    const int capacity = weapon->roundsCapacity[s];
    int loaded = weapon->roundsLoaded[s];
    if (capacity == 0 || loaded < 0) continue;
    // The oversupply limit, within what the reserve's field holds.
    const long limit = std::min<long>(long(capacity) * t.MaxOverSupply, UINT16_MAX);
    long amount;
    if (fraction > 0) {
      // Held to the most the slot can take (its capacity and its oversupply) before it becomes a
      // count: a huge or infinite fraction fills the slot, never more.
      const float most = float(capacity + std::max(limit, 0L));
      // The cast drops the fractional part: a tenth of a 5-round slot is 0 rounds, so that slot
      // gains nothing and is not counted.
      amount = static_cast<long>(std::min(float(capacity) * fraction, most));
    } else {
      // Without a positive fraction the slot is offered one clip, or a single round when the type
      // has no clip size.
      amount = t.NumRoundsInClip != 0 ? static_cast<long>(static_cast<unsigned>(t.NumRoundsInClip)) : 1L;
    }
    long gain = 0;
    if (amount != 0 && loaded < capacity) {
      const long moved = std::min<long>(amount, capacity - loaded);
      loaded += static_cast<int>(moved);
      weapon->roundsLoaded[s] = static_cast<int16_t>(loaded);
      gain = moved;
      amount -= moved;
    }
    // Without oversupply, or with a limit of 0, the rounds left after loading are dropped.
    if (allowOversupply && limit > 0 && amount != 0 && long(weapon->roundsReserve[s]) < limit) {
      long reserve = long(weapon->roundsReserve[s]) + amount;
      gain += amount;
      if (reserve > limit) {
        gain -= reserve - limit;
        reserve = limit;
      }
      weapon->roundsReserve[s] = static_cast<uint16_t>(reserve);
    }
    if (gain != 0) ++slots;
  }
  return slots;
}
