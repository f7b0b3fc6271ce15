// The text entry field: editing keys, caret placement and scrolling, history and completion.
#include "kaui/src/TextControl.h"

#include <cctype>

#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Viewport.h"

namespace kaui {

namespace {
// TextView.cpp tests the same codes as bare numbers, so a change here has to be made there too.
enum {
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyReturn = 13,
    kKeyDelete = 127,
    kKeyUp = 273,
    kKeyDown = 274,
    kKeyRight = 275,
    kKeyLeft = 276,
    kKeyHome = 278,
    kKeyEnd = 279,
};
}  // namespace

TextControl::TextControl()
    : cursor_(0),
      maxLength_(0),
      alignment_(0),
      historySize_(0),
      historyIndex_(0),
      lastKey_(-1),
      textOffset_(3),
      history_(nullptr),
      completion_(nullptr) {
    value_ = Scalar(L"");
    SetTextColor(0, 0, 0, 1);
    acceptsFocus_ = true;
    leftIndent_ = rightIndent_ = 3;
    topIndent_ = bottomIndent_ = 1;
}

TextControl::~TextControl() { delete history_; }

std::wstring TextControl::Text() const {
    const wchar_t* t = value_.ToWString();
    return t ? std::wstring(t) : std::wstring();
}

void TextControl::StoreText(const std::wstring& text) { value_ = text.c_str(); }

float TextControl::CharWidth(wchar_t c) {
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return 0;
    const wchar_t s[2] = {c, 0};
    return gc->TextWidth(unsigned(font_), s);
}

float TextControl::TextWidth(const std::wstring& text, size_t count) {
    float w = 0;
    for (size_t i = 0; i < count && i < text.size(); i++) w += CharWidth(text[i]);
    return w;
}

// Moves the caret within 0 to the text length, then scrolls by at most one character. It reads the
// stored text, so callers that edit must mind whether they store before or after calling it.
void TextControl::MoveCursor(int32_t delta) {
    const std::wstring text = Text();
    if (text.empty()) return;
    cursor_ += delta;
    if (cursor_ < 0) cursor_ = 0;
    if (cursor_ > int32_t(text.size())) cursor_ = int32_t(text.size());
    const float a = TextWidth(text, size_t(cursor_)) + textOffset_;
    if (a > width_ - leftIndent_) {
        // For example, with characters 10 wide, width_ 30, indent 3 and offset 3, a caret after
        // the third character is at 33, past 27. The offset drops to -7 and the caret lands at 23.
        if (cursor_ > 0) textOffset_ -= CharWidth(text[size_t(cursor_) - 1]);
    } else if (a < 0) {
        if (cursor_ < int32_t(text.size())) textOffset_ += CharWidth(text[size_t(cursor_)]);
    }
}

void TextControl::Submit(const std::wstring& text) {
    // Entry 0 is the line being edited, so sent lines go in at 1. A line equal to the last one
    // sent is not stored twice in a row.
    if (history_ && !text.empty() && (history_->size() <= 1 || (*history_)[1] != text)) {
        history_->insert(history_->begin() + (history_->empty() ? 0 : 1), text);
        // Drops the oldest entry. With a size of 3 and entries "", a, b, sending c gives "", c, a,
        // b and then loses b.
        if (int32_t(history_->size()) > historySize_ && history_->size() > 1) history_->pop_back();
        (*history_)[0] = L"";
    }
    Invoke();
    historyIndex_ = 0;
    textOffset_ = leftIndent_;
}

bool TextControl::KeyDown(int key, unsigned short character) {
    std::wstring text = Text();
    // SetCursor stores any number and the value can be replaced by a shorter text, so the caret is
    // brought back into range before erase and insert use it.
    if (cursor_ > int32_t(text.size())) cursor_ = int32_t(text.size());
    if (cursor_ < 0) cursor_ = 0;
    switch (key) {
        case kKeyBackspace:
            if (!text.empty() && cursor_ > 0) {
                MoveCursor(-1);  // measured on the text before the removal
                // The caret has already moved back, so it now indexes the character to remove.
                text.erase(size_t(cursor_), 1);
                StoreText(text);
            }
            break;
        case kKeyTab:
            if (completion_) {
                // lastKey_ still holds the previous key here, because it is updated only after the
                // switch.
                const wchar_t* completed = completion_(text.c_str(), lastKey_ == kKeyTab);
                SetValue(Scalar(completed ? completed : L""));
            } else if (hasFocus_) {
                if (Viewport* vp = GetViewport()) vp->FocusNext();
            }
            break;
        case kKeyReturn:
            Submit(text);
            break;
        case kKeyDelete:
            if (!text.empty() && cursor_ < int32_t(text.size())) {
                text.erase(size_t(cursor_), 1);
                StoreText(text);
            }
            break;
        case kKeyUp:
            if (history_ && !history_->empty()) {
                // Leaving entry 0 saves the unfinished line there, so Down can bring it back. With
                // "x" typed and b, a as older entries, Up shows b, then a, and stays on a; Down
                // twice returns to b and then "x".
                if (historyIndex_ == 0) (*history_)[0] = text;
                historyIndex_++;
                if (historyIndex_ > int32_t(history_->size()) - 1)
                    historyIndex_ = int32_t(history_->size()) - 1;
                SetValue(Scalar((*history_)[size_t(historyIndex_)].c_str()));
            }
            break;
        case kKeyDown:
            if (history_ && !history_->empty()) {
                historyIndex_--;
                // Already at the line being edited: the current text is saved first, so the
                // SetValue below puts back the same text and loses nothing.
                if (historyIndex_ < 0) {
                    (*history_)[0] = text;
                    historyIndex_ = 0;
                }
                SetValue(Scalar((*history_)[size_t(historyIndex_)].c_str()));
            }
            break;
        case kKeyRight:
            MoveCursor(1);
            break;
        case kKeyLeft:
            MoveCursor(-1);
            break;
        case kKeyHome:
            cursor_ = 0;
            textOffset_ = leftIndent_;
            break;
        case kKeyEnd: {
            cursor_ = int32_t(text.size());
            const float w = TextWidth(text, text.size());
            // Scrolls so that the end of a long text meets the right indent. With width_ 100,
            // indent 3 and text 150 wide, the offset is -53 and the text ends at 97.
            if (w > width_ - leftIndent_ - rightIndent_) textOffset_ = width_ - rightIndent_ - w;
            break;
        }
        default:
            // A maximum of 0 means no limit.
            if (maxLength_ > 0 && int32_t(text.size()) >= maxLength_) break;
            // Only codes below 128 are tested, which also keeps the argument within the range
            // std::isprint accepts. Higher characters go in as they are.
            if (character < 128 && !std::isprint(character)) break;
            text.insert(size_t(cursor_), 1, wchar_t(character));
            // Stored before the caret moves, because MoveCursor clamps to the stored length and
            // would otherwise stop one short at the end of the text.
            StoreText(text);
            MoveCursor(1);
            break;
    }
    lastKey_ = key;
    return true;
}

bool TextControl::MouseDown(float x, float y, int button) {
    const std::wstring text = Text();
    if (text.empty()) return false;
    float p = x + (textOffset_ < 0 ? -textOffset_ : textOffset_);
    if (textOffset_ > 0) p -= leftIndent_;
    float r = 0;
    int32_t index = -1;
    for (size_t i = 0; i < text.size(); i++) {
        const float w = CharWidth(text[i]);
        // The left half of a character puts the caret before it. With four characters 10 wide and
        // p at 14, the first fails (14 < 5), the second matches (14 < 15) and the index is 1.
        if (p < r + w * 0.5f) {
            index = int32_t(i);
            break;
        }
        r += w;
    }
    if (index < 0) index = int32_t(text.size()) - 1;
    cursor_ = index;
    if (cursor_ + 1 >= int32_t(text.size()) && p > r) cursor_ = int32_t(text.size());
    return false;
}

void TextControl::Draw() {
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    const std::wstring text = Text();
    gc->SetColor(textColor_[0], textColor_[1], textColor_[2], textColor_[3]);
    const float fh = gc->FontHeight(unsigned(font_));
    const float w = gc->TextWidth(unsigned(font_), text.c_str());
    if (text.empty()) {
        cursor_ = 0;
        textOffset_ = leftIndent_;
    }
    const float y = (height_ - fh) * 0.5f;
    float x = textOffset_;
    // Alignment applies only to text that fits. Longer text is placed by textOffset_, which
    // follows the caret.
    if (w < width_ - leftIndent_ - rightIndent_) {
        if (alignment_ == 1)
            x = (width_ - w) * 0.5f;
        else if (alignment_ == 2)
            x = width_ - rightIndent_ - w;
    }
    gc->EnableTexture();
    gc->Translate(x, y);
    gc->DrawText(unsigned(font_), text.c_str());
    gc->DisableTexture();
    gc->Translate(0, -y);
    if (acceptsFocus_ && hasFocus_) {
        // The x translation is still in force, so the caret position is just the width of the text
        // before it. The y translation was undone above, as the line is measured from the view's
        // edge.
        const float c = TextWidth(text, size_t(cursor_ < 0 ? 0 : cursor_));
        const float line[4] = {c, 0.1f * height_, c, height_ - 0.1f * height_};
        gc->DrawLines(2, line, false);
    }
    gc->Translate(-x, 0);
}

void TextControl::PreferredSize(float* width, float* height) {
    GraphicsContext* gc = GetGraphicsContext();
    if (width) *width = 300;
    if (height) *height = topIndent_ + bottomIndent_ + (gc ? gc->FontHeight(unsigned(font_)) : 0);
}

void TextControl::MinSize(float* width, float* height) { PreferredSize(width, height); }

void TextControl::SetHistorySize(int32_t size) {
    // One entry is always the line being edited, so a size below 2 would leave no room for sent
    // lines.
    if (size < 2) {
        delete history_;
        history_ = nullptr;
        historySize_ = 0;
        return;
    }
    if (!history_) history_ = new History;
    if (history_->empty()) history_->push_back(L"");
    // A smaller size does not shorten the list here. Submit drops at most one entry for each line
    // it adds.
    historySize_ = size;
}

int32_t TextControl::SetHistory(const History* lines, bool clear) {
    if (!lines || lines->empty()) return 0;
    if (!history_) history_ = new History;
    if (clear) history_->clear();
    // After a clear, the first of the lines becomes entry 0, the slot Up overwrites with the line
    // being edited.
    history_->insert(history_->end(), lines->begin(), lines->end());
    return int32_t(history_->size());
}

int32_t TextControl::GetHistory(History* out, bool clear) const {
    if (!out) return 0;
    if (clear) out->clear();
    if (history_) out->insert(out->end(), history_->begin(), history_->end());
    return int32_t(out->size());
}

}  // namespace kaui
