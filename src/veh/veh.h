// Vehicles: the vehicle manager, vehicle types, the vehicle request, networked vehicle state,
// name tags and automatic guns.
#pragma once

#include <cstdint>

#include "weap/weap.h"

struct vehVehicle;             // the live vehicle record (own, remote and infantry bodies)
struct vehType;                // a vehicle type of the vehicle database
struct VEHICLE_UPDATE_HEADER;  // one decoded vehicle state record of a position update
struct VEHICLE_REQUEST;        // the vehicle request and its reply
struct VEHICLE_HIT;            // a received hit on a vehicle
class VehicleSTO;              // a server-tracked vehicle or hulk (client/sto.h)

// Vehicle manager start-up: loads the vehicle types (component files "vehicles\\%s\\%s.cmp");
// 0 on success, 1 when the types cannot be loaded.
int vehmainInit();
// Per-frame vehicle manager update; 1.
int vehmainUpdate();
// The own-state sender, run every frame (argument null): sends the player's vehicle state when
// more than 115 ms have passed or when forced; 1.
int vehPositionUpdateTick(void* unused);
// Writes the global time into every vehicle record; 0.
int vehmainStampFrame();
// Sets the name-tag display mode 0 to 2; other values give 0, else 1.
int vehtagSetMode(int mode);
// Draws the in-world labels over other vehicles and players; 1.
int vehtagDraw();
// Shows the vehicle's label until now + ms.
void vehtagShowUntil(vehVehicle* vehicle, int ms);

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
// Marks a gun damaged when state is not 0 (the country is not used); 1, 0 for no gun.
int autogunSetDamaged(void* gun, int country, int state);

// Vehicle categories, the Type of a vehicle type ("type" words "float", "person", "air",
// "ground", "sea" in the database).
enum VEH_TYPE {
  VEH_TYPE_NONE = 0,
  VEH_TYPE_FLOATER = 1,
  VEH_TYPE_PERSON = 2,
  VEH_TYPE_AIR = 3,
  VEH_TYPE_GROUND = 4,
  VEH_TYPE_SEA = 5,
  VEH_MAXTYPE = 6,
};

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

// Applies one decoded remote-vehicle record, creating the vehicle when needed.
void vehProcessPositionUpdate(const VEHICLE_UPDATE_HEADER& update);
// Removes a remote vehicle by handle; nothing when absent.
void vehRemoveVehicle(int handle, int reason);
// Applies a received hit.
void vehProcessVehicleHit(const VEHICLE_HIT& hit);
// Applies a mobile-spawn state change of the player's vehicle.
void vehProcessMobileSpawnUpdate(uint8_t action);
// The manager's exit from the world: publishes the left vehicle as a server-tracked object when
// applicable and reports the world exit.
void vehReceiveServerTrackedObject(int value);
// The live vehicle of the player with that packed name, or null.
vehVehicle* vehmainFindVehicleByChatHandle(uint64_t packedName);
// Deactivates and removes a locally created server-tracked object; 1 when it existed.
int vehmainRemoveSTO(int id);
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

// ---- what the persona reads of a live vehicle and asks of the vehicle manager ----------------
// (declared for the persona; the vehicle manager defines them beside the vehicle record)
struct mlVEHICLE;
struct OBJECT;
// The vehicle's type, or null.
vehType* vehGetType(const vehVehicle* vehicle);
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
// The head of the live vehicle list (linked through the record's first field), or null.
vehVehicle* vehmainGetFirstVehicle(vehVehicle** head);
// The next record of the live list, or null.
vehVehicle* vehmainGetNextVehicle(const vehVehicle* vehicle);
// 1 while the record is in the live list.
int vehmainIsLive(const vehVehicle* vehicle);
// 1 when its model instance exists, is registered and is visible.
int vehIsModelVisible(const vehVehicle* vehicle);
// Resupplies every weapon; how many received ammunition.
int vehResupplyWeapons(vehVehicle* vehicle);
// 1 when any weapon still has ammunition.
int vehHasAmmo(vehVehicle* vehicle);
// Sets a named state of the vehicle ("bombbaydoor").
void vehSetState(vehVehicle* vehicle, const char* state, float value);
// The cockpit control animation: reset, the type's control file, and the control bindings.
void vehanimResetCockpitControls();
void vehanimLoadCockpitControls(vehType* type);
void vehanimBindControls();
// The label icon mode of the in-world vehicle labels, 0, 1 or 2.
int vehLabelIconMode();
