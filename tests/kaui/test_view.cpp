// Views: tree operations, layers, lookup, visibility and focus, input climbing the tree, closing
// and the plain drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kaui/src/CSSViewDrawer.h"
#include "kaui/src/FileAccess.h"
#include "view_fixture.h"

using namespace kaui;

namespace {

// Sets a flag when destroyed.
class DyingView : public View {
public:
    // The flag belongs to the test and is written from the destructor, so it must still exist when
    // the view dies.
    explicit DyingView(bool* dead) : dead_(dead) {}
    ~DyingView() override { *dead_ = true; }

private:
    bool* dead_;
};

// Counts its live instances through the caller's counter, which shows when a view lets go of its
// user data. The protected destructor keeps tests from deleting a token directly; it goes through
// the reference counting of its base.
class Token : public Referenced {
public:
    explicit Token(int* alive) : alive_(alive) { ++*alive_; }

protected:
    ~Token() override { --*alive_; }

private:
    int* alive_;
};

}  // namespace

TEST(View, NewViewDefaults) {
    View v;
    EXPECT_FALSE(v.IsVisible());
    EXPECT_TRUE(v.Enabled());
    EXPECT_TRUE(v.AcceptsMouseClicks());
    EXPECT_FALSE(v.AcceptsFocus());
    float w, h, l, b, r, t;
    v.MaxSize(&w, &h);
    EXPECT_EQ(w, 10000);
    EXPECT_EQ(h, 10000);
    v.GetClip(&l, &b, &r, &t);
    EXPECT_EQ(l, -10000);
    EXPECT_EQ(t, 10000);
    float a;
    // Null outputs are skipped, so a caller can ask for the alpha alone.
    v.GetTextColor(nullptr, nullptr, nullptr, &a);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(v.GetViewport(), nullptr);
    EXPECT_EQ(v.GetGraphicsContext(), nullptr);
}

TEST(View, AddingAViewThatHasAParentFails) {
    ViewTree tree;
    View* a = tree.add(0, 0, 10, 10);
    View* b = tree.add(20, 0, 10, 10);
    View* c = tree.add(0, 0, 5, 5, a);
    // A refused AddChild returns -1 and changes neither tree: c stays under a, and b stays empty.
    // To move a view, remove it from its old parent first.
    EXPECT_EQ(b->AddChild(c), -1);
    EXPECT_EQ(c->Parent(), a);
    EXPECT_EQ(a->CountChildren(), 1);
    EXPECT_EQ(b->CountChildren(), 0);
    // A viewport, a view itself and an ancestor are refused too.
    Viewport other(new RecordingContext, 0, 0, 10, 10);
    EXPECT_EQ(a->AddChild(&other), -1);
    EXPECT_EQ(a->AddChild(a), -1);
    View root;
    View* inner = new View;
    root.AddChild(inner);
    // root already holds inner, so accepting root here would close the tree into a loop.
    EXPECT_EQ(inner->AddChild(&root), -1);
}

TEST(View, ChildrenAreKeptInLayerOrderAndDrawnInIt) {
    ViewTree tree;
    View* parent = tree.add(0, 0, 100, 100);
    for (int layer : {5, 1, 3}) {
        View* v = new View;
        v->SetLayer(layer);
        // The red value encodes the layer (layer 3 gives 0.3), so the recorded fills tell in which
        // order the children were drawn. The parent has no background of its own and adds no fill
        // to the list.
        v->SetBackgroundColor(float(layer) / 10, 0, 0, 1);
        tree.add(v, 0, 0, 10, 10, parent);
    }
    EXPECT_EQ(parent->ChildAt(0)->Layer(), 1);
    EXPECT_EQ(parent->ChildAt(1)->Layer(), 3);
    EXPECT_EQ(parent->ChildAt(2)->Layer(), 5);
    EXPECT_EQ(parent->ChildAt(3), nullptr);
    EXPECT_EQ(parent->ChildAt(-1), nullptr);
    tree.vp->DrawAll();
    std::vector<float> reds;
    for (auto& f : tree.gc->fills) reds.push_back(f.color[0]);
    EXPECT_EQ(reds, (std::vector<float>{0.1f, 0.3f, 0.5f}));
}

