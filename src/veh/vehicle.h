// The live vehicle record and the vehicle list. Every body in the world is one `vehVehicle`: the
// player's own vehicle, every other player's vehicle, every soldier (a vehicle of the person
// category) and the local mirrors of server-tracked vehicles and hulks. Records come from a fixed
// pool of VEH_MAX_VEHICLES and go back to it; other modules reach them only through the list and
// the look-ups below.
#pragma once

#include <cstdint>

#include "client/missionrecords.h"
#include "veh/veh.h"
#include "weap/weap.h"

struct mlVEHICLE;
struct mlObjectData;

enum { VEH_MAX_VEHICLES = 256, VEH_MAX_GUNS = 16, VEH_MAX_ZONE_SLOTS = 129, VEH_MAX_DAMAGED_OBJECTS = 16 };

// Bits of vehVehicle::flags.
enum : uint32_t {
  VEH_FLAG_PHYSICS = 0x1,        // a physics model was created for it
  VEH_FLAG_MOTION_SEEN = 0x4,    // a motion update has been received (remote vehicles)
  VEH_FLAG_UPDATE_SEEN = 0x8,    // an update has been processed (its id is in updateId)
};

// Bits of vehVehicle::relations (bits 16-23 hold the decal index).
enum : uint32_t {
  VEH_REL_TAG_NAME = 0x1,
  VEH_REL_TAG_RING = 0x2,
  VEH_REL_TAG_TYPE = 0x4,
  VEH_REL_TAG_NEAR100 = 0x8,
  VEH_REL_TAG_NEAR500 = 0x10,
  VEH_REL_SQUADMATE = 0x20,
  VEH_REL_HC = 0x40,
  VEH_REL_BUILDER = 0x80,
  VEH_REL_BRIGMATE = 0x100,
  VEH_REL_MISSMATE = 0x200,
  VEH_REL_MISSLEADER = 0x400,
  VEH_REL_MYMISSLEADER = 0x800,
  VEH_REL_TRAINER = 0x1000,
  VEH_REL_HULK = 0x2000,
  VEH_REL_INTERIOR = 0x4000,
  VEH_REL_DECAL_MASK = 0xff0000,
  VEH_REL_POOLED = 0x1000000,
  VEH_REL_GROUND_CLAMP = 0x2000000,
  VEH_REL_FADING = 0x4000000,
};

// Mobile-spawn states of vehVehicle::mobileSpawnState.
enum { VEH_MSPAWN_NONE = 0, VEH_MSPAWN_UNDEPLOYED, VEH_MSPAWN_DEPLOYING, VEH_MSPAWN_DEPLOYED, VEH_MSPAWN_UNDEPLOYING };

enum { VEH_ANIM_ENGINES = 8, VEH_ANIM_WHEELS = 32, VEH_ANIM_SOUNDS = 4 };

// Bits of VEH_ANIM::stateFlags.
enum : uint32_t {
  VEH_ANIM_TANKFIRE = 0x1,
  VEH_ANIM_TURRET_DESTROYED = 0x2,
  VEH_ANIM_STATES_RUN = 0x4,
  VEH_ANIM_TRACKS_REPORTED = 0x8,  // the own tracks' first ten metres are logged
  VEH_ANIM_MOTION_REPORTED = 0x10,  // a driven-by-others vehicle's first ten metres are logged
};

// The animation, sound and effect state of a vehicle: targets and smoothed positions of the
// animated parts, engines, recoil, the inferred control surfaces, the sounds and the crash
// latches. Zero when the vehicle is taken from the pool.
struct VEH_ANIM {
  uint32_t gearTarget, flapTarget;
  uint32_t canopyTarget[16], hatchTarget[16];
  uint32_t bombBayTarget, diveBrakeTarget;
  uint32_t gearTime, flapTime;
  uint32_t canopyTime[16], hatchTime[16];
  uint32_t bombBayTime, diveBrakeTime;
  int32_t engineRunning[VEH_ANIM_ENGINES], enginePrevRunning[VEH_ANIM_ENGINES];
  int32_t recoilStart[16];
  float recoil[16], recoilTau[16];
  int32_t recoilWeapon[16];  // the mount's weapon that started the slot's latest recoil
  float gear, flap;
  float canopy[16], hatch[16];
  float bombBay, diveBrake;
  float canopyDof[16], hatchDof[16];
  float gearDof, flapDof, bombBayDof, diveBrakeDof;
  float propRpm[VEH_ANIM_ENGINES], propPhase[VEH_ANIM_ENGINES];
  int32_t motionFrame;
  float trackPhase[2];
  float travelled;  // metres the motion steps counted (until the first report)
  float wheelPhase[VEH_ANIM_WHEELS];
  float aileron, elevator, rudder;
  float prevAileron, prevElevator, prevRudder;
  uint32_t stateFlags;
  int32_t crashExplosion, crashHandled, crashEjectRiders;
  // Sounds: per engine up to four sources, the dive siren, the time of the last pitch update.
  int32_t engineSound[VEH_ANIM_ENGINES][VEH_ANIM_SOUNDS];
  int32_t sirenSound;
  int32_t enginePitchStamp;
  // Effects: when the exhaust start-up smoke began, and when the tank fire started.
  int32_t exhaustStart;
  int32_t tankFireStart;
};

