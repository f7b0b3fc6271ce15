// The demo models of the ground vegetation: a near clutter boulder and a grass holder.
#pragma once

#include "modelgen/fltwriter.h"

namespace modelgen {
// "clutter2": a grey boulder one unit across and 0.55 high standing on z = 0 (z points down), one
// object of two-sided faces below the group, as the near clutter draws a variant's model.
FltWriter clutterBoulder();
// "grasspatch1": a grass holder for the demo world: a level of detail placed by grass draping
// ("place 6") above a group tagged "lod1" whose object, a flat 2 x 2 square, carries grass
// field 1 ("grass=1").
FltWriter grassPatch();
}  // namespace modelgen