TEST(View, ChildrenOfOneLayerKeepTheOrderAdded) {
    // The second sequence, for example, must end as the children added at positions 6, 2, 4, 0, 1,
    // 3, 5: layer 0 first, then the two of layer 1, the three of layer 2 and the one of layer 3,
    // each group in the order added.
    const std::vector<int> sequences[] = {{5, 1, 3}, {2, 2, 1, 2, 1, 3, 0}, {0, 0, 0}, {-1, 4, 4, -1, 9, 4, 4}};
    for (const auto& layers : sequences) {
        View parent;
        std::vector<View*> added;
        for (int layer : layers) {
            View* v = new View;
            v->SetLayer(layer);
            ASSERT_EQ(parent.AddChild(v), 0);
            added.push_back(v);
        }
        // A stable sort by layer is the reference: equal layers must keep the order in which they
        // were added.
        std::stable_sort(added.begin(), added.end(), [](View* a, View* b) { return a->Layer() < b->Layer(); });
        for (size_t i = 0; i < added.size(); ++i)
            EXPECT_EQ(parent.ChildAt(int(i)), added[i]) << "child " << i << " of " << layers.size();
    }
    // A list moved out of layer order is put back in order, stably, by the next child added.
    View parent;
    View *low = new View, *high = new View, *last = new View;
    high->SetLayer(2);
    last->SetLayer(2);
    parent.AddChild(low);
    parent.AddChild(high);
    // MoveChildBefore ignores layers, so the list is now high (2), low (0). Adding last restores
    // low, high, last, with high still ahead of last because it was there first.
    ASSERT_EQ(parent.MoveChildBefore(high, low), 0);
    EXPECT_EQ(parent.ChildAt(0), high);
    parent.AddChild(last);
    EXPECT_EQ(parent.ChildAt(0), low);
    EXPECT_EQ(parent.ChildAt(1), high);
    EXPECT_EQ(parent.ChildAt(2), last);
}

TEST(View, RemoveAndMoveChildren) {
    ViewTree tree;
    View* p = tree.add(0, 0, 100, 100);
    View* a = tree.add(0, 0, 1, 1, p);
    View* b = tree.add(0, 0, 1, 1, p);
    View* c = tree.add(0, 0, 1, 1, p);
    View stranger;
    EXPECT_EQ(p->RemoveChild(&stranger), -1);
    EXPECT_EQ(p->MoveChildBefore(&stranger, nullptr), -1);
    EXPECT_EQ(p->MoveChildBefore(a, &stranger), -1);
    // The children start as a, b, c. Moving a before itself succeeds and changes nothing; a null
    // sibling means the end, giving b, c, a; moving c before b then gives c, b, a.
    EXPECT_EQ(p->MoveChildBefore(a, a), 0);
    EXPECT_EQ(p->MoveChildBefore(a, nullptr), 0);
    EXPECT_EQ(p->ChildAt(2), a);
    EXPECT_EQ(p->MoveChildBefore(c, b), 0);
    EXPECT_EQ(p->ChildAt(0), c);
    EXPECT_EQ(p->ChildAt(1), b);

    EXPECT_EQ(b->Looper(), &tree.loop);
    // RemoveChild only unlinks: b loses its parent, loop and viewport but lives on, and the caller
    // now owns it, hence the delete below.
    EXPECT_EQ(p->RemoveChild(b), 0);
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(b->Looper(), nullptr);
    EXPECT_EQ(b->GetViewport(), nullptr);
    EXPECT_EQ(p->CountChildren(), 2);
    delete b;
    // A child deleted directly leaves its parent's list.
    delete c;
    EXPECT_EQ(p->CountChildren(), 1);
}

