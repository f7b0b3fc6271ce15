// The viewport: mouse capture, hover states, windows, drags, focus order, keys, pop-ups and the
// tooltip's placement and expiry, all with a recording graphics context.
#include <gtest/gtest.h>

#include "kaui/src/TextView.h"
#include "view_fixture.h"

using namespace kaui;

namespace {

// Input views that write into one shared log, prefixed with their name.
class NamedView : public InputView {
public:
    NamedView(const char* name, std::vector<std::string>* shared) : name_(name), shared_(shared) {}
    // Writes the shared log before calling the base, which notes the move in the view's own log
    // too. A single vector for several views is what lets a test check the order of calls between
    // them. In the tests below the state is 0 on entering, 1 on a further move inside and 2 on
    // leaving.
    bool MouseMoved(float x, float y, int state) override {
        shared_->push_back(name_ + " " + std::to_string(state));
        return InputView::MouseMoved(x, y, state);
    }

private:
    std::string name_;
    // Borrowed from the test body. Moves reach the view through dispatch, so nothing may be
    // dispatched once that vector is gone.
    std::vector<std::string>* shared_;
};

}  // namespace

TEST(Viewport, MouseUpGoesToTheViewThatGotTheMouseDown) {
    ViewTree tree;
    InputView* button = tree.add(new InputView, 100, 100, 50, 20);
    EXPECT_TRUE(tree.vp->PostMouseDown(110, 105, 0));
    // The capture is set while posting, before any dispatch; the button's own log fills only when
    // the loop delivers the messages.
    EXPECT_EQ(tree.vp->MouseDownView(), button);
    tree.vp->PostMouseMove(400, 400);
    EXPECT_TRUE(tree.vp->PostMouseUp(400, 400, 0));
    tree.dispatch();
    EXPECT_EQ(button->log.front(), "down 10 5 0");
    // Coordinates are relative to the view that holds the capture, even far outside its 50 x 20
    // frame: 400 - 100 gives 300 on both axes, as 110 - 100 gave 10 for the press.
    EXPECT_EQ(button->log.back(), "up 300 300 0");
    EXPECT_EQ(tree.vp->MouseDownView(), nullptr);
    EXPECT_FALSE(tree.vp->PostMouseUp(400, 400, 0));
}

TEST(Viewport, MouseDownOnEmptySpaceHitsTheViewportAndTakesTheFocus) {
    ViewTree tree;
    View* field = tree.add(0, 0, 100, 20);
    field->SetAcceptsFocus(true);
    ASSERT_TRUE(field->MakeFocus(true));
    // Covers the point 250,250 but refuses clicks, so the press falls through to the viewport
    // itself, which becomes the mouse-down view.
    View* deaf = tree.add(200, 200, 100, 100);
    deaf->SetAcceptsMouseClicks(false);
    EXPECT_TRUE(tree.vp->PostMouseDown(250, 250, 0));
    EXPECT_EQ(tree.vp->MouseDownView(), tree.vp);
    EXPECT_FALSE(field->HasFocus());

    ASSERT_TRUE(field->MakeFocus(true));
    // x 2000 lies beyond the 1024 wide viewport: the press is refused, yet the field still loses
    // the focus.
    EXPECT_FALSE(tree.vp->PostMouseDown(2000, 10, 0));
    EXPECT_FALSE(field->HasFocus());
    tree.vp->Hide();
    EXPECT_FALSE(tree.vp->PostMouseDown(250, 250, 0));
}

TEST(Viewport, HoverStatesEnterBeforeLeave) {
    ViewTree tree;
    std::vector<std::string> log;
    tree.add(new NamedView("A", &log), 0, 0, 100, 100);
    tree.add(new NamedView("B", &log), 200, 0, 100, 100);
    tree.vp->PostMouseMove(50, 50);
    tree.dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"A 0"}));
    log.clear();
    EXPECT_TRUE(tree.vp->PostMouseMove(250, 50));
    tree.dispatch();
    // The view entered hears of the move before the view left, so code that reacts to a leave
    // already runs after the new view's enter.
    EXPECT_EQ(log, (std::vector<std::string>{"B 0", "A 2"}));
    log.clear();
    tree.vp->PostMouseMove(260, 50);
    tree.dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"B 1"}));
    EXPECT_FALSE(tree.vp->PostMouseMove(-5, 50));
}

