// The vehicle manager's and the physics model's record accessors that the persona reads, over the
// records' own fields, for as long as those modules do not define them in this build. Weak: their
// definitions take over as soon as they are linked, and this file can go.
#include "ml/mlrecords.h"
#include "veh/vehicle.h"

__attribute__((weak)) vehType* vehGetType(const vehVehicle* v) { return v ? v->type : nullptr; }
__attribute__((weak)) mlVEHICLE* vehGetPhysicsModel(const vehVehicle* v) { return v ? v->ml : nullptr; }
__attribute__((weak)) OBJECT* vehGetModelRoot(const vehVehicle* v)
{
  return v && v->model ? v->model->root : nullptr;
}
__attribute__((weak)) int mlGetCrewPositionValue(const mlVEHICLE* m) { return m ? m->crewPosition : 0; }