TEST(View, FindViewSearchesFromTheLastChildAndTheChildBeforeItsSubtree) {
    ViewTree tree;
    View* first = tree.add(0, 0, 1, 1, nullptr, "t");
    View* last = tree.add(0, 0, 1, 1, nullptr, "x");
    View* deep = tree.add(0, 0, 1, 1, last, "t");
    View* deeper = tree.add(0, 0, 1, 1, deep, "t");
    // The viewport's children are searched from the last one back, and each subtree is finished
    // before the next sibling. So deep, inside last, is found before first, though first is a
    // direct child with the same name.
    EXPECT_EQ(tree.vp->FindView("t"), deep);
    // The view that starts the search is not a candidate itself, or deep would find itself here.
    EXPECT_EQ(deep->FindView("t"), deeper);
    EXPECT_EQ(tree.vp->FindView("T"), nullptr);
    EXPECT_EQ(tree.vp->FindView(nullptr), nullptr);
    EXPECT_EQ(deeper->FindSibling("x"), last);
    EXPECT_EQ(tree.vp->FindSibling("x"), nullptr);
    EXPECT_NE(first, nullptr);
    // The argument is looked for below the receiver, at any depth. The reverse question, and a
    // null argument, give false.
    EXPECT_TRUE(tree.vp->IsDescendant(deeper));
    EXPECT_FALSE(deep->IsDescendant(last));
    EXPECT_FALSE(deep->IsDescendant(nullptr));
}

TEST(View, ShowShowsTheSubtreeAndPostsOnlyWhileAttached) {
    ViewTree tree;
    InputView* p = tree.add(new InputView, 0, 0, 10, 10);
    InputView* c = tree.add(new InputView, 0, 0, 10, 10, p);
    // Building the tree has already posted messages. They are delivered and forgotten here, so
    // that the lists below hold only what Hide and Show cause.
    tree.dispatch();
    p->codes.clear();
    c->codes.clear();
    c->Hide();
    EXPECT_FALSE(c->IsVisible());
    p->Show();  // already visible: no 'SHOW' for the parent
    EXPECT_TRUE(c->IsVisible());
    tree.dispatch();
    // Both entries come from the child: its messages go unhandled and climb to the parent, which
    // posted nothing itself because it was visible all along.
    EXPECT_EQ(p->codes, (std::vector<uint32_t>{kMsgHide, kMsgShow}));  // the child's climb
    EXPECT_EQ(c->codes, (std::vector<uint32_t>{kMsgHide, kMsgShow}));

    // Without a loop there is nowhere to post, so showing and hiding a loose view leaves no
    // message.
    InputView loose;
    loose.Show();
    loose.Hide();
    EXPECT_TRUE(loose.codes.empty());
}

TEST(View, FocusFollowsMakeFocusAndHide) {
    ViewTree tree;
    View* box = tree.add(0, 0, 100, 100);
    View* field = tree.add(0, 0, 10, 10, box);
    View* other = tree.add(20, 0, 10, 10, box);
    View* plain = tree.add(40, 0, 10, 10, box);
    field->SetAcceptsFocus(true);
    other->SetAcceptsFocus(true);
    EXPECT_TRUE(field->MakeFocus(true));
    EXPECT_EQ(tree.vp->FindFocus(), field);
    EXPECT_TRUE(other->MakeFocus(true));
    EXPECT_FALSE(field->HasFocus());
    // A view refusing focus still drops the earlier holder.
    EXPECT_FALSE(plain->MakeFocus(true));
    EXPECT_EQ(tree.vp->FindFocus(), nullptr);
    EXPECT_TRUE(field->MakeFocus(true));
    // Hiding an ancestor takes the focus from the field inside it, so that keys do not go to a
    // view nobody can see.
    box->Hide();
    EXPECT_EQ(box->FindFocus(), nullptr);
    EXPECT_FALSE(field->HasFocus());
    // Accepting focus is not enough: a view outside a viewport cannot get it.
    View loose;
    loose.SetAcceptsFocus(true);
    EXPECT_FALSE(loose.MakeFocus(true));
}

