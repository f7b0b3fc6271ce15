// Style-property drawers: property parsing into view settings and textures, and the drawing of
// shadow, background and the nine-cell border.
#include "kaui/src/CSSViewDrawer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "kaui/src/Control.h"
#include "kaui/src/View.h"
#include "kaui/src/Viewport.h"

namespace kaui {

namespace {

// Returns 0 to 15, or -1 for any other character. The terminating null is such a character, which
// is how ParseColor notices the end of a text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The image properties: name, slot, and whether the image is laid along an edge.
struct ImageProperty {
    // Compared exactly and case-sensitively with the property name.
    const char* name;
    // Where the loaded texture is stored. The table's order differs from the order of the slots,
    // so the slot is always taken from here and not from the row's position.
    CSSViewDrawer::Slot slot;
    // Handed to the texture loader together with the value. It is true for the images DrawBorder
    // lays in the four edge cells, which are drawn with texture repeat on.
    bool edge;
};
const ImageProperty kImages[] = {
    {"background-image", CSSViewDrawer::kBackground, false},
    {"border-left", CSSViewDrawer::kLeftEdge, true},
    {"border-right", CSSViewDrawer::kRightEdge, true},
    {"border-top", CSSViewDrawer::kTopEdge, true},
    {"border-bottom", CSSViewDrawer::kBottomEdge, true},
    {"border-topleft", CSSViewDrawer::kTopLeft, false},
    {"border-topright", CSSViewDrawer::kTopRight, false},
    {"border-bottomleft", CSSViewDrawer::kBottomLeft, false},
    {"border-bottomright", CSSViewDrawer::kBottomRight, false},
    {"control-on", CSSViewDrawer::kControlOn, false},
    {"control-off", CSSViewDrawer::kControlOff, false},
    {"border-vertical", CSSViewDrawer::kVerticalEdges, true},
    {"border-horizontal", CSSViewDrawer::kHorizontalEdges, true},
    {"border-corner", CSSViewDrawer::kAnyCorner, false},
    {"border-sides", CSSViewDrawer::kAnySide, true},
    {"control-on-back", CSSViewDrawer::kControlOnBack, false},
    {"control-on-endcap", CSSViewDrawer::kControlOnEndcap, false},
    {"control-off-back", CSSViewDrawer::kControlOffBack, false},
    {"control-off-endcap", CSSViewDrawer::kControlOffEndcap, false},
    {"border-top-corner", CSSViewDrawer::kTopCornerPair, false},
    {"border-bottom-corner", CSSViewDrawer::kBottomCornerPair, false},
    {"control-disabled", CSSViewDrawer::kControlDisabled, false},
};

// Border sides in the order of the drawer's sizes.
enum { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };

// The nine-cell frame of a view: corner and edge cells with a filled flag each.
enum Cell { kCellTL, kCellTR, kCellBL, kCellBR, kCellLeft, kCellRight, kCellTop, kCellBottom };

// Rectangles are x0, y0, x1, y1 with y growing upwards, so the top cells end at h. For a 100 by 60
// view with left and right 10, top 8 and bottom 6, the top left cell is (0, 52) to (10, 60), the
// left edge (0, 6) to (10, 52) and the top edge (10, 52) to (90, 60). The middle cell is not
// listed because DrawBackground covers it.
struct Cells {
    float rect[8][4];
    bool filled[8] = {false, false, false, false, false, false, false, false};

