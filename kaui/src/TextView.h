// kaui::TextView: a multi-line wide text wrapped at word boundaries to the view's width, with a
// cursor, keyboard editing, wheel scrolling, an optional glyph shadow and a length limit. The
// viewport uses one as its tooltip view. kaui::ConsoleView: a text view used as a command
// console (output log above one editable command line, with a command history).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "kaui/src/View.h"

namespace kaui {

class TextView : public View {
public:
    TextView();
    ~TextView() override;

    void Draw() override;
    void ResizeTo(float width, float height) override;
    void ResizeBy(float dw, float dh) override;
    void FitToFont(int32_t baseSize) override;
    bool KeyDown(int key, unsigned short character) override;
    bool MouseDown(float x, float y, int button) override;
    bool MouseScroll(float x, float y, int direction) override;

    virtual void SetText(const wchar_t* text);
    // Each byte becomes the character of the same value.
    virtual void SetText(const char* text);
    virtual void AppendText(const char* text);
    // The text, stored into the view's value; valid until the value changes.
    const wchar_t* GetText();
    const char* GetTextUTF8();
    const std::wstring& Text() const { return text_; }
    // Rebuilds the display lines from the text and the wrap width.
    void WrapText();
    // Sizes the view to its widest wrapped line and its line count (children do not follow).
    void ResizeToText();
    float MaxLineWidth();
    void SetCursor(int32_t pos);
    void MoveCursor(int32_t delta);
    void MoveCursorVertically(int direction, bool toLineEdge);
    void ScrollToLine(int32_t line);
    int32_t CharIndexAtX(int32_t line, float x);

    const std::vector<std::wstring>& Lines() const { return lines_; }
    int32_t LineCount() const { return lineCount_; }
    int32_t Cursor() const { return cursor_; }
    int32_t CursorLine() const { return cursorLine_; }
    int32_t FirstLine() const { return firstLine_; }
    int32_t MaxLength() const { return maxLength_; }
    void SetMaxLength(int32_t length) { maxLength_ = length; }
    float LineSpacing() const { return lineSpacing_; }
    // The gap added between lines (2 by default); the lines are wrapped again.
    void SetLineSpacing(float spacing) {
        lineSpacing_ = spacing;
        WrapText();
    }
    void SetWheelScrolling(bool on) { wheelScrolling_ = on; }
    void SetFontShadow(float x, float y) {
        fontShadowX_ = x;
        fontShadowY_ = y;
    }
    float FontShadowX() const { return fontShadowX_; }
    float FontShadowY() const { return fontShadowY_; }

protected:
    float FontHeight();
    float CharWidth(wchar_t c);
    // Start index in the text of a display line.
    int32_t LineStart(int32_t line) const;
    // The Return key's line break (shared with the console).
    bool InsertLineBreak();

    std::vector<std::wstring> lines_;
    std::wstring text_;
    int32_t maxLength_;
    int32_t cursor_;
    int32_t cursorLine_;
    int32_t firstLine_;
    int32_t lineCount_;
    float lineSpacing_;
    bool wheelScrolling_;
    float fontShadowX_;
    float fontShadowY_;
    // Whether lines_ holds text_ as last set: a text set while no graphics context was reachable
    // (a view built apart from the display, as a layout's are) is wrapped when first drawn.
    bool wrapped_ = false;
};

class ConsoleView : public TextView {
public:
    typedef std::deque<std::wstring> CmdHistory;
    typedef void (*CommandHandler)(const char* command, int wordCount, char** words,
                                   void* userData);

    ConsoleView();
    ~ConsoleView() override;

    bool KeyDown(int key, unsigned short character) override;
    // Decodes the UTF-8 output and puts it in front of the text.
    void AppendText(const char* utf8) override;

    std::wstring GetCommandLine() const;
    void SetCommandLine(const std::wstring& line);
    std::wstring HistoryAt(int32_t index) const;
    void AddHistory(const std::wstring& line) { history_.push_front(line); }
    void ReplaceNewestHistory(const std::wstring& line);
    int32_t HistoryCount() const { return int32_t(history_.size()); }
    // Splits the command into words at spaces and hands them to the command handler.
    void ExecuteCommand(const std::wstring& command);
    void SetCommandHandler(CommandHandler handler, void* userData) {
        handler_ = handler;
        handlerData_ = userData;
    }

private:
    CmdHistory history_;
    int32_t historyPosition_;
    CommandHandler handler_;
    void* handlerData_;
};

}  // namespace kaui
