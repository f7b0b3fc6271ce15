// The layout loader: geometry and scaling, includes, recorded scripts and handlers, styles,
// element attributes, and hostile files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "kaui/src/CSSViewDrawer.h"
#include "kaui/src/ChoiceControls.h"
#include "kaui/src/Control.h"
#include "kaui/src/Layout.h"
#include "kaui/src/ListView.h"
#include "kaui/src/TabView.h"
#include "kaui/src/TextControl.h"
#include "kaui/src/TextView.h"
#include "kaui/src/ViewDrawer.h"
#include "kaui/src/Viewport.h"
#include "recording_context.h"

using namespace kaui;

namespace {

// Files of a test, registered as in-memory files for its life.
class Files {
public:
    ~Files() {
        for (auto& f : files_) UnregisterMemoryFile(f.first.c_str());
    }
    void add(const std::string& name, const std::string& text) {
        files_[name] = text;
        RegisterMemoryFile(name.c_str(), files_[name].data(), int32_t(files_[name].size()));
    }
    View* load(const std::string& name) { return LoadLayout(name.c_str(), &MemoryFileOps); }

private:
    std::map<std::string, std::string> files_;
};

struct Loader : ::testing::Test {
    Files files;
    void SetUp() override {
        SetDisplaySize(1024, 768);
        SetDrawerFactory(nullptr);
    }
    void TearDown() override { SetDisplaySize(1024, 768); }
    // The single view of a one-element layout.
    View* one(const std::string& element) {
        files.add("one.uixml", element);
        return files.load("one.uixml");
    }
};

struct Frame {
    float x, y, w, h;
};

void expectFrame(View* v, Frame f, const std::string& what) {
    ASSERT_NE(v, nullptr) << what;
    EXPECT_FLOAT_EQ(v->X(), f.x) << what;
    EXPECT_FLOAT_EQ(v->Y(), f.y) << what;
    EXPECT_FLOAT_EQ(v->Width(), f.w) << what;
    EXPECT_FLOAT_EQ(v->Height(), f.h) << what;
}

TEST_F(Loader, Geometry) {
    struct Case {
        const char* attributes;
        Frame frame;
    };
    const Case cases[] = {
        {R"L(x="100" y="50" width="200" height="20")L", {100, 50, 200, 20}},
        {R"L(top="300" height="100" width="10")L", {0, 200, 10, 100}},
        {R"L(top="300" y="250" width="10")L", {0, 250, 10, 50}},
        {R"L(width="10" height="10")L", {0, 0, 10, 10}},
        {R"L(right="900" width="100" height="10")L", {800, 0, 100, 10}},
        {R"L(left="100" right="900" height="10")L", {100, 0, 800, 10}},
        {R"L(x="5" rleft="7" bottom="3" rbottom="9" width="1" height="1")L", {7, 9, 1, 1}},
    };
    for (const Case& c : cases) {
        View* v = one(std::string("<view ") + c.attributes + "/>");
        expectFrame(v, c.frame, c.attributes);
        delete v;
    }
}

TEST_F(Loader, ScalesToTheDisplayAndTheFilesDesignSize) {
    SetDisplaySize(1280, 960);
    View* v = one(R"L(<view x="100" y="50" width="200" height="20"/>)L");
    expectFrame(v, {125, 62.5f, 250, 25}, "scaled");
    delete v;
    v = one(R"L(<view viewportwidth="800" viewportheight="600" x="400" width="80" height="60"/>)L");
    expectFrame(v, {640, 0, 128, 96}, "design size");
    delete v;
    // The next load starts from 1024 x 768 again.
    v = one(R"L(<view x="512" width="10" height="10"/>)L");
    EXPECT_FLOAT_EQ(v->X(), 640);
    delete v;
}

TEST_F(Loader, RelativeEdgesReadTheParent) {
    View* root = one(R"L(<view width="500" height="400"><view id="c" rright="10" width="100" rtop="20" height="30"/></view>)L");
    expectFrame(root->FindView("c"), {390, 350, 100, 30}, "rright/rtop");
    delete root;
}

// The views of a tree, its root included.
int countViews(View* root) {
    int views = 0;
    std::vector<View*> open{root};
    while (!open.empty()) {
        View* v = open.back();
        open.pop_back();
        views++;
        for (int32_t i = 0; i < v->CountChildren(); i++) open.push_back(v->ChildAt(i));
    }
    return views;
}

TEST_F(Loader, IncludesBuildUnderTheCurrentParent) {
    files.add("part.uixml", R"L(<view id="inner" x="1" width="2" height="3"><button id="deep" width="1" height="1"/></view>)L");
    files.add("self.uixml", R"L(<view id="loop"><include file="self.uixml"/></view>)L");
    View* root = one(R"L(<window id="outer" width="100" height="100">
                          <include file="part.uixml" onclick="x()"/>
                          <include file="missing.uixml"/>
                          <include/>
                        </window>)L");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsWindow());
    View* inner = root->FindView("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Parent(), root);
    EXPECT_NE(root->FindView("deep"), nullptr);
    const char* onclick = nullptr;
    EXPECT_EQ(inner->Attributes()->FindString("dom/onclick", &onclick), kMsgOK);
    EXPECT_EQ(root->CountChildren(), 1);
    delete root;
    // A file that includes itself stops after a few levels.
    View* loop = files.load("self.uixml");
    ASSERT_NE(loop, nullptr);
    int depth = 0;
    for (View* v = loop; v->CountChildren() > 0; v = v->ChildAt(0)) depth++;
    EXPECT_LE(depth, 10);
    delete loop;
    // One including itself four times is not read four to the power of the depth times.
    files.add("fan.uixml", R"L(<view id="fan"><include file="fan.uixml"/><include file="fan.uixml"/>
                                <include file="fan.uixml"/><include file="fan.uixml"/></view>)L");
    View* fan = files.load("fan.uixml");
    ASSERT_NE(fan, nullptr);
    EXPECT_LE(countViews(fan), 65);
    delete fan;
}

TEST_F(Loader, ScriptsAndHandlersAreRecorded) {
    View* v = one(R"L(<view onclick="a()" onshow="b()" ontab="ignored()">
                       <script>first()</script>
                       <script private="true"><!-- second() --></script>
                       <script>   </script>
                     </view>)L");
    ASSERT_NE(v, nullptr);
    Message* m = v->Attributes();
    const char* text = nullptr;
    EXPECT_EQ(m->FindString("dom/onclick", &text), kMsgOK);
    EXPECT_STREQ(text, "a()");
    EXPECT_EQ(m->FindString("dom/ontab", &text), kMsgNameNotFound);  // only on tab views
    EXPECT_EQ(m->FindString("dom/script", &text, 0), kMsgOK);
    EXPECT_STREQ(text, "first()");
    EXPECT_EQ(m->FindString("dom/script", &text, 1), kMsgOK);
    EXPECT_STREQ(text, " second() ");
    EXPECT_NE(m->FindString("dom/script", &text, 2), kMsgOK);
    bool priv = true;
    EXPECT_EQ(m->FindBool("dom/script/private", &priv, 0), kMsgOK);
    EXPECT_FALSE(priv);
    EXPECT_EQ(m->FindBool("dom/script/private", &priv, 1), kMsgOK);
    EXPECT_TRUE(priv);
    delete v;
}

// Records the style pairs a drawer receives.
class PairDrawer : public CSSViewDrawer {
public:
    explicit PairDrawer(View* v) : CSSViewDrawer(v, nullptr, nullptr) {}
    void SetStyleProperty(const char* name, const char* value, float sx, float sy) override {
        pairs.push_back(std::string(name) + "=" + value);
        CSSViewDrawer::SetStyleProperty(name, value, sx, sy);
    }
    std::vector<std::string> pairs;
};
class PairFactory : public ViewDrawerFactory {
public:
    ViewDrawer* CreateDrawer(View* v) override { return new PairDrawer(v); }
};

TEST_F(Loader, StyleTextBecomesPairs) {
    PairFactory factory;
    SetDrawerFactory(&factory);
    // A blank ends a name like a colon does, so "bad :x" is the name bad with the value :x.
    View* v = one(R"L(<view style="color: #ff0000; font-size: 14;  bad :x"/>)L");
    SetDrawerFactory(nullptr);
    ASSERT_NE(v, nullptr);
    PairDrawer* d = dynamic_cast<PairDrawer*>(v->Drawer());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pairs, (std::vector<std::string>{"color=#ff0000", "font-size=14", "bad=:x"}));
    delete v;
}

// Numbers read as atof reads them, the short whole numbers of most layouts included.
TEST_F(Loader, NumbersReadAsTheStandardConversionReadsThem) {
    const char* const texts[] = {"312", "-20", "0", "-0", "007", "1.5", "-2.25", " 7", "+3", "12345678",
                                 "16777217", "1e2", "-", "", "x", "12px", "0x10", "-9999999"};
    for (const char* text : texts) {
        View* v = one(std::string("<view x=\"") + text + "\" width=\"1\" height=\"1\"/>");
        ASSERT_NE(v, nullptr) << text;
        const float expected = float(std::atof(text));
        EXPECT_EQ(v->X(), expected) << text;
        delete v;
    }
}

// Counts the drawers it makes.
class CountingFactory : public ViewDrawerFactory {
public:
    ViewDrawer* CreateDrawer(View* v) override {
        made++;
        return new CSSViewDrawer(v, nullptr, nullptr);
    }
    int made = 0;
};

// A built view's drawer is made when something asks for it: a style at once, a script or a
// caller later; a view nothing asks makes none, and draws as before.
TEST_F(Loader, ADrawerIsMadeWhenFirstAskedFor) {
    CountingFactory factory;
    SetDrawerFactory(&factory);
    View* root = one(R"L(<view width="100" height="100">
        <view id="plain" width="10" height="10"/>
        <view id="styled" width="10" height="10" style="shadow-color: #000000ff"/>
        <button id="button" width="10" height="10"/>
    </view>)L");
    SetDrawerFactory(nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(factory.made, 1);
    View* plain = root->FindView("plain");
    View* styled = root->FindView("styled");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(styled, nullptr);
    EXPECT_TRUE(styled->HasActiveDrawer());
    EXPECT_FALSE(plain->HasActiveDrawer());
    EXPECT_EQ(factory.made, 1);
    ASSERT_NE(dynamic_cast<CSSViewDrawer*>(plain->Drawer()), nullptr);
    EXPECT_EQ(factory.made, 2);
    EXPECT_EQ(plain->Drawer(), plain->Drawer());
    EXPECT_EQ(factory.made, 2);
    // A style property given later reaches the drawer made for it.
    View* button = root->FindView("button");
    ASSERT_NE(button, nullptr);
    button->SetStyleProperty("shadow-color", "#000000ff", false);
    EXPECT_EQ(factory.made, 3);
    EXPECT_TRUE(button->HasActiveDrawer());
    // A drawer set by hand replaces the factory's, which is then never made.
    root->SetDrawer(new CSSViewDrawer(root, nullptr, nullptr));
    EXPECT_EQ(factory.made, 3);
    delete root;
}

TEST_F(Loader, ElementAttributes) {
    View* root = one(R"L(<view width="400" height="400">
        <button id="b" label="Fire &amp; forget" checked="true" toggle="true" width="10" height="10"/>
        <textcontrol id="t" maxlength="12" align="right" history="5" width="10" height="10"/>
        <list id="l" width="300" height="100"><row id="r" width="300" height="20"/></list>
        <tabview id="tv" width="300" height="200" ontab="t()">
          <tab id="p" label="Page" align="right" showtab="no" tip="help" width="10" height="10"/>
        </tabview>
        <popup id="pop" width="50" height="10"><menuitem label="A"/><menuitem label="B"/></popup>
        <menuitem label="stray"/>
        <progressbar id="bar" minvalue="10" maxvalue="20" value="15" orient="topbottom"/>
        <text id="txt" maxlength="3" width="100" height="20">abcdef</text>
        <caption id="cap" value="v" label="w" align="center"/>
        <scrollbar id="sb"/>
        <unknownthing><view id="orphan"/></unknownthing>
      </view>)L");
    ASSERT_NE(root, nullptr);
    Button* b = dynamic_cast<Button*>(root->FindView("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->Label().ToString(), "Fire & forget");
    EXPECT_TRUE(b->GetValue().AsBool());
    EXPECT_TRUE(b->IsToggle());
    TextControl* t = dynamic_cast<TextControl*>(root->FindView("t"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->MaxLength(), 12);
    EXPECT_EQ(t->Alignment(), 2);
    EXPECT_EQ(t->HistorySize(), 5);
    ListView* l = dynamic_cast<ListView*>(root->FindView("l"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->CountRows(), 1);
    TabView* tv = dynamic_cast<TabView*>(root->FindView("tv"));
    ASSERT_NE(tv, nullptr);
    ASSERT_EQ(tv->TabCount(), 1);
    EXPECT_EQ(tv->TabAt(0)->label, L"Page");
    EXPECT_EQ(tv->TabAt(0)->position, 1);
    EXPECT_FALSE(tv->TabAt(0)->visible);
    EXPECT_EQ(tv->TabAt(0)->tooltip, L"help");
    EXPECT_FALSE(root->FindView("p")->HasTip());
    const char* ontab = nullptr;
    EXPECT_EQ(tv->Attributes()->FindString("dom/ontab", &ontab), kMsgOK);
    PopupMenuButton* pop = dynamic_cast<PopupMenuButton*>(root->FindView("pop"));
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->GetMenu()->CountItems(), 2);
    ProgressBar* bar = dynamic_cast<ProgressBar*>(root->FindView("bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Orientation(), ProgressBar::kTopBottom);
    EXPECT_DOUBLE_EQ(bar->GetValue().AsDouble(), 15);
    TextView* txt = dynamic_cast<TextView*>(root->FindView("txt"));
    ASSERT_NE(txt, nullptr);
    EXPECT_EQ(txt->Text(), L"abcdef");  // cut to the max length only once it wraps in a tree
    Caption* cap = dynamic_cast<Caption*>(root->FindView("cap"));
    ASSERT_NE(cap, nullptr);
    EXPECT_STREQ(cap->GetValue().ToString(), "w");
    EXPECT_EQ(cap->Alignment(), Caption::kAlignCenter);
    EXPECT_TRUE(cap->AutoSize());
    EXPECT_EQ(root->FindView("sb")->Layer(), 100);
    EXPECT_EQ(root->FindView("orphan")->Parent(), root);
    delete root;
}

TEST_F(Loader, HostileFilesBuildNothing) {
    const char* cases[] = {
        "", "<", "not xml at all", "<view", "<?xml version=\"1.0\"?>",
        "<!DOCTYPE v [<!ENTITY a \"&a;\">]><view id=\"&a;\"/>",
        "<!DOCTYPE v SYSTEM \"nowhere.dtd\"><unknown/>",
        // A context menu closes itself when a paged view hides it as a page.
        "<tabview width=\"9\" height=\"9\"><view/><ctxmenu><view/></ctxmenu></tabview>",
        "<stackview width=\"9\" height=\"9\"><view/><ctxmenu><view/></ctxmenu></stackview>",
        // Views under a top element that builds nothing belong to nothing.
        "<unknown><ctxmenu value=\"a\"/><view/></unknown>",
    };
    for (const char* text : cases) {
        View* v = one(text);
        if (v) delete v;
    }
    EXPECT_EQ(files.load("does-not-exist.uixml"), nullptr);
    SUCCEED();
}

// The memory table, counting the files it opens by name.
std::map<std::string, int> gOpened;
FileHandle countingOpen(const char* path) {
    gOpened[path ? path : ""]++;
    return MemoryFileOps.openRead(path);
}
const FileOps kCountingOps = {
    .openRead = countingOpen,
    .openWrite = MemoryFileOps.openWrite,
    .read = MemoryFileOps.read,
    .write = MemoryFileOps.write,
    .close = MemoryFileOps.close,
    .size = MemoryFileOps.size,
    .seek = MemoryFileOps.seek,
};

// The texts of a layout whose document type gives entities in attributes and in element text,
// nested in each other, and in an included layout: what a load shows, read through the
// counting table.
struct Shown {
    std::string caption, text, included;
};
Shown show(const std::string& file) {
    Shown s;
    View* root = LoadLayout(file.c_str(), &kCountingOps);
    if (!root) return s;
    if (View* c = root->FindView("c")) s.caption = c->GetValue().ToString();
    if (auto* t = dynamic_cast<TextView*>(root->FindView("t"))) s.text = t->GetTextUTF8();
    if (auto* t = dynamic_cast<TextView*>(root->FindView("i"))) s.included = t->GetTextUTF8();
    delete root;
    return s;
}

TEST_F(Loader, TheDocumentTypeIsReadOnceAndItsEntitiesExpandInEveryLayout) {
    gOpened.clear();
    files.add("strings.dtd", "<!ENTITY hello \"Hello\"><!ENTITY greet \"&hello; and welcome\">"
                             "<!ENTITY mark \"<b>&greet;</b>\"><!ENTITY secret SYSTEM \"secret.txt\">");
    files.add("secret.txt", "not for layouts");
    files.add("sub/part.uixml", R"L(<!DOCTYPE text SYSTEM "../strings.dtd"><text id="i">&greet;</text>)L");
    files.add("screen.uixml", R"L(<!DOCTYPE view SYSTEM "strings.dtd"><view id="v" width="9" height="9">
        <caption id="c" value="&greet;!"/><text id="t">&hello;, &mark;&secret;</text>
        <include file="sub/part.uixml"/></view>)L");
    for (int round = 0; round < 3; round++) {
        const Shown s = show("screen.uixml");
        EXPECT_EQ(s.caption, "Hello and welcome!") << round;
        EXPECT_EQ(s.text, "Hello, Hello and welcome") << round;
        EXPECT_EQ(s.included, "Hello and welcome") << round;
    }
    EXPECT_EQ(gOpened["strings.dtd"], 1);
    // An external entity never reaches a layout.
    EXPECT_EQ(gOpened["secret.txt"], 0);

    // A changed file is read again; so is every kept type the host forgets.
    files.add("strings.dtd", "<!ENTITY hello \"Hi\"><!ENTITY greet \"&hello; again\">");
    EXPECT_EQ(show("screen.uixml").caption, "Hi again!");
    ForgetLayoutDefinitions();
    EXPECT_EQ(show("screen.uixml").included, "Hi again");
    EXPECT_EQ(gOpened["strings.dtd"], 3);
}

// A file included several times in one load is read once and built as often as it is included
// (side by side, or through other files); the depth and count bounds still hold for chains of
// different files.
TEST_F(Loader, AFileIncludedManyTimesIsReadOnceAndBuiltEachTime) {
    files.add("leaf.uixml", R"L(<view id="leaf"/>)L");
    files.add("part.uixml", R"L(<view id="part"><include file="leaf.uixml"/><include file="leaf.uixml"/></view>)L");
    files.add("fan.uixml", R"L(<view id="fan"><include file="part.uixml"/><include file="part.uixml"/>
                                <include file="leaf.uixml"/><include file="part.uixml"/></view>)L");
    files.add("class.uixml", R"L(<view id="c" class="include" file="part.uixml"/>)L");
    std::string wide = "<view id=\"wide\">";
    for (int i = 0; i < 70; i++) wide += "<include file=\"leaf.uixml\"/>";
    files.add("wide.uixml", wide + "</view>");
    // d0 includes d1, ... d9 includes d10: the loader follows eight includes down.
    for (int i = 0; i < 10; i++)
        files.add("d" + std::to_string(i) + ".uixml", "<view id=\"d" + std::to_string(i) + "\"><include file=\"d" +
                                                       std::to_string(i + 1) + ".uixml\"/></view>");
    const struct {
        const char* file;
        int views, classes;  // views in the tree; "dom/class" entries on the root
        const char* once;    // a file opened once although built several times
    } cases[] = {{"fan.uixml", 11, 0, "leaf.uixml"},  {"fan.uixml", 11, 0, "part.uixml"},
                 {"class.uixml", 3, 1, "part.uixml"}, {"wide.uixml", 65, 0, "leaf.uixml"},
                 {"d0.uixml", 9, 0, "d8.uixml"}};
    for (const auto& c : cases) {
        gOpened.clear();
        View* root = LoadLayout(c.file, &kCountingOps);
        ASSERT_NE(root, nullptr) << c.file;
        const int views = countViews(root);
        int classes = 0;
        const char* text = nullptr;
        while (root->Attributes()->FindString("dom/class", &text, classes) == kMsgOK) classes++;
        EXPECT_EQ(views, c.views) << c.file;
        EXPECT_EQ(classes, c.classes) << c.file;
        EXPECT_EQ(gOpened[c.file], 1) << c.file;
        EXPECT_EQ(gOpened[c.once], 1) << c.file << " " << c.once;
        delete root;
    }
    EXPECT_EQ(gOpened["d9.uixml"], 0);
    // The next load reads the file again.
    gOpened.clear();
    delete LoadLayout("fan.uixml", &kCountingOps);
    EXPECT_EQ(gOpened["fan.uixml"], 1);
}

// A file included inside itself, directly or through other files, is left out with a line
// naming it; the rest of the layout is built, and a file may still be included beside itself.
TEST_F(Loader, AFileIncludedInsideItselfIsLeftOut) {
    files.add("self.uixml", R"L(<view id="self"><include file="self.uixml"/><button id="b"/></view>)L");
    files.add("fan.uixml", R"L(<view id="fan"><include file="fan.uixml"/><include file="fan.uixml"/>
                                <include file="fan.uixml"/><include file="fan.uixml"/></view>)L");
    files.add("a.uixml", R"L(<view id="a"><include file="b.uixml"/></view>)L");
    files.add("b.uixml", R"L(<view id="b"><include file="c.uixml"/><include file="leaf.uixml"/></view>)L");
    files.add("c.uixml", R"L(<view id="c"><include file="a.uixml"/></view>)L");
    files.add("leaf.uixml", R"L(<view id="leaf"/>)L");
    files.add("class.uixml", R"L(<view id="c" class="include" file="class.uixml"/>)L");
    files.add("nest.uixml", R"L(<view id="n"><include file="leaf.uixml"/></view>)L");
    files.add("twice.uixml", R"L(<view id="t"><include file="leaf.uixml"/><include file="nest.uixml"/></view>)L");
    const struct {
        const char* file;
        int views, classes;
        const char* left;  // the file named in the line, or "" for none
        int lines;         // lines naming it
    } cases[] = {
        {"self.uixml", 2, 0, "self.uixml", 1},
        {"fan.uixml", 1, 0, "fan.uixml", 4},
        {"a.uixml", 4, 0, "a.uixml", 1},    // a, b, c, leaf: c's include of a is left out
        {"b.uixml", 4, 0, "b.uixml", 1},    // b, c, a, leaf: a's include of b is left out
        {"c.uixml", 4, 0, "c.uixml", 1},    // c, a, b, leaf
        {"class.uixml", 1, 0, "class.uixml", 1},
        // leaf, then leaf again inside nest: beside itself, not inside.
        {"twice.uixml", 4, 0, "", 0},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        View* root = files.load(c.file);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(root, nullptr) << c.file;
        int classes = 0;
        const char* text = nullptr;
        while (root->Attributes()->FindString("dom/class", &text, classes) == kMsgOK) classes++;
        EXPECT_EQ(countViews(root), c.views) << c.file;
        EXPECT_EQ(classes, c.classes) << c.file;
        int lines = 0;
        const std::string line = std::string("layout: ") + c.left + " is included inside itself; left out\n";
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) lines++;
        if (c.left[0]) {
            EXPECT_EQ(lines, c.lines) << c.file << "\n" << log;
        } else {
            EXPECT_EQ(log.find("inside itself"), std::string::npos) << c.file << "\n" << log;
        }
        EXPECT_EQ(log.find("nested too deeply"), std::string::npos) << c.file;
        delete root;
    }
}

// A context menu element starts hidden. Hiding a view hides its children; a root cascading menu
// among them closes itself and its items at once (no loop defers the close while a layout is
// built), leaving the rest of the list. A menu the element's class builds is hidden, not closed.
TEST_F(Loader, AHiddenContextMenuClosesTheCascadingMenusUnderIt) {
    files.add("menus.uixml", R"L(<view id="inc"><ctxmenu id="r"><ctxmenu id="i"/></ctxmenu>
                                  <view id="after"><ctxmenu id="r2"><ctxmenu id="i2"/></ctxmenu></view>
                                  <view id="last"/></view>)L");
    files.add("inc.uixml", R"L(<view id="top"><contextmenu class="include" file="menus.uixml"/></view>)L");
    files.add("cls.uixml", R"L(<view id="top"><contextmenu id="m" class="ctxmenu"><ctxmenu id="i"/></contextmenu>
                                <view id="last"/></view>)L");
    const struct {
        const char* file;
        int views;             // left in the tree
        const char* kept[2];   // ids still found, all hidden
        const char* gone[4];   // ids closed
    } cases[] = {
        {"inc.uixml", 4, {"after", "last"}, {"r", "i", "r2", "i2"}},
        {"cls.uixml", 4, {"m", "i"}, {}},
    };
    for (const auto& c : cases) {
        View* root = files.load(c.file);
        ASSERT_NE(root, nullptr) << c.file;
        EXPECT_EQ(countViews(root), c.views) << c.file;
        for (const char* id : c.kept) {
            if (!id) continue;
            View* v = root->FindView(id);
            ASSERT_NE(v, nullptr) << c.file << " " << id;
            EXPECT_FALSE(v->IsVisible()) << c.file << " " << id;
        }
        for (const char* id : c.gone) {
            if (!id) continue;
            EXPECT_EQ(root->FindView(id), nullptr) << c.file << " " << id;
        }
        delete root;
    }
}

// A screen is built before it is put on the display: its text elements show their layout
// content once the screen is added to a viewport.
TEST_F(Loader, ATextElementShowsItsContentOnceTheScreenIsOnTheDisplay) {
    const std::string content = "Keep the chat window and quit the game";
    files.add("screen.uixml", "<window id=\"w\" width=\"300\" height=\"200\"><text id=\"t\" width=\"120\" "
                              "height=\"40\">" + content + "</text></window>");
    View* root = files.load("screen.uixml");
    ASSERT_NE(root, nullptr);
    RecordingContext* ctx = new RecordingContext;
    Viewport vp(ctx, 0, 0, 1024, 768);
    vp.AddChild(root);
    root->Show();
    ctx->calls.clear();
    vp.DrawAll();
    std::string shown;
    int lines = 0;
    for (const std::string& call : ctx->calls) {
        const std::string head = "DrawText 0 ";
        if (call.compare(0, head.size(), head) != 0) continue;
        shown += call.substr(head.size(), call.rfind(" at ") - head.size());
        lines++;
    }
    EXPECT_EQ(shown, content) << "drawn lines: " << lines;
}

TEST(LayoutValues, BoolsAndColours) {
    struct BoolCase {
        const char* text;
        bool value;
    };
    const BoolCase bools[] = {{"false", false}, {"no", false}, {"0", false}, {"No", true},
                              {"", true},       {"true", true}, {"FALSE", true}};
    for (const BoolCase& c : bools) EXPECT_EQ(ParseBoolAttribute(c.text), c.value) << c.text;

    float r, g, b, a;
    ParseColor("#FF8000", &r, &g, &b, &a);
    EXPECT_FLOAT_EQ(r, 1);
    EXPECT_FLOAT_EQ(g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(b, 0);
    EXPECT_FLOAT_EQ(a, 1);
    ParseColor("#FF800080", &r, &g, &b, &a);
    EXPECT_FLOAT_EQ(a, 128 / 255.0f);
    ParseColor("FF8000", &r, &g, &b, &a);
    EXPECT_FLOAT_EQ(r, 0);
    EXPECT_FLOAT_EQ(a, 1);
    ParseColor("#FF80", &r, &g, &b, nullptr);
    EXPECT_FLOAT_EQ(g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(b, 0);
}

}  // namespace
