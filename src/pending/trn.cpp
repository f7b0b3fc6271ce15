// Terrain: the per-frame world-script step has nothing to run until world scripts exist.
#include "trn/trn.h"

void trnWorldScriptUpdate() {}
