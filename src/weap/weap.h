// Weapons and ballistics: what the rest of the program calls, and the weapon identity and tables.
#pragma once

#include <cstdint>

#include "app/core/mathutil.h"
#include "client/weaponrecord.h"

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
  char keyName[17];  // 16 characters and the terminator
  char name[17];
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
// The tracer-ribbon pass of the frame (rounds draw as models through the round drawer).
void weapTracerDraw();
// Starts the local copy of a round another player fired, relayed as a server-tracked object:
// ammunition index, position, velocity (m/s), launch time (game clock, seconds) and the firing
// client's body seed. The copy is a ghost round that may hit only the player's own vehicle, and
// such a hit is checked against the round's type and flight before any damage is reported.
// 1 when a round started; 0 for an unknown index or a type whose rounds are not relayed.
int weapAmmoStartRelayed(int ammoIndex, const double position[3], const float velocity[3], float launchTime,
                         uint32_t seed);
// Fills the weapons' part of the game's network handlers (client/nethandlers.h): a relayed round
// starts through weapAmmoStartRelayed.
void weapRegisterClientHandlers();
struct COLLISION_HIT;
struct vehVehicle;
// Appends the hits of a segment (render coordinates) with the vehicles' models at startTime
// (seconds; endTime is not used), own vehicle included or alone, the world origin, hit boxes only,
// a side left out (0 or less: none); 0.
int weapSegmentHitVehicles(COLLISION_HIT** cursor, int* freeCount, const float* start, const float* end,
                           double startTime, double endTime, int includeOwn, int onlyOwn, const double origin[3],
                           int hitboxOnly, int excludeSide);
// Poses and places a vehicle's hit geometry ("outside", "inside", "walk", "hitbox") at its
// position and orientation, once per game-clock millisecond; 0.
int vehUpdateModelTransforms(vehVehicle* vehicle);
// The physics world (weap/physics.h): set up at the end of the game loop's start-up (0 when ODE
// lacks double precision or trimesh support), stepped to the game clock each frame, released at
// exit.
int physicsInit();
void physicsStep(int32_t nowMs);
void physicsShutdown();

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

// ---- weapon tables: lookups --------------------------------------------------------------------

// Frees every weapon record and empties the weapon map, the name index and the spawn lists.
void weapFreeWeaponLists();
// Exact lookup by identity; null when absent.
WEAPON* weapFindWeapon(const WEAPON_SPEC* spec);
// Lookup by name exactly as passed (the index keys are lower case); null when absent.
WEAPON* weapFindWeaponByName(const char* name);
// The record of a name, or a shared empty record whose identity is null; never null.
WEAPON* weapGetWeaponByName(const char* name);
// The first record in identity order whose vehicleTypeIndex equals index (records no vehicle type
// names hold -1), or null for a negative index.
WEAPON* weapFindWeaponByVehicleType(int index);
// Number of records in the name index.
int weapGetWeaponCount();
// Null identity with wCountry set to the first country whose code is the text's code.
WEAPON_SPEC weapSpecFromCountryCode(const char* text);
// The spawn list of a key (a class index 1-31, or category * 256 for a whole category): the number
// of entries, writing at most max records into out in identity order. 0 for an absent list.
int weapGetSpawnList(unsigned key, WEAPON** out, int max);
// The weapons a spawn point offers, the identities written (at most max): of a class's spawn list
// (the class's category's when the name is no class) when `isClass`, else the one weapon of that
// name (none when there is none).
int weapSpawnWeapons(const char* name, bool isClass, WEAPON_SPEC* out, int max);

// ---- ammunition types ----------------------------------------------------------------------------

struct OBJECT;
class physicsBody;
struct vehVehicle;

