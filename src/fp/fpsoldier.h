// The local soldier: its state record, the per-body infantry block, the control and state bits,
// the derivation of the state bits from the controls, and the control handler.
#pragma once

#include <cstdint>
#include <string>

#include "fp/fpdata.h"

// Control requests (fpFPSLocalTrooper.controlWord).
enum : uint32_t {
  FPS_CW_FAST = 0x1, FPS_CW_CROUCH = 0x2, FPS_CW_PRONE = 0x4, FPS_CW_FORWARD = 0x8, FPS_CW_BACKWARD = 0x10,
  FPS_CW_STRAFE_RIGHT = 0x20, FPS_CW_STRAFE_LEFT = 0x40, FPS_CW_TURN_A = 0x80, FPS_CW_TURN_B = 0x100,
  FPS_CW_GUNSIGHT = 0x200, FPS_CW_FIRE = 0x400, FPS_CW_LOOK_LEFT = 0x800, FPS_CW_LOOK_RIGHT = 0x1000,
  FPS_CW_AUTORUN = 0x2000, FPS_CW_RELAXED = 0x4000, FPS_CW_WALK = 0x8000, FPS_CW_LEAN_LEFT = 0x20000,
  FPS_CW_LEAN_RIGHT = 0x40000, FPS_CW_RANGE_INC = 0x80000, FPS_CW_RANGE_DEC = 0x100000
};

// Derived states (fpFPSLocalTrooper.stateFlags).
enum : uint32_t {
  FPS_ST_STILL = 0x1, FPS_ST_FORWARD = 0x2, FPS_ST_SPRINT = 0x4, FPS_ST_BACKWARD = 0x8,
  FPS_ST_STAND = 0x10, FPS_ST_CROUCH = 0x20, FPS_ST_PRONE = 0x40,
  FPS_ST_STRAFE_LEFT = 0x80, FPS_ST_STRAFE_RIGHT = 0x100, FPS_ST_TURN_A = 0x200, FPS_ST_TURN_B = 0x400,
  FPS_ST_LOOK_RIGHT = 0x800, FPS_ST_LOOK_LEFT = 0x1000, FPS_ST_AIM = 0x2000, FPS_ST_FIRE = 0x4000,
  FPS_ST_DEAD = 0x8000, FPS_ST_RECYCLE = 0x10000, FPS_ST_WINDUP = 0x20000, FPS_ST_REST_FOUND = 0x40000,
  FPS_ST_RIDING = 0x80000, FPS_ST_LOCKED = 0x100000, FPS_ST_RELEASE_WAIT = 0x200000,
  FPS_ST_SWITCHING = 0x400000, FPS_ST_SWIMMING = 0x800000, FPS_ST_RELAXED = 0x1000000,
  FPS_ST_WALKING = 0x2000000, FPS_ST_RELOADING = 0x4000000, FPS_ST_EMOTE = 0x8000000,
  FPS_ST_THROWN = 0x10000000, FPS_ST_DEPLOYED = 0x20000000, FPS_ST_DEPLOYING = 0x40000000
};

// Bits of fpFPSLocalTrooper.auxFlags.
enum : uint32_t { FPS_AUX_LEAN_RIGHT = 0x1, FPS_AUX_LEAN_LEFT = 0x2, FPS_AUX_RELOAD_WAIT = 0x4, FPS_AUX_POSE_CHANGE = 0x10 };

// The per-body block on the soldier body's physics model.
struct fpInfantryBlock {
  int32_t fallStartTick;     // 10 ms tick at which the current fall began; 0 on the ground
  double fallStartHeight;
  int32_t fallLastTick;
  uint32_t flags;            // 0x2 dead, 0x4 own third-person model shown, 0x20 falling
  uint32_t animationWord;    // packed third-person animation state
};
enum : uint32_t { FPS_BLOCK_DEAD = 0x2, FPS_BLOCK_THIRD_PERSON = 0x4, FPS_BLOCK_FALLING = 0x20 };

