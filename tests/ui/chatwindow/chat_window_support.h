// What the chat window tests share: the chat brought back to a closed window and an empty store,
// keys and pulses through the interface's own input feed and message loop, and the window's
// parts found by their ids.
#pragma once

#include <GL/gl.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/input.h"
#include "app/core/sys.h"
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

// Text typed and then a key pressed, all in one frame (as a slow frame gathers them): each letter
// goes down and up before the key's press and release.
inline void typeThenPressInOneFrame(const std::string& text, uint32_t code) {
    std::vector<CHARACTER_EVENT> characters;
    for (char c : text)
        for (uint32_t down : {1u, 0u}) characters.push_back({uint16_t(static_cast<unsigned char>(c)), 0, down});
    const INPUT_EVENT events[2] = {{code, 1, 1}, {code, 0, 0}};
    uiFeedInput(events, 2, characters.data(), int(characters.size()));
    pulse();
}

// Keys typed in one frame as the desktop reports them: each key goes down and up, both as a key
// event and as the character it typed ('\r' is Return).
inline void typeKeysInOneFrame(const std::string& keys) {
    std::vector<INPUT_EVENT> events;
    std::vector<CHARACTER_EVENT> characters;
    for (char c : keys) {
        const uint32_t code = c == '\r' ? 71u : c == ' ' ? 40u : 45u;
        for (uint32_t down : {1u, 0u}) {
            events.push_back({code, int32_t(down), down});
            characters.push_back({uint16_t(static_cast<unsigned char>(c)), code, down});
        }
    }
    uiFeedInput(events.data(), int(events.size()), characters.data(), int(characters.size()));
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
    sysSetInGame(false);
    uiRunScript("chatLeftAt = 0; chatTall = false");
}

// The frame's pixels in a rectangle of viewport coordinates (bottom row first), RGB.
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> rgb;

    static Frame read(int x, int y, int width, int height) {
        Frame f;
        f.x = x, f.y = y, f.width = width, f.height = height;
        f.rgb.resize(size_t(width) * size_t(height) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
        return f;
    }
    // Pixels whose channels all lie within 40 of the colour.
    int count(int r, int g, int b) const {
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += std::abs(rgb[i] - r) < 40 && std::abs(rgb[i + 1] - g) < 40 && std::abs(rgb[i + 2] - b) < 40;
        return n;
    }
    // Pixels of light grey to white (the text's white, antialiased).
    int bright() const {
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += rgb[i] > 150 && rgb[i + 1] > 150 && rgb[i + 2] > 150;
        return n;
    }
    // A binary PPM, top row first, for a look at a failing test.
    void save(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (int row = height - 1; row >= 0; --row)
            out.write(reinterpret_cast<const char*>(&rgb[size_t(row) * size_t(width) * 3]), width * 3);
    }
};

// A view's rectangle as drawn: the interface drawn over a cleared frame.
inline Frame drawView(kaui::View* view) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    uiDraw();
    glFinish();
    float x = 0, y = 0;
    view->ConvertToViewport(&x, &y);
    return Frame::read(int(x), int(y), int(view->Width()), int(view->Height()));
}

}  // namespace chatwin
