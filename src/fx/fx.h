// Effects and sound: named effects, sprites, clutter, the 3-D sound slots and interface sounds.
#pragma once

#include "ob/ob.h"
#include "ogl/pi.h"

#include <cstdint>

// ---- the effects manager -------------------------------------------------------------------
struct weapAmmo;    // a live round of the round code
struct vehVehicle;  // a vehicle record
struct OB_OBJECT_SOUND;  // the scene's looping sound record (ob/sceneservice.h)
struct FLOAT64VECTOR;

// Loads the effect data and creates every effect pool; 1, or 0 when a required step fails.
int fxInit();
// Draws the decals, the depth-sorted transparent effects and the quads (sorted world pass);
// 0 when the draw list was never created.
int fxDraw();
// Frees every effect pool and the effect data; the sprite list's result (1).
int fxShutdown();
// The object store frees an object: drops everything that follows it (bit 0x80000 of flags2).
int fxObjectFreed(OBJECT* object);
// Ends the effects and sounds attached to an object; 1 when it acted, 0 for null or an object
// without the effects-follow-it bit.
int fxReleaseObjectEffects(OBJECT* object);
// A live round ends: its flight sound and its effect object go.
void fxReleaseRoundEffects(weapAmmo* round);
// Empties the effect pools: marks, holes, explosions, effect objects, quads, streams, particle
// effects and sprites (the brief effect lights run out by themselves).
void fxClearAll();
// Stores the spawn state; 0 (a vehicle is being placed) flushes every effect family as
// fxClearAll does, once the manager has started.
void fxSetSpawnState(int state);
// The shared effect material (-1 before it was created).
int fxGetMaterial();
// Adds a sprite to the manager's sprite list (see fxSpriteListAdd).
int fxAddSprite(const FLOAT64VECTOR* position, const float* velocity, float drag, float a0, float a1,
                float a2, float a3, float s0, float s1, float s2, float s3, int t0, int t1, int t2,
                int t3, int cell, const float* rotation, uint32_t flags, OBJECT* object);

// ---- bullet holes and scorch marks on struck objects --------------------------------------------
// One small-arms hit as ballistics describes it to the bullet holes.
struct FXBULLETHIT {
  float hitEnergy;        // 0.5 weight speed^2; carried
  float size;             // half-size of the hole, metres
  OBJECT* object;         // the node that was hit
  uint32_t hitWord;       // carried
  int32_t penetrated;     // 1 when the round went through
  int32_t face;           // hit face of the node
  float direction[3];     // unit flight direction
  int32_t isTracer;       // carried
  int32_t kind;           // ammunition kind; 8 is a knife
  FLOAT64VECTOR position; // world position of the hit
  double velocity[3];     // carried
  vehVehicle* vehicle;    // the vehicle whose model was hit, or null
};
// Presses a hole (or a water splash, or a knife's sound only); 1 handled, 0 no record or no decal.
int fxBulletStart(const FXBULLETHIT* hit);
// The busy holes and scorch marks (tests and diagnostics).
int fxBulletCount();
int fxScorchCount();
// "genericbullethit" against the flight direction; 1.
int fxBulletHitEffect(const FLOAT64VECTOR* position, double vx, double vy, double vz);
// The ground surface's impact sound of a texture: 0 started, 1 no sound, 2 no free source.
int fxBulletSurfaceSound(const FLOAT64VECTOR* position, const char* texture);
// A surface row's impact sound scaled by energy; 0 for an unknown row, else 1.
int fxSurfaceImpactSound(const FLOAT64VECTOR* position, float energy, const char* surface);
// Scorch marks, numbered 1..128; setters ignore other numbers. Alloc, the setters, then Start.
int fxScorchAlloc();
void fxScorchSetEnergySize(int mark, float value);
void fxScorchSetSize(int mark, float value);
void fxScorchSetDirection(int mark, float x, float y, float z);
void fxScorchSetPosition(int mark, double x, double y, double z);
void fxScorchAttachObject(int mark, OBJECT* object);
void fxScorchSetVehicle(int mark, vehVehicle* vehicle);
void fxScorchSetHitVehicle(int mark, vehVehicle* vehicle);
void fxScorchSetStartTime(int mark, float ms);
// Places the mark, or frees it when it cannot be placed.
void fxScorchStart(int mark);
// 1 while the mark is placed.
int fxScorchIsActive(int mark);

