// Weapons and ballistics: what the rest of the program calls, and the weapon identity and tables.
#pragma once

#include <cstdint>

// The 4-byte identity of a weapon or vehicle; all bytes 0 is the null identity.
struct WEAPON_SPEC {
  uint8_t wCountry;   // 0 none, 1-9
  uint8_t wCategory;  // 0 none, 1-5
  uint8_t wClass;     // 0 none, 1-31
  uint8_t wType;      // 0-255

  bool isNull() const { return (wCountry | wCategory | wClass | wType) == 0; }
  uint8_t country() const { return wCountry; }
  // Side of the country byte: 0 none, 1 allied (1, 2, 3, 7, 9), 2 axis (4, 5, 6), 3 neutral.
  int side() const {
    if (wCountry == 0) return 0;
    if (wCountry == 4 || wCountry == 5 || wCountry == 6) return 2;
    if (wCountry == 8 || wCountry > 9) return 3;
    return 1;
  }
  // Ordering value: country, then category, class, type.
  uint32_t key() const {
    return (uint32_t(wCountry) << 24) | (uint32_t(wCategory) << 16) | (uint32_t(wClass) << 8) | wType;
  }
  bool operator==(const WEAPON_SPEC& o) const { return key() == o.key(); }
  bool operator!=(const WEAPON_SPEC& o) const { return key() != o.key(); }
  bool operator<(const WEAPON_SPEC& o) const { return key() < o.key(); }
};
static_assert(sizeof(WEAPON_SPEC) == 4, "WEAPON_SPEC is four bytes");

enum {
  WEAP_MAX_COUNTRY = 9,   // countries 1-9
  WEAP_MAX_CATEGORY = 5,  // categories 1-5
  WEAP_MAX_CLASS = 31,    // classes 1-31
};

// One country of the country table (entries 1-9; entry 0 is never filled).
struct WEAPON_COUNTRY {
  int32_t codeIndex;  // index in the country-code table; 0 while not defined
  int32_t enabled;    // the country's weapon and spawn files are read only when set
  int32_t side;       // 0-3
  char name[32];      // as written in the file
};

// One class of the class table (entries 1-31; entry 0 is never filled).
struct WEAPON_CLASS {
  WEAPON_SPEC spec;  // null identity with wClass = the entry's index
  int32_t defined;   // 1 once a class line filled the entry
  char name[64];
};

// One record of a weapon file.
struct WEAPON {
  WEAPON_SPEC spec;
  int16_t codeNumber[3];
  int16_t column4Value;
  uint8_t state[80];
  int32_t word[2];
  int32_t vehicleTypeIndex;
  int32_t column7Scaled;
  int32_t column9Value;
  int32_t column10Value;
  int32_t column8Value;
  uint64_t column7ScaledSquared;
  uint64_t column8Squared;
  char keyName[16];
  char name[16];
};

// Fixed name tables.
extern const char* const weapCountryNames[WEAP_MAX_COUNTRY + 1];   // "VORN_UNDEF" ... "VORN_RUSSIA"
extern const char* const weapSideNames[4];                         // "NO_SIDE", "ALLIED", "AXIS", "NEUTRAL"
extern const char* const weapCategoryNames[WEAP_MAX_CATEGORY + 1];  // "NO_CAT", "AC_", ... "MN_"

// Tables filled by weapLoadWeaponLists.
extern WEAPON_COUNTRY weapCountries[WEAP_MAX_COUNTRY + 1];
extern WEAPON_CLASS weapClasses[WEAP_MAX_CLASS + 1];

// Ballistics start-up, then the weapon types; returns 0.
int weapInit();
// Per frame update of the projectiles in flight.
int weapAmmoUpdate();
// Draws tracers and shells.
void weapTracerDraw();
// Starts the local copy of a round another player fired, relayed as a server-tracked object:
// ammunition index, position, velocity (m/s), launch time (game clock, seconds) and the firing
// client's body seed. The copy is a ghost round that may hit only the player's own vehicle, and
// such a hit is checked against the round's type and flight before any damage is reported.
// 1 when a round started; 0 for an unknown index or a type whose rounds are not relayed.
int weapAmmoStartRelayed(int ammoIndex, const double position[3], const float velocity[3], float launchTime,
                         uint32_t seed);
