// Inside the vehicle manager: what its source files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/core/localplayer.h"
#include "veh/vehicle.h"

struct VEHICLE_REQUEST;
struct VEHICLE_HIT;

// The source names the fatal stops of the manager give.
#define VEH_SRC_MAIN "src/veh/vehmain"
#define VEH_SRC_COMMS "src/veh/vehcomms"

// The game clock (ms) and the online switch as the manager reads them.
int32_t vehNow();
bool vehOnline();

// The vehicle the last reply created becomes the player's, in the local player's record (null: none).
void vehSetOwnVehicle(vehVehicle* vehicle);
// A record leaves the list: every reference the manager keeps to it is dropped.
void vehForgetVehicle(vehVehicle* vehicle);
// Frees the vehicle's model instance and gives its record back to the pool.
void vehModelFree(vehVehicle* vehicle);

// The request latch: applies a latched reply (manager frame, step 1); true when one was applied.
bool vehcommApplyLatchedReply();
// Sends a vehicle request for a spawn record on a connection; the send's result.
struct SpawnRef;
int vehcommSendRequest(int connection, const SpawnRef& spawn);
// Forgets a latched reply (shutdown, tests).
void vehcommClearLatch();
// Creates the player's own vehicle for a reply: 0, or 1 when no record could be allocated.
int vehmainCreateOwnVehicle(int typeIndex, int32_t stoId, int32_t id, uint32_t spawnInfo, int crewPosition);
// Gives a vehicle its physics model with a crew position; 0, or 1 when none could be made.
int vehmainCreatePhysics(vehVehicle* vehicle, int crewPosition);

// Own state: resets the static send clock (tests).
void vehResetOwnStateClock();
// Where an encoded own state goes (bytes and bit count); null restores the world connection.
typedef void (*VehOwnStateSender)(const uint8_t* bytes, int bits);
void vehSetOwnStateSender(VehOwnStateSender sender);
// Fills the own-state record of a vehicle with a physics model (everything but the warm-up and
// the send); false when the vehicle has none.
struct VEHICLE_UPDATE_HEADER;
bool vehFillOwnState(vehVehicle* vehicle, VEHICLE_UPDATE_HEADER* out);

// Remote vehicles: the update interval in ms of a precision class.
int vehClassInterval(int updateClass);
// Applies the relation flags of an identity record to a vehicle's relations.
void vehApplyRelationFlags(vehVehicle* vehicle, uint32_t relationFlags);

// Dead reckoning of one vehicle; 0.
int vehDeadReckon(vehVehicle* vehicle);

// Server-tracked mirrors: mirrors the first queued hulk (true when there was one), and empties
// the queue (shutdown).
bool vehServeHulkQueue();
void vehForgetHulkQueue();

// Hits: the energy code of an accumulated energy and the energy of a code; one report now; the
// shooter of the newest kept hit on any of a component's four zones (1 when found); the kept
// hits.
uint16_t vehHitCodeOfEnergy(float energy);
double vehHitEnergyOfCode(uint16_t code);
int vehSendHitReport(vehVehicle* vehicle);
int vehFindComponentShooter(const int zones[4], uint32_t* shooter);
size_t vehStoredHitCount();
const VEHICLE_HIT* vehStoredHit(size_t index);
void vehClearStoredHits();

// The hour (1-12) at which a position shows from a viewer at a heading (radians).
int vehClockHour(double viewerX, double viewerY, double heading, double x, double y);
// Whether a destroyed vehicle may leave its hulk where it stands: not on a ship's deck, and not when
// the first terrain object below or above it is a bridge section or a strategic building.
struct trnCDTerrainObject;
bool vehHulkMayStayOn(const trnCDTerrainObject* under, bool onShip);

