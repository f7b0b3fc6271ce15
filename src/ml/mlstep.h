// The frame step of the player's vehicle model and the per-step parts it runs.
#pragma once

#include <cstdint>

struct mlVEHICLE;
struct mlCOMPONENT;

// Advances the model by the game-clock time since its last call in 20 ms steps; 0.
int mlUpdateVehicle(mlVEHICLE* vehicle);
// The same at a given game-clock time (ms).
int mlUpdateVehicleAt(mlVEHICLE* vehicle, int now);
// Where mlUpdateVehicle reads the game clock (null: the system's millisecond clock).
void mlSetClockSource(uint32_t (*now)());
// The wind loop's volume and pitch at an airspeed (m/s).
void mlWindLevel(double speed, float* volume, float* pitch);
// Replaces non-finite motion values by their previous-step copies.
void mlRepairVehicleState(mlVEHICLE* vehicle);

// Parts run by the frame step (each defined by its own part of the model).
void mlStepComponent(mlCOMPONENT* component, mlVEHICLE* vehicle, double stepMs, int pass, double applied[3],
                     double contact[3]);
int mlPlaceVehicle(mlVEHICLE* vehicle);
void mlUpdateActuators(mlVEHICLE* vehicle, int elapsedMs);
void mlStepContactPoints(mlVEHICLE* vehicle, int pass, double stepSeconds, double contact[3]);
void mlUpdateCollisionObjects(mlVEHICLE* vehicle);
void mlCheckLineColliders(mlVEHICLE* vehicle, double stepSeconds);
void mlStepInfantryBody(mlVEHICLE* vehicle, int stepMs);
void mlStepRider(mlVEHICLE* vehicle);
void mlAimFireDirectors(mlVEHICLE* vehicle);
void mlCheckPropellerStrike(mlVEHICLE* vehicle);
