// Weak stand-ins for what the weapons code calls in modules that are not built yet; the real
// definitions replace them when their modules land.
#include <initializer_list>

#include "fp/fp.h"

__attribute__((weak)) float fpFPSGetThrowStrength() { return 1.0f; }
__attribute__((weak)) float fpFPSGetDispersion() { return 0.0f; }

#include "ml/ml.h"

// No surface table: every surface is of kind 0 (not water).
__attribute__((weak)) int mlGetSurfaceProperties(float* out1, float* out2, float* out3, float* out4, float* kind,
                                                 float* out6, OBJECT*) {
  for (float* o : {out1, out2, out3, out4, kind, out6}) {
    if (o) *o = 0.0f;
  }
  return 0;
}

#include "pers/pers.h"
#include "veh/veh.h"

// Without the vehicle manager no vehicle is live, none shows a wreck, and hits are not recorded.
__attribute__((weak)) bool vehIsModelVisible(const vehVehicle*) { return false; }
__attribute__((weak)) int vehApplyHit(float, trnCDTerrainObject*, vehVehicle*, weapAmmo*) { return 0; }
__attribute__((weak)) void persExplosionShock(weapAmmo*) {}

// No soldier models: no body-part armour and no ammunition index.
__attribute__((weak)) float gr2BodyPartArmour[38] = {};
__attribute__((weak)) int gr2AnimGetAmmoIndex(vehVehicle*) { return -1; }
