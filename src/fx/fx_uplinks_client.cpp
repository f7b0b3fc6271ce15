// The effects' part of the game's network handlers.
#include "client/nethandlers.h"
#include "fx/fx.h"

void fxRegisterClientHandlers()
{
  netHandlersServiceFill(NET_PART_EFFECTS).effects = {
      .smokeStart = fxSmokeGrenadeStart,
      .smokeStop = fxSmokeGrenadeStop,
  };
}
