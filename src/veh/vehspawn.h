// Vehicles: the player's mobile spawn and the placing of server-tracked objects, as the
// interface asks about them.
#pragma once

#include <string>

#include "client/missionrecords.h"

// True when the player's vehicle is a ground vehicle deployed as a mobile spawn (deploy state 3)
// and the vehicle or its carrier is present.
bool vehIsDeployedMobileSpawn();
// Unless the deploy counter of the player's vehicle is above 1, sends the undeploy request on the
// world connection and marks the deploy state 4.
void vehUndeployMobileSpawn();
// 1 when the player's ground vehicle is a deployed mobile spawn and its bomb-bay door is open or
// it rides a carrier (server-tracked objects may then be placed there), else 0.
int vehIsMobileSpawnReady();

struct vehVehicle;
// The deployability of a vehicle as a mobile spawn: 1 deployable, else the message code of the
// reason (2 no physics model, 3 no deploy object, 7 crew incapacitated, 16 on a deck or moving,
// 17 aircraft too slow, 10 no mission target). `viewOnly` allows moving.
int vehCanDeployMobileSpawn(vehVehicle* vehicle, bool viewOnly);
// The deploy action: 0 when a deploy request was sent, else -1 (a message says why).
int vehToggleMobileSpawn();
// The manager's per-frame step: the confirmation time-out, the recheck while deployed and the
// deployable notice.
void vehMobileSpawnFrame();
// The status reported when the player leaves his vehicle (1 at a serving friendly facility,
// 2 no working vehicle, 3 not near a friendly facility, 4 near one that does not serve it) and the
// facility's key (the null key unless 1).
int vehGetDespawnStatus(sdm_lookup_id* facility);
// A facility as the despawn status weighs it: sub-kind, side and squared distance in the plane.
struct VEH_DESPAWN_FACILITY {
  int subKind;
  int side;
  double distanceSq;
};
// The despawn status of a vehicle among facilities (1 served and landed, 3 no friendly one near
// and the nearest hostile, else 4) and the index of the matched one (-1 none).
int vehDespawnStatusAt(const vehVehicle* vehicle, const VEH_DESPAWN_FACILITY* list, int count, bool landed,
                       int* match);
// The ammunition request of the player's soldier or ground vehicle (at most one per 30 s); 0.
int vehRequestAmmo();
// Where the ammunition request's waypoint goes; null restores the chat connection.
struct Waypoint;
typedef void (*VehAmmoRequestSender)(const Waypoint& request);
void vehSetAmmoRequestSender(VehAmmoRequestSender sender);
// The key of the last line this module showed in the chat ("" none) and its text argument.
const char* vehLastSpawnMessage(std::wstring* text);
// Forgets whether the last check found the vehicle deployable (a new own vehicle).
void vehClearCanDeploy();
// Forgets the module's flags and times (start-up, tests).
void vehResetMobileSpawn();

// ---- facility contact -----------------------------------------------------------------------------
// A strategic building near the player's vehicle as the facility-contact scan weighs it.
struct VEH_CONTACT_CANDIDATE {
  int subKind;        // the building's strategic sub-kind
  int side, country;
  bool destroyed;
  double distanceSq;  // squared distance in the plane, metres
};
// The report kind of a building's sub-kind for a vehicle category: 4 (sub-kind 1), 2 and 8 (sub-kinds
// 2 and 3, aircraft only), 9 (sub-kind 5); 0 for a building the report leaves out.
int vehFacilityReportKind(int subKind, int category);
// The nearest candidate within the squared range that is standing, of a reported kind, of a country
// 1..9 and of another side than the vehicle's; -1 when none.
int vehPickContact(const VEH_CONTACT_CANDIDATE* list, int count, int side, int category, double rangeSq);
// The manager's facility-contact step for the player's vehicle (online, with a physics model, at
// most every 5431 ms): records the nearest enemy facility of the loaded cells and reports it to the
// game host unless it was reported within the last minute; 1 when a report was sent.
struct STRT_VEHICLE_REPORT;
int vehFacilityContactStep(vehVehicle* vehicle);
// Where a facility-contact report goes; null restores the game host's connection.
typedef void (*VehContactSender)(STRT_VEHICLE_REPORT& report);
void vehSetContactSender(VehContactSender sender);
// The key of the nearest enemy facility the last scan recorded (the null key when none).
sdm_lookup_id vehNearestEnemyFacility();
// Whether that facility, as it stands now, belongs to another side than `side` and lies within
// 400 m of (x, y) in the plane (world metres). A record whose key no longer resolves, whose
// building left the loaded cells or was destroyed counts as none.
bool vehRecordedEnemyFacilityNear(int side, double x, double y);
// A terrain record that a nearest-spawn scan takes: its place in the plane (world metres), cell,
// strategic id word and whether it is a spawn building.
struct VEH_SPAWN_CANDIDATE {
  double x, y;
  int cellX, cellY;
  uint32_t objectId;
};
// The key of the spawn building nearest to (x, y) in the plane among the candidates of the 3 x 3
// cells around it, kind 5 left out: (x in its cell / 800 | cell x << 4, the same for y, id, class
// and kind of the id word); the null key when there is none.
sdm_lookup_id vehPickNearestSpawn(const VEH_SPAWN_CANDIDATE* list, int count, double x, double y);
// The manager's nearest-spawn step for the player's vehicle (online, with a physics model): every
// 3000 ms (1000 ms while it or its carrier moves faster than 10 m/s, never within 1233 ms) the key
// of the nearest spawn building of the loaded cells around it goes to its physics model, where
// the player object and the map read it; 1 when it scanned.
int vehNearestSpawnStep(vehVehicle* vehicle);