// ---- particle streams: trails and jets (ids 1..512) ----------------------------------------------
// How a stream's sprites look and live: drag, alpha and size keys, key-time offsets from each
// sprite's birth (ms), atlas cell, spin range (rad/s), spread factor (1 +- spread on times and
// spacing or speed) and sprite flags.
struct FXSTREAMLOOK {
  float drag;
  float alpha[4];
  float size[4];
  int32_t t1, t2, t3;
  int32_t cell;
  float spin;
  float spread;
  uint32_t flags;
};
// A trail behind an object's attachment point (offset in its frame): a sprite every spacing metres
// (jitter metres apart), a puff per idle interval while it rests; 1 and the id, or 0.
int fxStreamTrailOnObject(int* id, OBJECT* object, const float offset[3], const FXSTREAMLOOK* look, float spacing,
                          float jitter, float idleSeconds);
// The same behind a live round.
int fxStreamTrailOnBody(int* id, weapAmmo* body, const FXSTREAMLOOK* look, float spacing, float jitter,
                        float idleSeconds);
// A jet out of a DOF node's joint, placed by the carrier node: rate sprites a second at speed m/s
// inside a cone (degrees) around the joint's axis; 1 and the id, or 0.
int fxStreamAttach(int* id, OBJECT* dofNode, OBJECT* carrier, float speed, const FXSTREAMLOOK* look, float rate,
                   float coneDegrees);
// Ends a stream; an id that no longer names a running stream (or below 1) does nothing; 1.
int fxStreamKill(int id);

// ---- helpers shared by the effect families ---------------------------------------------------
// (x - origin x, y - origin y, origin z - z) as floats.
void fxWorldToRender(piVECTOR* out, const FLOAT64VECTOR* world);
// Back from render coordinates to the world.
void fxRenderToWorld(FLOAT64VECTOR* out, const piVECTOR* render);
// An attachment point's object-local offset placed by a matrix, in world coordinates; nothing when
// either is null.
void fxLocalToWorld(const float offset[3], const piMATRIX* matrix, FLOAT64VECTOR* out);
// An attachment point's direction turned by a matrix's rotation; nothing when either is null.
void fxRotateVector(const float direction[3], const piMATRIX* matrix, piVECTOR* out);
// Squared distance from a render-space point to the camera.
float fxDistanceSqToCamera(const piVECTOR* p);
// The camera position and its right, up and forward axes in render coordinates.
void fxCameraFrame(float position[3], float right[3], float up[3], float forward[3]);
// The first plain node (no DOF, LOD or group kind) along the first-child chain, or null.
OBJECT* fxResolveObject(OBJECT* object);
// Copies a matrix into a node tree along first children, siblings and LOD chains.
void fxSetTreeMatrix(OBJECT* object, const piMATRIX* matrix);
// The velocity of a vehicle's physics model, or the one its record holds; 0, or -1 for null.
int fxGetVehicleVelocity(const vehVehicle* vehicle, double out[3]);
// The ground (or first more-than-half-opaque object) below a render point, 1 m under it;
// out is left unchanged when nothing is hit.
void fxGroundPoint(const piVECTOR* p, FLOAT64VECTOR* out);
// Whole-degree cosine and sine: i >= 360 reads entry 0, i < 0 entry 359.
float fxCos(int degrees);
float fxSin(int degrees);
// Random atlas cells: smoke 0..4, fire 9..13, glow 14..18.
int fxRandomSmokeCell();
int fxRandomFireCell();
int fxRandomGlowCell();
// Piecewise-linear key values over the key times T0..T3 at the game clock.
void fxInterpFloatKeys(const float times[4], const float keys[4], float* out);
void fxInterpVec3Keys(const float times[4], const float keys[4][3], float out[3]);
void fxInterpColorRGB(const float times[4], const float keys[4][4], float out[4]);
void fxInterpColorAlpha(const float times[4], const float keys[4][4], float out[4]);
// Each corner (x, y, z) becomes (x m0 + y m1, x m4 + y m5, 0).
void fxRotateCorners(float corners[4][3], const piMATRIX* m);
// Scales a velocity by exp(-drag x elapsed seconds since last).
void fxDampVelocity(float v[3], float drag, float last);
// Moves a position by a velocity over the time since last; flag 0x1 sinks, 0x400 lifts.
void fxIntegrate(float v[3], FLOAT64VECTOR* pos, float last, uint32_t flags);
// Makes the fx atlas texture current on stage 0.
int fxBindAtlasTexture();
// The scene light colour (r, g, b, a) of the last draw.
const float* fxGetSceneLight();
// The billboard matrix of the last update.
const piMATRIX* fxGetBillboardMatrix();

