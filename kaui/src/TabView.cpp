// Stack, tab and stencil views.
#include "kaui/src/TabView.h"

#include <GL/gl.h>

#include <algorithm>

#include "kaui/src/GLGraphicsContext.h"
#include "kaui/src/Viewport.h"

namespace kaui {

namespace {

// Page switching shared by the stack and tab views: hides page a, shows page b.
void switchPage(View* view, int32_t a, int32_t b) {
    // Returning early keeps the current page from being hidden and shown again for nothing. The
    // null tests let either index have no page.
    if (a == b) return;
    if (View* old = view->ChildAt(a)) old->Hide();
    if (View* page = view->ChildAt(b)) page->Show();
}

// A page just added to the stack or tab view: shown when it is the current page, else hidden.
void placePage(View* view, View* page, int32_t current) {
    if (page == view->ChildAt(current))
        page->Show();
    else
        page->Hide();
}

// 'SHOW' when hidden, then only the current page is shown.
void showPaged(View* view, bool wasVisible, int32_t current) {
    if (view->Looper() && !wasVisible) view->Looper()->PostMessage(kMsgShow, view);
    if (View* page = view->ChildAt(current)) page->Show();
}

}  // namespace

// ---- stack view -------------------------------------------------------------------------------

StackView::StackView() { value_ = Scalar(int32_t(0)); }
StackView::~StackView() {}

// Only a successful add places the page; after a nonzero result the child's visibility is left as
// it was.
int32_t StackView::AddChild(View* child) {
    const int32_t r = View::AddChild(child);
    if (r == 0) placePage(this, child, value_.AsLong());
    return r;
}

// The value is not range-checked: an index without a child hides the old page, shows none and is
// still stored.
void StackView::SetValue(const Scalar& value) {
    const int32_t a = value_.AsLong(), b = value.AsLong();
    switchPage(this, a, b);
    value_ = Scalar(int32_t(b));
}

void StackView::Show() {
    // Saved before the flag changes, since showPaged posts kMsgShow only on the step from hidden
    // to visible.
    const bool was = visible_;
    visible_ = true;
    showPaged(this, was, value_.AsLong());
}

// ---- tab view ---------------------------------------------------------------------------------

TabView::TabView()
    : pressed_(false), layoutValid_(false), pressedTab_(-1), hoveredTab_(-1), tabAlign_(2), tabs_(new TabList) {
    value_ = Scalar(int32_t(0));
    leftIndent_ = rightIndent_ = topIndent_ = bottomIndent_ = 5;
}

TabView::~TabView() { delete tabs_; }

// The caller's index is replaced by the tab's place in the list, so a third tab gets 2. HitTest
// returns this number and MouseUp passes it to SetValue as the page number, so it must match the
// list position.
void TabView::AddTab(const Tab& tab) {
    Tab copy = tab;
    copy.index = TabCount();
    tabs_->push_back(copy);
}

void TabView::AddTab(const wchar_t* label, int32_t position) {
    Tab t;
    t.label = label ? label : L"";
    t.position = position;
    AddTab(t);
}

void TabView::AddTab(const char* label, int32_t position) {
    Tab t;
    if (label)
        for (const char* p = label; *p; p++) t.label += wchar_t(static_cast<unsigned char>(*p));
    t.position = position;
    AddTab(t);
}

// The pointer goes into the vector, so a later AddTab may invalidate it.
TabView::Tab* TabView::TabAt(int32_t index) {
    if (!IsValidTab(index)) return nullptr;
    if (!layoutValid_) LayoutTabs();
    return &(*tabs_)[size_t(index)];
}

// Tabs and children are paired by index: child 2 belongs to tab 2. A child with no matching tab
// gives null through TabAt.
TabView::Tab* TabView::FindTab(View* child) {
    if (!child || child->Parent() != this) return nullptr;
    for (int32_t i = 0; i < CountChildren(); i++)
        if (ChildAt(i) == child) return TabAt(i);
    return nullptr;
}

float TabView::TabRowHeight() {
    GraphicsContext* gc = GetGraphicsContext();
    return (gc ? gc->FontHeight(unsigned(font_)) : 0) + 4;
}

// Places the tabs in two passes, one from each end of the row. Without a context it leaves
// layoutValid_ false, so the next caller that checks the flag tries again.
void TabView::LayoutTabs() {
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    const float H = gc->FontHeight(unsigned(font_));
    const float L = tabAlign_ == 1 ? width_ : height_;
    const float rowY = L - H - 2;
    float running = leftIndent_;
    for (Tab& t : *tabs_) {
        if (t.position != 0) continue;
        // The extra 10 leaves 5 on each side of the label; Draw moves in by 5 before the text.
        t.width = gc->TextWidth(unsigned(font_), t.label.c_str()) + 10;
        t.x = running;
        running += t.width;
    }
    float R = (tabAlign_ == 1 ? height_ : width_) - rightIndent_;
    // Walking backwards keeps the right-hand tabs in the order they were added. With the edge R at
    // 295 and tabs A (60 wide) then B (40), B is placed at 255 and A at 195.
    for (auto it = tabs_->rbegin(); it != tabs_->rend(); ++it) {
        if (it->position == 0) continue;
        it->width = gc->TextWidth(unsigned(font_), it->label.c_str()) + 10;
        R -= it->width;
        it->x = R;
    }
    for (Tab& t : *tabs_) {
        t.y = rowY;
        t.height = H + 4;
    }
    layoutValid_ = true;
}

int32_t TabView::HitTest(float x, float y) {
    if (!layoutValid_) LayoutTabs();
    for (const Tab& t : *tabs_) {
        if (!t.visible) continue;
        if (tabAlign_ == 1) {
            const float d = height_ - leftIndent_ - t.x;
            if (x >= width_ - t.height && x < width_ && y >= d - t.width && y < d + t.width) return t.index;
        } else if (x >= t.x && x < t.x + t.width && y >= t.y && y < t.y + t.height) {
            return t.index;
        }
    }
    return -1;
}

int32_t TabView::AddChild(View* child) {
    const int32_t r = View::AddChild(child);
    if (r == 0) placePage(this, child, value_.AsLong());
    return r;
}

// Label widths depend on the font, so the layout is redone even if layoutValid_ is already true.
void TabView::FitToFont(int32_t baseSize) {
    View::FitToFont(baseSize);
    LayoutTabs();
}

void TabView::SetValue(const Scalar& value) {
    const int32_t a = value_.AsLong();
    int32_t b = value.AsLong();
    // Invalid values become one past the last tab, an index no tab has: with three tabs, -1 and 7
    // both become 3.
    if (b < 0 || b >= TabCount()) b = TabCount();
    switchPage(this, a, b);
    value_ = Scalar(int32_t(b));
    if (a != b && ChildAt(b) && Looper()) Looper()->PostMessage(kMsgTabChanged, this);
}

void TabView::Show() {
    const bool was = visible_;
    visible_ = true;
    showPaged(this, was, value_.AsLong());
}

bool TabView::MouseDown(float x, float y, int button) {
    // A press only remembers the tab. The page changes in MouseUp, so moving away first cancels
    // it.
    pressedTab_ = HitTest(x, y);
    pressed_ = pressedTab_ >= 0;
    return true;
}

bool TabView::MouseMoved(float x, float y, int moveState) {
    if (!layoutValid_) LayoutTabs();
    const int32_t c = !tabs_->empty() && y > tabs_->front().y ? HitTest(x, y) : -1;
    if (c != hoveredTab_) {
        // The old tip is cleared first, so moving to a tab without a tooltip does not leave the
        // previous one up.
        SetTip(L"");
        if (Viewport* vp = GetViewport()) vp->HideTooltip();
        if (IsValidTab(c)) SetTip((*tabs_)[size_t(c)].tooltip.c_str());
        hoveredTab_ = c;
    }
    if (moveState == kMouseEntered || moveState == kMouseInside) {
        // Only pressed_ follows the pointer. pressedTab_ stays, so dragging off the tab disarms it
        // and dragging back arms it again.
        if (pressedTab_ >= 0) pressed_ = c == pressedTab_;
    } else if (moveState == kMouseExited) {
        pressed_ = false;
    }
    if (IsValidTab(c)) View::MouseMoved(x, y, moveState);
    return true;
}

bool TabView::MouseUp(float x, float y, int button) {
    bool handled = false;
    if (pressedTab_ >= 0 && pressed_) {
        // Set before Invoke, so the new page is already in value_ when the message goes out.
        SetValue(Scalar(int32_t(pressedTab_)));
        Invoke();
        handled = true;
    }
    pressedTab_ = -1;
    pressed_ = false;
    return handled;
}

void TabView::MinSize(float* width, float* height) {
    if (!layoutValid_) LayoutTabs();
    float row = 0;
    for (const Tab& t : *tabs_) row += t.width;
    float cw = 0, ch = 0;
    // Hidden pages are measured too, so the size fits whichever page is chosen. With indents of 5,
    // children 100 and 140 wide and a tab row of 180, the width is max(150, 180) = 180.
    for (int32_t i = 0; i < CountChildren(); i++) {
        float w = 0, h = 0;
        ChildAt(i)->MinSize(&w, &h);
        cw = std::max(cw, w);
        ch = std::max(ch, h);
    }
    if (height) *height = topIndent_ + bottomIndent_ + ch + TabRowHeight();
    if (width) *width = std::max(leftIndent_ + rightIndent_ + cw, row);
}

void TabView::PreferredSize(float* width, float* height) { MinSize(width, height); }

void TabView::Draw() {
    if (!layoutValid_) LayoutTabs();
    View::Draw();
    if (HasActiveDrawer()) return;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    const float H = gc->FontHeight(unsigned(font_));
    const float T = H + 4;
    const int32_t selected = value_.AsLong();
    gc->Translate(leftIndent_, 0);
    // Sums the x translations that last beyond a tab, so one call after the loop undoes them: an
    // indent of 5 and tabs of 60 and 40 give 105.
    float moved = leftIndent_;
    for (const Tab& t : *tabs_) {
        if (!t.visible) continue;
        const float w = t.width;
        gc->DisableTexture();
        gc->Translate(0, height_ - T);
        const float grey = pressed_ && t.index == pressedTab_ ? 0.2f : 0.8f;
        gc->SetColor(grey, grey, grey, 1);
        gc->DrawQuad(Quad(0, 0, w, T), nullptr);
        gc->SetColor(0, 0, 0, 1);
        const float outline[8] = {w, 0, w, T, 0, T, 0, 0};
        gc->DrawLines(4, outline, t.index != selected);
        gc->Translate(0, -(height_ - T));
        gc->EnableTexture();
        gc->SetColor(textColor_[0], textColor_[1], textColor_[2], textColor_[3]);
        gc->Translate(5, height_ - H - 2);
        gc->DrawText(unsigned(font_), t.label.c_str());
        gc->Translate(-5, -(height_ - H - 2));
        gc->Translate(w, 0);
        moved += w;
    }
    gc->Translate(-moved, 0);
}

// ---- stencil view -----------------------------------------------------------------------------

StencilView::StencilView() { acceptsClicks_ = false; }
StencilView::~StencilView() {}

void StencilView::DrawChildren() {
    GraphicsContext* gc = GetGraphicsContext();
    // The stencil buffer is reached only through the OpenGL context; other contexts draw the
    // children unmasked.
    if (!dynamic_cast<GLGraphicsContext*>(gc) || gc->fingerprinting) {
        if (gc && gc->fingerprinting) {
            gc->FoldValue(uint8_t('S'));
            if (mask_.Valid()) gc->DrawTexture(mask_, 0, 0, width_, height_);
        }
        View::DrawChildren();
        return;
    }
    // The stencil starts at 0 and the mask writes 1 wherever its fragments are drawn. Without a
    // valid mask it stays 0 and the children appear in full.
    glEnable(GL_STENCIL_TEST);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    // Colour writes are off while the mask is drawn, so it marks the stencil without being seen.
    // They must be back on before the children are drawn.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gc->EnableTexture();
    if (mask_.Valid()) gc->DrawTexture(mask_, 0, 0, width_, height_);
    // From here the stencil is only tested, not written: children show where it is not 1, outside
    // the marked area.
    glStencilFunc(GL_NOTEQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    View::DrawChildren();
    glDisable(GL_STENCIL_TEST);
}

}  // namespace kaui