// The fire step's bookkeeping of a vehicle: the loop sounds by loop index (1..8) shared by the
// stations that name it, with their station counts, each station's "loop active" flag, and the
// time of the last fire step.
struct VEH_FIRE_LOOPS {
  int32_t handle[9];
  int32_t count[9];
  uint8_t active[16];
  int32_t lastFire;
  int32_t soldierSlot;  // a soldier's weapon slot at the last fire step
  int32_t shotPending;  // 1 while a soldier's shot waits for his weapon to come up
};

// Rider positions with a meaning of their own.
enum { VEH_RIDER_DECK = 128, VEH_RIDER_NONE = 254, VEH_RIDER_STANDING = 255 };

// The dead-reckoning history of a vehicle: its owner, four motion samples (time -10000 while
// empty) and three counters.
struct VEH_DR_SAMPLE {
  int32_t time;
  double position[3];
  double velocity[3];
};
struct VEH_DR_HISTORY {
  vehVehicle* owner;
  VEH_DR_SAMPLE samples[4];
  int32_t counters[3];
};
// Sets the history's owner, four empty samples and zero counters.
void vehDeadReckonInit(VEH_DR_HISTORY* history, vehVehicle* owner);

// One flying piece of a vehicle's visual damage: its physics body (none without a physics world),
// the model object it moves and when it broke off (game ms).
class physicsBody;
struct VEH_DEBRIS {
  VEH_DEBRIS* next;
  physicsBody* body;
  OBJECT* object;
  int32_t start;
};

// One step of a dead-reckoning model as it last ran: what it was given and what it gave. A step
// is a function of what it is given alone, so the same inputs give the same results.
struct vehStepMemo {
  double given[7];
  double gave[6];
  uint8_t valid;
};

struct vehVehicle {
  vehVehicle* next = nullptr;
  vehVehicle** prevLink = nullptr;
  // 16 weapon stations of 4 weapons: kept constructed over the record's uses (a soldier's loadout
  // slot k is the first weapon of station k; other vehicles bind the stations to their mounts).
  weapWeapon weapons[VEH_MAX_GUNS][4];

