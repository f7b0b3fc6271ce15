// The terrain's part of the game's network handlers: the strategic database and the loaded cells
// the strategic queue applies its reports to.
#include "client/nethandlers.h"
#include "trn/trn.h"

void trnRegisterClientHandlers()
{
  netHandlersServiceFill(NET_PART_TERRAIN).terrain = {
      .strategicObject = trnStrategicObjectInfo,
      .unitHomeMoved = trnMoveUnitHome,
      .findCell = trnFindCell,
      .cellView = trnGetCellStratView,
      .setBuildingState = trnSetBuildingState,
      .updateStratObject = trnUpdateStratObject,
      .setBuildingDamage = trnSetBuildingDamage,
  };
}
