// Containers that choose which children are seen: kaui::StackView (one child, by value),
// kaui::TabView (the same under a row of tabs) and kaui::StencilView (children masked by a
// texture through the stencil buffer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kaui/src/Control.h"
#include "kaui/src/GraphicsContext.h"

namespace kaui {

// Posted by TabView::SetValue when the index changes and a child exists at the new one.
constexpr uint32_t kMsgTabChanged = FourCC("TABM");

// The value is the index of the child shown, starting at 0. Children stay attached when another is
// chosen and are only hidden.
class StackView : public View {
public:
    StackView();
    ~StackView() override;

    int32_t AddChild(View* child) override;
    void SetValue(const Scalar& value) override;
    void Show() override;
};

// Adds a row of tabs to the stack scheme. Tabs and children are separate lists joined only by
// index, so they have to be added in the same order.
class TabView : public Control {
public:
    struct Tab {
        std::wstring label;
        std::wstring tooltip;
        int32_t position = 0;  // 0 packed from the left, 1 from the right
        // Written by AddTab; a value set by the caller is lost.
        int32_t index = 0;
        // Filled in by LayoutTabs, and zero until a layout has run with a graphics context.
        float x = 0, y = 0, width = 0, height = 0;
        // A hidden tab is neither drawn nor hit, but LayoutTabs and MinSize still count its width.
        bool visible = true;
    };
    typedef std::vector<Tab> TabList;

    TabView();
    ~TabView() override;

    void Draw() override;
    int32_t AddChild(View* child) override;
    void FitToFont(int32_t baseSize) override;
    void SetValue(const Scalar& value) override;
    bool MouseDown(float x, float y, int button) override;
    bool MouseUp(float x, float y, int button) override;
    bool MouseMoved(float x, float y, int moveState) override;
    void Show() override;
    void PreferredSize(float* width, float* height) override;
    void MinSize(float* width, float* height) override;

    void AddTab(const Tab& tab);
    void AddTab(const wchar_t* label, int32_t position);
    void AddTab(const char* label, int32_t position);
    Tab* TabAt(int32_t index);
    int32_t TabCount() const { return int32_t(tabs_->size()); }
    bool IsValidTab(int32_t index) const { return !tabs_->empty() && index >= 0 && index < TabCount(); }
    int32_t HitTest(float x, float y);
    Tab* FindTab(View* child);
    void LayoutTabs();
    bool IsTabPressed() const { return pressed_; }
    int32_t PressedTab() const { return pressedTab_; }
    int32_t TabAlignment() const { return tabAlign_; }
    void SetTabAlignment(int32_t align) { tabAlign_ = align; }

private:
    float TabRowHeight();

    bool pressed_;
    bool layoutValid_;
    // The tab under the last press, or -1. It keeps its value during a drag while pressed_ goes on
    // and off.
    int32_t pressedTab_;
    int32_t hoveredTab_;
    int32_t tabAlign_;
    // Owned: created in the constructor and deleted in the destructor, so it is not null in
    // between.
    TabList* tabs_;
};

// Children are left out where the mask marks the stencil buffer.
class StencilView : public View {
public:
    StencilView();
    ~StencilView() override;

    void DrawChildren() override;

    const GraphicsContext::TextureInfo& Mask() const { return mask_; }
    void SetMask(const GraphicsContext::TextureInfo& mask) { mask_ = mask; }

private:
    GraphicsContext::TextureInfo mask_;
};

}  // namespace kaui