TEST(View, UnhandledMouseDownClimbsInParentCoordinates) {
    ViewTree tree;
    InputView* parent = tree.add(new InputView(true), 100, 50, 200, 200);
    InputView* child = tree.add(new InputView(false), 10, 20, 50, 50, parent);
    Message m(kMsgMouseDown);
    // The message carries viewport coordinates, and each view turns them into its own. The child's
    // corner is at 100 + 10, 50 + 20, so 115, 75 becomes 5, 5; for the parent at 100, 50 the same
    // point is 15, 25.
    m.AddFloat("ui/x", 115);
    m.AddFloat("ui/y", 75);
    m.AddLong("ui/button", 1);
    tree.loop.PostMessage(&m, child);
    tree.dispatch();
    EXPECT_EQ(child->log, (std::vector<std::string>{"down 5 5 1"}));
    EXPECT_EQ(parent->log, (std::vector<std::string>{"down 15 25 1"}));

    // Handled input stops; key-up always climbs.
    InputView* taker = tree.add(new InputView(true), 0, 0, 10, 10, parent);
    parent->log.clear();
    Message key(kMsgKeyDown);
    key.AddLong("ui/keycode", 13);
    // Only the low 16 bits are the character: 0x1000d gives 0x000d, which is 13.
    key.AddLong("ui/unicode", 0x1000d);
    tree.loop.PostMessage(&key, taker);
    tree.loop.PostMessage(kMsgKeyUp, taker);
    tree.dispatch();
    EXPECT_EQ(taker->log, (std::vector<std::string>{"keydown 13 13 0"}));
    EXPECT_TRUE(parent->log.empty());
    EXPECT_EQ(parent->codes.back(), kMsgKeyUp);
}

TEST(View, CloseOnceThroughTheParentAndAtOnceForARoot) {
    ViewTree tree;
    bool dead = false;
    InputView* parent = tree.add(new InputView, 0, 0, 100, 100);
    DyingView* child = tree.add(new DyingView(&dead), 0, 0, 10, 10, parent);
    // Close hides the view at once but leaves its destruction to a message that the parent
    // handles. The second call must post nothing more, and the count of one kMsgClose below checks
    // that.
    child->Close();
    child->Close();
    EXPECT_FALSE(child->IsVisible());
    EXPECT_FALSE(dead);
    tree.dispatch();
    EXPECT_TRUE(dead);
    EXPECT_EQ(std::count(parent->codes.begin(), parent->codes.end(), kMsgClose), 1);
    EXPECT_EQ(parent->CountChildren(), 0);

    // A view with neither parent nor loop is destroyed inside Close itself, so it must come from
    // new and must not be touched afterwards.
    bool rootDead = false;
    (new DyingView(&rootDead))->Close();
    EXPECT_TRUE(rootDead);

    // A view in a tree without a loop is let go by its parent at once.
    View loose;
    bool looseDead = false;
    View* orphan = new DyingView(&looseDead);
    loose.AddChild(orphan);
    orphan->Close();
    EXPECT_TRUE(looseDead);
    EXPECT_EQ(loose.CountChildren(), 0);
}

TEST(View, CloseUnderAClosingParentWaitsForTheParent) {
    ViewTree tree;
    bool childDead = false;
    View* parent = tree.add(0, 0, 100, 100);
    View* child = tree.add(new DyingView(&childDead), 0, 0, 10, 10, parent);
    // The parent is already closing when the child is asked to. The child is only marked, and a
    // single dispatch then destroys the whole subtree.
    parent->Close();
    child->Close();
    EXPECT_TRUE(child->IsClosing());
    tree.dispatch();
    EXPECT_TRUE(childDead);
    EXPECT_EQ(tree.vp->CountChildren(), 0);
}

TEST(View, PlainDrawingSkipsFillsEqualToTheParent) {
    ViewTree tree;
    View* parent = tree.add(0, 0, 100, 100);
    parent->SetBackgroundColor(0, 0, 1, 1);
    View* same = tree.add(10, 10, 20, 20, parent);
    same->SetBackgroundColor(0, 0, 1, 1);
    View* outlined = tree.add(40, 10, 20, 20, parent);
    outlined->SetBorderColor(1, 0, 0, 1);
    tree.vp->DrawAll();
    // The view named same has its parent's colour and would change no pixel, so its fill is
    // skipped. The outlined view has no background and draws only its border.
    ASSERT_EQ(tree.gc->fills.size(), 1u);  // the parent only
    EXPECT_EQ(tree.gc->fills[0].x1, 100);
    int outlines = 0;
    for (auto& call : tree.gc->calls)
        if (call == "DrawLines (0,0) (20,0) (20,20) (0,20) closed") outlines++;
    EXPECT_EQ(outlines, 1);
    // Each view undoes its own translation when it is done. The viewport sits at 0, 0, and a
    // negated float zero prints as -0.
    EXPECT_EQ(tree.gc->calls.back(), "Translate -0 -0");
}

