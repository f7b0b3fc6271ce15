// The vehicle physics model of the player's own vehicle: spawn, controls, model groups.
#pragma once

#include <cstdint>

#include "dorv/fields.h"

struct mlVEHICLE;  // the physics model of the player's vehicle
struct mlCOMPONENT;       // one component of a vehicle model
struct mlCOMPONENT_LIST;  // the component list of a vehicle model
struct AttitudeVector;
struct trnCDTerrainObject;

enum { ML_CANDIDATES = 2560, ML_NEAREST = 192 };
// The model's terrain-object candidate list (ML_CANDIDATES entries, ended by the first null), or
// null for a null model.
trnCDTerrainObject** mlCandidateList(mlVEHICLE* model);
// The model's nearest terrain objects, closest first (ML_NEAREST entries, ended by the first null),
// or null for a null model.
trnCDTerrainObject** mlNearestList(mlVEHICLE* model);
// A chat line formatted from the program's own printf format (at most 255 bytes).
void mlChatPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A terrain object changes or goes: the local model refreshes its candidate lists when it lists it.
void mlNoteTerrainObjectChange(trnCDTerrainObject* object);
// Refreshes the model's candidate lists (a full walk at most once a second of model time, the nearest
// objects every 100 ms; force: now), keeps the near objects' physics geometry in step with their
// damage and enters the loaded ground pieces into the physics world; 0.
int mlUpdateCollisionCandidates(mlVEHICLE* model, int force);
// In the world update: a refresh that a terrain object change asked for, for the local model.
void mlRefreshCollisionCandidates();

// ---- vehicles carried by vehicles (segments in the render frame) ----
struct vehVehicle;
struct OBJECT;
struct mlCONTACT;
struct mlObjectData;
// 1 when the segment meets the vehicle's model: inside its hit radius, on its "hitbox" part
// (choice 1) or its hit map's "outside" part (choice 0); else 0.
int mlSegmentHitsVehicle(vehVehicle* vehicle, const float start[3], const float end[3], int choice);
// The first vehicle whose hit box the segment meets, passing over the player's vehicle, `self`,
// soldiers, vehicles without a model and the load on the player's hoist; null when none.
vehVehicle* mlFindVehicleHitBySegment(const vehVehicle* self, const float start[3], const float end[3]);
// 1 when the segment hits the object's polygons, another vehicle than `vehicle`, or the player's
// vehicle's collision neighbourhood (nearby objects, ground); else 0.
int mlSegmentHitsObject(vehVehicle* vehicle, OBJECT* object, const float start[3], const float end[3]);
// 1 at the first contact probe of the vehicle (taken into the world by its physics model or its
// replicated placement; each record keeps its world start) whose segment hits as above; else 0.
int mlProbeHitsObject(vehVehicle* vehicle, int count, mlCONTACT* probes, OBJECT* object);
// The player's vehicle as cargo: set down from a hoist onto firm ground, or taken onto the hook of
// a friendly hoist above it; one chat line for every outcome; 0.
int mlToggleCargo(mlVEHICLE* model);
// While hanging from a hoist: stowed on a free stowage point of a friendly ship below; otherwise
// (without a ship below, or when none of its points takes the vehicle) mlToggleCargo; 0.
int mlRideTransport(mlVEHICLE* model);
// A node's articulation point in the world (metres, altitude up): a joint's pivot through its
// drawing transform, another node's own origin.
void mlNodeWorldPoint(const OBJECT* node, double out[3]);
// The hoist hook's point of a vehicle model in the world (metres, altitude up); 0 without a hook.
int mlHoistHookPoint(const mlObjectData* model, double out[3]);
// The winch of the hoist the player's vehicle hangs from, worked by its own crew when the carrier
// has none (a placed vehicle, no player's): value -1000..1000 as the winch key gives it, below 0
// winding the hook up, above 0 paying it out, 0 stopping it. 1 when the vehicle hangs from such a
// hoist, else 0.
int mlWorkCarrierWinch(mlVEHICLE* model, int value);
// Each step of a vehicle hanging from a hoist after it was placed at the hook: a winch paying out
// stops once the vehicle stands on the ground, and the winch's travel is told when it stops.
void mlStepHangingLoad(mlVEHICLE* model);

