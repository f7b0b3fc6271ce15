// Parts of the world objects not built yet: what the rest of the program calls of them does the
// least.
#include "ob/ob.h"

piMATRIX obWorldMatrix = {};

void obShaderCheckSupport(int capability1, int capability2) {}

void obShaderUpdate() {}

int obcacheFlush(int value) { return 1; }

int popupDraw() { return 1; }
