// The interface's side of the animated models' table: the chat line of a soldier's emote,
// installed at start-up.
#include <string>

#include "gr2/gr2uplinks.h"
#include "ui/chat.h"

namespace {

void chatLine(unsigned colour, const wchar_t* text) { uiChatAddLine(-1, -1, -1, colour, text ? text : L""); }

const GR2_INTERFACE_OPS kInterfaceForModels = {.chatLine = chatLine};

}  // namespace

void uiInstallGr2Uplinks() { gr2SetInterfaceOps(&kInterfaceForModels); }
