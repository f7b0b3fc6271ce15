// The interface's part of the game's network handlers: the chat window's records and lines, and a
// view closed.
#include "client/chat.h"
#include "client/nethandlers.h"
#include "ui/chat.h"
#include "kaui/src/Viewport.h"
#include "ui/ui.h"

namespace {

void chatStratNews(const Chat::GCIMessage& message) { uiChatStratNews(message, false); }
void showGameMessage(int table, int kind, int number, const wchar_t* text1, const wchar_t* text2)
{
  uiChatShowGameMessage(table, kind, number, text1, text2);
}
void closeView(const char* name)
{
  if (kaui::Viewport* root = uiGetViewport())
    if (kaui::View* view = root->FindView(name))
      view->Close();
}

}  // namespace

void uiRegisterClientHandlers()
{
  NET_HANDLERS_SERVICE& handlers = netHandlersServiceFill(NET_PART_INTERFACE);
  handlers.chatHostMessage = uiChatReceiveMessage;
  handlers.chatTuneToChannel = uiChatSetChannel;
  handlers.chatUserNLA = uiChatClearChannel;
  handlers.chatGCIMessage = chatStratNews;
  handlers.showGameMessage = showGameMessage;
  handlers.closeView = closeView;
}