// Walks the live components of a component list.
struct mlCOMPONENT_ITER {
    mlCOMPONENT_LIST* list = nullptr;
    int index = -1;
    mlCOMPONENT* current = nullptr;  // null once the list is exhausted
};
// Sets the iterator on the list at its first live component; returns the iterator's index.
int mlFirstComponent(mlCOMPONENT_LIST* list, mlCOMPONENT_ITER* it);
// Moves to the next live component; current is null when the list is exhausted.
int mlNextComponent(mlCOMPONENT_ITER* it);
// The component's name ("" for null).
const char* mlComponentName(const mlCOMPONENT* component);
// ---- component lists (records in ml/mlrecords.h) ----
struct mlAIRFOIL_LIST;
struct mlENGINE_LIST;
struct vehType;
// Reads the component file "directory\name" into a new list (*out); 0, or 1 when the name is
// empty (out untouched), the file cannot be read (out null) or it is refused (logged, out null).
int mlReadComponentFile(mlCOMPONENT_LIST** out, const char* name, const char* directory,
                        mlAIRFOIL_LIST* airfoils, mlENGINE_LIST* engines, int typeIndex, mlVEHICLE* vehicle);
// The light reader of the vehicle manager's start-up: only "type" (no type records), the hit
// zones and "totalmass" (into the vehicle type). Results as for mlReadComponentFile.
int mlReadComponentSummary(mlCOMPONENT_LIST** out, const char* path, const char* directory, int typeIndex,
                           vehType* type);
// Frees each component's type record and the array; the list record stays with the caller. 0.
int mlFreeComponentList(mlCOMPONENT_LIST* list);
// Marks in the type the damage zones that an airfoil, engine, gear, weapon mount or crew
// component of the component file "folder\\name" lies in (nothing when the file cannot be read).
void mlMarkComponentZones(vehType* type, int typeIndex, const char* name, const char* folder);
// Every live component of the model that has a visual-damage part is destroyed, in order, and
// its first part's name handed to `each`; nothing without a model or components.
void mlDestroyDamageableComponents(mlVEHICLE* model, void (*each)(void* context, const char* part), void* context);
// The physics model lets go of the model instance it was bound to, when it is that one.
void mlForgetModel(mlVEHICLE* model, const mlObjectData* data);
// The game time (ms) the physics model started; 0 without a model.
int32_t mlSpawnTime(const mlVEHICLE* model);
// The first component (live or not) named exactly so, or null; 1 for a null argument, else 0.
int mlFindComponent(mlCOMPONENT** out, mlCOMPONENT_LIST* list, const char* name);

// The model's base point, world matrix and rotation; 0, or -1 for a null model.
int mlGetModelPlacement(const mlVEHICLE* model, double basePoint[3], float worldMatrix[16],
                        AttitudeVector* rotation);

// Builds the control-variable index map and the table of the 182 control names; 0.
int mlInitControlTables();
// The module's start-up: reads the ground-surface table; 0.
int mlInit();
// The per-frame controls of the player's vehicle (the game clock's time since the previous call):
// throttle lag, control surfaces and track steering from the key handlers' values; 0.
int mlUpdateControls();
// Draws the fast-turning engine parts of the player's vehicle after the sorted pass; 0.
int mlDrawFastEngineParts();
// The physics operations of the player's vehicle model, for the vehicle manager
// (vehSetPhysicsOps); never null.
struct VEH_PHYSICS_OPS;
const VEH_PHYSICS_OPS* mlPhysicsOps();
// Records the spawn point (strategic cell, spawn-object id, value) for the next vehicle placement
// and clears an explicit position; (0, 0, -1, 1) resets it; 0.
int mlSetSpawnObject(int scx, int scy, int id, int value);
// Records an explicit spawn position (doubles) and its value for the next placement; 0.
int mlSetSpawnPosition(int value, double x, double y, double z);
// Places the model at a position and makes it its previous position as well (a server's position set).
void mlSetModelPosition(mlVEHICLE* model, double x, double y, double z);

