// The particle families are not built yet: nothing is loaded, stepped or drawn, and no quad is free.
#include "fx/fxpart.h"

int fxEffectsLoad() { return 0; }
void fxEffectsUpdate() {}
void fxEffectsFree() {}
int fxSpawnEffectOnObject(const char* name, OBJECT* object, const piVECTOR* direction, int durationMs)
{
  return 0;
}
void fxSetParticleLight(const float colour[4]) {}

int fxObjInit() { return 1; }
void fxObjShutdown() {}
void fxObjUpdateAll() {}
void fxObjCollectForDraw(FXDRAWENTRY* list, int* count) {}
int fxObjDraw(int slot) { return 1; }
void fxObjKillAll() {}
void fxObjKillByObject(OBJECT* object) {}
void fxObjFreeBodySlot(weapAmmo* round) {}
void fxObjSetLightColor(const float colour[4]) {}
void fxObjSetBillboardMatrix(const piMATRIX* matrix) {}

int fxQuadInit() { return 1; }
void fxQuadShutdown() {}
void fxQuadUpdateAll() {}
int fxQuadDrawAll() { return 1; }
void fxQuadKillAll() {}
void fxQuadSetLightColor(const float colour[4]) {}
void fxQuadSetBillboardMatrix(const piMATRIX* matrix) {}
// Weak so that tests can count the quads a starter builds.
__attribute__((weak)) int fxQuadAlloc() { return -1; }
__attribute__((weak)) void fxQuadStart(int slot) {}
__attribute__((weak)) void fxQuadSetFlags(int slot, uint32_t bits) {}
__attribute__((weak)) void fxQuadSetStretch(int slot, int on) {}
__attribute__((weak)) void fxQuadSetLongStretch(int slot) {}
__attribute__((weak)) void fxQuadSetAtlasIndex(int slot, int index) {}
__attribute__((weak)) void fxQuadSetExtent(int slot, float extent) {}
__attribute__((weak)) void fxQuadSetSize(int slot, float size) {}
__attribute__((weak)) void fxQuadSetDrag(int slot, float drag) {}
__attribute__((weak)) void fxQuadSetPosition(int slot, double x, double y, double z) {}
__attribute__((weak)) void fxQuadSetVelocity(int slot, float x, float y, float z) {}
__attribute__((weak)) void fxQuadSetColor(int slot, float r, float g, float b) {}
__attribute__((weak)) void fxQuadSetAlphaKeys(int slot, float a0, float a1, float a2, float a3) {}
__attribute__((weak)) void fxQuadSetKeyTime0(int slot, float ms) {}
__attribute__((weak)) void fxQuadSetKeyTime3(int slot, float ms) {}
