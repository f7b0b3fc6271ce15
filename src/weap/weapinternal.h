// Helpers shared by the weapons module's sources; not for other modules.
#pragma once

#include <string>
#include <vector>

#include "gr2/gr2anim.h"  // the soldiers' body armour and ammunition
#include "weap/weapvehicles.h"

// The lines of a list file ("vehicles\\ammo.txt", "vehicles\\weapons.txt") that are neither empty
// nor comments ('#'), each cut at maxLength characters; false when the file cannot be opened.
bool weapReadListFile(const char* path, int maxLength, std::vector<std::string>* lines);

// Calls apply(key, value) for every "key = value" line of a definition file (comment lines and
// lines without both parts skipped); false when the file cannot be opened.
template <typename Apply>
bool weapReadKeyFile(const char* path, Apply apply);

// Copies text into a fixed field, cut to fit.
void weapCopyText(char* out, size_t size, const char* text);

// ---- implementation of the template ----------------------------------------------------------
int weapOpenKeyFile(const char* path);
// The next key and value of an open key file; false at its end (the file is then closed).
bool weapNextKeyValue(int handle, char* key, size_t keySize, char* value, size_t valueSize);

template <typename Apply>
bool weapReadKeyFile(const char* path, Apply apply) {
  const int handle = weapOpenKeyFile(path);
  if (handle < 0) return false;
  char key[256], value[256];
  while (weapNextKeyValue(handle, key, sizeof key, value, sizeof value)) apply(key, value);
  return true;
}

// ---- what rounds show and voice (muzzle, flight, impact and detonation effects) ----------------

struct weapAmmo;
struct weapAmmoType;
struct COLLISION_HIT;
struct OBJECT;
struct WorldPosition_m;
int weapMuzzleEffect(weapAmmo* round, const WorldPosition_m* muzzlePoint, OBJECT* muzzleObject,
                     const double platformVelocity[3], double time);
// 0 started, 1 not a bomb with a model, 2 the sound did not start.
int weapBombSound(weapAmmo* round);
void weapEndRoundEffects(weapAmmo* round);
// The sprites of the step from `stepStart` (world metres) to the round's position.
int weapTracerSprites(weapAmmo* round, const double stepStart[3]);
void weapBulletFlightSounds(weapAmmo* round);
void weapTorpedoEffects(weapAmmo* round);
// Detonation effects at a world point; hit may be null.
int weapDetonate(weapAmmo* round, const double point[3], const COLLISION_HIT* hit);
// Impact effects of a hit of energy e at a world point.
void weapHitEffects(weapAmmo* round, const COLLISION_HIT* hit, const double point[3], double energy, int penetrated);
// Whether a hit is on water: a water object, or a ground tile whose texture is a water surface
// (a ground hit carries the whole cell's collision copy, whose own texture tells nothing).
bool weapHitIsWater(const COLLISION_HIT* hit);
// A round striking water at a world point: the water object and its struck face.
int weapWaterImpact(weapAmmo* round, const double point[3], OBJECT* water, int face, double energy);
int weapSmokeGrenadeBurst(const double point[3], weapAmmo* round);
// The 128 debris and 128 muzzle-flash models lent to effect objects: 1, or 0 (logged) when a model
// cannot be made; and their release.
int weapEffectPoolsInit();
void weapEffectPoolsFree();

// ---- hits, blast and fragments ---------------------------------------------------------------------

int weapAmmoCheckFuze(weapAmmo* round, const float start[3], const float end[3], double dt, double now,
                      double fraction);
int weapAmmoFragments(weapAmmo* round, const double point[3], const double direction[3], double time, int enabled);
int weapAmmoBlast(weapAmmo* round, const double point[3], int inside);

// The normal (three floats) of a polygon of an object, from its own rebuilt planes when it has
// them; null for a polygon it does not have.
const float* weapFaceNormal(const OBJECT* object, int face);

// World metres to render coordinates and back, with the world origin of the frame.
void weapWorldToRender(float out[3], const double in[3]);
void weapRenderToWorld(double out[3], const float in[3]);


// ---- the armour model --------------------------------------------------------------------------------

// What one hit on armour comes to.
struct WeapArmourResult {
  bool stopped;     // the round stops at this hit
  bool ricochet;    // it stopped as a ricochet
  double residual;  // speed after the hit (0 when stopped), m/s
  double energy;    // energy reported for the hit
  double armour;    // the armour thickness used (ricochets count it 1.3 times)
  double capability;  // the thickness this round can defeat
};
// The penetration law: mass m (kg), speed e (m/s), incidence theta (radians), armour d (m), the
// penetration constant k and the type's ricochet angle (radians, 0: none).
WeapArmourResult weapArmourHit(double m, double e, double theta, double d, double k, double ricochetAngle);
// Blast energy on one damage-zone node r metres from the burst: explosive E, whether the burst is
// inside the hit map, whether the node's tree is mass-scaled and the vehicle type's total mass.
double weapBlastZoneEnergy(double E, double r, int inside, int massScaled, double totalMass);

// ---- fragments -------------------------------------------------------------------------------------

// A target of the aimed fragmentation.
struct WeapShrapTarget {
  double position[3];  // world metres
  double radius;
  void* target;  // the vehicle or automatic gun
  float rangeSquared;
};
// The aimed fragmentation of a burst against a list of targets; the number of pieces tested.
int weapAimedFragments(weapAmmo* round, const double point[3], double time, const WeapShrapTarget* targets,
                       int count);
// The pieces one target of the aimed fragmentation receives out of n, and their mass factor.
int weapAimedShare(unsigned pieces, double radius, double dist, int cap, float maxMassMult, double* massFactor);
// The five jet directions of a shaped charge along an axis.
void weapJetDirections(const double axis[3], double out[5][3]);

// ---- the hit geometry of vehicles ----------------------------------------------------------------

struct vehVehicle;
// A vehicle's hit geometry: the model's root, "hitbox" below it, and "outside", "inside" and "walk"
// below its hit map (each null when missing; all null without model data).
struct WeapHitGeometry {
  OBJECT* root = nullptr;
  OBJECT* hitbox = nullptr;
  OBJECT* outside = nullptr;
  OBJECT* inside = nullptr;
  OBJECT* walk = nullptr;
};
WeapHitGeometry weapHitGeometry(const WEAP_VEHICLE_VIEW& vehicle);
// A vehicle's category (VEH_TYPE_ value); 0 for null or a vehicle without a type.
int weapVehicleCategory(const vehVehicle* vehicle);
// The model's bounding radius: the root's, else the widest of its hit geometry's.
float weapBoundingRadius(const WeapHitGeometry& geometry);

// The round drawer's set-up and release (start-up and shutdown of the rounds).
void weapCreateRoundDrawer();
void weapFreeRoundDrawer();
