// The weapons' part of the game's network handlers.
#include "client/nethandlers.h"
#include "weap/weap.h"

void weapRegisterClientHandlers()
{
  netHandlersServiceFill(NET_PART_WEAPONS).weapons = {.startRelayedRound = weapAmmoStartRelayed};
}
