// Vehicles: the vehicle manager, vehicle types, the vehicle request, networked vehicle state,
// name tags and automatic guns.
#pragma once

#include <cstdint>

#include "client/vehcategory.h"
#include "weap/weap.h"

struct vehVehicle;             // the live vehicle record (own, remote and infantry bodies)
struct vehType;                // a vehicle type of the vehicle database
struct VEHICLE_UPDATE_HEADER;  // one decoded vehicle state record of a position update
struct VEHICLE_REQUEST;        // the vehicle request and its reply
struct VEHICLE_HIT;            // a received hit on a vehicle
struct CrewPosition;           // the spawn record of the player's vehicle (client/classdata.h)
class VehicleSTO;              // a server-tracked vehicle or hulk (client/sto.h)

// A formatted line in the chat, in that colour.
void vehChatPrintf(int colour, const wchar_t* format, ...);
// Vehicle manager start-up: loads the vehicle types (component files "vehicles\\%s\\%s.cmp");
// 0 on success, 1 when the types cannot be loaded.
int vehmainInit();
// Frees every vehicle at game shutdown; 0.
int vehmainShutdown();
// Per-frame vehicle manager update; 0.
int vehmainUpdate();
// Whether the manager ran since the last call (the persona's update takes the mark once a frame).
bool vehmainTakeFrameMark();
// The own-state sender, run every frame (argument null): sends the player's vehicle state at the
// first call at which more than 115 ms have passed since the last send; 0.
int vehPositionUpdateTick(void* unused);
// Each physics step of the own vehicle: copies its motion into the record and adds it to the
// sums that the next own-state send averages.
void vehAccumulateOwnState(vehVehicle* vehicle);
// After each drawn frame: writes the game time into every vehicle's animation block; 0.
int vehmainPostRender();
// The player leaves his vehicle (argument 1): the world is left 4000 ms later; 0.
int vehmainDespawn(int report);
// 1 while the "exitvehicle" screen is open.
int vehIsExitDialogOpen();
// Places a vehicle that rides a carrier at its mount: 0, or a negative code when it cannot.
int vehPlaceRider(vehVehicle* vehicle);
// Name tags: loads the ring texture and the rank icon sheets and hooks the mode key (0); releases
// them (0).
struct drawIcon;
int vehtagInit();
int vehtagFree();
// The rank icon sheet of the crew's names ("ui\\uidata\\chat\\commrank"), loaded with the name
// tags (null before vehtagInit or after vehtagFree); the HUD readout draws from it. Icon 25 marks
// an enemy.
drawIcon* vehLabelRankIcons();
// Sets the name-tag display mode: the value when below 3, else 0.
void vehtagSetMode(unsigned mode);
// The name-tag display mode (0 full, 1 reduced, 2 none).
int vehtagGetMode();
// The mode key: on a press the mode cycles 0, 1, 2, 0 and is stored in "app.iconmode"; 0.
int vehtagCycleMode(int value);
// Per-frame label state of one vehicle; 0, -1 for a null vehicle or one without a type.
int vehtagUpdate(vehVehicle* vehicle);
// Draws the labels over the other vehicles; 0, -1 when no vehicle is live.
int vehtagDraw();
// Makes the vehicle's label blink until now + ms (0 stops it); nothing for null.
void vehtagShowUntil(vehVehicle* vehicle, int ms);
// 1 when the vehicle has the player's side or either is a floater (the player's vehicle must
// exist), else 0.
int vehtagIsFriendly(const vehVehicle* vehicle);
// The label colour of a vehicle, each component 0 to 1.
void vehtagGetColour(const vehVehicle* vehicle, float* red, float* green, float* blue);

// Reads "vehicles\\autogun.txt" and notes whether the client is online; 1.
int autogunInit();
// Per-frame automatic-gun update; 1.
int autogunUpdate();
struct trnCDTerrainObject;
// Creates the automatic gun of a gunner terrain object into its record's autogun (stays null
// when no gun can be made); 1 on success.
int autogunCreate(trnCDTerrainObject* record);
// Destroys a gun and clears its record's link and the pointer; 1, 0 when there is no gun.
int autogunDestroy(void** gun);
// Disables a gun while its object's damage state is not 0 (the country is not used); 1, 0 for
// no gun.
int autogunSetDisabled(void* gun, int country, int state);
// Removes a vehicle from every gun's target and candidates.
void autogunForgetVehicle(const vehVehicle* vehicle);

