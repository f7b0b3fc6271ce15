// kaui::Panel: a group frame whose top edge is broken by its label. kaui::MirrorView: a copy of
// a frame-buffer rectangle drawn over the view, with an optional outline.
#pragma once

#include <cstdint>

#include "kaui/src/GraphicsContext.h"
#include "kaui/src/View.h"

namespace kaui {

class Panel : public View {
public:
    Panel();
    ~Panel() override;

    void Draw() override;
    void PreferredSize(float* width, float* height) override;
    void MinSize(float* width, float* height) override;

    int32_t Alignment() const { return alignment_; }
    void SetAlignment(int32_t alignment) { alignment_ = alignment; }
    // The x of the label for the current size and alignment.
    float LabelX();

private:
    int32_t alignment_;
};

class MirrorView : public View {
public:
    MirrorView();
    ~MirrorView() override;

    void Draw() override;
    // Stores the rectangle; the copy is made at the next drawing.
    void SetSource(float x, float y, float width, float height);
    void Refresh();

    const GraphicsContext::TextureInfo& Texture() const { return texture_; }
    bool RefreshPending() const { return refreshPending_; }
    float SourceX() const { return sourceX_; }
    float SourceY() const { return sourceY_; }
    // The outline width: the style's "border-size", else 1.
    float BorderSize() const;

private:
    GraphicsContext::TextureInfo texture_;
    float sourceX_, sourceY_, sourceWidth_, sourceHeight_;
    bool refreshPending_;
};

}  // namespace kaui