struct fpFPSTrooperState {
  int32_t weapon;
  uint32_t stateFlags, controlWord, controlBlocks;
  float eyeHeightOffset;
  uint32_t settledPose;
  int32_t position;
  int32_t drawSwitches[3];  // clip model, weapon model, arms mesh
  uint32_t auxFlags;
  void* currentWeaponInstance;
  int32_t weaponState;
  double positiveHeadPitch, aimPitch;
  int32_t emoteKind, emoteId;  // kind 0 none, 1 voice command, 2 gesture
  double emoteStart;
  float emoteDuration;
  int32_t resupplyTargetTime, resupplyTarget;
  int32_t infantryKind;
  int32_t captureRequestSent;
  int32_t previousPosition;
  int32_t undeployRequest, deployRequest;
  int32_t freeLookAllowed;
  int32_t deathAnimation;
  float eyeHeightAtDeath;
  double throwStart;
  int32_t shakeEnd;
  double lookYaw, lookPitch;
  int32_t lastPoseChange, lastProneToggle;
  int32_t firePressTime;
  float fireReleaseTime;

  double lookSmoothingInputs[2];  // vertical, horizontal
  float lateralSpeed, forwardSpeed;
  int32_t ejectTimer;
  float resupplyAnchor[2];
  int32_t lastResupplyTime, lastRangeStepTime;
  int32_t enemyInView, scopeView;
  double grenadeThrowStart;
  float shotFatigue;
  float armsTransform[16];
  double mortarElevation, mortarTraverse;
  int32_t grenadeFiredOnCup;
};

// The one local soldier.
extern fpFPSTrooperState fpFPSLocalTrooper;
// The seven look-smoothing parameters (5.0, 7.0, 0.001, 3.0, 40.0, 6.0, 6.0 at start).
extern double fpFPSLookSmoothing[7];

// The block of the local soldier's body, null while there is none.
fpInfantryBlock* fpFPSLocalBlock();
// Whether the local soldier's body is in the third-person view.
bool fpFPSLocalThirdPerson();
// Hangs the block of the local body (null: no body).
void fpFPSSetLocalBlock(fpInfantryBlock* block);

struct weapWeapon;
struct OBJECT;
struct mlVEHICLE;

// The local soldier's body as the infantry code reaches it: the 16 x 4 weapon instances of its
// vehicle record (row-major; loadout slot k uses the first instance of row k), its drawn world
// position and its model. Pointers into the body's own record, valid while the body lives.
struct vehVehicle;
struct fpFPSBody {
  weapWeapon* weapons;
  double* position;          // world x, y and height (metres)
  OBJECT* model;
  double* heading;           // the physics model's heading (radians)
  const int32_t* carrierId;  // the vehicle the body rides on
  mlVEHICLE* ml;             // the body's physics model
  vehVehicle* vehicle;       // the body's vehicle record
};
// The local body, null while there is none.
const fpFPSBody* fpFPSLocalBody();
// The local soldier's vehicle record; null when there is none.
vehVehicle* fpFPSLocalSoldier();
// Hangs the local body (copied; null: none).
void fpFPSSetLocalBody(const fpFPSBody* body);

