// What the vehicle physics model calls in modules not built yet. Weak: the real ones replace
// them when they land.
#include <cstring>

#include "pers/pers.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

// The zone look-up reads the type database, which is built already.
__attribute__((weak)) int vehtypeFindDamageZone(int* zone, const char* name, int typeIndex)
{
    if (!zone)
        return 0;
    *zone = 0;
    const vehType* type = typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(typeIndex)) : nullptr;
    if (!type || !name || !name[0])
        return 0;
    for (int i = 0; i < VEH_MAX_ZONES; ++i) {
        if (!strncmp(type->ZoneNames[i], name, sizeof type->ZoneNames[i])) {
            *zone = i + 1;
            break;
        }
    }
    return 0;
}

__attribute__((weak)) void vehSetState(vehVehicle* vehicle, const char* name, int value) {}

#include "fx/fx.h"

__attribute__((weak)) void fxSoundSetVolumeClamped(int slot, float volume)
{
    fxSoundSetVolume(slot, volume < 0 ? 0.0f : volume > 1 ? 1.0f : volume);
}
__attribute__((weak)) void fxSoundSetPitchClamped(int slot, float pitch)
{
    fxSoundSetPitch(slot, pitch < 0 ? 0.0f : pitch);
}
__attribute__((weak)) void vehSetMotionSounds(vehVehicle* vehicle, int on) {}
__attribute__((weak)) void vehSetBrakeSounds(vehVehicle* vehicle, int on) {}
__attribute__((weak)) void vehStoreMotionState(vehVehicle* vehicle) {}
__attribute__((weak)) void vehSwitchToHulk(vehVehicle* vehicle, int explode) {}
__attribute__((weak)) int vehIsMobileSpawnDeployed(vehVehicle* vehicle) { return 0; }
__attribute__((weak)) void vehSetStateByIndex(vehVehicle* vehicle, int index, int value) {}
