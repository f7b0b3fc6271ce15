// What the weapons reach in the modules above them: the persona (a blast's concussion), the local
// soldier, the vehicles and automatic guns, and the vehicle physics. Each is a table of functions
// the upper module installs at start-up; until then, and after null is installed, every entry
// gives a neutral answer (no vehicle, no soldier). What the lessons hear goes to the lesson sink.
#pragma once

struct vehVehicle;
struct mlVEHICLE;
struct weapAmmo;
struct weaponType;
struct trnCDTerrainObject;
struct OBJECT;
struct weapWeapon;

// What the weapons need from the persona.
struct WEAP_PERSONA_OPS {
  // A round burst: the concussion it brings when near the player's eye.
  void (*explosionNearby)(weapAmmo* round);
};
// Installs the persona's table; null restores the neutral one.
void weapSetPersonaOps(const WEAP_PERSONA_OPS* ops);
const WEAP_PERSONA_OPS& weapPersona();

// What the weapons ask of the local soldier (the infantry) when he fires, throws and is struck.
struct WEAP_INFANTRY_OPS {
  int (*selectedAmmoSlot)();                  // the ammunition slot he chose
  int (*canFire)();                           // 0 while his stance or action forbids a shot
  float (*dispersion)();                      // extra spread of his aim
  void (*afterShot)(weapWeapon* weapon, const float orientation[16]);  // his weapon fired
  int (*shouldAutoReload)(const weapWeapon* weapon, int slot);         // non-zero: reload now
  void (*startReload)();
  float (*throwStrength)();                   // how hard he throws (a grenade's speed factor)
  float (*damageMultiplier)();                // how much a blast harms him
};
void weapSetInfantryOps(const WEAP_INFANTRY_OPS* ops);
const WEAP_INFANTRY_OPS& weapInfantry();

struct AUTOGUN;
struct COLLISION_HIT;

// What the weapons read of one vehicle (pointers into the vehicle, valid while it lives).
struct WEAP_VEHICLE_VIEW {
  const double* position;     // world metres
  const double* velocity;     // metres per second
  const float* orientation;   // 16 floats; all zero when the vehicle keeps none of its own
  int id;
  int side;
  int category;               // VEH_TYPE_ value, 0 without a type
  double totalMass;           // its type's, 0 without a type
  bool hasModel;              // false: no model data at all
  OBJECT* modelRoot;          // null without a model
  OBJECT* hitmap;             // the model's own hit map, null when it names none
  OBJECT* hitbox;             // the model's own hit box, null when it names none
  float hitRadius;            // metres
};

// What the weapons read of one automatic gun.
struct WEAP_GUN_VIEW {
  const double* position;     // world metres
  const float* viewOffset;    // its sight from its position
  OBJECT* model;
  trnCDTerrainObject* terrainObject;
};

// What the weapons ask of the vehicles and the automatic guns above them.
struct WEAP_VEHICLE_OPS {
  // The vehicle list: its first vehicle, and the one after a vehicle; null at the end.
  vehVehicle* (*first)();
  vehVehicle* (*next)(const vehVehicle* vehicle);
  // Fills what the weapons read of a vehicle; false (view untouched) for null.
  bool (*view)(const vehVehicle* vehicle, WEAP_VEHICLE_VIEW* out);
  // Non-zero while the vehicle is in the list (a hit may have removed it).
  int (*isLive)(const vehVehicle* vehicle);
  // Whether the vehicle shows as a wreck.
  bool (*isHulkShown)(const vehVehicle* vehicle);
  // Records a hit of that energy on a zone under the round's serial; non-zero when recorded.
  int (*recordHit)(vehVehicle* vehicle, int zone, double energy, int serial);
  // A round's hit on a terrain object (a building, a gun) by energy; non-zero when applied.
  int (*applyHit)(float energy, trnCDTerrainObject* object, vehVehicle* vehicle, weapAmmo* round);
  // The value left of a zone in *out; non-zero when the vehicle has no such zone.
  int (*zoneValue)(double* out, const vehVehicle* vehicle, int zone);
  // The vehicle fired now (its last shot's time set to the frame's).
  void (*markShot)(vehVehicle* vehicle);
  // The dust a shot throws up about the vehicle.
  void (*shockDust)(vehVehicle* vehicle, float amount);
  // The drawn model's root of a vehicle; null without one.
  OBJECT* (*modelRoot)(const vehVehicle* vehicle);
  // The automatic guns: the first and the one after a gun; null at the end.
  AUTOGUN* (*firstGun)();
  AUTOGUN* (*nextGun)(const AUTOGUN* gun);
  void (*gunView)(const AUTOGUN* gun, WEAP_GUN_VIEW* out);
};
void weapSetVehicleOps(const WEAP_VEHICLE_OPS* ops);
const WEAP_VEHICLE_OPS& weapVehicles();

// What the weapons ask of the vehicle physics above them.
struct WEAP_PHYSICS_OPS {
  // The terrain objects near a physics model (the nearest few, or every candidate) and the
  // list's capacity; null without a list.
  trnCDTerrainObject** (*candidates)(mlVEHICLE* model, bool nearest, int* capacity);
  // An object's ground-surface kind (the fifth surface value); 0 when it has none.
  float (*surfaceKind)(OBJECT* object);
  // The ground-surface kind of a surface row's key; false when the table has no such row.
  bool (*surfaceKindByKey)(const char* key, float* kind);
};
void weapSetPhysicsOps(const WEAP_PHYSICS_OPS* ops);
const WEAP_PHYSICS_OPS& weapPhysics();
