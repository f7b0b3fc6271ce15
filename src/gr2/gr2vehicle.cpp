// What the animated models read of the vehicles and physics models of the soldiers they show.
#include "gr2/gr2vehicle.h"

#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

// The view borrows the vehicle's own arrays rather than copying them. Only the vehicle is checked
// for null, so out must be valid.
bool gr2ViewVehicle(vehVehicle* vehicle, GR2_VEHICLE_VIEW* out) {
  if (vehicle == nullptr) return false;
  out->handle = vehicle->handle;
  // The size travels with the pointer because the pointer alone cannot tell how long the array is.
  out->handleSize = int(sizeof vehicle->handle);
  out->chatHandle = vehicle->chatHandle;
  out->id = int(vehicle->id);
  out->side = int(vehicle->side);
  out->unitNumber = vehicle->unitNumber;
  out->position = vehicle->position;
  out->velocity = vehicle->velocity;
  out->attitude = vehicle->attitude;
  out->model = vehicle->ml;
  out->aim[0] = vehicle->elevationTarget[0];
  out->aim[1] = vehicle->traverseTarget[0];
  out->aim[2] = vehicle->elevationTarget[1];
  out->shotPending = vehicle->fireLoops.shotPending != 0;
  return true;
}

int gr2TypeNumber(const vehType* type) { return type ? type->VehicleTypeNum : -1; }

bool gr2ModelAim(const mlVEHICLE* model, double out[3]) {
  if (!model) return false;
  // The first two values change places: the model keeps the sideways value before the pitch, while
  // out has the same order as the view's aim.
  out[0] = model->aim[0][0][1];
  out[1] = model->aim[0][0][0];
  out[2] = model->aim[0][1][1];
  return true;
}

bool gr2ModelMotion(const mlVEHICLE* model, double position[3], double velocity[3]) {
  // Filled by the call and then dropped.
  double acceleration[3];
  return model && mlGetMotion(model, position, velocity, acceleration) == 0;
}

int gr2SurfaceOf(OBJECT* object) {
  // Stays -1 if the call writes no surface.
  int surface = -1;
  mlGetSurfaceProperties(nullptr, nullptr, nullptr, nullptr, nullptr, &surface, object);
  return surface;
}
