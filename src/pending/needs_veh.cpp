// What the vehicle manager calls in modules that are not built yet, with the least behaviour.
// Weak: the real functions replace these when their modules land.
#include "fp/fp.h"
#include "fx/fx.h"
#include "pers/pers.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

__attribute__((weak)) void persEnterVehicle(vehVehicle*, int) {}
__attribute__((weak)) void persSelectCrewSeat(int) {}
__attribute__((weak)) void persClearCrewValues() {}
__attribute__((weak)) void persLeaveVehicle(vehVehicle*) {}
__attribute__((weak)) void persSelectCrewView(int) {}
__attribute__((weak)) void persResetHealth() {}
__attribute__((weak)) void persBombsightClear() {}
__attribute__((weak)) void persMarkFrame() {}

__attribute__((weak)) void weapSetRoundFactor(float) {}
__attribute__((weak)) void weapClearRounds() {}
__attribute__((weak)) void fxResetWorld() {}
__attribute__((weak)) void fpFPSSetBinocularsGranted(int) {}
__attribute__((weak)) int fpFPSApplyRemoteState(vehVehicle*) { return 0; }
