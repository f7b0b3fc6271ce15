// The weapons' part of the game's network handlers: a relayed round's flight.
#include "client/nethandlers.h"
#include "weap/weap.h"

void weapRegisterClientHandlers()
{
  netHandlersServiceFill(NET_PART_WEAPONS).startRelayedRound = weapAmmoStartRelayed;
}
