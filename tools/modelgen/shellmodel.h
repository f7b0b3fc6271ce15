// The demo model of a spent cartridge case.
#pragma once

#include "modelgen/fltwriter.h"

namespace modelgen {
// "shell": a brass case 1.2 cm across and 6 cm long along y, centred on the origin, one object
// named "shell" below the group, as the casing pool takes it.
FltWriter shellCasing();
}  // namespace modelgen
