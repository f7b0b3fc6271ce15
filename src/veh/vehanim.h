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

// Animation: after a model (re)build (0); the per-frame state pass (0), which ends by driving the
// model's joints unless told to leave them; the turret smoothing of every slot once per game-clock
// value; the recoil decay.
int vehanimInit(vehVehicle* vehicle);
int vehanimUpdateStates(vehVehicle* vehicle, bool driveJoints = true);
// The motion step of a vehicle driven by someone else: track and wheel phases and the control
// surfaces inferred from its motion (0).
int vehanimUpdateMotion(vehVehicle* vehicle);
void vehanimSmoothTurrets(vehVehicle* vehicle, int32_t now);
void vehanimDecayRecoil(vehVehicle* vehicle);
// The own vehicle's step: the track phases from the physics model's tracks, the meshes, the
// recoil decay (0).
int vehanimUpdateOwn(vehVehicle* vehicle);
// The meshes that follow the motion: the track parts' texture runs with their track's phase; with
// withConnected the joined parts of a ship take their partners' vertices.
void vehanimUpdateMeshes(vehVehicle* vehicle, bool withConnected);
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
// One row of the vehicle control actions as the control handler uses it: the control's name,
// its function code (0 ends a table), the handler, kind (0 press, 1 axis, 2 valued key, 3 handled
// elsewhere) and the rule when the crew member is incapacitated (0 none, 1 blocked, 2 axis to 0,
// 3 axis to +1000, 4 axis to -1000, 5 axis to 0 and otherwise scaled by the control ability).
struct imapHandlerInfo;
struct VEH_CONTROL_ACTION {
  const char* name;
  uint32_t code;
  int (*handler)(int value, uint32_t code, const imapHandlerInfo* info);
  int kind;
  int mode;
};
// The physics model's control actions (a table ended by code 0, kept by the caller) are bound to
// the handler below.
void vehanimSetControlActions(const VEH_CONTROL_ACTION* rows);
// The handler of every vehicle control action: permission of the crew position, incapacitation
// rule, the tutorial's input event, the row's handler.
int vehanimControlHandler(int value, uint32_t code, const imapHandlerInfo* info);
// The value a row's handler gets from a control value at a crew position with an ability and an
// incapacitated flag; *pass false when the handler is not called.
int vehanimControlValue(const VEH_CONTROL_ACTION& row, int value, int position, float ability, int incapacitated,
                        bool* pass);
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
// Whether the model's crew parts (the cockpit: the crew's eyes, panels and dials) take part in
// its pose and joint drive: only for the player's vehicle (one with a physics model); another
// player's vehicle is never seen from inside.
void vehSetCrewPartsPosed(vehVehicle* vehicle, bool posed);
// Frees the flying debris of a vehicle; steps every vehicle's debris.
void vehFreeDebris(vehVehicle* vehicle);
// Throws the pieces of the model's debris tree tagged for a part ("visdamage=<part>", optionally
// "_<n>") off as physics bodies that fall for 30 s (exploding: flung at 0.7 of the vehicle's
// speed); the number thrown.
int vehThrowDebris(vehVehicle* vehicle, const char* part, int explode);
// The vehicle's collision space in the physics world (made on first use) with the geoms of its
// model's outer hit map and walk surfaces; placed with the model's hit geometry each frame; freed
// with the model.
void vehAddCollisionGeoms(vehVehicle* vehicle);
void vehPlaceCollisionGeoms(vehVehicle* vehicle);
void vehFreeCollisionGeoms(vehVehicle* vehicle);
// The model's bounds (drawing frame) over the visible, drawn geometry of a tree: every record's box
// corners through its matrix; left alone when nothing is drawn.
struct mlObjectData;
void vehComputeModelBounds(mlObjectData* data, OBJECT* tree);
void vehUpdateDebris();

// The pool of model-data records: taken records are zeroed; returned ones are reused last-in
// first-out; shutdown frees them. The number kept (tests).
struct mlObjectData;
mlObjectData* vehModelDataAlloc();
void vehModelDataRelease(mlObjectData* data);
void vehModelDataFreeAll();
size_t vehModelDataPooled();
// Hides the model object of a station's weapon (a weapon hidden after its last drop).
void vehHideWeaponModel(vehVehicle* vehicle, int station, int slot);
// Binds the loadout's weapon types and shot objects per station.
void vehSetupWeaponStations(vehVehicle* vehicle);

// The weapon-fire step of a vehicle (the stations its last update reported fired); a single shot
// with its distant variant; the fire step's loops stopped and forgotten (the vehicle is freed).
int vehUpdateWeaponFire(vehVehicle* vehicle);
int vehPlayDistantFireSound(const char* name, OBJECT* object, const double position[3], int category);
void vehFireForget(vehVehicle* vehicle);
double vehCameraDepth(const double position[3]);

// Damage bursts and crashes: the debris pieces (made at effect start-up; the free ones counted; a
// test's own pieces); a burst of ten pieces at an object; the small burst; the fire explosion;
// the handler of visual-damage states; the crash step; a destroyed turret.
int vehfxLoadDebris();
size_t vehfxFreeDebrisPieces();
void vehfxUseDebrisPieces(OBJECT* const* pieces, int count);
int vehfxDebrisBurst(vehVehicle* vehicle, OBJECT* at, float scale);
void vehfxBurstSmall(vehVehicle* vehicle, OBJECT* at);
void vehfxFireExplosion(vehVehicle* vehicle, OBJECT* at);
void vehanimApplyVisDamageState(vehVehicle* vehicle, const VEHICLE_STATE& entry, uint32_t value, uint32_t previous);
void vehCrashStep(vehVehicle* vehicle);
void vehfxTurretDestroyed(vehVehicle* vehicle);