// ---- the vehicle record of the player's vehicle (allocated zero-filled by the vehicle manager) ----
// Clears the record and sets its two orientation matrices to the identity; 0.
int mlInitVehicle(mlVEHICLE* vehicle);
// Reads the vehicle file "directory\name" and the airfoil, engine, component and crew-position
// files it names; 0, or 1 when the vehicle file cannot be opened (nothing else is read).
int mlReadVehicleFile(mlVEHICLE* vehicle, const char* name, const char* directory, int typeIndex);
// Stops the sounds the vehicle's parts still hold, then frees its lists and zeroes the record
// (its memory stays with the caller).
int mlReleaseVehicle(mlVEHICLE* vehicle);
// The module's shutdown; 0.
int mlShutdown();

// ---- the ground-surface table ("vehicles\ground.csv", else "vehicles\ground.txt") ----
// Reads the table (replacing any table read before); 0, or 1 when neither file opens or the file
// is malformed (logged; the table stays empty). The look-ups read it on first use.
int mlLoadGroundSurfaces();
// Forgets the table; the next look-up reads it again.
void mlFreeGroundSurfaces();
// The rows of the table read.
int mlGroundSurfaceCount();
// The five ground-detail values (columns 21 to 25) of the surface of a texture name (directory
// and extension ignored; the "default" row as fallback): 0, or 1 when neither row exists (output
// untouched).
int mlGetSurfaceDetail(int pictures[5], const char* texture);
// The clutter fields of that surface: three clutter kinds, two scale values, variant count. 0, or
// 1 when neither row exists (outputs untouched).
int mlGetSurfaceClutter(int kinds[3], float* width, float* height, int* count, const char* texture);
// The three surface-effect values (columns 17 to 19); 0, or 1 as above.
int mlGetSurfaceEffects(int* first, int* second, int* third, const char* texture);
// One of the row's three impact effect names (picked at random) and its two values; 0, or 1.
int mlGetSurfaceByTexture(const char** effect, float* value1, float* value2, const char* texture);
// The five surface values (as mlGetSurfaceProperties gives them) of a row key as it stands, the
// "default" row as fallback; the id is -1 for the fallback. 0, or 1 when neither row exists.
int mlGetSurfaceValues(float out[5], int* surfaceId, const char* key);
// True for a surface factor of water (199).
bool mlIsWaterFactor(double factor);
// The vehicle category (VEH_TYPE_) of the player's vehicle model last stepped; 0 for none.
int mlLocalVehicleCategory();

// ---- ammunition ----
struct weapWeapon;
// Reads the ammunition list file "vehicles\ammo\<name>" into ammunition slot 0..3 of a weapon:
// the slot's types are replaced by the types named on its lines (at most eight). 0, or 1 for a
// null weapon or name, a slot out of range, a name that leaves the folder (".." or a leading
// separator, logged) or a file that cannot be opened.
int mlReadAmmoFile(weapWeapon* weapon, const char* name, int slot);

// ---- used by the infantry controls (declared for the infantry module) ------------------------
// The key map's infantry flag, set by the key-map loader.
int mlGetInfantryKeyFlag();
void mlSetInfantryKeyFlag(int on);
// Whether the turret's traverse (elevation: its elevation) axis is bound to the control of the
// mouse look's first (second) axis, set by the key-map loader: while the mouse look is on, that
// control turns the view and not the turret.
int mlGetTurretOnMouseLook(int elevation);
void mlSetTurretOnMouseLook(int traverse, int elevation);
// The mouse-look switch (the vehicle manager sets it every frame).
int mlGetMouseLook();
void mlSetMouseLook(int on);

// ---- look views, mouse look and head motion (handlers take value, action code, input event) ----
struct imapHandlerInfo;
// A look-view action (codes 1792..1817; others return 1): the held directions pick the view; 1.
int mlLookViewAction(int value, uint32_t code, const imapHandlerInfo* info);
// Mouse-look axes (1820 x, 1821 y): turn the look within its limits (a soldier's go to the
// infantry controls); 0.
int mlMouseLookAction(int value, uint32_t code, const imapHandlerInfo* info);
// Switches mouse look on a press; 0.
int mlToggleMouseLook(int value, uint32_t code, const imapHandlerInfo* info);
// The look angles return to 0 unless the last look input was absolute.
void mlResetLook();
// The head and body turn (roll, pitch, yaw, radians) of the current view or mouse look.
void mlGetViewTurn(double head[3], double body[3]);
// The head's bob: offset (metres) and tilt (radians) from the vehicle's accelerations at a head
// position (body frame) seen through a view matrix (null: none); 0.
int mlHeadMotion(double offset[3], double tilt[3], mlVEHICLE* vehicle, const double head[3], const float view[16]);

