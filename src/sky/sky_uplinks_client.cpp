// The world's part of the game's network handlers.
#include "client/nethandlers.h"
#include "sky/sky.h"

void skyRegisterClientHandlers()
{
  netHandlersServiceFill(NET_PART_WORLD).world = {.worldTimeApplied = skyApplyWorldTime};
}