TEST(View, DrawAllOrder) {
    ViewTree tree;
    // The fraction of 10.7 is cut for drawing, so the translation is 10 and is undone by exactly
    // -10. Clip and quad are in the view's own coordinates, from 0, 0 to its size.
    View* v = tree.add(10.7f, 20, 30, 40);
    v->SetBackgroundColor(1, 1, 1, 1);
    tree.gc->Clear();
    v->DrawAll();
    const std::vector<std::string> expected = {
        "Translate 10 20", "SetClip 0 0 30 40", "PushState", "DisableTexture",
        "SetColor 1 1 1 1", "DrawQuad (0,0) (30,0) (30,40) (0,40)", "SetColor 1 1 1 1",
        "PopState", "Translate -10 -20"};
    EXPECT_EQ(tree.gc->calls, expected);
    v->Hide();
    tree.gc->Clear();
    v->DrawAll();
    EXPECT_TRUE(tree.gc->calls.empty());
}

TEST(View, MoveOnDragFollowsThePointer) {
    ViewTree tree;
    View* parent = tree.add(100, 100, 300, 300);
    View* v = tree.add(10, 10, 50, 50, parent);
    EXPECT_FALSE(v->MouseDragged(5, 5, 0, true));
    v->SetMoveOnDrag(true);
    // The press only records where the drag began, so the view does not move yet.
    EXPECT_TRUE(v->MouseDragged(5, 5, 0, true));
    EXPECT_EQ(v->X(), 10);
    // Points arrive relative to the view, which itself moves during a drag, so they are compared
    // in absolute terms. The press was at 110 + 5, 110 + 5 and this one is at 110 + 8, 110 + 1;
    // the view goes from 10, 10 to 13, 6.
    EXPECT_TRUE(v->MouseDragged(8, 1, 0, false));  // absolute point moved by (3, -4)
    EXPECT_EQ(v->X(), 13);
    EXPECT_EQ(v->Y(), 6);
}

TEST(View, TipsAndIds) {
    ViewTree tree;
    View* v = tree.add(0, 0, 10, 10, nullptr, "okbutton");
    EXPECT_FALSE(v->HasTip());
    // The text holds a backslash followed by n, two characters, which SetTip turns into a real
    // line break. A lone backslash at the end has nothing to escape and stays.
    v->SetTip(L"first\\nsecond\\");
    EXPECT_STREQ(v->GetTip(), L"first\nsecond\\");
    // While ids are shown, the view's name takes the place of its tip.
    tree.vp->SetShowIds(true);
    EXPECT_STREQ(v->GetTip(), L"okbutton");
}

TEST(View, ModalChildrenAndUserData) {
    ViewTree tree;
    View* box = tree.add(0, 0, 100, 100);
    View* dialog = tree.add(0, 0, 10, 10, box, "dialog");
    View* inner = tree.add(0, 0, 5, 5, dialog);
    inner->SetModal(true);
    // The first argument names a view to leave out along with its subtree: inner is the modal one,
    // yet naming dialog hides it from the search. The second limits the search to visible views,
    // which is why the hidden dialog counts only when it is false.
    EXPECT_TRUE(tree.vp->HasModalChild(nullptr, true));
    EXPECT_FALSE(tree.vp->HasModalChild("dialog", true));
    dialog->Hide();
    EXPECT_FALSE(tree.vp->HasModalChild(nullptr, true));
    EXPECT_TRUE(tree.vp->HasModalChild(nullptr, false));

    int alive = 0;
    {
        View v;
        v.SetUserData("dom", new Token(&alive));
        EXPECT_EQ(alive, 1);
        // Storing under a key that is in use releases the old object, so the count returns to 1.
        // The last token goes when the view is destroyed at the end of the block.
        v.SetUserData("dom", new Token(&alive));
        EXPECT_EQ(alive, 1);
        EXPECT_NE(v.GetUserData("dom"), nullptr);
        EXPECT_EQ(v.GetUserData("menudom"), nullptr);
        v.Attributes()->AddString("dom/onclick", "go()");
    }
    EXPECT_EQ(alive, 0);
}