// ---- what the weapons code asks of the vehicle model ----------------------------------------------
struct OBJECT;
// The ground surface of an object's texture: bump spacing, bump height, side grip, friction,
// surface factor (199 water; for the player's ship 1 water and 100 land) and surface id (-1 for
// the "default" row). Every output may be null. 0, or 1 for a dead object or no row at all.
int mlGetSurfaceProperties(float* bumpSpacing, float* bumpHeight, float* sideGrip, float* friction, float* factor,
                           int* surfaceId, OBJECT* object);

// ---- what the effects read of the local vehicle model --------------------------------------------
// The model's total mass in kg (0 for a null model).
double mlGetTotalMass(const mlVEHICLE* model);

// ---- needed by the infantry code ----------------------------------------------------------------
// Probes the cage of segments of a pose (0 standing, 1 crouching, 2 prone, 3 standing and prone)
// around the soldier: the world movement (x, y, z) loses what points into each wall, object or
// vehicle touched and steps 0.1 away from it; an enemy vehicle moving within 0.45 m kills him when
// runOver is set (without it, only notes it for the infantry code); some while after his last
// use, a capture building touched starts his capture, a facility's object makes it the facility he
// uses, an object with a popup text becomes his use target. 1 when anything turned the movement,
// else 0 (also for another cage, a soldier without a model, a seated rider).
int mlTraceInfantryUse(mlVEHICLE* soldier, double movement[3], int cage, int runOver);
// Rising from the held cage's pose to the wanted one's (0 standing, 1 crouching, 2 prone): 1 when
// something over his head (a ceiling, a beam, a vehicle's underside) stands in the way of the
// taller body; a wall at his side does not. 0 for a lower or equal pose, a soldier without a
// model, a seated rider.
int mlInfantryTouchesOverhead(mlVEHICLE* soldier, int heldCage, int wantedCage);
// The soldier's look segment cast from where he stands: 0 when it meets something (his lean
// ends), -1 when not or while he has no segment; 0 for a soldier without a model.
int mlCheckInfantrySegment(mlVEHICLE* soldier);
// 1 while the terrain object the use trace last touched is a bridge section.
int mlInfantryOnBridge();
// 1 once (then cleared) after the use trace found the soldier stepping onto another bridge section.
int mlTakeBridgeStep();
// The footing under the soldier: a ray from 0.25 m above him down 10000 m; the surface id and
// object it meets go to the infantry code (its table's setGroundContact) and *water becomes 1 on water.
// 0 (and *water 0) when nothing is below.
int mlGetWaterBelow(mlVEHICLE* model, int* water);
// Lowers (negative) or raises the physics model's height by metres.
void mlShiftModelHeight(mlVEHICLE* model, double metres);

// ---- what the persona reads of and asks of the player's physics model ------------------------
// (declared for the persona; the physics model defines them)
struct OBJECT;
// Shows the cockpit parts of crew position n ("posit<n>", at any depth below "vcpit") and hides the
// exterior; 0.
int mlSelectCrewPositionView(OBJECT* root, int position);
// Shows the exterior parts ("extern") and hides the cockpit ("vcpit"); 0.
int mlShowExterior(OBJECT* root);
// Hides every node of the sibling chain whose name begins "gview" or "iview", and looks for them
// below the other nodes.
void mlHideViewMarkers(OBJECT* first);
// 1 when the target is the first node, one of its following siblings, or lies anywhere below one
// of them; else 0.
int mlSubtreeContains(const OBJECT* first, const OBJECT* target);
// Clears the per-vehicle view state (a new vehicle).
void mlResetViewState();
// The view last chosen at each crew place (0-based; outside 0..15 means place 0), kept for the
// program's life: the one a crew place shows again when the player returns to it.
int mlGetCrewView(int position);
void mlSetCrewView(int position, int view);
// Per-tick update of the own vehicle's model from the physics state: its joints
// (mlApplyControlDofs). The vehicle manager places the model (mlPlaceObject) once a frame.
void mlUpdateViewModel(mlVEHICLE* model, OBJECT* root);
// Reads the parts of a vehicle model instance whose root is in the record: levels of detail,
// vertical extents, joint ids, hit parts and radius, state groups (own: the player's vehicle); 0.
struct mlObjectData;
struct vehType;
int mlSetupVehicleModel(mlObjectData* data, const vehType* type, int own);
// Makes the model instance of a vehicle into the slot (a soldier's animated model for a person)
// and reads its parts (mlSetupVehicleModel, own: the player's vehicle); the zone count, the
// reserved word and the zone names are taken from the vehicle's type. 0, or 1 with the slot left
// as it was.
struct vehVehicle;
int mlCreateVehicleModel(mlObjectData** slot, const char* path, int zoneCount, vehVehicle* vehicle, int reserved,
                         const char* const* zoneNames, int own);
