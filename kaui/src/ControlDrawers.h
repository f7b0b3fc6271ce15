// The drawer factory of layout-built views and the style drawers of six control kinds, which draw
// their control from the state images "control-on", "control-off", "control-disabled" and the
// tab images in place of the control's own plain look.
#pragma once

#include "kaui/src/CSSViewDrawer.h"
#include "kaui/src/ViewDrawer.h"

namespace kaui {

class Button;
class Checkbox;
class RadioButton;
class Scrollbar;
class Slider;
class TabView;

class CSSViewDrawerFactory : public ViewDrawerFactory {
public:
    CSSViewDrawerFactory(Viewport* viewport, TextureLoader loader);
    // The control drawer of the view's class (subclasses included), else a plain style drawer.
    ViewDrawer* CreateDrawer(View* view) override;

private:
    Viewport* viewport_;
    TextureLoader loader_;
};

class ButtonDrawer : public CSSViewDrawer {
public:
    ButtonDrawer(View* view, Viewport* viewport, TextureLoader loader);
    void Draw() override;

private:
    Button* button_;
};

class CheckboxDrawer : public CSSViewDrawer {
public:
    CheckboxDrawer(View* view, Viewport* viewport, TextureLoader loader);
    void Draw() override;

private:
    Checkbox* checkbox_;
};

class RadioButtonDrawer : public CSSViewDrawer {
public:
    RadioButtonDrawer(View* view, Viewport* viewport, TextureLoader loader);
    void Draw() override;

private:
    RadioButton* radio_;
};

class ScrollbarDrawer : public CSSViewDrawer {
public:
    ScrollbarDrawer(View* view, Viewport* viewport, TextureLoader loader);
    void Draw() override;

private:
    Scrollbar* scrollbar_;
};

class SliderDrawer : public CSSViewDrawer {
public:
    SliderDrawer(View* view, Viewport* viewport, TextureLoader loader);
    void SetStyleProperty(const char* name, const char* value, float scaleX, float scaleY) override;

private:
    Slider* slider_;
};

class TabViewDrawer : public CSSViewDrawer {
public:
    TabViewDrawer(View* view, Viewport* viewport, TextureLoader loader);
    void Draw() override;

private:
    void DrawTab(GraphicsContext* gc, int index, unsigned font);

    TabView* tabs_;
};

}  // namespace kaui
