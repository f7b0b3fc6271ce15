// The local player's persona: occupancy, physiology, eye view, ranks, sights and the HUD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ml/ml.h"
#include "ogl/pi.h"

struct vehVehicle;
struct OBJECT;
struct trnCDTerrainObject;
struct imapHandlerInfo;

enum { PERS_CREW_POSITIONS = 16, PERS_HIT_SOUND_SLOTS = 64 };

// One pending hit sound: played when its due time (ms) has come; a slot is free while unused.
struct persHitSound {
  void* object;
  float position[3];
  float volume;
  int due;
  int used;
};

// A sight node of the crew position (instrument sight or gun sight) and its zoom levels.
struct persSightNode {
  OBJECT* node;
  float fov[4];   // field of view of zoom levels 1 to 4, degrees
  int zoomCount;  // 1..4
  int zoom;       // current zoom index
};

// What the local player sees and feels in his crew place (what he is in: app/core/localplayer.h).
struct persPersonaState {
  OBJECT* infantryRoot;      // the model root of a person type, else null
  OBJECT* positNode;         // "posit%d"
  OBJECT* headNode;          // DOF 50 below the posit node
  OBJECT* headTurnNode;      // DOF 52 below the head node
  OBJECT* eyeNode;           // DOF 51 below the head-turn node
  persSightNode instrument;  // "iview%d"
  persSightNode gunsight;    // "gview%d"
  double lookFilter[2][3];   // the two filtered look rotations
  int lookTime;              // ms of the last head-motion step
  float listenerEye[3];      // world eye position for sound
  // Physiology outputs of the current crew position.
  int redout;
  float blackout;
  float pain;
  int trooperKilled;
  persHitSound hitSounds[PERS_HIT_SOUND_SLOTS];
  int painSound, ringSound, heartSound, shockSound;  // sound handles, <= 0 none
  int headShakeStart;                                // ms
  int rememberedSelection[PERS_CREW_POSITIONS];
  // Camera values.
  float cameraShake;
  float fixedPoint[3];
  int viewMode;  // 0 crew position, 1 instrument sight, 2 gun sight
  int externalMode;  // 0 locked, 1 rubber band, 2 fixed
  int fixedPointTaken;
  float externalFov;
  float internalFov;
  // The field of view a sight opened at, which sizes its reticle and window however far the zoom
  // keys then magnify the view inside it; 0 outside the sights.
  float sightFov;
  float orbit[2];  // yaw, pitch
  int deathClimb;
  float deathClimbStep;
  // Smoke before the eye: the amount of this tick (0..1), the vehicle's dust and the part of it
  // the eye sees.
  float eyeSmoke;
  float eyeDust;
  float eyeDustShown;
};

// ---- start-up and the frame ----

// Loads "ranklist.xml" and the resupply settings; non-zero.
int persLoadSettings();
// Per-tick persona driver: view model, death view, head motion, listener, physiology, sounds,
// bomb sight and resupply, in that order.
void persPersonaUpdate();
// The local player's eye position (render space) and view angles for this frame.
void persComputeEyeView(piVECTOR* position, piVECTOR* angles);

// ---- occupancy ----

