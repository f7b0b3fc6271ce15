// The persona's side of the soldier's calls up: the player's body, view and sights.
#include "pers/pers_uplinks_fp.h"

#include "fp/fpuplinks.h"
#include "pers/pers.h"

void persInstallFpUplinks()
{
    static const FP_PERSONA_OPS ops = {
        persInDeathView,
        persGetPhysiology,
        persApplyWound,
        persAddCameraShake,
        persShakeHead,
        persGunsightElevation,
        persSetFieldOfView,
        persVehicleCategoryIs,
        persSightDrawBinoculars,
        persSightDrawScopeOverlay,
        persSightResetAll,
        persSightLoadGunsight,
        persSightLoadInstrument,
        persSightSetBaseFov,
    };
    fpSetPersonaOps(&ops);
}