// ---- sprites ---------------------------------------------------------------------------------
struct FXSPRITELIST;
// The manager's sprite list.
FXSPRITELIST* fxGetSpriteList();
// Adds a sprite with its whole life; 0 for a null position or a NaN velocity, else 1 (also when
// the list has no room and the sprite is dropped). rotation: null or (angle, spin, unused).
int fxSpriteListAdd(FXSPRITELIST* list, const FLOAT64VECTOR* position, const float* velocity,
                    float drag, float a0, float a1, float a2, float a3, float s0, float s1, float s2,
                    float s3, int t0, int t1, int t2, int t3, int cell, const float* rotation,
                    uint32_t flags, OBJECT* object);
// Fills the free list and loads "sprites1.bmp"; 0 when a texture handle is invalid.
int fxSpriteListInit(FXSPRITELIST* list);
// One step of every busy sprite; 1.
int fxSpriteListUpdate(FXSPRITELIST* list);
// Releases the sprites attached to an object; 1.
int fxSpriteListKillByObject(FXSPRITELIST* list, OBJECT* object);
// Releases the textures and every busy sprite; 1.
int fxSpriteListShutdown(FXSPRITELIST* list);
// Busy sprites of the list.
int fxSpriteListCount(const FXSPRITELIST* list);
// The texture rectangle of a sprite cell (left, right, bottom, top).
void fxSpriteCellRect(int cell, float* uLeft, float* uRight, float* vBottom, float* vTop);
// Draws the sprites of pass 0 (world) or 1 (cockpit); 0 when a draw call failed.
int fxSpriteListDraw(FXSPRITELIST* list, int pass);

// ---- effect materials and the fx atlas ------------------------------------------------------
// Builds the trigonometric tables, loads "fx\\fx.bmp", "fx\\fx.uv" and
// "fx/xml/materialprops.xml"; 0 when the atlas texture or its rectangles are missing.
int fxLoadMaterials();
void fxFreeMaterials();
// Copies atlas rectangle i (u1, v1, u2, v2) when it was read; otherwise out is untouched.
void fxGetAtlasRect(float out[4], int i);
// Rectangles read from "fx\\fx.uv".
int fxGetAtlasRectCount();
// One of the material's three sounds at random (empty when not given); 1 found, 0 not.
int fxMaterialGetSound(const char* name, const char** sound, float* minVolume, float* maxVolumeEnergy);
// The material's impact effect name, or null when unknown or empty.
const char* fxMaterialGetEffectName(const char* name);
// The material's impact kind, or -1 for an unknown or null name.
int fxMaterialGetBulletType(const char* name);

