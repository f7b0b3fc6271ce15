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
  // The animated soldiers' tables: false when they do not load.
  bool (*animationsInit)() = nullptr;
  void (*animationsShutdown)() = nullptr;
  void (*chatLine)(const char* text) = nullptr;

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
  // Whether the player has a vehicle model; its nearest terrain objects (closest first) or its
  // candidates, with the list's length (the list ends at the first null); null without a model.
  bool (*hasPlayerModel)() = nullptr;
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
