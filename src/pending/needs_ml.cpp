// What the vehicle physics model calls in modules not built yet. Weak: the real ones replace
// them when they land.
#include <cstring>

#include "gr2/gr2layer.h"
#include "pers/pers.h"


// No soldier model tells its zones apart yet: every wound lands in the torso.
__attribute__((weak)) int gr2GetZoneBodyPart(int zone) { return PERS_WOUND_TORSO; }
