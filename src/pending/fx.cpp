// Effects are not built yet: no effect starts.
#include "fx/fx.h"

int fxUpdate() { return 1; }
void fxMirrorUpdate() {}
void fxDrawClutter() {}
void fxDrawSpritePass(int pass) {}
