// The particle families the effects manager drives: the XML particle effects, the effect objects
// (FXOBJECT) and the quads (FXQUAD). The manager starts, steps, draws and stops them through these
// calls; the flash starters build quads with the setters below.
#pragma once

#include <cstdint>

#include "ob/ob.h"
#include "ogl/pi.h"

struct weapAmmo;

// One entry of the manager's frame draw list: family kind, the family's slot, squared camera
// distance. The list holds at most FX_DRAWLIST_MAX entries.
struct FXDRAWENTRY {
  int32_t kind;
  int32_t slot;
  float distance;
};
#define FX_DRAWLIST_MAX 2048

// ---- XML particle effects --------------------------------------------------------------------
int fxEffectsLoad();
void fxEffectsUpdate();
void fxEffectsFree();
// Ends every running effect and particle; the definitions and pools stay.
void fxEffectsClear();
// Starts a named effect at an object's attachment point, following it; its id, or 0.
int fxSpawnEffectOnObject(const char* name, OBJECT* object, const piVECTOR* direction, int durationMs);
// The scene light colour that tints lit particles (r, g, b, a).
void fxSetParticleLight(const float colour[4]);

// ---- effect objects --------------------------------------------------------------------------
int fxObjInit();
void fxObjShutdown();
void fxObjUpdateAll();
// Appends (4, slot, distance) for every model-less effect object while count < FX_DRAWLIST_MAX.
void fxObjCollectForDraw(FXDRAWENTRY* list, int* count);
int fxObjDraw(int slot);
void fxObjKillAll();
void fxObjKillByObject(OBJECT* object);
// Frees the effect object slot a live round carries.
void fxObjFreeBodySlot(weapAmmo* round);
void fxObjSetLightColor(const float colour[4]);
void fxObjSetBillboardMatrix(const piMATRIX* matrix);

// ---- quads (slots 1..60000; setters ignore other slots) --------------------------------------
int fxQuadInit();
void fxQuadShutdown();
void fxQuadUpdateAll();
int fxQuadDrawAll();
void fxQuadKillAll();
void fxQuadSetLightColor(const float colour[4]);
void fxQuadSetBillboardMatrix(const piMATRIX* matrix);
int fxQuadAlloc();
void fxQuadStart(int slot);
void fxQuadSetFlags(int slot, uint32_t bits);
void fxQuadSetStretch(int slot, int on);
void fxQuadSetLongStretch(int slot);
void fxQuadSetAtlasIndex(int slot, int index);
void fxQuadSetExtent(int slot, float extent);
void fxQuadSetSize(int slot, float size);
void fxQuadSetDrag(int slot, float drag);
void fxQuadSetPosition(int slot, double x, double y, double z);
void fxQuadSetVelocity(int slot, float x, float y, float z);
void fxQuadSetColor(int slot, float r, float g, float b);
void fxQuadSetAlphaKeys(int slot, float a0, float a1, float a2, float a3);
void fxQuadSetKeyTime0(int slot, float ms);
void fxQuadSetKeyTime3(int slot, float ms);
