// Setting a named state of a vehicle: the state of that name in the type's table, unless it
// belongs to another crew position than the one the player holds in this vehicle. A file of its
// own, so that the physics model's tests can count the calls.
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehtype.h"

void vehSetState(vehVehicle* vehicle, const char* name, int value) {
  if (!vehicle) return;
  const int i = vehtypeFindStateIndex(vehicle->type, name);
  if (i < 0 || vehStateBlockedByCrew(vehicle, i)) return;
  vehicle->states[i] = uint32_t(value);
}
