// kaui::ChatInput: the game's chat entry line. A one-line text control that keeps the caret at the
// end of any text set into it (by a script, by history browsing or by a rewrite) and, after every
// key, lets the host rewrite the text (the game expands its reply shortcut this way). The host
// also names the completion function every new chat input starts with.
#pragma once

#include <string>

#include "kaui/src/TextControl.h"

namespace kaui {

class ChatInput : public TextControl {
public:
    // The text after a key, rewritten (returned unchanged when there is nothing to do).
    typedef std::wstring (*Rewrite)(const std::wstring& text);

    ChatInput();
    ~ChatInput() override;

    // Stores the value and puts the caret at the end of its text.
    void SetValue(const Scalar& value) override;
    // The text control's editing, then the host's rewrite; always handled.
    bool KeyDown(int key, unsigned short character) override;

    // What every chat input uses: the rewrite after each key and the Tab completion given to
    // inputs made from then on (null: none).
    static void SetRewrite(Rewrite rewrite);
    static void SetDefaultCompletion(CompletionCallback completion);
};

}  // namespace kaui
