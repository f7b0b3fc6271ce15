// The particle code's tests run against the least form of the effects manager's shared helpers
// (straight key values, the camera at the origin, objects as given), so what they check is the
// particle code's own arithmetic; the linker sends the particle code's calls here.
#include <cmath>

#include "fx/fxeffobj.h"
#include "fx/fxquad.h"
#include "trn/trn.h"

extern "C" void __wrap__Z15fxWorldToRenderP8piVECTORPK13FLOAT64VECTOR(piVECTOR* out, const FLOAT64VECTOR* world)
{
  if (!out || !world) return;
  FLOAT64VECTOR o{0, 0, 0};
  trnGetWorldOrigin(&o);
  out->x = float(world->x - o.x);
  out->y = float(world->y - o.y);
  out->z = float(o.z - world->z);
}
extern "C" float __wrap__Z20fxDistanceSqToCameraPK8piVECTOR(const piVECTOR* p) { return p->x * p->x + p->y * p->y + p->z * p->z; }
extern "C" void __wrap__Z13fxGroundPointPK8piVECTORP13FLOAT64VECTOR(const piVECTOR*, FLOAT64VECTOR*) {}
extern "C" float __wrap__Z5fxCosi(int degrees) { return float(std::cos(degrees * M_PI / 180.0)); }
extern "C" float __wrap__Z5fxSini(int degrees) { return float(std::sin(degrees * M_PI / 180.0)); }
extern "C" void __wrap__Z17fxInterpFloatKeysPKfS0_Pf(const float[4], const float keys[4], float* out) { *out = keys[0]; }
extern "C" void __wrap__Z16fxInterpVec3KeysPKfPA3_S_Pf(const float[4], const float keys[4][3], float out[3])
{
  for (int i = 0; i < 3; i++) out[i] = keys[0][i];
}
extern "C" void __wrap__Z16fxInterpColorRGBPKfPA4_S_Pf(const float[4], const float keys[4][4], float out[4])
{
  for (int i = 0; i < 3; i++) out[i] = keys[0][i];
}
extern "C" void __wrap__Z18fxInterpColorAlphaPKfPA4_S_Pf(const float[4], const float keys[4][4], float out[4]) { out[3] = keys[0][3]; }
extern "C" void __wrap__Z14fxDampVelocityPfff(float[3], float, float) {}
extern "C" void __wrap__Z11fxIntegratePfP13FLOAT64VECTORfj(float[3], FLOAT64VECTOR*, float, uint32_t) {}
extern "C" void __wrap__Z14fxGetAtlasRectPfi(float[4], int) {}
extern "C" OBJECT* __wrap__Z15fxResolveObjectP6OBJECT(OBJECT* object) { return object; }
extern "C" int __wrap__Z17fxRandomSmokeCellv() { return 0; }
extern "C" int __wrap__Z16fxRandomFireCellv() { return 9; }
extern "C" int __wrap__Z16fxRandomGlowCellv() { return 14; }
