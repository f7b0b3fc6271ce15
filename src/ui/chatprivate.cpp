// Private messages started from elsewhere in the interface (a player's symbol on the map).
#include "ui/chat.h"
#include "ui/ui.h"

void uiChatStartPrivateMessage(const wchar_t* name) { uiChatMessageTo(name); }
