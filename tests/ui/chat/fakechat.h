// A chat window made of a plain list, a fake game client, and a table of texts: what the chat
// logic needs around it in tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/chat.h"

namespace chattest {

struct FakeWindow : ChatWindowView {
    bool exists = false, visible = false, list = false, focus = false;
    std::vector<ChatLine> rows;
    std::wstring input;
    int activations = 0;
    std::vector<std::string> scripts;

    bool Exists() override { return exists; }
    bool Visible() override { return visible; }
    void Open() override
    {
        if (!exists) {
            exists = list = true;
            rows.assign(uiChatLines().begin(), uiChatLines().end());
        }
        visible = true;
    }
    void Close(bool close) override
    {
        visible = false;
        if (close)
            exists = list = false, rows.clear();
    }
    void Activate() override { ++activations; }
    bool HasList() override { return list; }
    void AppendRow(const ChatLine& line) override { rows.push_back(line); }
    void RemoveFirstRow() override
    {
        if (!rows.empty())
            rows.erase(rows.begin());
    }
    bool InputHasFocus() override { return focus; }
    void SetInputText(const std::wstring& text) override { input = text; }
    void RunWindowScript(const char* script) override { scripts.push_back(script); }
};

// Texts by key; a missing key gives "?key?".
extern std::map<std::string, std::wstring> texts;
const wchar_t* localize(const char* key);

// What the fake client saw.
extern std::vector<std::string> scripts;
extern uint64_t self;
extern uint64_t leader;
extern bool focus;
extern bool online;
extern std::vector<std::pair<int, std::string>> sentLines;
void installClient();

}  // namespace chattest
