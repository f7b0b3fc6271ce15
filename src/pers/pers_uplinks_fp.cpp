// The persona's side of the soldier's calls up: the player's body, view and sights.
#include "pers/pers_uplinks_fp.h"

#include "fp/fpuplinks.h"
#include "pers/pers.h"

// Gives the soldier code a table of persona functions for the death view, physiology, wounds,
// shake and sights, so it reaches them through pointers.
void persInstallFpUplinks()
{
    // Static, because the table's address is passed on and must outlive this call; an entry left
    // out would be null.
    static const FP_PERSONA_OPS ops = {
        .inDeathView = persInDeathView,
        .physiology = persGetPhysiology,
        .applyWound = persApplyWound,
        .cameraShake = persAddCameraShake,
        .shakeHead = persShakeHead,
        .gunsightElevation = persGunsightElevation,
        .setFieldOfView = persSetFieldOfView,
        .sightDrawBinoculars = persSightDrawBinoculars,
        .sightDrawScopeOverlay = persSightDrawScopeOverlay,
        .sightResetAll = persSightResetAll,
        .sightLoadGunsight = persSightLoadGunsight,
        .sightLoadInstrument = persSightLoadInstrument,
        .sightSetBaseFov = persSightSetBaseFov,
    };
    fpSetPersonaOps(&ops);
}
