// The persona's side of the vehicles' table: what the vehicle code asks of the local player's
// crew place, installed at start-up.
#include "pers/pers.h"
#include "pers/persframe.h"
#include "veh/vehuplinks.h"

namespace {

const VEH_PERSONA_OPS kPersonaForVehicles = {
    .enterVehicle = persEnterVehicle,
    .leaveVehicle = persLeaveVehicle,
    .switchCrewPosition = persSwitchCrewPosition,
    .clearRememberedSelections = persClearRememberedSelections,
    .controlAbility = persGetControlAbility,
    .positionKey = persOnPositionKey,
    .addHitSounds = persAddHitSounds,
    .bombsightClear = persBombsightClear,
    .selectCrewView = persSelectCrewView,
    .resetAllPhysiology = persResetAllPhysiology,
    .resetGLoad = persResetGLoad,
    .markFrame = persMarkFrame,
    .inDeathView = persInDeathView,
    .killCrew = persKillCrew,
    .crewIncapacitated = persIsCrewIncapacitated,
};

}  // namespace

void persInstallVehUplinks() { vehSetPersonaOps(&kPersonaForVehicles); }
