// What the chat window tests share: the chat brought back to a closed window and an empty store,
// keys and pulses through the interface's own input feed and message loop, and the window's
// parts found by their ids.
#pragma once

#include <string>
#include <vector>

#include "app/input.h"
#include "kaui/src/ListView.h"
#include "kaui/src/TextControl.h"
#include "kaui/src/TextView.h"
#include "kaui/src/View.h"
#include "ui/chat.h"
#include "ui/chatviews.h"
#include "ui/ui.h"

namespace chatwin {

// Runs the interface's message loop a few times (posted scripts post again).
inline void pulse() {
    for (int i = 0; i < 4; ++i) uiPulse();
}

// One key pressed and released through the input feed (game key codes).
inline void pressKey(uint32_t code) {
    const INPUT_EVENT events[2] = {{code, 1, 1}, {code, 0, 0}};
    uiFeedInput(events, 2, nullptr, 0);
    pulse();
}

// Typed text through the input feed, one character event a letter.
inline void typeText(const std::string& text) {
    std::vector<CHARACTER_EVENT> events;
    for (char c : text) events.push_back({uint16_t(static_cast<unsigned char>(c)), 0, 1});
    uiFeedInput(nullptr, 0, events.data(), int(events.size()));
    pulse();
}

inline kaui::ListView* chatList() { return dynamic_cast<kaui::ListView*>(uiFindView("chatlist")); }
inline kaui::TextControl* chatInput() { return dynamic_cast<kaui::TextControl*>(uiFindView("chatmsg")); }

template <class T>
std::vector<T*> findChildren(kaui::View* view) {
    std::vector<T*> found;
    for (int32_t i = 0; view && i < view->CountChildren(); ++i)
        if (T* t = dynamic_cast<T*>(view->ChildAt(i))) found.push_back(t);
    return found;
}

template <class T>
T* findChild(kaui::View* view) {
    std::vector<T*> found = findChildren<T>(view);
    return found.empty() ? nullptr : found.front();
}

// A script's result as text ("<error>" when it fails).
inline std::string evaluate(const char* script) {
    kaui::js::jsval v;
    if (!uiGetGameObject()->Evaluate(script, &v)) return "<error>";
    return kaui::js::ToUTF8(v);
}

// The toolkit window installed and closed, the real client's hooks, an empty store, out of game.
inline void resetChat() {
    uiChatSetWindowView(uiChatToolkitWindow());
    uiChatSetClientHooks(ChatClientHooks{});
    uiChatClose(true);
    pulse();
    uiChatReset();
    uiSetInGame(false);
    uiRunScript("chatLeftAt = 0; chatTall = false");
}

}  // namespace chatwin
