// What other modules read of a live vehicle record and write into its physics model, without
// knowing the record's layout: the persona, the scripts, the infantry code and the map.
#include <cmath>

#include "app/core/localplayer.h"
#include "client/vehcategory.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "veh/vehmodeldata.h"
#include "weap/weap.h"

vehType* vehGetType(const vehVehicle* vehicle) { return vehicle ? vehicle->type : nullptr; }

bool vehPlayerOnSeaShip()
{
  const vehType* type = vehGetType(localPlayer().vehicle);
  if (!type || type->Type != VEH_TYPE_SEA) return false;
  static const uint8_t seaClass = weapSpecFromClassName("sea").wClass;
  return type->WeaponSpec.wClass == seaClass;
}

mlVEHICLE* vehGetPhysicsModel(const vehVehicle* vehicle) { return vehicle ? vehicle->ml : nullptr; }

OBJECT* vehGetModelRoot(const vehVehicle* vehicle) {
  return vehicle && vehicle->model ? vehicle->model->root : nullptr;
}

int vehGetStateStamp(const vehVehicle* vehicle, int entry) {
  if (!vehicle) return 0;
  switch (entry) {
    case 133:  // destruction: when the vehicle turned into its hulk
      return vehicle->crashed || vehIsHulkShown(vehicle) ? (vehicle->destroyedTime ? vehicle->destroyedTime : 1) : 0;
    case 144:  // last activity: the vehicle's last shot
      return vehicle->lastShotTime;
    default:
      return 0;
  }
}

int vehIsActive(const vehVehicle* vehicle) { return vehicle && (vehicle->relations & VEH_REL_POOLED) ? 1 : 0; }

int vehGetHandle(const vehVehicle* vehicle) { return vehicle ? vehicle->id : 0; }

int vehGetCarrierHandle(const vehVehicle* vehicle) { return vehicle ? vehicle->carrierId : 0; }

void vehGetPosition(const vehVehicle* vehicle, double out[3]) {
  if (!out) return;
  for (int i = 0; i < 3; ++i) out[i] = vehicle ? vehicle->position[i] : 0.0;
}

double vehGetSpeed(const vehVehicle* vehicle) {
  if (!vehicle) return 0.0;
  double v[3] = {vehicle->velocity[0], vehicle->velocity[1], vehicle->velocity[2]};
  if (vehicle->ml) {
    VEH_PHYS_MOTION m{};
    vehPhysics().getMotion(vehicle->ml, &m);
    for (int i = 0; i < 3; ++i) v[i] = m.velocity[i];
  }
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

int vehGetVehicleCategory(int32_t vehicleId) {
  const vehVehicle* v = vehmainFindVehicle(vehicleId);
  return v && v->type ? v->type->Type : 0;
}
