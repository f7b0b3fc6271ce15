// What the persona reads of the vehicle records, the physics model and the trooper, until their
// modules define it: no vehicle data, nothing to do. Weak, so the real definitions replace them.
#include <initializer_list>

#include "fp/fp.h"
#include "ml/ml.h"
#include "veh/veh.h"


__attribute__((weak)) void mlResetViewState() {}
__attribute__((weak)) void mlRefreshPositionWeapons() {}
// The persona's tests hand it a vehicle record of their own: the model's accessor stays out.
__attribute__((weak)) int mlGetBombBayDoor(const mlVEHICLE*, int, float*) { return 0; }
__attribute__((weak)) void mlSetCrewKilled(mlVEHICLE*) {}
