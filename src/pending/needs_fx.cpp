// What the effects manager calls of subsystems not built yet; each is replaced silently when its
// subsystem lands.
#include "fx/fx.h"
#include "pers/pers.h"
#include "ml/ml.h"
#include "veh/veh.h"
#include "weap/weap.h"

__attribute__((weak)) int fxSoundInit() { return 1; }
__attribute__((weak)) int fxSoundUpdate() { return 1; }
__attribute__((weak)) void fxSoundStopAll() {}
__attribute__((weak)) void fxSoundKillByObject(OBJECT* object) {}
__attribute__((weak)) void fxSoundMuteCrewPosition(int position) {}
__attribute__((weak)) void fxSoundUnmuteCrewPosition(int position) {}
__attribute__((weak)) void fxSoundReleaseRoundSound(weapAmmo* round) {}
__attribute__((weak)) int fxAmbienceInit() { return 1; }
__attribute__((weak)) void fxAmbienceUpdate() {}
__attribute__((weak)) void fxAmbienceHold(int hold) {}
__attribute__((weak)) void fxAmbienceShutdown() {}

__attribute__((weak)) int persBlackoutInit() { return 1; }
__attribute__((weak)) void persBlackoutFrame() {}
__attribute__((weak)) void persBlackoutShutdown() {}
__attribute__((weak)) void persBlackoutClear() {}

__attribute__((weak)) void weapAmmoEndFollowing(OBJECT* object) {}

__attribute__((weak)) const char* weapAmmoTypeName(const weapAmmo* round) { return nullptr; }
