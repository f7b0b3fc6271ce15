// The interface's part of the game's network handlers.
#include "client/chat.h"
#include "client/nethandlers.h"
#include "ui/chat.h"
#include "ui/ui.h"

// Connects network handlers to the interface's chat and view functions; GCI news is passed on as
// not quiet.
void uiRegisterClientHandlers()
{
  // Assigning the whole part resets any slot not named here.
  netHandlersServiceFill(NET_PART_INTERFACE).interface = {
      .chatHostMessage = uiChatReceiveMessage,
      .chatGCIMessage = [](const Chat::GCIMessage& message) { uiChatStratNews(message, false); },
      .showGameMessage = uiChatShowGameMessage,
      .closeView = uiCloseView,
  };
}
