// The game's network handlers: the one table, and the installation record of each owner's part.
#include "client/nethandlers.h"

#include "app/core/services.h"

namespace {

NET_HANDLERS_SERVICE gHandlers;

// One record per part, in the order of NET_HANDLERS_PART, so that the start-up check names the
// owner whose entries are missing.
Service gParts[NET_PART_COUNT] = {
    Service("the game's network handlers: the vehicles' part (vehRegisterClientHandlers)"),
    Service("the game's network handlers: the infantry's part (fpRegisterClientHandlers)"),
    Service("the game's network handlers: the interface's part (uiRegisterClientHandlers)"),
    Service("the game's network handlers: the lessons' part (luaRegisterClientHandlers)"),
    Service("the game's network handlers: the map's part (mapRegisterClientHandlers)"),
    Service("the game's network handlers: the terrain's part (trnRegisterClientHandlers)"),
    Service("the game's network handlers: the loading screen's part (rnRegisterClientHandlers)"),
    Service("the game's network handlers: the persona's part (persRegisterClientHandlers)"),
    Service("the game's network handlers: the world's part (skyRegisterClientHandlers)"),
    Service("the game's network handlers: the effects' part (fxRegisterClientHandlers)"),
    Service("the game's network handlers: the weapons' part (weapRegisterClientHandlers)"),
};

}  // namespace

NET_HANDLERS_SERVICE& netHandlersService() { return gHandlers; }

NET_HANDLERS_SERVICE& netHandlersServiceFill(NET_HANDLERS_PART part)
{
  gParts[part].markInstalled(true);
  return gHandlers;
}

void netHandlersServiceReset()
{
  gHandlers = NET_HANDLERS_SERVICE{};
  for (Service& service : gParts)
    service.markInstalled(false);
}
