// View geometry: follow rules, edges, aspect correction, font fitting, clipping, hit tests and
// coordinate conversion.
#include <gtest/gtest.h>

#include "view_fixture.h"

using namespace kaui;

namespace {

// Records the size and position calls it receives.
class GeometryView : public View {
public:
    void ResizeTo(float w, float h) override {
        // Counting comes before forwarding, and the base call keeps the real frame up to date, so
        // tests can check both.
        resizes++;
        View::ResizeTo(w, h);
    }
    void MoveTo(float x, float y) override {
        moves++;
        View::MoveTo(x, y);
    }
    int resizes = 0, moves = 0;
};

}  // namespace

TEST(Geometry, ChildrenFollowTheEdgesTheirFlagsName) {
    struct Case {
        int32_t flags;
        float x, y, w, h;  // the child's frame after the parent grew by (100, 50)
    };
    // On each axis, the far flag alone (right or top) moves the child by the growth: 10 + 100 =
    // 110, 20 + 50 = 70. Both flags stretch it: 30 + 100 = 130, 40 + 50 = 90. The near flag alone
    // (left or bottom) leaves it in place. Y runs upwards, so top is the far edge.
    const Case cases[] = {
        {kFollowRight, 110, 20, 30, 40},
        {kFollowLeft | kFollowRight, 10, 20, 130, 40},
        {kFollowTop, 10, 70, 30, 40},
        {kFollowTop | kFollowBottom, 10, 20, 30, 90},
        {kFollowBottom, 10, 20, 30, 40},
        {kFollowLeft, 10, 20, 30, 40},
        {kFollowAll, 10, 20, 130, 90},
        {kFollowRight | kFollowTop, 110, 70, 30, 40},
    };
    for (const Case& c : cases) {
        View parent;
        parent.ResizeTo(200, 200);
        View* child = new View;
        child->MoveTo(10, 20);
        child->ResizeTo(30, 40);
        child->SetFollowFlags(c.flags);
        parent.AddChild(child);
        parent.ResizeBy(100, 50);
        EXPECT_EQ(parent.Width(), 300);
        EXPECT_EQ(child->X(), c.x) << "flags " << c.flags;
        EXPECT_EQ(child->Y(), c.y) << "flags " << c.flags;
        EXPECT_EQ(child->Width(), c.w) << "flags " << c.flags;
        EXPECT_EQ(child->Height(), c.h) << "flags " << c.flags;
    }
}

TEST(Geometry, FontOnlyFlagsStillCallResizeAndMoveWithUnchangedValues) {
    View parent;
    auto* fonty = new GeometryView;
    auto* none = new GeometryView;
    fonty->SetFollowFlags(kFollowFontHeight);
    fonty->MoveTo(5, 6);
    fonty->ResizeTo(7, 8);
    parent.AddChild(fonty);
    parent.AddChild(none);
    // The set-up calls above were counted too, so the counters restart here. Afterwards any follow
    // flag brings one resize and one move, even with the same values, while a view without flags
    // gets neither; overrides must cope with calls that change nothing.
    fonty->resizes = fonty->moves = 0;
    none->resizes = none->moves = 0;
    parent.ResizeTo(100, 100);
    EXPECT_EQ(fonty->resizes, 1);
    EXPECT_EQ(fonty->moves, 1);
    EXPECT_EQ(fonty->X(), 5);
    EXPECT_EQ(fonty->Height(), 8);
    EXPECT_EQ(none->resizes, 0);
    EXPECT_EQ(none->moves, 0);
}

TEST(Geometry, FollowingIsRecursive) {
    View parent;
    View* child = new View;
    View* grandchild = new View;
    child->SetFollowFlags(kFollowAll);
    grandchild->SetFollowFlags(kFollowRight);
    child->ResizeTo(50, 50);
    grandchild->MoveTo(10, 0);
    parent.AddChild(child);
    child->AddChild(grandchild);
    parent.ResizeBy(20, 0);
    EXPECT_EQ(child->Width(), 70);
    // The child's own growth of 20 is passed on in turn: 10 + 20 = 30.
    EXPECT_EQ(grandchild->X(), 30);
}

TEST(Geometry, AspectCorrection) {
    {
        ViewTree tree(1024, 768);
        View* v = tree.add(0, 0, 100, 50);
        v->ResizeToAspect(kAspectWidth);
        EXPECT_EQ(v->Width(), 100);
    }
    ViewTree tree(1280, 800);
    View* v = tree.add(0, 0, 100, 60);
    v->ResizeToAspect(kAspectWidth);
    // The excess d is 1280/1024 - 800/768 = 1.25 - 1.0417 = 0.2083. The width gains d * 1024/1280
    // * 100 = 16.67. At 1024 x 768 d is 0, which is why the first view kept its width.
    EXPECT_NEAR(v->Width(), 116.67, 0.005);
    EXPECT_EQ(v->Height(), 60);
    View* h = tree.add(0, 0, 100, 60);
    h->ResizeToAspect(kAspectHeight);  // d * 768/800 * 60 = 0.2083 * 57.6
    EXPECT_NEAR(h->Height(), 60 + 0.2083333 * 57.6, 0.001);
    // An unknown mode changes nothing, so the height stays at 60 + 12 = 72.
    h->ResizeToAspect(7);
    EXPECT_NEAR(h->Height(), 72.0, 0.001);
    // This view belongs to no viewport, so there is no screen size to correct for and its size
    // stays.
    View loose;
    loose.ResizeTo(10, 10);
    loose.ResizeToAspect(kAspectWidth);
    EXPECT_EQ(loose.Width(), 10);
}

