// Style drawers: properties become view settings and textures; the drawer turns active with a
// texture or a shadow colour; the nine border cells each take the first image that applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kaui/src/CSSViewDrawer.h"
#include "kaui/src/Control.h"
#include "view_fixture.h"

using kaui::CSSViewDrawer;
using kaui::GraphicsContext;

namespace {

// Texture ids by image name; every name the loader is asked for gets the next id, "missing"
// fails. Records the edge flag per name.
std::map<std::string, int> gIds;
// The loader is passed as a plain function and cannot carry state, so its records are globals; the
// fixtures clear them before each test.
std::map<std::string, bool> gEdge;
GraphicsContext::TextureInfo FakeLoader(const char* path, bool edge) {
    // Noted before the failure check, so a load that fails leaves its edge flag behind too.
    gEdge[path] = edge;
    if (std::string(path) == "missing") return GraphicsContext::TextureInfo();
    auto it = gIds.find(path);
    // The size is taken before the new name goes in, so the first image gets 1 and the second 2. A
    // name seen before keeps its id. The border tests count on these numbers.
    int id = it != gIds.end() ? it->second : (gIds[path] = int(gIds.size()) + 1);
    return GraphicsContext::TextureInfo(id, kaui::CornerQuad(0, 0, 1, 1));
}

// A recording context that also notes where textures land and how they are turned.
class CellContext : public RecordingContext {
public:
    void DrawTexture(const TextureInfo& t, float x0, float y0, float x1, float y1) override {
        note(t, x0, y0, x1, y1, "plain");
    }
    void DrawTextureFlipped(const TextureInfo& t, float x0, float y0, float x1, float y1, bool fx,
                            bool fy) override {
        // A flipped call with both flags false is noted as plain, so the tests do not care which
        // of the two calls drew an unturned image.
        note(t, x0, y0, x1, y1, fx ? (fy ? "flipxy" : "flipx") : (fy ? "flipy" : "plain"));
    }
    void DrawTextureRotated(const TextureInfo& t, float x0, float y0, float x1, float y1,
                            unsigned turns) override {
        // The temporary string lives until note returns, and note copies the text, so passing its
        // c_str is fine.
        note(t, x0, y0, x1, y1, ("turn" + std::to_string(turns % 4)).c_str());
    }
    // Logged in the same list as the textures, so that a test can check what was drawn between the
    // two switches.
    void SetTextureRepeat(bool repeat) override { calls.push_back(repeat ? "repeat" : "clamp"); }

    // What was drawn in the cell whose lower-left corner is (x, y): "id how", or "".
    std::string cell(float x, float y) const {
        // The lookup compares floats exactly. That works because the corners here are small whole
        // numbers, which a float holds without rounding.
        auto it = cells.find({x, y});
        return it == cells.end() ? "" : it->second;
    }
    std::map<std::pair<float, float>, std::string> cells;
    // Counts draws, while cells keeps just the last one per corner. Four draws in four filled
    // cells therefore means that no cell was drawn twice.
    int textures = 0;

private:
    void note(const TextureInfo& t, float x0, float y0, float x1, float y1, const char* how) {
        // An empty slot has a negative id; drawing it is not counted, so a cell without an image
        // reads as "".
        if (t.id < 0) return;
        textures++;
        cells[{x0, y0}] = std::to_string(t.id) + " " + how;
        calls.push_back("texture");
    }
};

class Drawers : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so ids start at 1 again and do not
    // depend on the order in which tests run.
    Drawers() {
        gIds.clear();
        gEdge.clear();
    }
    // A 100 x 60 view at (10, 10) with a style drawer using the fake loader.
    template <class V = kaui::View>
    V* styled(kaui::TextureLoader loader = FakeLoader) {
        V* v = tree.add(new V, 10, 10, 100, 60);
        v->SetDrawer(new CSSViewDrawer(v, tree.vp, loader));
        return v;
    }
    // The cast is unchecked, so this is for views whose drawer is a CSSViewDrawer, as styled()
    // sets it.
    CSSViewDrawer* drawer(kaui::View* v) { return static_cast<CSSViewDrawer*>(v->Drawer()); }
    void set(kaui::View* v, const char* name, const char* value, float scale = 1) {
        // One factor serves as both the horizontal and the vertical scale.
        drawer(v)->SetStyleProperty(name, value, scale, scale);
    }

    ViewTree tree;
};

