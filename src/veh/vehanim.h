// Inside the vehicle manager: the animation, sound, effect and control-permission steps of a
// vehicle, as the manager's frame runs them.
#pragma once

#include <cstddef>
#include <cstdint>

struct vehVehicle;
struct vehType;
struct VEHICLE_STATE;

// The index of a named state of a type (exact name), or -1; whether the own vehicle's crew position
// keeps a state of another crew position from being set.
int vehtypeFindStateIndex(const vehType* type, const char* name);
bool vehStateBlockedByCrew(const vehVehicle* vehicle, int index);

// Animation: after a model (re)build (0); the per-frame state pass (0); the turret smoothing of
// every slot once per game-clock value; the recoil decay.
int vehanimInit(vehVehicle* vehicle);
int vehanimUpdateStates(vehVehicle* vehicle);
void vehanimSmoothTurrets(vehVehicle* vehicle, int32_t now);
void vehanimDecayRecoil(vehVehicle* vehicle);
void vehanimStopSounds(vehVehicle* vehicle);
// Drives the DOF nodes of a tree (and its siblings) from the vehicle's animation block.
struct OBJECT;
void vehanimDriveDofs(vehVehicle* vehicle, OBJECT* node);
// One smoothing step of a turret value: clamped to [-1, 1], or wrapping round [0, 1) the
// shortest way (a 360-degree turret).
float vehanimSmoothClamped(float value, float target, float step);
float vehanimSmoothWrapped(float value, float target, float step);

// Sounds: the handler of "sound" states (value already 0 for a crashed vehicle), and stopping
// every sound of a vehicle.
void vehsndStateHandler(vehVehicle* vehicle, const VEHICLE_STATE& entry, uint32_t value, uint32_t previous);
void vehsndStopAll(vehVehicle* vehicle);
// The rolling-sound pitch of a vehicle (1.0, or by its speed in the type's first speed range).
float vehsndRollPitch(const vehVehicle* vehicle);

// Effects: the vehicle's effect slot, taken on allocation and given back on free; the per-frame
// effect step of one vehicle and of all.
int vehfxInit();
void vehfxShutdown();
int vehfxAlloc(vehVehicle* vehicle);
void vehfxFree(vehVehicle* vehicle);
void vehfxUpdate(vehVehicle* vehicle);
void vehfxFrame();

// Control permissions by crew position (the type's ".control" file).
int vehanimInitControls();
// Reads the text of a control file into the permissions (cleared first); 0.
int vehanimReadControlText(const char* text);
// 1 when the crew position (0..16) may use the named control.
int vehanimIsControlAllowed(const char* control, int position);

// Decals: the brigade decal file (0, or 1 when it cannot be read: the vehicles then run
// unmarked); applying the vehicle's decals to its model.
int vehdecalInit();
void vehdecalFree();
int vehdecalApply(vehVehicle* vehicle);

// Models: the model instance of a vehicle (0, 1 when it cannot be built); the soldier model.
int vehCreateModelInstance(vehVehicle* vehicle, int own);
int vehRebuildSoldierModel(vehVehicle* vehicle, int keep);
// Frees the flying debris of a vehicle; steps every vehicle's debris.
void vehFreeDebris(vehVehicle* vehicle);
void vehUpdateDebris();

// The pool of model-data records: taken records are zeroed; returned ones are reused last-in
// first-out; shutdown frees them. The number kept (tests).
struct mlObjectData;
mlObjectData* vehModelDataAlloc();
void vehModelDataRelease(mlObjectData* data);
void vehModelDataFreeAll();
size_t vehModelDataPooled();
// Binds the loadout's weapon types and shot objects per station.
void vehSetupWeaponStations(vehVehicle* vehicle);