// ---- the body on the ground ---------------------------------------------------------------------
// Where the ground probes find the ground: the first surface below `top` at world (x, y) (metres)
// into *height, and the live vehicle it belongs to (null for the ground and objects); false when
// there is none (off the map).
typedef bool (*fpFPSGroundSource)(double x, double y, double top, double* height, vehVehicle** vehicle);
// Replaces the ground source (null: the loaded terrain).
void fpFPSSetGroundSource(fpFPSGroundSource source);
// Where a slanted step probe from `from` to `to` (world metres) first meets a surface: the point
// (its third value the height) into `point`; false when it meets none.
typedef bool (*fpFPSStepSource)(const double from[3], const double to[3], double point[3]);
// Replaces the step probes' source (null: the loaded terrain, objects and vehicles).
void fpFPSSetStepSource(fpFPSStepSource source);
// The speed step: turning, target speeds by stance and move, acceleration; 1.
int fpFPSUpdateSpeeds(mlVEHICLE* model, double dt);
// Moves the body by a body-frame velocity (lateral, forward) and returns it in the world frame.
void fpFPSMoveBody(mlVEHICLE* model, double dt, double velocity[3]);
// The soldier body's update of every physics frame: speeds, motion, ground, falls, riding, and
// the packed word; 1, or 0 when the body or its block is missing.
int fpFPSUpdateBody(mlVEHICLE* model, double dt);
// What a landing does: damage, wound kind and extra, and the index of the impact sound.
struct fpFPSLanding {
  double damage;
  int kind, extra, sound;
};
// The outcome of landing after a drop (metres): in water or not, under a parachute (or in free
// fall) with the carried speed (m/s) and the fall time (seconds).
fpFPSLanding fpFPSLandingOutcome(double drop, bool swimming, bool parachute, double carriedSpeed, double fallSeconds);

// ---- the packed animation word and the models ----------------------------------------------------
// Packs the local soldier's third-person word into his block; 1.
int fpFPSPackAnimationWord();
// The fields of the local soldier's word, packed and read by gr2AnimPackState and
// gr2AnimUnpackState (gr2/gr2anim.h).
struct gr2AnimState;
gr2AnimState fpFPSLocalWordFields();

// ---- casings, sounds, parachute landing ------------------------------------------------------------
// The casing-ejection timer of the speed step.
void fpFPSCasingTimer();
// Throws a casing from the current first-person weapon's eject point (the delayed ejection).
void fpFPSEjectDelayedShell();
// Throws one casing; 0, or 0x10001 when no effect object was free.
int fpEjectCasing(const float axis[3], const float direction[3], const float baseVelocity[3],
                  const double position[3], float speed, int withModel, float size);
// Starts a soldier's sound; its slot, or -1.
int fpStartSound(const char* name, int priorityClass, int playMode, float referenceDistance, float maxDistance,
                 int positionMode, const double* position, OBJECT* owner, int flags);
int fpPlayObjectSound(const char* name, OBJECT* owner, float referenceDistance, float maxDistance);
int fpPlaySoundAt(const char* name, int priorityClass, int playMode, const double* position, OBJECT* owner);
int fpPlayLandingSound(OBJECT* owner, int kind);
int fpPlayLoudSoundAt(const char* name, int priorityClass, int playMode, const double* position, OBJECT* owner);
typedef void (*fpSoundEndCallback)(void* data);
int fpPlayObjectSoundLoop(const char* name, OBJECT* owner, float referenceDistance, float maxDistance, void* data,
                          fpSoundEndCallback endCallback);
// A parachutist touches the ground: the canopy goes, the soldier stands.
void fpFPSParachuteLanding();