// The local player's current vehicle, or null (in menus).
vehVehicle* persGetVehicle();
// The same, under the scripts' name.
vehVehicle* playerGetVehicle();
// The local player as the scripts see it (bound to Lua); null while there is no vehicle.
class Player {
 public:
  vehVehicle* GetVehicle() const;
  int GetCountry() const;
  // 2 for country 4, else 1.
  int GetSide() const;
  // 200 m, or a soldier's weapon range setting.
  double GetRangeSetting() const;
  // 1 - blood loss and 1 - exhaustion of the current crew position.
  double GetHealth() const;
  double GetEnergy() const;
  // A 1200 ms head shake.
  void ShakeHead();
};
Player* playerGetPlayer();
// The address of the persona record.
persPersonaState* persGetPersonaState();
// Writes the 0-based crew position; 0.
int persGetCrewPosition(int* position);
// Root of the current vehicle's model, or null.
OBJECT* persGetVehicleModel();
// The physics model of the local player's vehicle, or null.
mlVEHICLE* persGetLocalMLModel();
// That model's world position (metres), velocity and acceleration; false without a model.
bool persGetModelMotion(double position[3], double velocity[3], double acceleration[3]);
// That model's nearest terrain objects (closest first) or its collision candidates, with the
// list's length (the list ends at the first null); null without a model.
trnCDTerrainObject** persGetModelObjects(bool nearest, int* length);
// The current vehicle when online, in use, with physics model and object data, and crewed at
// position value 0 or 1; else null.
vehVehicle* persGetLiveVehicle();
// 1 when a current vehicle with a type of category c exists.
int persVehicleCategoryIs(int category);
// 1 when the camera is internal.
int persIsInternalView();
// The remembered selection of crew position i (0 for a bad index); setting ignores bad indices.
int persGetRememberedSelection(int position);
void persSetRememberedSelection(int position, int value);
void persClearRememberedSelections();
// A sight node's description text ("word\nx,y,z\nfov1\nfov2\nfov3\nfov4"): the four fields of
// view (missing or not finite: 0) and the zoom-level count they give (1..4).
int persParseSightText(const char* text, float fov[4]);
// Makes a vehicle and crew position current: view nodes, sight zoom levels, input bindings.
void persEnterVehicle(vehVehicle* vehicle, int position);
// Clears the record when the vehicle is the current one; another vehicle is ignored.
void persLeaveVehicle(vehVehicle* vehicle);
// Re-enters the current vehicle at a crew position, keeping to the position the physics model
// says the player holds.
void persSwitchCrewPosition(int index);
// The player's new vehicle: entered, its first crew position taken, the weapon and view picked per
// position forgotten.
void persTakeVehicle(vehVehicle* vehicle);
// Handler of the crew-position keys (function codes 1536..1545).
int persOnPositionKey(int pressed, uint32_t functionCode, const imapHandlerInfo* info);
// The velocity the physics stores on the own model (the sound listener's); zero without a model
// and in external view with the fixed camera.
void persGetVehicleVelocity(float velocity[3]);
// 1 when the current vehicle has ammunition left in any weapon.
int persHasAmmo();
// 1 when the local vehicle or infantryman carries oversupply ammunition.
bool persIsOversupplied();

// ---- physiology ----

// The physiology of one crew position; all 0 after a reset.
struct persPersonaHealth {
  float deficit;   // brain-oxygen deficit; above 0.8 dead
  float damage;    // brain damage, the floor of the deficit
  float atp;       // exhaustion
  float fatigue;   // the target of atp
  float shock;     // wound shock, the floor of fatigue
  float pressure;  // the G level the circulation compensates
  float bleeding;  // blood loss the wounds will cause
  float loss;      // blood loss
  uint32_t occupied;
};
enum { PERS_WOUND_HEAD = 0, PERS_WOUND_TORSO = 1, PERS_WOUND_ARMS = 2, PERS_WOUND_LEGS = 3 };

// One physiology step of all 16 crew positions; writes the outputs of the current one.
void persPhysiologyTick();
// Adds a wound to a crew position; bad positions and kinds are ignored; 0.
int persApplyWound(float amount, unsigned position, int kind, int shockOnly);
// Marks the local player and all crew positions as dead; 0.
int persKillCrew();
void persResetPhysiology(persPersonaHealth* health);
void persResetAllPhysiology();
// The record of a crew position 0..15, or null.
persPersonaHealth* persGetHealth(int position);
void persMarkCrewOccupied(unsigned position);
int persIsCrewDead(unsigned position);
int persIsCrewDisabled(unsigned position);
int persIsCrewIncapacitated();
// Brain oxygen, energy, blood pressure and blood level of the current position; 0.
int persGetPhysiology(float* oxygen, float* energy, float* pressure, float* blood);
// Hearing (1 - brain damage) and the threshold below which sounds are refused.
void persGetHearing(float* hearing, float* threshold);
// Where the physiology reads its clock (ms); null restores the frame clock.
void persSetPhysiologyClock(int (*now)());

// ---- ranks and resupply ----

// One rank of the rank list.
struct persRank {
  int level = 0;
  int type = -1;  // 0 enlisted, 1 officer, 2 command, 3 staff, -1 unknown
  std::vector<std::vector<std::wstring>> names;  // [country - 1][branch - 1]
};
enum { PERS_RESUPPLY_NONE = 7, PERS_RESUPPLY_IN_RANGE = 8, PERS_RESUPPLY_ACTIVE = 9 };

// Reads a rank list through the given file functions; 0, or -1 when it cannot be read or its
// root is not "ranklist". What was read before a failure stays.
int persRankLoad(const char* fileName, int (*open)(const char*), int (*read)(int, void*, int),
                 int (*close)(int));
// Empties the rank list.
void persRankClear();
// The number of levels in the list.
int persRankCount();
// The rank record of a 1-based level, or null.
persRank* persRankGet(int rank);
// Whether the list has a record of that 1-based level.
bool persHasRank(int rank);
// The rank's localised name for a country and branch; empty for a bad country or branch.
const wchar_t* persRankName(int rank, int country, int branch);
// The same name reduced to 8 bits (low byte of each character), at most 255 characters.
const char* persRankNameNarrow(int rank, int country, int branch);

