// What the animated models read of the vehicles and physics models of the soldiers they show.
#pragma once

struct vehVehicle;
struct mlVEHICLE;
struct OBJECT;
struct vehType;

// What the animated models read of a soldier's (or any) vehicle: pointers into it, valid while it
// lives.
struct GR2_VEHICLE_VIEW {
  char* handle;               // the player's name, written as "self" while it is empty
  int handleSize;
  unsigned long long chatHandle;
  int id, side, unitNumber;
  const double* position;     // world metres
  const double* velocity;
  const double* attitude;
  mlVEHICLE* model;           // its physics model, null without one
  double aim[3];              // the received aim: first pair's pitch and sideways value, second's pitch
  bool shotPending;           // a shot waits for the weapon to come up
};

// Fills what the animated models read of a vehicle; false (view untouched) for null.
bool gr2ViewVehicle(vehVehicle* vehicle, GR2_VEHICLE_VIEW* out);
// The index of a vehicle type; -1 for null.
int gr2TypeNumber(const vehType* type);
// A soldier's physics model's three aim values (the first aim pair's pitch and sideways value,
// the second pair's pitch); false without a model.
bool gr2ModelAim(const mlVEHICLE* model, double out[3]);
// A physics model's position and velocity; false without a model.
bool gr2ModelMotion(const mlVEHICLE* model, double position[3], double velocity[3]);
// The ground-surface row of an object, -1 when it has none.
int gr2SurfaceOf(OBJECT* object);