// Replaces the fixture's context with the cell-recording one.
class BorderDrawers : public Drawers {
protected:
    void SetUp() override {
        // ctx and view are handed to the viewport here, and TearDown deletes just the viewport.
        // The raw pointers stay valid for the length of a test.
        ctx = new CellContext;
        vp2 = new kaui::Viewport(ctx, 0, 0, 1024, 768);
        view = new kaui::View;
        view->MoveTo(10, 10);
        view->ResizeTo(100, 60);
        vp2->AddChild(view);
        view->Show();
        view->SetDrawer(new CSSViewDrawer(view, vp2, FakeLoader));
        set(view, "border-width", "8");
        set(view, "border-height", "6");
    }
    void TearDown() override { delete vp2; }
    // The records are emptied first, so they describe the last drawing alone. DrawBorder is called
    // directly, which keeps background and shadow out of the counts.
    void draw() {
        ctx->cells.clear();
        ctx->calls.clear();
        ctx->textures = 0;
        drawer(view)->DrawBorder(100, 60);
    }
    CellContext* ctx = nullptr;
    kaui::Viewport* vp2 = nullptr;
    kaui::View* view = nullptr;
};

TEST_F(Drawers, ShadowColourMakesTheDrawerActive) {
    kaui::View* v = styled();
    set(v, "background-color", "#ff000080");
    // A background colour by itself is passed to the view and does not make the drawer active.
    EXPECT_FALSE(v->HasActiveDrawer());
    float c[4];
    v->GetBackgroundColor(&c[0], &c[1], &c[2], &c[3]);
    EXPECT_FLOAT_EQ(c[0], 1);
    // The last pair of digits is alpha: 0x80 is 128 of 255.
    EXPECT_FLOAT_EQ(c[3], 128 / 255.0f);
    set(v, "border-size-left", "4");
    set(v, "border-size-top", "5");
    set(v, "shadow-color", "#000000");
    EXPECT_TRUE(v->HasActiveDrawer());
    tree.gc->Clear();
    drawer(v)->DrawBackground(100, 60);
    // The quad leaves out the border on the left and at the top: x runs from 4 to 100, and y from
    // 0 to 60 - 5 = 55, with y growing upwards.
    EXPECT_TRUE(tree.gc->Contains("DrawQuad (4,0) (100,0) (100,55) (4,55)"));
    EXPECT_EQ(drawer(v)->GetStyleProperty("shadow-color"), std::string("#000000"));
}

TEST_F(Drawers, BackgroundMatchingTheParentIsNotFilled) {
    kaui::View* v = styled();
    // The same opaque blue as the view's own background below, so filling would change nothing on
    // screen and is left out.
    tree.vp->SetBackgroundColor(0, 0, 1, 1);
    set(v, "background-color", "#0000ff");
    tree.gc->Clear();
    drawer(v)->DrawBackground(100, 60);
    EXPECT_FALSE(tree.gc->Contains("DrawQuad"));
    // A background image replaces the fill.
    set(v, "background-image", "bg.png");
    tree.gc->Clear();
    drawer(v)->DrawBackground(100, 60);
    // The image is the first one loaded in this test, so its id is 1, and it covers the whole 100
    // x 60 view.
    EXPECT_TRUE(tree.gc->Contains("DrawTexture 1 0 0 100 60"));
    EXPECT_FALSE(gEdge["bg.png"]);
}

TEST_F(Drawers, DrawCastsTheShadowThroughTheParentFirst) {
    kaui::View* v = styled();
    set(v, "shadow-color", "#00000080");
    set(v, "background-color", "#ffffff");
    tree.gc->Clear();
    // Without a shadow type only background and border are drawn.
    drawer(v)->Draw();
    // The view sits at (10, 10), so this translation is the step back into the parent's
    // coordinates. It is taken for the shadow and must be missing without one.
    EXPECT_FALSE(tree.gc->Contains("Translate -10 -10"));
    set(v, "shadow-type", "shade");
    drawer(v)->SetShadowX(3);
    drawer(v)->SetShadowY(-4);
    tree.gc->Clear();
    drawer(v)->Draw();
    ASSERT_GE(tree.gc->calls.size(), 2u);
    EXPECT_EQ(tree.gc->calls.front(), "Translate -10 -10");
    // The shade is the view's rectangle moved by the offset, in the parent's coordinates; the
    // background follows in the view's own.
    ASSERT_GE(tree.gc->fills.size(), 2u);
    // An offset of (3, -4) moves the shade from (10, 10) to (13, 6) in the parent. Under the
    // translation by -10 it is recorded at (3, -4).
    EXPECT_EQ(tree.gc->fills[0].x0, 13 - 10);
    EXPECT_EQ(tree.gc->fills[0].y0, 6 - 10);
    EXPECT_EQ(tree.gc->fills.back().x0, 0);
    // The translation is undone before the background is drawn, which is why the last fill starts
    // at 0 again.
    EXPECT_TRUE(tree.gc->Contains("Translate 10 10"));
}

