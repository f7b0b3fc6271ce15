// kaui::TextControl: the one-line text entry field. Its value is a wide string; it draws the
// text with a caret, edits it on key-down, places the caret on a click, scrolls horizontally so
// the caret stays visible, keeps an optional history that Up and Down browse and invokes its
// message on Return. A completion function may be plugged into the Tab key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kaui/src/Control.h"

namespace kaui {

class TextControl : public Control {
public:
    typedef std::vector<std::wstring> History;
    // Tab completion: the current text and whether the previous key was Tab too; the returned
    // text (copied by the control) becomes the new text.
    typedef const wchar_t* (*CompletionCallback)(const wchar_t* text, bool repeated);

    TextControl();
    ~TextControl() override;

    void Draw() override;
    bool KeyDown(int key, unsigned short character) override;
    bool MouseDown(float x, float y, int button) override;
    void PreferredSize(float* width, float* height) override;
    void MinSize(float* width, float* height) override;

    // Below 2 removes the history; otherwise makes one holding at least the entry being edited.
    void SetHistorySize(int32_t size);
    // Appends the lines (after emptying the history when `clear`); the new entry count, 0 for
    // an absent or empty list.
    int32_t SetHistory(const History* lines, bool clear);
    // Appends every entry (entry 0 first) to `out`; its new size, 0 without `out`.
    int32_t GetHistory(History* out, bool clear) const;
    void SetCompletionCallback(CompletionCallback callback) { completion_ = callback; }

    int32_t Cursor() const { return cursor_; }
    void SetCursor(int32_t cursor) { cursor_ = cursor; }
    int32_t MaxLength() const { return maxLength_; }
    void SetMaxLength(int32_t length) { maxLength_ = length; }
    int32_t Alignment() const { return alignment_; }
    void SetAlignment(int32_t alignment) { alignment_ = alignment; }
    int32_t HistorySize() const { return historySize_; }
    int32_t HistoryIndex() const { return historyIndex_; }
    float TextOffset() const { return textOffset_; }
    const History* HistoryList() const { return history_; }
    // Moves the caret by delta characters, scrolling the text by one character when needed.
    void MoveCursor(int32_t delta);

protected:
    std::wstring Text() const;
    void StoreText(const std::wstring& text);
    // Width of one character (or of a run of them) in the view's font; 0 without a context.
    float CharWidth(wchar_t c);
    float TextWidth(const std::wstring& text, size_t count);
    void Submit(const std::wstring& text);

    int32_t cursor_;
    int32_t maxLength_;
    int32_t alignment_;
    int32_t historySize_;
    int32_t historyIndex_;
    int32_t lastKey_;
    float textOffset_;
    History* history_;
    CompletionCallback completion_;
};

}  // namespace kaui
