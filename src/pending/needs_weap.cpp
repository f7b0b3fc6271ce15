// Weak stand-ins for what the weapons code calls in modules that are not built yet; the real
// definitions replace them when their modules land.
#include <initializer_list>

#include "fp/fp.h"

#include "pers/pers.h"


// No soldier models: no body-part armour and no ammunition index.
__attribute__((weak)) float gr2BodyPartArmour[38] = {};
__attribute__((weak)) int gr2AnimGetAmmoIndex(vehVehicle*) { return -1; }