// One ammunition type, read from "vehicles\\ammo\\<name>".
struct weapAmmoType {
  char name[32];
  char hitEffect[32];
  uint16_t index;  // position in the registry
  int32_t kind;    // 0 ballistic, 1 grenade, 2 airburst, 3 bomb, 4 torpedo, 5 rocket, 6 placed, 7 nuke, 8 knife, 9 mortar
  float diameter;
  float weight;  // kg
  float ammoweight;
  float velocity;  // muzzle speed, m/s
  float tracertime;
  float bc;        // ballistic coefficient
  float lifetime;  // s
  int32_t stretchobject;
  int32_t dontdisplayfirstframe;
  int32_t isTracer;
  float penetrationconstant;
  float ricochetangle;  // radians
  int32_t modelspall;
  int32_t numshrapnelpieces;
  float totalshrapnelmass;
  float shrapnelpenetration;
  float explosive;
  float fuzetime;
  float fuzestartspeedloss;
  int32_t fuzetype;  // 0 fixtime ... 4 vartime ... 7 varproxalt
  float selfdestructtime;
  char explosionsoundnear[64];
  char explosionsoundfar[64];
  float nearfardistance;
  int32_t isplaced;
  float grenaderotaterate;  // rad/s
  int32_t issmokegrenade;
  int32_t ghostroundsto;
  float shapedchargepenmm;  // metres
  float torpedorundepth;
  float torpedorunspeed;
  int32_t use_new_he;
  float nhe_diameter;
  float nhe_weight;
  float nhe_min_pen_const;
  float nhe_ric_angle;
  float nhe_energy_mult;
  int32_t nhe_min_pieces;
  int32_t nhe_max_pieces;
  int32_t nhe_max_per_veh;
  float nhe_add_speed;
  float nhe_timeout;
  float nhe_max_mass_mult;
  int32_t muzzleflash;
  double modelcmx, modelcmy, modelcmz;
  double unitinertiaxx, unitinertiayy, unitinertiazz;
  double unitinertiaxz, unitinertiaxy, unitinertiayz;
  float grenadeorient;  // radians, negated
  float grenaderestitution;
  OBJECT* model;  // owned by the registry
};

enum {
  WEAP_AMMO_BALLISTIC = 0,
  WEAP_AMMO_GRENADE = 1,
  WEAP_AMMO_AIRBURST = 2,
  WEAP_AMMO_BOMB = 3,
  WEAP_AMMO_TORPEDO = 4,
  WEAP_AMMO_ROCKET = 5,
  WEAP_AMMO_PLACED = 6,
  WEAP_AMMO_NUKE = 7,
  WEAP_AMMO_KNIFE = 8,
  WEAP_AMMO_MORTAR = 9,
};

// Reads "vehicles\\ammo.txt" and the type files; 0, or -1 without the index file.
int weapLoadAmmoTypes();
// Releases every type's model and the registry.
void weapFreeAmmoTypes();
// The first type whose name equals name exactly (stored names are lower case), or null; 0.
int vehFindAmmo(weapAmmoType** out, const char* name);
// The type at a registry index, or null when the index is not below the count.
weapAmmoType* weapGetAmmoType(uint32_t index);
// Number of records of the registry.
int weapGetAmmoTypeCount();

// ---- weapon types and instances -------------------------------------------------------------------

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

// Reads "vehicles\\weapons.txt" and the weapon files; 0, or -1 without the list file.
int weapLoadWeapons();
void weapFreeWeaponTypes();
// Releases the weapon types, then the rounds and ammunition types; 0.
int weapShutdown();
// 1 when out or name is null; else writes the type named exactly name (or null) and returns 0.
int weapFindWeaponType(weaponType** out, const char* name);
// 1 when there is no such type; else writes it (when out is not null) and returns 0.
int weapGetWeaponType(weaponType** out, const char* name);
// Number of records of the weapon-type registry.
int weapGetWeaponTypeCount();
// 1 when either pointer is null, else stores the type; 0.
int weapWeaponSetType(weapWeapon* weapon, weaponType* type);
// True while a reload started at reloadStart has not lasted the type's ReloadTime.
bool weapIsReloading(const weapWeapon* weapon, double now);
// Refills the slots by fraction of their capacity (or one clip), oversupply into the reserve when
// allowed; the number of slots that received rounds.
int weapResupplyWeapon(weapWeapon* weapon, float fraction, int allowOversupply);

// ---- the drag table and flight ------------------------------------------------------------------------

enum { WEAP_DRAG_ENTRIES = 1001 };
// Drag coefficients by Mach number in steps of 0.005.
extern float weapDragTable[WEAP_DRAG_ENTRIES];
// Fills the drag table from "vehicles\\mcg1.txt" (all zero without the file).
void weapLoadDragTable();

// ---- live rounds ------------------------------------------------------------------------------------

