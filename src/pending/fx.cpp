// Effects are not built yet: no effect starts.
#include "fx/fx.h"

int fxUpdate() { return 1; }
void fxMirrorUpdate() {}
void fxDrawClutter() {}
void fxDrawSpritePass(int pass) {}

int fxSpawnEffect(const char* name, const FLOAT64VECTOR* position, const piVECTOR* direction,
                  int durationMs) {
  return 0;
}
int fxSpawnEffectAttached(const char* name, const FLOAT64VECTOR* position, OBJECT* object,
                          const piVECTOR* direction, int durationMs) {
  return 0;
}
void fxKillEffect(int id) {}
