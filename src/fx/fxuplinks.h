// What the effects and sounds reach in the modules above them: the persona (the local player's
// vehicle, crew place, hearing and blackout) and the game interface. Each is a table of functions
// the upper module installs at start-up; until then, and after null is installed, every entry
// gives a neutral answer (no vehicle, crew position 0 alive, full hearing, not in the game).
#pragma once

struct vehVehicle;
struct mlVEHICLE;

// What the effects and sounds need from the persona.
struct FX_PERSONA_OPS {
  // The player's vehicle's velocity (zero without one).
  void (*vehicleVelocity)(float velocity[3]);
  // Whether the crew member at a position is dead.
  int (*crewDead)(unsigned position);
  // Whether the first (canopy) and second (hatch) opening of a crew position are open.
  int (*firstOpeningOpen)(int position);
  int (*secondOpeningOpen)(int position);
  // How well the player hears (1 = fully) and below which level sounds are lost.
  void (*hearing)(float* hearing, float* threshold);
  // Shakes the player's view by that amount.
  void (*addCameraShake)(float amount);
  // The blackout and redout screen effect: start (1 on success), frame step, reset, shut down.
  int (*blackoutInit)();
  void (*blackoutUpdate)();
  void (*blackoutReset)();
  void (*blackoutShutdown)();
};
// Installs the persona's table; null restores the neutral one.
void fxSetPersonaOps(const FX_PERSONA_OPS* ops);
const FX_PERSONA_OPS& fxPersona();

// What the effects and sounds need from the game interface.
struct FX_INTERFACE_OPS {
  // Whether the game runs (the loading or spawn screen was dismissed).
  bool (*inGame)();
  // Runs an interface script text (an interface sound's end script).
  void (*runScript)(const char* text);
};
void fxSetInterfaceOps(const FX_INTERFACE_OPS* ops);
const FX_INTERFACE_OPS& fxInterface();

struct OBJECT;
struct COLLISION_HIT;
struct trnCDTerrainObject;
struct weapAmmo;

// What the effects and sounds need from the simulation modules above them: the vehicles, the
// physics model's ground surfaces and contacts, the rounds, the soldiers' and animated bodies'
// fire points.
struct FX_SIMULATION_OPS {
  // Whether a vehicle record is still live.
  bool (*vehicleLive)(const vehVehicle* vehicle);
  // A vehicle's category (VEH_TYPE_ value); -1 without a vehicle or a type.
  int (*vehicleCategory)(const vehVehicle* vehicle);
  // A vehicle's position and velocity, its physics model's when it has one; false (both left as
  // they are) without a vehicle.
  bool (*vehicleMotion)(const vehVehicle* vehicle, double position[3], double velocity[3]);
  // A vehicle's model root (null without one), and its model nodes' matrices brought up to date.
  OBJECT* (*vehicleModelRoot)(const vehVehicle* vehicle);
  void (*vehicleUpdateTransforms)(vehVehicle* vehicle);
  // A vehicle's engine sound slots (their count through count); null without any.
  int* (*vehicleEngineSounds)(vehVehicle* vehicle, int* count);
  // The local soldier's first-person fire point (a matrix, its offset in 12..14), and an animated
  // body's weapon fire point; false when there is none.
  bool (*soldierFirePoint)(const vehVehicle* owner, float out[16]);
  bool (*bodyFirePoint)(OBJECT* body, float out[16]);
  // A physics model's terrain-object candidates (their count, the list through out) and its mass.
  int (*modelCandidates)(mlVEHICLE* model, trnCDTerrainObject*** out);
  double (*modelMass)(const mlVEHICLE* model);
  // The ground-surface table: a texture's effect and its two sound values, its three effect
  // kinds, and an object's five surface values and row; each 0 when found.
  int (*surfaceByTexture)(const char** effect, float* value1, float* value2, const char* texture);
  int (*surfaceEffects)(int* first, int* second, int* third, const char* texture);
  int (*surfaceProperties)(float* bumpSpacing, float* bumpHeight, float* sideGrip, float* friction, float* factor,
                           int* id, OBJECT* object);
  // Whether a live round has finished, and its position and velocity; frees the rounds riding on
  // an object.
  bool (*roundFinished)(const weapAmmo* round);
  void (*roundMotion)(const weapAmmo* round, double position[3], double velocity[3]);
  // The name of a round's ammunition type (its explosion's effect); null without a type.
  const char* (*roundTypeName)(const weapAmmo* round);
  // The object a round carries (null without one), and the sound slot that follows it.
  OBJECT* (*roundAttachedObject)(const weapAmmo* round);
  int (*roundSoundSlot)(const weapAmmo* round);
  void (*freeRoundsOfObject)(OBJECT* object);
  // Appends the polygon hits of an object tree along a segment (as the hit test does); 0.
  int (*segmentHitObject)(COLLISION_HIT** cursor, int* freeCount, OBJECT* node, vehVehicle* vehicle,
                          const float start[3], const float end[3], int backFaces, int single);
};
// Installs the simulation's table; null restores the neutral one (no live vehicle, no model, no
// surfaces, no hits).
void fxSetSimulationOps(const FX_SIMULATION_OPS* ops);
const FX_SIMULATION_OPS& fxSimulation();