TEST_F(Drawers, FontSizeSteps) {
    tree.gc->SetFont("sans.ttf", 12);
    struct Case {
        const char* value;
        float scale;
        int size;  // 0: the view's font is unchanged
        int offset;
    };
    // A sign makes the value a step from the current size 12: +2 gives 14, -2 gives 10, and -20
    // would give -8, which is refused like 0. A plain number is a size times the scale: 10 * 1.25
    // = 12.5 is cut to 12. Letters after the number are ignored.
    const Case cases[] = {{"+2", 1, 14, 2}, {"-20", 1, 0, 0}, {"10", 1.25f, 12, 0},
                          {"-2", 1, 10, -2}, {"0", 1, 0, 0},   {"12px", 1, 12, 0}};
    for (const Case& c : cases) {
        kaui::View* v = styled();
        // 99 and 77 are values the cases cannot produce, so finding them again proves that a
        // refused size changed neither field.
        v->SetFont(99);
        v->SetFontSizeOffset(77);
        set(v, "font-size", c.value, c.scale);
        if (c.size == 0) {
            EXPECT_EQ(v->Font(), 99) << c.value;
            EXPECT_EQ(v->FontSizeOffset(), 77) << c.value;
            continue;
        }
        // The expected handle comes from the same context, so this relies on LoadFont giving the
        // same handle for the same name and size.
        EXPECT_EQ(v->Font(), int32_t(tree.gc->LoadFont("sans.ttf", c.size))) << c.value;
        EXPECT_EQ(v->FontSizeOffset(), c.offset) << c.value;
    }
}

TEST_F(Drawers, BorderSizesBecomeIndents) {
    kaui::View* v = styled();
    set(v, "border-size-left", "6");
    set(v, "border-height", "3", 2);
    EXPECT_EQ(v->LeftIndent(), 6);
    // border-height serves top and bottom together, and 3 is scaled by 2 to 6.
    EXPECT_EQ(v->TopIndent(), 6);
    EXPECT_EQ(v->BottomIndent(), 6);
    EXPECT_EQ(drawer(v)->BorderLeft(), 6);
    // Setting the left size alone leaves the right one at 0.
    EXPECT_EQ(drawer(v)->BorderRight(), 0);
}

TEST_F(Drawers, TextAlignOnlyForCaptionsAndKnownWords) {
    auto* caption = styled<kaui::Caption>();
    set(caption, "text-align", "right");
    EXPECT_EQ(caption->Alignment(), kaui::Caption::kAlignRight);
    set(caption, "text-align", "justify");
    // The unknown word leaves the alignment set before it. Right is used first because it is told
    // apart from both a reset and the centre case that follows.
    EXPECT_EQ(caption->Alignment(), kaui::Caption::kAlignRight);
    set(caption, "text-align", "center");
    EXPECT_EQ(caption->Alignment(), kaui::Caption::kAlignCenter);
    // Other views only store the text.
    kaui::View* plain = styled();
    set(plain, "text-align", "center");
    EXPECT_EQ(drawer(plain)->GetStyleProperty("text-align"), std::string("center"));
}

TEST_F(Drawers, WidthAloneSetsPreferredAndMinimumSize) {
    kaui::View* v = styled();
    // Starting at -1 shows that the calls write both values, including the height that is still 0.
    float w = -1, h = -1;
    set(v, "width", "100");
    v->PreferredSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 0);
    v->MinSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 0);
    set(v, "height", "20", 1.5f);
    v->PreferredSize(&w, &h);
    // The later height, 20 * 1.5 = 30, joins the stored width instead of resetting it.
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 30);
}