// ---- gun flashes and explosions by energy -------------------------------------------------------
int fxBigGunFlash(const FLOAT64VECTOR* position, const float direction[3]);
int fxTankGunFlash(const FLOAT64VECTOR* position, const float direction[3]);
// The named land or water explosion effect of a blast energy (J).
const char* fxCannonExplosionName(double energy);
const char* fxWaterExplosionName(double energy);
int fxCannonExplosion(const FLOAT64VECTOR* position, double energy);
int fxWaterExplosion(const FLOAT64VECTOR* position, double energy);
// A bright additive flash quad (tracers, sparks, glowing fragments); 0 when no quad is free.
int fxExplosionFlash(const FLOAT64VECTOR* position, const float velocity[3], float extent, float life,
                     uint32_t flags, int stretch, int longStretch, float drag);

// ---- the explosion builder's sprite bursts ------------------------------------------------------
// The hit burst on a vehicle or object: flash, fire, smoke and dust layers whose cells the ground
// surface table gives for the surface name (direction and face normal in the object's frame);
// 0 without object.
int fxExplosionEffect(const FLOAT64VECTOR* position, double energy, const float* direction, OBJECT* object,
                      int face, const char* surface);
// The generic explosion burst of a blast energy (J): a flash, fire and dust puffs; 1.
int fxExplosionBurst(const FLOAT64VECTOR* position, double energy);
// The muzzle blast of a fired round at P moving from Q along V, with a smoke puff when smoke is 1;
// 0 before the effects started.
int fxMuzzleBlast(const FLOAT64VECTOR* P, const FLOAT64VECTOR* Q, const double V[3], float blast, int startTime,
                  OBJECT* object, int smoke);
// "sounds\\explosion.wav" at a world point with a lasting flash and ten sparks; 0 before the
// effects started or when no stream record is free.
int fxExplosionWithSound(double x, double y, double z);
// A shell's fireball with sparks and embers; 1.
int fxShellBurst(const FLOAT64VECTOR* position, double energy, const float velocity[3], OBJECT* object);

// ---- explosion-and-fire slots (1..128; setters ignore other slots) --------------------------
// Takes a slot (the oldest busy one when none is free); -1 when none can be had.
int fxHitAlloc();
void fxHitSetEnergy(int slot, double joules);
void fxHitSetPosition(int slot, double x, double y, double z);
void fxHitSetDirection(int slot, float x, float y, float z);
void fxHitSetVelocity(int slot, float x, float y, float z);
// The ammunition kind: 1 grenade, 2 airburst, 3 bomb, 7 nuke, 9 mortar, others the default.
void fxHitSetType(int slot, int kind);
// 1 detonation, 2 on impact, 3 aircraft crash, 4 placed charge.
void fxHitSetMode(int slot, int mode);
// 1 when the blast is in water.
void fxHitSetTargetKind(int slot, int water);
void fxHitSetStartTime(int slot, float ms);
void fxHitSetVehicle(int slot, vehVehicle* vehicle);
void fxHitSetRound(int slot, weapAmmo* round);
// Starts the blast: its effect, light, shock ring and camera shake.
void fxHitStart(int slot);

// ---- effect lights (slots 1..16; setters ignore other slots) --------------------------------
int fxLightsInit();
void fxLightsShutdown();
void fxLightsUpdate();
int fxLightDraw(int slot0);
int fxLightAlloc();
void fxLightSetKind(int slot, int kind);
void fxLightSetFlags(int slot, uint32_t bits);
void fxLightSetPosition(int slot, double x, double y, double z);
void fxLightSetAttenuationKeys(int slot, float k0, float k1, float k2, float k3);
void fxLightSetKeyTime0(int slot, float ms);
void fxLightSetKeyTime1(int slot, float ms);
void fxLightSetKeyTime2(int slot, float ms);
void fxLightSetKeyTime3(int slot, float ms);
void fxLightSetColor(int slot, float r, float g, float b);
void fxLightSetColorKey1(int slot, float r, float g, float b);
void fxLightSetColorKey2(int slot, float r, float g, float b);
void fxLightSetColorKey3(int slot, float r, float g, float b);
void fxLightSetAlphaKeys(int slot, float a0, float a1, float a2, float a3);
void fxLightStart(int slot);
// A white muzzle light for 150 ms; 0 when no slot can be had.
int fxMuzzleLight(const FLOAT64VECTOR* position, const float direction[3]);

