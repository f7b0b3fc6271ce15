// Style-property drawers: a drawer fed a view's "name: value" style pairs keeps every text,
// turns the known ones into view settings (size, font, colours, indents, tooltip) or textures
// (background, nine-cell border, control state images), and once it holds a texture or a shadow
// colour draws the view in place of the view's own plain look.
#pragma once

#include <map>
#include <string>

#include "kaui/src/GraphicsContext.h"
#include "kaui/src/ViewDrawer.h"

namespace kaui {

class View;
class Viewport;

// A colour text of layouts and styles: r, g, b start at 0 and a (when given) at 1; after a '#'
// the characters are read two at a time as hexadecimal numbers divided by 255 (red, green,
// blue, alpha) until a pair is incomplete, which leaves that component and the following ones
// at their defaults. A text not starting with '#' gives opaque black.
void ParseColor(const char* text, float* r, float* g, float* b, float* a);
// ParseColor into an array of four.
void ParseStyleColor(const char* text, float rgba[4]);

class CSSViewDrawer : public ViewDrawer {
public:
    // Texture slots, in order.
    enum Slot {
        kBackground = 0,
        kTopLeft,
        kTopRight,
        kTopEdge,
        kTopCornerPair,
        kBottomCornerPair,
        kLeftEdge,
        kRightEdge,
        kBottomLeft,
        kBottomEdge,
        kBottomRight,
        kControlOn,
        kControlOff,
        kControlOnBack,
        kControlOnEndcap,
        kControlOffBack,
        kControlOffEndcap,
        kVerticalEdges,
        kHorizontalEdges,
        kAnyCorner,
        kAnySide,
        kControlDisabled,
        kSlotCount
    };
    enum ShadowType { kShadowNone = 0, kShadowPoint = 1, kShadowShade = 2 };

    CSSViewDrawer(View* view, Viewport* viewport, TextureLoader loader);
    ~CSSViewDrawer() override;

    // Shadow, background, then border.
    void Draw() override;
    // Stores the text under the name and applies it; lengths are scaled by scaleY.
    virtual void SetStyleProperty(const char* name, const char* value, float scaleX,
                                  float scaleY);
    virtual void DrawBackground(float w, float h);
    virtual void DrawBorder(float w, float h);
    virtual void DrawShadow();

    // The stored text of the name; empty when never set.
    const char* GetStyleProperty(const char* name);
    void SetShadowX(float x) { shadowX_ = x; }
    void SetShadowY(float y) { shadowY_ = y; }
    float ShadowX() const { return shadowX_; }
    float ShadowY() const { return shadowY_; }
    int32_t ShadowType() const { return shadowType_; }
    void GetShadowColor(float* r, float* g, float* b, float* a) const;
    void GetShadowBorderColor(float* r, float* g, float* b, float* a) const;
    void GetControlOnColor(float* r, float* g, float* b, float* a) const;

    const GraphicsContext::TextureInfo& Texture(Slot slot) const { return slots_[slot]; }
    // Border sizes.
    float BorderLeft() const { return border_[0]; }
    float BorderRight() const { return border_[1]; }
    float BorderTop() const { return border_[2]; }
    float BorderBottom() const { return border_[3]; }
    float PreferredWidth() const { return prefWidth_; }
    float PreferredHeight() const { return prefHeight_; }

protected:
    // The view's graphics context (through the view, else the viewport's), or null.
    GraphicsContext* Context() const;

    float prefWidth_ = 0;
    float prefHeight_ = 0;
    GraphicsContext::TextureInfo slots_[kSlotCount];
    float border_[4] = {0, 0, 0, 0};  // left, right, top, bottom
    float controlOnColor_[4] = {0, 0, 0, 0};
    float shadowColor_[4] = {0, 0, 0, 0};
    float shadowBorderColor_[4] = {0, 0, 0, 0};
    Viewport* viewport_;
    TextureLoader loader_;
    std::map<std::string, std::string> properties_;
    float shadowX_ = 0;
    float shadowY_ = 0;
    int32_t shadowType_ = kShadowNone;

private:
    void ApplyFontSize(const char* value, float scaleY);
    void SetBorderSide(int side, float size);
};

}  // namespace kaui
