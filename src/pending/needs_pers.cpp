// What the persona reads of the vehicle records, the physics model and the trooper, until their
// modules define it: no vehicle data, nothing to do. Weak, so the real definitions replace them.
#include <initializer_list>

#include "fp/fp.h"
#include "ml/ml.h"
#include "veh/veh.h"

__attribute__((weak)) vehType* vehGetType(const vehVehicle*) { return nullptr; }
__attribute__((weak)) mlVEHICLE* vehGetPhysicsModel(const vehVehicle*) { return nullptr; }
__attribute__((weak)) OBJECT* vehGetModelRoot(const vehVehicle*) { return nullptr; }
__attribute__((weak)) int vehGetStateStamp(const vehVehicle*, int) { return 0; }
__attribute__((weak)) int vehIsActive(const vehVehicle*) { return 0; }
__attribute__((weak)) int vehGetHandle(const vehVehicle*) { return 0; }
__attribute__((weak)) int vehGetCarrierHandle(const vehVehicle*) { return 0; }
__attribute__((weak)) void vehGetPosition(const vehVehicle*, double out[3]) {
  if (out) out[0] = out[1] = out[2] = 0.0;
}
__attribute__((weak)) double vehGetSpeed(const vehVehicle*) { return 0.0; }
__attribute__((weak)) int vehmainIsLive(const vehVehicle*) { return 0; }
__attribute__((weak)) int vehResupplyWeapons(vehVehicle*) { return 0; }
__attribute__((weak)) int vehHasAmmo(vehVehicle*) { return 0; }
__attribute__((weak)) void vehanimResetCockpitControls() {}
__attribute__((weak)) void vehanimLoadCockpitControls(vehType*) {}
__attribute__((weak)) void vehanimBindControls() {}
__attribute__((weak)) int vehLabelIconMode() { return 0; }

__attribute__((weak)) void mlResetViewState() {}
__attribute__((weak)) void mlRefreshPositionWeapons() {}
// The persona's tests hand it a vehicle record of their own: the model's accessor stays out.
__attribute__((weak)) int mlGetBombBayDoor(const mlVEHICLE*, int, float*) { return 0; }
__attribute__((weak)) void mlSetCrewKilled(mlVEHICLE*) {}
__attribute__((weak)) void fpFPSKillTrooper() {}
__attribute__((weak)) void fpFPSGetFatigueRate(float* rate, float) {
  if (rate) *rate = 0.0f;
}
