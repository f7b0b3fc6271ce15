// Controls (the stamped invoke), buttons, check boxes, captions, image views, and the walkers that
// store and load a tree's control values.
#include "kaui/src/Control.h"

#include <vector>

namespace kaui {

namespace {

constexpr float kCheckBoxSize = 16;
constexpr float kPressedGrey = 0.2f;
constexpr float kIdleGrey = 0.8f;
constexpr float kDisabledGrey = 0.6f;

// Visits the root and its descendants depth first, a view before its children.
template <class F>
void walkTree(View* root, F&& visit) {
    if (!root) return;
    // An explicit stack replaces recursion, so a deep tree does not use up the call stack.
    std::vector<View*> stack{root};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        // The view is visited before its children are read, so children that the visit adds are
        // walked too. The visit must leave the view itself alive.
        visit(v);
        // Pushed last to first, so the first child is popped first and the views come in child
        // order.
        for (int32_t i = v->CountChildren() - 1; i >= 0; i--) stack.push_back(v->ChildAt(i));
    }
}

// The press tracking that buttons and check boxes share: a mouse-down on an enabled control
// presses it; the pointer leaving pops it out and coming back pushes it in again.
void trackDown(bool enabled, bool& tracking, bool& pressed) {
    // A disabled control starts no tracking, so the later release finds nothing pressed and sends
    // nothing.
    if (enabled) tracking = pressed = true;
}
void trackMove(int moveState, bool tracking, bool& pressed) {
    // Coming back presses the control again only if the press began on it; a pointer entering with
    // no earlier mouse-down gets false. Other move states leave the flag alone.
    if (moveState == kMouseEntered)
        pressed = tracking;
    else if (moveState == kMouseExited)
        pressed = false;
}

// Uses the context's current colour, so the caller sets it first.
void outline(GraphicsContext* gc, float w, float h) {
    const Quad frame(0, 0, w, h);
    gc->DrawLines(4, frame.v, true);
}

}  // namespace

// ---- Control --------------------------------------------------------------------------------

Control::Control() { enabled_ = true; }

Control::~Control() {}

int32_t Control::Invoke(Message* message) {
    // This test comes before the closing test, so a closing control with nothing to post still
    // returns -1.
    if (!message && !GetMessage()) return -1;
    if (IsClosing()) return 0;
    // The stamps go on a copy, which leaves the prepared message clean for the next use.
    Message copy(message ? *message : *GetMessage());
    // Control has two base classes, so the pointer is fixed as a View* before it is stored; a
    // receiver has to take it back as the same type.
    copy.AddPointer("ui/source", static_cast<View*>(this));
    MessageLoop* loop = Looper();
    copy.AddLong("ui/when", int32_t(loop ? loop->CurrentTime() : 0));
    copy.AddScalar("ui/value", GetValue());
    // The base is named explicitly, since a plain Invoke(&copy) would call this method again
    // without end.
    return Invoker::Invoke(&copy);
}

void StoreControlValues(View* root, Message* message) {
    if (!message) return;
    // Only named controls with a value are stored. The view's name is the key under which
    // LoadControlValues looks the value up again.
    walkTree(root, [message](View* v) {
        if (!*v->Name()) return;
        Control* control = dynamic_cast<Control*>(v);
        if (!control) return;
        const Scalar value = control->GetValue();
        if (value.Type() == Scalar::kEmpty) return;
        message->SetScalar(v->Name(), value);
    });
}

void LoadControlValues(View* root, Message* message) {
    if (!message) return;
    // Loading reaches any named view, not just controls: a Caption is no Control, so storing skips
    // it, yet it takes a value found under its name. Views sharing a name all get the same first
    // entry. Going through SetValue lets Caption note that its text changed.
    walkTree(root, [message](View* v) {
        if (!*v->Name()) return;
        Scalar value;
        if (message->FindScalar(v->Name(), &value, 0) == kMsgOK) v->SetValue(value);
    });
}

// ---- Button ---------------------------------------------------------------------------------

Button::Button() : pressed_(false), tracking_(false), toggle_(false) {
    // These indents are the room beside the label that PreferredSize adds; Draw centres the label
    // and does not use them.
    leftIndent_ = 10;
    rightIndent_ = 10;
}

Button::~Button() {}

bool Button::MouseDown(float x, float y, int button) {
    trackDown(enabled_, tracking_, pressed_);
    return true;
}

bool Button::MouseMoved(float x, float y, int moveState) {
    trackMove(moveState, tracking_, pressed_);
    return View::MouseMoved(x, y, moveState);
}