struct COLLISION_HIT;
// Appends the hits of a segment (render coordinates) with the vehicles' models at startTime
// (seconds; endTime is not used), own vehicle included or alone, the world origin, hit boxes only,
// a side left out (0 or less: none); 0.
int weapSegmentHitVehicles(COLLISION_HIT** cursor, int* freeCount, const float* start, const float* end,
                           double startTime, double endTime, int includeOwn, int onlyOwn, const double origin[3],
                           int hitboxOnly, int excludeSide);
// Creates the physics world and collision space.
void physicsInit();
// Advances the physics world to the global time in ms.
void physicsStep(int32_t nowMs);

// Loads the weapon tables from a folder (a prefix ending in a separator); non-zero on success.
int weapLoadWeaponLists(const char* root);
// Identity from its text form (US_GV_<class>.<type>); unparsable parts stay 0.
WEAPON_SPEC weapSpecFromString(const char* text);
// Packs four integers into an identity, keeping the low 8 bits of each.
WEAPON_SPEC weapCreateSpec(int country, int category, int wclass, int type);
// Null identity with one byte set from a name (ignoring case); the byte stays 0 when unknown.
WEAPON_SPEC weapSpecFromCountryName(const char* name);
WEAPON_SPEC weapSpecFromCategoryName(const char* name);
WEAPON_SPEC weapSpecFromClassName(const char* name);
// The identity of the weapon record whose name equals the first 16 characters of a vehicle
// type's name in lower case, recording the type's index in that record; the null identity when
// there is none.
WEAPON_SPEC weapSetVehicleTypeIndex(const char* name, int index);
// 1-3 for "ALLIED", "AXIS", "NEUTRAL", else 0.
int weapSideFromName(const char* name);

// ---- needed by the infantry ammunition code (definitions as the weapons module lands them) -------

struct weapAmmoType;

// What every weapon of one kind shares, from "vehicles\\weapons\\<name>".
struct weaponType {
  char Name[32];
  float Mass;
  int32_t FireType;  // 0 none, 1 singleshot, 2 syncauto, 3 auto
  float RateOfFire;  // seconds between rounds
  float GhostRateOfFire;
  float Dispersion;  // degrees
  int32_t HideOnLastDrop;
  int32_t NumRoundsInClip;
  float ReloadTime;
  int32_t IsPlacedWeapon;
  int32_t NoMuzzleSmoke;
  uint32_t ShockDust;
  int32_t MaxOverSupply;
  float InfResupply;
  int32_t ClipType;  // -1 na, 0 clip, 1 magazine, 2 belt, 3 reload, 4 drum
  weapAmmoType* AmmoTypes[8];
  weapAmmoType* GhostAmmoType;
};

// One fireable weapon: its type, four ammunition slots and its fire and reload clocks.
struct weapWeapon {
  weaponType* type;
  weapAmmoType* beltAmmo[4][8];
  uint16_t beltLength[4];
  int16_t roundsLoaded[4];  // -1 unlimited
  uint16_t roundsCapacity[4];
  uint16_t roundsReserve[4];
  uint32_t beltIndex[4];
  char ammoFile[4][32];
  uint16_t currentSlot;
  uint16_t requestedSlot;  // slot + 1 to switch to at the next reload; 0 none
  double nextFireTime;
  double reloadStart;  // 0 never reloaded
  uint32_t word0;
  int32_t word1;
  float muzzleSetback;

  weapWeapon();
};

// Refills the slots by fraction of their capacity (or one clip), oversupply into the reserve when
// allowed; the number of slots that received rounds.
int weapResupplyWeapon(weapWeapon* weapon, float fraction, int allowOversupply);
