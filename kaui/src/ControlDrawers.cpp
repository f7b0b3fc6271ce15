// Control drawers and the drawer factory.
#include "kaui/src/ControlDrawers.h"

#include <GL/gl.h>
#include <strings.h>

#include <algorithm>

#include "kaui/src/ChoiceControls.h"
#include "kaui/src/Control.h"
#include "kaui/src/GLGraphicsContext.h"
#include "kaui/src/Slider.h"
#include "kaui/src/TabView.h"
#include "kaui/src/Viewport.h"

namespace kaui {

namespace {

void textColor(GraphicsContext* gc, View* v) {
    float r, g, b, a;
    // Makes the view's text colour the context's current one, which later text takes on; callers
    // set it again after drawing in another colour.
    v->GetTextColor(&r, &g, &b, &a);
    gc->SetColor(r, g, b, a);
}

// The label of a check box or radio button right of its box image.
void drawBoxControl(GraphicsContext* gc, View* v, const Scalar& label, bool on, bool white,
                    const GraphicsContext::TextureInfo& onImage, const GraphicsContext::TextureInfo& offImage) {
    const unsigned font = unsigned(v->Font());
    // The box is a square as high as the view, so the label's start depends on the height. With
    // indents of 3 and a height of 20, the box covers 3 to 23 and the label begins at 26.
    const float L = v->LeftIndent(), R = v->RightIndent(), h = v->Height();
    textColor(gc, v);
    gc->EnableTexture();
    const float x = L + R + h, y = (h - gc->FontHeight(font)) / 2;
    gc->Translate(x, y);
    gc->DrawText(font, label.ToWString());
    gc->Translate(-x, -y);
    // The colour tints the image, and grey dims it. The label is already drawn by now and keeps
    // the text colour.
    if (white)
        gc->SetColor(1, 1, 1, 1);
    else
        gc->SetColor(0.8f, 0.8f, 0.8f, 1);
    const GraphicsContext::TextureInfo& image = on ? onImage : offImage;
    // A missing image leaves just the label.
    if (image.Valid()) gc->DrawTexture(image, L, 0, h, h);
}

}  // namespace

CSSViewDrawerFactory::CSSViewDrawerFactory(Viewport* viewport, TextureLoader loader)
    : viewport_(viewport), loader_(loader) {}

ViewDrawer* CSSViewDrawerFactory::CreateDrawer(View* v) {
    // The first match wins, so a type derived from another one tested here must be tested before
    // it. Views that match none get the plain style drawer. The factory keeps no pointer to what
    // it creates, so the drawer belongs to the caller.
    if (dynamic_cast<Checkbox*>(v)) return new CheckboxDrawer(v, viewport_, loader_);
    if (dynamic_cast<Button*>(v)) return new ButtonDrawer(v, viewport_, loader_);
    if (dynamic_cast<TabView*>(v)) return new TabViewDrawer(v, viewport_, loader_);
    if (dynamic_cast<Scrollbar*>(v)) return new ScrollbarDrawer(v, viewport_, loader_);
    if (dynamic_cast<RadioButton*>(v)) return new RadioButtonDrawer(v, viewport_, loader_);
    if (dynamic_cast<Slider*>(v)) return new SliderDrawer(v, viewport_, loader_);
    return new CSSViewDrawer(v, viewport_, loader_);
}

// ---- button -----------------------------------------------------------------------------------

ButtonDrawer::ButtonDrawer(View* v, Viewport* vp, TextureLoader loader)
    : CSSViewDrawer(v, vp, loader), button_(dynamic_cast<Button*>(v)) {}

void ButtonDrawer::Draw() {
    GraphicsContext* gc = Context();
    // The cast in the constructor gives null for a view that is not a Button, and then nothing is
    // drawn.
    if (!button_ || !gc) return;
    const float w = button_->Width(), h = button_->Height();
    // White lets the background image show in its own colours; the text colour is set only for the
    // label.
    gc->SetColor(1, 1, 1, 1);
    gc->EnableTexture();
    const bool disabledImage = slots_[kControlDisabled].Valid();
    if (button_->Enabled()) {
        // A toggle button that is on shares the image of one held down, as in Button::Draw.
        const bool on = button_->IsPressed() || (button_->IsToggle() && button_->GetValue().AsBool());
        const GraphicsContext::TextureInfo& image = slots_[on ? kControlOn : kControlOff];
        if (image.Valid()) gc->DrawTexture(image, 0, 0, w, h);
    } else if (disabledImage) {
        gc->DrawTexture(slots_[kControlDisabled], 0, 0, w, h);
    }
    const unsigned font = unsigned(button_->Font());
    const wchar_t* label = button_->Label().ToWString();
    const float x = (w - gc->TextWidth(font, label)) / 2, y = (h - gc->FontHeight(font)) / 2;
    textColor(gc, button_);
    gc->Translate(x, y);
    gc->DrawText(font, label);
    gc->Translate(-x, -y);
    // Without an image for the disabled state, a half-transparent white sheet fades the button. It
    // has to come last in order to cover the label too.
    if (!button_->Enabled() && !disabledImage) {
        gc->DisableTexture();
        gc->SetColor(1, 1, 1, 0.5f);
        gc->DrawQuad(Quad(0, 0, w, h), nullptr);
    }
}

// ---- check box and radio button ---------------------------------------------------------------

CheckboxDrawer::CheckboxDrawer(View* v, Viewport* vp, TextureLoader loader)
    : CSSViewDrawer(v, vp, loader), checkbox_(dynamic_cast<Checkbox*>(v)) {}

void CheckboxDrawer::Draw() {
    GraphicsContext* gc = Context();
    if (!checkbox_ || !gc) return;
    // The fixed true means that a check box's image is not dimmed when disabled; a radio button
    // passes its enabled state instead.
    drawBoxControl(gc, checkbox_, checkbox_->Label(), checkbox_->GetValue().AsBool(), true,
                   slots_[kControlOn], slots_[kControlOff]);
}

RadioButtonDrawer::RadioButtonDrawer(View* v, Viewport* vp, TextureLoader loader)
    : CSSViewDrawer(v, vp, loader), radio_(dynamic_cast<RadioButton*>(v)) {}

void RadioButtonDrawer::Draw() {
    GraphicsContext* gc = Context();
    if (!radio_ || !gc) return;
    drawBoxControl(gc, radio_, radio_->Label(), radio_->GetValue().AsBool(), radio_->Enabled(),
                   slots_[kControlOn], slots_[kControlOff]);
}

// ---- scroll bar -------------------------------------------------------------------------------

ScrollbarDrawer::ScrollbarDrawer(View* v, Viewport* vp, TextureLoader loader)
    : CSSViewDrawer(v, vp, loader), scrollbar_(dynamic_cast<Scrollbar*>(v)) {}

void ScrollbarDrawer::Draw() {
    GraphicsContext* gc = Context();
    // The scroll range is read from the parent, so a bar without one is not drawn.
    View* parent = scrollbar_ ? scrollbar_->Parent() : nullptr;
    if (!parent || !gc) return;
    const float x = scrollbar_->X(), y = scrollbar_->Y();
    const float w = scrollbar_->Width(), h = scrollbar_->Height();
    // This drawer moves to the bar's position itself, so it expects to run in the parent's
    // coordinates and undoes the move at the end.
    gc->Translate(x, y);
    gc->SetClip(0, 0, w, h);
    DrawBackground(w, h);
    gc->EnableTexture();
    const float C = parent->ContentHeight(), V = parent->Height();
    // A thumb appears only if the content is taller than the view, which also keeps C - V below
    // from being 0.
    if (scrollbar_->Orientation() == Scrollbar::kVertical && C > V) {
        // The thumb takes the visible share of the bar, but at least the minimum size. With V =
        // 200, C = 800 and h = 200 it is 50 high, given a minimum no larger than that.
        const float b = std::max(scrollbar_->MinBarSize(), V / C * h);
        // m is the thumb's centre and falls as the parent scrolls. In the same example it is 175
        // at scroll 0, 100 at 300 and 25 at the end, 600, so the thumb stays inside the bar.
        const float m = (h - b / 2) - (h - b) * parent->ScrollY() / (C - V);
        // Drawing also updates the control: its value is the thumb's centre in bar coordinates,
        // not the scroll position.
        scrollbar_->SetValue(Scalar(m));
        if (slots_[kControlOn].Valid()) gc->DrawTexture(slots_[kControlOn], 0, m - b / 2, w, m + b / 2);
    }
    gc->Translate(-x, -y);
}

// ---- slider -----------------------------------------------------------------------------------

SliderDrawer::SliderDrawer(View* v, Viewport* vp, TextureLoader loader)
    : CSSViewDrawer(v, vp, loader), slider_(dynamic_cast<Slider*>(v)) {}

void SliderDrawer::SetStyleProperty(const char* name, const char* value, float scaleX, float scaleY) {
    if (!slider_ || !name) return;
    // The base class sees each property first, including the slider's own colours. The names below
    // are matched without regard to case, and others end here.
    CSSViewDrawer::SetStyleProperty(name, value, scaleX, scaleY);
    float c[4];
    ParseStyleColor(value, c);
    if (!strcasecmp(name, "slide-color"))
        slider_->SetSlideColor(c[0], c[1], c[2], c[3]);
    else if (!strcasecmp(name, "thumb-on-color"))
        slider_->SetThumbOnColor(c[0], c[1], c[2], c[3]);
    else if (!strcasecmp(name, "thumb-off-color"))
        slider_->SetThumbOffColor(c[0], c[1], c[2], c[3]);
}

// ---- tab view ---------------------------------------------------------------------------------

TabViewDrawer::TabViewDrawer(View* v, Viewport* vp, TextureLoader loader)
    : CSSViewDrawer(v, vp, loader), tabs_(dynamic_cast<TabView*>(v)) {}

// Draws at the current origin, so the caller first moves to the tab's corner. For the selected tab
// it may leave another colour set, which is why Draw restores the text colour after that tab.
void TabViewDrawer::DrawTab(GraphicsContext* gc, int index, unsigned font) {
    TabView::Tab* tab = tabs_->TabAt(index);
    if (!tab) return;
    const float tw = tab->width, th = tab->height;
    const bool sel = index == tabs_->GetValue().AsLong();
    const GraphicsContext::TextureInfo& cap = slots_[sel ? kControlOnEndcap : kControlOffEndcap];
    if (cap.Valid()) {
        gc->DrawTexture(cap, 0, 0, 8, th);
        // One image serves both ends, mirrored for the right one.
        gc->DrawTextureFlipped(cap, tw - 8, 0, tw, th, true, false);
    }
    const GraphicsContext::TextureInfo& back = slots_[sel ? kControlOnBack : kControlOffBack];
    // The middle part overlaps each end by 1, which leaves no gap at the joins. In a tab 100 wide
    // the ends cover 0 to 8 and 92 to 100, and the middle 7 to 93.
    if (back.Valid()) gc->DrawTexture(back, 7, 0, tw - 7, th);
    if (sel && controlOnColor_[3] != 0)
        gc->SetColor(controlOnColor_[0], controlOnColor_[1], controlOnColor_[2], controlOnColor_[3]);
    gc->Translate(5, 2);
    gc->DrawText(font, tab->label.c_str());
    gc->Translate(-5, -2);
}

void TabViewDrawer::Draw() {
    GraphicsContext* gc = Context();
    if (!tabs_ || !gc) return;
    const unsigned font = unsigned(tabs_->Font());
    const float w = tabs_->Width(), h = tabs_->Height();
    // The strip's thickness is the font height plus 2 on either side, matching the offset of 2 at
    // which DrawTab puts the label.
    const float s = gc->FontHeight(font) + 4;
    const float L = tabs_->LeftIndent(), R = tabs_->RightIndent();
    const bool rotated = tabs_->TabAlignment() == 1;
    // The rotation is only reachable through the OpenGL context.
    const bool gl = rotated && dynamic_cast<GLGraphicsContext*>(gc);
    float tx = 0, ty = 0;
    if (rotated) {
        // Background and border leave out the strip and are drawn before the rotation, in the
        // view's own axes.
        DrawBackground(w - s, h);
        DrawBorder(w - s, h);
        if (gl) {
            glPushMatrix();
            glRotatef(-90, 0, 0, 1);
        }
        // After the turn by -90 degrees a point (x, y) lands at (y, -x). With w = 300, h = 200 and
        // s = 20, the start (-200, 280) lands at (280, 200): the strip begins at the top of the
        // right edge and runs down.
        tx = -h;
        ty = w - s;
    } else {
        DrawBackground(w, h - s);
        DrawBorder(w, h - s);
        ty = h - s;
    }
    tx += L;
    gc->Translate(tx, ty);
    textColor(gc, tabs_);
    gc->EnableTexture();
    // x is the place reached along the strip, while moved sums the shifts made since the strip's
    // start, so that a single translation can take them all back.
    float x = L, moved = 0;
    const int32_t selected = tabs_->GetValue().AsLong();
    for (int i = 0; i < tabs_->TabCount(); i++) {
        TabView::Tab* t = tabs_->TabAt(i);
        if (!t || !t->visible || t->position != 0) continue;
        DrawTab(gc, i, font);
        gc->Translate(t->width, 0);
        moved += t->width;
        x += t->width;
        if (i == selected) textColor(gc, tabs_);
    }
    bool anyRight = false;
    for (int i = 0; i < tabs_->TabCount(); i++)
        if (tabs_->TabAt(i)->position == 1) anyRight = true;
    if (anyRight) {
        // Jumps to the right indent. With w = 300, both indents 10 and left tabs of 60 and 50, x
        // is 120 and the jump 170, which ends at 290.
        const float jump = (rotated ? h : w) - R - x;
        gc->Translate(jump, 0);
        moved += jump;
        // Going from the last tab to the first, and stepping left before each one, places this
        // group against the right end with its tabs still in index order from left to right.
        for (int i = tabs_->TabCount() - 1; i >= 0; i--) {
            TabView::Tab* t = tabs_->TabAt(i);
            if (!t->visible || t->position != 1) continue;
            gc->Translate(-t->width, 0);
            moved -= t->width;
            DrawTab(gc, i, font);
            if (i == selected) textColor(gc, tabs_);
        }
    }
    // The shifts are undone in reverse order before the matrix is popped, and the pop runs only if
    // the push did.
    gc->Translate(-moved, 0);
    gc->Translate(-tx, -ty);
    if (gl) glPopMatrix();
    // Leaves white as the current colour, so the tab colours do not tint what is drawn next.
    gc->SetColor(1, 1, 1, 1);
}

}  // namespace kaui
