// The text view's first version: it keeps a wide text, draws it line by line and sizes itself to
// it.
#include "kaui/src/TextView.h"

#include <algorithm>

#include "kaui/src/GraphicsContext.h"

namespace kaui {

namespace {

// The text cut at its line breaks.
std::vector<std::wstring> splitLines(const std::wstring& text) {
    std::vector<std::wstring> lines(1);
    for (wchar_t c : text) {
        if (c == L'\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

}  // namespace

TextView::TextView() : lineSpacing_(2) { acceptsFocus_ = false; }

TextView::~TextView() {}

void TextView::SetText(const wchar_t* text) { text_ = text ? text : L""; }

void TextView::SetText(const char* text) {
    text_.clear();
    AppendText(text);
}

void TextView::AppendText(const char* text) {
    if (!text) return;
    for (const char* p = text; *p; p++) text_ += wchar_t(static_cast<unsigned char>(*p));
}

const wchar_t* TextView::GetText() {
    value_ = Scalar(text_.c_str());
    return value_.ToWString();
}

void TextView::ResizeToText() {
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    const std::vector<std::wstring> lines = splitLines(text_);
    float widest = 0;
    for (const std::wstring& line : lines) widest = std::max(widest, gc->TextWidth(unsigned(font_), line.c_str()));
    widest = std::min(widest, maxWidth_);
    const float fh = gc->FontHeight(unsigned(font_));
    contentWidth_ = widest;
    contentHeight_ = float(lines.size()) * (fh + lineSpacing_) - lineSpacing_;
    width_ = widest + leftIndent_ + rightIndent_;
    height_ = contentHeight_ + topIndent_ + bottomIndent_;
}

void TextView::Draw() {
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || HasActiveDrawer()) return;
    const std::vector<std::wstring> lines = splitLines(text_);
    const float fh = gc->FontHeight(unsigned(font_));
    gc->SetColor(textColor_[0], textColor_[1], textColor_[2], textColor_[3]);
    gc->EnableTexture();
    float y = height_ - topIndent_ - fh;
    for (const std::wstring& line : lines) {
        gc->Translate(leftIndent_, y);
        gc->DrawText(unsigned(font_), line.c_str());
        gc->Translate(-leftIndent_, -y);
        y -= fh + lineSpacing_;
    }
    gc->SetColor(1, 1, 1, 1);
}

}  // namespace kaui
