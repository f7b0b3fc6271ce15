// What the infantry code needs of modules not built yet.

// The physics model's mouse-look toggle is not built yet: mouse look is off. Kept here, beside what
// links with the infantry controls, so every program that has them finds it.
#include "ml/ml.h"
__attribute__((weak)) int mlGetMouseLook() { return 0; }

// ---- what the infantry weapon code needs of modules not built yet ------------------------------
// Weak, so the real definitions replace these when they land. Kept in this file because it is
// always linked (the shell calls into it), so the tools that link the shell without the whole
// module group find them too.
#include <algorithm>
#include <cstring>

#include "fx/fx.h"
#include "pers/pers.h"
#include "weap/weap.h"

// No animated-model layer: no animation loads or plays.
#include "gr2/gr2layer.h"

// No physics model probes, no third-person soldiers yet.
#include "ml/ml.h"
__attribute__((weak)) int mlTraceInfantryUse(mlVEHICLE*, int* result, int, int) {
  if (result) *result = 0;
  return 0;
}
