// The soldier's calls up reach this executable's stand-ins of the persona and the interface: the
// persona's through a table of them, the interface's through the interface's own table.
#include <gtest/gtest.h>

#include "fp/fpuplinks.h"
#include "pers/pers.h"
#include "ui/ui_uplinks_fp.h"

// The soldier's capture-layout calls are this executable's own (fpCaptureView*), so the
// interface's are never reached.
void* uiCaptureViewOpen() { return nullptr; }
bool uiCaptureViewRun(void*, const char*) { return false; }
void uiCaptureViewClose(void*) {}

namespace {

class FpUplinks : public ::testing::Environment {
  void SetUp() override
  {
    // No test here draws the overlays, so none needs the player's vehicle category.
    static const FP_PERSONA_OPS persona = {
        persInDeathView,      persGetPhysiology,       persApplyWound,
        persAddCameraShake,   persShakeHead,           persGunsightElevation,
        persSetFieldOfView,   [](int) { return 0; },   persSightDrawBinoculars,
        persSightDrawScopeOverlay, persSightResetAll,  persSightLoadGunsight,
        persSightLoadInstrument,   persSightSetBaseFov,
    };
    fpSetPersonaOps(&persona);
    uiInstallFpUplinks();
  }
};

const ::testing::Environment* const kFpUplinks = ::testing::AddGlobalTestEnvironment(new FpUplinks);

}  // namespace