TEST(Geometry, EdgeSetters) {
    View v;
    v.MoveTo(10, 20);
    v.ResizeTo(30, 40);
    EXPECT_EQ(v.Right(), 40);
    EXPECT_EQ(v.Top(), 60);
    v.SetRight(5);  // left of x: zero width at the value
    EXPECT_EQ(v.Width(), 0);
    EXPECT_EQ(v.X(), 5);
    // These steps build on each other, so their order matters. The previous call left x at 5,
    // hence 25 - 5 = 20; the right edge at 25 is then what SetLeft(30) passes.
    v.SetRight(25);
    EXPECT_EQ(v.Width(), 20);
    v.SetLeft(30);  // past the right edge
    EXPECT_EQ(v.Width(), 0);
    EXPECT_EQ(v.X(), 30);
    v.SetTop(10);
    EXPECT_EQ(v.Height(), 0);
    EXPECT_EQ(v.Y(), 10);
    v.SetTop(50);
    // SetBottom keeps the top edge and changes the height: 50 - 20 = 30.
    v.SetBottom(20);
    EXPECT_EQ(v.Height(), 30);
    EXPECT_EQ(v.Bottom(), 20);
}

TEST(Geometry, PointsOnTheRightAndTopEdgesAreOutside) {
    View v;
    v.MoveTo(10, 10);
    v.ResizeTo(20, 20);
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {{10, 10, true}, {29.9f, 29.9f, true}, {30, 15, false}, {15, 30, false}, {9.9f, 15, false}};
    // Points are given in the parent's coordinates, the same as the view's own position. With the
    // far edges excluded, two adjoining views never both claim a point on their shared edge.
    for (auto& c : cases) EXPECT_EQ(v.ContainsPoint(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(Geometry, HitTestsSkipHiddenViewsAndStopAtWindows) {
    ViewTree tree;
    View* back = tree.add(0, 0, 200, 200);
    View* window = tree.add(50, 50, 100, 100);
    window->SetWindow(true);
    window->SetAcceptsMouseClicks(false);
    // In viewport coordinates the button covers 60 to 80 and the hidden view 110 to 130, both
    // inside the window's 50 to 150. The point 115 would therefore hit the hidden view or its
    // child if hiding did not take out the whole subtree.
    View* button = tree.add(10, 10, 20, 20, window);
    View* hidden = tree.add(60, 60, 20, 20, window);
    View* inHidden = tree.add(0, 0, 20, 20, hidden);
    hidden->Hide();

    EXPECT_EQ(tree.vp->ViewAt(65, 65, true), button);
    EXPECT_EQ(tree.vp->ViewAt(115, 115, true), window);  // the window catches
    EXPECT_EQ(tree.vp->ViewAt(115, 115, false), back);   // the point goes through
    EXPECT_EQ(tree.vp->ViewAt(5, 5, true), back);
    EXPECT_EQ(tree.vp->ViewAt(-1, 5, true), nullptr);

    ViewList list;
    // True reports that the window ended the search, so the view behind it is not listed. With the
    // flag off the search goes on to that view and answers false. The window itself refuses clicks
    // and appears in neither list.
    EXPECT_TRUE(tree.vp->ViewsAt(65, 65, &list, true));
    EXPECT_EQ(list, (ViewList{tree.vp, button}));
    list.clear();
    EXPECT_FALSE(tree.vp->ViewsAt(65, 65, &list, false));
    EXPECT_EQ(list, (ViewList{tree.vp, button, back}));
    list.clear();
    tree.vp->ViewsAt(115, 115, &list, true);
    for (View* v : list) EXPECT_NE(v, inHidden);
}

TEST(Geometry, ConvertingPoints) {
    ViewTree tree;
    View* a = tree.add(100, 50, 300, 300);
    View* b = tree.add(10, 20, 30, 30, a);
    float x = 1, y = 2;
    // Both calls change the values in place. Going out adds each ancestor's position: 1 + 10 + 100
    // = 111 and 2 + 20 + 50 = 72; coming back subtracts the same.
    b->ConvertToViewport(&x, &y);
    EXPECT_EQ(x, 111);
    EXPECT_EQ(y, 72);
    b->ConvertFromViewport(&x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
}

TEST(Geometry, FocusablesInPreOrderSkippingHiddenSubtrees) {
    ViewTree tree;
    View* a = tree.add(0, 0, 10, 10);
    View* a1 = tree.add(0, 0, 10, 10, a);
    View* b = tree.add(0, 0, 10, 10);
    View* b1 = tree.add(0, 0, 10, 10, b);
    for (View* v : {a, a1, b, b1}) v->SetAcceptsFocus(true);
    ViewList list;
    tree.vp->CollectFocusable(&list);
    EXPECT_EQ(list, (ViewList{a, a1, b, b1}));
    // Hiding b also drops b1, although b1 itself was never hidden.
    b->Hide();
    list.clear();
    tree.vp->CollectFocusable(&list);
    EXPECT_EQ(list, (ViewList{a, a1}));
}

TEST(Geometry, ClipsToTheParentAndSkipsViewsOutsideIt) {
    ViewTree tree;
    View* parent = tree.add(100, 100, 200, 100);
    View* past = tree.add(150, 50, 100, 100, parent);  // sticks out right and top
    View* outside = tree.add(250, 0, 10, 10, parent);  // entirely to the right
    past->SetBackgroundColor(1, 0, 0, 1);
    outside->SetBackgroundColor(0, 1, 0, 1);
    tree.vp->DrawAll();
    float l, b, r, t;
    // The clip is in the view's own coordinates: the parent is 200 x 100 and the view starts at
    // (150, 50), so 200 - 150 = 50 and 100 - 50 = 50 remain visible. Its absolute origin is (250,
    // 150), which gives the limits 250, 150, 300, 200 checked below.
    past->GetClip(&l, &b, &r, &t);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(r, 50);
    EXPECT_EQ(t, 50);
    ASSERT_EQ(tree.gc->fills.size(), 1u);
    const auto& fill = tree.gc->fills[0];
    EXPECT_EQ(fill.color[0], 1);
    // The clip handed to the context, in absolute coordinates, is the parent's frame.
    EXPECT_EQ(fill.clip, (std::vector<float>{250, 150, 300, 200}));
    outside->GetClip(&l, &b, &r, &t);
    // An empty clip has its right edge at or before its left one. Such a view is not drawn, which
    // is why only one fill was recorded.
    EXPECT_LE(r, l);
}

TEST(Geometry, FitToFontOnlyForRelativeFonts) {
    ViewTree tree;
    ASSERT_TRUE(tree.vp->SetDefaultFont("sans.ttf", 12));
    View* fixed = tree.add(0, 0, 50, 5);
    fixed->SetFollowFlags(kFollowFontWidth | kFollowFontHeight);
    View* relative = tree.add(0, 0, 50, 5);
    relative->SetFollowFlags(kFollowFontWidth | kFollowFontHeight);
    relative->SetFontSizeOffset(2);
    relative->SetValue(Scalar("abcd"));
    relative->SetIndents(1, 2, 3, 4);
    View* heightOnly = tree.add(0, 0, 50, 5, relative);
    heightOnly->SetFollowFlags(kFollowFontHeight);
    heightOnly->SetFontSizeOffset(-2);

    // Views with a size offset get a font of the default size plus that offset: 14 + 2 = 16 and 14
    // - 2 = 12. The fixed view has font flags but no offset, so it keeps font 0 and its size.
    EXPECT_TRUE(tree.vp->SetDefaultFontSize(14));
    EXPECT_EQ(fixed->Width(), 50);
    EXPECT_EQ(fixed->Height(), 5);
    EXPECT_EQ(fixed->Font(), 0);
    EXPECT_EQ(tree.gc->FontSize(unsigned(relative->Font())), 16u);
    EXPECT_EQ(tree.gc->FontName(unsigned(relative->Font())), "sans.ttf");
    // Four characters plus the indents 1 + 2 make the width; the font height plus 3 + 4 makes the
    // height.
    EXPECT_EQ(relative->Width(), 4 * RecordingContext::kCharWidth + 3);
    EXPECT_EQ(relative->Height(), RecordingContext::kFontHeight + 7);
    EXPECT_EQ(relative->FontSizeOffset(), 2);
    EXPECT_EQ(tree.gc->FontSize(unsigned(heightOnly->Font())), 12u);
    EXPECT_EQ(heightOnly->Width(), 50);
    EXPECT_EQ(heightOnly->Height(), RecordingContext::kFontHeight);
    // An empty font name is refused.
    EXPECT_FALSE(tree.vp->SetDefaultFont("", 12));
}

TEST(Geometry, ScrollOffsetIsOnlyStored) {
    View v;
    v.ScrollTo(3, 4);
    v.ScrollBy(1, -1);
    EXPECT_EQ(v.ScrollX(), 4);
    EXPECT_EQ(v.ScrollY(), 3);
}
