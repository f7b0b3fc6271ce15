// The lessons' part of the game's network handlers.
#include "client/nethandlers.h"
#include "lua/lua.h"

void luaRegisterClientHandlers()
{
  netHandlersServiceFill(NET_PART_LESSONS).lessons = {.tutorialCompletion = luaStoreCompletionMask};
}
