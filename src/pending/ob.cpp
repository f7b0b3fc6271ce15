// World objects are not built yet: what the rest of the program calls of them does the least.
#include "ob/ob.h"

piMATRIX obWorldMatrix = {};

void obShaderCheckSupport(int capability1, int capability2) {}

int obSetDrawHook(OBDRAWHOOK hook, int kind) { return hook ? 1 : 0; }

// No objects: every pass is empty and nothing stops the frame.
int obDrawObjects(int frame) { return 1; }

void obShaderUpdate() {}

int obUpdate() { return 1; }

int obcacheFlush(int value) { return 1; }

int obUpdateCollisionList(int force) { return 1; }

int obMgrLoadModel(const char* path, int loadNow) { return 0; }

// No material table yet: registration fails.
int obRegisterMaterial(MATERIAL* record) { return 0; }

int popupDraw() { return 1; }

int flareReset() { return 1; }

int flareDraw() { return 1; }

// The object store's own start-up (draw module, materials, lights) is not built yet: only the
// node pool and the world list start.
int obmainInit() { return obCacheInit("trelkWor.csv"); }

// No object pool yet: records are not reused.
int obFreeObject(OBJECT* object) { return object ? 1 : 0; }