TEST(Viewport, LeavingAViewDeletedMeanwhileIsNotPosted) {
    ViewTree tree;
    std::vector<std::string> log;
    View* a = tree.add(new NamedView("A", &log), 0, 0, 100, 100);
    tree.vp->PostMouseMove(50, 50);
    tree.dispatch();
    // Deleted while it is still the view last under the pointer, and without RemoveChild first.
    // The next move would owe it an "A 2"; the viewport must have dropped its pointer by then.
    delete a;
    log.clear();
    tree.vp->PostMouseMove(500, 500);
    tree.dispatch();
    EXPECT_TRUE(log.empty());
}

TEST(Viewport, AWindowHidesTheViewsBehindIt) {
    ViewTree tree;
    std::vector<std::string> log;
    InputView* behind = tree.add(new NamedView("behind", &log), 0, 0, 300, 300);
    View* window = tree.add(100, 100, 100, 100);
    window->SetWindow(true);
    // A plain view that refuses clicks lets the press through, as in the empty space test above. A
    // window does not: it becomes the mouse-down view itself, and the view behind gets neither the
    // move nor the press, although 150,150 lies inside its frame as well.
    window->SetAcceptsMouseClicks(false);
    tree.vp->PostMouseMove(150, 150);
    EXPECT_TRUE(tree.vp->PostMouseDown(150, 150, 0));
    tree.dispatch();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(tree.vp->MouseDownView(), window);
    EXPECT_TRUE(behind->log.empty());
}

TEST(Viewport, DragStartOnlyOnTheFirstDragMessage) {
    ViewTree tree;
    InputView* v = tree.add(new InputView, 0, 0, 100, 100);
    EXPECT_FALSE(tree.vp->PostMouseDrag(10, 10, 0));  // no mouse-down view
    tree.vp->PostMouseDown(10, 10, 0);
    EXPECT_TRUE(tree.vp->PostMouseDrag(20, 10, 0));
    EXPECT_TRUE(tree.vp->PostMouseDrag(30, 10, 0));
    // The drag view is known as soon as the drag is posted and is cleared by posting the release;
    // the queued drag messages are still delivered by the later dispatch.
    EXPECT_EQ(tree.vp->DragView(), v);
    tree.vp->PostMouseUp(30, 10, 0);
    EXPECT_EQ(tree.vp->DragView(), nullptr);
    tree.dispatch();
    // The log also holds the press and the release. The prefix "drag" matches both "drag" and
    // "dragstart", so the comparison shows that the start flag came once, with the first message.
    std::vector<std::string> drags;
    for (auto& l : v->log)
        if (l.rfind("drag", 0) == 0) drags.push_back(l);
    EXPECT_EQ(drags, (std::vector<std::string>{"dragstart 20 10 0", "drag 30 10 0"}));
}

TEST(Viewport, CaptureEndsWhenTheViewLeavesTheTree) {
    ViewTree tree;
    InputView* v = tree.add(new InputView, 0, 0, 100, 100);
    tree.vp->PostMouseDown(10, 10, 0);
    tree.dispatch();
    tree.vp->RemoveChild(v);
    // Taking the view out of the tree ends its capture, so a drag has no receiver. The release
    // after it is still accepted, but the removed view must not see it: its log keeps just the
    // press.
    EXPECT_FALSE(tree.vp->PostMouseDrag(20, 10, 0));
    EXPECT_TRUE(tree.vp->PostMouseUp(20, 10, 0));
    tree.dispatch();
    EXPECT_EQ(v->log, (std::vector<std::string>{"down 10 10 0"}));
    // RemoveChild hands the view back undeleted, so the test has to free it.
    delete v;
}

TEST(Viewport, FocusNextCyclesAndWraps) {
    ViewTree tree;
    View* a = tree.add(0, 0, 10, 10);
    View* b = tree.add(0, 0, 10, 10);
    tree.add(0, 0, 10, 10);  // refuses focus
    a->SetAcceptsFocus(true);
    b->SetAcceptsFocus(true);
    // With no focus yet, the search starts at the first child that accepts it. The three frames
    // are identical, so the order comes from the children, and the third call skips the refusing
    // view and wraps to the first.
    tree.vp->FocusNext();
    EXPECT_TRUE(a->HasFocus());
    tree.vp->FocusNext();
    EXPECT_TRUE(b->HasFocus());
    EXPECT_FALSE(a->HasFocus());
    tree.vp->FocusNext();
    EXPECT_TRUE(a->HasFocus());
    ViewTree empty;
    empty.vp->FocusNext();
    EXPECT_EQ(empty.vp->FindFocus(), nullptr);
}