TEST_F(Drawers, UnknownAndUnsetProperties) {
    kaui::View* v = styled();
    // A property that was never set reads as an empty string, not null, so callers can compare it
    // directly.
    EXPECT_STREQ(drawer(v)->GetStyleProperty("never-set"), "");
    set(v, "no-such-property", "12");
    EXPECT_STREQ(drawer(v)->GetStyleProperty("no-such-property"), "12");
    set(v, "tooltip", "tipLayout");
    set(v, "tooltip-delay", "750");
    EXPECT_STREQ(v->TooltipLayout(), "tipLayout");
    EXPECT_EQ(v->TooltipDelay(), 750);
    set(v, "shadow-type", "shade");
    set(v, "shadow-type", "fuzzy");
    // The unknown word does not clear the type chosen before it.
    EXPECT_EQ(drawer(v)->ShadowType(), CSSViewDrawer::kShadowShade);
    // Neither tooltip settings nor a shadow type without a colour are enough to make the drawer
    // active.
    EXPECT_FALSE(v->HasActiveDrawer());
}

TEST_F(Drawers, ImagesNeedALoaderAndEmptyResultsEmptyTheSlot) {
    kaui::View* noLoader = styled(nullptr);
    set(noLoader, "border-left", "edge.png");
    // Without a loader there is no texture, so the drawer stays inactive, but the property text is
    // still stored and can be read back.
    EXPECT_FALSE(noLoader->HasActiveDrawer());
    EXPECT_STREQ(drawer(noLoader)->GetStyleProperty("border-left"), "edge.png");

    kaui::View* v = styled();
    set(v, "control-on", "on.png");
    EXPECT_TRUE(v->HasActiveDrawer());
    EXPECT_GE(drawer(v)->Texture(CSSViewDrawer::kControlOn).id, 0);
    set(v, "control-on", "missing");
    // A failed load replaces the earlier image rather than keeping it. It was the drawer's one
    // texture, so the drawer turns inactive with it.
    EXPECT_EQ(drawer(v)->Texture(CSSViewDrawer::kControlOn).id, -1);
    EXPECT_FALSE(v->HasActiveDrawer());
}

TEST_F(Drawers, EdgeFlagOnlyForEdgeImages) {
    kaui::View* v = styled();
    const std::pair<const char*, bool> cases[] = {
        {"border-left", true},       {"border-right", true},     {"border-top", true},
        {"border-bottom", true},     {"border-vertical", true},  {"border-horizontal", true},
        {"border-sides", true},      {"border-topleft", false},  {"border-corner", false},
        {"border-top-corner", false}, {"control-off", false},    {"control-disabled", false},
        {"background-image", false},
    };
    for (const auto& c : cases) {
        // The file name is made from the property name, so each property leaves its own entry in
        // gEdge.
        std::string image = std::string(c.first) + ".png";
        set(v, c.first, image.c_str());
        // Checked before the lookup below, since gEdge[image] would insert false for a name never
        // loaded and let the non-edge cases pass unnoticed.
        ASSERT_TRUE(gEdge.count(image)) << c.first;
        EXPECT_EQ(gEdge[image], c.second) << c.first;
    }
}

TEST(StyleColor, Parses) {
    struct Case {
        const char* text;
        float r, g, b, a;
    };
    // Pairs are read from the left and a missing or broken pair keeps its default, 0 for the
    // colours and 1 for alpha. "#12345g" gives 0x12 and 0x34, then "5g" is no pair, so blue stays
    // 0. Without the leading # the result is opaque black.
    const Case cases[] = {
        {"#ff8000", 1, 128 / 255.0f, 0, 1}, {"#00ff0040", 0, 1, 0, 64 / 255.0f},
        {"#FFFFFF", 1, 1, 1, 1},            {"red", 0, 0, 0, 1},
        {"#12", 0x12 / 255.0f, 0, 0, 1},    {"#12345g", 0x12 / 255.0f, 0x34 / 255.0f, 0, 1},
        {"", 0, 0, 0, 1},                   {"FF8000", 0, 0, 0, 1},
        {"#FF800080", 1, 128 / 255.0f, 0, 128 / 255.0f},
    };
    for (const Case& c : cases) {
        // Left uninitialised on purpose of the check: the parser has to write all four values even
        // for an empty text.
        float rgba[4];
        kaui::ParseStyleColor(c.text, rgba);
        EXPECT_FLOAT_EQ(rgba[0], c.r) << c.text;
        EXPECT_FLOAT_EQ(rgba[1], c.g) << c.text;
        EXPECT_FLOAT_EQ(rgba[2], c.b) << c.text;
        EXPECT_FLOAT_EQ(rgba[3], c.a) << c.text;
    }
}