  // Everything from here to the end is cleared when the record is taken from the pool.
  VEH_DR_HISTORY deadReckoning;
  int32_t stoId;
  int32_t id;
  uint32_t spawnInfo;
  vehType* type;
  sdm_lookup_id spawnId;
  uint32_t spawnVehicleId;
  WEAPON_SPEC spec;
  uint32_t flags;
  mlVEHICLE* ml;
  mlObjectData* model;
  uint32_t riderPosition;
  int32_t carrierId;
  double riderOffset[3];
  double riderHeading;
  // Drawn state.
  double position[3];
  double attitude[3];
  // The blend-start motion model: where the vehicle was drawn when the last update arrived.
  double blendPosition[3];
  double blendAttitude[3];
  double blendVelocity[3];
  double prevBlendVelocity[3];
  double blendAcceleration[3];
  double blendRates[3];
  // The target motion model: the latest sample.
  double target[3];
  double velocity[3];
  double acceleration[3];
  double targetAttitude[3];
  double angularRate[3];
  float orientation[16];
  // Own-state sums since the last send: velocity, acceleration, angular rate.
  double motionSums[9];
  // Rider samples: previous and next offset, previous and next heading, their times.
  double riderPrevOffset[3];
  double riderNextOffset[3];
  double riderPrevHeading;
  double riderNextHeading;
  int32_t riderPrevTime;
  int32_t riderNextTime;
  int32_t sampleCount;
  int32_t lastStepTime;
  int32_t blendTime;
  uint32_t prevSequence, sequence;
  uint32_t updateId;
  int32_t prevReceiveTime, receiveTime;
  // Game ms the current blend began: the last dead-reckoning step before the record that started it.
  int32_t blendStart;
  int32_t sampleTime;
  VEH_FIRE_LOOPS fireLoops;
  int32_t jitter;
  uint32_t states[64];
  uint32_t prevStates[64];
  int32_t lastUpdateTime;
  int32_t updateInterval;
  uint32_t hitPending;
  int32_t despawnTime;
  int32_t detailLevel;
  // The model's LOD chains: the first drawn node of each (up to 8) and its near and far range
  // (squared, as the model file gave them).
  OBJECT* lodNode[8];
  float lodNearSq[8], lodFarSq[8];
  int32_t lodCount;
  uint32_t crashed;
  uint32_t stale;
  uint32_t infantryState;
  uint32_t rebuildModel;
  int32_t updateFormat;
  int32_t fullUpdateInterval, fullUpdateTime;
  // Position records applied (repeats not counted), held at 2: a vehicle heard only once is told
  // apart from one that is followed.
  int32_t recordsApplied;
  int32_t lastShotTime;
  // Hit reports: last report sent, first unsent hit, last check, send-now flag.
  int32_t hitReportTime, hitFirstTime, hitCheckTime, hitSendNow;
  uint32_t zoneHit[VEH_MAX_ZONE_SLOTS];
  int32_t zoneHitCount[VEH_MAX_ZONE_SLOTS];
  int32_t zoneHitKey[VEH_MAX_ZONE_SLOTS];
  int32_t damagedCellX[VEH_MAX_DAMAGED_OBJECTS], damagedCellY[VEH_MAX_DAMAGED_OBJECTS];
  int32_t damagedObject[VEH_MAX_DAMAGED_OBJECTS];
  int32_t damagedCount;
  float zoneEnergy[VEH_MAX_ZONE_SLOTS];
  float objectDamage[VEH_MAX_DAMAGED_OBJECTS];
  // First word of the animation block: ms at which the vehicle was last drawn.
  int32_t drawnTime;
  VEH_ANIM anim;
  float elevationTarget[VEH_MAX_GUNS], traverseTarget[VEH_MAX_GUNS];
  float elevation[VEH_MAX_GUNS], traverse[VEH_MAX_GUNS];
  int32_t elevationStamp[VEH_MAX_GUNS], traverseStamp[VEH_MAX_GUNS];
  uint8_t lastSentSecond[VEH_MAX_GUNS], lastSentFirst[VEH_MAX_GUNS];
  int32_t lastJoltTime;
  uint32_t mobileSpawnState;
  int32_t loadout;
  uint32_t stationFired[VEH_MAX_GUNS];
  // A station's shot that arrived and has not yet been run by a dead-reckoning step: a later
  // update of the same frame does not take it back.
  uint8_t stationShotWaiting[VEH_MAX_GUNS];
  uint32_t weaponFired[64];
  // Own vehicle: 1.0 while the engine sound state is on, else 0.0 (read by the physics model).
  float engineGain[2];
  float tagAlpha, tagRing, tagAttention;
  uint64_t chatHandle;
  uint32_t tagColour;
  int32_t tagShowUntil, tagTime;
  uint32_t relations;
  uint32_t standingOn;
  uint16_t unitNumber;
  uint16_t rank;
  uint32_t country;
  uint32_t side;
  uint32_t effectSet;
  int32_t deployRequestTime;
  int32_t deployTime;
  int32_t interiorCheckTime;
  // A remote vehicle away from the eye that the last frame's view did not take in (with a margin
  // for the camera's turn): its ground is found again every few frames only, and its hit geometry
  // is posed when a test asks for it. Set by each frame's update of the vehicle.
  uint8_t outOfSight;
  // Its joints were left as they stood on turns out of sight: the next turn in sight drives them
  // before it poses the model.
  uint8_t jointsWaiting;
  // The vehicle manager's frame of a remote vehicle's last full update (dead reckoning, joints,
  // pose and geometry): far from the eye it comes on staggered frames only (vehFullUpdateDue).
  uint32_t stepFrame;
  int32_t stepFrameTime;  // its game time (ms)
  // Frames for which the ground last found under a vehicle out of sight still serves, and that
  // ground's height (m).
  uint8_t groundHoldFrames;
  double groundHeld;
  // A ground vehicle kept to the ground last stood on a terrain object (a bridge's deck, a
  // hangar's floor), not on the ground: the log tells when that changes.
  uint8_t onTerrainObject;
  // The model root the last full placement posed: a model is only left to be posed later once it
  // has been posed in full.
  const OBJECT* posedRoot;
  // The vehicle's collision space in the physics space (null until built).
  void* collisionGeom;
  // Flying debris of visual damage (owned by the hulk and damage code).
  struct VEH_DEBRIS* debris;
  // Game ms at which the vehicle turned into its hulk; 0 while intact.
  int32_t destroyedTime;
  // The own vehicle's spawn point could not be found: its physics model is never stepped and the
  // player leaves the world.
  uint32_t placementFailed;
  // An own rider's mount point (world) at its last placement, and the carrier and rider position it
  // was taken on (carrier 0: none yet).
  double riderMountPoint[3];
  int32_t riderMountCarrier;
  uint32_t riderMountPosition;
  // Another player's soldier standing on a deck: the carrier he stands on, where its carried stretch
  // began (world metres) and how near and far from the carrier he was drawn over that stretch.
  int32_t deckCarrier;
  double deckStretchFrom[2];
  double deckNearest, deckFarthest;
  char handle[14];
  char unitName[14];
  // The last turn of the target and blend attitudes and step of the two velocities: a vehicle at
  // rest (or one whose clock stands) turns and steps the same way frame after frame.
  vehStepMemo stepMemo[4];

