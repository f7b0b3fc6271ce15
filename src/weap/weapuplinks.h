// What the weapons reach in the modules above them: the persona (the local player's vehicle) and
// the lessons. Each is a table of functions the upper module installs at start-up; until then, and
// after null is installed, every entry gives a neutral answer (no vehicle, nothing heard).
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
  // The local player's vehicle (or soldier body) and its physics model; null when there is none.
  vehVehicle* (*vehicle)();
  mlVEHICLE* (*localModel)();
  // Non-zero when the player's vehicle is of that category (VEH_TYPE_ value).
  int (*vehicleCategoryIs)(int category);
  // A round burst: the concussion it brings when near the player's eye.
  void (*explosionNearby)(weapAmmo* round);
};
// Installs the persona's table; null restores the neutral one.
void weapSetPersonaOps(const WEAP_PERSONA_OPS* ops);
const WEAP_PERSONA_OPS& weapPersona();

// What the lessons hear of the weapons.
struct WEAP_LESSON_OPS {
  // A weapon of that type fired a round.
  void (*weaponFired)(const weaponType* type);
  // A round hit the building record's object at that world point.
  void (*buildingHit)(trnCDTerrainObject* record, OBJECT* object, const double point[3]);
};
void weapSetLessonOps(const WEAP_LESSON_OPS* ops);

const WEAP_LESSON_OPS& weapLessons();
