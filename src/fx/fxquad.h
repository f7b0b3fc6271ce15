// Quads (FXQUAD): pooled textured rectangles from the fx atlas with their own motion and four keyed
// stages of colour, alpha, size, velocity and rotation, drawn back to front in large batches.
#pragma once

#include <cstdint>

#include "ob/ob.h"
#include "ogl/pi.h"

// A pool of this many records grows by 240,000 bytes for each float added to FXQUAD.
#define FXQUAD_COUNT 60000

// State bits of a quad.
enum : uint32_t {
  // Each value is a separate bit, so one state word can hold several at once: active and stretched
  // together are 0x3.
  FXQUAD_ACTIVE = 0x1,
  FXQUAD_STRETCHED = 0x2,
  FXQUAD_LONGSTRETCH = 0x4,
};

// The callback gets the data pointer but neither the slot nor the quad, so whatever it has to find
// again must be reachable through that pointer.
typedef void (*FXQUADCALLBACK)(void* data);

struct FXQUAD {
  // The list links live inside the record, so copying one whole FXQUAD over another also
  // overwrites its place in a list.
  FXQUAD* next;
  FXQUAD* previous;
  uint32_t state;
  float uv[4];
  int32_t index;
  int32_t tag;
  uint32_t flags;
  int32_t atlasIndex;
  float cameraDistance;
  float extent;
  float size;
  float drag;
  float lastUpdate;
  piVECTOR renderPosition;
  float corners[4][3];
  float placed[4][3];
  float velocity[3];
  float rotation[3];
  // World positions are doubles and renderPosition is kept apart from them: at 100,000 units from
  // the origin a float can resolve steps of only about 0.008.
  FLOAT64VECTOR position;
  FLOAT64VECTOR previousPosition;
  FLOAT64VECTOR groundPoint;
  float sizeKeys[4];
  // One set of times, in milliseconds, is all the record has for its size, rotation, velocity and
  // colour keys, so moving a time shifts that stage for all of them.
  float keyTimes[4];
  float rotationKeys[4][3];
  float velocityKeys[4][3];
  // Indexed by stage, then channel. Colour and alpha have separate setters and separate
  // interpolation helpers, and both helpers take this whole table.
  float colourKeys[4][4];
  float colour[4];
  FXQUADCALLBACK endCallback;
  void* callbackData;
};

int fxQuadInit();
void fxQuadShutdown();
int fxQuadAlloc();
void fxQuadStart(int slot);
void fxQuadUpdateAll();
int fxQuadDrawAll();
void fxQuadKillAll();
FXQUAD* fxQuadGet(int slot);
// Up to n quads whose tag equals the key, newest first; their count.
int fxQuadFindByTag(int tag, FXQUAD** out, int n);
void fxQuadSetLightColor(const float colour[4]);
void fxQuadSetBillboardMatrix(const piMATRIX* matrix);
// The quads of the last draw and the draw calls it took.
int fxQuadDrawnCount();
int fxQuadDrawCallCount();

void fxQuadSetFlags(int slot, uint32_t bits);
void fxQuadClearFlags(int slot, uint32_t bits);
void fxQuadSetStretch(int slot, int on);
void fxQuadSetLongStretch(int slot);
void fxQuadSetAtlasIndex(int slot, int index);
void fxQuadSetTag(int slot, int tag);
void fxQuadSetExtent(int slot, float extent);
void fxQuadSetSize(int slot, float size);
void fxQuadSetDrag(int slot, float drag);
void fxQuadSetPosition(int slot, double x, double y, double z);
void fxQuadSetGroundPoint(int slot, double x, double y, double z);
void fxQuadSetVelocity(int slot, float x, float y, float z);
void fxQuadSetRotation(int slot, float x, float y, float z);
void fxQuadSetColor(int slot, float r, float g, float b);
void fxQuadSetColorKey1(int slot, float r, float g, float b);
void fxQuadSetColorKey2(int slot, float r, float g, float b);
void fxQuadSetColorKey3(int slot, float r, float g, float b);
void fxQuadSetAlphaKeys(int slot, float a0, float a1, float a2, float a3);
void fxQuadSetSizeKeys(int slot, float s0, float s1, float s2, float s3);
void fxQuadSetKeyTime0(int slot, float ms);
void fxQuadSetKeyTime1(int slot, float ms);
void fxQuadSetKeyTime2(int slot, float ms);
void fxQuadSetKeyTime3(int slot, float ms);
void fxQuadSetVelocityKey0(int slot, float x, float y, float z);
void fxQuadSetVelocityKey1(int slot, float x, float y, float z);
void fxQuadSetVelocityKey2(int slot, float x, float y, float z);
void fxQuadSetVelocityKey3(int slot, float x, float y, float z);
void fxQuadSetRotationKey0(int slot, float x, float y, float z);
void fxQuadSetRotationKey1(int slot, float x, float y, float z);
void fxQuadSetRotationKey2(int slot, float x, float y, float z);
void fxQuadSetRotationKey3(int slot, float x, float y, float z);
void fxQuadSetEndCallback(int slot, FXQUADCALLBACK callback);
void fxQuadSetCallbackData(int slot, void* data);

// ---- helpers of the effects manager the quads use ----------------------------------------------
void fxWorldToRender(piVECTOR* out, const FLOAT64VECTOR* world);
// The result is squared, so compare it with a squared limit: 100 units away is 10,000.
float fxDistanceSqToCamera(const piVECTOR* p);
void fxGroundPoint(const piVECTOR* p, FLOAT64VECTOR* out);
float fxCos(int degrees);
float fxSin(int degrees);
// Array parameters are plain pointers in C++, so the compiler does not check that four times and
// four keys are really passed.
void fxInterpFloatKeys(const float times[4], const float keys[4], float* out);
void fxInterpVec3Keys(const float times[4], const float keys[4][3], float out[3]);
void fxInterpColorRGB(const float times[4], const float keys[4][4], float out[4]);
void fxInterpColorAlpha(const float times[4], const float keys[4][4], float out[4]);
void fxDampVelocity(float v[3], float drag, float last);
void fxIntegrate(float v[3], FLOAT64VECTOR* pos, float last, uint32_t flags);
void fxGetAtlasRect(float out[4], int i);