// Releases the instance and its records and gives the record back to the pool; the slot becomes
// empty; 0.
int mlReleaseVehicleModel(mlObjectData** slot);
// Frees the tables the set-up made (connections, track parts, contacts, hoist probes), leaving the
// model tree to its owner.
void mlFreeModelTables(mlObjectData* data);
// Builds the contact records again from the contact part ("linecollider"), leaving out the points
// disabled by visual damage; clears the rebuild request. 0, or 1 without model data.
int mlRebuildContactTable(mlObjectData* data);
// The sight glasses of the player's vehicle, drawn with texture coordinates from the eye: a
// reflector sight's by the eye's reflection about the glass, a gun-view sight's ("reflectorsight<k>")
// projected onto its gun view's ("gview<k>") plane. Draw functions of the glass records; 1.
int mlDrawReflectorSight(OBJECT* glass);
int mlDrawGunViewSight(OBJECT* glass);
// Forgets the gun views' projections (a new own vehicle).
void mlClearSights();
// Works out a sight glass's texture coordinates for the current eye without drawing; 1 when it
// has them.
int mlSightTexCoords(OBJECT* glass);
// Binds the model's parts to the player's physics model (its model data; its fast engine parts
// kept out of the normal draw); 0, and nothing without a physics model.
int mlSetupWeaponObjects(mlVEHICLE* vehicle, mlObjectData* data);
// Places an object's tree at a world position (metres, altitude up) with an attitude (roll,
// pitch, yaw as the model exports them; null for none); 0.
int mlPlaceObject(OBJECT* object, const double position[3], const double attitude[3]);
// Stores a velocity (world metres a second) in the deepest node down the object's first-child
// links, the node the effects that follow the object read it from; 0.
int mlSetObjectVelocity(OBJECT* object, const double velocity[3]);
// Refreshes the weapon selection after a crew-position switch.
void mlRefreshPositionWeapons();
// The model's crew-position value (0 any, 1 the driver or pilot, 2 the second crewman).
int mlGetCrewPositionValue(const mlVEHICLE* model);
// Sets the crew-killed flag.
void mlSetCrewKilled(mlVEHICLE* model);
// The ground flag (1 standing on the ground).
int mlGetGroundFlag(const mlVEHICLE* model);
// The eye point (render coordinates of the physics, three floats); 0, or -1 without a model.
int mlGetEyePoint(const mlVEHICLE* model, float out[3]);
// Position, velocity and acceleration (doubles, metres and seconds); 0, or -1 without a model.
int mlGetMotion(const mlVEHICLE* model, double position[3], double velocity[3], double acceleration[3]);
// The remembered bomb-bay door value of a crew position; 1 when there is one.
int mlGetBombBayDoor(const mlVEHICLE* model, int position, float* value);

// ---- what the scripts read ----
// The physics model's ammunition state, as the scripts read it; false without a model.
struct mlAmmoLuaFields {
  uint32_t primaryCount = 0;
  int32_t secondaryCount = 0;   // -1: the fallback count applies
  uint32_t fallbackCount = 0;
  uint32_t primaryClips = 0, secondaryClips = 0;
  const char* primaryName = "";
  const char* secondaryName = "";
  int32_t primaryClipType = 0, secondaryClipType = 0;
  DorvObjectId nearestCP{};     // the nearest control point's id (FULL_OBJ_ID)
};
bool mlGetAmmoLuaFields(const mlVEHICLE* model, mlAmmoLuaFields* out);