// Per-frame effects update; 1.
int fxUpdate();
// Per-frame mirror effect update.
void fxMirrorUpdate();
// Draws the ground clutter.
void fxDrawClutter();
// Draws the sprite particles of pass 0 (world) or 1 (cockpit).
void fxDrawSpritePass(int pass);
// Per frame: ends finished interface sounds and runs their script callbacks.
void uiSoundUpdate();

// Starts a named effect at a world position and direction for a duration in ms (0: the effect's
// own, -1 endless); its instance id, or 0 when it cannot start.
int fxSpawnEffect(const char* name, const FLOAT64VECTOR* position, const piVECTOR* direction,
                  int durationMs);
// Starts a named effect whose emitters follow an object; its instance id, or 0 when it cannot start.
int fxSpawnEffectAttached(const char* name, const FLOAT64VECTOR* position, OBJECT* object,
                          const piVECTOR* direction, int durationMs);
// Starts a named effect at a live round's position whose emitters follow the round (and end
// when it finishes or is freed); its instance id, or 0 without the effect or the round.
int fxSpawnEffectOnBody(const char* name, weapAmmo* body, const piVECTOR* direction, int durationMs);
// Ends every running emitter of an effect instance.
void fxKillEffect(int id);

// Sound slots: a free 3-D sound slot (1..128), or -1 when sound is off or none is free.
int fxSoundAlloc();
typedef void (*FXSOUNDCALLBACK)(void* data);
struct FXSOUND;
typedef void (*FXSOUNDFRAMECALLBACK)(FXSOUND* source);
struct weapAmmo;
// File name of the slot's sound (at most 63 characters).
void fxSoundSetName(int slot, const char* fileName);
void fxSoundSetPosition(int slot, double x, double y, double z);
// Voice-stealing class 1..8.
void fxSoundSetPriority(int slot, int priority);
// Play mode: 200 once, 201 loop, 202 and 203 the same in the second volume group; returns 1 for
// the second group.
int fxSoundSetPlayMode(int slot, int mode);
void fxSoundSetVolume(int slot, float volume);
// The volume clamped to 0..1, applied at the next update.
void fxSoundSetVolumeClamped(int slot, float volume);
// The slot's volume; 0 for an invalid slot.
float fxSoundGetVolume(int slot);
void fxSoundSetPitch(int slot, float pitch);
// The pitch clamped to 0..1, pushed to a playing voice at once when it changed.
void fxSoundSetPitchClamped(int slot, float pitch);
// -101 fixed world position, -102 relative to the listener, -103 following an object, -104
// following a live round.
void fxSoundSetPositionMode(int slot, int mode);
void fxSoundSetMaxDistance(int slot, float metres);
void fxSoundSetRefDistance(int slot, float metres);
// ORs flag bits into the slot (1 loud, 2 start at once, 4 no trail sound, 8 outside the first
// volume group).
void fxSoundSetFlags(int slot, int bits);
// Play-time limit in ms for looping sounds (0: none).
void fxSoundSetMaxPlayTime(int slot, int ms);
// Limits the play time to the time since the start (at least 1 ms).
void fxSoundLimitToElapsed(int slot);
// Called with the callback data when the slot is released.
void fxSoundSetEndCallback(int slot, FXSOUNDCALLBACK callback);
void fxSoundSetCallbackData(int slot, void* data);
// Called with the source at the start of each of its updates.
void fxSoundSetFrameCallback(int slot, FXSOUNDFRAMECALLBACK callback);
// The object a slot in position mode -103 follows; false when the object is not live.
bool fxSoundAttachObject(int slot, OBJECT* object);
// The live round a slot in position mode -104 follows.
void fxSoundSetMovingBody(int slot, weapAmmo* round);
// Game time (ms) the slot's sound counts as started at.
void fxSoundSetStartTime(int slot, int ms);
// Non-zero when the sound started or waits for its distance delay; the slot is freed on failure.
int fxSoundStart(int slot);
// Stops and releases a slot (its end callback runs).
void fxSoundStop(int slot);