// The resupply settings in force (radii squared).
struct persResupplySettings {
  int tick, airTick, pause;
  float radiusSq, radiusAirSq, radiusSeaSq;
};
const persResupplySettings& persGetResupplySettings();
// Reads the resupply settings: defaults, then the arena's keys; radii squared.
void persLoadResupplySettings();
// Step 8 of the persona tick: decides once a second whether the vehicle is being resupplied.
void persResupplyCheck();
// The current resupply state (7 none, 8 in range, 9 resupplying).
int persGetResupplyState();

// ---- eye view ----

// The view-range scale (1.0, 0.75, 0.5 or 0.25).
float persGetViewRangeScale();
// Starts a 1200 ms head shake unless one started 1200 ms ago or less.
void persShakeHead();
// amount >= 0 raises the camera shake of this frame; a negative amount clears it.
void persAddCameraShake(float amount);
// The crew view, the external view and their toggle (act on press).
void persSelectCrewView(int pressed);
void persEnterExternalView(int pressed);
void persOnToggleView(int pressed);
// The sight keys: each press steps to the sight's next zoom level, then back to the crew view.
void persOnGunsightView(int pressed);
void persOnInstrumentView(int pressed);
// The field-of-view keys (functions 269, 270, 271).
void persOnChangeFov(int pressed, uint32_t functionCode);
// Crew-position view with this field of view; back to the internal field of view.
void persSetFieldOfView(float degrees);
void persRestoreInternalFov();
// Subtracts a world-origin shift from the fixed camera point (the terrain's origin shift).
void persShiftFixedCamera(float x, float y, float z);
// The external camera handlers (press and release alike).
void persOnExternalLocked(int pressed);
void persOnExternalRubberband(int pressed);
void persOnExternalFixed(int pressed);
void persOnSetFixedCamera(int pressed);
// Render-stage overlays (smoke darkening, the eye below the terrain) and world-update eye smoke.
void persDrawScreenOverlays();
void persSpawnEyeSprites();
// The eye-smoke amount of the current vehicle after `dt` seconds (also kept in the persona state).
float persEyeSmokeStep(float dt);
// The view adjustment for G-load (identity without head node, vehicle, physics or outside); 0.
int persGetGLoadViewMatrix(piMATRIX* out);
// The same from an acceleration (metres per second squared, physics axes): the view scaled by
// 0.995 plus 0.2 % per g along the apparent gravity.
void persGLoadMatrix(piMATRIX* out, float ax, float ay, float az);

// ---- screen effects ----

// A concussion or hit flash of one crew position.
struct persFlash {
  int active;
  int start;  // ms, 0 = not yet started
  int duration;
  float magnitude;  // at most 32
};
// The death fade of one crew position.
struct persDeathFade {
  piRGBA outside, inside;
  int seen, fadeStart, insideStart;  // ms, 0 = not set
};
// The blackout colours of the current position.
struct persBlackoutColours {
  piRGBA outside, inside;
  float insideAlpha;
  int lastInsideStep;
  int totalSince;  // ms since the blackout is total, 0 = not total
};
// A colour word: red in the lowest byte, alpha in the highest (components 0..1).
piRGBA persPackColour(float r, float g, float b, float a);
// The blackout and redout screen effect started: its frame copy made at the viewport's size (1;
// 0 when it cannot be made: no surface or no texture); and shut down (the copy and the vertex
// program freed).
int persBlackoutInit();
void persBlackoutShutdown();
// Clears the flash records.
void persBlackoutReset();
// Starts the concussion flash of the current crew position (not in a floater nor when dead).
void persConcussionFlash(float magnitude, int duration);
// Starts the hit flash of the current crew position (not when dead).
void persHitFlash(float magnitude, int duration);
// A flash record (kind 0 concussion, 1 hit) of a crew position, or null.
persFlash* persGetFlash(int kind, int position);
// The flash drawn for the current position: the active concussion, else the active hit, or null.
persFlash* persCurrentFlash();
// Ends the flashes whose duration has passed.
void persEndFlashes(int now);
// One death-fade step; false while nothing is drawn yet (the first second).
bool persDeathFadeStep(persDeathFade& fade, int now);
// One blackout step with the amount k, the redout flag and the pain; false when nothing shows.
bool persBlackoutStep(persBlackoutColours& colours, int now, float k, int redout, float pain);
persBlackoutColours& persGetBlackoutColours();
// The render-stage draw of the flashes, death fade and blackout (internal view only).
void persDrawScreenEffects();

