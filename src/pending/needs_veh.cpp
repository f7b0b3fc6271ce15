// What the vehicle manager calls in modules that are not built yet, with the least behaviour.
// Weak: the real functions replace these when their modules land.
#include "fp/fp.h"
#include "fx/fx.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

__attribute__((weak)) int persAddHitIndicator(OBJECT*, int, float) { return 0; }
__attribute__((weak)) int fpFPSCreateInfantryBlock(vehVehicle*) { return 1; }
__attribute__((weak)) int fpFPSReleaseBody(mlVEHICLE*) { return 1; }
