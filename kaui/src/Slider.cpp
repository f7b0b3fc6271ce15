// Scroll bars and sliders: pointer-to-value mapping, snapping and the built-in looks.
#include "kaui/src/Slider.h"

#include <algorithm>
#include <cmath>

namespace kaui {

// ---- scroll bar -------------------------------------------------------------------------------

Scrollbar::Scrollbar(int32_t orientation, float minBarSize)
    : orientation_(orientation), grabOffset_(0), minBarSize_(minBarSize), dragging_(false) {
    SetPreferredSize(16, 16);
}

Scrollbar::~Scrollbar() {}

// A thumb exists only on a vertical bar whose parent has content taller than itself, so callers
// that get true can divide by ContentHeight() - Height(). The length is the visible share of the
// content scaled to the bar, but at least minBarSize_: parent 200, content 800 and bar 200 give
// 50, while content 8000 would give 5 and is raised to the default 20.
bool Scrollbar::Active(float* length) const {
    if (!parent_ || orientation_ != kVertical) return false;
    const float H = parent_->Height(), C = parent_->ContentHeight();
    // Written as a negation so that a NaN height also counts as having no thumb.
    if (!(C > H) || C <= 0) return false;
    *length = std::max(minBarSize_, H / C * height_);
    return true;
}

bool Scrollbar::ThumbLength(float* length) const { return Active(length); }

// Offset 0 puts the centre half a thumb below height_, and the largest offset puts it half a thumb
// above 0, so y runs opposite to the offset. With bar 200, thumb 50 and scroll range 600, offset
// 300 gives 175 - 150 / 600 * 300 = 100.
float Scrollbar::CentreForOffset(float offset) const {
    float L = 0;
    if (!Active(&L)) return 0;
    const float top = height_ - L * 0.5f;
    const float S = parent_->ContentHeight() - parent_->Height();
    return top - (top - L * 0.5f) / S * offset;
}

// Inverse of CentreForOffset: with the same sizes, y 100 gives (175 - 100) * 600 / 150 = 300.
float Scrollbar::OffsetForY(float y) const {
    float L = 0;
    if (!Active(&L)) return 0;
    const float top = height_ - L * 0.5f;
    const float S = parent_->ContentHeight() - parent_->Height();
    const float span = top - L * 0.5f;
    // The minimum length can make the thumb as long as the bar or longer; with no travel left,
    // dividing by span would be meaningless.
    if (span <= 0) return 0;
    return std::clamp((top - y) * S / span, 0.0f, S);
}

void Scrollbar::Attached() {
    View::Attached();
    if (!parent_) return;
    float pw = 16, ph = 16;
    PreferredSize(&pw, &ph);
    if (orientation_ == kVertical) {
        MoveTo(parent_->Width() - pw, 0);
        ResizeTo(pw, parent_->Height());
        follow_ = kFollowRight | kFollowTop | kFollowBottom;
    } else {
        MoveTo(0, parent_->Height() - pw);
        ResizeTo(parent_->Width(), pw);
        follow_ = kFollowLeft | kFollowRight | kFollowBottom;
    }
}

// A press on the thumb scrolls nothing and leaves the move to MouseDragged; a press elsewhere
// scrolls so that the thumb centres on the pointer, as far as the range allows.
bool Scrollbar::MouseDown(float x, float y, int button) {
    float L = 0;
    if (!Active(&L)) return true;
    // value_ holds the thumb centre as DrawAll last drew it, so the hit test matches what is on
    // screen.
    const float c = value_.AsFloat();
    if (y > c - L / 2 && y < c + L / 2) return true;
    parent_->ScrollTo(0, OffsetForY(y));
    return true;
}

bool Scrollbar::MouseDragged(float x, float y, int button, bool dragStart) {
    float L = 0;
    if (!Active(&L)) return true;
    const float c = value_.AsFloat();
    if (dragStart) {
        if (!(y > c - L / 2 && y < c + L / 2)) return true;
        dragging_ = true;
        // Keeping the distance from pointer to centre stops the thumb from jumping: grabbed at 90
        // with its centre at 100, it keeps 10, and a move to 80 asks for centre 90.
        grabOffset_ = c - y;
        return true;
    }
    if (dragging_) parent_->ScrollTo(0, OffsetForY(y + grabOffset_));
    return true;
}

bool Scrollbar::MouseUp(float x, float y, int button) {
    dragging_ = false;
    return true;
}

void Scrollbar::DrawAll() {
    Draw();
    if (HasActiveDrawer()) return;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    // Every return above comes before this shift, so the opposite Translate at the end always
    // balances it.
    gc->Translate(x_, y_);
    gc->SetClip(0, 0, width_, height_);
    gc->DisableTexture();
    const Quad frame(0, 0, width_, height_);
    gc->SetColor(0, 0, 0, 1);
    gc->DrawLines(4, frame.v, true);
    gc->SetColor(1, 1, 1, 1);
    gc->DrawQuad(frame, nullptr);
    float L = 0;
    if (Active(&L)) {
        const float c = CentreForOffset(parent_->ScrollY());
        // MouseDown and MouseDragged read this centre back for their hit tests.
        value_ = Scalar(c);
        const Quad thumb(0, c - L / 2, width_, L);
        gc->SetColor(0.8f, 0.8f, 0.8f, 1);
        gc->DrawQuad(thumb, nullptr);
        gc->SetColor(0, 0, 0, 1);
        gc->DrawLines(4, thumb.v, true);
    }
    gc->Translate(-x_, -y_);
}

// ---- slider -----------------------------------------------------------------------------------

Slider::Slider() { Init(kHorizontal); }
Slider::Slider(int32_t orientation) { Init(orientation); }

void Slider::Init(int32_t orientation) {
    thumbGrabbed_ = pressed_ = false;
    steps_ = 0;
    // Any value other than kVertical becomes horizontal.
    orientation_ = orientation == kVertical ? kVertical : kHorizontal;
    minimum_ = 0;
    maximum_ = 1;
    thumbWidth_ = orientation_ == kHorizontal ? 10 : 24;
    thumbHeight_ = orientation_ == kHorizontal ? 24 : 10;
    setColor(slideColor_, 0, 0, 0, 1);
    setColor(thumbOnColor_, 0.2f, 0.2f, 0.2f, 1);
    setColor(thumbOffColor_, 0.8f, 0.8f, 0.8f, 1);
    value_ = Scalar(0.0f);
    leftIndent_ = rightIndent_ = 10;
}

Slider::~Slider() {}

void Slider::SetSlideColor(float r, float g, float b, float a) { setColor(slideColor_, r, g, b, a); }
void Slider::SetThumbOnColor(float r, float g, float b, float a) { setColor(thumbOnColor_, r, g, b, a); }
void Slider::SetThumbOffColor(float r, float g, float b, float a) { setColor(thumbOffColor_, r, g, b, a); }

void Slider::ThumbRect(Quad* out) const {
    const float range = maximum_ - minimum_;
    const float v = std::clamp(value_.AsFloat(), minimum_, maximum_);
    // An empty range parks the thumb at the start instead of dividing by zero.
    const float t = range != 0 ? (v - minimum_) / range : 0;
    float x, y;
    if (orientation_ == kHorizontal) {
        // Travel excludes the thumb's own width, so it stays inside the control: width 200, thumb
        // 10 and t 0.25 give x 47.5.
        x = t * (width_ - thumbWidth_);
        y = (height_ - thumbHeight_) * 0.5f;
    } else {
        x = 0;
        y = t * (height_ - thumbHeight_);
    }
    *out = Quad(x, y, thumbWidth_, thumbHeight_);
}

// The track length matches the travel in ThumbRect, so without steps the thumb's near edge lands
// on the pointer: width 200 and thumb 10 map x 95 to 0.5 in a 0 to 1 range.
float Slider::ValueAt(float x, float y) const {
    const float range = maximum_ - minimum_;
    const float track = orientation_ == kHorizontal ? width_ - thumbWidth_ : height_ - thumbHeight_;
    const float pos = orientation_ == kHorizontal ? x : y;
    float v = minimum_ + (track != 0 ? pos / track : 0) * range;
    // Fewer than two steps means no snapping, which also keeps the divisor above zero. From 0 to 1
    // with 5 steps, the step is 0.25 and 0.6 becomes round(2.4) * 0.25 = 0.5.
    if (steps_ > 1) {
        const float step = range / float(steps_ - 1);
        if (step != 0) v = std::round(v / step) * step;
    }
    return std::clamp(v, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
}

// Only records whether the thumb was hit; a press on the track changes the value on release.
bool Slider::MouseDown(float x, float y, int button) {
    if (enabled_) {
        Quad t;
        ThumbRect(&t);
        thumbGrabbed_ = x >= t.X(0) && x < t.X(1) && y >= t.Y(0) && y < t.Y(2);
        pressed_ = true;
    }
    return true;
}

bool Slider::MouseDragged(float x, float y, int button, bool dragStart) {
    if (enabled_ && thumbGrabbed_) value_ = Scalar(ValueAt(x, y));
    return true;
}

bool Slider::MouseUp(float x, float y, int button) {
    if (enabled_) {
        // A grabbed thumb keeps the value of its last drag; otherwise the value jumps to the
        // release point.
        if (!thumbGrabbed_) value_ = Scalar(ValueAt(x, y));
        if (pressed_) Invoke();
    }
    // Cleared after Invoke, and also when disabled, so a control disabled in mid-press does not
    // keep a stale grab.
    pressed_ = thumbGrabbed_ = false;
    return true;
}

void Slider::PreferredSize(float* width, float* height) {
    float w = 0, h = 0;
    View::PreferredSize(&w, &h);
    // The base size is used only when both sides are at least 1; otherwise the built-in size
    // applies.
    if (w >= 1 && h >= 1) {
        if (width) *width = w;
        if (height) *height = h;
        return;
    }
    if (width) *width = 200;
    if (height) *height = thumbHeight_;
}

void Slider::Draw() {
    View::Draw();
    if (HasActiveDrawer()) return;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    static const float kDisabled[4] = {0.8f, 0.8f, 0.8f, 0.8f};
    const float* fill = enabled_ ? thumbOnColor_ : kDisabled;
    const float* outline = enabled_ ? thumbOffColor_ : kDisabled;
    gc->DisableTexture();
    Quad track = orientation_ == kHorizontal ? Quad(0, (height_ - 10) * 0.5f, width_, 5)
                                             : Quad((width_ - 10) * 0.5f, 0, 5, height_);
    gc->SetColor(fill[0], fill[1], fill[2], fill[3]);
    gc->DrawQuad(track, nullptr);
    gc->SetColor(outline[0], outline[1], outline[2], outline[3]);
    gc->DrawLines(4, track.v, true);
    if (steps_ > 1) {
        const float length = orientation_ == kHorizontal ? width_ : height_;
        // n marks leave n - 1 gaps, so the first and last fall on the ends: length 200 with 5
        // steps puts them 50 apart, from 0 to 200.
        const float spacing = length / float(steps_ - 1);
        for (int32_t i = 0; i < steps_; i++) {
            const float p = float(i) * spacing;
            const float line[4] = {orientation_ == kHorizontal ? p : 0, orientation_ == kHorizontal ? 0 : p,
                                   orientation_ == kHorizontal ? p : width_,
                                   orientation_ == kHorizontal ? height_ : p};
            gc->DrawLines(2, line, false);
        }
    }
    Quad thumb;
    ThumbRect(&thumb);
    const float* tc = !enabled_ ? kDisabled : thumbGrabbed_ ? thumbOnColor_ : thumbOffColor_;
    gc->SetColor(tc[0], tc[1], tc[2], tc[3]);
    gc->DrawQuad(thumb, nullptr);
    gc->SetColor(outline[0], outline[1], outline[2], outline[3]);
    gc->DrawLines(4, thumb.v, true);
}

}  // namespace kaui
