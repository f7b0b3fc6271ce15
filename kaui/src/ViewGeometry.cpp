// View geometry: frame and edges, moving and resizing with follow flags, aspect correction for
// layouts designed on 1024 x 768, fitting to fonts, clipping, coordinate conversion, hit tests.
#include <algorithm>
#include <string>

#include "kaui/src/GraphicsContext.h"
#include "kaui/src/View.h"
#include "kaui/src/Viewport.h"

namespace kaui {

namespace {
// Keeps each view's frame in its parent's coordinates, with y running up, and passes size changes
// down the tree. ResizeTo is the central step: aspect correction and font fitting both end in it,
// and it moves or stretches the children by their follow flags. Clipping runs from parent to
// child, each view narrowing the rectangle its parent already holds. Hit tests take a point in the
// view's own coordinates and subtract each child's origin on the way down.
constexpr float kDesignWidth = 1024.0f;
constexpr float kDesignHeight = 768.0f;
}  // namespace

// The right edge stays put, so the width must be worked out before x_ changes. A left edge past
// the right one gives width 0 at v. Unlike ResizeTo, the edge setters call neither Moved nor
// Resized and leave the children alone.
void View::SetLeft(float v) {
    width_ = std::max(0.0f, Right() - v);
    x_ = v;
}

void View::SetRight(float v) {
    width_ = v - x_;
    if (width_ < 0) {
        width_ = 0;
        x_ = v;
    }
}

void View::SetBottom(float v) {
    height_ = std::max(0.0f, Top() - v);
    y_ = v;
}

void View::SetTop(float v) {
    height_ = v - y_;
    if (height_ < 0) {
        height_ = 0;
        y_ = v;
    }
}

void View::MoveTo(float x, float y) {
    x_ = x;
    y_ = y;
    Moved();
}

void View::MoveBy(float dx, float dy) {
    x_ += dx;
    y_ += dy;
    Moved();
}

// When the width grows from 200 to 260, a child at x 150 and 40 wide moves to x 210 if it follows
// only the right edge, and becomes 100 wide if it follows both sides. Following only the left or
// bottom edge needs no change, as the origin is there.
void View::ResizeTo(float width, float height) {
    // The differences must be taken before the new size is stored, since the children are adjusted
    // by them.
    const float dw = width - width_;
    const float dh = height - height_;
    width_ = width;
    height_ = height;
    Resized();
    if (!children_) return;
    for (size_t i = 0; i < children_->size(); i++) {
        View* child = (*children_)[i];
        const int32_t f = child->follow_;
        if (f == 0) continue;
        float cx = child->x_, cy = child->y_, cw = child->width_, ch = child->height_;
        if ((f & kFollowTop) && (f & kFollowBottom))
            ch += dh;
        else if (f & kFollowTop)
            cy += dh;
        if ((f & kFollowLeft) && (f & kFollowRight))
            cw += dw;
        else if (f & kFollowRight)
            cx += dw;
        child->ResizeTo(cw, ch);
        child->MoveTo(cx, cy);
    }
}

void View::ResizeBy(float dw, float dh) { ResizeTo(width_ + dw, height_ + dh); }

void View::ScrollTo(float x, float y) {
    scrollX_ = x;
    scrollY_ = y;
}

void View::ScrollBy(float dx, float dy) {
    scrollX_ += dx;
    scrollY_ += dy;
}

void View::ResizeToAspect(int32_t mode) {
    Viewport* vp = GetViewport();
    if (!vp) return;
    const float W = vp->Width(), H = vp->Height();
    if (W <= 0 || H <= 0) return;
    // Zero on a 4:3 viewport, so sizes stay as designed there. At 1280 x 720 it is 1.25 - 0.9375 =
    // 0.3125: width mode turns 100 into 125, and height mode turns 90 into 120. The current size
    // is scaled, so a second call corrects it again.
    const float d = W / kDesignWidth - H / kDesignHeight;
    if (mode == kAspectWidth)
        ResizeTo(width_ + d * (kDesignWidth / W * width_), height_);
    else if (mode == kAspectHeight)
        ResizeTo(width_, height_ + d * (kDesignHeight / H * height_));
}

void View::FitToFont(int32_t baseSize) {
    if (fontSizeOffset_ != 0) {
        if (GraphicsContext* gc = GetGraphicsContext()) {
            const std::string file = gc->FontName(unsigned(font_));
            // The offset is relative to the base size: base 16 with offset -2 loads the same font
            // file at 14.
            font_ = int32_t(gc->LoadFont(file.c_str(), baseSize + fontSizeOffset_));
            float w = width_, h = height_;
            if (follow_ & kFollowFontWidth)
                w = gc->TextWidth(unsigned(font_), value_.ToWString()) + leftIndent_ + rightIndent_;
            if (follow_ & kFollowFontHeight)
                h = gc->FontHeight(unsigned(font_)) + topIndent_ + bottomIndent_;
            if (w != width_ || h != height_) ResizeTo(w, h);
        }
    }
    // Children are visited even when this view has no offset of its own, and after its resize, so
    // they have already followed the new size when they are fitted.
    if (children_)
        for (size_t i = 0; i < children_->size(); i++) (*children_)[i]->FitToFont(baseSize);
}

// Needs the parent's clip to be current, so parents must be clipped before their children. With a
// parent clip of 0 to 100, a view at x 80 and 50 wide gets 0 to 20. A view wholly outside ends
// with right below left.
void View::SetClip() {
    if (!parent_) return;
    const float* p = parent_->clip_;
    clip_[0] = std::max(0.0f, p[0] - x_);
    clip_[1] = std::max(0.0f, p[1] - y_);
    clip_[2] = std::min(width_, p[2] - x_);
    clip_[3] = std::min(height_, p[3] - y_);
    if (GraphicsContext* gc = GetGraphicsContext()) gc->SetClip(clip_[0], clip_[1], clip_[2], clip_[3]);
}

void View::GetClip(float* left, float* bottom, float* right, float* top) const {
    if (left) *left = clip_[0];
    if (bottom) *bottom = clip_[1];
    if (right) *right = clip_[2];
    if (top) *top = clip_[3];
}

void View::SetIndents(float left, float right, float top, float bottom) {
    leftIndent_ = left;
    rightIndent_ = right;
    topIndent_ = top;
    bottomIndent_ = bottom;
}

// The sum includes the root's own origin, so callers that want a point relative to the root must
// subtract that again.
void View::ConvertToViewport(float* x, float* y) const {
    for (const View* v = this; v; v = v->parent_) {
        *x += v->x_;
        *y += v->y_;
    }
}

void View::ConvertFromViewport(float* x, float* y) const {
    for (const View* v = this; v; v = v->parent_) {
        *x -= v->x_;
        *y -= v->y_;
    }
}

// Takes the point in the parent's coordinates, unlike ViewAt. The right and top edges are outside,
// so two adjoining views never both claim a point on their shared edge.
bool View::ContainsPoint(float x, float y) const {
    const float lx = x - x_, ly = y - y_;
    return lx >= 0 && ly >= 0 && lx < width_ && ly < height_;
}

// A hidden view hides its whole subtree from the list. Parents come before their children, which
// gives FocusNext its order.
void View::CollectFocusable(ViewList* list) {
    if (!visible_) return;
    if (acceptsFocus_) list->push_back(this);
    if (children_)
        for (View* child : *children_) child->CollectFocusable(list);
}

View* View::ViewAt(float x, float y, bool windows) {
    if (!visible_ || x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
    if (children_) {
        // Later children lie on top, so they are asked first. A child that refuses the point lets
        // it through to the siblings below and finally to this view.
        for (auto it = children_->rbegin(); it != children_->rend(); ++it) {
            View* child = *it;
            if (View* hit = child->ViewAt(x - child->x_, y - child->y_, windows)) return hit;
        }
    }
    if (acceptsClicks_ || (windows && window_)) return this;
    return nullptr;
}

// Collects every click-accepting view under the point, outer views before inner ones. True means a
// window was met: callers up the tree then stop, so nothing lying beneath the window is added.
bool View::ViewsAt(float x, float y, ViewList* list, bool windows) {
    if (!visible_ || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    if (acceptsClicks_) list->push_back(this);
    if (children_) {
        for (auto it = children_->rbegin(); it != children_->rend(); ++it) {
            View* child = *it;
            if (child->ViewsAt(x - child->x_, y - child->y_, list, windows)) return true;
        }
    }
    return windows && window_;
}

}  // namespace kaui