// ---- the vehicle type database (vehicle types are read-only once loaded) ----
// Empties the database and loads every type from "vehicles/vehicles.xml" and the types' files;
// 0, or -1 when the index cannot be read (the database then stays empty).
int vehLoadTypes();
// The database lives until the process ends; 0.
int vehFreeTypes();
// Number of types.
int vehtypeGetCount();
// The type at an index (its VehicleTypeNum), or null when the index is not below the count.
vehType* vehtypeGetByIndex(uint32_t index);
// The first type whose id equals the text exactly (case-sensitive), or null.
vehType* vehTypeGetById(const char* id);
// The identity of the type at an index; the null identity when there is none.
WEAPON_SPEC vehtypeGetWeaponSpec(int index);
// The first type with that identity (all four bytes), or null.
vehType* vehTypeGetBySpec(WEAPON_SPEC spec);
// Requests the player's vehicle of a type index with 16 bytes of spawn data (spawn object key,
// spawn data word, identity) or null; 0.
int vehcommRequestVehicle(int typeIndex, const void* spawnData);
// Checks a vehicle request reply and latches it for the next manager frame.
void vehcommProcessVehicleRequestResponse(const VEHICLE_REQUEST* reply);
// Places the player's vehicle from the spawn record (its explicit position or its spawn object)
// and requests it; false (try again) while the record's type is not known.
bool vehPlaceFromSpawn(const CrewPosition& spawn);

// Applies one decoded remote-vehicle record, creating the vehicle when needed; false when the
// record was refused (an id of the local mirrors, an altitude at the end of its range, an identity
// of no country or type).
bool vehProcessPositionUpdate(const VEHICLE_UPDATE_HEADER& update);
// Removes a remote vehicle by id; nothing when absent (the reason is not used).
void vehRemoveVehicle(int handle, int reason);
// Applies a received hit to the player's own vehicle (others are ignored) and keeps it.
void vehProcessVehicleHit(const VEHICLE_HIT& hit);
// Records a round's hit (energy, round key) on a damage zone 1-128 of a vehicle; the report
// follows within a quarter second; 0.
int vehRecordHit(vehVehicle* vehicle, int zone, double energy, int key);
// Sends a vehicle's pending hits when they are due; 0.
int vehFlushHits(vehVehicle* vehicle);
// The 1-based damage zone of a type index whose name equals the text (0 when none); nothing for an
// unknown type or an empty name; 0.
int vehtypeFindDamageZone(int* zone, const char* name, int typeIndex);
// A zone's armour value: 1e6 while the vehicle shows its hulk, else the zone's armour for zones 1
// to the type's zone count, else 0; 0.
int vehGetZoneValue(double* out, const vehVehicle* vehicle, int zone);
// Applies a mobile-spawn state change of the player's vehicle.
void vehProcessMobileSpawnUpdate(uint8_t action);
// The live vehicle of the player with that packed name, or null.
vehVehicle* vehmainFindVehicleByChatHandle(uint64_t packedName);
// Deactivates and removes a locally created server-tracked object; 1 when it existed.
int vehmainRemoveSTO(int id);
// Sets a server-tracked vehicle's mirror going at a world velocity (m/s, x east, y north, z up):
// it drives on by itself from there; 1 when the vehicle is mirrored.
int vehmainDriveSTO(int id, double vx, double vy, double vz);
// Gives a server-tracked vehicle or hulk its negative mirror handle and mirrors it (hulks are
// queued and mirrored one at a time); false when the manager refuses it (a hulk while the
// player is leaving a vehicle).
bool vehActivateSTO(VehicleSTO& object);
// Releases the mirror of a server-tracked vehicle or hulk (a shown hulk fades out first).
void vehDeactivateSTO(VehicleSTO& object);
// The request word of a vehicle type, passed to vehcommRequestVehicle.
int vehTypeRequestWord(const vehType* type);
// The marker word of a live vehicle (0x200 incapacitated, 0x400 mission leader, 0x800 leader
// marked), and setting and clearing bits of it.
uint32_t vehGetMarkerFlags(const vehVehicle* vehicle);
void vehSetMarkerFlags(vehVehicle* vehicle, uint32_t set, uint32_t clear);
// The mission's leader changed from `before` to `now` (packed names, 0 for none): the old leader's
// vehicle loses both leader bits (0x400, 0x800); the new one's gets 0x400, with 0x800 too when
// its 0x200 is set.
void vehMissionLeaderChanged(uint64_t before, uint64_t now);

// What the range test of a player report reads of a live vehicle: its type's kind, category, class
// and type numbers and its model position (metres).
struct VEH_RANGE_INFO {
  int kind;
  int category;
  int cls;
  int type;
  double position[3];
};
// Fills the range values of a vehicle that has a type; false when it has none.
bool vehGetRangeInfo(const vehVehicle* vehicle, VEH_RANGE_INFO* out);

