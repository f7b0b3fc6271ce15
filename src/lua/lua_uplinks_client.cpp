// The lessons' part of the game's network handlers: the tutorials' completion masks from the server.
#include "client/nethandlers.h"
#include "lua/lua.h"

namespace {

void completion(const char* name, uint32_t maskLow, uint32_t maskHigh)
{
  if (TutorialManager* tm = TutorialManager::GetInstance())
    tm->StoreCompletionMask(name, maskLow, maskHigh);
}

}  // namespace

void luaRegisterClientHandlers()
{
  netHandlersServiceFill(NET_PART_LESSONS).tutorialCompletion = completion;
}
