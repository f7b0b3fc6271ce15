// One-call effect starters: the flash of a large gun or a tank gun (a named effect and a muzzle
// light), the named explosion effect of a blast's energy on land or water, and a bright,
// possibly stretched flash quad for tracers, sparks and glowing fragments.
#include "fx/fxinternal.h"

namespace {

int gunFlash(const char* effect, const FLOAT64VECTOR* position, const float d[3])
{
  const piVECTOR direction{d[0], d[1], -d[2]};
  fxSpawnEffect(effect, position, &direction, 0);
  fxMuzzleLight(position, d);
  return 1;
}

int spawnUpwards(const char* effect, const FLOAT64VECTOR* position)
{
  const piVECTOR up{0.0f, 0.0f, -1.0f};
  fxSpawnEffect(effect, position, &up, 0);
  return 1;
}

}  // namespace

int fxBigGunFlash(const FLOAT64VECTOR* position, const float direction[3])
{
  return gunFlash("biggunflash", position, direction);
}

int fxTankGunFlash(const FLOAT64VECTOR* position, const float direction[3])
{
  return gunFlash("tankgunflash", position, direction);
}

const char* fxCannonExplosionName(double e)
{
  if (e > 3e8)
    return "genericlargeexplosion";
  if (e > 1e8)
    return "genericmediumexplosion";
  if (e > 1e6)
    return "genericsmallexplosion";
  return "smallcannon";
}

const char* fxWaterExplosionName(double e)
{
  if (e > 3.8e7)
    return "genericlargeh2oexplosion";
  if (e > 1e7)
    return "genericmediumh2oexplosion";
  if (e > 1e5)
    return "genericsmallh2oexplosion";
  return "genericsmallesth2oexplosion";
}

int fxCannonExplosion(const FLOAT64VECTOR* position, double energy)
{
  return spawnUpwards(fxCannonExplosionName(energy), position);
}

int fxWaterExplosion(const FLOAT64VECTOR* position, double energy)
{
  return spawnUpwards(fxWaterExplosionName(energy), position);
}

int fxExplosionFlash(const FLOAT64VECTOR* position, const float velocity[3], float extent, float life,
                     uint32_t flags, int stretch, int longStretch, float drag)
{
  const int q = fxQuadAlloc();
  if (q == -1)
    return 0;
  fxQuadSetAtlasIndex(q, 29);
  fxQuadSetColor(q, 1.0f, 1.0f, 1.0f);
  fxQuadSetAlphaKeys(q, 1.0f, 1.0f, 1.0f, 1.0f);
  // Additive, coloured by key 0 rather than the scene light.
  fxQuadSetFlags(q, flags | 0x40 | 0x80);
  if (position)
    fxQuadSetPosition(q, position->x, position->y, position->z);
  if (velocity)
    fxQuadSetVelocity(q, velocity[0], velocity[1], velocity[2]);
  fxQuadSetExtent(q, extent);
  fxQuadSetSize(q, 1.0f);
  const float now = float(fxNow());
  fxQuadSetKeyTime0(q, now);
  fxQuadSetKeyTime3(q, now + life);
  fxQuadSetDrag(q, drag);
  fxQuadSetStretch(q, stretch);
  if (longStretch)
    fxQuadSetLongStretch(q);
  fxQuadStart(q);
  return 1;
}
