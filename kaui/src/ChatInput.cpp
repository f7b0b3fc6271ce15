// The chat entry line: caret at the end of set texts, the host's rewrite after each key.
#include "kaui/src/ChatInput.h"

namespace kaui {

namespace {
ChatInput::Rewrite gRewrite = nullptr;
TextControl::CompletionCallback gCompletion = nullptr;
}  // namespace

ChatInput::ChatInput() { SetCompletionCallback(gCompletion); }

ChatInput::~ChatInput() {}

void ChatInput::SetValue(const Scalar& value) {
    value_ = value;
    const wchar_t* text = value_.ToWString();
    cursor_ = int32_t(text ? std::wstring(text).size() : 0);
}

bool ChatInput::KeyDown(int key, unsigned short character) {
    TextControl::KeyDown(key, character);
    if (gRewrite) {
        const std::wstring text = Text();
        const std::wstring rewritten = gRewrite(text);
        if (rewritten != text) SetValue(Scalar(rewritten.c_str()));
    }
    return true;
}

void ChatInput::SetRewrite(Rewrite rewrite) { gRewrite = rewrite; }
void ChatInput::SetDefaultCompletion(CompletionCallback completion) { gCompletion = completion; }

}  // namespace kaui
