// The effects manager's shared helpers, until the manager lands: the least each one may do.
#include <cmath>

#include "fx/fxeffobj.h"
#include "fx/fxquad.h"
#include "trn/trn.h"

// Weak fallbacks for effect placement, motion and key curves: world positions become floats
// relative to the world origin, curves hold their first key, and velocities and positions are left
// unchanged.
__attribute__((weak)) void fxWorldToRender(piVECTOR* out, const FLOAT64VECTOR* world)
{
  if (!out || !world) return;
  FLOAT64VECTOR o{0, 0, 0};
  trnGetWorldOrigin(&o);
  // Subtracting in double before narrowing keeps small offsets that a float would lose far from
  // the origin.
  out->x = float(world->x - o.x);
  out->y = float(world->y - o.y);
  // The z axis flips as well as shifts: origin z 100 and world z 130 give -30.
  out->z = float(o.z - world->z);
}
// This is the vector's own squared length, so p must already be relative to the camera; (3, 4, 0)
// gives 25.
__attribute__((weak)) float fxDistanceSqToCamera(const piVECTOR* p) { return p->x * p->x + p->y * p->y + p->z * p->z; }
__attribute__((weak)) void fxGroundPoint(const piVECTOR*, FLOAT64VECTOR*) {}
__attribute__((weak)) float fxCos(int degrees) { return float(std::cos(degrees * M_PI / 180.0)); }
__attribute__((weak)) float fxSin(int degrees) { return float(std::sin(degrees * M_PI / 180.0)); }
__attribute__((weak)) void fxInterpFloatKeys(const float[4], const float keys[4], float* out) { *out = keys[0]; }
__attribute__((weak)) void fxInterpVec3Keys(const float[4], const float keys[4][3], float out[3])
{
  for (int i = 0; i < 3; i++) out[i] = keys[0][i];
}
__attribute__((weak)) void fxInterpColorRGB(const float[4], const float keys[4][4], float out[4])
{
  // Stops before out[3], which fxInterpColorAlpha fills, so a full colour needs both calls.
  for (int i = 0; i < 3; i++) out[i] = keys[0][i];
}
__attribute__((weak)) void fxInterpColorAlpha(const float[4], const float keys[4][4], float out[4]) { out[3] = keys[0][3]; }
__attribute__((weak)) void fxDampVelocity(float[3], float, float) {}
__attribute__((weak)) void fxIntegrate(float[3], FLOAT64VECTOR*, float, uint32_t) {}
// The rectangle keeps whatever the caller put in it.
__attribute__((weak)) void fxGetAtlasRect(float[4], int) {}
__attribute__((weak)) OBJECT* fxResolveObject(OBJECT* object) { return object; }
__attribute__((weak)) int fxRandomSmokeCell() { return 0; }
__attribute__((weak)) int fxRandomFireCell() { return 9; }
__attribute__((weak)) int fxRandomGlowCell() { return 14; }
