// kaui::TextView: a view showing a wide text. The viewport uses one as its tooltip view.
// This first version keeps the text and sizes the view to it line by line; wrapping, the cursor,
// editing and scrolling are added with the full text view.
#pragma once

#include <string>

#include "kaui/src/View.h"

namespace kaui {

class TextView : public View {
public:
    TextView();
    ~TextView() override;

    void Draw() override;

    virtual void SetText(const wchar_t* text);
    // Each byte becomes the character of the same value.
    virtual void SetText(const char* text);
    virtual void AppendText(const char* text);
    // The text, stored into the view's value; valid until the value changes.
    const wchar_t* GetText();
    // Sizes the view to its widest line and its line count (children do not follow).
    void ResizeToText();

    float LineSpacing() const { return lineSpacing_; }

protected:
    std::wstring text_;
    float lineSpacing_;
};

}  // namespace kaui
