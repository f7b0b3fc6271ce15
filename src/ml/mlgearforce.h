// The gear's ground probe and force (the per-component step runs them).
#pragma once

#include "app/core/mathutil.h"

struct mlCOMPONENT;
struct mlGEAR;
struct mlVEHICLE;

// The ground under a gear: the probe from the point up its axis (world, unit) by the gear's reach
// down to 0.05 m and the bump offset below it, on the vehicle's collision neighbourhood (the
// world's probe without a vehicle). depth < 0 is the penetration in metres (+1 no contact), the
// ground normal (world, unit: the hit triangle's), and the gear's surface values updated. 1 on
// contact.
int mlProbeGround(double* depth, double normal[3], mlGEAR* gear, const double point[3], const double axis[3],
                  int category, mlVEHICLE* vehicle = nullptr);
// One pass of a gear: pass 0 probes and stores the normal force (added to contact); pass 1 gives
// the gear's whole force (world axes, for mlAddBodyForce) from the pass-0 totals of the applied
// (non-contact) and contact forces. Brakes 0..1. 0, or 1 for a missing argument.
int mlGearForce(WorldPosition_m* force, mlCOMPONENT* component, mlVEHICLE* vehicle, double stepMs,
                double leftBrake, double rightBrake, double bothBrakes, int pass, const double applied[3],
                double contact[3]);
