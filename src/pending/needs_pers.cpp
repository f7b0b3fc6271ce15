// What the persona reads of the vehicle records, the physics model and the trooper, until their
// modules define it: no vehicle data, nothing to do. Weak, so the real definitions replace them.
#include <initializer_list>

#include "fp/fp.h"
#include "ml/ml.h"
#include "veh/veh.h"


__attribute__((weak)) void mlSelectCrewPositionView(OBJECT*, int) {}
__attribute__((weak)) void mlShowExterior(OBJECT*) {}
__attribute__((weak)) void mlResetViewState() {}
__attribute__((weak)) void mlUpdateViewModel(mlVEHICLE*, OBJECT*) {}
__attribute__((weak)) void mlRefreshPositionWeapons() {}
__attribute__((weak)) int mlGetCrewPositionValue(const mlVEHICLE*) { return 0; }
__attribute__((weak)) void mlSetCrewKilled(mlVEHICLE*) {}
__attribute__((weak)) int mlGetGroundFlag(const mlVEHICLE*) { return 0; }
__attribute__((weak)) int mlGetEyePoint(const mlVEHICLE*, float out[3]) {
  if (out) out[0] = out[1] = out[2] = 0.0f;
  return -1;
}
__attribute__((weak)) int mlGetMotion(const mlVEHICLE*, double p[3], double v[3], double a[3]) {
  for (double* x : {p, v, a})
    if (x) x[0] = x[1] = x[2] = 0.0;
  return -1;
}
__attribute__((weak)) int mlGetBombBayDoor(const mlVEHICLE*, int, float*) { return 0; }

