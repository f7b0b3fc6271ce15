// The world objects' scene service (SCENE_SERVICE) and the looping sound record it plays.
#pragma once

#include <cstdint>

struct OBJECT;
struct DorvObjectId;
struct trnCDTerrainObject;

// A looping sound that follows an object from a point of it.
struct OB_OBJECT_SOUND {
  const char* file = nullptr;  // the sound file
  OBJECT* object = nullptr;    // the object it follows
  float position[3] = {0, 0, 0};
  int priority = 1;            // voice-stealing class 1..8
  float refDistance = 1;       // metres
  float maxDistance = 1;
  int startTime = 0;           // game time (ms) it counts as started at
  void (*ended)(void* data) = nullptr;  // called with endData when its slot is released
  void* endData = nullptr;
};
// The looping sound of a file that follows an object from its centre.
OB_OBJECT_SOUND obObjectSound(OBJECT* object, const char* file, int priority, float refDistance,
                              float maxDistance, int startTime, void (*ended)(void* data), void* endData);

// The world objects' scene service: what the object store and its drawing passes ask of the
// modules above them. The frame loop's work before and after each pass (app); the effects drawn
// among the sorted objects and told of a freed object, a flag's looping sound (fx); a soldier's
// corpse (the animation layer); a record's colliders (weap); the player's vehicle model's motion and
// nearby terrain objects, which the terrain and the sky ask too (pers, ml);
// the in-world popup (ui); the trees and grass that let go of an object
// the store hides or frees, and the water's textures, draw and bump pass (sky); the world list read
// and dropped with the store, a segment's hit and a strategic object's name (trn).
// The shell installs it once at start-up (startupInstallWorldHooks), before the object store
// starts. The parts that run only for a while answer as idle outside it: the frame loop's passes
// do nothing before it starts, no texture is water while the water is not loaded, and the trees
// and grass hold nothing while they are stopped. Until it is installed the neutral service
// answers: nothing drawn, freed, played or shown, no water, no vehicle model, an empty world list.
struct SCENE_SERVICE {
  // Called with 1 before and 0 after a pass of kind 1 (unsorted world), 2 (sorted world),
  // 3 (unsorted cockpit) or 4 (sorted cockpit); 0 stops the frame's object drawing.
  int (*drawPass)(int kind, int before);
  // The effects' decals and sorted effects; the particles farther than a depth (the cursor walks
  // them once per frame); the rest of them; the effect objects' models.
  void (*drawEffects)();
  void (*drawParticlesFrom)(float depth, int* cursor);
  void (*drawParticlesRest)(int* cursor);
  void (*drawEffectModels)();
  // Whether a texture is water (multitexture records with one are filed into the water pass); a
  // queued water record drawn; the animated bump pass over a water-textured record (begin sets it
  // up for the record, end restores the stages).
  bool (*isWater)(int texture);
  void (*drawWater)(OBJECT* record);
  int (*waterBumpBegin)(OBJECT* record);
  int (*waterBumpEnd)();

  // The effects and sounds following an object end with it.
  void (*objectFreed)(OBJECT* object);
  // A soldier's object leaves his body behind as a corpse (or releases his models).
  void (*makeCorpse)(OBJECT* object);
  // The record's colliders leave the physics world.
  void (*freeColliders)(OBJECT* object);
  // The trees planted on a record (flags2 bit 0x08000000) and the grass holders of one (flags2 bit
  // 0x80000000) go when the store hides or frees it.
  void (*removeTrees)(OBJECT* record);
  void (*removeGrass)(OBJECT* record);

  // The player's vehicle model: its world position (metres), velocity and acceleration, false
  // without a model; its nearest terrain objects (closest first) or its collision candidates, with
  // the list's length (the list ends at the first null), null without a model.
  bool (*playerMotion)(double position[3], double velocity[3], double acceleration[3]);
  trnCDTerrainObject** (*playerObjects)(bool nearest, int* length);
  // Shows the in-world popup with a text, or hides it (null), through that script event.
  void (*popupEvent)(int event, const char* text);
  // Starts a looping sound; its slot, or 0 when it does not start. Stops a slot.
  int (*startObjectSound)(const OB_OBJECT_SOUND& sound);
  void (*stopSound)(int slot);

  // The world list read when the store starts (its result, 1 when read) and dropped with it.
  int (*loadWorld)(const char* worldList);
  void (*unloadWorld)();
  // The segment's first hit with the terrain and its objects (render coordinates, z down): end
  // moved to the hit point and the hit's bits, or 0 when nothing is hit.
  uint64_t (*intersectSegment)(const float* start, float* end);
  // The strategic object's name, or null when there is no such object.
  const char* (*stratObjectName)(const DorvObjectId* id);
};
// Null puts back the neutral service. A table is kept by address: it must outlive its use.
void sceneServiceInstall(const SCENE_SERVICE* service);
// The installed service (the neutral one when none is).
const SCENE_SERVICE& sceneService();