bool Button::MouseUp(float x, float y, int button) {
    if (tracking_ && pressed_) {
        // The value flips before Invoke, so the "ui/value" in the message is already the new
        // state.
        if (toggle_) SetValue(Scalar(!GetValue().AsBool()));
        tracking_ = pressed_ = false;
        Invoke(nullptr);
    }
    // A release outside arrives with pressed_ false and sends nothing, but tracking still has to
    // end here, or a later entry would press the button again.
    tracking_ = pressed_ = false;
    return true;
}

void Button::PreferredSize(float* width, float* height) {
    float w = prefWidth_, h = prefHeight_;
    // The preset size counts only if both sides are at least 1. A preset of 80 by 0 is dropped as
    // a whole, and a label 40 wide with the default indents gives a width of 60. Either output
    // pointer may be null.
    if (w < 1 || h < 1) {
        GraphicsContext* gc = GetGraphicsContext();
        w = leftIndent_ + rightIndent_ + (gc ? gc->TextWidth(unsigned(font_), label_.ToString()) : 0);
        h = topIndent_ + bottomIndent_ + (gc ? gc->FontHeight(unsigned(font_)) : 0);
    }
    if (width) *width = w;
    if (height) *height = h;
}

void Button::MinSize(float* width, float* height) { PreferredSize(width, height); }

void Button::Draw() {
    View::Draw();
    // With a drawer active, the look is the drawer's affair and the plain one below is skipped.
    if (HasActiveDrawer()) return;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    const float fh = gc->FontHeight(unsigned(font_));
    const char* label = label_.ToString();
    const float lw = gc->TextWidth(unsigned(font_), label);
    const float x = (width_ - lw) / 2, y = (height_ - fh) / 2;
    gc->DisableTexture();
    // A toggle button that is on looks the same as one being held down.
    const float g = (pressed_ || (toggle_ && value_.AsBool())) ? kPressedGrey : kIdleGrey;
    gc->SetColor(g, g, g, 1);
    gc->DrawQuad(Quad(0, 0, width_, height_), nullptr);
    if (enabled_)
        gc->SetColor(0, 0, 0, 1);
    else
        gc->SetColor(kDisabledGrey, kDisabledGrey, kDisabledGrey, 1);
    outline(gc, width_, height_);
    // When disabled, the label keeps the grey just set for the outline.
    if (enabled_) gc->SetColor(textColor_[0], textColor_[1], textColor_[2], textColor_[3]);
    gc->EnableTexture();
    gc->Translate(x, y);
    gc->DrawText(unsigned(font_), label);
    gc->Translate(-x, -y);
}

// ---- Checkbox -------------------------------------------------------------------------------

Checkbox::Checkbox() : pressed_(false), tracking_(false) {
    // With the type set from the start, an untouched box counts as a bool and not as empty, so
    // StoreControlValues includes it.
    value_.SetType(Scalar::kBool);
    leftIndent_ = 3;
    rightIndent_ = 3;
}

Checkbox::~Checkbox() {}

bool Checkbox::MouseDown(float x, float y, int button) {
    trackDown(enabled_, tracking_, pressed_);
    return true;
}

bool Checkbox::MouseMoved(float x, float y, int moveState) {
    trackMove(moveState, tracking_, pressed_);
    return View::MouseMoved(x, y, moveState);
}

bool Checkbox::MouseUp(float x, float y, int button) {
    // Testing pressed_ alone is enough, as it becomes true only together with tracking_ or as a
    // copy of it. The value changes before Invoke so that the message carries the new one.
    if (pressed_) {
        value_ = !value_.AsBool();
        tracking_ = pressed_ = false;
        Invoke(nullptr);
    }
    tracking_ = pressed_ = false;
    return true;
}

void Checkbox::PreferredSize(float* width, float* height) {
    float w = prefWidth_, h = prefHeight_;
    if (w < 1 || h < 1) {
        GraphicsContext* gc = GetGraphicsContext();
        // The text starts after both indents and the box; the third indent is the margin at its
        // right. With indents of 3 and text 50 wide this is 9 + 16 + 50 = 75.
        w = 3 * leftIndent_ + kCheckBoxSize + (gc ? gc->TextWidth(unsigned(font_), label_.ToString()) : 0);
        h = topIndent_ + bottomIndent_ + (gc ? gc->FontHeight(unsigned(font_)) : 0);
    }
    if (width) *width = w;
    if (height) *height = h;
}

void Checkbox::MinSize(float* width, float* height) { PreferredSize(width, height); }

