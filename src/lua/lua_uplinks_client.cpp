// The lessons' entries of the game client's table: the events a lesson waits for (a waypoint or
// report added, a chat channel tuned) and the tutorials' completion masks from the server.
#include "client/gamehandlers.h"
#include "lua/lua.h"

namespace {

void waypointAdded(bool report)
{
  if (TutorialManager* tm = TutorialManager::GetInstance())
    tm->PostEvent(TUT_EVENT_MAP, {report ? TUT_MAP_REPORT : TUT_MAP_WAYPOINT});
}

void completion(const char* name, uint32_t maskLow, uint32_t maskHigh)
{
  if (TutorialManager* tm = TutorialManager::GetInstance())
    tm->StoreCompletionMask(name, maskLow, maskHigh);
}

void channelTuned(int32_t slot, int32_t kind)
{
  if (TutorialManager* tutorial = TutorialManager::GetInstance())
    tutorial->PostEvent(TUT_EVENT_CHANNEL, {slot, kind});
}

}  // namespace

void luaRegisterClientHandlers()
{
  GameClientHandlers& handlers = gameClientHandlers();
  handlers.tutorialWaypointAdded = waypointAdded;
  handlers.tutorialCompletion = completion;
  handlers.tutorialChannelTuned = channelTuned;
}
