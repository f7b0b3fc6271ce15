// The player layer is not built yet: player icon states are dropped.
#include "map/map.h"

void uiMapSetPlayerIconState(uint32_t idLow, uint32_t idHigh, int state, int32_t until, int value) {}