// ---- sway, look smoothing, arms and muzzle ------------------------------------------------------
// 4x4 row-major helpers: the identity, and out = a x b (out may be a or b).
void fpMatrixIdentity(float m[16]);
void fpMatrixMultiply(float out[16], const float a[16], const float b[16]);
// Identity with a rotation about axis 0 (x), 1 (y) or 2 (z) by degrees (row-major).
void fpMakeRotationMatrix(int axis, double degrees, float m[16]);
// The weapon's sway offsets and angles (degrees); any output may be null.
void fpFPSComputeSway(float* x, float* y, float* yaw, float* pitch);
// Adds to the look input of axis 0 (pitch) or 2 (yaw), or with direct to its rate.
void fpFPSAddLookInput(int axis, double degrees, int direct);
// The look smoothing step; the smoothed rate of axis 0 (pitch) or 2 (yaw).
void fpFPSSmoothLook(double dt);
double fpFPSLookRate(int axis);
// Places the arms skeleton in front of the eye; the last placement.
void fpFPSPlaceArms();
void fpFPSGetArmsPlacement(float matrix[16], float position[3]);
// Turns a matrix about the deploy pivot by the sway (a mortar or machine gun on its rest).
void fpFPSApplyDeployedSway(float m[16]);
// The eye's lean segment the physics model tests against walls; 0 unless leaning.
int fpFPSGetLeanEyeOffset(double start[3], double end[3]);
// The muzzle frame of the current weapon (4x4, translation the muzzle point in the body frame); 1.
int fpFPSGetMuzzleFrame(OBJECT* model, float out[16]);
// The fire point of a soldier's first-person weapon: its frame in world axes (rows, the forward
// axis in the second) and, in the translation (elements 12-14), its offset in metres from the
// soldier's position. 1 for the local soldier's vehicle, else 0 (only he has first-person models).
struct vehVehicle;
int fpFPSGetFirePoint(const vehVehicle* owner, float out[16]);
// The world matrix of the current weapon model's eject point; 0 without one.
int fpFPSGetEjectPoint(OBJECT* model, float out[16], int firstPerson);

// Rebuilds stateFlags from controlWord at the start of the weapon frame (the control word loses
// requests that cannot be honoured).
void fpFPSDeriveStateFlags();
// The soldier dies: state exactly still, standing, dead and locked; nothing without a body.
void fpFPSKillTrooper();
// The infantry control handler (value 0/1 for keys, -1000..1000 for axes; bindingInfo the keymap
// type of the binding, 3 for key-delta axes). Returns 1.
int fpFPSControlInput(int value, uint32_t functionCode, uint32_t bindingInfo);
// Attaches the control handler to the soldier's control codes (movement, stance, weapons, voice
// commands, torso axes, sight range) in the input mapping, for good: a seat change's unbinding
// keeps it.
void fpFPSBindControls();
// Starts a voice command or gesture by its word (first four characters count).
void fpFPSStartEmote(const char* name, const char* targetName, int force);
// Ends the emote when its time is over (start of the weapon state selection).
void fpFPSEndEmote();

// ---- the weapon frame and firing ----------------------------------------------------------------
// The weapon frame: state bits, state selection and its animation; 0 only when the frame must stop.
int fpFPSWeaponFrame();
// The weapon state the soldier should be in (0..26), changing his state on the way.
int fpFPSSelectWeaponState();
// 1 when a shot, throw or use is due this frame.
int fpFPSFireReady();
// Fires what is due through the ballistics; 1 in the low word, the sound play mode in the high.
int fpFPSFireStep(mlVEHICLE* model);
// The ammunition box and the repair kit, used along the muzzle (world point, ballistics frame):
// the soldier offered rounds (his handle's low word) or the class of the mended object; 0 none.
int fpFPSResupplyTest(mlVEHICLE* model, const double muzzle[3], const float frame[16]);
int fpFPSBridgeRepair(mlVEHICLE* model, const double muzzle[3], const float frame[16]);
// World metres to the renderer's frame (minus the world origin, height down).
void fpWorldToRender(float out[3], const double in[3]);
// Stops the looping sound of a burst weapon.
void fpFPSStopBurstSound();
// Clears the recycle and fire requests and plays the weapon's recycle sound (the RECYCLE state).
void fpFPSBeginRecycle();

