/*
 * A fake game client for the chat tests: the hooks installed here read and record the globals
 * below, so a test can change them after installClient and does not need to install again.
 */
#include "fakechat.h"

#include "app/core/sys.h"

namespace chattest {

std::map<std::string, std::wstring> texts;
std::vector<std::string> scripts;
uint64_t self = 0;
uint64_t leader = 0;
bool focus = false;
bool online = true;
std::vector<std::pair<int, std::string>> sentLines;

// The pointer reaches into the map's own string, so it lasts only until that entry is changed or
// erased.
const wchar_t* localize(const char* key)
{
    auto it = texts.find(key);
    return it != texts.end() ? it->second.c_str() : nullptr;
}

void installClient()
{
    ChatClientHooks h;
    // Sender 0 never counts as leader, even while leader itself is 0.
    h.isLeader = [](uint64_t sender) { return sender != 0 && sender == leader; };
    h.playerName = [] { return self; };
    h.nowSeconds = []() -> uint32_t { return 1234; };
    h.setOpenedWithEnter = [](bool) {};
    sysSetInGame(true);
    h.viewHasFocus = [] { return focus; };
    h.runScript = [](const char* s) { scripts.push_back(s); };
    h.sendText = [](uint8_t mask, const char* text) {
        sentLines.push_back({mask, text});
        // Offline there is no chat connection to send on.
        return online ? 1 : -1;
    };
    h.online = [] { return online; };
    uiChatSetClientHooks(h);
    uiChatSetLocalizer(localize);
}

}  // namespace chattest
