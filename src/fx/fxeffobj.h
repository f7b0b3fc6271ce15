// Effect objects (FXOBJECT): pooled short-lived simulated things of the effects (cases, debris,
// muzzle flashes, smoke and fire emitters, flame sheets, callback-driven emitters) with their own
// motion, keyed colour and size, an optional model and a completion callback.
#pragma once

#include <cstdint>

#include "fx/fxattach.h"
#include "ob/ob.h"
#include "ogl/pi.h"

struct vehVehicle;

// The effects manager's draw-list entry (its family header declares it once it is there).
#if __has_include("fx/fxpart.h")
#include "fx/fxpart.h"
#else
struct FXDRAWENTRY {
  int32_t kind;
  int32_t slot;
  float distance;
};
#define FX_DRAWLIST_MAX 2048
#endif

#define FXOBJ_COUNT 1024

struct FXOBJECT;
typedef void (*FXOBJCOMPLETION)(intptr_t data);
typedef void (*FXOBJFRAME)(FXOBJECT* object);

struct FXOBJECT {
  FXOBJECT* next;
  FXOBJECT* previous;
  int32_t active;
  int32_t slot;
  uint32_t flags;
  uint32_t flags2;
  int32_t atlasIndex;
  float colour[3];
  float alpha;
  float uv[4];
  float cameraDistance;
  float extent;
  float size;
  float drag;
  float lastEmission;
  float lastUpdate;
  float emitInterval;
  float emitRate;
  float emitSpacing;
  float velocitySpread;
  piVECTOR renderPosition;
  float corners[4][3];
  float placed[4][3];
  float spin[3];
  float emitVelocity[3];
  float velocity[3];
  float axis[3];
  piMATRIX modelMatrix;
  FLOAT64VECTOR position;
  FLOAT64VECTOR previousPosition;
  FLOAT64VECTOR groundPoint;
  OBJECT* attached;
  OBJECT* model;
  const FXATTACHPOINT* attachPoint;
  float colourKeys[4][4];
  float sizeKeys[4];
  float keyTimes[4];
  float quadKeyDurations[4];
  float velocityKeys[4][3];
  int32_t type;
  void* body;
  intptr_t completionData;
  FXOBJCOMPLETION completion;
  FXOBJFRAME frame;
  vehVehicle* owner;
};

// Start, update and draw functions of one type; start returns 0 to refuse.
typedef int (*FXOBJSTARTFN)(FXOBJECT* object);
typedef void (*FXOBJUPDATEFN)(FXOBJECT* object);
typedef void (*FXOBJDRAWFN)(FXOBJECT* object);
// Registers a type's functions (types 1..9); the pool keeps them across restarts.
void fxObjRegisterType(int type, FXOBJSTARTFN start, FXOBJUPDATEFN update, FXOBJDRAWFN draw);
// Registers the smoke and fire trails (2, 4) and the stationary fire and smoke emitters (7, 8).
void fxObjRegisterEmittingTypes();
// Registers the debris model (3), the ejected case (5), the muzzle flash (6) and the flame sheet (9).
void fxObjRegisterModelTypes();
// Draws the object's own quad at its placed corners with its colour, alpha and atlas rectangle.
void fxObjDrawQuad(FXOBJECT* object);

int fxObjInit();
void fxObjShutdown();
int fxObjAlloc();
int fxObjStart(int slot);
void fxObjFree(int slot);
void fxObjUpdateAll();
// Appends (4, slot, distance) for every model-less object while count < FX_DRAWLIST_MAX; objects
// with a model are kept for fxObjDrawModels.
void fxObjCollectForDraw(FXDRAWENTRY* list, int* count);
int fxObjDraw(int slot);
int fxObjDrawModels();
void fxObjKillAll();
void fxObjKillByObject(OBJECT* object);
void fxObjKillByOwner(vehVehicle* vehicle);
// The shared motion step of the emitting types, the flame sheet and the draw of the others.
void fxObjMove(FXOBJECT* object);
FXOBJECT* fxObjGet(int slot);
// The busy effect objects (tests and diagnostics).
int fxObjBusyCount();
void fxObjSetLightColor(const float colour[4]);
void fxObjSetBillboardMatrix(const piMATRIX* matrix);
const float* fxObjLightColor();
const piMATRIX* fxObjBillboardMatrix();
void fxPlayCasingSound(FXOBJECT* object);
void fxPlaySatchelPlaceSound(const FLOAT64VECTOR* position);

void fxObjSetType(int slot, int type);
void fxObjSetFlags(int slot, uint32_t bits);
void fxObjClearFlags(int slot, uint32_t bits);
void fxObjSetFlags2(int slot, uint32_t bits);
void fxObjSetAtlasIndex(int slot, int index);
void fxObjSetColor(int slot, float r, float g, float b);
void fxObjSetColorKey1(int slot, float r, float g, float b);
void fxObjSetColorKey2(int slot, float r, float g, float b);
void fxObjSetColorKey3(int slot, float r, float g, float b);
void fxObjSetAlphaKeys(int slot, float a0, float a1, float a2, float a3);
void fxObjSetSizeKeys(int slot, float s0, float s1, float s2, float s3);
void fxObjSetStartTime(int slot, float ms);
void fxObjSetKeyTime1(int slot, float ms);
void fxObjSetKeyTime2(int slot, float ms);
void fxObjSetEndTime(int slot, float ms);
void fxObjSetQuadKeyDurations(int slot, float d0, float d1, float d2, float d3);
void fxObjSetExtent(int slot, float extent);
void fxObjSetSize(int slot, float size);
void fxObjSetDrag(int slot, float drag);
void fxObjSetVelocity(int slot, float x, float y, float z);
void fxObjSetVelocityKey0(int slot, float x, float y, float z);
void fxObjSetVelocityKey1(int slot, float x, float y, float z);
void fxObjSetVelocityKey2(int slot, float x, float y, float z);
void fxObjSetVelocityKey3(int slot, float x, float y, float z);
void fxObjSetEmitVelocity(int slot, float x, float y, float z);
void fxObjSetVelocitySpread(int slot, float spread);
void fxObjSetEmitInterval(int slot, float ms);
void fxObjSetEmitRate(int slot, float perSecond);
void fxObjSetEmitSpacing(int slot, float metres);
void fxObjSetSpin(int slot, float x, float y, float z);
void fxObjSetAxis(int slot, float x, float y, float z);
void fxObjSetPosition(int slot, double x, double y, double z);
void fxObjSetModelObject(int slot, OBJECT* model);
void fxObjAttachObject(int slot, OBJECT* object);
void fxObjSetAttachPoint(int slot, const FXATTACHPOINT* point);
void fxObjSetOwnerVehicle(int slot, vehVehicle* vehicle);
// The object follows a live round's position (null stops it) and ends when the round is freed.
void fxObjSetBody(int slot, weapAmmo* round);
void fxObjSetCompletionData(int slot, intptr_t data);
void fxObjSetCompletionCallback(int slot, FXOBJCOMPLETION callback);
void fxObjSetFrameCallback(int slot, FXOBJFRAME callback);

// ---- helpers of the effects manager the effect objects use -------------------------------------
OBJECT* fxResolveObject(OBJECT* object);
// Random atlas cells: smoke 0..4, fire 9..13, glow 14..18.
int fxRandomSmokeCell();
int fxRandomFireCell();
int fxRandomGlowCell();
