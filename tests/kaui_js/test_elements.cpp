// Element script objects over layout-built trees: handlers run by clicks through the script
// filter, the scope chain through the document element, properties, natives and added events.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "js_test_env.h"
#include "kaui/src/ContextMenu.h"
#include "kaui/src/ElementDOM.h"
#include "kaui/src/Layout.h"
#include "kaui/src/ListView.h"
#include "kaui/view_fixture.h"

using namespace kaui;
using namespace kaui::js;

namespace {

// A layout built from text, attached to a viewport with the script filter, its elements made.
struct Screen {
    ViewTree tree;
    View* root = nullptr;
    explicit Screen(const std::string& markup) {
        tree.gc->SetFont("sans.ttf", 12);
        DOM::InstallScriptFilter(&tree.loop);
        RegisterMemoryFile("screen.uixml", markup.data(), int32_t(markup.size()));
        root = LoadLayout("screen.uixml", &MemoryFileOps);
        UnregisterMemoryFile("screen.uixml");
        if (!root) return;
        tree.vp->AddChild(root);
        DOM::InitViewTree(root);
        root->Show();
        tree.dispatch(1);
    }
    DOM::ElementDOM* element(const char* id) {
        return DOM::ElementOf(std::string(root->Name()) == id ? root : root->FindView(id));
    }
    // A click at a point of the viewport at the loop time.
    void click(float x, float y, uint32_t now) {
        tree.dispatch(now);
        tree.vp->PostMouseMove(x, y);
        tree.vp->PostMouseDown(x, y, 0);
        tree.vp->PostMouseUp(x, y, 0);
        tree.dispatch(now);
        tree.dispatch(now);  // what the first delivery posted (the control's script)
    }
};

double number(const char* expression) {
    jsval v;
    if (!GetGlobal()->Evaluate(expression, &v)) return -9999;
    double d = -9999;
    ToNumber(v, &d);
    return d;
}

std::string text(const char* expression) {
    jsval v;
    if (!GetGlobal()->Evaluate(expression, &v)) return "<failed>";
    return ToUTF8(v);
}

const char* kScreen = R"L(
<window id="w" x="0" y="0" width="400" height="400">
  <script>clicks = 0; doubles = 0; shown = 0;</script>
  <button id="fire" x="0" y="0" width="50" height="20" onclick="firedBy = id" onenter="entered = 1"/>
  <view id="pad" x="100" y="0" width="50" height="50" onclick="clicks++" ondblclick="doubles++"/>
  <view id="hidden" x="200" y="0" width="10" height="10" onshow="shown++"/>
  <list id="list" x="0" y="100" width="300" height="100"/>
</window>)L";

TEST(Elements, ControlClickRunsItsOnclickOnly) {
    Screen s(kScreen);
    ASSERT_NE(s.root, nullptr);
    ASSERT_NE(s.element("fire"), nullptr);
    GetGlobal()->Evaluate("firedBy = ''; entered = 0;");
    s.click(10, 10, 1000);
    EXPECT_EQ(text("firedBy"), "fire");
    EXPECT_EQ(number("entered"), 0);  // with both, the onclick text runs
}

TEST(Elements, DoubleClicksWithinTheWindow) {
    struct Case {
        uint32_t gap;
        double clicks, doubles;
    };
    const Case cases[] = {{499, 1, 1}, {500, 2, 0}};
    for (const Case& c : cases) {
        Screen s(kScreen);
        ASSERT_NE(s.root, nullptr);
        s.click(110, 10, 5000);
        s.click(110, 10, 5000 + c.gap);
        EXPECT_EQ(number("clicks"), c.clicks) << c.gap;
        EXPECT_EQ(number("doubles"), c.doubles) << c.gap;
    }
}

TEST(Elements, HandlersSeeNamesOfTheDocumentElement) {
    Screen s(kScreen);
    ASSERT_NE(s.root, nullptr);
    DOM::ElementDOM* document = s.element("w");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(s.element("pad")->Document(), document);
    ASSERT_TRUE(document->DefineProperty("docname", NewString("the window"), 0));
    ASSERT_TRUE(s.element("pad")->Run("seen = docname + '/' + id"));
    EXPECT_EQ(text("seen"), "the window/pad");
}