    Cells(float w, float h, float L, float R, float T, float B) {
        Set(kCellTL, 0, h - T, L, h);
        Set(kCellTR, w - R, h - T, w, h);
        Set(kCellBL, 0, 0, L, B);
        Set(kCellBR, w - R, 0, w, B);
        Set(kCellLeft, 0, B, L, h - T);
        Set(kCellRight, w - R, B, w, h - T);
        Set(kCellTop, L, h - T, w - R, h);
        Set(kCellBottom, L, 0, w - R, B);
    }
    void Set(Cell c, float x0, float y0, float x1, float y1) {
        rect[c][0] = x0;
        rect[c][1] = y0;
        rect[c][2] = x1;
        rect[c][3] = y1;
    }
    // Whether the texture may go into the cell; marks it filled when so.
    bool Take(Cell c, const GraphicsContext::TextureInfo& t) {
        // A slot without a texture has a negative id and leaves the cell open, so a more general
        // image tried later can still fill it.
        if (filled[c] || t.id < 0) return false;
        filled[c] = true;
        return true;
    }
};

}  // namespace

// For "#80ff00" red becomes 128 / 255, about 0.5, green 1 and blue 0; the fourth pair starts at
// the terminator, so the function returns with alpha still 1. Null output pointers are skipped.
void ParseColor(const char* text, float* r, float* g, float* b, float* a) {
    float* out[4] = {r, g, b, a};
    // The defaults go in before any reading, so each early return below leaves all the requested
    // outputs defined.
    for (int i = 0; i < 3; i++)
        if (out[i]) *out[i] = 0;
    if (a) *a = 1;
    if (!text || text[0] != '#') return;
    for (int i = 0; i < 4; i++) {
        const int hi = HexDigit(text[1 + 2 * i]);
        // The second digit is read only if the first was valid. A text that ends after a complete
        // pair is therefore never read past its terminator.
        const int lo = hi < 0 ? -1 : HexDigit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) return;
        if (out[i]) *out[i] = float(hi * 16 + lo) / 255.0f;
    }
}