void Checkbox::Draw() {
    View::Draw();
    if (HasActiveDrawer()) return;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    const float fh = gc->FontHeight(unsigned(font_));
    const float lx = leftIndent_ + rightIndent_ + kCheckBoxSize, ly = (height_ - fh) / 2;
    gc->SetColor(textColor_[0], textColor_[1], textColor_[2], textColor_[3]);
    gc->EnableTexture();
    gc->Translate(lx, ly);
    gc->DrawText(unsigned(font_), label_.ToString());
    gc->Translate(-lx, -ly);

    gc->DisableTexture();
    const float bx = leftIndent_, by = (height_ - kCheckBoxSize) / 2;
    gc->Translate(bx, by);
    const float g = pressed_ ? kPressedGrey : kIdleGrey;
    gc->SetColor(g, g, g, 1);
    const Quad box(0, 0, kCheckBoxSize, kCheckBoxSize);
    gc->DrawQuad(box, nullptr);
    gc->SetColor(0, 0, 0, 1);
    if (value_.AsBool()) {
        // The mark is an X made of the two diagonals, (0, 16) to (16, 0) and (0, 0) to (16, 16).
        // The frame comes last and so lies over the ends of the strokes.
        const float down[4] = {0, kCheckBoxSize, kCheckBoxSize, 0};
        const float up[4] = {0, 0, kCheckBoxSize, kCheckBoxSize};
        gc->DrawLines(2, down, false);
        gc->DrawLines(2, up, false);
    }
    gc->DrawLines(4, box.v, true);
    gc->Translate(-bx, -by);
}

// ---- Caption --------------------------------------------------------------------------------

Caption::Caption() : alignment_(kAlignLeft), autoSize_(false), textChanged_(false) {
    value_.SetType(Scalar::kWString);
    SetTextColor(0, 0, 0, 1);
    font_ = 0;
    leftIndent_ = 3;
    rightIndent_ = 3;
}

Caption::~Caption() {}

void Caption::SetValue(const Scalar& value) {
    value_ = value;
    // Only noted here; DrawAll does the measuring.
    textChanged_ = true;
}

void Caption::PreferredSize(float* width, float* height) {
    // Unlike Button, a caption does not look at prefWidth_ or prefHeight_; the size comes from the
    // text and indents alone.
    GraphicsContext* gc = GetGraphicsContext();
    if (width) *width = leftIndent_ + rightIndent_ + (gc ? gc->TextWidth(unsigned(font_), value_.ToWString()) : 0);
    if (height) *height = topIndent_ + bottomIndent_ + (gc ? gc->FontHeight(unsigned(font_)) : 0);
}

void Caption::MinSize(float* width, float* height) { PreferredSize(width, height); }

void Caption::DrawAll() {
    // Resizing comes before drawing, so the new text appears at its new size in the same pass.
    // While auto-sizing is off the flag stays set, so turning it on later still fits the text.
    if (autoSize_ && textChanged_) {
        float w, h;
        PreferredSize(&w, &h);
        ResizeTo(w, h);
        textChanged_ = false;
    }
    View::DrawAll();
}

void Caption::Draw() {
    View::Draw();
    if (HasActiveDrawer()) return;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    gc->SetColor(textColor_[0], textColor_[1], textColor_[2], textColor_[3]);
    gc->EnableTexture();
    const wchar_t* text = value_.ToWString();
    const float fh = gc->FontHeight(unsigned(font_));
    const float tw = gc->TextWidth(unsigned(font_), text);
    // For a view 100 wide, text 40 wide and indents of 3, x is 3 on the left, 30 centred and 57 on
    // the right. Text wider than the view gives a negative x when centred.
    float x = leftIndent_;
    if (alignment_ == kAlignCenter)
        x = (width_ - tw) / 2;
    else if (alignment_ == kAlignRight)
        x = width_ - rightIndent_ - tw;
    const float y = (height_ - fh) / 2;
    gc->Translate(x, y);
    gc->DrawText(unsigned(font_), text);
    gc->Translate(-x, -y);
}

// ---- ImageView ------------------------------------------------------------------------------

ImageView::ImageView() { SetTextColor(0, 0, 0, 0); }

ImageView::~ImageView() {}

void ImageView::Draw() {
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    // An alpha of exactly 0, which the constructor sets, means no tint, and white is used so the
    // texture keeps its own colours. View::Draw is not called here.
    if (textColor_[3] != 0)
        gc->SetColor(textColor_[0], textColor_[1], textColor_[2], textColor_[3]);
    else
        gc->SetColor(1, 1, 1, 1);
    gc->EnableTexture();
    gc->DrawTexture(texture_, 0, 0, width_, height_);
}

}  // namespace kaui
