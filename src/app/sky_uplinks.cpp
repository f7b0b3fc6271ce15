// The sky's simulation service (sky/simulationservice.h), filled by the shell: the player's
// vehicle, the effects' sprites and the ground-surface table of the vehicle physics.
#include "app/startup.h"
#include "fx/fx.h"
#include "ml/ml.h"
#include "sky/simulationservice.h"
#include "veh/veh.h"

namespace {

const SKY_SIMULATION_SERVICE kSimulation = {
    .onSeaShip = vehPlayerOnSeaShip,
    .addSprite = fxAddSprite,
    .surfaceDetail = mlGetSurfaceDetail,
    .surfaceClutter = mlGetSurfaceClutter,
};

}  // namespace

void startupInstallSkyUplinks()
{
  skySimulationServiceInstall(&kSimulation);
}