TEST(Viewport, KeysGoToTheFocusViewOrTheLoop) {
    ViewTree tree;
    InputView* field = tree.add(new InputView, 0, 0, 10, 10);
    RecordingHandler fallback;
    tree.loop.AddHandler(&fallback);
    tree.loop.SetDefaultHandler(&fallback);
    // Without a focus view the call answers false, but the message is not lost: it goes to the
    // loop's default handler.
    EXPECT_FALSE(tree.vp->PostKeyDown('a', 'a'));
    field->SetAcceptsFocus(true);
    field->MakeFocus(true);
    // The character is cut to 16 bits on its way to KeyDown: 0x10061 arrives as 0x61, which is 97.
    EXPECT_TRUE(tree.vp->PostKeyDown(273, 0x10061));
    EXPECT_TRUE(tree.vp->PostKeyUp(273, 0));
    tree.dispatch();
    EXPECT_EQ(fallback.received, (std::vector<uint32_t>{kMsgKeyDown}));
    EXPECT_EQ(field->log, (std::vector<std::string>{"keydown 273 97 0"}));
    // The show message comes from the Show call in add(). The key-up appears here and not in the
    // log, because InputView records its code but has no override that notes it as text.
    EXPECT_EQ(field->codes, (std::vector<uint32_t>{kMsgShow, kMsgKeyDown, kMsgKeyUp}));
}

TEST(Viewport, ScrollGoesToTheViewUnderThePointer) {
    ViewTree tree;
    InputView* list = tree.add(new InputView, 10, 10, 100, 100);
    EXPECT_TRUE(tree.vp->PostMouseScroll(20, 30, -1));
    EXPECT_FALSE(tree.vp->PostMouseScroll(5000, 30, 1));
    tree.dispatch();
    EXPECT_EQ(list->log, (std::vector<std::string>{"scroll 10 20 -1"}));
}

TEST(Viewport, MouseDownOutsideThePopupClosesIt) {
    ViewTree tree;
    View* menuParent = tree.add(0, 0, 500, 500);
    View* menu = new View;
    menu->MoveTo(10, 10);
    menu->ResizeTo(50, 50);
    // Puts the menu under its parent but leaves showing it to the caller. The menu covers 10 to 60
    // on both axes, so the press at 20,20 keeps it and the one at 300,300 closes it.
    tree.vp->SetPopup(menuParent, menu);
    menu->Show();
    EXPECT_EQ(menu->Parent(), menuParent);
    tree.vp->SetPopup(menuParent, menu);  // the same pop-up: nothing
    EXPECT_EQ(menuParent->CountChildren(), 1);
    tree.vp->PostMouseDown(20, 20, 0);
    EXPECT_EQ(tree.vp->Popup(), menu);
    tree.vp->PostMouseDown(300, 300, 0);
    EXPECT_EQ(tree.vp->Popup(), nullptr);
    EXPECT_EQ(menu->Parent(), nullptr);
    // Closing the pop-up detached it without deleting it, so it belongs to the test again.
    delete menu;
}

namespace {

// A tree whose tooltip is a hidden text view, named so that the viewport finds it by the layout
// name. The delay of 500 and the font are what the times and widths in the tests below are
// reckoned from.
struct TipTree : ViewTree {
    TextView* tip;
    View* target;
    TipTree() {
        tip = new TextView;
        tip->SetName("tip");
        vp->AddChild(tip);  // hidden until due
        vp->SetTooltipLayout("tip");
        vp->SetTooltipDelay(500);
        gc->SetFont("sans.ttf", 12);
    }
};

}  // namespace

TEST(Viewport, TooltipShowsAfterItsDelayAndExpires) {
    TipTree tree;
    View* v = tree.add(100, 300, 100, 100);
    v->SetTip(L"Fire");
    // Sets the loop's clock before the pointer moves, so the tooltip is due at 1000 + 500 = 1500.
    tree.dispatch(1000);
    tree.vp->PostMouseMove(150, 350);
    tree.dispatch(1000);
    ASSERT_EQ(tree.vp->Tooltip(), tree.tip);
    EXPECT_EQ(tree.vp->TooltipTime(), 1500u);
    EXPECT_EQ(tree.tip->Width(), 4 * RecordingContext::kCharWidth);
    // The steps must run in rising time, as each builds on the state left by the one before. Both
    // limits are inclusive: the tooltip appears at exactly 1500 and is gone at exactly 1500 + 5000
    // = 6500. Before it is due it is already current, though not yet visible.
    struct Step {
        uint32_t now;
        bool visible;
        bool current;
    } steps[] = {{1499, false, true}, {1500, true, true}, {6499, true, true}, {6500, false, false}};
    for (const Step& s : steps) {
        tree.dispatch(s.now);
        tree.vp->DrawAll();
        EXPECT_EQ(tree.tip->IsVisible(), s.visible) << s.now;
        EXPECT_EQ(tree.vp->Tooltip() != nullptr, s.current) << s.now;
    }
}

