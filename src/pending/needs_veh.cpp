// What the vehicle manager calls in modules that are not built yet, with the least behaviour.
// Weak: the real functions replace these when their modules land.
#include "fp/fp.h"
#include "fx/fx.h"
#include "imap/src/imap.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

__attribute__((weak)) void weapSetRoundFactor(float) {}
__attribute__((weak)) void weapClearRounds() {}
__attribute__((weak)) void fxResetWorld() {}
__attribute__((weak)) int imapLoadVehicleControls(int vehicleTypeIndex) { return vehicleTypeIndex < 0 ? -1 : 0; }
__attribute__((weak)) void fpFPSSetBinocularsGranted(int) {}
__attribute__((weak)) int fpFPSApplyRemoteState(vehVehicle*) { return 0; }
