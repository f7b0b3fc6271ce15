// What the terrain's world needs of the modules above it: the sound cache the world list names
// (fx), the soldiers' animation tables that load and go with the world (gr2layer), a chat line for
// the player (ui); the buildings' smoke, explosions and sirens (fx), the guns of emplacements
// (veh), the player's vehicle model and its lists of nearby terrain objects (pers, ml), the
// vehicles a segment hits (weap), the fixed camera moved with the world origin (pers) and the
// weapons a spawn point offers (weap). Their owners fill the entries at start-up; an entry left
// empty loads nothing (and succeeds), shows, plays or makes nothing, finds nothing, and the
// player has no vehicle model.
#pragma once

#include <cstdint>

#include "ob/obhooks.h"
#include "ogl/pi.h"

struct COLLISION_HIT;
struct trnCDTerrainObject;
struct WEAPON_SPEC;

struct TRN_WORLD_HOOKS {
  // Loads the sounds of the list in that file; false when it cannot be read.
  bool (*loadSoundCache)(const char* file) = nullptr;
  // The animated soldiers' tables go with the world (they load when the first soldier's model is
  // made).
  void (*animationsShutdown)() = nullptr;

  // A named effect at a world position (z down), or following an object; its instance id, or 0
  // when it does not start. Ends an effect instance.
  int (*spawnEffect)(const char* name, const FLOAT64VECTOR* position, const piVECTOR* direction,
                     int durationMs) = nullptr;
  int (*spawnEffectAttached)(const char* name, const FLOAT64VECTOR* position, OBJECT* object,
                             const piVECTOR* direction, int durationMs) = nullptr;
  void (*killEffect)(int id) = nullptr;
  // A loud sound played once at a world position (z down).
  void (*playSoundAt)(const char* file, int priority, float refDistance, float maxDistance,
                      const FLOAT64VECTOR& position) = nullptr;
  // Starts a looping sound that follows an object; its slot, or 0. Stops a slot.
  int (*startObjectSound)(const OB_OBJECT_SOUND& sound) = nullptr;
  void (*stopSound)(int slot) = nullptr;

  // The gun of an emplacement: made from the record, destroyed (the pointer cleared), and marked
  // by the record's side and damage state.
  int (*createGun)(trnCDTerrainObject* record) = nullptr;
  int (*destroyGun)(void** gun) = nullptr;
  int (*setGunDisabled)(void* gun, int country, int state) = nullptr;
  // The player's vehicle model forgets a record that changed or went.
  void (*objectChanged)(trnCDTerrainObject* record) = nullptr;
  // The player's vehicle model's nearest terrain objects (closest first) or its candidates, with the
  // list's length (the list ends at the first null); null without a model.
  trnCDTerrainObject** (*playerObjects)(bool nearest, int* length) = nullptr;
  // Appends the hits of a segment with the vehicles' models (see weapSegmentHitVehicles).
  int (*segmentHitVehicles)(COLLISION_HIT** cursor, int* freeCount, const float* start, const float* end,
                            double startTime, double endTime, int includeOwn, int onlyOwn,
                            const double origin[3], int hitboxOnly, int excludeSide) = nullptr;
  // The fixed camera moves with the world origin.
  void (*shiftFixedCamera)(float x, float y, float z) = nullptr;
  // The weapons of a class's spawn list (the class's category's when the name is no class): the
  // identities written (at most max). A weapon by name: false
  // when there is none.
  int (*classSpawnList)(const char* className, WEAPON_SPEC* out, int max) = nullptr;
  bool (*weaponNamed)(const char* name, WEAPON_SPEC* out) = nullptr;
};
// The one table.
TRN_WORLD_HOOKS& trnWorldHooks();

// What the terrain drives of the sky's layer above it (sky): the light, fog and cloud files, the
// grass, the trees, the sky dome, the water and the radial clutter start, run and stop with the
// terrain; the placed objects hand their grass, trees and clouds over; collision asks the trees;
// the ground's draw asks which textures are water and draws them. The sky fills the table at
// start-up (skyInstallTerrainHooks); an entry left empty starts (and succeeds), draws and finds
// nothing, and no texture is water.
struct TreeCellIndex;

struct TRN_SKY_HOOKS {
  // Start-up, in the order the terrain runs them: the light, fog and cloud files (a missing file
  // keeps its defaults); the grass; the trees; the sky dome (false: the terrain goes on without
  // it); the water's textures (false: the terrain does not start); the radial clutter.
  void (*loadLightFiles)() = nullptr;
  void (*grassInit)() = nullptr;
  bool (*treesInit)() = nullptr;
  bool (*skyInit)() = nullptr;
  bool (*waterInit)() = nullptr;
  void (*clutterInit)() = nullptr;
  // Frees all of the above, sky first and trees last.
  void (*shutdown)() = nullptr;
  // Once a frame after the cell work: the light, the water's animation, the radial clutter and
  // one pending grass holder.
  void (*update)() = nullptr;

  // Water: whether a ground texture is water; a queued water object, its bump pass; a water
  // piece of the ground; the draw pass the next pieces belong to.
  bool (*isWaterMaterial)(int texture) = nullptr;
  void (*drawWaterObject)(OBJECT* object) = nullptr;
  int (*setupWaterBumpPass)(OBJECT* object) = nullptr;
  int (*endWaterBumpPass)() = nullptr;
  void (*drawWaterPiece)(OBJECT* object) = nullptr;
  void (*setWaterPass)(int pass) = nullptr;
  // The radial clutter, drawn after the ground.
  void (*drawClutter)() = nullptr;

  // Placed objects: a grass-marked node; a cloud placed and removed; the trees' index of a cell, a
  // forest planted on an object (kinds: element 0 the count, then listLength kinds), whether a
  // kind has collision shapes, one tree owned by its placeholder (its id).
  void (*grassAddObject)(OBJECT* node) = nullptr;
  void (*cloudAdded)(OBJECT* object) = nullptr;
  void (*cloudRemoved)(OBJECT* object) = nullptr;
  TreeCellIndex* (*treeCellIndex)(int cellX, int cellY) = nullptr;
  void (*plantForest)(OBJECT* forest, const int32_t* kinds, int listLength) = nullptr;
  bool (*treeKindHasCollision)(int kind) = nullptr;
  uint32_t (*addTree)(OBJECT* owner, int kind, TreeCellIndex* cell, double position[3]) = nullptr;

  // Segment tests against one owned tree and against every tree of an owner (render
  // coordinates, z down): true at the first hit, with the point and the segment parameter.
  bool (*treeSegment)(uint32_t id, const float start[3], const float end[3], float hit[3], float* t) = nullptr;
  bool (*forestSegment)(OBJECT* owner, const float start[3], const float end[3], float hit[3], float* t,
                        int* counter) = nullptr;
};
// The one table.
TRN_SKY_HOOKS& trnSkyHooks();