// ---- needed by the vehicle physics model ----
// The slot's volume clamped to 0..1, and its pitch clamped to the playable range.
void fxSoundSetVolumeClamped(int slot, float volume);
void fxSoundSetPitchClamped(int slot, float pitch);

void fxSoundRelease(int slot);
// One-shot sounds at a world position or on an object (priority class, distances in metres).
void fxSoundPlayAt(const char* fileName, float refDistance, float maxDistance, int priority, double x,
                   double y, double z);
void fxSoundPlayOnObject(const char* fileName, int priority, float refDistance, float maxDistance, double x,
                         double y, double z, OBJECT* object);
// A looping sound that follows an object (the scene's record): its slot, or 0 when it does not start.
int fxSoundStartFollowing(const OB_OBJECT_SOUND& sound);
// A loud sound played once, in the second volume group, at a fixed world position (z down).
void fxSoundPlayLoudAt(const char* fileName, int priority, float refDistance, float maxDistance,
                       const FLOAT64VECTOR& at);
// Sound-source start-up (1), per-frame update (0 with sound off, else 1) and stop of every source.
int fxSoundInit();
int fxSoundUpdate();
void fxSoundStopAll();
// The busy sources (diagnostics).
int fxSoundBusyCount();
// Releases every source attached to an object that is going away.
void fxSoundKillByObject(OBJECT* object);
// Releases the slot held in a round's soundSlot field (the field keeps its value).
void fxSoundReleaseRoundSound(weapAmmo* round);
// Releases the vehicle's engine sources (8 engines x 4) and marks each entry -1; 0 for null, else 1.
int fxSoundReleaseVehicleSounds(vehVehicle* vehicle);
// The two volume groups' factors, clamped to 0..1.
void fxSoundSetGroup1Volume(float volume);
void fxSoundSetGroup2Volume(float volume);
// Silences the sources while the local player sits at that crew position (0..15).
void fxSoundMuteCrewPosition(int position);
void fxSoundUnmuteCrewPosition(int position);

// Ambience: occasional background sounds around the viewer by region and time of day.
int fxAmbienceInit();
void fxAmbienceUpdate();
// 1 holds the ambience off (loud sounds, death); 0 releases the hold.
void fxAmbienceHold(int hold);
void fxAmbienceOff();
void fxAmbienceRestore();
void fxAmbienceShutdown();

// Interface sounds: 16 pooled slots of sounds at the listener.
void uiSoundInit();
// Plays a file once (or looping when playOnce is 0) at a volume; the script text (at most 31
// characters, may be null) runs when the sound ends. The slot 1..16, or -1.
int uiPlaySound(const char* fileName, int playOnce, double volume, const char* script);
// The same without a script, played once when `once` is non-zero.
int uiPlaySound(const char* file, unsigned once, float volume);
void uiSetSoundVolume(int slot, double volume);
// Stops a slot's sound; its script runs at the next update only when keepScript is set.
void uiStopSound(int slot, int keepScript);
// Fills the effects' part of the game's network handlers (client/nethandlers.h); part of the start-up.
void fxRegisterClientHandlers();
// A tracked smoke grenade's smoke for the `remainingMs` left of its lifetime, a pop when the
// grenade is fresh and a fizz looping until the end: sets its effectId and sound slots.
class SmokeGrenadeSTO;
void fxSmokeGrenadeStart(SmokeGrenadeSTO& grenade, int32_t remainingMs);
// Ends the smoke (effectId 0) and has the sounds stop at once; with `detach` their end no longer
// reaches the grenade (it is going away).
void fxSmokeGrenadeStop(SmokeGrenadeSTO& grenade, bool detach);
