// The map's part of the game's network handlers.
#include "client/nethandlers.h"
#include "map/map.h"

// Each entry points straight at a function declared in map.h, so those signatures must keep
// matching the member types of the handler table.
void mapRegisterClientHandlers()
{
  netHandlersServiceFill(NET_PART_MAP).map = {
      .airWarningReceive = awsReceiveBlock,
      .controlPointsUpdated = mapControlPointsUpdated,
      .facilitiesUpdated = mapFacilitiesUpdated,
      .supercellStatus = mapSupercellStatus,
      .unitRelocated = mapUnitRelocated,
      .objectEvents = mapObjectEvents,
  };
}
