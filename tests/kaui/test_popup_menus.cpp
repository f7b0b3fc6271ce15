// Pop-up menus and the viewport's pointer routing: a press on an item goes to the item alone, a
// press elsewhere while a menu is open only closes it, and a menu the pointer never reached waits
// for a choice instead of closing under a person who is still reading it.
#include <gtest/gtest.h>

#include "kaui/src/ContextMenu.h"
#include "view_fixture.h"

using namespace kaui;

namespace {

// A panel with two views in it, and a pop-up menu of two items opened over the first ("Ashford"
// and "Brecken", 52 wide and 20 high, drawn downwards from 5, 85 of the panel: the menu's corner
// at 10, 100 less its margin).
struct MenuOverButton {
    ViewTree tree;
    View* panel = nullptr;
    InputView* below = nullptr;
    InputView* beside = nullptr;
    CtxMenu* menu = nullptr;
    CtxMenu* items[2] = {nullptr, nullptr};

    MenuOverButton() {
        tree.gc->SetFont("sans.ttf", 12);
        panel = tree.add(0, 0, 400, 300);
        below = tree.add(new InputView, 0, 40, 200, 60, panel, "below");
        beside = tree.add(new InputView, 250, 40, 100, 60, panel, "beside");
        menu = new CtxMenu;
        menu->MoveTo(10, 100);
        menu->ResizeTo(160, 20);
        menu->SetLayer(1);
        for (CtxMenu*& item : items) {
            item = new CtxMenu;
            item->SetValue(Scalar(item == items[0] ? "Ashford" : "Brecken"));
            item->ResizeTo(160, 20);
            item->SetLayer(1);
            menu->AddChild(item);
        }
        panel->AddChild(menu);
        menu->Show();
        frame(1000);
    }
    // One frame at loop time `now`: the messages, then the drawing (where the menu's timers act).
    void frame(uint32_t now) {
        tree.dispatch(now);
        tree.vp->DrawAll();
        tree.dispatch(now);
    }
    void click(float x, float y, uint32_t now) {
        tree.vp->PostMouseMove(x, y);
        EXPECT_TRUE(tree.vp->PostMouseDown(x, y, 0)) << x << ", " << y;
        EXPECT_TRUE(tree.vp->PostMouseUp(x, y, 0)) << x << ", " << y;
        frame(now);
    }
    bool open() const { return tree.vp->FindView("menu") != nullptr; }
};

}  // namespace

TEST(PopupMenus, APressOnAnItemGoesToItAloneAndAPressElsewhereOnlyClosesTheMenu) {
    const struct {
        const char* where;
        float x, y;
        bool onItem;
    } cases[] = {
        {"the second item, over the view below", 30, 75, true},
        {"the first item's top right corner", 56.5f, 104.5f, true},
        {"the view below, beside the items", 100, 70, false},
        {"another view", 300, 70, false},
        {"empty panel", 300, 200, false},
    };
    for (const auto& c : cases) {
        MenuOverButton m;
        m.menu->SetName("menu");
        m.items[0]->SetName("first");
        m.items[1]->SetName("second");
        ASSERT_TRUE(m.items[1]->IsVisible()) << "the items show once the menu is drawn";
        EXPECT_FLOAT_EQ(m.items[1]->Y(), 65) << "drawn downwards from the corner";
        EXPECT_FLOAT_EQ(m.items[1]->Width(), 52);
        EXPECT_EQ(dynamic_cast<CtxMenu*>(m.tree.vp->ViewAt(c.x, c.y, true)) != nullptr, c.onItem) << c.where;
        m.click(c.x, c.y, 1100);
        // Either way the menu has closed, and no view under it saw the press or its release.
        EXPECT_FALSE(m.open()) << c.where;
        EXPECT_EQ(m.tree.vp->FindView("second"), nullptr) << c.where;
        for (const InputView* v : {m.below, m.beside})
            for (const std::string& line : v->log) EXPECT_EQ(line.rfind("move", 0), 0u) << c.where << ": " << line;
        // With the menu gone, the next press reaches the view under the pointer.
        m.below->log.clear();
        m.click(100, 60, 1200);
        ASSERT_GE(m.below->log.size(), 2u) << c.where;
        EXPECT_EQ(m.below->log[m.below->log.size() - 2], "down 100 20 0") << c.where;
        EXPECT_EQ(m.below->log.back(), "up 100 20 0") << c.where;
    }
}

TEST(PopupMenus, AMenuThePointerNeverReachedStaysOpenOneItLeftCloses) {
    MenuOverButton m;
    m.menu->SetName("menu");
    // A person reads it for a minute with the pointer elsewhere: it stays.
    m.tree.vp->PostMouseMove(300, 250);
    for (uint32_t t = 1000; t <= 61000; t += 1000) m.frame(t);
    ASSERT_TRUE(m.open());
    EXPECT_TRUE(m.items[0]->IsVisible());
    // Over an item and away again: it closes half a second after the pointer left.
    m.tree.vp->PostMouseMove(30, 95);
    m.frame(61100);
    m.tree.vp->PostMouseMove(300, 250);
    m.frame(61200);
    m.frame(61500);
    EXPECT_TRUE(m.open()) << "within half a second of leaving";
    m.frame(61700);
    EXPECT_FALSE(m.open());
}

// Showing a view shows its children; a menu among them places the items it gathered before it had
// a parent beside itself, hidden until the menu opens them.
TEST(PopupMenus, ShowingTheViewThatHoldsAMenuPlacesItsItemsHidden) {
    View panel;
    CtxMenu* menu = new CtxMenu;
    CtxMenu* items[3];
    for (CtxMenu*& item : items) {
        item = new CtxMenu;
        menu->AddChild(item);
    }
    View* beside = new View;
    panel.AddChild(menu);
    panel.AddChild(beside);
    panel.Show();
    EXPECT_TRUE(menu->IsVisible());
    EXPECT_TRUE(beside->IsVisible());
    EXPECT_EQ(panel.CountChildren(), 5);
    for (CtxMenu* item : items) {
        EXPECT_EQ(item->Parent(), &panel);
        EXPECT_FALSE(item->IsVisible());
    }
}