TEST(Elements, PropertiesReadAndWrite) {
    Screen s(kScreen);
    ASSERT_NE(s.root, nullptr);
    DOM::ElementDOM* pad = s.element("pad");
    ASSERT_TRUE(pad->Run("r = [enabled, visible, right, document.id, parent.id]"));
    EXPECT_EQ(text("r"), "1,true,150,w,w");
    ASSERT_TRUE(pad->Run("enabled = 0; right = 90"));  // smaller than x: width 0 at x 90
    View* v = s.root->FindView("pad");
    EXPECT_FALSE(v->Enabled());
    EXPECT_FLOAT_EQ(v->Width(), 0);
    EXPECT_FLOAT_EQ(v->X(), 90);
    ASSERT_TRUE(pad->Run("screenx = screenx; screeny = screeny;"));
    EXPECT_FLOAT_EQ(v->X(), 90);
    EXPECT_FLOAT_EQ(v->Y(), 0);
    ASSERT_TRUE(pad->Run("visible = false"));
    EXPECT_FALSE(v->IsVisible());
}

TEST(Elements, ShowRunsOnshowThroughTheFilter) {
    Screen s(kScreen);
    ASSERT_NE(s.root, nullptr);
    GetGlobal()->Evaluate("shown = 0");
    View* v = s.root->FindView("hidden");
    v->Hide();
    s.tree.dispatch(2);
    v->Show();
    s.tree.dispatch(3);
    EXPECT_EQ(number("shown"), 1);
}

TEST(Elements, AddRowMakesColumnsAndAddEventRecordsOnce) {
    Screen s(kScreen);
    ASSERT_NE(s.root, nullptr);
    DOM::ElementDOM* list = s.element("list");
    ASSERT_TRUE(list->Run("row = addrow(['a', 'b', 'c'], 42)"));
    ListView* lv = dynamic_cast<ListView*>(s.root->FindView("list"));
    ASSERT_EQ(lv->CountRows(), 1);
    View* row = lv->RowAt(0);
    ASSERT_EQ(row->CountChildren(), 3);
    EXPECT_FLOAT_EQ(row->ChildAt(0)->X(), 0);
    EXPECT_FLOAT_EQ(row->ChildAt(1)->X(), 100);
    EXPECT_FLOAT_EQ(row->ChildAt(2)->X(), 200);
    lv->SetValue(Scalar(int32_t(0)));
    ASSERT_TRUE(list->Run("sel = selecteddata"));
    EXPECT_EQ(number("sel"), 42);

    DOM::ElementDOM* hidden = s.element("hidden");
    EXPECT_TRUE(hidden->AddEvent("onclick", "a()"));
    EXPECT_FALSE(hidden->AddEvent("onclick", "b()"));
    const char* first = nullptr;
    EXPECT_EQ(hidden->GetView()->Attributes()->FindString("dom/onclick", &first), kMsgOK);
    EXPECT_STREQ(first, "a()");
    EXPECT_FALSE(hidden->AddEvent("OnMouseDown", "c()"));  // recorded, but the lookup is exact
    EXPECT_EQ(hidden->GetView()->Attributes()->FindString("dom/onmousedown", &first), kMsgOK);
    EXPECT_FALSE(hidden->AddEvent("onbogus", "d()"));
    EXPECT_FALSE(hidden->AddEvent("onhide", ""));
}

TEST(Elements, ARowClosedByScriptLeavesItsList) {
    Screen s(kScreen);
    ASSERT_NE(s.root, nullptr);
    DOM::ElementDOM* list = s.element("list");
    ListView* lv = dynamic_cast<ListView*>(s.root->FindView("list"));
    ASSERT_TRUE(list->Run("addrow('<view id=\"r0\" width=\"300\" height=\"20\"/>'); "
                          "addrow('<view id=\"r1\" width=\"300\" height=\"20\"/>'); "
                          "addrow('<view id=\"r2\" width=\"300\" height=\"20\"/>');"));
    ASSERT_EQ(lv->CountRows(), 3);
    lv->SetValue(Scalar(int32_t(2)));
    // The first row by close(), the second by the list's delview.
    ASSERT_TRUE(list->Run("findview('r0').close(); delview('r1');"));
    s.tree.dispatch(3);
    ASSERT_EQ(lv->CountRows(), 1);
    EXPECT_STREQ(lv->RowAt(0)->Name(), "r2");
    EXPECT_EQ(lv->SelectedIndex(), 0);  // the selection follows its row
    EXPECT_FLOAT_EQ(lv->RowAt(0)->Y(), 80);
    // A click where the closed rows stood selects nothing; one on the last row selects it.
    s.click(10, 100 + 70, 10);
    EXPECT_EQ(lv->SelectedIndex(), 0);
    lv->SetValue(Scalar(int32_t(-1)));
    s.click(10, 100 + 90, 20);
    EXPECT_EQ(lv->SelectedIndex(), 0);
    ASSERT_TRUE(list->Run("clearrows()"));
    EXPECT_EQ(lv->CountRows(), 0);
}

