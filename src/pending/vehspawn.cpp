// Vehicles: without the vehicle manager there is no player vehicle, so no deployed mobile spawn,
// nothing to undeploy and no place for server-tracked objects. Weak so that a module's tests can
// answer for the vehicle manager.
#include "veh/vehspawn.h"

__attribute__((weak)) bool vehIsDeployedMobileSpawn() { return false; }
__attribute__((weak)) void vehUndeployMobileSpawn() {}
__attribute__((weak)) bool vehCanPlaceSTO() { return false; }
