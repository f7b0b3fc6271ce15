// What the vehicle manager calls in modules that are not built yet, with the least behaviour.
// Weak: the real functions replace these when their modules land.
#include "fp/fp.h"
#include "fx/fx.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