// ---- HUD ----

// The HUD keys (pressed flag, function code, value); 0. The reset acts on release too.
int persHUDToggleHUD(int pressed, uint32_t code, uint32_t value);
int persHUDToggleGameInfo(int pressed, uint32_t code, uint32_t value);
int persHUDToggleReadout(int pressed, uint32_t code, uint32_t value);
int persHUDResetHUD(int pressed, uint32_t code, uint32_t value);
// The HUD keys' handlers in the input map (game info, HUD mode, its reset, the readout): once the
// interface's input has started, which registers the functions.
void persHUDBindKeys();
// While locked the HUD toggle is ignored.
void persHUDLock(bool locked);
// Loads (once) and shows the "hud" layout; hides it, closing it when asked or with loose files.
void persHUDShowHUD();
void persHUDHideHUD(bool destroy);
int persHUDGetMode();
bool persHUDGameInfoShown();
bool persHUDReadoutShown();
bool persHUDIsLocked();
// Logs the places of the HUD's shown panels ("[hud] layout: ...") when they changed, looked at
// every 250 ms of `now`; program tests read it to find panels that overlap.
void persHUDLogLayout(int now);
// Keeps the HUD map button's tip naming the key bound to show the map, looked at every 250 ms of
// `now` (a rebinding takes effect at once); a changed tip is logged ("[hud] map tip: ...").
void persHUDNameMapKey(int now);

// What the sights show in the readout this frame.
struct persReadoutState {
  int mode;  // 0 none, 1 range, 2 imperial flight, 3 metric flight, 4 torpedo
  float range, altitude;
  wchar_t tas[64], ias[64];
  float bearing, aob, speed, depth, controlAngle, angle, controlTime;
};
const persReadoutState& persGetReadout();
void persReadoutReset();
void persReadoutSetRange(float range);
void persReadoutSetFlightImperial(float altitudeMetres, float speedMetresPerSecond);
void persReadoutSetFlightMetric(float altitudeMetres, float speedMetresPerSecond);
int persReadoutSetTorpedo(float bearing, float aob, float range, float speed, float depth,
                          float controlAngle, float angle, float controlTime, int units);

// ---- gun sights and scopes ----

// Where reticle programs draw: line lists and triangle lists of lit vertices in sight units at
// depth 1000 (texture -1 for none), projected with the field of view last given. The graphics
// layer by default; tests record.
class persSightCanvas {
 public:
  virtual ~persSightCanvas() = default;
  virtual void Field(float degrees) = 0;
  virtual void Lines(const piLVERTEX* vertices, int count) = 0;
  virtual void Triangles(const piLVERTEX* vertices, int count, int texture) = 0;
};
// Replaces the canvas (null restores the graphics layer's).
void persSightSetCanvas(persSightCanvas* canvas);

enum { PERS_SIGHT_GUN = 0, PERS_SIGHT_INSTRUMENT = 1, PERS_SIGHT_COMMANDS = 512 };
// Resets both sight contexts and loads the five sight textures; 0 when a scope texture is not valid.
int persSightInit();
void persSightShutdown();
void persSightResetAll();
// Appends a reticle program to the gun-sight or instrument context; 0 when the file cannot be read.
int persSightLoadGunsight(const char* fileName);
int persSightLoadInstrument(const char* fileName);
// The same from text in memory (the file's contents).
int persSightLoadText(int which, const char* text, size_t length);
// The number of commands a context holds.
int persSightCommandCount(int which);
// Base field of view of "mag" (90, or 45 at the second zoom step).
void persSightSetBaseFov(float degrees);
// The size of a sight's window drawn in the field `viewFov` against its size in the field
// `openFov` the sight opened at (degrees): what keeps the window's size on the screen while the
// zoom keys narrow the field; 1 when either is not positive.
float persSightWindowScale(float openFov, float viewFov);
// Both contexts emptied, that gun-sight program loaded (its result) and the base field of view set.
int persSightsReset(const char* gunsight, float baseFov);
// 1 and base / f of the context's first "mag"; 0 without one.
int persSightGetGunsightMag(float* fov);
int persSightGetInstrumentMag(float* fov);
// The sight node tilts with the range knob towards the point `distance` along the aiming node.
void persSightSetGunsightTilt(OBJECT* aimNode, OBJECT* sightNode, float distance);
void persSightSetInstrumentTilt(OBJECT* aimNode, OBJECT* sightNode, float distance);
void persSightForgetTiltNodes();
void persSightGunsightNodeTick();
void persSightInstrumentNodeTick();
// Runs a context's program; 0 when it is empty.
int persSightDraw(OBJECT* sightNode, int which);
// The sight view's render hook: the reticle program, the sight node's geometry, or black when the
// position's blocking rule closes the view.
void persDrawSightNodes();
// 1 when the blocking rule (0..6) closes the view for opening values a, b (two) and c (single).
int persSightBlocked(int rule, float a, float b, float c);
// The infantry's full-screen scope (kinds 0..17) and binocular overlays.
void persSightDrawScopeOverlay(int kind);
void persSightDrawBinoculars();