// ---- needed by the vehicle physics model ----
// Sets the vehicle's value of a named state of its type's state table; an unknown name changes
// nothing.
void vehSetState(vehVehicle* vehicle, const char* name, int value);
// Starts or stops the type's rolling and brake sounds of a vehicle.
void vehsndRoll(vehVehicle* vehicle, int on);
void vehsndBrake(vehVehicle* vehicle, int on);
// Turns the vehicle into its hulk (with debris when `debris` is set); 0, or -1 when the model has
// no hulk object or the type no "hulk" state.
int vehSwitchToHulk(vehVehicle* vehicle, int debris);
// Damages a named part of the vehicle's model: hides its intact geometry, shows its damage models
// (flag) and sets the state of that name; 0, or -1 without a model.
int vehSetVisualDamage(vehVehicle* vehicle, const char* part, int showDamage, int debris);
// Stops the engine effects of a ship's effect slot (its engine stopped).
void vehStopShipEffects(vehVehicle* vehicle);
// Registers a model a vehicle type names (its shape, a station's weapon) when it is not yet: the
// file of that name in the type's folder, else in the models folder. The name to instance it by
// (registered or not), or null for an empty name.
const char* vehRegisterTypeModel(const vehType* type, const char* name);
// The fire record of a weapon mount (loadout configuration and mount number, both 1-based): the
// recoil slot the loadout gives the mount starts at the fire time (game ms) with the mount's
// recoil time, and remembers the weapon that fired. 0, or 1 when the loadout gives the mount no
// recoil slot.
int vehRecordMountFire(vehVehicle* vehicle, int configuration, int mount, int32_t timeMs, int weapon);
// 1 while the player's vehicle is a deployed mobile spawn point (state 3); the tests of states 1,
// 2 and 4 beside it.
int vehIsMobileSpawnDeployed(vehVehicle* vehicle);
int vehIsMobileSpawnUndeployed(vehVehicle* vehicle);
int vehIsMobileSpawnDeploying(vehVehicle* vehicle);
int vehIsMobileSpawnUndeploying(vehVehicle* vehicle);
// A component of the own vehicle was destroyed: reports the shooter of the newest kept hit on one
// of its damage zones (1-based, 0 none; message 66); 1 when reported, else 0.
int vehReportComponentHit(const int hitZones[4]);
// Raises dust around a ground vehicle that fires a gun of that shock-dust value; a tenth of the
// value (at most 1 in all) is kept for the crew's eye.
void vehfxShockDust(vehVehicle* vehicle, float amount);
// The dust the vehicle's gunfire raised since the last call (0..1), which the call takes.
float vehfxTakeDust(vehVehicle* vehicle);
// Sets the state value of an entry of the vehicle type's state table.
void vehSetStateByIndex(vehVehicle* vehicle, int index, int value);

// ---- what the weapons code asks of the vehicle manager --------------------------------------------
struct trnCDTerrainObject;
struct weapAmmo;
// True when the pointer is one of the live vehicles.
int vehIsLiveVehicle(const vehVehicle* vehicle);
// True when the vehicle shows its hulk (its "lodhulk" object is a visible registered object).
bool vehIsHulkShown(const vehVehicle* vehicle);
// Records energy on a struck terrain object for the player's vehicle (the given one, or the
// player's when null).
int vehApplyHit(float energy, trnCDTerrainObject* object, vehVehicle* vehicle, weapAmmo* round);

// ---- what the effects read of a vehicle -----------------------------------------------------------
struct OBJECT;

// ---- needed by the infantry code ----------------------------------------------------------------
// The category (VEH_TYPE_) of the live vehicle of that id; 0 when there is none.
int vehGetVehicleCategory(int32_t vehicleId);

// ---- what the persona reads of a live vehicle and asks of the vehicle manager ----------------
// (declared for the persona; the vehicle manager defines them beside the vehicle record)
struct mlVEHICLE;
struct OBJECT;
// The vehicle's type, or null.
vehType* vehGetType(const vehVehicle* vehicle);
// Whether the player is in a ship of the "sea" weapon class (the sky's fog lifts at sea).
bool vehPlayerOnSeaShip();
// The physics model block (the player's own vehicle only), or null.
mlVEHICLE* vehGetPhysicsModel(const vehVehicle* vehicle);
// The root of the vehicle's model through its object data; null without object data or root.
OBJECT* vehGetModelRoot(const vehVehicle* vehicle);
// A time-stamp state entry (133 destruction, 144 last activity), ms; 0 when unset.
int vehGetStateStamp(const vehVehicle* vehicle, int entry);
// 1 while the record is in use (its active bit).
int vehIsActive(const vehVehicle* vehicle);
// The vehicle's handle and the handle of the vehicle it rides on (0 none).
int vehGetHandle(const vehVehicle* vehicle);
int vehGetCarrierHandle(const vehVehicle* vehicle);
// The vehicle's position (three doubles, metres).
void vehGetPosition(const vehVehicle* vehicle, double out[3]);
// The vehicle's speed (metres per second).
double vehGetSpeed(const vehVehicle* vehicle);
// The next record of the live list, or null.
vehVehicle* vehmainGetNextVehicle(const vehVehicle* vehicle);
// Resupplies every weapon; how many received ammunition.
int vehResupplyWeapons(vehVehicle* vehicle);
// 1 when any weapon still holds a loaded or reserve round.
int vehHasAmmunition(vehVehicle* vehicle);
// The smoothed opening values (0 shut .. 1 open) of a crew position's canopy and hatch, as the
// vehicle's animation moves them; 0 and 0 without a vehicle or outside positions 0..15.
void vehGetOpenings(const vehVehicle* vehicle, int position, float* canopy, float* hatch);
// The cockpit controls: reset, reading the type's control file (0, 1 when it cannot be read), and
// binding the control actions of the player's crew position.
void vehanimResetCockpitControls();
int vehanimLoadControlFile(vehType* type);
void vehanimBindControls();
// Fills the vehicles' part of the game's network handlers (client/nethandlers.h); part of the start-up.
void vehRegisterClientHandlers();
