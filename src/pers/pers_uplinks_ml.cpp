// The persona's side of the vehicle physics' calls up: the local crew, its seats, wounds and sights.
#include "pers/pers_uplinks_ml.h"

#include "ml/mluplinks.h"
#include "pers/pers.h"
#include "ui/input.h"

// Gives the vehicle physics a table of persona functions, through which it reads and changes the
// local crew's view, health and sights.
void persInstallMlUplinks()
{
    // takeFirstPosition imitates a key press: 1 passes the pressed check and IMAP_MOM_POSITION_1
    // minus itself gives index 0, so persSwitchCrewPosition(0) runs, except for a soldier, whom
    // persOnPositionKey ignores.
    static const ML_PERSONA_OPS ops = {
        .crewView = persGetCrewView,
        .setCrewView = persSetCrewView,
        .selectCrewView = persSelectCrewView,
        .takeFirstPosition = [] { persOnPositionKey(1, IMAP_MOM_POSITION_1, nullptr); },
        .markCrewOccupied = persMarkCrewOccupied,
        .isCrewDead = persIsCrewDead,
        .isCrewDisabled = persIsCrewDisabled,
        .applyWound = persApplyWound,
        .killCrew = persKillCrew,
        .controlAbility = persGetControlAbility,
        .setGLoad = persSetGLoad,
        .cameraShake = persAddCameraShake,
        .convergence = persGetConvergence,
        .aimAtConvergence = persAimAtConvergence,
        .gunsightElevation = persGunsightElevation,
        .sightRange = persGetSightRange,
        .setSightSway = persSetSightSway,
        .bombsightSetup = persBombsightSetup,
        .bombsightClear = persBombsightClear,
    };
    mlSetPersonaOps(&ops);
}