// Cell corners of the 100 x 60 view with borders 8 (sides) and 6 (top and bottom).
const float TL[2] = {0, 54}, TR[2] = {92, 54}, BL[2] = {0, 0}, BR[2] = {92, 0};
// Each pair is a cell's lower-left corner, with y growing upwards. The right column starts at 100
// - 8 = 92 and the top row at 60 - 6 = 54; the edge cells begin where the corners end, at 8 across
// and 6 up.
const float LEFT[2] = {0, 6}, RIGHT[2] = {92, 6}, TOP[2] = {8, 54}, BOTTOM[2] = {8, 0};

TEST_F(BorderDrawers, AnyCornerDressesAllFourTurned) {
    set(view, "border-corner", "corner.png");
    draw();
    // The image is drawn for the top-left corner and takes one more quarter turn for each corner
    // going clockwise.
    EXPECT_EQ(ctx->cell(TL[0], TL[1]), "1 turn0");
    EXPECT_EQ(ctx->cell(TR[0], TR[1]), "1 turn1");
    EXPECT_EQ(ctx->cell(BR[0], BR[1]), "1 turn2");
    EXPECT_EQ(ctx->cell(BL[0], BL[1]), "1 turn3");
    EXPECT_EQ(ctx->textures, 4);
    // An own top-left image takes that cell only.
    set(view, "border-topleft", "tl.png");
    draw();
    EXPECT_EQ(ctx->cell(TL[0], TL[1]), "2 plain");
    EXPECT_EQ(ctx->cell(TR[0], TR[1]), "1 turn1");
    // Still four draws: the own image replaces the shared one in its cell and is not laid over it.
    EXPECT_EQ(ctx->textures, 4);
}

TEST_F(BorderDrawers, AnySideDressesAllFourEdgesRepeated) {
    set(view, "border-sides", "side.png");
    draw();
    // The side image is drawn for the left edge and turns clockwise from there: top 1, right 2,
    // bottom 3.
    EXPECT_EQ(ctx->cell(LEFT[0], LEFT[1]), "1 turn0");
    EXPECT_EQ(ctx->cell(TOP[0], TOP[1]), "1 turn1");
    EXPECT_EQ(ctx->cell(RIGHT[0], RIGHT[1]), "1 turn2");
    EXPECT_EQ(ctx->cell(BOTTOM[0], BOTTOM[1]), "1 turn3");
    EXPECT_EQ(ctx->textures, 4);
    // Edges are drawn between switching repeat on and off.
    auto on = std::find(ctx->calls.begin(), ctx->calls.end(), "repeat");
    auto off = std::find(ctx->calls.begin(), ctx->calls.end(), "clamp");
    ASSERT_NE(on, ctx->calls.end());
    ASSERT_NE(off, ctx->calls.end());
    // All four edges must fall between the two switches. Outside them the images would not be
    // drawn with repeat on, and a repeat left on would reach later drawing.
    EXPECT_EQ(std::count(on, off, std::string("texture")), 4);
    // Two-sided images come before the any-side image.
    set(view, "border-vertical", "vert.png");
    draw();
    // The vertical image, loaded second, takes left and right with the same turns as before; top
    // and bottom keep the any-side image.
    EXPECT_EQ(ctx->cell(LEFT[0], LEFT[1]), "2 turn0");
    EXPECT_EQ(ctx->cell(RIGHT[0], RIGHT[1]), "2 turn2");
    EXPECT_EQ(ctx->cell(TOP[0], TOP[1]), "1 turn1");
}

TEST_F(BorderDrawers, CornerPairsYieldToOwnCorners) {
    set(view, "border-topright", "tr.png");
    set(view, "border-top-corner", "pair.png");
    set(view, "border-bottomleft", "bl.png");
    set(view, "border-bottom-corner", "bpair.png");
    draw();
    // Ids by load order: tr 1, pair 2, bl 3, bpair 4.
    EXPECT_EQ(ctx->cell(TL[0], TL[1]), "2 plain");
    EXPECT_EQ(ctx->cell(TR[0], TR[1]), "1 plain");
    // The two pairs are drawn for different corners: the top one is unturned on the left, the
    // bottom one on the right. The mirrored cells below are therefore top right and bottom left.
    EXPECT_EQ(ctx->cell(BR[0], BR[1]), "4 plain");
    EXPECT_EQ(ctx->cell(BL[0], BL[1]), "3 plain");
    // Without the own images the pairs fill both cells, mirrored on the far side.
    set(view, "border-topright", "missing");
    set(view, "border-bottomleft", "missing");
    draw();
    // The failed loads emptied the two own slots, so the pair images now apply in those cells as
    // well.
    EXPECT_EQ(ctx->cell(TR[0], TR[1]), "2 flipx");
    EXPECT_EQ(ctx->cell(BL[0], BL[1]), "4 flipx");
}

