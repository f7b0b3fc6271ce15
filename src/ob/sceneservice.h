// The world objects' scene service (SCENE_SERVICE) and the looping sound record it plays.
#pragma once

#include <cstdint>

#include "app/core/servicelist.h"

struct OBJECT;
struct trnCDTerrainObject;  // handle: the terrain's collision objects, handed back to it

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

// What the object store and its drawing passes ask of the modules above them; the terrain and the
// sky use its player's model, sounds and water too. The shell installs it once at start-up
// (startupInstallWorldHooks), before the object store starts. Until it is installed the neutral
// service answers: nothing drawn, freed, played or shown, no water, no vehicle model.
// Its entries in order, each ENTRY(return type, name, (parameters)) (app/core/servicelist.h).
#define SCENE_SERVICE_ENTRIES(ENTRY)                                                                              \
  /* The frame loop's work with 1 before and 0 after a pass of kind 1 (unsorted world), 2 (sorted world), 3       \
     (unsorted cockpit) or 4 (sorted cockpit); 0 stops the frame's object drawing. */                             \
  ENTRY(int, drawPass, (int kind, int before))                                                                    \
  /* The effects' decals and sorted effects; the particles farther than a depth (the cursor walks them once per   \
     frame; depth 0 draws the rest); the effect objects' models. */                                               \
  ENTRY(int, drawEffects, ())                                                                                     \
  ENTRY(void, drawParticlesFrom, (float depth, int* cursor))                                                      \
  ENTRY(int, drawEffectModels, ())                                                                                \
  /* Whether a texture is water; a queued water record drawn; the animated bump pass over a water-textured        \
     record (begin sets it up, end restores the stages). Idle while no water loaded. */                           \
  ENTRY(bool, isWater, (int texture))                                                                             \
  ENTRY(void, drawWater, (OBJECT* record))                                                                        \
  ENTRY(int, waterBumpBegin, (OBJECT* record))                                                                    \
  ENTRY(int, waterBumpEnd, ())                                                                                    \
  /* A freed record: the effects and sounds following it end; a soldier leaves his corpse; its colliders leave    \
     the physics world. */                                                                                        \
  ENTRY(int, objectFreed, (OBJECT* object))                                                                       \
  ENTRY(void, makeCorpse, (OBJECT* object))                                                                       \
  ENTRY(void, freeColliders, (OBJECT* object))                                                                    \
  /* The trees (flags2 0x08000000) and grass holders (flags2 0x80000000) of a record the store hides or frees. */ \
  ENTRY(void, removeTrees, (OBJECT* record))                                                                      \
  ENTRY(void, removeGrass, (OBJECT* record))                                                                      \
  /* The player's vehicle model: its motion, false without a model; its nearest terrain objects or collision      \
     candidates with the list's length, null without a model. */                                                  \
  ENTRY(bool, playerMotion, (double position[3], double velocity[3], double acceleration[3]))                     \
  ENTRY(trnCDTerrainObject**, playerObjects, (bool nearest, int* length))                                         \
  /* Shows the in-world popup with a text, or hides it (null), through that script event. */                      \
  ENTRY(void, popupEvent, (int event, const char* text))                                                          \
  /* Starts a looping sound: its slot, or 0 when it does not start. Stops a slot. */                              \
  ENTRY(int, startObjectSound, (const OB_OBJECT_SOUND& sound))                                                    \
  ENTRY(void, stopSound, (int slot))                                                                              \
  /* The segment's first hit with the terrain and its objects (render coordinates, z down): end moved to the      \
     hit point and the hit's bits, or 0 when nothing is hit. */                                                   \
  ENTRY(uint64_t, intersectSegment, (const float* start, float* end))

struct SCENE_SERVICE {
  SCENE_SERVICE_ENTRIES(SERVICE_MEMBER)
};
// Null puts back the neutral service. A table is kept by address: it must outlive its use.
void sceneServiceInstall(const SCENE_SERVICE* service);
// The installed service (the neutral one when none is).
const SCENE_SERVICE& sceneService();
