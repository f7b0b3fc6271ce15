// The soldier's calls up reach this executable's stand-ins of the persona, as they reach the real
// persona in the program.
#include <gtest/gtest.h>

#include "fp/fpuplinks.h"
#include "pers/pers.h"

namespace {

class FpUplinks : public ::testing::Environment {
  void SetUp() override
  {
    // No test here draws the overlays, so none needs the player's vehicle category.
    static const FP_PERSONA_OPS ops = {
        persInDeathView,      persGetPhysiology,       persApplyWound,
        persAddCameraShake,   persShakeHead,           persGunsightElevation,
        persSetFieldOfView,   [](int) { return 0; }, persSightDrawBinoculars,
        persSightDrawScopeOverlay, persSightResetAll,  persSightLoadGunsight,
        persSightLoadInstrument,   persSightSetBaseFov,
    };
    fpSetPersonaOps(&ops);
  }
};

const ::testing::Environment* const kFpUplinks = ::testing::AddGlobalTestEnvironment(new FpUplinks);

}  // namespace
