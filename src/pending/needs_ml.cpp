// What the vehicle physics model calls in modules not built yet. Weak: the real ones replace
// them when they land.
#include <cstring>

#include "gr2/gr2layer.h"
#include "pers/pers.h"
#include "veh/veh.h"
#include "veh/vehtype.h"


__attribute__((weak)) void vehStopShipEffects(vehVehicle* vehicle) {}
