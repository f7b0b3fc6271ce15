// Rounds have no moving body record yet, so no effect object holds a body slot to free.
#include "fx/fxpart.h"

void fxObjFreeBodySlot(weapAmmo* round) {}
