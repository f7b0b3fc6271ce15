// The sky's simulation service (sky/simulationservice.h), filled by the shell: the player's vehicle
// through the persona and its physics model, the effects' sprites and the ground-surface table.
#include "app/startup.h"
#include "fx/fx.h"
#include "ml/ml.h"
#include "pers/pers.h"
#include "sky/sky.h"
#include "sky/simulationservice.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace {


// A ship: category 5 and the weapon class byte of "sea".
bool onSeaShip()
{
  if (!persVehicleCategoryIs(5)) return false;
  const vehType* type = vehGetType(persGetVehicle());
  static const uint8_t seaClass = weapSpecFromClassName("sea").wClass;
  return type != nullptr && type->WeaponSpec.wClass == seaClass;
}


const SKY_SIMULATION_SERVICE kSimulation = {
    .onSeaShip = onSeaShip,
    .viewRangeScale = persGetViewRangeScale,
    .addSprite = fxAddSprite,
    .surfaceDetail = mlGetSurfaceDetail,
    .surfaceClutter = mlGetSurfaceClutter,
};

}  // namespace

void startupInstallSkyUplinks()
{
  skySimulationServiceInstall(&kSimulation);
}
