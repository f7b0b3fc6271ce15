// The persona's side of the vehicle physics' calls up: the local crew, its seats, wounds and sights.
#include "pers/pers_uplinks_ml.h"

#include "ml/mluplinks.h"
#include "pers/pers.h"
#include "ui/input.h"

void persInstallMlUplinks()
{
    static const ML_PERSONA_OPS ops = {
        persGetLocalMLModel,
        persGetVehicle,
        persGetVehicleModel,
        [] { return persGetCrewPosition(); },
        persGetCrewView,
        persSetCrewView,
        persSelectCrewView,
        [] { persOnPositionKey(1, IMAP_MOM_POSITION_1, nullptr); },
        persMarkCrewOccupied,
        persIsCrewDead,
        persIsCrewDisabled,
        persApplyWound,
        persKillCrew,
        persGetControlAbility,
        persSetGLoad,
        persAddCameraShake,
        persGetConvergence,
        persAimAtConvergence,
        persGunsightElevation,
        persGetSightRange,
        persSetSightSway,
        persBombsightSetup,
        persBombsightClear,
    };
    mlSetPersonaOps(&ops);
}
