// Inside the vehicle manager: the effect slots of vehicles (smoke, fire, dust, sinking) and the
// sound sources kept in them.
#pragma once

#include <cstdint>

#include "fx/fxattach.h"

struct OBJECT;
struct vehVehicle;

enum { VEH_FX_SLOTS = 256, VEH_FX_ENGINES = 8, VEH_FX_TREAD_POINTS = 8 };

// One effect slot of the pool: the effects and sounds of one vehicle that do not live in its
// record. Slot numbers are 1..256; `index` is the slot number - 1 for the record's life.
struct VEH_FX_SLOT {
  VEH_FX_SLOT* next;
  VEH_FX_SLOT* prev;
  int32_t index;
  int32_t hullFx;
  int32_t sparksFx[VEH_FX_ENGINES];
  int32_t stackFx[VEH_FX_ENGINES][2];
  int32_t trailFx[2];
  int32_t rollSound[VEH_FX_TREAD_POINTS], brakeSound[VEH_FX_TREAD_POINTS];
  int32_t burnSound;
  int32_t sinkStart, sinkDuration;
  int32_t turretSound[16][3];  // traverse, general, elevation
  int32_t turretMoved[16][2];  // when the traverse and the elevation last moved (game ms)
  float sinkRate;
  int32_t kind;
  uint32_t slotFlags;
  vehVehicle* owner;
  uint8_t sinkDone;
  bool busy;
  // Dust the owner's own gunfire raised (0..1) that the crew's eye has not taken yet.
  float dustRaised;
  // The effect state of the owner by engine or emitter: on flags, model objects, effect handles.
  uint8_t exhaustOn[VEH_FX_ENGINES];
  OBJECT* exhaustObject[VEH_FX_ENGINES][2];
  int32_t exhaustFx[VEH_FX_ENGINES][2];
  uint8_t oilLeakOn[VEH_FX_ENGINES], fuelLeakOn[VEH_FX_ENGINES], glycolOn[VEH_FX_ENGINES][4];
  uint8_t engineFireOn[VEH_FX_ENGINES], fuelFireOn[VEH_FX_ENGINES], vortexOn[2], treadDustOn[VEH_FX_TREAD_POINTS];
  OBJECT* oilLeakObject[VEH_FX_ENGINES];
  OBJECT* fuelLeakObject[VEH_FX_ENGINES];
  OBJECT* glycolObject[VEH_FX_ENGINES][4];
  OBJECT* engineObject[VEH_FX_ENGINES];
  OBJECT* fuelFireObject[VEH_FX_ENGINES];
  OBJECT* vortexObject[2];
  OBJECT* treadDustObject[VEH_FX_TREAD_POINTS];
  OBJECT* tankFireObject[8];
  int32_t oilLeakFx[VEH_FX_ENGINES], fuelLeakFx[VEH_FX_ENGINES], glycolFx[VEH_FX_ENGINES][4];
  int32_t oilSmokeFx[VEH_FX_ENGINES], fuelFireFx[VEH_FX_ENGINES], fuelSmokeFx[VEH_FX_ENGINES];
  int32_t fuelFireMark[VEH_FX_ENGINES];
  int32_t vortexFx[2], treadDustFx[VEH_FX_TREAD_POINTS], tankFireFx[8];
  int32_t tankFireValue;
  // The attachment points the wake objects of a ship follow, by tread-dust point.
  FXATTACHPOINT wakePoint[VEH_FX_TREAD_POINTS];
};

// The slot of a vehicle (its `effectSet`), or null when it has none or the slot serves another
// vehicle now.
VEH_FX_SLOT* vehfxSlot(const vehVehicle* vehicle);
// The vehicle's model goes: its effects end and the slot forgets the model's nodes.
void vehfxModelGone(vehVehicle* vehicle);
// The cached model object of an engine (1..8) of a vehicle, or null.
OBJECT* vehfxEngineObject(const vehVehicle* vehicle, int engine);
// The nodes of a vehicle's model that its live effects and sounds follow (each once, the root left
// out: it is always placed), at most `max` of them into `out`; their number, or -1 when more follow
// than fit or a live one follows a node the slot does not keep.
int vehfxFollowedNodes(const vehVehicle* vehicle, OBJECT** out, int max);
// The slot numbers in use, for tests: the number of busy slots.
int vehfxBusyCount();
// Sinking of a server-tracked hulk: starts it, and the per-frame step (frees the vehicle when done).
// The wake emitter of a ship's wake object, run every frame: spray and foam quads every 0.5 m
// the attachment point travels while the ship makes 1 m/s or more.
struct FXOBJECT;
void vehfxWakeEmit(FXOBJECT* wake);
void vehfxStartSinking(vehVehicle* vehicle, int durationMs, float rate);
void vehfxUpdateSinking();