  // Straight-line distance from the vehicle: the own vehicle measures from its physics model,
  // the others from their latest received position.
  double DistanceTo(double x, double y, double z) const;
  // What the scripts read of a vehicle.
  const char* GetHandle() const { return handle; }
  uint64_t GetChatHandle() const { return chatHandle; }
  int GetRank() const { return rank; }
  int GetSide() const { return int(side); }
  int GetCountry() const { return int(country); }
  int GetDecal() const { return int((relations & VEH_REL_DECAL_MASK) >> 16); }
  bool IsSquadMate() const { return relations & VEH_REL_SQUADMATE; }
  bool IsHC() const { return relations & VEH_REL_HC; }
  bool IsBldr() const { return relations & VEH_REL_BUILDER; }
  bool IsBrigMate() const { return relations & VEH_REL_BRIGMATE; }
  bool IsMissMate() const { return relations & VEH_REL_MISSMATE; }
  bool IsMissLeader() const { return relations & VEH_REL_MISSLEADER; }
  bool IsMyMissLeader() const { return relations & VEH_REL_MYMISSLEADER; }
  bool IsTrnr() const { return relations & VEH_REL_TRAINER; }
};

// Side of a country number: 0 for 0; 1 for 1, 2, 3, 7, 9; 2 for 4, 5, 6; 3 for 8 and above 9.
uint32_t vehSideOfCountry(uint32_t country);

// The list head; 0.
int vehmainGetFirstVehicle(vehVehicle** out);
// Number of live vehicles.
int vehmainVehicleCount();
// The first live vehicle with that id, or null.
vehVehicle* vehmainFindVehicle(int32_t id);
// 1 when the pointer is a live vehicle of the list, else 0.
int vehIsLiveVehicle(const vehVehicle* vehicle);
// The first vehicle of that category riding that carrier at that rider position, or null.
vehVehicle* vehmainFindVehicleAtPosition(int32_t carrierId, uint32_t riderPosition, int category);
// Takes a record from the pool for a new live vehicle of a type index: 0, or 1 (out null) when the
// id is already live, the type is unknown or the pool is empty.
int vehmainAllocVehicle(vehVehicle** out, int32_t id, int typeIndex);
// Gives a live record back to the pool with its physics model and model; 0. Null and records
// already freed are ignored.
int vehmainFreeVehicle(vehVehicle* vehicle);
// Clears every field of a record after the list links.
void vehmainResetVehicle(vehVehicle* vehicle);
// Frees every live vehicle (each successor taken before its predecessor is freed).
void vehmainFreeAllVehicles();
// Makes every pool record free and never taken, to be taken in array order (start-up; no vehicle
// may be live).
void vehmainResetPool();