// Round flags.
enum : uint32_t {
  WEAP_ROUND_FIRST_STEP = 0x1,
  WEAP_ROUND_DAMAGING = 0x2,
  WEAP_ROUND_SMALL_CANDIDATES = 0x10,
  WEAP_ROUND_NO_OBJECTS = 0x20,
  WEAP_ROUND_NO_VEHICLES = 0x40,
  WEAP_ROUND_NOT_OWN = 0x80,
  WEAP_ROUND_NO_MUZZLE = 0x100,
  WEAP_ROUND_NO_TERRAIN = 0x200,
  WEAP_ROUND_NO_EFFECTS = 0x400,
  WEAP_ROUND_GHOST = 0x1000,
  WEAP_ROUND_ONLY_OWN_RECORDED = 0x2000,
  WEAP_ROUND_ONLY_OWN_TESTED = 0x4000,
  WEAP_ROUND_KEEP_GHOST_CLOCK = 0x8000,
  WEAP_ROUND_PLACED = 0x10000,
  WEAP_ROUND_NO_MUZZLE_SMOKE = 0x20000,
  WEAP_ROUND_LOCAL_SOLDIER = 0x40000,
  WEAP_ROUND_ZONE_REPORT = 0x100000,
  WEAP_ROUND_GHOST_COPY = 0x200000,
  WEAP_ROUND_REMOTE_SOLDIER = 0x400000,
  WEAP_ROUND_ONLY_TARGET = 0x800000,
  WEAP_ROUND_SMOKING = 0x1000000,
};
// Round states.
enum : uint32_t { WEAP_STATE_RUNNING = 2, WEAP_STATE_FINISHED = 4 };
enum { WEAP_ROUND_POOL = 1024 };

// One live round of the pool (or a temporary round of a fragment or blow).
struct weapAmmo {
  weapAmmo* next;
  weapAmmo* prev;
  int32_t serial;
  uint32_t flags;
  int32_t soundSlot;
  int32_t effectId;
  weapAmmoType* type;
  OBJECT* attachedObject;
  vehVehicle* attachedVehicle;
  int32_t placeInfo;
  vehVehicle* shooter;
  void* target;
  vehVehicle* vehicleHit;
  physicsBody* body;
  uint32_t state;
  double position[3];
  double stepStart[3];
  double frameStart[3];
  double velocity[3];
  double dragAccel[3];
  double stepStartVelocity[3];
  double attitude[3];
  double fireTime;
  double lastUpdate;
  double previousUpdate;
  double fuzeStart;
  float localPoint[3], localNormal[3], localAxis[3];
  float runDepth;
  float fireFrame[16];
  float fuzeDelay;
};

// Ammunition types, drag table, round pool; 0.
int weapAmmoInit();
// Frees every live round and the ammunition types; 0.
int weapAmmoShutdown();
// Takes a round from the pool onto the live list, zero-filled but for its links; 0, or 1 (and
// *out null) when the pool is empty or out is null.
int weapAmmoAlloc(weapAmmo** out);
// Returns a live round to the pool, ending its effects and body; 0.
int weapAmmoFree(weapAmmo* round);
// Frees every live round placed on the object.
void weapAmmoFreeForObject(OBJECT* object);
// Frees every live round.
void weapAmmoFreeAll();
// Number of live rounds, and the head of the live list.
int weapAmmoLiveCount();
weapAmmo* weapAmmoFirstLive();
// Fires one round of a type from a position along the fire frame's +y axis; the recoil (three
// doubles) is written to recoilOut; 0.
int weapAmmoFire(double recoilOut[3], weapAmmoType* type, const double position[3], const double platformVelocity[3],
                 const float fireFrame[16], double time, uint32_t flags, OBJECT* muzzleObject,
                 const WorldPosition_m* muzzlePoint, float muzzleSetback, vehVehicle* shooter);
// Places a charge on an object (point, normal and axis in the object's coordinates); 0.
int weapAmmoPlace(const float localPoint[3], OBJECT* object, const float localNormal[3], const float localAxis[3],
                  uint32_t flags, double time, weapAmmoType* type, vehVehicle* vehicle, int32_t placeInfo);
// The torpedo depth chosen at the sight (metres).
void weapSetTorpedoDepth(float depth);
// The time-fuze setting: above 6 becomes 6, between 0 and 0.5 becomes 0.5, 0 stays 0.
void weapSetFuzeTime(float seconds);
float weapGetFuzeTime();
// One ballistic flight step of a round over the time since its last update; 1 when finished.
int weapAmmoFly(weapAmmo* round);
// The hit test of a round's step from start (world metres) to its position; 1 when finished.
int weapAmmoStep(weapAmmo* round, const double start[3], double dt, double now);
// 1 when the segment (render coordinates) meets the sphere.
void weapSegmentHitsSphere(int* out, const float centre[3], const float start[3], float radius, const float end[3]);

