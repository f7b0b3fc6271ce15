// The interface's part of the game's network handlers: the chat window's records and lines, the
// message loop and the script object "client".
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
void scriptEvaluate(jsClient* client, const char* expression) { client->Evaluate(expression); }
void scriptWeaponList(jsClient* client, const FacilityWeaponList& list) { client->SetWeaponList(list); }
void scriptMission(jsClient* client, const int32_t status[4]) { client->UpdateCurrentMission(status); }
void scriptInstanceResult(jsClient* client, int result) { client->SetInstanceResult(result); }
void scriptMissionLeader(jsClient* client, const char* name) { client->SetCurrentMissionLeader(name); }

}  // namespace

void uiRegisterClientHandlers()
{
  NET_HANDLERS_SERVICE& handlers = netHandlersServiceFill(NET_PART_INTERFACE);
  handlers.chatHostMessage = uiChatReceiveMessage;
  handlers.chatTuneToChannel = uiChatSetChannel;
  handlers.chatUserNLA = uiChatClearChannel;
  handlers.chatGCIMessage = chatStratNews;
  handlers.showGameMessage = showGameMessage;
  handlers.squadRequestDone = uiSquadRequestDone;
  handlers.messageLoop = uiGetMessageLoop;
  handlers.closeView = closeView;
  handlers.runScript = uiRunScript;
  handlers.scriptEvaluate = scriptEvaluate;
  handlers.scriptWeaponList = scriptWeaponList;
  handlers.scriptMission = scriptMission;
  handlers.scriptInstanceResult = scriptInstanceResult;
  handlers.scriptMissionLeader = scriptMissionLeader;
}