// ---- the view ------------------------------------------------------------------------------------
// The pitch limits of the aim (degrees; the lower one negative).
void fpFPSAimPitchLimits(double* lower, double* upper);
// The normalised aim pitch of the third-person model, from the weapon's pitch (degrees).
double fpFPSGetThirdPersonAimPitch();
// Moves a value towards a target at a rate between minimum and maximum (the view's approach).
void fpFPSApproach(double* value, double dt, double minimum, double maximum, double target);
// The field of view the view moves towards.
void fpFPSSetFieldOfViewTarget(float degrees);
float fpFPSFieldOfViewTarget();
// A shot raises the muzzle-rise target.
void fpFPSAddMuzzleRise(float degrees);
// Recomputes the eye matrix (4x4, relative to the body) once per millisecond; copies it out.
void fpFPSUpdateView(float* outMatrix);
// The persona's eye view; 1.
int fpFPSGetEyeMatrix(mlVEHICLE* model, float* outMatrix);
// The speed step's limit of the aim pitch for weapons with deploy angles.
void fpFPSLimitAimPitch();
// The frame interval the torso axes measure their turn against.
void fpFPSNoteFrameTime();
// The torso axes (codes 2816 vertical, 2817 horizontal).
void fpFPSTorsoAxis(int value, uint32_t functionCode);

// ---- capture, use target, ground contact ---------------------------------------------------------
struct DorvObjectId;
struct CLIENT_TABLE_CONTACT;
// The capture view: opened (its handle, null when the layout is missing), its script run, closed.
void* fpCaptureViewOpen();
bool fpCaptureViewRun(void* view, const char* script);
void fpCaptureViewClose(void* view);
// The capture request and the capture-complete report on the world connection.
void fpCaptureSendStart(const DorvObjectId& object);
void fpCaptureSendReport(const DorvObjectId& object, uint32_t value);
// The progress call of the capture view's script for a progress 0..1, the (escaped) target name
// and the reply's popup words; at most 127 characters.
std::string fpFPSCaptureProgressScript(double progress, const char* name, uint32_t option, uint32_t mode);
// The first seven words of a table-contact reply: timed flag, object id (two words), report value,
// capture seconds, popup option and mode.
void fpFPSTableContactWords(const CLIENT_TABLE_CONTACT& reply, uint32_t words[7]);
// Runs the progress script of the capture view.
void fpFPSUpdateCaptureProgress(double progress);
// The capture step of the infantry frame: the 1 m rule, the timed progress and the report.
void fpFPSCaptureFrame();
int fpFPSIsAtCaptureSpot();
int fpFPSHasCaptureTarget();
// The use trace's strategic object that the soldier looks at (its id and name).
void fpFPSSetCaptureTarget(const DorvObjectId& object, const char* name);
// Starts the capture of the held target: the request, the view.
void fpFPSBeginCapture();
// The use trace's object with a popup text; the frame drops it 1 m away.
void fpFPSSetUseTarget(OBJECT* object);
int fpFPSIsAtUseSpot();
// The frame's 1 m rule for the use target and the facility target.
void fpFPSCheckUseTarget();
namespace StratDB {
class StratObject;
}
// The capture point the use trace finds the soldier touching: its capture begins when it differs
// from the held one; null is ignored.
void fpFPSSetCaptureTarget(StratDB::StratObject* object);
// The facility the use trace finds the soldier using (his position kept when he had none); null
// is ignored. The frame drops it once he is more than 1 m from where he took the first.
void fpFPSSetFacilityTarget(StratDB::StratObject* object);
StratDB::StratObject* fpFPSGetFacilityTarget();
// The game time (ms) the soldier last took a capture or facility target; far in the past before.
int32_t fpFPSGetLastUseTime();
// The soldier's look segment in his body frame (x right, y forward, z up from the feet): from the
// eye (1.7 m plus the eye offset) 2 m along his aim; 1, or 0 while he may not use anything (no
// body, dead, riding).
int fpFPSGetUseSegment(double start[3], double end[3]);
struct COLLISION_HIT;
// Tests a segment (drawing frame) against the walkable and outside parts of the other vehicles'
// models, bounding spheres first, appending vehicle hits at the cursor while records are free.
int fpFPSSegmentHitsVehicles(COLLISION_HIT** cursor, int* freeCount, const float start[3], const float end[3],
                             int asGround = 0);
