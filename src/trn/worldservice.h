// The terrain's world service (WORLD_SERVICE).
#pragma once

#include <cstdint>

#include "ob/sceneservice.h"
#include "ogl/pi.h"
#include "ogl/worldpos.h"

struct COLLISION_HIT;
struct PARSE_HANDLER;
struct TreeCellIndex;
struct trnCDTerrainObject;
struct WEAPON_SPEC;

// The terrain's world service: what the terrain asks of the modules above it. Of what lives in its
// world: the sound cache the world list names, buildings' smoke, explosions and sirens (fx); the
// soldiers' animation tables that go with the world (the animation layer); the guns of
// emplacements (veh); the player's vehicle model's memory of terrain objects (pers, ml); the vehicles a segment hits and the weapons a spawn point offers (weap); the fixed camera
// moved with the world origin (pers). Of the world list the shell reads: its rows and building
// thresholds. Of the sky's layer (sky), which starts, runs and stops with the terrain: its files,
// grass, trees, dome, water and radial clutter, the placed objects' grass, trees and clouds, tree
// collision and the water pieces and clutter drawn with the ground.
// The shell installs it once at start-up (startupInstallWorldHooks), before the world list is read.
// The looping sounds of the terrain's objects, the water's textures and the player's vehicle
// model's lists of nearby terrain objects come from the world objects' scene service
// (ob/sceneservice.h). Until it is installed the neutral service
// answers: the world list not read, nothing loaded, started (and it succeeds), shown, played,
// made or found, and the player has no vehicle model.
struct WORLD_SERVICE {
  // Reads the world list file, running the world-script commands; the parser's result (0: not read).
  int (*readWorldList)(const char* file, const PARSE_HANDLER* commands);
  // The damage threshold of the world list's building row of that model name; 0 when there is none.
  int (*buildingValue)(const char* name);
  // Loads the sounds of the list in that file; false when it cannot be read.
  bool (*loadSoundCache)(const char* file);
  // The animated soldiers' tables go with the world (they load when the first soldier's model is
  // made).
  void (*animationsShutdown)();

  // A named effect at a world position (z down), following an object unless it is null; its
  // instance id, or 0 when it does not start. Ends an effect instance.
  int (*spawnEffect)(const char* name, const FLOAT64VECTOR* position, OBJECT* object, const piVECTOR* direction,
                     int durationMs);
  void (*killEffect)(int id);
  // A loud sound played once at a world position (z down).
  void (*playSoundAt)(const char* file, int priority, float refDistance, float maxDistance,
                      const FLOAT64VECTOR& position);

  // The gun of an emplacement: the record's gun (if any) destroyed and its pointer cleared; then,
  // when `made`, a gun made again from the record and marked by its side and damage state.
  void (*placeGun)(trnCDTerrainObject* record, bool made);
  // The player's vehicle model forgets a record that changed or went (the model's lists of nearby
  // terrain objects come from the scene service).
  void (*objectChanged)(trnCDTerrainObject* record);
  // Appends the hits of a segment with the vehicles' models (see weapSegmentHitVehicles).
  int (*segmentHitVehicles)(COLLISION_HIT** cursor, int* freeCount, const float* start, const float* end,
                            double startTime, double endTime, int includeOwn, int onlyOwn, const double origin[3],
                            int hitboxOnly, int excludeSide);
  // The fixed camera moves with the world origin.
  void (*shiftFixedCamera)(float x, float y, float z);
  // The weapons a spawn point offers, the identities written (at most max): of a class's spawn
  // list (the class's category's when the name is no class) when `isClass`, else the one weapon of
  // that name (none when there is none).
  int (*spawnWeapons)(const char* name, bool isClass, WEAPON_SPEC* out, int max);

  // The sky's layer at the terrain's start, in the order the terrain runs them: the light, fog and
  // cloud files (a missing file keeps its defaults); the grass and then the trees (false: the
  // terrain does not start); after the terrain's window, the sky dome (the terrain goes on without
  // it), the water's textures (false: the terrain does not start) and the radial clutter.
  void (*loadLightFiles)();
  bool (*startVegetation)();
  bool (*startSkyLayer)();
  // Frees all of the above, sky first and trees last.
  void (*shutdownSky)();
  // Once a frame after the cell work: the light, the water's animation, the radial clutter and
  // one pending grass holder.
  void (*updateSky)();
  // A water piece of the ground drawn; the draw pass the next pieces belong to. The radial
  // clutter, drawn after the ground.
  void (*drawWaterPiece)(OBJECT* object);
  void (*setWaterPass)(int pass);
  void (*drawClutter)();

  // Placed objects: a grass-marked node; a cloud placed and removed; the trees' index of a cell, a
  // forest planted on an object (kinds: element 0 the count, then listLength kinds), whether a
  // kind has collision shapes, one tree owned by its placeholder (its id).
  void (*grassAddObject)(OBJECT* node);
  void (*cloudAdded)(OBJECT* object);
  void (*cloudRemoved)(OBJECT* object);
  TreeCellIndex* (*treeCellIndex)(int cellX, int cellY);
  void (*plantForest)(OBJECT* forest, const int32_t* kinds, int listLength);
  bool (*treeKindHasCollision)(int kind);
  uint32_t (*addTree)(OBJECT* owner, int kind, TreeCellIndex* cell, double position[3]);
  // A segment test (render coordinates, z down) against every tree of a forest owner, or without
  // one against the one owned tree of that id: true at the first hit, with the point and the
  // segment parameter (and for a forest the piece hit).
  bool (*treeSegment)(OBJECT* forest, uint32_t id, const float start[3], const float end[3], float hit[3], float* t,
                      int* piece);
};
// Null puts back the neutral service. A table is kept by address: it must outlive its use.
void worldServiceInstall(const WORLD_SERVICE* service);
// The installed service (the neutral one when none is).
const WORLD_SERVICE& worldService();
