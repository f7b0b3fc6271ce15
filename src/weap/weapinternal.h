// Helpers shared by the weapons module's sources; not for other modules.
#pragma once

#include <string>
#include <vector>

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
void weapMuzzleEffect(weapAmmo* round, const WorldPosition_m* muzzlePoint, OBJECT* muzzleObject,
                      const double platformVelocity[3], double time);
void weapBombSound(weapAmmo* round);
void weapEndRoundEffects(weapAmmo* round);
void weapTracerSprites(weapAmmo* round, const double from[3], const double to[3]);
void weapBulletFlightSounds(weapAmmo* round);
void weapTorpedoEffects(weapAmmo* round);
// Detonation effects at a world point; hit may be null.
void weapDetonate(weapAmmo* round, const double point[3], const COLLISION_HIT* hit, int penetrated);
// Impact effects of a hit of energy e at a world point.
void weapHitEffects(weapAmmo* round, const COLLISION_HIT* hit, const double point[3], double energy, int penetrated);
void weapWaterImpact(weapAmmo* round, const double point[3], double energy);
void weapSmokeGrenadeBurst(weapAmmo* round, const double point[3]);

// ---- hits, blast and fragments ---------------------------------------------------------------------

int weapAmmoCheckFuze(weapAmmo* round, const float start[3], const float end[3], double dt, double now,
                      double fraction);
int weapAmmoFragments(weapAmmo* round, const double point[3], const double direction[3], double time, int enabled);
int weapAmmoBlast(weapAmmo* round, const double point[3], int inside);

// World metres to render coordinates and back, with the world origin of the frame.
void weapWorldToRender(float out[3], const double in[3]);
void weapRenderToWorld(double out[3], const float in[3]);
