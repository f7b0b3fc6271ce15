// What the infantry code needs of modules not built yet.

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

// No third-person soldiers yet.
__attribute__((weak)) int gr2AnimGetTrooperPosition(const OBJECT*) { return -1; }
