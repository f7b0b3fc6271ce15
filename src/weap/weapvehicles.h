// What the weapons read of the vehicles, the automatic guns and the physics models their rounds
// meet.
#pragma once

struct vehVehicle;
struct mlVEHICLE;
struct AUTOGUN;
struct OBJECT;
struct trnCDTerrainObject;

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

// The vehicle list: its first vehicle, and the one after a vehicle; null at the end.
vehVehicle* weapFirstVehicle();
vehVehicle* weapNextVehicle(const vehVehicle* vehicle);
// Fills what the weapons read of a vehicle; false (view untouched) for null.
bool weapViewVehicle(const vehVehicle* vehicle, WEAP_VEHICLE_VIEW* out);
// The vehicle fired now (its last shot's time set to the frame's).
void weapMarkShot(vehVehicle* vehicle);
// The automatic guns: the first and the one after a gun; null at the end.
AUTOGUN* weapFirstGun();
AUTOGUN* weapNextGun(const AUTOGUN* gun);
void weapViewGun(const AUTOGUN* gun, WEAP_GUN_VIEW* out);
// The terrain objects near a physics model (the nearest few, or every candidate) and the list's
// capacity; null without a list.
trnCDTerrainObject** weapModelCandidates(mlVEHICLE* model, bool nearest, int* capacity);
// An object's ground-surface kind (the fifth surface value); 0 when it has none.
float weapSurfaceKind(OBJECT* object);
// The ground-surface kind of a surface row's key; false when the table has no such row.
bool weapSurfaceKindByKey(const char* key, float* kind);