void ParseStyleColor(const char* text, float rgba[4]) {
    ParseColor(text, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
}

// The viewport is kept as a plain pointer and is not deleted by the drawer, so it has to stay
// alive as long as the drawer may use it.
CSSViewDrawer::CSSViewDrawer(View* view, Viewport* viewport, TextureLoader loader)
    : ViewDrawer(view), viewport_(viewport), loader_(loader) {}

CSSViewDrawer::~CSSViewDrawer() {}

// The viewport serves as the fallback when there is no view or the view has no context of its own.
// The drawing methods still have to check the result for null.
GraphicsContext* CSSViewDrawer::Context() const {
    GraphicsContext* gc = view ? view->GetGraphicsContext() : nullptr;
    if (!gc && viewport_) gc = viewport_->GetGraphicsContext();
    return gc;
}

const char* CSSViewDrawer::GetStyleProperty(const char* name) {
    // The lookup adds an empty entry for an unknown name, which is why the method is not const.
    // The returned pointer refers to the stored string and holds until that property is set again
    // or the drawer is destroyed.
    return properties_[name ? name : ""].c_str();
}

void CSSViewDrawer::GetShadowColor(float* r, float* g, float* b, float* a) const {
    *r = shadowColor_[0];
    *g = shadowColor_[1];
    *b = shadowColor_[2];
    *a = shadowColor_[3];
}

void CSSViewDrawer::GetShadowBorderColor(float* r, float* g, float* b, float* a) const {
    *r = shadowBorderColor_[0];
    *g = shadowBorderColor_[1];
    *b = shadowBorderColor_[2];
    *a = shadowBorderColor_[3];
}

void CSSViewDrawer::GetControlOnColor(float* r, float* g, float* b, float* a) const {
    *r = controlOnColor_[0];
    *g = controlOnColor_[1];
    *b = controlOnColor_[2];
    *a = controlOnColor_[3];
}

// Keeps two copies of the size in step: border_ shapes the frame cells and the coloured
// background, while the view's indent is set to the same amount. The side must be one of the four
// enum values, since it indexes border_ unchecked.
void CSSViewDrawer::SetBorderSide(int side, float size) {
    border_[side] = size;
    if (!view) return;
    switch (side) {
        case kLeft: view->SetLeftIndent(size); break;
        case kRight: view->SetRightIndent(size); break;
        case kTop: view->SetTopIndent(size); break;
        default: view->SetBottomIndent(size); break;
    }
}

// A signed size is relative to the current font's size; the view takes the current font's file
// at the resulting size and keeps the offset for later refits.
void CSSViewDrawer::ApplyFontSize(const char* value, float scaleY) {
    float size = float(atof(value)) * scaleY;
    float delta = 0;
    // Here the viewport's context is preferred and the view's is only the fallback, the reverse of
    // Context(). The current font belongs to that context, so a relative size depends on which
    // font is current when the property is set.
    GraphicsContext* gc = viewport_ ? viewport_->GetGraphicsContext() : Context();
    if (!gc || !view) return;
    // With scaleY 1.5 and a current font of size 12, "+2" gives an offset of 3 and a size of 15,
    // while "18" gives size 27 and offset 0. A leading sign alone decides, so "-4" is a reduction
    // and not a negative size.
    if (value[0] == '+' || value[0] == '-') {
        delta = size;
        size = float(gc->FontSize(gc->CurrentFont())) + delta;
    }
    // Text that is not a number parses as 0 and ends here, as does a reduction that uses up the
    // whole size. The view then keeps its font and its earlier offset.
    if (size <= 0) return;
    std::string file = gc->FontName(gc->CurrentFont());
    view->SetFont(int32_t(gc->LoadFont(file.c_str(), int(size))));
    view->SetFontSizeOffset(int32_t(delta));
}

// The name is matched against the settings first and against the image table last. Whatever
// matched, the end of the method recomputes the active flag and passes on the preferred size, so
// properties can be set in any order and again later.
void CSSViewDrawer::SetStyleProperty(const char* name, const char* value, float scaleX,
                                     float scaleY) {
    if (!name) return;
    if (!value) value = "";
    // Stored before any matching, so unknown names can be read back through GetStyleProperty as
    // well.
    properties_[name] = value;
    // Parsed for every property but used only by the lengths; atof yields 0 for text that does not
    // start with a number.
    float number = float(atof(value));
    float rgba[4];
    if (!std::strcmp(name, "width")) {
        prefWidth_ = number * scaleY;
    } else if (!std::strcmp(name, "height")) {
        prefHeight_ = number * scaleY;
    } else if (!std::strcmp(name, "font-size")) {
        ApplyFontSize(value, scaleY);
    } else if (!std::strcmp(name, "background-color")) {
        // Parsed into a local first, because the view takes the colour as four separate values.
        // The colours this drawer keeps itself are parsed straight into their members.
        ParseStyleColor(value, rgba);
        if (view) view->SetBackgroundColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    } else if (!std::strcmp(name, "border-color")) {
        ParseStyleColor(value, rgba);
        if (view) view->SetBorderColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    } else if (!std::strcmp(name, "color")) {
        ParseStyleColor(value, rgba);
        if (view) view->SetTextColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    } else if (!std::strcmp(name, "control-on-color")) {
        ParseStyleColor(value, controlOnColor_);
    } else if (!std::strcmp(name, "text-align")) {
        // Applies to captions only; the cast gives null for other views and for a null view. A
        // word other than these three leaves the alignment as it was.
        if (auto* caption = dynamic_cast<Caption*>(view)) {
            if (!std::strcmp(value, "left")) caption->SetAlignment(Caption::kAlignLeft);
            if (!std::strcmp(value, "center")) caption->SetAlignment(Caption::kAlignCenter);
            if (!std::strcmp(value, "right")) caption->SetAlignment(Caption::kAlignRight);
        }
    } else if (!std::strcmp(name, "border-width")) {
        SetBorderSide(kLeft, number * scaleY);
        SetBorderSide(kRight, number * scaleY);
    } else if (!std::strcmp(name, "border-height")) {
        SetBorderSide(kTop, number * scaleY);
        SetBorderSide(kBottom, number * scaleY);
    } else if (!std::strcmp(name, "border-size-left")) {
        SetBorderSide(kLeft, number * scaleY);
    } else if (!std::strcmp(name, "border-size-right")) {
        SetBorderSide(kRight, number * scaleY);
    } else if (!std::strcmp(name, "border-size-top")) {
        SetBorderSide(kTop, number * scaleY);
    } else if (!std::strcmp(name, "border-size-bottom")) {
        SetBorderSide(kBottom, number * scaleY);
    } else if (!std::strcmp(name, "tooltip")) {
        if (view) view->SetTooltipLayout(value);
    } else if (!std::strcmp(name, "tooltip-delay")) {
        if (view) view->SetTooltipDelay(atoi(value));
    } else if (!std::strcmp(name, "shadow-type")) {
        // Any other word keeps the type set before, so a shadow is switched off through the alpha
        // of its colour and not through this property.
        if (!std::strcmp(value, "point")) shadowType_ = kShadowPoint;
        if (!std::strcmp(value, "shade")) shadowType_ = kShadowShade;
    } else if (!std::strcmp(name, "shadow-color")) {
        // "#102030" has no alpha pair and so becomes opaque, which is enough to activate the
        // drawer below. "#10203000" has alpha 0 and draws no shadow.
        ParseStyleColor(value, shadowColor_);
    } else if (!std::strcmp(name, "shadow-border-color")) {
        ParseStyleColor(value, shadowBorderColor_);
    } else if (loader_) {
        for (const ImageProperty& p : kImages)
            if (!std::strcmp(name, p.name)) {
                // The result replaces whatever the slot held. A texture with a negative id thus
                // empties the slot, and the drawer can become inactive again.
                slots_[p.slot] = loader_(value, p.edge);
                break;
            }
    }

    // Background, border and text colours do not count here: they are handed to the view, and only
    // a shadow colour with non-zero alpha or a loaded image makes this drawer active.
    bool any = shadowColor_[3] != 0 || shadowBorderColor_[3] != 0;
    for (const auto& t : slots_) any = any || t.id >= 0;
    active = any;

    // Runs after every property once either dimension is positive. If only the width has been
    // given, the height is passed as 0 until its own property arrives.
    if (view && (prefWidth_ > 0 || prefHeight_ > 0)) {
        view->SetPreferredSize(prefWidth_, prefHeight_);
        view->SetMinSize(prefWidth_, prefHeight_);
    }
}

// The order is back to front: the background has to cover the shadow where they overlap, and the
// border goes on top of both.
void CSSViewDrawer::Draw() {
    if (!view) return;
    if (shadowColor_[3] != 0 && (shadowType_ == kShadowPoint || shadowType_ == kShadowShade))
        DrawShadow();
    DrawBackground(view->Width(), view->Height());
    DrawBorder(view->Width(), view->Height());
}

// The parent draws the shadow in its own coordinates, inside its own clip.
void CSSViewDrawer::DrawShadow() {
    View* parent = view ? view->Parent() : nullptr;
    GraphicsContext* gc = Context();
    if (!parent || !gc) return;
    // Moves the origin from the view's corner to the parent's, which the parent's clip and shadow
    // drawing rely on. The clip is set after the move for that reason.
    gc->Translate(-view->X(), -view->Y());
    parent->SetClip();
    if (shadowType_ == kShadowPoint)
        parent->DrawPointShadow(view);
    else
        parent->DrawShadeShadow(view);
    // Undoes the move before the view's clip is set again, so the background and border that
    // follow are placed and clipped in the view's own coordinates.
    gc->Translate(view->X(), view->Y());
    view->SetClip();
}

void CSSViewDrawer::DrawBackground(float w, float h) {
    GraphicsContext* gc = Context();
    if (!gc) return;
    const GraphicsContext::TextureInfo& bg = slots_[kBackground];
    // An image replaces the background colour altogether and covers the full area, including the
    // strip under the border.
    if (bg.id >= 0) {
        gc->EnableTexture();
        gc->SetColor(1, 1, 1, 1);
        gc->DrawTexture(bg, 0, 0, w, h);
        return;
    }
    float c[4];
    view->GetBackgroundColor(&c[0], &c[1], &c[2], &c[3]);
    // Nothing is drawn for a fully transparent colour, nor for one equal to the parent's in all
    // four components, where the parent's own background is left to show.
    if (c[3] == 0) return;
    if (View* parent = view->Parent()) {
        float p[4];
        parent->GetBackgroundColor(&p[0], &p[1], &p[2], &p[3]);
        if (p[0] == c[0] && p[1] == c[1] && p[2] == c[2] && p[3] == c[3]) return;
    }
    gc->DisableTexture();
    gc->SetColor(c[0], c[1], c[2], c[3]);
    // The colour fills only the middle cell. With w 100, h 40 and all borders 10 the quad runs
    // from (10, 10) to (90, 30), so see-through parts of the border images have no colour behind
    // them.
    gc->DrawQuad(CornerQuad(border_[kLeft], border_[kBottom], w - border_[kRight],
                            h - border_[kTop]),
                 nullptr);
}

// Each of the nine cells takes the first image that applies to it: own corner or edge images
// first, then the paired, two-sided and any-cell images, turned to fit.
void CSSViewDrawer::DrawBorder(float w, float h) {
    GraphicsContext* gc = Context();
    if (!gc) return;
    float c[4];
    view->GetBorderColor(&c[0], &c[1], &c[2], &c[3]);
    if (c[3] != 0) {
        gc->DisableTexture();
        gc->SetColor(c[0], c[1], c[2], c[3]);
        const float outline[8] = {0, 0, view->Width(), 0, view->Width(), view->Height(),
                                  0, view->Height()};
        gc->DrawLines(4, outline, true);
    }
    // Texturing and white are set again because the outline above may have switched texturing off
    // and left its own colour current.
    gc->EnableTexture();
    gc->SetColor(1, 1, 1, 1);

    Cells cells(w, h, border_[kLeft], border_[kRight], border_[kTop], border_[kBottom]);
    // The three helpers differ only in how the image is laid into the cell: as it is, mirrored, or
    // turned by a number of quarter turns. Each claims the cell through Take before drawing.
    auto plain = [&](Cell cell, Slot slot) {
        const auto& t = slots_[slot];
        if (!cells.Take(cell, t)) return;
        const float* r = cells.rect[cell];
        gc->DrawTexture(t, r[0], r[1], r[2], r[3]);
    };
    auto mirrored = [&](Cell cell, Slot slot) {
        const auto& t = slots_[slot];
        if (!cells.Take(cell, t)) return;
        const float* r = cells.rect[cell];
        gc->DrawTextureFlipped(t, r[0], r[1], r[2], r[3], true, false);
    };
    auto turned = [&](Cell cell, Slot slot, unsigned turns) {
        const auto& t = slots_[slot];
        if (!cells.Take(cell, t)) return;
        const float* r = cells.rect[cell];
        gc->DrawTextureRotated(t, r[0], r[1], r[2], r[3], turns);
    };

    plain(kCellTL, kTopLeft);
    plain(kCellTR, kTopRight);
    plain(kCellBL, kBottomLeft);
    plain(kCellBR, kBottomRight);
    // A pair image is laid as it is in one corner and mirrored in the other: the top pair is drawn
    // for the left corner, the bottom pair for the right one. If only border-topleft was set
    // beside it, the left corner is already taken and the pair fills just the right.
    plain(kCellTL, kTopCornerPair);
    mirrored(kCellTR, kTopCornerPair);
    plain(kCellBR, kBottomCornerPair);
    mirrored(kCellBL, kBottomCornerPair);
    // The turns count up around the frame from top left through top right and bottom right to
    // bottom left, so one corner image serves all four.
    turned(kCellTL, kAnyCorner, 0);
    turned(kCellTR, kAnyCorner, 1);
    turned(kCellBR, kAnyCorner, 2);
    turned(kCellBL, kAnyCorner, 3);

    // Repeat is on for the edge cells only. The corners are drawn before it and it is switched off
    // at the end, so that it does not reach later drawing.
    gc->SetTextureRepeat(true);
    plain(kCellLeft, kLeftEdge);
    plain(kCellRight, kRightEdge);
    plain(kCellTop, kTopEdge);
    plain(kCellBottom, kBottomEdge);
    turned(kCellLeft, kVerticalEdges, 0);
    turned(kCellRight, kVerticalEdges, 2);
    turned(kCellTop, kHorizontalEdges, 0);
    turned(kCellBottom, kHorizontalEdges, 2);
    // The same round as for the corners, starting at the left edge: a side image made for the left
    // is turned once for the top, twice for the right and three times for the bottom.
    turned(kCellLeft, kAnySide, 0);
    turned(kCellTop, kAnySide, 1);
    turned(kCellRight, kAnySide, 2);
    turned(kCellBottom, kAnySide, 3);
    gc->SetTextureRepeat(false);
}

}  // namespace kaui