TEST(View, PointShadowReachesThePoint) {
    // The child covers 10 to 20 both ways. A point inside changes nothing; one beyond two sides
    // replaces the corner between them, as 0, 0 replaces 10, 10; one beyond a single side is
    // inserted between that side's corners, as 30, 15 goes between 20, 20 and 20, 10.
    struct Case {
        float px, py;
        const char* polygon;
    } cases[] = {
        {15, 15, "FillPolygon (10,10) (10,20) (20,20) (20,10)"},
        {0, 0, "FillPolygon (0,0) (10,20) (20,20) (20,10)"},
        {30, 30, "FillPolygon (10,10) (10,20) (30,30) (20,10)"},
        {0, 15, "FillPolygon (10,10) (0,15) (10,20) (20,20) (20,10)"},
        {30, 15, "FillPolygon (10,10) (10,20) (20,20) (30,15) (20,10)"},
        {15, 30, "FillPolygon (10,10) (10,20) (15,30) (20,20) (20,10)"},
        {15, 0, "FillPolygon (10,10) (10,20) (20,20) (20,10) (15,0)"},
    };
    for (const Case& c : cases) {
        ViewTree tree;
        View* parent = tree.add(0, 0, 100, 100);
        View* child = tree.add(10, 10, 10, 10, parent);
        // Both views need their drawers before the style property is set, since the property
        // reaches only views that already have one.
        auto* drawer = new CSSViewDrawer(child, tree.vp, nullptr);
        child->SetDrawer(drawer);
        parent->SetDrawer(new CSSViewDrawer(parent, tree.vp, nullptr));
        // Through the tree: only views with a style drawer take the property.
        tree.vp->SetStyleProperty("shadow-color", "#000000", true);
        ASSERT_TRUE(child->HasActiveDrawer());
        drawer->SetShadowX(c.px);
        drawer->SetShadowY(c.py);
        tree.gc->Clear();
        parent->DrawPointShadow(child);
        EXPECT_TRUE(tree.gc->Contains(c.polygon)) << c.polygon;
        EXPECT_FALSE(tree.gc->Contains("DrawLines"));  // no shadow-border colour
        EXPECT_EQ(tree.gc->calls.back(), "SetColor 1 1 1 1");
        tree.gc->Clear();
        parent->DrawShadeShadow(child);
        char quad[96];
        // The shade shadow reads the same two values as an offset from the child's corner, not as
        // a point: 15, 15 puts its first corner at 25, 25. Only the start of the recorded call is
        // matched.
        std::snprintf(quad, sizeof quad, "DrawQuad (%g,%g)", 10 + c.px, 10 + c.py);
        EXPECT_TRUE(tree.gc->Contains(quad));
    }
    // Without an active style drawer nothing is drawn.
    ViewTree tree;
    View* parent = tree.add(0, 0, 100, 100);
    View* child = tree.add(10, 10, 10, 10, parent);
    tree.gc->Clear();
    // These views have no drawer, so the call must return without even setting a colour.
    parent->DrawPointShadow(child);
    EXPECT_TRUE(tree.gc->calls.empty());
}

#include "kaui/src/Panel.h"

namespace {

// A mirror's source corner comes from scripts ("snapshot"): one that is no number copies from 0,
// one far off is held at the largest window coordinate.
TEST(MirrorSource, CornersAreHeldToWindowCoordinates) {
    // The mirror stands outside any tree, so only the stored corner and the refresh flag are
    // checked and nothing is copied.
    kaui::MirrorView mirror;
    const struct {
        // NaN becomes 0, while infinities and huge values keep their sign and stop at 16384 or
        // -16384. Ordinary corners such as 10, 20 pass unchanged.
        float x, y, keptX, keptY;
    } cases[] = {{10, 20, 10, 20}, {NAN, 1e30f, 0, 16384}, {-INFINITY, -5e9f, -16384, -16384}};
    for (const auto& c : cases) {
        mirror.SetSource(c.x, c.y, 100, 100);
        EXPECT_EQ(mirror.SourceX(), c.keptX) << c.x;
        EXPECT_EQ(mirror.SourceY(), c.keptY) << c.y;
        EXPECT_TRUE(mirror.RefreshPending());
    }
}

}  // namespace
