// kaui::Scrollbar: a bar along an edge of its parent that scrolls the parent's contents.
// kaui::Slider: a control whose float value moves between a minimum and a maximum, optionally
// snapped to steps, invoked when the mouse is released.
#pragma once

#include <cstdint>

#include "kaui/src/Control.h"
#include "kaui/src/GraphicsContext.h"

namespace kaui {

class Scrollbar : public View {
public:
    enum { kVertical = 0, kHorizontal = 1 };

    Scrollbar(int32_t orientation = kVertical, float minBarSize = 20);
    ~Scrollbar() override;

    void DrawAll() override;
    bool MouseDown(float x, float y, int button) override;
    bool MouseUp(float x, float y, int button) override;
    bool MouseDragged(float x, float y, int button, bool dragStart) override;
    void Attached() override;

    int32_t Orientation() const { return orientation_; }
    float MinBarSize() const { return minBarSize_; }
    bool IsDragging() const { return dragging_; }
    // Thumb geometry for the parent's current content: false when there is no thumb.
    bool ThumbLength(float* length) const;
    // The thumb centre for a parent scroll offset.
    float CentreForOffset(float offset) const;
    // The parent scroll offset for a pointer position (clamped).
    float OffsetForY(float y) const;

private:
    bool Active(float* length) const;

    int32_t orientation_;
    float grabOffset_;
    float minBarSize_;
    bool dragging_;
};

class Slider : public Control {
public:
    enum { kVertical = 0, kHorizontal = 1 };

    Slider();
    explicit Slider(int32_t orientation);
    ~Slider() override;

    void Draw() override;
    bool MouseDown(float x, float y, int button) override;
    bool MouseUp(float x, float y, int button) override;
    bool MouseDragged(float x, float y, int button, bool dragStart) override;
    void PreferredSize(float* width, float* height) override;

    void SetSlideColor(float r, float g, float b, float a);
    void SetThumbOnColor(float r, float g, float b, float a);
    void SetThumbOffColor(float r, float g, float b, float a);
    void ThumbRect(Quad* out) const;
    // The value a pointer position maps to (snapped and clamped).
    float ValueAt(float x, float y) const;

    int32_t Orientation() const { return orientation_; }
    int32_t Steps() const { return steps_; }
    void SetSteps(int32_t steps) { steps_ = steps; }
    float Minimum() const { return minimum_; }
    float Maximum() const { return maximum_; }
    void SetMinimum(float v) { minimum_ = v; }
    void SetMaximum(float v) { maximum_ = v; }
    bool IsThumbGrabbed() const { return thumbGrabbed_; }
    const float* SlideColor() const { return slideColor_; }
    const float* ThumbOnColor() const { return thumbOnColor_; }
    const float* ThumbOffColor() const { return thumbOffColor_; }

private:
    void Init(int32_t orientation);

    bool thumbGrabbed_;
    bool pressed_;
    int32_t steps_;
    int32_t orientation_;
    float minimum_, maximum_;
    float thumbWidth_, thumbHeight_;
    float slideColor_[4];
    float thumbOnColor_[4];
    float thumbOffColor_[4];
};

}  // namespace kaui
