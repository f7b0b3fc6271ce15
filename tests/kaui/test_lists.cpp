// Lists and menus, sliders, scroll bars, tab and stack views, radio buttons and the progress bar.
#include <gtest/gtest.h>

#include "kaui/src/ChoiceControls.h"
#include "kaui/src/ListView.h"
#include "kaui/src/Slider.h"
#include "kaui/src/TabView.h"
#include "view_fixture.h"

using namespace kaui;

namespace {

// Fixture for the list tests: a 300 by 100 list at the origin, filled through row(). Y grows
// upwards, so the list's top edge is at 100 and the expected row positions count down from there.
struct ListTree : ViewTree {
    ListView* list;
    ListTree() {
        gc->SetFont("sans.ttf", 12);
        list = add(new ListView, 0, 0, 300, 100);
    }
    // The view is given its height before AddRow, because the list stacks rows by height. A row
    // added with selectable false still takes up space but ignores clicks.
    View* row(float h, bool selectable = true) {
        View* v = new View;
        v->ResizeTo(300, h);
        list->AddRow(v, nullptr, selectable);
        return v;
    }
};

// Records the selection messages the list posts to itself.
class SpyList : public ListView {
public:
    void MessageReceived(Message* m, MessageHandler* r) override {
        // The code is noted before the base class handles the message, and the forwarding keeps
        // the list's own handling in force.
        codes.push_back(m->what);
        ListView::MessageReceived(m, r);
    }
    std::vector<uint32_t> codes;
};

TEST(ListView, RowsStackFromTheTopAndCloseGaps) {
    ListTree t;
    View* a = t.row(20);
    View* b = t.row(30);
    View* c = t.row(20);
    // A row's Y is its lower edge: 100 - 20 = 80, then 80 - 30 = 50, then 50 - 20 = 30.
    EXPECT_FLOAT_EQ(a->Y(), 80);
    EXPECT_FLOAT_EQ(b->Y(), 50);
    EXPECT_FLOAT_EQ(c->Y(), 30);
    EXPECT_FLOAT_EQ(t.list->ContentHeight(), 70);
    // Row 0 was 20 high, so both rows below it move up by 20 and the content shrinks from 70 to
    // 50.
    t.list->RemoveRow(0);
    EXPECT_FLOAT_EQ(b->Y(), 70);
    EXPECT_FLOAT_EQ(c->Y(), 50);
    EXPECT_FLOAT_EQ(t.list->ContentHeight(), 50);
    t.list->ClearRows();
    EXPECT_EQ(t.list->CountRows(), 0);
    EXPECT_EQ(t.list->SelectedIndex(), -1);
}

// A second click on the same row counts as double when it comes less than 250 after the previous
// one: 1249 does, 1250 does not. A double click does not start the count afresh, so the third
// click at 1300, 51 after the second, is double again. A click on another row is a plain selection
// however soon it comes.
TEST(ListView, ClicksSelectAndQuickSecondClicksDoubleSelect) {
    struct Step {
        float y;
        uint32_t time;
        uint32_t posted;  // 0: nothing
        int selected;
    };
    // Rows: 0 at 80-100, 1 at 60-80, 2 at 40-60 (not selectable), 3 at 20-40.
    const std::vector<std::vector<Step>> cases = {
        {{65, 1000, kMsgSelect, 1}, {65, 1249, kMsgDoubleSelect, 1}, {65, 1300, kMsgDoubleSelect, 1}},
        {{65, 1000, kMsgSelect, 1}, {65, 1250, kMsgSelect, 1}},
        {{65, 1000, kMsgSelect, 1}, {25, 1050, kMsgSelect, 3}},
        {{45, 1000, 0, -1}},
    };
    for (const auto& steps : cases) {
        ViewTree tree;
        tree.gc->SetFont("sans.ttf", 12);
        SpyList* list = tree.add(new SpyList, 0, 0, 300, 100);
        for (int i = 0; i < 4; i++) {
            View* v = new View;
            v->ResizeTo(300, 20);
            list->AddRow(v, nullptr, i != 2);
        }
        // Start without a selection, then let the loop deliver whatever this posts, so that it is
        // not taken for the result of the first click.
        list->SetValue(Scalar(int32_t(-1)));
        tree.dispatch(0);
        for (const Step& s : steps) {
            list->codes.clear();
            // MouseDown takes no time argument; the click's time reaches the list through this
            // dispatch. The one after the click delivers the message that the list has posted.
            tree.dispatch(s.time);
            list->MouseDown(10, s.y, 0);
            tree.dispatch(s.time);
            if (s.posted)
                EXPECT_EQ(list->codes, std::vector<uint32_t>{s.posted}) << s.time;
            else
                EXPECT_TRUE(list->codes.empty());
            EXPECT_EQ(list->SelectedIndex(), s.selected);
        }
    }
}

// The chosen row shows: nothing is selected at first, a click puts the selection band behind the
// clicked row (where it stands after scrolling, cut to the list), and a row that is not
// selectable takes no choice.
TEST(ListView, TheSelectedRowHasABandBehindIt) {
    ListTree t;
    for (int i = 0; i < 6; i++) t.row(20, i != 4);
    EXPECT_EQ(t.list->SelectedIndex(), -1);
    // Redraws the whole tree and keeps the vertical extent of the fills whose four colour
    // components equal kSelectionBand. The old fills are cleared first, so a band from an earlier
    // drawing cannot be counted.
    auto bands = [&] {
        t.gc->fills.clear();
        t.vp->DrawAll();
        std::vector<std::pair<float, float>> found;
        for (const auto& f : t.gc->fills)
            if (f.color == std::vector<float>(kSelectionBand, kSelectionBand + 4))
                found.push_back({f.y0, f.y1});
        return found;
    };
    EXPECT_TRUE(bands().empty()) << "a band before any choice";
    struct Case {
        float clickY, scroll;
        std::vector<std::pair<float, float>> bands;
    } cases[] = {
        {65, 0, {{60, 80}}},    // row 1
        {65, 20, {{80, 100}}},  // row 1 moved up by the scroll
        {85, 20, {}},           // row 0, scrolled out of the list
        {15, 0, {{80, 100}}},   // row 4 is not selectable: row 0 stays chosen
    };
    // The cases share one list and their order matters: the last one expects row 0 still chosen
    // from the case before. Scrolling back to 0 first makes clickY refer to the unscrolled rows,
    // where row 0 is at 80-100 and row 4 at 0-20.
    for (const Case& c : cases) {
        t.list->ScrollTo(0, 0);
        t.list->MouseDown(10, c.clickY, 0);
        t.list->ScrollTo(0, c.scroll);
        EXPECT_EQ(bands(), c.bands) << c.clickY << " " << c.scroll;
    }
}

TEST(ListView, ScrollToRowAndWheel) {
    ListTree t;
    View* a = t.row(20);
    View* b = t.row(30);
    View* c = t.row(20);
    // Both expected offsets equal c's Y just before the call: 30 at first, then 60 once the first
    // scroll has moved it up.
    t.list->ScrollToRow(2);
    EXPECT_FLOAT_EQ(t.list->ScrollY(), 30);
    EXPECT_FLOAT_EQ(a->Y(), 110);
    EXPECT_FLOAT_EQ(b->Y(), 80);
    EXPECT_FLOAT_EQ(c->Y(), 60);
    t.list->ScrollToRow(99);  // the last row
    EXPECT_FLOAT_EQ(t.list->ScrollY(), 60);

    ListTree w;
    for (int i = 0; i < 10; i++) w.row(20);
    // One wheel step moves 20 here, and a negative delta goes down the list. The content is 200
    // high in a list of 100, so the offset stays within 0 to 100: 60 + 100 stops at 100, and 100 -
    // 200 stops at 0.
    w.list->MouseScroll(0, 0, -3);
    EXPECT_FLOAT_EQ(w.list->ScrollY(), 60);
    w.list->MouseScroll(0, 0, -5);
    EXPECT_FLOAT_EQ(w.list->ScrollY(), 100);
    w.list->MouseScroll(0, 0, 10);
    EXPECT_FLOAT_EQ(w.list->ScrollY(), 0);
}

TEST(Menu, PopUpPlacesTheCurrentItemAtThePoint) {
    ViewTree tree;
    tree.gc->SetFont("sans.ttf", 12);
    PopupMenuButton* button = tree.add(new PopupMenuButton, 100, 100, 120, 20);
    Menu* menu = button->GetMenu();
    for (const char* label : {"one", "two", "three", "four"}) {
        MenuItem* item = new MenuItem;
        item->SetLabel(label);
        ASSERT_EQ(menu->AddItem(item), 0);
    }
    // An item can be in one menu at a time; the second AddItem is refused with -1 and the four
    // items of the first menu keep their places.
    MenuItem* other = new MenuItem;
    Menu second;
    second.AddItem(other);
    EXPECT_EQ(menu->AddItem(other), -1);  // already in a menu

    tree.vp->AddChild(menu);
    menu->ResizeTo(120, 40);  // four items of font height 10
    // The lower edge of item 2 lands on the given point. It lies 30 below the menu's top, so the
    // menu's bottom goes to 300 - 40 + 30 = 290 and the item covers 300 to 310.
    menu->PopUp(0, 300, 2, button);
    EXPECT_FLOAT_EQ(menu->Y(), 300 - 40 + 30);
    EXPECT_EQ(menu->Highlighted(), 2);
    // Items count from the top while y counts from the bottom: item 0 covers 30 to 40 and item 3
    // covers 0 to 10.
    EXPECT_EQ(menu->ItemAtY(35), 0);
    EXPECT_EQ(menu->ItemAtY(5), 3);
    EXPECT_EQ(menu->ItemAtY(-1), -1);

    // A click on an item sets the button's value; a click below the items changes nothing.
    menu->MouseDown(10, 15, 0);
    EXPECT_EQ(button->GetValue().AsLong(), 2);
    tree.vp->AddChild(menu);
    menu->MouseDown(10, -5, 0);
    EXPECT_EQ(button->GetValue().AsLong(), 2);
}

TEST(Slider, StepsSnapToTheGridFromZero) {
    struct Case {
        float minimum, maximum;
        int steps;
        float pointer;  // fraction of the track
        float value;
    };
    // Five steps over 0 to 1 are 0.25 apart, so 0.6 goes to 0.5 and 0.63 to 0.75; zero steps means
    // no snapping. The grid starts at zero, not at the minimum: with two steps over 0.3 to 1.3 the
    // spacing is 1, so 0.9 becomes 1.0, and 0.1 ends at the minimum 0.3.
    const Case cases[] = {
        {0, 1, 5, 0.6f, 0.5f}, {0, 1, 5, 0.63f, 0.75f}, {0, 1, 0, 0.63f, 0.63f},
        {0.3f, 1.3f, 2, 0.1f, 0.3f}, {0.3f, 1.3f, 2, 0.9f, 1.0f}, {0, 1, 5, 1.5f, 1.0f},
    };
    for (const Case& c : cases) {
        Slider s;
        s.ResizeTo(110, 24);  // track 100 (thumb 10 wide)
        s.SetMinimum(c.minimum);
        s.SetMaximum(c.maximum);
        s.SetSteps(c.steps);
        // Here pointer is a value on the slider's scale, turned into a track position. It may fall
        // outside the track: 0.1 with a minimum of 0.3 gives x = -20.
        const float x = (c.pointer - c.minimum) / (c.maximum - c.minimum) * 100;
        EXPECT_NEAR(s.ValueAt(x, 0), c.value, 1e-5) << c.pointer;
    }
}

TEST(Slider, ReleaseOnTheTrackJumpsAndInvokesUnlessDisabled) {
    ViewTree tree;
    RecordingHandler inbox;
    tree.loop.AddHandler(&inbox);
    Slider* s = tree.add(new Slider, 0, 0, 110, 24);
    Message m(FourCC("SLID"));
    s->SetMessage(&m);
    s->SetTarget(&inbox);
    s->MouseDown(50, 12, 0);
    s->MouseUp(50, 12, 0);
    tree.dispatch();
    EXPECT_FLOAT_EQ(s->GetValue().AsFloat(), 0.5f);
    EXPECT_EQ(inbox.received.size(), 1u);
    // Without the disabling, this click at 90 would move the value to 0.9 and send a second
    // message.
    s->SetEnable(false);
    s->MouseDown(90, 12, 0);
    s->MouseUp(90, 12, 0);
    tree.dispatch();
    EXPECT_FLOAT_EQ(s->GetValue().AsFloat(), 0.5f);
    EXPECT_EQ(inbox.received.size(), 1u);
}

TEST(Scrollbar, ThumbFollowsTheParentsContent) {
    ViewTree tree;
    View* parent = tree.add(0, 0, 200, 100);
    Scrollbar* bar = new Scrollbar(Scrollbar::kVertical, 20);
    parent->AddChild(bar);
    float L = 0;
    parent->SetContentSize(200, 100);
    EXPECT_FALSE(bar->ThumbLength(&L));  // content fits: no thumb
    parent->SetContentSize(200, 200);
    // The thumb's share of the bar is the visible share of the content: 100 of 200 shown gives 50
    // of 100. The largest offset is the hidden part, 200 - 100 = 100.
    ASSERT_TRUE(bar->ThumbLength(&L));
    EXPECT_FLOAT_EQ(L, 50);
    EXPECT_FLOAT_EQ(bar->OffsetForY(100), 0);    // the very top
    EXPECT_FLOAT_EQ(bar->OffsetForY(0), 100);    // the bottom: the largest offset
    EXPECT_FLOAT_EQ(bar->OffsetForY(-50), 100);  // clamped
    // The second constructor argument is the smallest thumb length, so 60 wins over the
    // proportional 50.
    Scrollbar wide(Scrollbar::kVertical, 60);
    parent->AddChild(&wide);
    wide.ResizeTo(16, 100);
    ASSERT_TRUE(wide.ThumbLength(&L));
    EXPECT_FLOAT_EQ(L, 60);
    // wide lives on the stack and is destroyed before tree, so it must leave the parent while both
    // still exist.
    parent->RemoveChild(&wide);
}

// Fixture with three tabs and one page for each. A tab is 6 per character plus 10 wide, which puts
// "one" at 5-33, "three" at 33-73 and "end" at 267-295. LayoutTabs comes last because HitTest
// answers from the rectangles it sets.
struct TabTree : ViewTree {
    TabView* tabs;
    TabTree() {
        gc->SetFont("sans.ttf", 12);
        tabs = add(new TabView, 0, 0, 300, 200);
        tabs->AddTab("one", 0);    // 3 characters: 18 + 10 wide
        tabs->AddTab("three", 0);  // 30 + 10
        tabs->AddTab("end", 1);    // packed from the right
        for (int i = 0; i < 3; i++) tabs->AddChild(new View);
        tabs->LayoutTabs();
    }
};

TEST(TabView, HitTestByTabRectangles) {
    TabTree t;
    // Row at y = 200 - 10 - 2 = 188, 14 high; left tabs from x 5; the right one ends at 295.
    struct Case {
        float x, y;
        int tab;
    };
    // A tab owns its left edge but not its right one: x = 33 already belongs to tab 1, and 73 and
    // 295 hit nothing.
    const Case cases[] = {{5, 190, 0}, {32.9f, 201, 0}, {33, 190, 1}, {72.9f, 190, 1}, {73, 190, -1},
                          {267, 190, 2}, {294.9f, 190, 2}, {295, 190, -1}, {10, 187.9f, -1}, {10, 202, -1}};
    for (const Case& c : cases) EXPECT_EQ(t.tabs->HitTest(c.x, c.y), c.tab) << c.x << " " << c.y;
    t.tabs->TabAt(1)->visible = false;
    EXPECT_EQ(t.tabs->HitTest(40, 190), -1);
}

TEST(TabView, ValueSwitchesPagesAndClampsToTheCount) {
    TabTree t;
    EXPECT_TRUE(t.tabs->ChildAt(0)->IsVisible());
    EXPECT_FALSE(t.tabs->ChildAt(1)->IsVisible());
    t.tabs->SetValue(Scalar(int32_t(1)));
    EXPECT_FALSE(t.tabs->ChildAt(0)->IsVisible());
    EXPECT_TRUE(t.tabs->ChildAt(1)->IsVisible());
    // The limit is the number of tabs, not the last index: 7 becomes 3, which no page has, so the
    // page shown before is hidden.
    t.tabs->SetValue(Scalar(int32_t(7)));
    EXPECT_EQ(t.tabs->GetValue().AsLong(), 3);
    EXPECT_FALSE(t.tabs->ChildAt(1)->IsVisible());
}

TEST(TabView, ClickThatEndsOnAnotherTabSelectsNothing) {
    TabTree t;
    // The press is on tab 0 and the release on tab 1. MouseUp returns true only when both are on
    // the same tab, as in the second half.
    t.tabs->MouseDown(10, 190, 0);
    t.tabs->MouseMoved(40, 190, kMouseInside);
    EXPECT_FALSE(t.tabs->MouseUp(40, 190, 0));
    EXPECT_EQ(t.tabs->GetValue().AsLong(), 0);
    t.tabs->MouseDown(40, 190, 0);
    EXPECT_TRUE(t.tabs->MouseUp(40, 190, 0));
    EXPECT_EQ(t.tabs->GetValue().AsLong(), 1);
}

TEST(StackView, ShowsOnlyTheChildOfItsValue) {
    ViewTree tree;
    StackView* stack = tree.add(new StackView, 0, 0, 100, 100);
    View* a = new View;
    View* b = new View;
    stack->AddChild(a);
    stack->AddChild(b);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
    stack->SetValue(Scalar(int32_t(1)));
    EXPECT_FALSE(a->IsVisible());
    EXPECT_TRUE(b->IsVisible());
}

TEST(RadioButton, SettingOneClearsItsSiblingsOnly) {
    ViewTree tree;
    RecordingHandler inbox;
    tree.loop.AddHandler(&inbox);
    RadioGroup* group = tree.add(new RadioGroup, 0, 0, 200, 100);
    RadioButton* a = tree.add(new RadioButton, 0, 0, 100, 20, group);
    RadioButton* b = tree.add(new RadioButton, 0, 20, 100, 20, group);
    View* other = tree.add(0, 0, 100, 100);
    RadioButton* c = tree.add(new RadioButton, 0, 0, 100, 20, other);
    Message m(FourCC("RADI"));
    b->SetMessage(&m);
    b->SetTarget(&inbox);
    // With no button set the group also answers 0, so this result cannot be told from the first
    // button being set.
    EXPECT_EQ(group->SelectedIndex(), 0);  // none set
    a->SetValue(Scalar(true));
    c->SetValue(Scalar(true));
    // Siblings are the children of the same parent: the click clears a, which shares the group,
    // and leaves c, which sits in a plain view.
    b->MouseDown(5, 5, 0);
    b->MouseUp(5, 5, 0);
    tree.dispatch();
    EXPECT_FALSE(a->GetValue().AsBool());
    EXPECT_TRUE(b->GetValue().AsBool());
    EXPECT_TRUE(c->GetValue().AsBool());
    EXPECT_EQ(group->SelectedIndex(), 1);
    EXPECT_EQ(inbox.received.size(), 1u);
    b->MouseDown(5, 5, 0);  // already set: nothing
    b->MouseUp(5, 5, 0);
    tree.dispatch();
    EXPECT_EQ(inbox.received.size(), 1u);
}

TEST(ProgressBar, FillRectangleByValueAndOrientation) {
    struct Case {
        int orientation;
        float value;
        float rect[4];
    };
    // The rectangle is x0, y0, x1, y1. In a range of 200, 50 fills a quarter of the width of 100
    // and 100 fills half of the height of 10. Values outside the range give a full or an empty
    // bar.
    const Case cases[] = {
        {ProgressBar::kLeftRight, 50, {0, 0, 25, 10}},  {ProgressBar::kRightLeft, 50, {75, 0, 100, 10}},
        {ProgressBar::kBottomTop, 100, {0, 0, 100, 5}}, {ProgressBar::kTopBottom, 100, {0, 5, 100, 10}},
        {ProgressBar::kLeftRight, 500, {0, 0, 100, 10}}, {ProgressBar::kLeftRight, -5, {0, 0, 0, 10}},
    };
    for (const Case& c : cases) {
        ProgressBar bar;
        bar.ResizeTo(100, 10);
        bar.SetRange(0, 200);
        bar.SetOrientation(c.orientation);
        bar.SetValue(Scalar(c.value));
        float r[4];
        bar.FillRect(r);
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(r[i], c.rect[i]) << c.orientation << " " << i;
    }
}

}  // namespace
