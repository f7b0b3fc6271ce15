// Radio buttons, radio groups, the popup menu button and the progress bar.
#include "kaui/src/ChoiceControls.h"

#include <algorithm>

#include "kaui/src/Viewport.h"

namespace kaui {

// ---- radio button -----------------------------------------------------------------------------

RadioButton::RadioButton() : highlighted_(false), pressed_(false) {
    // Starts as a boolean so that reads before the first SetValue see off. The indents of 3 enter
    // the label position in Draw and the width in PreferredSize.
    value_ = Scalar(false);
    leftIndent_ = rightIndent_ = 3;
}

RadioButton::~RadioButton() {}

// Switching on first clears the sibling radio buttons, then stores the value. The nested calls
// pass false and so skip the loop, which ends the recursion. Without a parent only the own value
// changes, and whatever is passed in is stored as a boolean.
void RadioButton::SetValue(const Scalar& value) {
    if (value.AsBool() && parent_) {
        for (int32_t i = 0; i < parent_->CountChildren(); i++) {
            RadioButton* other = dynamic_cast<RadioButton*>(parent_->ChildAt(i));
            if (other && other != this) other->SetValue(Scalar(false));
        }
    }
    value_ = Scalar(value.AsBool());
}

// A button that is already on takes no press, since only choosing a sibling can switch it off by
// mouse. The event counts as handled even then, and also when disabled.
bool RadioButton::MouseDown(float x, float y, int button) {
    if (enabled_ && !value_.AsBool()) pressed_ = highlighted_ = true;
    return true;
}

bool RadioButton::MouseMoved(float x, float y, int moveState) {
    if (!value_.AsBool()) {
        // pressed_ outlives leaving the button, so dragging out removes the highlight and dragging
        // back in restores it. Entering without an earlier press highlights nothing.
        if (moveState == kMouseEntered) highlighted_ = pressed_;
        if (moveState == kMouseExited) highlighted_ = false;
    }
    return View::MouseMoved(x, y, moveState);
}

bool RadioButton::MouseUp(float x, float y, int button) {
    if (!enabled_ || value_.AsBool()) return true;
    // The value changes before Invoke, so whatever Invoke notifies already finds this button on
    // and its siblings off. A button that was already on returned above and does not notify again.
    SetValue(Scalar(true));
    Invoke();
    pressed_ = highlighted_ = false;
    return true;
}

void RadioButton::Draw() {
    View::Draw();
    // An active drawer replaces the plain look, so the label and circle below are drawn only
    // without one.
    if (HasActiveDrawer()) return;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    const float H = gc->FontHeight(unsigned(font_));
    gc->SetColor(textColor_[0], textColor_[1], textColor_[2], textColor_[3]);
    gc->EnableTexture();
    // Leaves room for the circle, which is 12 wide: with both indents 3 the label starts at 18 and
    // the circle, centred at 9, spans 3 to 15. Each move of the origin is undone after use, so the
    // following one starts from the view's corner.
    const float tx = leftIndent_ + rightIndent_ + 12, ty = (height_ - H) * 0.5f;
    gc->Translate(tx, ty);
    gc->DrawText(unsigned(font_), label_.ToString());
    gc->Translate(-tx, -ty);
    gc->DisableTexture();
    const float cx = leftIndent_ + 6, cy = height_ * 0.5f;
    gc->Translate(cx, cy);
    const float grey = highlighted_ ? 0.2f : 0.8f;
    gc->SetColor(grey, grey, grey, 1);
    gc->DrawCircle(6, true);
    gc->SetColor(0, 0, 0, 1);
    gc->DrawCircle(6, false);
    // The dot reuses the black of the outline and its radius of 4 leaves a ring of the fill
    // visible around it.
    if (value_.AsBool()) gc->DrawCircle(4, true);
    gc->Translate(-cx, -cy);
}

void RadioButton::PreferredSize(float* width, float* height) {
    GraphicsContext* gc = GetGraphicsContext();
    const float lw = gc ? gc->TextWidth(unsigned(font_), label_.ToString()) : 0;
    // With indents of 3 and a label 40 wide this is 61: the label drawn from 18 ends at 58 and
    // keeps 3 free on its right. Without a graphics context the text counts as 0. Either output
    // pointer may be null.
    if (width) *width = 3 * leftIndent_ + lw + 12;
    if (height) *height = topIndent_ + bottomIndent_ + (gc ? gc->FontHeight(unsigned(font_)) : 0);
}

// ---- radio group ------------------------------------------------------------------------------

RadioGroup::RadioGroup() : container_(this) { value_ = Scalar(int32_t(0)); }

RadioGroup::~RadioGroup() {}

// The index counts radio buttons only. With the children caption, button A and button B, index 1
// is B. A negative or too large index gives null.
RadioButton* RadioGroup::ButtonAt(int32_t index) const {
    int32_t n = 0;
    for (int32_t i = 0; i < container_->CountChildren(); i++) {
        RadioButton* b = dynamic_cast<RadioButton*>(container_->ChildAt(i));
        if (!b) continue;
        if (n++ == index) return b;
    }
    return nullptr;
}

void RadioGroup::Select(int32_t index) {
    // Clearing the previous choice is left to RadioButton::SetValue, which works because the
    // buttons share the container as parent. An index without a button changes nothing.
    if (RadioButton* b = ButtonAt(index)) b->SetValue(Scalar(true));
}

// Uses the same counting as ButtonAt, so the result can be passed back to Select. It is 0 both
// when the first button is on and when none is.
int32_t RadioGroup::SelectedIndex() const {
    int32_t n = 0;
    for (int32_t i = 0; i < container_->CountChildren(); i++) {
        RadioButton* b = dynamic_cast<RadioButton*>(container_->ChildAt(i));
        if (!b) continue;
        if (b->GetValue().AsBool()) return n;
        n++;
    }
    return 0;
}

// Only a direct child is accepted; a deeper descendant is ignored like a foreign view, and the
// previous container stays in use.
void RadioGroup::SetContainer(View* container) {
    if (!container)
        container_ = this;
    else if (container->Parent() == this)
        container_ = container;
}

void RadioGroup::PreferredSize(float* width, float* height) {
    float w = 0, h = 0;
    // The group takes the size of its first child alone, which suits a single container filling
    // it; other children do not count.
    if (View* first = ChildAt(0)) first->PreferredSize(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void RadioGroup::MinSize(float* width, float* height) { PreferredSize(width, height); }

// ---- popup menu button ------------------------------------------------------------------------

PopupMenuButton::PopupMenuButton() : menu_(new Menu) { value_ = Scalar(int32_t(0)); }

// The popup is closed first so that the viewport does not go on holding a menu about to be
// deleted. The menu is deleted here only while it has no parent.
PopupMenuButton::~PopupMenuButton() {
    if (Viewport* vp = viewport_) {
        if (vp->Popup() == menu_) vp->SetPopup(nullptr, nullptr);
    }
    if (!menu_->Parent()) delete menu_;
}

bool PopupMenuButton::MouseDown(float x, float y, int button) {
    if (!enabled_) return true;
    Viewport* vp = GetViewport();
    if (!vp || !parent_) return true;
    // The menu is made the popup before it is measured, then takes the button's width but its own
    // preferred height.
    vp->SetPopup(parent_, menu_);
    float w = 0, h = 0;
    menu_->PreferredSize(&w, &h);
    menu_->ResizeTo(width_, h);
    float px = x_, py = y_;
    // Adds up the offsets of all ancestors, since x_ and y_ are relative to the parent. A button
    // at (10, 5) in a parent at (100, 50) whose own parent is at the origin opens the menu at
    // (110, 55).
    for (View* p = parent_; p; p = p->Parent()) {
        px += p->X();
        py += p->Y();
    }
    // A negative value is raised to 0 before the cast, as it would otherwise turn into a huge
    // index.
    menu_->PopUp(px, py, unsigned(std::max(0, value_.AsLong())), this);
    return true;
}

bool PopupMenuButton::MouseUp(float x, float y, int button) { return true; }

bool PopupMenuButton::MouseMoved(float x, float y, int moveState) {
    return View::MouseMoved(x, y, moveState);
}

void PopupMenuButton::Draw() {
    View::Draw();
    if (HasActiveDrawer()) return;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    gc->DisableTexture();
    const Quad frame(0, 0, width_, height_);
    gc->SetColor(0.8f, 0.8f, 0.8f, 1);
    gc->DrawQuad(frame, nullptr);
    gc->SetColor(0, 0, 0, 1);
    gc->DrawLines(4, frame.v, true);
    const int32_t index = value_.AsLong();
    // A negative value shows the empty frame without a label; it is tested before the cast to
    // unsigned.
    if (MenuItem* item = index >= 0 ? menu_->ItemAt(uint32_t(index)) : nullptr) {
        gc->SetColor(textColor_[0], textColor_[1], textColor_[2], textColor_[3]);
        gc->EnableTexture();
        const float ty = (height_ - gc->FontHeight(unsigned(font_))) * 0.5f;
        gc->Translate(3, ty);
        gc->DrawText(unsigned(font_), item->Label().c_str());
        gc->Translate(-3, -ty);
    }
}

void PopupMenuButton::PreferredSize(float* width, float* height) {
    float w = 0, h = 0;
    // A menu without a parent is made a child just for the measurement and taken out again.
    // Leaving it attached would stop the destructor from deleting it. The menu supplies the width
    // only; the height is one line of the button's font.
    const bool borrowed = !menu_->Parent();
    if (borrowed) AddChild(menu_);
    menu_->PreferredSize(&w, &h);
    if (borrowed) RemoveChild(menu_);
    GraphicsContext* gc = GetGraphicsContext();
    if (width) *width = w;
    if (height) *height = gc ? gc->FontHeight(unsigned(font_)) : 0;
}

void PopupMenuButton::MinSize(float* width, float* height) { PreferredSize(width, height); }

// ---- progress bar -----------------------------------------------------------------------------

ProgressBar::ProgressBar() : orientation_(kLeftRight), minimum_(0), maximum_(1) {
    value_ = Scalar(0.0f);
}

ProgressBar::~ProgressBar() {}

// With range 0 to 200, value 50 and width 80 the share is 0.25: left to right fills x from 0 to
// 20, right to left from 60 to 80. An unknown orientation acts like left to right.
void ProgressBar::FillRect(float rect[4]) const {
    // An empty range gives 0 and avoids dividing by zero. A reversed range works too: from 10 down
    // to 0, the value 5 gives -5 / -10, or 0.5. Values outside the range are clamped on the next
    // line.
    float t = maximum_ != minimum_ ? (value_.AsFloat() - minimum_) / (maximum_ - minimum_) : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    rect[0] = 0;
    rect[1] = 0;
    rect[2] = width_;
    rect[3] = height_;
    switch (orientation_) {
        case kRightLeft: rect[0] = width_ * (1 - t); break;
        case kBottomTop: rect[3] = t * height_; break;
        // y grows upwards, so filling from the top lowers the bottom edge: a share of 0.25 at
        // height 40 covers 30 to 40.
        case kTopBottom: rect[1] = height_ * (1 - t); break;
        default: rect[2] = t * width_; break;
    }
}

void ProgressBar::Draw() {
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    gc->SetColor(1, 1, 1, 1);
    float r[4];
    FillRect(r);
    gc->EnableTexture();
    // The background goes first at full size so that the fill lies over it; either texture may be
    // missing.
    if (background_tex_.Valid()) gc->DrawTexture(background_tex_, 0, 0, width_, height_);
    if (fill_.Valid()) gc->DrawTexture(fill_, r[0], r[1], r[2], r[3]);
}

}  // namespace kaui
