// What the vehicle physics model calls in modules not built yet. Weak: the real ones replace
// them when they land.
#include <cstring>

#include "pers/pers.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

__attribute__((weak)) void persSetSightSway(float value) {}
__attribute__((weak)) void vehSetState(vehVehicle* vehicle, const char* name, int value) {}

__attribute__((weak)) void vehSetMotionSounds(vehVehicle* vehicle, int on) {}
__attribute__((weak)) void vehSetBrakeSounds(vehVehicle* vehicle, int on) {}
__attribute__((weak)) void vehSwitchToHulk(vehVehicle* vehicle, int explode) {}
__attribute__((weak)) void vehStopShipEffects(vehVehicle* vehicle) {}
__attribute__((weak)) int vehIsMobileSpawnDeployed(vehVehicle* vehicle) { return 0; }
__attribute__((weak)) void vehSetStateByIndex(vehVehicle* vehicle, int index, int value) {}