// ---- sight ballistics and fire control ----

struct weapAmmoType;
enum { PERS_TABLE_ENTRIES = 801 };
// Time of flight, drop and elevation (degrees) for the slant ranges 0, 10, .. 8000 m.
struct persBallisticTable {
  float time[PERS_TABLE_ENTRIES];
  float drop[PERS_TABLE_ENTRIES];
  float elevation[PERS_TABLE_ENTRIES];
};
// Fills a table up to the maximum range by integrating the shot with drag; 1.
int persSightBuildTable(persBallisticTable* table, const weapAmmoType* ammo, float maxRange);
// 1 and the elevation (radians) of a named ammunition at a range; 0 for an unknown name or no number.
int persGunsightElevation(float* out, const char* ammoName, float range);
// The launch angle (degrees, 35..88) that reaches a range; 35 without a solution.
float persHighAngleElevation(const weapAmmoType* ammo, float range);
// The elevation (degrees) of the reticle program's current range and table with the knob's span.
float persSightElevation();
// Per-tick knob step of the sights: range, target and torpedo knobs, sight tilt, range readout.
void persSightUpdate();
void persSightSetRangeKnob(float value);
float persGetRangeKnob();
// The range knob's starting value (0 .. 1), set by the physics model when it is built.
void persSetSightSway(float value);
// The signed bearing of the view relative to the vehicle (radians).
float persGetBearing();
// The fire-control key handlers (bound by the vehicle's control table).
int persMarkBearing(int pressed, uint32_t code, const imapHandlerInfo* info);
int persRequestSolution(int pressed, uint32_t code, const imapHandlerInfo* info);
int persOnFireControlKey(int pressed, uint32_t code, const imapHandlerInfo* info);
// The gun convergence distance (0..800 m, 200 at start); read by the gun mounts when built.
void persSetConvergence(float metres);
float persGetConvergence();
// The aim matrix that turns the mount toward the point `range` along the sight's axis (400 m for a
// range of 0.001 or less); 0 when either node has no articulation data.
int persAimAtConvergence(piMATRIX* out, OBJECT* mount, OBJECT* sight, float range);
// The solution of the torpedo knobs: time (s; -1 none) and gyro angle (radians).
void persTorpedoSolve(float bearing, float angleOnBow, float range, float targetSpeed, float torpedoSpeed,
                      float* time, float* gyro);

// ---- bomb sight ----

struct mlVEHICLE;
int persBombsightInit();
// Builds the bomb sight of a weapon mount (types 1 and 2); 0 for missing arguments, else 1.
int persBombsightSetup(unsigned type, const char* mountName, mlVEHICLE* model);
void persBombsightClear();
void persBombsightShutdown();
void persBombsightUpdate();
// The settings (metres, metres per second; 0 without a sight), read by the reticle ladders.
float persBombsightGetAltitude();
float persBombsightGetSpeed();
// The bomb-sight keys: altitude and speed inputs while held.
int persOnBombsightKey(int pressed, uint32_t code, const imapHandlerInfo* info);
// One smoothing step of the level angles (pitch, roll) from the physics acceleration and attitude
// matrix; the head's angles, limited to +-0.25 rad.
void persBombsightLevel(const double acceleration[3], const float attitude[16], float out[2]);
// The drop angle (radians) of a bomb released now at the settings.
float persBombsightDropAngle(const weapAmmoType* bomb, float altitude, float speed, float height);

// ---- persona sounds ----

struct weapAmmo;
// Queues the impact sounds of hits on the own vehicle.
void persAddHitSounds(OBJECT* object, int count, float energy);
// The concussion of an explosion near the eye: flash, ear ringing, heartbeat and shell shock.
void persExplosionNearby(weapAmmo* round);
void persStartHeartbeat(int maxPlayMs, float volume);
void persStartEarRinging(float volume, int maxPlayMs);
void persStartShellShock(float volume, int maxPlayMs);
// The master volume factor: fading with blackout past 0.5 in internal view, a tenth while the ears ring.
float persMasterVolumeFactor();

// Installs the player's crew service (veh/crewservice.h): what the simulation asks of the persona
// (at start-up).
void persInstallCrewService();