// A tooltip goes with its screen: when the screen holding its view is hidden, or closed and
// deleted, while the pointer stands still, the next draw hides it; a late pointer message for a
// view of a hidden screen shows none.
TEST(Viewport, TooltipGoesWithTheScreenOfItsView) {
    for (bool deleted : {false, true}) {
        TipTree tree;
        View* screen = tree.add(0, 0, 1024, 768);
        View* button = tree.add(100, 300, 100, 100, screen);
        button->SetTip(L"Play");
        tree.vp->PostMouseMove(150, 350);
        tree.dispatch(1000);
        tree.dispatch(1600);
        tree.vp->DrawAll();
        ASSERT_TRUE(tree.tip->IsVisible()) << deleted;
        if (deleted) {
            tree.vp->RemoveChild(screen);
            delete screen;
        } else {
            screen->Hide();
        }
        // 1700 is well before the expiry at 6500, so only the loss of the screen can explain the
        // tooltip going.
        tree.dispatch(1700);
        tree.vp->DrawAll();
        EXPECT_FALSE(tree.tip->IsVisible()) << deleted;
        EXPECT_EQ(tree.vp->Tooltip(), nullptr) << deleted;
        // Only the hidden run may use the button again; in the other its screen has been deleted.
        if (!deleted) {
            tree.vp->ShowTooltip(150, 350, button);
            EXPECT_EQ(tree.vp->Tooltip(), nullptr);
        }
    }
}

TEST(Viewport, TooltipPlacementKeepsInsideTheViewport) {
    TipTree tree;
    View* v = tree.add(0, 0, 1024, 768);
    v->SetTip(L"0123456789");  // 60 wide, 10 high
    // y grows upwards and the position is the tooltip's lower left corner. At 500,400 it is 500 +
    // 10 and 400 - 30 - 10 high = 360. At x 1000 it would end at 1070, past 1024, so it moves left
    // to end at 1020. At y 20 it would start at -20, so it goes to 20 + 10 instead. At x -5 the
    // sum 5 is raised to the margin of 10.
    struct Case {
        float x, y;      // pointer
        float tx, ty;    // tooltip position
    } cases[] = {
        {500, 400, 510, 360},     // below right of the pointer
        {1000, 400, 960, 360},    // near the right edge: to the left
        {500, 20, 510, 30},       // near the bottom: above
        {-5, 400, 10, 360},       // never left of the margin
    };
    for (const Case& c : cases) {
        tree.vp->ShowTooltip(c.x, c.y, v);
        EXPECT_EQ(tree.tip->X(), c.tx) << c.x << "," << c.y;
        EXPECT_EQ(tree.tip->Y(), c.ty) << c.x << "," << c.y;
    }
    // The leaving pointer hides it; a mouse-down forgets it.
    tree.vp->HideTooltip();
    EXPECT_EQ(tree.vp->Tooltip(), nullptr);
    tree.vp->EnableTooltips(false);
    tree.vp->ShowTooltip(500, 400, v);
    EXPECT_EQ(tree.vp->Tooltip(), nullptr);
}

TEST(Viewport, ViewsOwnTooltipDelayWins) {
    TipTree tree;
    View* v = tree.add(0, 0, 100, 100);
    v->SetTip(L"x");
    // Replaces the viewport's 500 for this view alone: 100 + 50 = 150.
    v->SetTooltipDelay(50);
    tree.dispatch(100);
    tree.vp->ShowTooltip(10, 10, v);
    EXPECT_EQ(tree.vp->TooltipTime(), 150u);
    EXPECT_TRUE(tree.vp->PostMouseDown(10, 10, 0));
    // Posting the press is enough to cancel a pending tooltip and reset its time, with no dispatch
    // in between.
    EXPECT_EQ(tree.vp->Tooltip(), nullptr);
    EXPECT_EQ(tree.vp->TooltipTime(), 0u);
}

TEST(Viewport, TooltipWithoutATextViewShowsNothing) {
    ViewTree tree;
    View* v = tree.add(0, 0, 100, 100);
    v->SetTip(L"x");
    tree.vp->ShowTooltip(10, 10, v);  // no layout at all
    EXPECT_EQ(tree.vp->Tooltip(), nullptr);
    // A layout name that yields no text view must end the same way as having no layout.
    tree.vp->SetTooltipLayout("missing.uixml");
    tree.vp->ShowTooltip(10, 10, v);
    EXPECT_EQ(tree.vp->Tooltip(), nullptr);
}
