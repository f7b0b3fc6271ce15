// kaui controls: views whose value the user changes and that post a prepared message, stamped
// with the sender, the loop time and the new value, when the user acts on them; and the simple
// element types button, check box, caption and image view.
#pragma once

#include <cstdint>

#include "kaui/src/GraphicsContext.h"
#include "kaui/src/MessageHandler.h"
#include "kaui/src/Scalar.h"
#include "kaui/src/View.h"

namespace kaui {

class Control : public View, public Invoker {
public:
    Control();
    ~Control() override;

    // Posts a copy of `message` (or of the prepared message) with "ui/source", "ui/when" and
    // "ui/value" added: the post's result; 0 while the view is closing; -1 with nothing to post.
    int32_t Invoke(Message* message = nullptr) override;

    // The text that buttons and check boxes show.
    Scalar& Label() { return label_; }
    const Scalar& Label() const { return label_; }
    void SetLabel(const Scalar& label) { label_ = label; }

protected:
    Scalar label_;
};

// A push button, or a toggle button keeping an on/off value.
class Button : public Control {
public:
    Button();
    ~Button() override;

    void Draw() override;
    bool MouseDown(float x, float y, int button) override;
    bool MouseUp(float x, float y, int button) override;
    bool MouseMoved(float x, float y, int moveState) override;
    void PreferredSize(float* width, float* height) override;
    void MinSize(float* width, float* height) override;

    bool IsToggle() const { return toggle_; }
    void SetToggle(bool toggle) { toggle_ = toggle; }
    bool IsPressed() const { return pressed_; }
    bool IsTracking() const { return tracking_; }

private:
    bool pressed_;
    bool tracking_;
    bool toggle_;
};

// A labelled box holding a bool value.
class Checkbox : public Control {
public:
    Checkbox();
    ~Checkbox() override;

    void Draw() override;
    bool MouseDown(float x, float y, int button) override;
    bool MouseUp(float x, float y, int button) override;
    bool MouseMoved(float x, float y, int moveState) override;
    void PreferredSize(float* width, float* height) override;
    void MinSize(float* width, float* height) override;

    bool IsPressed() const { return pressed_; }
    bool IsTracking() const { return tracking_; }

private:
    bool pressed_;
    bool tracking_;
};

// A one-line label; its value is a wide string.
class Caption : public View {
public:
    enum { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

    Caption();
    ~Caption() override;

    void Draw() override;
    // Sizes itself to its text first when auto-sizing and the text changed.
    void DrawAll() override;
    void SetValue(const Scalar& value) override;
    void PreferredSize(float* width, float* height) override;
    void MinSize(float* width, float* height) override;

    int32_t Alignment() const { return alignment_; }
    void SetAlignment(int32_t alignment) { alignment_ = alignment; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }
    bool TextChanged() const { return textChanged_; }
    void SetTextChanged(bool changed) { textChanged_ = changed; }

private:
    int32_t alignment_;
    bool autoSize_;
    bool textChanged_;
};

// One texture stretched over the view, tinted by the text colour when that is not transparent.
class ImageView : public View {
public:
    ImageView();
    ~ImageView() override;

    void Draw() override;

    const GraphicsContext::TextureInfo& Texture() const { return texture_; }
    void SetTexture(const GraphicsContext::TextureInfo& texture) { texture_ = texture; }

private:
    GraphicsContext::TextureInfo texture_;
};

}  // namespace kaui
