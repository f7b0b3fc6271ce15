// Inside the vehicle manager: the automatic guns' types, target groups and guns.
#pragma once

#include <cstdint>

struct OBJECT;
struct FLOAT64VECTOR;
struct vehVehicle;
struct weapWeapon;
struct trnCDTerrainObject;
struct WEAPON_SPEC;

enum {
  AUTOGUN_TYPES = 32,
  AUTOGUN_COUNTRIES = 10,
  AUTOGUN_GROUPS = 128,
  AUTOGUN_GROUP_ENTRIES = 16,
  AUTOGUN_CANDIDATES = 16,
};

// Control ids of the gun model's DOFs.
enum { AI_LOCATE = 142, AI_ELEVATE = 143, AI_TRAVERSE = 144, AI_VIEW = 145, AI_FIRE = 146 };

// One gun type's entry for one country (a line of the gun file).
struct AUTOGUN_ENTRY {
  int present;
  char model[64], weapon[64], ammoList[64];
  float maxSpread, minSpread;  // radians
  float tightenTime;           // s
  float crossingFactor, aimErrorFactor;
  float searchMargin;          // radians
  float range;                 // m
  int groups[3];               // target groups by preference; -1 none
  int continuous;
  char fireSound[64], reloadSound[64];
  float elevationRate, traverseRate;  // radians per second; negative: instant
};

struct AUTOGUN_TYPE {
  int index;
  AUTOGUN_ENTRY entries[AUTOGUN_COUNTRIES];
};

// One gun of an emplacement.
struct AUTOGUN {
  AUTOGUN* prev;
  AUTOGUN* next;
  float viewDistance;
  int disabled, shown;
  const AUTOGUN_TYPE* type;
  int country;
  OBJECT* model;
  OBJECT* fireDof;
  OBJECT* viewDof;
  OBJECT* collider;
  float elevation, heading;
  double position[3];
  float viewOffset[3];
  float mount[16];
  float leftLimit, rightLimit, centre;
  float minElevation, maxElevation, halfArc;
  int fire, engaged;
  float spread;
  float aimOffset[3], lead[3];
  int freshTarget;
  int32_t burstCycleEnd, burstStop, nextOffsetTime;
  vehVehicle* candidates[AUTOGUN_CANDIDATES];
  int32_t nextScan, nextCheck;
  weapWeapon* weapon;
  vehVehicle* target;
  vehVehicle* prevTarget;
  trnCDTerrainObject* terrainObject;
  int32_t fireSound;
  int32_t lastUpdate, lastLead;
  // What the log last told of the gun: its target, whether it was engaged, whether it fired at it.
  const vehVehicle* toldTarget;
  int toldEngaged, toldShot;
};

// The gun file's text: the target groups and the gun entries (the number of gun entries read).
// One line of it, with the reader's section and group state.
int autogunReadText(const char* text);
int autogunParseLine(const char* line, bool* inGuns, int* group, int* groupCount);
const AUTOGUN_TYPE* autogunGetType(int index);
const WEAPON_SPEC* autogunGetGroup(int group);
// The guns run only when the client was online at start-up; tests switch them on.
void autogunSetOnline(int on);
// The list of guns (the ballistics test rounds against them); its length.
int autogunGetFirst(AUTOGUN** out);
int autogunCount();
// Gives every emplacement already placed in the loaded cells that has no gun yet its gun (the
// number made).
int autogunArmPlacedEmplacements();
// The gun type of an emplacement.
int autogunTypeOfRecord(const trnCDTerrainObject* record);
// The mount of an emplacement: the matrix of its mount joint (`locate`) in the placed building
// and the mount's world position (x, y, altitude), lowered with the building when the placement
// sank the first vertex of the joint's parent; that sinking (0 for a parent without vertices).
// `moved` (or null) is how far the drawn frame moved since the building was placed (the world
// origin's shifts, which its matrices do not follow).
void autogunMountMatrix(const OBJECT* locate, const OBJECT* parent, const FLOAT64VECTOR* origin, const float moved[3],
                        float mount[16], double position[3]);
double autogunParentShift(const OBJECT* parent);
// The engagement test of a vehicle (distance out); a heading turned toward a wanted one at a rate
// (wrapping round +-pi, or straight); the heading held inside the gun's arc; the lead correction
// of an aim vector at a moving target; one gun's frame; every gun freed.
int autogunEngage(const AUTOGUN* gun, const vehVehicle* vehicle, double* distance, bool searching);
double autogunTurn(double current, double wanted, double rate, double dt, bool wrap);
double autogunClampHeading(const AUTOGUN* gun, double heading);
void autogunLead(AUTOGUN* gun, const double aim[3], const double target[3], const double targetVelocity[3],
                 const double targetAcceleration[3]);
// One lead step of a target's motion over dt seconds: the velocity grows by the acceleration, and
// the acceleration turns with the velocity's direction, keeping its length.
void autogunStepTarget(double velocity[3], double acceleration[3], double dt);
// True when the segment between two world points (x, y, altitude) meets neither the ground nor a
// nearby terrain object.
bool autogunLineOfSight(const double from[3], const double to[3]);
// The spread's change for a step of dt seconds (a tightening time of 0: the whole range at once).
float autogunSpreadStep(const AUTOGUN_ENTRY& entry, float dt);
// A target the scan passes over: a dead or dying soldier, a vehicle with a tank or fuel fire.
bool autogunIgnoresTarget(const vehVehicle* vehicle);
void autogunStep(AUTOGUN* gun, int32_t now);
// What the target's motion and the gun's aim add to the spread for a step: the speed across the
// line of sight over the crossing factor, and the aim's error angle over the aim-error factor.
float autogunSpreadTerms(const AUTOGUN* gun, const AUTOGUN_ENTRY& entry, const double line[3],
                         const double targetVelocity[3], float step);
// A new random aim offset around the target at the line of sight's distance, with the target's own
// aim point (a soldier's body centre, or one of a vehicle's damage zones) added.
void autogunDrawAimOffset(AUTOGUN* gun, const AUTOGUN_ENTRY& entry, const double line[3], int32_t now);
// Turns the gun model's traverse and elevation joints and places it on its mount.
void autogunPoseModel(AUTOGUN* gun);
void autogunShutdown();
// The list and the control-variable names the terrain side uses: linking and unlinking a gun, its
// weapon's ammunition list (the number of types read), the names table for the DOF texts.
void autogunLink(AUTOGUN* gun);
void autogunUnlink(AUTOGUN* gun);
int autogunLoadAmmoList(weapWeapon* weapon, const char* list);
const void* autogunControlNames();