// The exit-vehicle key (0); the terrain-damage report of a vehicle, sent with the own state (1 when
// one was sent).
int vehmainExitKey(int value);
int vehSendObjectDamage(vehVehicle* vehicle);
// Ranks every other vehicle by distance from the player's for detail (0 nearest, 1 the next three,
// 2 the rest, -1 unranked).
void vehRankForDetail(vehVehicle* own);
// A station's shot object as the weapon update takes it: the joint's point in world coordinates and
// the fire frame in world axes (the second row the barrel's direction, vertical axis up).
void vehShotFrame(const OBJECT* shot, WorldPosition_m* position, float frame[16]);
// Places a vehicle's model at its drawn position and attitude.
void vehPlaceModel(vehVehicle* vehicle);
// Places a vehicle's model at the position and attitude (in the record's sense) given and measures
// its bounds (mlObjectData::box).
void vehPlaceModelAt(vehVehicle* vehicle, const double position[3], const double attitude[3]);
// The same placement with the bounds left as they were.
void vehPlaceModelWithoutBounds(vehVehicle* vehicle, const double position[3], const double attitude[3]);
// Places a remote vehicle's model at its drawn position and attitude but leaves the matrices below
// its root to the first reader (the drawer, vehPoseModel), apart from the nodes a sound or an
// effect follows; a model that cannot wait is placed in full (vehPlaceModelWithoutBounds). Its
// bounds keep the last measured ones.
void vehPlaceModelWaiting(vehVehicle* vehicle);
// Brings a model whose pose waits up to date before its nodes' matrices are read.
void vehPoseModel(vehVehicle* vehicle);
// The attitude a vehicle is drawn with, the heading counted anticlockwise. The record holds the sent
// attitude for another player's vehicle and for the own one while a gunner's seat follows the
// driver's updates; otherwise, and for a soldier, whose heading is drawn as sent, the record's own.
void vehDrawnAttitudeOf(const vehVehicle* vehicle, double drawn[3]);
// The same for an attitude other than the record's drawn one (its dead-reckoned target, say).
void vehDrawnAttitudeFrom(const vehVehicle* vehicle, const double attitude[3], double drawn[3]);
// Marks, for every type, the damage zones that some component of its component file names.
void vehMarkComponentZones();
// The ground under a world position (x, y, altitude): true with its point when terrain is there.
// Where it looks (tests give a ground of their own); null restores the terrain.
bool vehGroundHeight(const double position[3], double out[3]);
// The first surface below a world position (x, y, altitude) over 10000 m: a terrain object's or
// the ground's; true with its point.
bool vehObjectGroundHeight(const double position[3], double out[3], bool* onObject = nullptr);
typedef bool (*VehGroundProbe)(const double position[3], double out[3]);
void vehSetGroundProbe(VehGroundProbe probe);

// How often a remote vehicle takes its full update (dead reckoning, its joints driven, its model
// posed, its hit and collision geometry placed): every frame near the eye, every second or third
// frame farther out in sight, every sixth out of sight. Between them it stands as last posed.
int vehFullUpdateEvery(float distance, bool inSight);
// The oldest a remote vehicle's last full update may grow (ms): in sight VEH_FULL_UPDATE_MAX_AGE_MS,
// out of sight, where only its sounds, the hit tests and the frame that brings it into sight read
// it, VEH_FULL_UPDATE_MAX_AGE_UNSEEN_MS.
constexpr int32_t VEH_FULL_UPDATE_MAX_AGE_MS = 100;
constexpr int32_t VEH_FULL_UPDATE_MAX_AGE_UNSEEN_MS = 250;
// One remote vehicle's turn on a frame of the vehicle manager: the frames its full updates come
// apart (vehFullUpdateEvery) and the oldest its last may grow, its last full update's frame and game
// time, and whether it came into sight this frame.
struct VEH_UPDATE_TURN {
  uint32_t frame;
  int32_t id;
  int every;
  int32_t maxAge;
  uint32_t lastFrame;
  int32_t now, lastTime;
  bool cameIntoSight;
};
// Whether the vehicle takes its full update on this frame: on its own frame among every `every`
// (by its id, so that the vehicles' updates spread over the frames), when its last one is `every`
// frames or `maxAge` ms old, and at once when it comes into sight.
bool vehFullUpdateDue(const VEH_UPDATE_TURN& turn);

// The LOD tables of a vehicle's model: gathers them from its tree (model creation), gives the
// chains their ranges back or hides them (ranges 0), and the draw-distance test (the farthest
// range against the squared distance from the eye, height counted at half, scaled by the zoom).
void vehCollectLods(vehVehicle* vehicle);
void vehSetLodRanges(vehVehicle* vehicle, bool shown);
bool vehWithinDrawDistance(const vehVehicle* vehicle, const float eye[3], float fieldOfView);
// The drawing matrix of a model at a world position turned by Euler angles (order 0): relative to
// the world origin, vertical axis downward.
struct piMATRIX;
void vehPlacementMatrix(piMATRIX* matrix, const float angles[3], const double position[3]);
