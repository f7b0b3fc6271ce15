// What the persona reads of the vehicle records and the physics model, through one table: the
// vehicle manager's and physics model's accessors by default, a test's own vehicles otherwise.
#pragma once

struct vehVehicle;
struct vehType;
struct mlVEHICLE;
struct OBJECT;

struct persVehicleAccess {
  vehType* (*type)(const vehVehicle*);
  mlVEHICLE* (*physics)(const vehVehicle*);
  OBJECT* (*modelRoot)(const vehVehicle*);
  int (*stateStamp)(const vehVehicle*, int entry);
  int (*active)(const vehVehicle*);
  int (*crewValue)(const mlVEHICLE*);
  int (*groundFlag)(const mlVEHICLE*);
  int (*eyePoint)(const mlVEHICLE*, float out[3]);
};

// The table in use.
const persVehicleAccess& persVeh();
// Replaces the table (null restores the default one).
void persSetVehicleAccess(const persVehicleAccess* access);

enum { PERS_STATE_DESTROYED = 133, PERS_STATE_ACTIVITY = 144 };
