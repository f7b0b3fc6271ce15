// The loading screen's part of the game's network handlers.
#include "client/nethandlers.h"
#include "rn/rn.h"

void rnRegisterClientHandlers()
{
  netHandlersServiceFill(NET_PART_LOADING).loading = {.status = [](const char* key) { rnlogoSetStatus("%s", key); }};
}
