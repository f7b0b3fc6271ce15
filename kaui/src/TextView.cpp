// Text views: word wrapping, cursor movement, editing keys, scrolling and drawing; the console.
#include "kaui/src/TextView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "kaui/src/FileAccess.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Viewport.h"

namespace kaui {

namespace {
// std::isspace accepts only values that fit an unsigned char, so wider characters are ruled out
// first.
bool isSpace(wchar_t c) { return c < 256 && std::isspace(int(c)); }
}  // namespace

TextView::TextView()
    : maxLength_(0),
      cursor_(0),
      cursorLine_(0),
      firstLine_(0),
      lineCount_(0),
      lineSpacing_(2),
      wheelScrolling_(true),
      fontShadowX_(0),
      fontShadowY_(0) {
    // Off by default: Draw shows the caret only when the view accepts focus and has it.
    acceptsFocus_ = false;
}

TextView::~TextView() {}

float TextView::FontHeight() {
    GraphicsContext* gc = GetGraphicsContext();
    return gc ? gc->FontHeight(unsigned(font_)) : 0;
}

float TextView::CharWidth(wchar_t c) {
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return 0;
    const wchar_t s[2] = {c, 0};
    return gc->TextWidth(unsigned(font_), s);
}

// Turns a line number into an index in text_ by adding up line lengths. This works because
// WrapText leaves the newline or space that ended a line inside that line.
int32_t TextView::LineStart(int32_t line) const {
    int32_t b = 0;
    for (int32_t i = 0; i < line && i < int32_t(lines_.size()); i++) b += int32_t(lines_[size_t(i)].size());
    return b;
}

void TextView::SetText(const wchar_t* text) {
    text_ = text ? text : L"";
    WrapText();
}

// Each byte becomes one character without decoding. The cast through unsigned char keeps bytes
// from 128 up positive where plain char is signed.
void TextView::SetText(const char* text) {
    text_.clear();
    if (text)
        for (const char* p = text; *p; p++) text_ += wchar_t(static_cast<unsigned char>(*p));
    WrapText();
}

void TextView::AppendText(const char* text) {
    if (text)
        for (const char* p = text; *p; p++) text_ += wchar_t(static_cast<unsigned char>(*p));
    WrapText();
}

// The pointer comes from value_, which both getters overwrite, so it should not be kept across
// another call to either.
const wchar_t* TextView::GetText() {
    value_ = Scalar(text_.c_str());
    return value_.ToWString();
}

const char* TextView::GetTextUTF8() {
    value_ = Scalar(text_.c_str());
    return value_.ToString();
}

// Rebuilds lines_, cursorLine_ and the content size from text_. It has to run after every change
// to the text, width or font, since drawing, clicks and cursor movement work on lines_.
void TextView::WrapText() {
    GraphicsContext* gc = GetGraphicsContext();
    // Without a context nothing can be measured, so the old lines stay and Draw wraps again once
    // it has one.
    wrapped_ = gc != nullptr;
    if (!gc) return;
    // A maximum of 0 means no limit; otherwise the surplus is cut from the end of text_ itself,
    // and the cursor is then pulled back inside.
    if (maxLength_ != 0 && maxLength_ < int32_t(text_.size())) text_.resize(size_t(maxLength_));
    if (cursor_ > int32_t(text_.size())) cursor_ = int32_t(text_.size());
    lines_.clear();
    cursorLine_ = 0;
    const float W = width_ - leftIndent_ - rightIndent_;
    const int32_t n = int32_t(text_.size());
    int32_t start = 0;
    while (start < n) {
        int32_t end = start;
        float s = 0;
        // b is the last space seen on this line, or start when there is none. With characters 10
        // wide and W at 45, "ab cde" overflows at d; b is 2, so the lines are "ab " and "cde".
        int32_t b = start;
        for (int32_t j = start; j < n; j++) {
            const wchar_t c = text_[size_t(j)];
            if (c == L'\n') {
                end = j + 1;
                break;
            }
            s += CharWidth(c);
            if (s >= W) {
                // Reaching W on the very last character does not break the line. ResizeToText
                // relies on this, because it first makes the view exactly as wide as the text.
                if (j == n - 1)
                    end = n;
                else if (b > start)
                    end = b + 1;
                else
                    end = j - 1;
                break;
            }
            if (j == n - 1) {
                end = n;
                break;
            }
            if (isSpace(c)) b = j;
        }
        // Each pass must move start forward, or the loop would never end.
        if (end <= start) break;
        lines_.push_back(text_.substr(size_t(start), size_t(end - start)));
        // A cursor on the border of two lines matches both, and the later one wins by overwriting.
        if (start <= cursor_ && cursor_ <= end) cursorLine_ = int32_t(lines_.size()) - 1;
        start = end;
    }
    lineCount_ = int32_t(lines_.size());
    const float fh = gc->FontHeight(unsigned(font_));
    // Spacing lies only between lines: three lines of 16 with spacing 2 give 3 * 18 - 2 = 52. No
    // lines would give -2, hence the reset to 0 below.
    contentHeight_ = lineCount_ * (fh + lineSpacing_) - lineSpacing_;
    if (lineCount_ == 0) contentHeight_ = 0;
    contentWidth_ = W;
}

// The wrap width comes from width_, so the base class has to resize first.
void TextView::ResizeTo(float width, float height) {
    View::ResizeTo(width, height);
    WrapText();
}

void TextView::ResizeBy(float dw, float dh) {
    View::ResizeBy(dw, dh);
    WrapText();
}

void TextView::FitToFont(int32_t baseSize) {
    View::FitToFont(baseSize);
    WrapText();
}

float TextView::MaxLineWidth() {
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return 0;
    float widest = 0;
    for (const std::wstring& line : lines_) {
        std::wstring shown = line;
        // The newline is kept in lines_ but should not add to the width.
        if (!shown.empty() && shown.back() == L'\n') shown.pop_back();
        widest = std::max(widest, gc->TextWidth(unsigned(font_), shown.c_str()));
    }
    return widest;
}

// Works in two steps: wrap at the smaller of maxWidth_ and the width of the text set on one line,
// then shrink to the widest line that came out. With maxWidth_ 200 and text 500 wide, it wraps at
// 200; if the widest line is then 180, the view becomes 180 plus its indents.
void TextView::ResizeToText() {
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    width_ = std::min(maxWidth_, gc->TextWidth(unsigned(font_), text_.c_str())) + leftIndent_ +
             rightIndent_;
    WrapText();
    const float widest = MaxLineWidth();
    const float fh = gc->FontHeight(unsigned(font_));
    width_ = widest + leftIndent_ + rightIndent_;
    contentWidth_ = widest;
    contentHeight_ = lineCount_ * (fh + lineSpacing_) - lineSpacing_;
    height_ = contentHeight_ + topIndent_ + bottomIndent_;
}

// A negative position keeps cursor_ and only looks up its line again, which is how MoveCursor uses
// it. The position is stored unchecked, so KeyDown clamps it before editing.
void TextView::SetCursor(int32_t pos) {
    if (pos >= 0) cursor_ = pos;
    cursorLine_ = 0;
    int32_t b = 0;
    for (int32_t i = 0; i < int32_t(lines_.size()); i++) {
        const int32_t len = int32_t(lines_[size_t(i)].size());
        if (cursor_ >= b && cursor_ <= b + len) {
            cursorLine_ = i;
            return;
        }
        b += len;
    }
}

void TextView::MoveCursor(int32_t delta) {
    cursor_ = std::clamp(cursor_ + delta, 0, int32_t(text_.size()));
    SetCursor(-1);
}

void TextView::ScrollToLine(int32_t line) {
    // The inner max keeps the upper bound at 0 when there are no lines, since std::clamp needs low
    // not above high.
    firstLine_ = std::clamp(line, 0, std::max(0, lineCount_ - 1));
    scrollY_ = firstLine_ * FontHeight();
}

int32_t TextView::CharIndexAtX(int32_t line, float x) {
    if (line < 0 || line >= int32_t(lines_.size())) return 0;
    const std::wstring& l = lines_[size_t(line)];
    float total = 0;
    for (wchar_t c : l) total += CharWidth(c);
    if (x >= total) return int32_t(l.size());
    float right = 0;
    int32_t k = 0;
    while (k < int32_t(l.size()) && right < x) right += CharWidth(l[size_t(k++)]);
    if (k <= 1) return 0;
    const float left = right - CharWidth(l[size_t(k) - 1]);
    // Picks the nearer edge of the character under x. With characters 10 wide, x at 27 stops with
    // right at 30 and k at 3; 7 is more than 3, so the result is 3. At 23 it is 2, and a tie goes
    // to the left edge.
    return std::fabs(left - x) > std::fabs(right - x) ? k : k - 1;
}

// Keeps the horizontal place in pixels and not in characters, because characters may differ in
// width. Up on the first line goes to its start.
void TextView::MoveCursorVertically(int direction, bool toLineEdge) {
    if (lines_.empty()) return;
    const int32_t b = LineStart(cursorLine_);
    const std::wstring& line = lines_[size_t(cursorLine_)];
    const int32_t col = cursor_ - b;
    float xc = 0;
    for (int32_t i = 0; i < col && i < int32_t(line.size()); i++) xc += CharWidth(line[size_t(i)]);
    int32_t target = cursor_;
    const bool lastLine = cursorLine_ + 1 >= int32_t(lines_.size());
    if (direction < 0) {
        if (toLineEdge || cursorLine_ == 0)
            target = b;
        else
            target = LineStart(cursorLine_ - 1) + CharIndexAtX(cursorLine_ - 1, xc);
    } else if (toLineEdge || lastLine) {
        // Stops before the line's last character, so on "ab\n" the cursor goes to column 2, in
        // front of the newline and not on the next line.
        if (col < int32_t(line.size())) target = b + int32_t(line.size()) - 1;
    } else {
        target = LineStart(cursorLine_ + 1) + CharIndexAtX(cursorLine_ + 1, xc);
    }
    MoveCursor(target - cursor_);
}

bool TextView::InsertLineBreak() {
    if (maxLength_ != 0 && int32_t(text_.size()) >= maxLength_) return false;
    text_.insert(size_t(std::clamp(cursor_, 0, int32_t(text_.size()))), 1, L'\n');
    // MoveCursor clamps to the length of text_, so the newline must be in already. It looks up the
    // line in the old lines_, and WrapText then corrects it.
    MoveCursor(1);
    WrapText();
    const float fh = FontHeight();
    if (fh > 0) {
        const int32_t v = int32_t(height_ / fh);
        if (v < lineCount_ - firstLine_ + 1) {
            firstLine_ = lineCount_ - v + 1;
            scrollY_ = firstLine_ * fh;
        }
    }
    return true;
}

bool TextView::KeyDown(int key, unsigned short character) {
    // SetCursor may have stored a position past the end, and erase and insert throw for one.
    cursor_ = std::clamp(cursor_, 0, int32_t(text_.size()));
    // The codes are those named in TextControl.cpp: 8 Backspace, 9 Tab, 13 Return, 127 Delete, 273
    // to 276 Up, Down, Right and Left, 278 Home, 279 End. 280 and 281 go to the start and end of
    // the whole text.
    switch (key) {
        case 8:
            if (!text_.empty() && cursor_ >= 1) {
                text_.erase(size_t(cursor_) - 1, 1);
                MoveCursor(-1);
                WrapText();
            }
            break;
        case 9:
            if (hasFocus_)
                if (Viewport* vp = GetViewport()) vp->FocusNext();
            break;
        case 13:
            InsertLineBreak();
            break;
        case 127:
            if (!text_.empty() && cursor_ < int32_t(text_.size())) {
                text_.erase(size_t(cursor_), 1);
                WrapText();
            }
            break;
        case 273: MoveCursorVertically(-1, false); break;
        case 274: MoveCursorVertically(1, false); break;
        case 275: MoveCursor(1); break;
        case 276: MoveCursor(-1); break;
        case 278: MoveCursorVertically(-1, true); break;
        case 279: MoveCursorVertically(1, true); break;
        case 280: SetCursor(0); break;
        case 281: SetCursor(int32_t(text_.size())); break;
        default: {
            if (maxLength_ != 0 && int32_t(text_.size()) >= maxLength_) break;
            const wchar_t c = wchar_t(character);
            // Only codes up to 127 have to be printable; higher ones are taken as they come.
            if (c <= 127 && !std::isprint(int(c))) break;
            const float fh = FontHeight();
            if (fh > 0) {
                const int32_t v = int32_t(height_ / fh);
                if (v < lineCount_ - firstLine_) {
                    firstLine_ = lineCount_ - v;
                    scrollY_ = firstLine_ * fh;
                }
            }
            text_.insert(size_t(cursor_), 1, c);
            MoveCursor(1);
            WrapText();
            break;
        }
    }
    return true;
}

bool TextView::MouseDown(float x, float y, int button) {
    if (text_.empty() || lines_.empty()) return false;
    // y grows upwards, so the row is counted from the top edge. With height_ 100, rows 20 high and
    // y at 55, q is 2.25 and the row is 2.
    const float q = (height_ - y) / (FontHeight() + lineSpacing_);
    int32_t row = q > 1 ? int32_t(q) : 0;
    row = std::clamp(row, 0, int32_t(lines_.size()) - 1);
    cursorLine_ = row;
    cursor_ = CharIndexAtX(row, x) + LineStart(row);
    return false;
}

bool TextView::MouseScroll(float x, float y, int direction) {
    if (!wheelScrolling_) return false;
    firstLine_ = std::max(0, firstLine_ - direction);
    firstLine_ = std::min(firstLine_, std::max(0, lineCount_ - 1));
    const float fh = FontHeight();
    float offset = fh * firstLine_;
    offset = std::min(offset, std::max(0.0f, contentHeight_ - height_));
    offset = std::max(0.0f, offset);
    scrollY_ = offset;
    firstLine_ = fh > 0 ? int32_t(offset / fh) : 0;
    return true;
}

void TextView::Draw() {
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    if (!wrapped_) WrapText();
    const float fh = gc->FontHeight(unsigned(font_));
    gc->EnableTexture();
    gc->Translate(scrollX_, scrollY_);
    gc->SetColor(textColor_[0], textColor_[1], textColor_[2], textColor_[3]);
    const float adv = fh + lineSpacing_;
    const float dx = fh * fontShadowX_, dy = fh * fontShadowY_;
    const float ox = leftIndent_, oy = height_ - topIndent_ - fh;
    gc->Translate(ox, oy);
    float cursorX = 0, cursorY = oy, y = oy;
    int32_t b = 0;
    for (size_t i = 0; i < lines_.size(); i++) {
        std::wstring line = lines_[i];
        // Measured before the newline is removed, so b stays an index into text_.
        const int32_t len = int32_t(line.size());
        if (!line.empty() && line.back() == L'\n') line.pop_back();
        // The shadow offset is a fraction of the font height, so it scales with the font. It is
        // drawn first and the text covers it.
        if (dx != 0 || dy != 0) {
            gc->SetColor(0, 0, 0, textColor_[3]);
            gc->Translate(dx, dy);
            gc->DrawText(unsigned(font_), line.c_str());
            gc->Translate(-dx, -dy);
            gc->SetColor(textColor_[0], textColor_[1], textColor_[2], textColor_[3]);
        }
        gc->DrawText(unsigned(font_), line.c_str());
        if (int32_t(i) == cursorLine_) {
            // The clamp covers a cursor placed after the newline that was just removed.
            const std::wstring head = line.substr(0, size_t(std::clamp(cursor_ - b, 0, int32_t(line.size()))));
            cursorX = gc->TextWidth(unsigned(font_), head.c_str());
            cursorY = y;
        }
        gc->Translate(0, -adv);
        y -= adv;
        b += len;
    }
    // y started at oy and fell by adv with each line, so it equals the whole vertical translation
    // and one call undoes it.
    gc->Translate(-ox, -y);
    gc->Translate(-scrollX_, -scrollY_);
    if (acceptsFocus_ && hasFocus_) {
        gc->DisableTexture();
        const float pts[4] = {ox + cursorX, cursorY, ox + cursorX, cursorY + fh};
        gc->DrawLines(2, pts, false);
    }
    gc->SetColor(1, 1, 1, 1);
}

// ---- console ----------------------------------------------------------------------------------

ConsoleView::ConsoleView() : historyPosition_(0), handler_(nullptr), handlerData_(nullptr) {}

ConsoleView::~ConsoleView() {}

// Output goes in front of all existing text, so once text_ holds a newline, the command line after
// the last one is untouched.
void ConsoleView::AppendText(const char* utf8) {
    if (!utf8) return;
    text_.insert(0, UTF8ToWide(utf8));
    WrapText();
}

// The command line is whatever follows the last newline: "out\nls" gives "ls". With no newline it
// is the whole text.
std::wstring ConsoleView::GetCommandLine() const {
    const size_t pos = text_.rfind(L'\n');
    if (pos == std::wstring::npos) return text_;
    return text_.substr(pos + 1);
}

void ConsoleView::SetCommandLine(const std::wstring& line) {
    const size_t pos = text_.rfind(L'\n');
    text_ = (pos == std::wstring::npos ? std::wstring() : text_.substr(0, pos + 1)) + line;
    cursor_ = int32_t(text_.size());
    WrapText();
}

std::wstring ConsoleView::HistoryAt(int32_t index) const {
    if (index < 0 || index >= int32_t(history_.size())) return std::wstring();
    return history_[size_t(index)];
}

// Entry 0 mirrors the command line being edited. Older commands follow it.
void ConsoleView::ReplaceNewestHistory(const std::wstring& line) {
    if (!history_.empty()) history_.pop_front();
    history_.push_front(line);
}

bool ConsoleView::KeyDown(int key, unsigned short character) {
    // Up and Down are left out because they put history entries on the command line; saving those
    // would overwrite the line being edited. This runs before the key acts, so on Return entry 0
    // holds the complete command.
    if (key != 273 && key != 274) ReplaceNewestHistory(GetCommandLine());
    cursor_ = std::clamp(cursor_, 0, int32_t(text_.size()));
    switch (key) {
        case 8:
        case 276:
            // Backspace and Left stop at a newline, so neither can carry the cursor from the
            // command line into the text above.
            if (cursor_ == 0 || text_[size_t(cursor_) - 1] == L'\n') return true;
            return TextView::KeyDown(key, character);
        case 13: {
            if (!history_.empty() && !history_.front().empty()) AddHistory(L"");
            historyPosition_ = 0;
            // Moves to the end first, so Return in the middle of a command does not split it.
            cursor_ = int32_t(text_.size());
            // Read before the line break goes in, because afterwards the text behind the last
            // newline is empty.
            const std::wstring command = GetCommandLine();
            InsertLineBreak();
            ExecuteCommand(command);
            return true;
        }
        case 273:
            // The inner max keeps the limit at 0 when the history is empty; HistoryAt then returns
            // an empty line.
            historyPosition_ = std::min(historyPosition_ + 1, std::max(0, HistoryCount() - 1));
            SetCommandLine(HistoryAt(historyPosition_));
            return true;
        case 274:
            historyPosition_ = std::max(historyPosition_ - 1, 0);
            SetCommandLine(HistoryAt(historyPosition_));
            return true;
        default:
            return TextView::KeyDown(key, character);
    }
}

// Cuts the command into words in place and hands them to the handler. The words point into the
// local buffer, so the handler must copy what it wants to keep.
void ConsoleView::ExecuteCommand(const std::wstring& command) {
    char buffer[256];
    size_t n = 0;
    // Keeps the low 8 bits of each character and at most 255 characters, leaving room for the
    // final zero.
    for (; n < command.size() && n < 255; n++) buffer[n] = char(command[n] & 0xff);
    buffer[n] = 0;
    if (!handler_ || command.empty()) return;
    // Copied before the split, which overwrites the spaces with zeros, so the handler also gets
    // the command whole.
    std::string narrow(buffer);
    char* words[128];
    int count = 0;
    for (size_t i = 0; i < n && count < 128; i++) {
        if (buffer[i] == ' ') {
            buffer[i] = 0;
            continue;
        }
        // A word starts at the first character or right after a zeroed space, so repeated spaces
        // make no empty words: "set  a b" gives set, a and b. A line of spaces gives none, and the
        // handler is not called.
        if (i == 0 || buffer[i - 1] == 0) words[count++] = buffer + i;
    }
    if (count > 0) handler_(narrow.c_str(), count, words, handlerData_);
}

}  // namespace kaui
