// Panels and mirror views.
#include "kaui/src/Panel.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "kaui/src/CSSViewDrawer.h"
#include "kaui/src/GLGraphicsContext.h"

namespace kaui {

// Wide text gives value_ the wide-string type, so a plain value assigned to it later is converted
// to text, and the label is read back without a conversion.
Panel::Panel() : alignment_(0) {
    value_ = Scalar(L"");
    SetTextColor(0, 0, 0, 1);
    font_ = 0;
    leftIndent_ = rightIndent_ = 3;
}

Panel::~Panel() {}

// Alignment 1 centres the label, 2 ends it a tenth of the width before the right edge, and other
// values start it a tenth in from the left. With a width of 200 and a label 60 wide these give 70,
// 120 and 20. Without a graphics context the label counts as 0 wide.
float Panel::LabelX() {
    GraphicsContext* gc = GetGraphicsContext();
    const float L = gc ? gc->TextWidth(unsigned(font_), value_.ToWString()) : 0;
    if (alignment_ == 1) return 0.5f * width_ - 0.5f * L;
    if (alignment_ == 2) return width_ - 0.1f * width_ - L;
    return 0.1f * width_;
}

void Panel::Draw() {
    // The border alpha is zero only while View::Draw runs, so the base pass sees a transparent
    // border and the broken frame below is the one that shows. It is restored before the first
    // early return, or the panel would lose its border for good.
    const float alpha = border_[3];
    border_[3] = 0;
    View::Draw();
    border_[3] = alpha;
    if (HasActiveDrawer()) return;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    const wchar_t* label = value_.ToWString();
    const float W = width_, H = height_;
    const float L = gc->TextWidth(unsigned(font_), label);
    const float F = gc->FontHeight(unsigned(font_));
    // The frame is inset by half the font height plus 5, which leaves room for a label centred on
    // the top edge: a font height of 14 gives 12.
    const float m = F * 0.5f + 5;
    const float lx = LabelX();
    const bool hasLabel = label && *label;
    if (border_[3] != 0) {
        gc->SetColor(border_[0], border_[1], border_[2], border_[3]);
        gc->DisableTexture();
        const float bottom[4] = {m, m, W - m, m};
        const float left[4] = {m, m, m, H - m};
        const float right[4] = {W - m, m, W - m, H - m};
        gc->DrawLines(2, bottom, false);
        gc->DrawLines(2, left, false);
        gc->DrawLines(2, right, false);
        if (!hasLabel) {
            const float top[4] = {m, H - m, W - m, H - m};
            gc->DrawLines(2, top, false);
        } else {
            // The top edge is drawn in two pieces that stop 10 units short of the label on each
            // side. With W 200, m 12, lx 70 and L 60 they run from 12 to 60 and from 140 to 188.
            const float a[4] = {m, H - m, lx - 10, H - m};
            const float b[4] = {lx + L + 10, H - m, W - m, H - m};
            gc->DrawLines(2, a, false);
            gc->DrawLines(2, b, false);
        }
    }
    if (hasLabel) {
        gc->SetColor(textColor_[0], textColor_[1], textColor_[2], textColor_[3]);
        gc->EnableTexture();
        const float ty = H - m - F * 0.5f;
        // The move to the label is undone after the text, so later drawing keeps its origin.
        gc->Translate(lx, ty);
        gc->DrawText(unsigned(font_), label);
        gc->Translate(-lx, -ty);
    }
    gc->SetColor(1, 1, 1, 1);
}

void Panel::PreferredSize(float* width, float* height) {
    GraphicsContext* gc = GetGraphicsContext();
    // Either pointer may be null. Without a graphics context only the indents count.
    if (width) *width = leftIndent_ + rightIndent_ + (gc ? gc->TextWidth(unsigned(font_), value_.ToWString()) : 0);
    if (height) *height = topIndent_ + bottomIndent_ + (gc ? gc->FontHeight(unsigned(font_)) : 0);
}

void Panel::MinSize(float* width, float* height) { PreferredSize(width, height); }

// ---- mirror -----------------------------------------------------------------------------------

MirrorView::MirrorView()
    : sourceX_(0), sourceY_(0), sourceWidth_(0), sourceHeight_(0), refreshPending_(false) {}

MirrorView::~MirrorView() {
    if (texture_.id > 0) ReleaseTexture(texture_.id);
}

void MirrorView::SetSource(float x, float y, float width, float height) {
    // A script's corner that is no number copies from 0; one far off is held at the largest
    // window coordinate, where the copy takes nothing.
    auto corner = [](float v) { return std::isnan(v) ? 0.0f : std::fmax(-16384.0f, std::fmin(16384.0f, v)); };
    // The NaN test in corner has to come first, because fmin and fmax return their other argument
    // for a NaN and would turn it into 16384. Width and height are stored unchecked; Refresh tests
    // them.
    sourceX_ = corner(x);
    sourceY_ = corner(y);
    sourceWidth_ = width;
    sourceHeight_ = height;
    refreshPending_ = true;
}

// The pending flag is cleared before anything can fail, so a failed copy is not tried again at
// each drawing but waits for the next SetSource. The id of -1 makes Draw skip the view after an
// early return.
void MirrorView::Refresh() {
    refreshPending_ = false;
    if (texture_.id > 0) ReleaseTexture(texture_.id);
    texture_.id = -1;
    // Sizes that are not numbers, or beyond any texture, make no texture.
    if (!(sourceWidth_ >= 1 && sourceWidth_ <= 16384 && sourceHeight_ >= 1 && sourceHeight_ <= 16384)) return;
    const int w = int(sourceWidth_), h = int(sourceHeight_);
    texture_ = AllocateTexture(w, h, 24);
    if (texture_.id <= 0) return;
    GraphicsContext* gc = GetGraphicsContext();
    // The calls below go straight to OpenGL, so they need a GL context behind gc. The cast also
    // yields null for a null gc.
    if (!dynamic_cast<GLGraphicsContext*>(gc)) return;
    gc->EnableTexture();
    gc->BindTexture(texture_.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // OpenGL's default minifying filter expects mipmaps, and the copy fills only level 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // This call writes into existing storage, so the texture must be allocated and bound first.
    // The source corner is in window coordinates, counted from the lower left and cut to whole
    // pixels.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, int(sourceX_), int(sourceY_), w, h);
    gc->DisableTexture();
}

// The number is read from the start of the text, so "2px" gives 2 and text without a number gives
// 0, not the default of 1.
float MirrorView::BorderSize() const {
    if (CSSViewDrawer* d = dynamic_cast<CSSViewDrawer*>(Drawer())) {
        const char* text = d->GetStyleProperty("border-size");
        if (text && *text) return float(std::atof(text));
    }
    return 1;
}

void MirrorView::Draw() {
    // A refresh copies what is on the screen: only a pass that draws may take it.
    if (refreshPending_) {
        GraphicsContext* gc = GetGraphicsContext();
        // Leaving before Refresh keeps refreshPending_ set, so the copy is still made by the next
        // pass that draws.
        if (gc && gc->fingerprinting) return gc->FoldUnknown();
        Refresh();
    }
    // Without a texture the outline is left out too.
    if (texture_.id < 1) return;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    gc->SetColor(1, 1, 1, 1);
    gc->EnableTexture();
    gc->DrawTexture(texture_, 0, 0, width_, height_);
    if (border_[3] == 0) return;
    gc->DisableTexture();
    gc->SetColor(border_[0], border_[1], border_[2], border_[3]);
    const Quad frame(0, 0, width_, height_);
    gc->DrawWideLines(4, frame.v, true, BorderSize());
}

}  // namespace kaui
