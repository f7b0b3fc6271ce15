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
__attribute__((weak)) gr2Animation* gr2LoadAnimation(const char*, int) { return nullptr; }
__attribute__((weak)) gr2Control* gr2PlayAnimation(gr2Model*, gr2Animation*) { return nullptr; }
__attribute__((weak)) void gr2ReleaseControl(gr2Control*) {}
__attribute__((weak)) void gr2ControlSetLoopCount(gr2Control*, int) {}
__attribute__((weak)) void gr2ControlSetEaseInDuration(gr2Control*, float) {}
__attribute__((weak)) void gr2ControlSetEaseOutDuration(gr2Control*, float) {}
__attribute__((weak)) void gr2ControlSetSpeed(gr2Control*, float) {}
__attribute__((weak)) int gr2AttachModel(gr2Model* model, const char*, gr2Model*, const char*) { return 0; }
__attribute__((weak)) void gr2ClearModelAttachment(gr2Model*) {}
__attribute__((weak)) void gr2SetMeshVisible(gr2Model*, const char*, int) {}

// No physics model probes, no third-person soldiers yet.
#include "ml/ml.h"
__attribute__((weak)) int mlTraceInfantryUse(mlVEHICLE*, int* result, int, int) {
  if (result) *result = 0;
  return 0;
}
__attribute__((weak)) int gr2AnimGetTrooperPosition(const OBJECT*) { return -1; }