// ---- firing -------------------------------------------------------------------------------------------

// Advances one weapon over an interval while its trigger is held: fires the rounds that fall due,
// spends rounds, starts reloads and sums the recoil (divided by dt) into forceOut; 0.
int weapWeaponUpdate(double forceOut[3], weapWeapon* weapon, const WorldPosition_m* position,
                     const double velocity[3], const float orientation[16], double dt, double now, int own,
                     int ghost, uint32_t flags, OBJECT* muzzleObject, const WorldPosition_m* muzzlePoint,
                     double* nextFireOut, vehVehicle* vehicle);
// 1 when the object's surface is water.
int vehIsWaterObject(OBJECT* object);
// Gives a physical round its rigid body, spin and fuze delay from a seed both clients share.
void weapCreateAmmoBody(weapAmmo* round, uint32_t seed);

// ---- hits and damage ---------------------------------------------------------------------------------

// The damage zone (1-127) a hit-map node carries in its zone byte; 0 for a node without one.
int weapGetNodeZone(const OBJECT* node);
// A round's hit on a vehicle (start and end of the step in render coordinates); 1 when it stops.
int weapAmmoHitVehicle(weapAmmo* round, const COLLISION_HIT* hit, const float start[3], double dt, double now,
                       const float end[3]);
// Reports energy on a vehicle's zone unless the round's flags exclude it.
int weapApplyVehicleHit(weapAmmo* round, vehVehicle* vehicle, int zone, double energy, int serial);
struct trnCDTerrainObject;
// Reports energy on a struck terrain object unless the round's flags exclude it.
int weapApplyTerrainObjectHit(weapAmmo* round, trnCDTerrainObject* object, vehVehicle* vehicle, double energy);
// Reports a hit on a vehicle zone with the explosive value as energy; 1.
int weapReportZoneHit(weapAmmo* round, const COLLISION_HIT* hit);
// Blast energy on the damage-zone nodes of one hit-map tree (through children; through siblings
// only below the top node unless siblings is set); 0.
int weapBlastZones(weapAmmo* round, vehVehicle* vehicle, OBJECT* node, double energy, const double point[3],
                   int serial, int siblings, int inside, int massScaled);
// The five jets of a shaped charge from a point along a direction (or a placed charge's axis); 0.
int weapShapedChargeJets(weapAmmo* round, const double point[3], const double direction[3], double time);
// Appends the polygon hits of an OBJECT tree (the node's children, and with single 0 its
// following siblings too); 0.
int weapSegmentHitObject(COLLISION_HIT** cursor, int* freeCount, OBJECT* node, vehVehicle* vehicle,
                         const float start[3], const float end[3], int backFaces, int single);
// The inverse of a rigid 4 x 4 transform (row-vector convention).
void weapRigidInverse(float out[16], const float m[16]);
// out = a x b (row-vector convention: a applied first); out may alias neither input.
void weapMatrixMultiply(float out[16], const float a[16], const float b[16]);

// ---- drawing of rounds -------------------------------------------------------------------------------

// The draw callback of the round drawer: poses and draws the model of every live round, ends spent
// smoke grenades and frees finished rounds; 1.
int weapDrawRounds(OBJECT* node);
// Places the round drawer in front of the frame's eye (render coordinates) along the view axis; 0.
int weapPlaceRoundDrawer(const float eye[3], const float viewAxis[3]);

// Draws an OBJECT tree at once, the node and its following siblings with their children; 0.
int weapDrawObjectTree(OBJECT* node);
// Scales the y coordinates of a model's vertices to factor times their base values; 0.
int weapStretchObject(OBJECT* node, float factor);
// The pose of a round's model: its rotation along the flight (or its body's attitude, or the fire
// frame of a falling torpedo) and its position in render coordinates.
void weapRoundPose(const weapAmmo* round, float out[16]);
// The round drawer object, or null when the model "tracker" could not be made.
OBJECT* weapGetRoundDrawer();

// ---- what scripts read of a weapon type ------------------------------------------------------

struct weaponTypeLuaFields {
  const char* name = "";
  uint32_t fireType = 0;
  float rateOfFire = 0;
  float dispersion = 0;
  uint32_t numRoundsInClip = 0;
  float reloadTime = 0;
  uint32_t isPlacedWeapon = 0;
  uint32_t maxOverSupply = 0;
  float infResupply = 0;
  int32_t clipType = 0;
};
bool weaponTypeGetLuaFields(const weaponType* type, weaponTypeLuaFields* out);
