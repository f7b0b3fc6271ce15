// The physics step of the player's soldier: he moves by the infantry body update instead of the
// rigid-body step, after the wounds of the step's hits are applied.
#include <cstring>

#include "gr2/gr2anim.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "veh/veh.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "app/core/localplayer.h"
#include "veh/crewservice.h"

void mlStepInfantryBody(mlVEHICLE* v, int stepMs)
{
    // 1. Every zone hit this step wounds the soldier in that zone's body part and throws him off
    // whatever he had mounted.
    for (int zone = 1; zone < ML_ZONES; ++zone) {
        if (v->zoneHits[zone] == 0)
            continue;
        crewService().applyWound(v->zoneDamage[zone], 0, gr2AnimGetHitLocation(zone), 0);
        fpFPSClearMountFlags();
    }
    // 2. The body moves.
    fpFPSUpdateBody(v, stepMs / 1000.0);
    // 3. The step's hits are used up.
    if (v->zoneDamageNew) {
        std::memset(v->zoneDamage, 0, sizeof v->zoneDamage);
        std::memset(v->zoneHits, 0, sizeof v->zoneHits);
        v->zoneDamageNew = 0;
    }
    // 4. A killed soldier reports a fatal hit on his own record, so the others see him fall; a
    // kill of the previous step counts too (the frame step moves the word there at its end).
    if ((v->crewKilled == 1 || v->previousCrewKilled == 1) && v->vehicle)
        vehRecordHit(v->vehicle, 1, 10000.0, 0);
    // 5. A disabled soldier's body is destroyed.
    if (localPlayerCrewDisabled(0))
        v->destroyed = 1;
}
