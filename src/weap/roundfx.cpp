// What rounds show: the named effects of impacts and detonations through the effects manager.
// Muzzle flashes, flight sounds and tracer sprites are left to the effects and sound code.
#include "fx/fx.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"

namespace {

void spawnAt(const char* name, const double point[3]) {
  if (name == nullptr || name[0] == 0) return;
  const FLOAT64VECTOR at{point[0], point[1], point[2]};
  const piVECTOR up{0.0f, 0.0f, 1.0f};
  fxSpawnEffect(name, &at, &up, 0);
}

}  // namespace

void weapMuzzleEffect(weapAmmo*, const WorldPosition_m*, OBJECT*, const double*, double) {}
void weapBombSound(weapAmmo*) {}
void weapTracerSprites(weapAmmo*, const double*, const double*) {}
void weapBulletFlightSounds(weapAmmo*) {}
void weapTorpedoEffects(weapAmmo*) {}

void weapEndRoundEffects(weapAmmo* round) {
  if (round->effectId >= 1) fxKillEffect(round->effectId);
  round->effectId = 0;
  if (round->soundSlot > 0) fxSoundStop(round->soundSlot);
  round->soundSlot = 0;
}

void weapDetonate(weapAmmo* round, const double point[3], const COLLISION_HIT*, int) {
  if (round->flags & WEAP_ROUND_NO_EFFECTS) return;
  spawnAt(round->type->hitEffect, point);
}

void weapHitEffects(weapAmmo* round, const COLLISION_HIT*, const double point[3], double, int) {
  if (round->flags & WEAP_ROUND_NO_EFFECTS) return;
  spawnAt(round->type->hitEffect, point);
}

void weapWaterImpact(weapAmmo*, const double*, double) {}
void weapSmokeGrenadeBurst(weapAmmo* round, const double point[3]) { spawnAt(round->type->hitEffect, point); }
