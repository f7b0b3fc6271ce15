// The chat window, the dot commands and the input configuration of the interface are not built
// yet: no chat list, no bad-word list, no input presets.
#include "ui/ui.h"

void uiDotCmdLocalize() {}
void uiChatLoadBadWords() {}

int uiInputInit() { return 0; }
void uiDebugKeys() {}
void uiInputPresetsReset() {}

int uiChatPrintf(const char* format, ...) { return -1; }
int uiChatPrintWide(const wchar_t* format, ...) { return -1; }
int uiChatPrintColored(int colour, const wchar_t* format, ...) { return -1; }
int uiChatPrintLocArgs(int icon1, int icon2, int colour, const char* key, const wchar_t* a1,
                       const wchar_t* a2, const wchar_t* a3, const wchar_t* a4,
                       const wchar_t* a5, const wchar_t* a6) {
  return -1;
}
void uiChatShowGameMessage(int table, int kind, int number, const wchar_t* text1,
                           const wchar_t* text2) {}
void uiChatReceiveMessage(const Chat::HostMessage& message) {}
void uiChatSetChannel(const Chat::TuneToChannel& message) {}
void uiChatClearChannel(const Chat::UserNLA& message) {}
void uiChatStratNews(const Chat::GCIMessage& message, bool quiet) {}
void uiSquadRequestDone() {}

void jsClient::SetWeaponList(const FacilityWeaponList& list) {}
void jsClient::UpdateCurrentMission(const int32_t status[4]) {}
void jsClient::SetInstanceResult(int code) {}
void jsClient::SetCurrentMissionLeader(const char* orders) {}
