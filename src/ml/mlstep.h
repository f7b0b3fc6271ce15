// The frame step of the player's vehicle model and the per-step parts it runs.
#pragma once

#include <cstdint>

struct mlVEHICLE;
struct mlCOMPONENT;
struct OBJECT;

// Advances the model by the game-clock time since its last call in 20 ms steps; 0.
int mlUpdateVehicle(mlVEHICLE* vehicle);
// The same at a given game-clock time (ms).
int mlUpdateVehicleAt(mlVEHICLE* vehicle, int now);
// Where mlUpdateVehicle reads the game clock, in ms (without one the model does not step).
void mlSetClockSource(uint32_t (*now)());
// The wind loop's volume and pitch at an airspeed (m/s).
void mlWindLevel(double speed, float* volume, float* pitch);
// The exported pose of the attitude, rates and velocity, and the two orientation matrices.
void mlExportPose(mlVEHICLE* vehicle);
// Where the body points, in degrees, as a pilot reads it off the horizon: the bank of its wings
// (the right wing down positive, +-180 upside down), the pitch of its nose and the heading of its
// nose (clockwise from north, 0..360).
struct mlFLIGHT_ATTITUDE {
    double bank, pitch, heading;
};
mlFLIGHT_ATTITUDE mlFlightAttitude(const mlVEHICLE* vehicle);
// Replaces non-finite motion values by their previous-step copies.
void mlRepairVehicleState(mlVEHICLE* vehicle);

// What the frame step runs for each live component and pass; tests may stand in their own (null
// restores mlStepComponent).
using mlCOMPONENT_STEP = void (*)(mlCOMPONENT* component, mlVEHICLE* vehicle, double stepMs, int pass,
                                  double applied[3], double contact[3]);
void mlSetComponentStep(mlCOMPONENT_STEP step);

// Parts run by the frame step (each defined by its own part of the model).
void mlStepComponent(mlCOMPONENT* component, mlVEHICLE* vehicle, double stepMs, int pass, double applied[3],
                     double contact[3]);
// A secondary-critical component's damage group has all failed: the component is remembered as
// the one that destroyed the vehicle and reported (once).
void mlCheckDamageGroup(mlVEHICLE* vehicle, mlCOMPONENT* component);
int mlPlaceVehicle(mlVEHICLE* vehicle);
void mlUpdateActuators(mlVEHICLE* vehicle, int elapsedMs);
// The hull contact points of one pass (applied: the step's non-contact force; contact: the
// contact forces, added to in pass 0). World axes.
void mlStepContactPoints(mlVEHICLE* vehicle, int pass, double stepSeconds, const double applied[3], double contact[3]);
// Wrecks the vehicle once (a crash into a surface faster than 30 m/s): the explosion state, the
// crew killed, the hulk, the motion held.
void mlWreckVehicle(mlVEHICLE* vehicle);
// The collision neighbourhood of one step: the ground triangles under the vehicle and the
// (terrain object, collision node) pairs whose boxes meet its box grown by 2 m.
void mlUpdateCollisionObjects(mlVEHICLE* vehicle);
void mlCheckLineColliders(mlVEHICLE* vehicle, double stepSeconds);
// A line collider's hit at a world point (metres, altitude up): the vehicle moving toward it
// bounces back along the line to it (a ship keeps half its approach), faster than 30 m/s it is
// wrecked. The speed it came on at (m/s along the line), 0 when it was moving away.
double mlLineColliderBounce(mlVEHICLE* vehicle, const double hit[3], bool ship, double stepSeconds);
void mlStepInfantryBody(mlVEHICLE* vehicle, int stepMs);
// The tow bar of a vehicle (the tow-bar action's work on the player's vehicle); 0.
int mlTowbar(mlVEHICLE* vehicle);
// A towed vehicle whose tower is gone stands where it is: its motion is stopped and it rides nothing.
void mlLetGoOfTower(mlVEHICLE* vehicle);
// How high a component's point stands above the ground straight below it (metres, the ground
// effect's height): the first hit within 10000 m, else 20000.
double mlHeightAboveGround(const mlVEHICLE* vehicle, const mlCOMPONENT* component);
void mlStepRider(mlVEHICLE* vehicle);
// The hoist of a vehicle that has one, before its turret stations move: the hook stops on what it
// touches, and a load that struck something undoes the stations' last motion.
struct vehType;
void mlUpdateHoist(mlVEHICLE* vehicle, const vehType* type);
// The fire directors turn their guns toward what their line of sight meets at the persona's sight
// range (nothing below 10 m); the same at a given range.
void mlAimFireDirectors(mlVEHICLE* vehicle);
void mlAimFireDirectorsAt(mlVEHICLE* vehicle, double range);
void mlCheckPropellerStrike(mlVEHICLE* vehicle);