TEST(Elements, AddMenuPlacesItsItemsInTheTree) {
    Screen s(kScreen);
    ASSERT_NE(s.root, nullptr);
    ASSERT_TRUE(s.element("w")->Run(
        "m = addmenu('<ctxmenu id=\"menu\" value=\"Orders\" width=\"80\" height=\"16\">"
        "<ctxmenu id=\"attack\" value=\"Attack\" width=\"80\" height=\"16\"/>"
        "<ctxmenu id=\"more\" value=\"More\" width=\"80\" height=\"16\">"
        "<ctxmenu id=\"defend\" value=\"Defend\" width=\"80\" height=\"16\"/></ctxmenu>"
        "</ctxmenu>', 7); mid = m.id;"));
    EXPECT_EQ(text("mid"), "menu");
    for (const char* id : {"attack", "more", "defend"}) {
        View* item = s.root->FindView(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->Parent(), s.root) << id;
    }
    // The items are elements: a script finds one (a subitem too) and sets its text.
    ASSERT_TRUE(s.element("w")->Run("var d = findview('defend'); d.text = 'Hold'; did = d.id;"));
    EXPECT_EQ(text("did"), "defend");
    EXPECT_EQ(std::string(s.root->FindView("defend")->GetValue().ToString()), "Hold");
    // An item closed from outside leaves its menu's list; the menu still closes cleanly.
    View* attack = s.root->FindView("attack");
    attack->Close();
    s.tree.dispatch(5);
    CtxMenu* menu = dynamic_cast<CtxMenu*>(s.root->FindView("menu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Items()->size(), 1u);
    EXPECT_STREQ(menu->Items()->front()->Name(), "more");
    menu->Close();
    s.tree.dispatch(6);
    EXPECT_EQ(s.root->FindView("defend"), nullptr);
}

TEST(Elements, AddViewBuildsMarkupUnderTheElement) {
    Screen s(kScreen);
    ASSERT_NE(s.root, nullptr);
    GetGlobal()->Evaluate("added = 0");
    ASSERT_TRUE(s.element("w")->Run(
        "var n = addview('<view id=\"extra\" width=\"5\" height=\"5\" onload=\"added++\"/>'); nid = n.id;"));
    s.tree.dispatch(4);
    EXPECT_EQ(text("nid"), "extra");
    EXPECT_EQ(number("added"), 1);
    jsval v;
    ASSERT_TRUE(s.element("w")->Evaluate("addview('not markup')", &v));
    EXPECT_TRUE(IsNull(v));
}

// A view added to a shown panel after its screen loaded (from a script run outside the loop, as
// a network answer's hook is; from a handler the loop runs; or while the panel is hidden) is laid
// out, drawn in its layer's place and clicked like the same view made with the screen: panel "b"
// gets it later, panel "a" (the same frame, shown alone for comparison) had it in its markup.
TEST(Elements, AViewAddedLaterDrawsAndClicksLikeOneMadeAtLoad) {
    enum When { kFromOutsideTheLoop, kFromAHandler, kWhileThePanelIsHidden };
    struct Case {
        const char* name;
        When when;
        const char* loaded;  // in both panels from the start
        const char* added;   // in "a" from the start, added to "b" later
        bool drawnFirst;     // drawn before the views loaded with it (a lower layer)
    };
    const Case cases[] = {
        {"a button from a hook", kFromOutsideTheLoop, "",
         R"(<button id="late" x="10" y="10" width="100" height="24" label="Late" onclick="hits++"/>)", false},
        {"a button from a handler", kFromAHandler,
         R"(<button id="early" x="10" y="50" width="100" height="24" label="Early"/>)",
         R"(<button id="late" x="10" y="10" width="100" height="24" label="Late" onclick="hits++"/>)", false},
        {"a view with children", kWhileThePanelIsHidden, "",
         R"(<view id="late" x="10" y="10" width="120" height="60"><caption x="0" y="30" width="120" height="20" value="Title"/>)"
         R"(<button x="0" y="0" width="100" height="24" label="Late" onclick="hits++"/></view>)", false},
        // Added below a button of a higher layer that it partly lies under: drawn before it.
        {"a button under a higher layer", kFromOutsideTheLoop,
         R"(<button id="over" layer="1" x="60" y="0" width="100" height="24" label="Over"/>)",
         R"(<button id="late" x="10" y="10" width="100" height="24" label="Late" onclick="hits++"/>)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frame = R"(x="20" y="20" width="200" height="200")";
        const std::string inA = c.drawnFirst ? std::string(c.added) + c.loaded : std::string(c.loaded) + c.added;
        const std::string markup = R"(<window id="w" x="0" y="0" width="400" height="400">)"
                                   R"(<view id="a" )" + frame + ">" + inA + "</view>"
                                   R"(<view id="b" )" + frame + ">" + c.loaded + "</view></window>";
        Screen s(markup);
        ASSERT_NE(s.root, nullptr);
        View* a = s.root->FindView("a");
        View* b = s.root->FindView("b");
        GetGlobal()->Evaluate("hits = 0");
        auto draw = [&s]() {
            s.tree.gc->Clear();
            s.tree.vp->DrawAll();
            return s.tree.gc->calls;
        };
        b->Hide();
        s.tree.dispatch(2);
        const std::vector<std::string> atLoad = draw();
        a->Hide();
        if (c.when != kWhileThePanelIsHidden) b->Show();
        s.tree.dispatch(3);
        const std::vector<std::string> before = draw();
        const std::string add = std::string("addview('") + c.added + "')";
        if (c.when == kFromAHandler) {
            DOM::PostScript(&s.tree.loop, s.element("b"), add.c_str());
        } else {
            ASSERT_TRUE(s.element("b")->Run(add.c_str()));
        }
        s.tree.dispatch(4);
        if (c.when == kWhileThePanelIsHidden) {
            EXPECT_EQ(draw(), before);  // nothing of the hidden panel
            ASSERT_TRUE(s.element("b")->Run("visible = true"));
            s.tree.dispatch(5);
        }
        View* late = b->FindView("late");
        ASSERT_NE(late, nullptr);
        EXPECT_EQ(late->Parent(), b);
        EXPECT_TRUE(late->IsVisible());
        EXPECT_EQ(late->GetGraphicsContext(), s.tree.gc);
        EXPECT_EQ(late->GetViewport(), s.tree.vp);
        EXPECT_NE(draw(), before);
        EXPECT_EQ(draw(), atLoad);
        // The added button's part clear of any other view takes the click.
        s.click(20 + 10 + 20, 20 + 10 + 12, 1000);
        EXPECT_EQ(number("hits"), 1);
    }
}

TEST(Elements, ScriptsPostedToAClosedViewDoNothing) {
    Screen s(kScreen);
    ASSERT_NE(s.root, nullptr);
    DOM::ElementDOM* pad = s.element("pad");
    GetGlobal()->Evaluate("late = 0");
    DOM::PostScript(&s.tree.loop, pad, "late = 1");
    View* v = s.root->FindView("pad");
    s.root->RemoveChild(v);
    delete v;
    CollectGarbage();
    s.tree.dispatch(9);
    EXPECT_EQ(number("late"), 0);
}

TEST(Elements, NativesOnTheWrongObjectFail) {
    Screen s(kScreen);
    ASSERT_NE(s.root, nullptr);
    jsval v;
    EXPECT_FALSE(s.element("pad")->Evaluate("clearrows()", &v));  // not a list
    EXPECT_FALSE(s.element("pad")->Evaluate("findparent('nobody')", &v));
    EXPECT_TRUE(s.element("pad")->Evaluate("findparent('w').id", &v));
    EXPECT_EQ(ToUTF8(v), "w");
}

}  // namespace
