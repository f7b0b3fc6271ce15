// Radio buttons and radio groups, the popup menu button and the progress bar.
#pragma once

#include <cstdint>

#include "kaui/src/Control.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/ListView.h"

namespace kaui {

// A boolean control; setting one clears the other radio buttons of the same parent.
class RadioButton : public Control {
public:
    RadioButton();
    ~RadioButton() override;

    void Draw() override;
    void SetValue(const Scalar& value) override;
    bool MouseDown(float x, float y, int button) override;
    bool MouseUp(float x, float y, int button) override;
    bool MouseMoved(float x, float y, int moveState) override;
    void PreferredSize(float* width, float* height) override;

    bool IsHighlighted() const { return highlighted_; }
    bool IsPressed() const { return pressed_; }

private:
    bool highlighted_;
    bool pressed_;
};

// A control standing for the radio buttons among its container's children.
class RadioGroup : public Control {
public:
    RadioGroup();
    ~RadioGroup() override;

    void PreferredSize(float* width, float* height) override;
    void MinSize(float* width, float* height) override;

    RadioButton* ButtonAt(int32_t index) const;
    void Select(int32_t index);
    int32_t SelectedIndex() const;
    // Null: the group itself; a child of the group; anything else is ignored.
    void SetContainer(View* container);
    View* Container() const { return container_; }

private:
    View* container_;
};

// Shows the label of the selected item of its own menu and opens the menu on a press.
class PopupMenuButton : public Control {
public:
    PopupMenuButton();
    ~PopupMenuButton() override;

    void Draw() override;
    bool MouseDown(float x, float y, int button) override;
    bool MouseUp(float x, float y, int button) override;
    bool MouseMoved(float x, float y, int moveState) override;
    void PreferredSize(float* width, float* height) override;
    void MinSize(float* width, float* height) override;

    Menu* GetMenu() const { return menu_; }

private:
    Menu* menu_;
};

// A fill texture drawn over a background texture in proportion to the value.
class ProgressBar : public View {
public:
    enum { kLeftRight = 0, kRightLeft = 1, kBottomTop = 2, kTopBottom = 3 };

    ProgressBar();
    ~ProgressBar() override;

    void Draw() override;

    int32_t Orientation() const { return orientation_; }
    void SetOrientation(int32_t o) { orientation_ = o; }
    void SetFillTexture(const GraphicsContext::TextureInfo& t) { fill_ = t; }
    void SetBackgroundTexture(const GraphicsContext::TextureInfo& t) { background_tex_ = t; }
    const GraphicsContext::TextureInfo& FillTexture() const { return fill_; }
    const GraphicsContext::TextureInfo& BackgroundTexture() const { return background_tex_; }
    void SetRange(float minimum, float maximum) {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    void SetMinimum(float v) { minimum_ = v; }
    void SetMaximum(float v) { maximum_ = v; }
    // The fill rectangle for the current value: x1, y1, x2, y2.
    void FillRect(float rect[4]) const;

private:
    int32_t orientation_;
    GraphicsContext::TextureInfo fill_;
    GraphicsContext::TextureInfo background_tex_;
    float minimum_;
    float maximum_;
};

}  // namespace kaui
