// The interface's entries of the game client's table: the chat window's records and lines, the
// texts and their conversions, the message loop and the script object "client"; and the second
// channel's chat lines.
#include "client/chat.h"
#include "client/gamehandlers.h"
#include "client/netcode2.h"
#include "ui/chat.h"
#include "kaui/src/Viewport.h"
#include "ui/ui.h"

namespace {

void chatStratNews(const Chat::GCIMessage& message) { uiChatStratNews(message, false); }
void showGameMessage(int table, int kind, int number, const wchar_t* text1, const wchar_t* text2)
{
  uiChatShowGameMessage(table, kind, number, text1, text2);
}
void chatLine(const char* line) { uiChatPrintf("%s", line); }
void printLine(const wchar_t* text) { uiChatPrintWide(L"%ls", text); }
void printColoredLine(int colour, const wchar_t* text) { uiChatPrintColored(colour, L"%ls", text); }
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
  GameClientHandlers& handlers = gameClientHandlers();
  handlers.chatHostMessage = uiChatReceiveMessage;
  handlers.chatTuneToChannel = uiChatSetChannel;
  handlers.chatUserNLA = uiChatClearChannel;
  handlers.chatGCIMessage = chatStratNews;
  handlers.showGameMessage = showGameMessage;
  handlers.printLine = printLine;
  handlers.printColoredLine = printColoredLine;
  handlers.printLocalizedLine = uiChatPrintLocArgs;
  handlers.localize = uiLocalize;
  handlers.toWide = uiUtf8ToWide;
  handlers.toUtf8 = uiWideToUtf8;
  handlers.scriptQuote = uiScriptQuote;
  handlers.squadRequestDone = uiSquadRequestDone;
  handlers.messageLoop = uiGetMessageLoop;
  handlers.closeView = closeView;
  handlers.runScript = uiRunScript;
  handlers.scriptEvaluate = scriptEvaluate;
  handlers.scriptWeaponList = scriptWeaponList;
  handlers.scriptMission = scriptMission;
  handlers.scriptInstanceResult = scriptInstanceResult;
  handlers.scriptMissionLeader = scriptMissionLeader;
  netcode2SetChatSink(chatLine);
}
