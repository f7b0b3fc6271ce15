// Weak stand-ins for what the weapons code calls in modules that are not built yet; the real
// definitions replace them when their modules land.
#include <initializer_list>

#include "fp/fp.h"
#include "gr2/gr2layer.h"

#include "pers/pers.h"


// No soldier models: no body-part armour and no ammunition index.
__attribute__((weak)) float gr2BodyPartArmour[38] = {};
__attribute__((weak)) int gr2AnimGetAmmoIndex(vehVehicle*) { return -1; }
// No soldier hit models: a segment never meets a soldier.
__attribute__((weak)) int gr2AnimRayHit(OBJECT*, const float*, const float*, int*, float*) { return 0; }
