// What the world objects need of the modules above them: the effects drawn among the sorted
// objects and told of a freed object, the soldier's corpse left by his object, the physics
// colliders freed with a record, the player's position and the interface's popup, and the
// looping sounds that follow an object. The shell fills the entries at start-up; an entry left
// empty draws, frees, plays or shows nothing (and the player has no position).
#pragma once

#include <cstdint>

struct OBJECT;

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

struct OB_WORLD_HOOKS {
  // The effects' decals and sorted effects; the particles farther than a depth (the cursor walks
  // them once per frame); the rest of them; the effect objects' models.
  void (*drawEffects)() = nullptr;
  void (*drawParticlesFrom)(float depth, int* cursor) = nullptr;
  void (*drawParticlesRest)(int* cursor) = nullptr;
  void (*drawEffectModels)() = nullptr;
  // The effects and sounds following an object end with it.
  void (*objectFreed)(OBJECT* object) = nullptr;
  // A soldier's object leaves his body behind as a corpse (or releases his models).
  void (*makeCorpse)(OBJECT* object) = nullptr;
  // The record's colliders leave the physics world.
  void (*freeColliders)(OBJECT* object) = nullptr;
  // The player's model position in metres; false without a model.
  bool (*playerPosition)(double out[3]) = nullptr;
  // Whether the game runs (not a menu).
  bool (*inGame)() = nullptr;
  // Shows the in-world popup with a text, or hides it (null), through that script event.
  void (*popupEvent)(int event, const char* text) = nullptr;
  // Starts a looping sound; its slot, or 0 when it does not start.
  int (*startObjectSound)(const OB_OBJECT_SOUND& sound) = nullptr;
  void (*stopSound)(int slot) = nullptr;
};
// The one table.
OB_WORLD_HOOKS& obWorldHooks();

// What the world objects ask of the terrain above them in the world layer: the world list read
// when the object store starts and dropped with it, the terrain's collision for a segment, the
// name of a strategic object. The terrain fills the table at start-up (trnInstallObjectHooks); an
// entry left empty reads nothing (and succeeds), hits nothing and finds no object.
struct DorvObjectId;

struct OB_TERRAIN_HOOKS {
  int (*loadWorld)(const char* worldList) = nullptr;
  void (*unloadWorld)() = nullptr;
  // The segment's first hit with the terrain and its objects (render coordinates, z down): end
  // moved to the hit point and the hit's bits, or 0 when nothing is hit.
  uint64_t (*intersectSegment)(const float* start, float* end) = nullptr;
  // The strategic object's name, or null when there is no such object.
  const char* (*stratObjectName)(const DorvObjectId* id) = nullptr;
};
// The one table.
OB_TERRAIN_HOOKS& obTerrainHooks();
