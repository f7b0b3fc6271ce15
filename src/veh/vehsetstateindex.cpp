// Setting a state of a vehicle by its index in the type's table (the physics frame's form), with
// the same crew rule as by name. A file of its own, like the setter by name.
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehtype.h"

void vehSetStateByIndex(vehVehicle* vehicle, int index, int value) {
  if (!vehicle || !vehicle->type || index < 0 || index >= VEH_MAX_STATES) return;
  if (vehStateBlockedByCrew(vehicle, index)) return;
  vehicle->states[index] = uint32_t(value);
}
