// What the scripts may move of the player's vehicle: its physics model's position and heading.
// A file of its own, so that a script package's tests can answer for it.
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehscript.h"

bool vehSetModelPosition(vehVehicle* vehicle, double x, double y, double z) {
  if (!vehicle || !vehicle->ml) return false;
  const VEH_PHYSICS_OPS& ops = vehPhysics();
  VEH_PHYS_MOTION m{};
  ops.getMotion(vehicle->ml, &m);
  m.position[0] = x;
  m.position[1] = y;
  m.position[2] = z;
  ops.setMotion(vehicle->ml, m);
  return true;
}

bool vehSetModelYaw(vehVehicle* vehicle, double yaw) {
  if (!vehicle || !vehicle->ml) return false;
  const VEH_PHYSICS_OPS& ops = vehPhysics();
  VEH_PHYS_MOTION m{};
  ops.getMotion(vehicle->ml, &m);
  m.attitude[2] = yaw;
  ops.setMotion(vehicle->ml, m);
  return true;
}