// The ground under the body: its surface code and object (null none), every physics step.
void fpFPSSetGroundContact(int surface, OBJECT* object);
// 1 once after the ground under the soldier changed (the body then drops onto the new ground).
int fpFPSTakeRegroundRequest();
int fpFPSIsOnBridge();
int fpFPSGetBridgeRepairAmount(float* hit);
void fpFPSSetCarriedVelocity(const double v[3]);
// The shake of riding a moving carrier.
void fpFPSRideShake();

// ---- deployed weapons and sights ---------------------------------------------------------------------
// The deploy test of the deploy control: 1 when the weapon may be deployed (or undeployed) now.
int fpFPSCanDeploy();
// A horizontal probe from the body (world points, metres): true when it hits something.
typedef bool (*fpFPSRestProbe)(const double from[3], const double to[3]);
void fpFPSSetRestProbe(fpFPSRestProbe probe);
// The material number of foliage under the soldier (no deploying there).
int fpFPSFoliageMaterial();
// Searches for a rest in front of the soldier and sets the traverse arc; 1 when found.
int fpFPSFindDeployRest();
void fpFPSGetTraverseArc(double* low, double* high);
// Whether a deployed weapon may turn that way (-1 right, +1 left).
int fpFPSCanTraverse(int direction);
int fpFPSDeployTraverseTest(double turn);
// Takes the deploy pivot from the weapon model; the weapon frame's rest step runs it.
void fpFPSSettleDeploy();
void fpFPSDeployRestStep();
void fpFPSGetDeployPivot(float out[3]);
// One step of the sight range up (1) or down (0).
void fpFPSStepSightRange(int up);
// The physics model's elevation and traverse controls of a deployed weapon (-1..1).
void fpFPSGetDeployedControls(double* elevation, double* traverse);
// The ride control: mount the nearest free seat, or leave the one ridden; 1 when it acted.
int fpFPSRideUnride();
// Takes the local soldier off his carrier whatever its speed (a carrier that crashed), without
// the harm of getting off.
void fpFPSForceDismount();
// Enters (1) or leaves (0) the seated state; 0 when entering fails.
int fpFPSSetRiding(int on);
// The rider's placement relative to his carrier from his world placement; his physics model.
mlVEHICLE* fpFPSCarrierOffset(const vehVehicle* carrier, vehVehicle* rider);
// The rider's world placement from his placement relative to the carrier.
void fpFPSPlaceOnCarrier(const vehVehicle* carrier, vehVehicle* rider);
struct gr2Model;
// Replaces a texture of a model by another, both named in the texture table; the number replaced.
int fpFPSReplaceTexture(gr2Model* model, const char* from, const char* to);
// The legs model while seated (1) or none (0); whether they are shown; the legs and arms meshes.
void fpFPSShowLegs(int on);
int fpFPSLegsShown();
struct gr2Model;
gr2Model* fpFPSLegsModel();
gr2Model* fpFPSArmsMesh();
// The local soldier's draw-time step: the weapon frame, the first-person models' animations and,
// in the first person, their drawing; the packed word goes to his third-person model. 1, or 0
// when the weapon frame or a draw fails.
int fpFPSUpdateModels(OBJECT* model, int firstPerson);
// Sets the normalised aim pitch of the third-person model from the weapon's pitch (degrees).
void fpFPSSetThirdPersonAimPitch(double pitch);
// Recomputes a slot weapon's sight elevation (-1: the current slot).
void fpFPSUpdateSightElevation(int slot);
// The traverse and elevation commands of a deployed machine gun or mortar.
void fpFPSSetTraverseCommand(float value);
void fpFPSSetElevationCommand(float value);
// Closes the capture view and forgets its target.
void fpFPSCloseCapture();
// Throws a casing from the model's eject point (first-person or third-person model).
void fpFPSEjectShell(OBJECT* model, const float muzzle[16], int firstPerson);