TEST_F(BorderDrawers, OutlineWithBorderColour) {
    set(view, "border-color", "#00ff00");
    draw();
    // A colour without images gives one closed line around the full 100 x 60 view, not inset by
    // the border sizes.
    EXPECT_TRUE(ctx->Contains("DrawLines (0,0) (100,0) (100,60) (0,60) closed"));
    EXPECT_EQ(ctx->textures, 0);
}

}  // namespace

#include "kaui/src/ChoiceControls.h"
#include "kaui/src/ControlDrawers.h"
#include "kaui/src/Slider.h"
#include "kaui/src/TabView.h"

namespace {

// Control drawers: the factory gives each control kind its drawer; a check box or radio button
// draws its label right of the box and the image of its state in the box, greyed when disabled.
class ControlDrawers : public ::testing::Test {
protected:
    ControlDrawers() {
        gIds.clear();
        gEdge.clear();
        ctx = new RecordingContext;
        vp = new kaui::Viewport(ctx, 0, 0, 1024, 768);
    }
    ~ControlDrawers() override { delete vp; }
    // Hands the view to the viewport and returns it with its own type, so it can be created and
    // used in one expression. The height of 20 is the number that the box positions below are
    // built from.
    template <class V> V* made(V* v) {
        v->MoveTo(10, 10);
        v->ResizeTo(120, 20);
        vp->AddChild(v);
        v->Show();
        return v;
    }
    // The calls of one drawing of the view by its drawer.
    std::vector<std::string> draw(kaui::View* v) {
        // The returned list is a copy, so a later drawing does not change a result the test still
        // holds. The view must already have a drawer.
        ctx->calls.clear();
        v->Drawer()->Draw();
        return ctx->calls;
    }
    static bool has(const std::vector<std::string>& calls, const std::string& call) {
        // The whole text of a call has to match, so coordinates and number format count as well.
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    RecordingContext* ctx;
    kaui::Viewport* vp;
};

TEST_F(ControlDrawers, TheFactoryGivesEachControlItsDrawer) {
    kaui::CSSViewDrawerFactory factory(vp, FakeLoader);
    struct Case {
        kaui::View* view;
        const char* drawer;
    } cases[] = {
        {made(new kaui::Checkbox), "checkbox"},  {made(new kaui::Button), "button"},
        {made(new kaui::TabView), "tabview"},    {made(new kaui::Scrollbar), "scrollbar"},
        {made(new kaui::RadioButton), "radio"},  {made(new kaui::Slider), "slider"},
        {made(new kaui::View), "style"},
    };
    for (const Case& c : cases) {
        // The drawer is not attached to the view; the unique_ptr frees it at the end of each turn.
        std::unique_ptr<kaui::ViewDrawer> d(factory.CreateDrawer(c.view));
        // The general style drawer is asked for last, because a cast to it would also succeed for
        // a drawer derived from it and hide the special kind.
        const char* kind = dynamic_cast<kaui::CheckboxDrawer*>(d.get())      ? "checkbox"
                           : dynamic_cast<kaui::ButtonDrawer*>(d.get())      ? "button"
                           : dynamic_cast<kaui::TabViewDrawer*>(d.get())     ? "tabview"
                           : dynamic_cast<kaui::ScrollbarDrawer*>(d.get())   ? "scrollbar"
                           : dynamic_cast<kaui::RadioButtonDrawer*>(d.get()) ? "radio"
                           : dynamic_cast<kaui::SliderDrawer*>(d.get())      ? "slider"
                           : dynamic_cast<kaui::CSSViewDrawer*>(d.get())     ? "style"
                                                                              : "none";
        EXPECT_STREQ(kind, c.drawer);
    }
}

TEST_F(ControlDrawers, ABoxShowsTheImageOfItsStateBesideItsLabel) {
    auto* box = made(new kaui::Checkbox);
    box->SetLabel(kaui::Scalar("Tips"));
    auto* drawer = new kaui::CheckboxDrawer(box, vp, FakeLoader);
    box->SetDrawer(drawer);
    drawer->SetStyleProperty("control-on", "on.png", 1, 1);
    drawer->SetStyleProperty("control-off", "off.png", 1, 1);
    const int on = gIds["on.png"], off = gIds["off.png"];
    // The lookups above give 0 for a name that was never loaded, while real ids start at 1, so
    // this proves that both images went through the loader.
    ASSERT_TRUE(on > 0 && off > 0);
    // The box over (L, 0)-(h, h): its right edge at the height, whatever the left indent L.
    const int L = int(box->LeftIndent()), R = int(box->RightIndent());
    // With an indent of 0 the expected box would look the same as one drawn without regard to the
    // indent.
    ASSERT_GT(L, 0);
    // The text holds the id, then the lower-left and upper-right corners: the box runs from L to
    // 20 across and from 0 to 20 up.
    const std::string boxOn = "DrawTexture " + std::to_string(on) + " " + std::to_string(L) + " 0 20 20";
    const std::string boxOff = "DrawTexture " + std::to_string(off) + " " + std::to_string(L) + " 0 20 20";
    box->SetValue(kaui::Scalar(true));
    std::vector<std::string> calls = draw(box);
    EXPECT_TRUE(has(calls, boxOn)) << ::testing::PrintToString(calls);
    EXPECT_FALSE(has(calls, boxOff));
    EXPECT_TRUE(has(calls, "SetColor 1 1 1 1"));
    box->SetValue(kaui::Scalar(false));
    calls = draw(box);
    EXPECT_TRUE(has(calls, boxOff)) << ::testing::PrintToString(calls);
    EXPECT_FALSE(has(calls, boxOn));
    // The label starts right of the box, its height past both indents.
    const std::string at = " Tips at " + std::to_string(L + R + 20) + " ";
    bool label = false;
    // rfind with position 0 tests for a prefix. The blank at the end of the searched text keeps a
    // position such as 26 from matching 260.
    for (const std::string& c : calls) label |= c.rfind("DrawText ", 0) == 0 && c.find(at) != std::string::npos;
    EXPECT_TRUE(label) << ::testing::PrintToString(calls);

    // A disabled radio button draws its box grey.
    auto* radio = made(new kaui::RadioButton);
    auto* radioDrawer = new kaui::RadioButtonDrawer(radio, vp, FakeLoader);
    radio->SetDrawer(radioDrawer);
    radioDrawer->SetStyleProperty("control-off", "off.png", 1, 1);
    // boxOff was built from the check box's indent and is used again for the radio button, so both
    // indents have to agree. The image id agrees too, since a known name keeps its id.
    ASSERT_EQ(int(radio->LeftIndent()), L);
    radio->SetEnable(false);
    calls = draw(radio);
    EXPECT_TRUE(has(calls, "SetColor 0.8 0.8 0.8 1")) << ::testing::PrintToString(calls);
    EXPECT_TRUE(has(calls, boxOff)) << ::testing::PrintToString(calls);
}

}  // namespace

#include "kaui/src/Panel.h"

namespace {

// Gives the same texture id for whatever size is asked, so the expected draw call is known in
// advance.
kaui::GraphicsContext::TextureInfo mirrorTexture(int, int, int) {
    return kaui::GraphicsContext::TextureInfo(7, kaui::CornerQuad(0, 0, 1, 1));
}

// A panel frames what it holds: its frame 10 in (half the font's height and 5) from each edge,
// the top line broken 10 either side of its label at the place its alignment names, the label's
// middle on that line; without a label the top line runs whole.
TEST_F(ControlDrawers, APanelBreaksItsFrameAroundItsLabel) {
    // The font has to be set first, since the label's width and the inset of the frame are both
    // measured with it.
    ASSERT_TRUE(ctx->SetFont("sans", 12));
    auto* panel = made(new kaui::Panel);
    panel->ResizeTo(200, 100);
    panel->SetBorderColor(0.5f, 0.5f, 0.5f, 1);
    panel->SetTextColor(1, 1, 0, 1);
    panel->SetValue(kaui::Scalar("Crew"));  // 24 wide
    const struct {
        // With the label 24 wide, the left case is 10 for the frame plus 10 for the gap, 20. The
        // centre is (200 - 24) / 2 = 88, and the right is 200 - 20 - 24 = 156.
        int alignment;
        int labelX;
    } cases[] = {{0, 20}, {1, 88}, {2, 156}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        panel->SetAlignment(c.alignment);
        ctx->calls.clear();
        panel->Draw();
        const std::vector<std::string>& calls = ctx->calls;
        for (const char* side : {"DrawLines (10,10) (190,10)", "DrawLines (10,10) (10,90)", "DrawLines (190,10) (190,90)"})
            EXPECT_TRUE(has(calls, side)) << side << "\n" << ::testing::PrintToString(calls);
        // The line stops 10 before the label and resumes at labelX + 24 + 10. For the left
        // alignment the first piece shrinks to a point at (10,90), and for the right one the
        // second does at (190,90); the calls are expected all the same.
        const std::string before = "DrawLines (10,90) (" + std::to_string(c.labelX - 10) + ",90)";
        const std::string after = "DrawLines (" + std::to_string(c.labelX + 34) + ",90) (190,90)";
        EXPECT_TRUE(has(calls, before)) << before << "\n" << ::testing::PrintToString(calls);
        EXPECT_TRUE(has(calls, after)) << after << "\n" << ::testing::PrintToString(calls);
        EXPECT_FALSE(has(calls, "DrawLines (10,90) (190,90)"));
        bool label = false;
        for (const std::string& call : calls)
            label |= call.rfind("DrawText ", 0) == 0 && call.find(" Crew at " + std::to_string(c.labelX) + " 85") != std::string::npos;
        // The expected height 85 is the line at 90 less half the font's height of 10, which puts
        // the middle of the text on the line.
        EXPECT_TRUE(label) << ::testing::PrintToString(calls);
        EXPECT_TRUE(has(calls, "SetColor 1 1 0 1"));
    }
    panel->SetValue(kaui::Scalar(""));
    ctx->calls.clear();
    panel->Draw();
    EXPECT_TRUE(has(ctx->calls, "DrawLines (10,90) (190,90)")) << ::testing::PrintToString(ctx->calls);
    // The prefix search gives 0 just when the call starts with DrawText, so an empty label must
    // not draw even an empty text.
    for (const std::string& call : ctx->calls) EXPECT_NE(call.rfind("DrawText ", 0), 0u) << call;
}

// A mirror draws the copy it took of its source over its whole rectangle, with its outline when
// it has a border colour; a source whose size is no number or beyond any texture gives no copy
// and nothing is drawn.
TEST_F(ControlDrawers, AMirrorDrawsItsCopyOverItsRectangle) {
    // The allocator is shared by the whole program, so it is set before the mirror needs a texture
    // and reset at the end, or later tests would get texture 7 too.
    kaui::SetTextureAllocator(mirrorTexture);
    auto* mirror = made(new kaui::MirrorView);
    mirror->ResizeTo(64, 32);
    mirror->SetSource(5, 6, 64, 32);
    // SetSource just marks the copy as due; it is taken during the next Draw, which clears the
    // mark.
    EXPECT_TRUE(mirror->RefreshPending());
    ctx->calls.clear();
    mirror->Draw();
    EXPECT_FALSE(mirror->RefreshPending());
    EXPECT_TRUE(has(ctx->calls, "DrawTexture 7 0 0 64 32")) << ::testing::PrintToString(ctx->calls);
    EXPECT_FALSE(has(ctx->calls, "DrawWideLines 1"));
    mirror->SetBorderColor(1, 0, 0, 1);
    ctx->calls.clear();
    mirror->Draw();
    EXPECT_TRUE(has(ctx->calls, "DrawTexture 7 0 0 64 32"));
    EXPECT_TRUE(has(ctx->calls, "SetColor 1 0 0 1"));
    EXPECT_TRUE(has(ctx->calls, "DrawWideLines 1")) << ::testing::PrintToString(ctx->calls);
    // The three widths stand for no number, nothing to copy and far too large, while the height of
    // 32 stays valid.
    for (const float size : {NAN, 0.0f, 1e9f}) {
        SCOPED_TRACE(size);
        mirror->SetSource(0, 0, size, 32);
        ctx->calls.clear();
        mirror->Draw();
        // The mirror had a copy and still has its border colour, so an empty list shows that
        // neither the old picture nor the outline is drawn.
        EXPECT_TRUE(ctx->calls.empty()) << ::testing::PrintToString(ctx->calls);
    }
    kaui::SetTextureAllocator(nullptr);
}

}  // namespace
