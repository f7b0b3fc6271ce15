// Particle streams and the mirror pass are not built yet: no stream starts and their steps do
// nothing.
#include "fx/fx.h"
#include "fx/fxfamily.h"

void fxMirrorUpdate() {}

int fxBuilderInit() { return 1; }
void fxStreamUpdateAll() {}
void fxStreamKillAll() {}
void fxStreamKillByObject(OBJECT* object) {}
