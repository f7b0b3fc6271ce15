// What the weapons read of the vehicles, the automatic guns and the physics models their rounds
// meet.
#include "weap/weapvehicles.h"

#include "app/core/frameclock.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "veh/autogun.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

// Gives the weapon code narrow access to vehicles, automatic guns and surface data, so it need not
// know their records. Callers walk a list with the first and next functions and fill a view for
// the entry they hold. The views carry pointers into the live records beside copied values, so
// they suit immediate use.
vehVehicle* weapFirstVehicle() {
  vehVehicle* first = nullptr;
  vehmainGetFirstVehicle(&first);
  return first;
}

vehVehicle* weapNextVehicle(const vehVehicle* vehicle) { return vehicle ? vehicle->next : nullptr; }

bool weapViewVehicle(const vehVehicle* vehicle, WEAP_VEHICLE_VIEW* out) {
  if (vehicle == nullptr) return false;
  out->position = vehicle->position;
  out->velocity = vehicle->velocity;
  out->orientation = vehicle->orientation;
  out->id = int(vehicle->id);
  out->side = int(vehicle->side);
  // A vehicle may lack a type or a model, so each is tested before it is followed.
  out->category = vehicle->type ? int(vehicle->type->Type) : 0;
  out->totalMass = vehicle->type ? vehicle->type->TotalMass : 0.0;
  // Tells a vehicle without a model from one whose model has no hit map; hitmap is null in both
  // cases.
  out->hasModel = vehicle->model != nullptr;
  out->modelRoot = vehicle->model ? vehicle->model->root : nullptr;
  out->hitmap = vehicle->model ? vehicle->model->hitmap : nullptr;
  out->hitbox = vehicle->model ? vehicle->model->hitbox : nullptr;
  out->hitRadius = vehicle->model ? vehicle->model->hitRadius : 0.0f;
  return true;
}

// The vehicle must not be null, unlike in weapViewVehicle.
void weapMarkShot(vehVehicle* vehicle) { vehicle->lastShotTime = gameloopTime; }

AUTOGUN* weapFirstGun() {
  AUTOGUN* first = nullptr;
  autogunGetFirst(&first);
  return first;
}

AUTOGUN* weapNextGun(const AUTOGUN* gun) { return gun ? gun->next : nullptr; }

// Both pointers must be valid; stop the gun walk at null before calling this.
void weapViewGun(const AUTOGUN* gun, WEAP_GUN_VIEW* out) {
  out->position = gun->position;
  out->viewOffset = gun->viewOffset;
  out->model = gun->model;
  out->terrainObject = gun->terrainObject;
}

trnCDTerrainObject** weapModelCandidates(mlVEHICLE* model, bool nearest, int* capacity) {
  *capacity = nearest ? ML_NEAREST : ML_CANDIDATES;
  // The same flag picks the list and its capacity, so the two always belong together.
  return nearest ? mlNearestList(model) : mlCandidateList(model);
}

float weapSurfaceKind(OBJECT* object) {
  float kind = 0;
  mlGetSurfaceProperties(nullptr, nullptr, nullptr, nullptr, &kind, nullptr, object);
  return kind;
}

bool weapSurfaceKindByKey(const char* key, float* kind) {
  float values[5];
  // A nonzero result means failure, and *kind then keeps the caller's value.
  if (mlGetSurfaceValues(values, nullptr, key) != 0) return false;
  *kind = values[4];
  return true;
}
