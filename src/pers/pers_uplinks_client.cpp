// The persona's part of the game's network handlers.
#include "client/nethandlers.h"
#include "pers/pers.h"
#include "pers/persnet.h"

void persRegisterClientHandlers()
{
  netHandlersServiceFill(NET_PART_PERSONA).persona = {
      .rankName = persKnownRankName,
      .playerReported = persPlayerReported,
      .deathByBuilding = [] { persKillCrew(); },
      .positionSet = persSetVehiclePosition,
  };
}
