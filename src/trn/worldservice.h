// The terrain's world service (WORLD_SERVICE).
#pragma once

#include <cstdint>

#include "app/core/servicelist.h"
#include "ob/sceneservice.h"
#include "ogl/pi.h"
#include "ogl/worldpos.h"

struct COLLISION_HIT;
struct PARSE_HANDLER;
struct TreeCellIndex;  // handle: the trees' cell index, handed back to the sky
struct trnCDTerrainObject;
struct WEAPON_SPEC;

// What the terrain asks of the modules above it: of what lives in its world and of the sky's layer,
// which starts and stops with it (the frame loop runs the sky's update after the terrain's and
// draws its radial clutter after the ground). Its objects' looping sounds, the water's textures and
// the player's vehicle model's lists come from the scene service. The shell installs it once at
// start-up (startupInstallWorldHooks), before the world list is read. Until it is installed the
// neutral service answers: the world list not read, nothing loaded, started (and it succeeds),
// shown, played, made or found.
// Its entries in order, each ENTRY(return type, name, (parameters)) (app/core/servicelist.h).
#define WORLD_SERVICE_ENTRIES(ENTRY)                                                                             \
  /* Reads the world list file, running the world-script commands; the parser's result (0: not read). */         \
  ENTRY(int, readWorldList, (const char* file, const PARSE_HANDLER* commands))                                   \
  /* The damage threshold of the world list's building row of that model name; 0 when there is none. */          \
  ENTRY(int, buildingValue, (const char* name))                                                                  \
  /* Loads the sounds of the list in that file; 0 when it cannot be read. */                                     \
  ENTRY(int, loadSoundCache, (const char* file))                                                                 \
  /* The animated soldiers' tables go with the world. */                                                         \
  ENTRY(void, animationsShutdown, ())                                                                            \
  /* A named effect at a world position (z down), following an object unless it is null: its instance id, or 0   \
     when it does not start. Ends an effect instance. */                                                         \
  ENTRY(int, spawnEffect, (const char* name, const FLOAT64VECTOR* position, OBJECT* object,                      \
      const piVECTOR* direction, int durationMs))                                                                \
  ENTRY(void, killEffect, (int id))                                                                              \
  /* A loud sound played once at a world position (z down). */                                                   \
  ENTRY(void, playSoundAt, (const char* file, int priority, float refDistance, float maxDistance,                \
      const FLOAT64VECTOR& position))                                                                            \
  /* The emplacement's gun destroyed and its pointer cleared; then, when `made`, made again from the record and  \
     marked by its side and damage state. */                                                                     \
  ENTRY(void, placeGun, (trnCDTerrainObject* record, bool made))                                                 \
  /* The player's vehicle model forgets a record that changed or went. */                                        \
  ENTRY(void, objectChanged, (trnCDTerrainObject* record))                                                       \
  /* Appends the hits of a segment with the vehicles' models (see weapSegmentHitVehicles). */                    \
  ENTRY(int, segmentHitVehicles, (COLLISION_HIT** cursor, int* freeCount, const float* start, const float* end,  \
      double startTime, double endTime, int includeOwn, int onlyOwn, const double origin[3], int hitboxOnly,     \
      int excludeSide))                                                                                          \
  /* The fixed camera moves with the world origin. */                                                            \
  ENTRY(void, shiftFixedCamera, (float x, float y, float z))                                                     \
  /* The weapons a spawn point offers (see weapSpawnWeapons). */                                                 \
  ENTRY(int, spawnWeapons, (const char* name, bool isClass, WEAPON_SPEC* out, int max))                          \
  /* The sky's layer at the terrain's start: the light, fog and cloud files, the grass and the trees (false:     \
     the terrain does not start); after the terrain's window, the dome, the water's textures and the radial      \
     clutter (false: the terrain does not start). All of it freed with the terrain. */                           \
  ENTRY(bool, startVegetation, ())                                                                               \
  ENTRY(bool, startSkyLayer, ())                                                                                 \
  ENTRY(void, shutdownSky, ())                                                                                   \
  /* A water piece of the ground drawn; the draw pass the next pieces belong to. */                              \
  ENTRY(void, drawWaterPiece, (OBJECT* object))                                                                  \
  ENTRY(void, setWaterPass, (int pass))                                                                          \
  /* Placed objects: a grass-marked node; a cloud placed and removed; the trees' index of a cell, a forest       \
     planted on an object (kinds: element 0 the count, then listLength kinds), whether a kind has collision      \
     shapes, one tree owned by its placeholder (its id); the trees' segment test (see treesTestSegment). */      \
  ENTRY(void, grassAddObject, (OBJECT* node))                                                                    \
  ENTRY(void, cloudAdded, (OBJECT* object))                                                                      \
  ENTRY(void, cloudRemoved, (OBJECT* object))                                                                    \
  ENTRY(TreeCellIndex*, treeCellIndex, (int cellX, int cellY))                                                   \
  ENTRY(void, plantForest, (OBJECT* forest, const int32_t* kinds, int listLength))                               \
  ENTRY(bool, treeKindHasCollision, (int kind))                                                                  \
  ENTRY(uint32_t, addTree, (OBJECT* owner, int kind, TreeCellIndex* cell, double position[3]))                   \
  ENTRY(bool, treeSegment, (OBJECT* forest, uint32_t id, const float start[3], const float end[3], float hit[3], \
      float* t, int* piece))

struct WORLD_SERVICE {
  WORLD_SERVICE_ENTRIES(SERVICE_MEMBER)
};
// Null puts back the neutral service. A table is kept by address: it must outlive its use.
void worldServiceInstall(const WORLD_SERVICE* service);
// The installed service (the neutral one when none is).
const WORLD_SERVICE& worldService();
