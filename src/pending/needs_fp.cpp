// Stand-ins for what the infantry module calls in layers not built yet; the real definitions
// replace these when they land.
#include "gr2/gr2layer.h"

// No animated-model layer: nothing loads.
__attribute__((weak)) int gr2AnimSetStateBits(OBJECT*, uint32_t) { return 0; }
__attribute__((weak)) int gr2AnimGetPlayerDeath() { return 0; }
