// What the vehicle physics model calls in modules not built yet. Weak: the real ones replace
// them when they land.
#include <cstring>

#include "pers/pers.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

__attribute__((weak)) void persSetSightSway(float value) {}
__attribute__((weak)) void persAddCameraShake(float amount) {}

#include "fx/fx.h"

__attribute__((weak)) void fxSoundSetVolumeClamped(int slot, float volume)
{
    fxSoundSetVolume(slot, volume < 0 ? 0.0f : volume > 1 ? 1.0f : volume);
}
__attribute__((weak)) void fxSoundSetPitchClamped(int slot, float pitch)
{
    fxSoundSetPitch(slot, pitch < 0 ? 0.0f : pitch);
}
// The local player sits in crew position 0 until the persona says otherwise.
__attribute__((weak)) int persGetCrewPosition(int* out)
{
    if (out)
        *out = 0;
    return 0;
}
__attribute__((weak)) void persSetGLoad(float load) {}
