// The terrain's part of the game's network handlers, and the strategic queue's terrain operations.
#include "client/nethandlers.h"
#include "client/stratqueue.h"
#include "trn/trn.h"

namespace {

const StrtTerrain kTerrain = {
    .findCell = trnFindCell,
    .view = trnGetCellStratView,
    .setBuildingState = trnSetBuildingState,
    .updateStratObject = trnUpdateStratObject,
    .setBuildingDamage = trnSetBuildingDamage,
};

}  // namespace

void trnRegisterClientHandlers()
{
  netHandlersServiceFill(NET_PART_TERRAIN).terrain = {
      .strategicObject = trnStrategicObjectInfo,
      .unitHomeMoved = trnMoveUnitHome,
  };
  strtQueueSetTerrain(&kTerrain);
}
