// Element script objects, their natives and properties, the update periodical and the script
// filter.
#include "kaui/src/ElementDOM.h"

#include <strings.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "kaui/src/CSSViewDrawer.h"
#include "kaui/src/ContextMenu.h"
#include "kaui/src/Control.h"
#include "kaui/src/FileAccess.h"
#include "kaui/src/Layout.h"
#include "kaui/src/ListView.h"
#include "kaui/src/Panel.h"
#include "kaui/src/TabView.h"
#include "kaui/src/TextView.h"
#include "kaui/src/View.h"
#include "kaui/src/Viewport.h"

namespace kaui {
namespace DOM {

using js::jsval;

namespace {

// Both tables outlive every element: elements may still be released while the process ends.
std::map<std::string, ElementFactory>& Classes() {
    static auto* classes = new std::map<std::string, ElementFactory>;
    return *classes;
}

// Elements alive now: a posted 'DMRN' names its element by address, and the element may be gone
// by the time the message is delivered.
std::set<const ElementDOM*>& LiveElements() {
    static auto* live = new std::set<const ElementDOM*>;
    return *live;
}

// The double-click window of the script filter, in loop time units.
constexpr uint32_t kDoubleClickTime = 499;
// How far findparent climbs.
constexpr int kMaxParentWalk = 50;

// These are the event names AddEvent accepts. It compares them without regard to case and stores
// the script under the spelling given here, because the handlers look their keys up in exactly
// this form. A new event needs an entry here as well as a caller that runs its key.
const char* const kEventKeys[] = {
    "dom/onclick",      "dom/onload",       "dom/onunload",   "dom/ondrag",      "dom/onshow",
    "dom/onhide",       "dom/onupdate",     "dom/onenter",    "dom/onmouseenter", "dom/onmouseexit",
    "dom/onmouseover",  "dom/onselect",     "dom/ondblclick", "dom/ondblselect", "dom/onmousedown",
    "dom/onrightclick", "dom/ontab",
};

// A null text becomes an empty script string, so scripts reading a label or text get a string in
// either case.
jsval wideValue(const wchar_t* text) { return js::NewWString(text ? text : L""); }

// The result starts at 0, so a value whose conversion writes nothing counts as 0 instead of
// leaving an undefined number.
double toNumber(jsval v) {
    double d = 0;
    js::ToNumber(v, &d);
    return d;
}

// Like toNumber, this falls back to 0 when the conversion writes nothing. Row, tab and child
// indexes all come through here, so such an argument means index 0.
int32_t toInt(jsval v) {
    int32_t i = 0;
    js::ToInt32(v, &i);
    return i;
}

// The first text of an attribute key, or null.
const char* firstScript(View* view, const char* key) {
    const char* text = nullptr;
    // A null view is accepted and gives null. Only index 0 is read, so a second script under the
    // same key is not seen by callers of this function.
    if (!view || view->Attributes()->FindString(key, &text, 0) != kMsgOK) return nullptr;
    return text;
}

}  // namespace

// Lives in the view's user data beside the element: keeps the element's script object rooted
// for the view's life and tells the element when the view is gone.
class ElementAnchor : public Referenced {
public:
    // The anchor holds the element twice: the reference keeps the C++ object alive, the root keeps
    // its script object from being collected. Without the root, a script object that no script
    // mentions could be collected while its view still uses it.
    explicit ElementAnchor(ElementDOM* element) : element_(element), root_(element->Val()) {}
    // Runs when the view drops its user data. The view pointer is cleared before ViewGone is
    // called, so that hook already finds an element without a view. The element itself may live on
    // if others still refer to it. From then on GetProperty yields null for it and SetProperty
    // does nothing.
    ~ElementAnchor() override {
        if (element_.get()) {
            element_->view_ = nullptr;
            // The periodical belongs to the element and may outlast the view, so it must forget
            // its own view pointer too. Execute checks that pointer before each run.
            if (element_->update_) element_->update_->ForgetView();
            element_->ViewGone();
        }
    }

private:
    ref_ptr<ElementDOM> element_;
    js::jsval_root root_;
};

// ---- class tables -------------------------------------------------------------------------------

namespace {

js::Class kElementClass = {"element"};

// These ids link kProperties to the switches in GetProperty and SetProperty. The last four must
// stay consecutive and in this order, because GetProperty uses the distance from kTabX as an array
// index.
enum {
    kWindow = 0, kChecked, kEnabled, kValue, kLeft, kRight, kBottom, kTop, kWidth, kHeight,
    kX, kY, kSrc, kDocument, kSelectedItem, kLabel, kName, kSelectedData, kVisible, kId,
    kText, kFocused, kSelectedRow, kParent, kLength, kScreenX, kScreenY, kSelectedIndex,
    kScrollX, kScrollY, kAcceptsFocus, kMaxWidth, kMaxHeight, kShadowX, kShadowY,
    kAcceptsMouse, kModal, kTabX, kTabY, kTabW, kTabH,
};

// Entries marked P can be written by scripts. Those marked R are also read-only, and SetProperty
// has no case for them.
constexpr unsigned P = js::PROP_PERMANENT;
constexpr unsigned R = js::PROP_PERMANENT | js::PROP_READONLY;

// The entry with the null name ends the table, so new properties go before it.
const js::PropertySpec kProperties[] = {
    {"window", kWindow, R},          {"checked", kChecked, P},     {"enabled", kEnabled, P},
    {"value", kValue, P},            {"left", kLeft, P},           {"right", kRight, P},
    {"bottom", kBottom, P},          {"top", kTop, P},             {"width", kWidth, P},
    {"height", kHeight, P},          {"x", kX, P},                 {"y", kY, P},
    {"src", kSrc, P},                {"document", kDocument, R},   {"selecteditem", kSelectedItem, P},
    {"label", kLabel, P},            {"name", kName, P},           {"selecteddata", kSelectedData, R},
    {"visible", kVisible, P},        {"id", kId, P},               {"text", kText, P},
    {"focused", kFocused, P},        {"selectedrow", kSelectedRow, R}, {"parent", kParent, P},
    {"length", kLength, R},          {"screenx", kScreenX, P},     {"screeny", kScreenY, P},
    {"selectedindex", kSelectedIndex, R}, {"scrollx", kScrollX, P}, {"scrolly", kScrollY, P},
    {"acceptsfocus", kAcceptsFocus, P}, {"maxwidth", kMaxWidth, P}, {"maxheight", kMaxHeight, P},
    {"shadowx", kShadowX, P},        {"shadowy", kShadowY, P},     {"acceptsmouse", kAcceptsMouse, P},
    {"modal", kModal, P},            {"tabx", kTabX, R},           {"taby", kTabY, R},
    {"tabw", kTabW, R},              {"tabh", kTabH, R},           {nullptr, 0, 0},
};

// Gives script null both for a null view and for a view that has no element yet, so callers can
// pass the result of a lookup straight in.
jsval elementValue(View* view) {
    ElementDOM* e = ElementOf(view);
    return e ? e->Val() : js::NullValue();
}

// Null when the view is null, has no active drawer, or is drawn by something other than a style
// drawer. The shadow properties then read as 0 and ignore writes.
CSSViewDrawer* styleDrawer(View* v) {
    return v && v->HasActiveDrawer() ? dynamic_cast<CSSViewDrawer*>(v->Drawer()) : nullptr;
}

// The tab record belongs to the tab view, so it is found through the parent: only a direct child
// of a TabView has one, and any other view gives null.
TabView::Tab* parentTab(View* v) {
    TabView* tabs = v ? dynamic_cast<TabView*>(v->Parent()) : nullptr;
    return tabs ? tabs->FindTab(v) : nullptr;
}

// Loads markup given by a script through the in-memory file table; the new root or null.
View* loadMarkup(const char* name, const std::string& markup) {
    // The name is registered only while the layout loads. Callers run the new views' scripts after
    // this returns, so a script that itself calls addview finds the same name free again.
    RegisterMemoryFile(name, markup.data(), int32_t(markup.size()));
    View* root = LoadLayout(name, &MemoryFileOps);
    UnregisterMemoryFile(name);
    return root;
}

// ---- natives ------------------------------------------------------------------------------------

ElementDOM* self(js::Args& a) { return a.This<ElementDOM>(); }

// Null covers both a missing element and an element whose view is gone. A dynamic_cast of null is
// null again, so natives that need a certain kind of view can cast this result and test just once.
View* selfView(js::Args& a) {
    ElementDOM* e = self(a);
    return e ? e->GetView() : nullptr;
}

bool nClose(js::Args& a) {
    View* v = selfView(a);
    if (!v) return false;
    v->Close();
    a.SetResult(js::BoolValue(true));
    return true;
}

// If nothing is found, or the view found has no element, the call still returns true and simply
// sets no result. This differs from findparent, which returns false in that case.
bool nFindView(js::Args& a) {
    View* v = selfView(a);
    if (!v || a.Count() < 1) return false;
    const std::string name = js::ToUTF8(a.Arg(0));
    if (View* found = v->FindView(name.c_str()))
        if (ElementDOM* e = ElementOf(found)) a.SetResult(e->Val());
    return true;
}

// Takes a row in one of three forms: text starting with '<' is loaded as markup, other non-object
// values become a single caption, and an array becomes one caption per element. Any other object
// adds no row. The optional second argument is data kept with the row, and the third says whether
// it can be selected, which is the default.
bool nAddRow(js::Args& a) {
    ElementDOM* e = self(a);
    ListView* list = e ? dynamic_cast<ListView*>(e->GetView()) : nullptr;
    if (!list || a.Count() < 1) return false;
    const jsval row = a.Arg(0);
    View* rowView = nullptr;
    GraphicsContext* gc = list->GetGraphicsContext();
    // Without a graphics context there is no font to measure, and the captions get height 0.
    const float fh = gc ? gc->FontHeight(unsigned(list->Font())) : 0;
    float tr, tg, tb, ta;
    list->GetTextColor(&tr, &tg, &tb, &ta);
    // Makes a caption one font line high in the list's own text colour, so rows built from plain
    // values match the list.
    auto caption = [&](const jsval& v, float width) {
        Caption* c = new Caption;
        c->SetValue(Scalar(js::ToWString(v)));
        c->ResizeTo(width, fh);
        c->SetTextColor(tr, tg, tb, ta);
        return c;
    };
    if (!js::IsObject(row)) {
        const std::string text = js::ToUTF8(row);
        // The first character alone decides, so plain text starting with '<' is treated as markup
        // too. The emptiness test must come before the character is looked at.
        if (!text.empty() && text[0] == '<') {
            rowView = loadMarkup("listview.addrow", text);
            // Markup that does not load adds no row, yet the call still reports true.
            if (!rowView) {
                a.SetResult(js::BoolValue(true));
                return true;
            }
        } else {
            rowView = caption(row, list->Width());
        }
    } else if (js::IsArrayValue(row)) {
        // A row has at most 64 columns: a script's huge array makes no more views.
        const unsigned n = std::min(js::ArrayValueLength(row), 64u);
        // The list's width is shared equally: three elements in a list 300 wide give columns of
        // 100 at x 0, 100 and 200. An empty array gives n = 0, where the test avoids a division by
        // zero and the row ends up with width 0.
        const float column = n ? list->Width() / float(n) : 0;
        rowView = new View;
        for (unsigned i = 0; i < n; i++) {
            Caption* c = caption(js::ArrayValueElement(row, i), column);
            c->MoveTo(float(i) * column, 0);
            rowView->AddChild(c);
        }
        rowView->ResizeTo(float(n) * column, fh);
    } else {
        return true;
    }
    // Null tells the list that the row carries no data. The selecteddata property hands this value
    // back while the row is selected.
    js::jsvalRef* data = a.Count() >= 2 ? new js::jsvalRef(a.Arg(1)) : nullptr;
    const bool selectable = a.Count() >= 3 ? js::ToBoolean(a.Arg(2)) : true;
    // The row is given to the list before its elements are made and its scripts run, so that those
    // scripts find it in its place.
    list->AddRow(rowView, data, selectable);
    InitElement(rowView, e);
    RunScripts(rowView);
    a.SetResult(elementValue(rowView));
    return true;
}

bool nClearRows(js::Args& a) {
    ListView* list = dynamic_cast<ListView*>(selfView(a));
    if (!list) return false;
    list->ClearRows();
    return true;
}

bool nGetStyleProperty(js::Args& a) {
    View* v = selfView(a);
    CSSViewDrawer* d = v ? dynamic_cast<CSSViewDrawer*>(v->Drawer()) : nullptr;
    if (!d || a.Count() < 1) {
        a.SetResult(js::NullValue());
        return false;
    }
    const std::string name = js::ToUTF8(a.Arg(0));
    a.SetResult(js::NewUTF8String(d->GetStyleProperty(name.c_str())));
    return true;
}

bool nSetStyleProperty(js::Args& a) {
    View* v = selfView(a);
    if (!v || a.Count() < 2) return false;
    const std::string name = js::ToUTF8(a.Arg(0)), value = js::ToUTF8(a.Arg(1));
    // Without a third argument the property is set with recursive false.
    const bool recursive = a.Count() >= 3 ? js::ToBoolean(a.Arg(2)) : false;
    v->SetStyleProperty(name.c_str(), value.c_str(), recursive);
    return true;
}

// Climbs from the direct parent and returns the first ancestor whose name matches exactly and
// which has an element. With the limit of 50 it looks at the 50 nearest ancestors and no further.
// Returns false if none matches.
bool nFindParent(js::Args& a) {
    View* v = selfView(a);
    if (!v || a.Count() < 1) return false;
    const std::string name = js::ToUTF8(a.Arg(0));
    int steps = 0;
    for (View* p = v->Parent(); p && steps < kMaxParentWalk; p = p->Parent(), steps++) {
        ElementDOM* e = ElementOf(p);
        if (e && name == p->Name()) {
            a.SetResult(e->Val());
            return true;
        }
    }
    return false;
}

bool nScrollBy(js::Args& a) {
    View* v = selfView(a);
    if (!v || a.Count() < 1) return false;
    v->MouseScroll(0, 0, toInt(a.Arg(0)));
    return true;
}

bool nScrollToRow(js::Args& a) {
    ListView* list = dynamic_cast<ListView*>(selfView(a));
    if (!list || a.Count() < 1) return false;
    list->ScrollToRow(toInt(a.Arg(0)));
    return true;
}

// Builds markup under this element's view; the new root or null.
View* addMarkup(ElementDOM* e, const char* fileName, const std::string& markup) {
    // The caller must have checked that the element still has a view, since the pointer is used
    // here without a test.
    View* v = e->GetView();
    View* root = loadMarkup(fileName, markup);
    if (!root) return nullptr;
    // The views join the tree first, so onload scripts and control targets find the loop.
    v->AddChild(root);
    // The element that made the call is passed on as the document of all the new elements.
    InitElement(root, e);
    RunScripts(root);
    return root;
}

bool nAddView(js::Args& a) {
    ElementDOM* e = self(a);
    if (!e || !e->GetView() || a.Count() < 1) return false;
    View* root = addMarkup(e, "elementdom.addview", js::ToUTF8(a.Arg(0)));
    if (!root) {
        a.SetResult(js::NullValue());
        return true;
    }
    // The new view is shown only after its elements exist and its inline scripts have run, so
    // those scripts can still change it first.
    root->Show();
    a.SetResult(elementValue(root));
    return true;
}

bool nSetTip(js::Args& a) {
    View* v = selfView(a);
    if (!v || a.Count() < 1) return false;
    v->SetTip(js::ToWString(a.Arg(0)));
    return true;
}

bool nDelView(js::Args& a) {
    View* v = selfView(a);
    if (!v || a.Count() < 1) return false;
    const std::string name = js::ToUTF8(a.Arg(0));
    // A name that matches nothing is not an error: the result is true whether or not a view was
    // closed.
    if (View* found = v->FindView(name.c_str())) found->Close();
    a.SetResult(js::BoolValue(true));
    return true;
}

bool nScrollTo(js::Args& a) {
    View* v = selfView(a);
    if (!v || a.Count() < 1) return false;
    // Only the vertical position changes. The current horizontal one is passed back in because
    // ScrollTo takes both.
    v->ScrollTo(v->ScrollX(), float(toNumber(a.Arg(0))));
    return true;
}

bool nShowTab(js::Args& a) {
    View* v = selfView(a);
    if (!v || a.Count() < 2) return false;
    // Works when called on the tab view itself and also on one of its pages, in which case the
    // parent is used. If neither is a tab view, or the index names no tab, nothing changes and the
    // call still returns true.
    TabView* tabs = dynamic_cast<TabView*>(v);
    if (!tabs) tabs = dynamic_cast<TabView*>(v->Parent());
    if (!tabs) return true;
    const int32_t index = toInt(a.Arg(0));
    if (TabView::Tab* t = tabs->TabAt(index)) t->visible = js::ToBoolean(a.Arg(1));
    return true;
}

bool nResizeToText(js::Args& a) {
    TextView* t = dynamic_cast<TextView*>(selfView(a));
    if (!t) return false;
    t->ResizeToText();
    return true;
}

bool nIsSelectable(js::Args& a) {
    ListView* list = dynamic_cast<ListView*>(selfView(a));
    if (!list || a.Count() < 1) return false;
    a.SetResult(js::BoolValue(list->IsSelectable(toInt(a.Arg(0)))));
    return true;
}

// A menu's items wait in its list until the menu has joined a tree, so the element set-up of the
// menu's markup never reached them: once adopted they get their element objects and scripts,
// which lets scripts find them and their handlers run.
void initMenuItems(const CtxMenu* menu, ElementDOM* document) {
    // A menu without an item list ends the recursion.
    if (!menu->Items()) return;
    for (CtxMenu* item : *menu->Items()) {
        // Items that already have an element are skipped, so their scripts do not run a second
        // time. The recursion below still goes into them, because their own submenus may hold new
        // items.
        if (!ElementOf(item)) {
            InitElement(item, document);
            RunScripts(item);
        }
        initMenuItems(item, document);
    }
}

bool nAddMenu(js::Args& a) {
    ElementDOM* e = self(a);
    if (!e || !e->GetView() || a.Count() < 1) return false;
    View* root = addMarkup(e, "ctxmenu.addmenu", js::ToUTF8(a.Arg(0)));
    if (!root) {
        a.SetResult(js::NullValue());
        return true;
    }
    if (CtxMenu* menu = dynamic_cast<CtxMenu*>(root)) {
        // The items must be adopted before initMenuItems runs, so that their elements are made and
        // their scripts run with the items already in the tree.
        menu->AdoptItems();
        initMenuItems(menu, e);
        // The value is held in a reference object in the menu's user data, where GetProperty finds
        // it under the same key and returns it as selecteddata.
        if (a.Count() == 2) root->SetUserData("menudom", new js::jsvalRef(a.Arg(1)));
    }
    a.SetResult(elementValue(root));
    return true;
}

bool nAddEvent(js::Args& a) {
    ElementDOM* e = self(a);
    if (!e || a.Count() < 2) return false;
    const std::string event = js::ToUTF8(a.Arg(0)), script = js::ToUTF8(a.Arg(1));
    a.SetResult(js::BoolValue(e->AddEvent(event.c_str(), script.c_str())));
    return true;
}

bool nAddCommand(js::Args& a) {
    ConsoleView* console = dynamic_cast<ConsoleView*>(selfView(a));
    if (!console) return false;
    console->ExecuteCommand(js::ToWString(a.Arg(0)));
    return true;
}

// An index without a child gives null as the result, not a failed call.
bool nGetChild(js::Args& a) {
    View* v = selfView(a);
    if (!v || a.Count() < 1) return false;
    View* child = v->ChildAt(toInt(a.Arg(0)));
    a.SetResult(child ? elementValue(child) : js::NullValue());
    return true;
}

bool nResizeToAspect(js::Args& a) {
    View* v = selfView(a);
    if (!v || a.Count() < 1) return false;
    v->ResizeToAspect(toInt(a.Arg(0)));
    return true;
}

bool nSnapshot(js::Args& a) {
    MirrorView* m = dynamic_cast<MirrorView*>(selfView(a));
    if (!m || a.Count() < 4) return false;
    m->SetSource(float(toNumber(a.Arg(0))), float(toNumber(a.Arg(1))), float(toNumber(a.Arg(2))),
                 float(toNumber(a.Arg(3))));
    return true;
}

// The number is the declared argument count, not the minimum. Scripts may pass fewer, so natives
// check Count themselves: addrow declares 3 but needs only 1, and setstyleproperty declares 3 but
// needs 2. The null entry ends the table.
const js::FunctionSpec kFunctions[] = {
    {"close", nClose, 0, 0},
    {"findview", nFindView, 1, 0},
    {"addrow", nAddRow, 3, 0},
    {"clearrows", nClearRows, 0, 0},
    {"getstyleproperty", nGetStyleProperty, 1, 0},
    {"setstyleproperty", nSetStyleProperty, 3, 0},
    {"findparent", nFindParent, 1, 0},
    {"scrollby", nScrollBy, 1, 0},
    {"scrolltorow", nScrollToRow, 1, 0},
    {"addview", nAddView, 1, 0},
    {"settip", nSetTip, 1, 0},
    {"delview", nDelView, 1, 0},
    {"scrollto", nScrollTo, 1, 0},
    {"showtab", nShowTab, 2, 0},
    {"resizetotext", nResizeToText, 0, 0},
    {"isselectable", nIsSelectable, 1, 0},
    {"addmenu", nAddMenu, 2, 0},
    {"addevent", nAddEvent, 2, 0},
    {"addcommand", nAddCommand, 1, 0},
    {"getchild", nGetChild, 1, 0},
    {"resizetoaspect", nResizeToAspect, 1, 0},
    {"snapshot", nSnapshot, 4, 0},
    {nullptr, nullptr, 0, 0},
};

}  // namespace

// ---- the element --------------------------------------------------------------------------------

const js::Class* ElementDOM::ElementClass() { return &kElementClass; }
const js::FunctionSpec* ElementDOM::Functions() { return kFunctions; }
const js::PropertySpec* ElementDOM::Properties() { return kProperties; }

// An element made with a view attaches itself to that view, so code that creates one, such as
// InitElement, need not store the pointer. An element without a view stops after registering
// itself, and its creator must keep it alive.
ElementDOM::ElementDOM(View* view, ElementDOM* document, const js::Class* clasp)
    : js::Object(clasp ? clasp : &kElementClass, document, kFunctions, kProperties),
      view_(view),
      document_(document),
      update_(nullptr),
      imageSource_(nullptr) {
    // This comes before the test for a view, so that elements without one also count as alive when
    // a posted script names them.
    LiveElements().insert(this);
    if (!view_) return;
    // The "dom" entry is what ElementOf looks up. The anchor entry beside it roots the script
    // object and reports the end of the view.
    view_->SetUserData("dom", this);
    view_->SetUserData("dom/anchor", new ElementAnchor(this));
    // A control announces its own activation by sending a message. Its click and enter scripts are
    // therefore packed into a script message, which ScriptFilter runs when it arrives.
    if (Control* control = dynamic_cast<Control*>(view_)) {
        Message* attrs = view_->Attributes();
        Message run(kMsgDomRun);
        bool any = false;
        for (const char* key : {"dom/onclick", "dom/onenter"}) {
            const char* text = nullptr;
            if (attrs->FindString(key, &text, 0) == kMsgOK && text) {
                run.AddString("dom/script", text);
                any = true;
            }
        }
        // A control with neither script keeps whatever message and target it already had.
        if (any) {
            // The pointer must be added as an ElementDOM*, because the filter casts the untyped
            // address straight back to that type and looks it up among the live elements.
            run.AddPointer("dom/object", this);
            control->SetMessage(&run);
            // The target can be set only if the view already belongs to a loop, which is why views
            // must join their tree before their elements are made.
            if (MessageLoop* loop = view_->Looper()) control->SetTarget(loop);
        }
    }
}

ElementDOM::~ElementDOM() {
    // Once the address is removed, script messages still queued for this element are dropped by
    // the filter instead of being run on a deleted object.
    LiveElements().erase(this);
    delete update_;
    delete imageSource_;
}

// Null for a null view, for a view without an element, and for a "dom" entry of another type. Much
// of this code relies on that instead of testing the view itself.
ElementDOM* ElementOf(const View* view) {
    return view ? dynamic_cast<ElementDOM*>(view->GetUserData("dom")) : nullptr;
}

// Returns false without evaluating anything if there is no text or the script object is missing.
bool ElementDOM::Run(const char* text) {
    if (!text || !HasScriptObject()) return false;
    return Evaluate(text);
}

bool ElementDOM::AddEvent(const char* event, const char* script) {
    if (!view_ || !event || !script || !*script) return false;
    const std::string key = std::string("dom/") + event;
    const char* canonical = nullptr;
    for (const char* k : kEventKeys)
        if (!strcasecmp(k, key.c_str())) canonical = k;
    if (!canonical) return false;
    Message* attrs = view_->Attributes();
    attrs->AddString(canonical, script);
    // An update script needs a timer as well as an attribute. An element that already has a
    // periodical gets the new text put into it, so that two of them never run for one element.
    if (!std::strcmp(canonical, "dom/onupdate")) {
        if (update_)
            update_->SetText(script);
        else
            update_ = new OnUpdatePeriodical(view_, this, script);
    }
    // Handlers run just the first text stored under a key, so adding a script does not replace an
    // earlier one. The result compares that first text with the new script and is false when
    // another one stands in front.
    const char* first = nullptr;
    return attrs->FindString(key.c_str(), &first, 0) == kMsgOK && first && !std::strcmp(first, script);
}

// Once the view is gone, every property reads as null and the call still succeeds. Cases that do
// not apply to the view, such as length on something other than a list, leave the passed value as
// it was.
bool ElementDOM::GetProperty(int id, jsval* vp) {
    View* v = view_;
    if (!v) {
        *vp = js::NullValue();
        return true;
    }
    ListView* list = dynamic_cast<ListView*>(v);
    switch (id) {
        case kWindow:
        case kDocument: *vp = Document()->Val(); break;
        // Both names read the view's value as an integer, so a script gets a number here and not a
        // boolean.
        case kChecked:
        case kSelectedItem: *vp = js::NumberValue(v->GetValue().AsLong()); break;
        case kEnabled: *vp = js::NumberValue(v->Enabled() ? 1 : 0); break;
        case kValue: *vp = js::NumberValue(v->GetValue().AsDouble()); break;
        case kLeft: *vp = js::NumberValue(v->X()); break;
        case kRight: *vp = js::NumberValue(v->X() + v->Width()); break;
        // The vertical axis points up: bottom is the view's y and top is y plus height. With y 20
        // and height 50, bottom is 20 and top is 70.
        case kBottom: *vp = js::NumberValue(v->Y()); break;
        case kTop: *vp = js::NumberValue(v->Y() + v->Height()); break;
        case kWidth: *vp = js::NumberValue(v->Width()); break;
        case kHeight: *vp = js::NumberValue(v->Height()); break;
        case kX: *vp = js::NumberValue(v->X()); break;
        case kY: *vp = js::NumberValue(v->Y()); break;
        case kSrc:
            if (imageSource_) *vp = js::NewUTF8String(imageSource_->c_str());
            break;
        case kLabel:
            if (Control* c = dynamic_cast<Control*>(v))
                *vp = wideValue(c->Label().ToWString());
            else
                *vp = wideValue(v->GetValue().ToWString());
            break;
        case kName:
        case kId: *vp = js::NewUTF8String(v->Name()); break;
        case kSelectedData: {
            *vp = js::NullValue();
            if (list) {
                // A list's value is the index of its selected row. A negative value means there is
                // no selection, and must be caught before it is turned into an unsigned index.
                const int32_t i = list->GetValue().AsLong();
                js::jsvalRef* d = i >= 0 ? list->RowData(uint32_t(i)) : nullptr;
                if (d) *vp = d->get();
            } else if (dynamic_cast<CtxMenu*>(v)) {
                if (js::jsvalRef* d = dynamic_cast<js::jsvalRef*>(v->GetUserData("menudom"))) *vp = d->get();
            }
            break;
        }
        case kVisible: *vp = js::BoolValue(v->IsVisible()); break;
        case kText:
            if (TextView* t = dynamic_cast<TextView*>(v))
                *vp = wideValue(t->GetText());
            else
                *vp = wideValue(v->GetValue().ToWString());
            break;
        case kFocused: *vp = js::BoolValue(v->HasFocus()); break;
        case kSelectedRow: *vp = list ? elementValue(list->SelectedRow()) : js::NullValue(); break;
        case kParent: *vp = elementValue(v->Parent()); break;
        case kLength:
            if (list) *vp = js::NumberValue(list->CountRows());
            break;
        case kScreenX:
        case kScreenY: {
            float x = 0, y = 0;
            // Converts the view's own origin (0, 0), so the result is where its left or bottom
            // edge lies in the viewport.
            v->ConvertToViewport(&x, &y);
            *vp = js::NumberValue(id == kScreenX ? x : y);
            break;
        }
        case kSelectedIndex:
            if (list) *vp = js::NumberValue(list->SelectedIndex());
            break;
        case kScrollX: *vp = js::NumberValue(list ? list->ScrollX() : 0); break;
        case kScrollY: *vp = js::NumberValue(list ? list->ScrollY() : 0); break;
        case kAcceptsFocus: *vp = js::BoolValue(v->AcceptsFocus()); break;
        case kMaxWidth:
        case kMaxHeight: {
            float w = 0, h = 0;
            v->MaxSize(&w, &h);
            *vp = js::NumberValue(id == kMaxWidth ? w : h);
            break;
        }
        case kShadowX:
        case kShadowY: {
            CSSViewDrawer* d = styleDrawer(v);
            *vp = js::NumberValue(d ? (id == kShadowX ? d->ShadowX() : d->ShadowY()) : 0);
            break;
        }
        case kAcceptsMouse: *vp = js::BoolValue(v->AcceptsMouseClicks()); break;
        case kModal: *vp = js::BoolValue(v->IsModal()); break;
        case kTabX:
        case kTabY:
        case kTabW:
        case kTabH: {
            TabView::Tab* t = parentTab(v);
            // Ordered like the ids kTabX to kTabH: for kTabW the index is 2, which picks the
            // width. A view that is not a tab's page reads 0 for all four.
            const float values[4] = {t ? t->x : 0, t ? t->y : 0, t ? t->width : 0, t ? t->height : 0};
            *vp = js::NumberValue(values[id - kTabX]);
            break;
        }
        default: break;
    }
    return true;
}

bool ElementDOM::SetProperty(int id, jsval* vp) {
    View* v = view_;
    if (!v) return true;
    ListView* list = dynamic_cast<ListView*>(v);
    const jsval val = *vp;
    switch (id) {
        case kChecked: v->SetValue(Scalar(int32_t(toInt(val)))); break;
        // Goes through a number rather than a truth value, so the string "0" disables the view.
        // The visible property uses ToBoolean instead, for which any non-empty string counts as
        // true.
        case kEnabled: v->SetEnable(toInt(val) != 0); break;
        case kValue: v->SetValue(Scalar(toNumber(val))); break;
        case kLeft: {
            const float n = float(toNumber(val));
            // Moves the left edge and leaves the right one in place. With x 10 and width 100,
            // setting left to 30 gives width 80, so the right edge stays at 110. A value beyond
            // 110 gives width 0. The width must be worked out before SetLeft, since it needs the
            // old x.
            const float w = std::max(0.0f, v->X() + v->Width() - n);
            v->SetLeft(n);
            v->ResizeTo(w, v->Height());
            break;
        }
        case kRight: {
            const float n = float(toNumber(val));
            const float w = n - v->X();
            // A right edge left of the current x would need a negative width. The view then
            // shrinks to width 0 and moves to the new edge: with x 10, setting right to 5 gives x
            // 5 and width 0, while setting it to 50 just gives width 40.
            if (w < 0) {
                v->ResizeTo(0, v->Height());
                v->MoveTo(n, v->Y());
            } else {
                v->ResizeTo(w, v->Height());
            }
            break;
        }
        case kBottom: {
            const float n = float(toNumber(val));
            // The same as for left, on the vertical axis: the top edge stays, the height never
            // drops below 0, and it is computed while y still has its old value.
            const float h = std::max(0.0f, v->Y() + v->Height() - n);
            v->SetBottom(n);
            v->ResizeTo(v->Width(), h);
            break;
        }
        case kTop: {
            const float n = float(toNumber(val));
            const float h = n - v->Y();
            // A top below the current y collapses the view to height 0 at that position, as the
            // right edge does sideways.
            if (h < 0) {
                v->ResizeTo(v->Width(), 0);
                v->MoveTo(v->X(), n);
            } else {
                v->ResizeTo(v->Width(), h);
            }
            break;
        }
        case kWidth: v->ResizeTo(float(toNumber(val)), v->Height()); break;
        case kHeight: v->ResizeTo(v->Width(), float(toNumber(val))); break;
        case kX: v->MoveTo(float(toNumber(val)), v->Y()); break;
        case kY: v->MoveTo(v->X(), float(toNumber(val))); break;
        case kSrc: {
            const std::string text = js::ToUTF8(val);
            // The text is remembered for every kind of view, so that src reads back what was
            // written. A texture is loaded only for an image view, and only when a loader has been
            // set.
            if (!imageSource_) imageSource_ = new std::string;
            *imageSource_ = text;
            if (ImageView* iv = dynamic_cast<ImageView*>(v))
                if (TextureLoader loader = DOM::GetTextureLoader()) iv->SetTexture(loader(text.c_str(), false));
            break;
        }
        case kLabel:
            if (Control* c = dynamic_cast<Control*>(v))
                c->Label() = js::ToWString(val);
            else
                v->SetValue(Scalar(js::ToWString(val)));
            break;
        case kVisible:
            if (js::ToBoolean(val))
                v->Show();
            else
                v->Hide();
            break;
        case kText:
            if (TextView* t = dynamic_cast<TextView*>(v))
                t->SetText(js::ToWString(val));
            else
                v->SetValue(Scalar(js::ToWString(val)));
            break;
        case kFocused: v->MakeFocus(js::ToBoolean(val)); break;
        case kScreenX:
        case kScreenY: {
            float x = 0, y = 0;
            // The view is moved by the difference between the wanted and the present viewport
            // position, because MoveTo takes coordinates within the parent. If it appears at 300,
            // has x 40 and is sent to 320, it moves to x 60.
            v->ConvertToViewport(&x, &y);
            const float n = float(toNumber(val));
            if (id == kScreenX)
                v->MoveTo(v->X() + (n - x), v->Y());
            else
                v->MoveTo(v->X(), v->Y() + (n - y));
            break;
        }
        case kScrollX:
            if (list) list->ScrollTo(float(toNumber(val)), list->ScrollY());
            break;
        case kScrollY:
            if (list) list->ScrollTo(list->ScrollX(), float(toNumber(val)));
            break;
        case kAcceptsFocus: v->SetAcceptsFocus(js::ToBoolean(val)); break;
        case kMaxWidth:
        case kMaxHeight: {
            float w = 0, h = 0;
            // SetMaxSize takes both limits, so the present ones are read first and the one not
            // being set is passed back unchanged.
            v->MaxSize(&w, &h);
            const float n = float(toNumber(val));
            v->SetMaxSize(id == kMaxWidth ? n : w, id == kMaxHeight ? n : h);
            break;
        }
        case kShadowX:
        case kShadowY:
            if (CSSViewDrawer* d = styleDrawer(v)) {
                if (id == kShadowX)
                    d->SetShadowX(float(toNumber(val)));
                else
                    d->SetShadowY(float(toNumber(val)));
            }
            break;
        case kAcceptsMouse: v->SetAcceptsMouseClicks(js::ToBoolean(val)); break;
        case kModal: v->SetModal(js::ToBoolean(val)); break;
        default: break;
    }
    return true;
}

// ---- building the objects -----------------------------------------------------------------------

void RegisterElementClass(const char* name, ElementFactory factory) {
    // Registering a name again replaces its factory. A null factory may be stored, and InitElement
    // then treats the name as unregistered.
    if (name) Classes()[name] = factory;
}

// Gives the view and everything below it element objects, parents before children. With no
// document passed in, the first element made becomes the document of the whole subtree.
void InitElement(View* view, ElementDOM* document) {
    if (!view) return;
    ElementDOM* element = nullptr;
    const char* cls = nullptr;
    if (view->Attributes()->FindString("dom/class", &cls, 0) == kMsgOK && cls) {
        auto it = Classes().find(cls);
        if (it != Classes().end() && it->second) element = it->second(cls, view, document);
    }
    // An unknown class name, or a factory that returns null, falls back to the plain element, so
    // that the view is still given one.
    if (!element) element = new ElementDOM(view, document);
    if (!document) document = element;
    // The script is posted rather than run, because the elements of the children do not exist yet
    // at this point. A view outside any loop has nowhere to post to, and its onload script is
    // dropped.
    if (const char* onload = firstScript(view, "dom/onload")) PostScript(view->Looper(), element, onload);
    for (int32_t i = 0; i < view->CountChildren(); i++) InitElement(view->ChildAt(i), document);
    if (const char* onupdate = firstScript(view, "dom/onupdate")) {
        // The element may already have a periodical, for example one its own class created. It is
        // deleted first, so that only one keeps running.
        delete element->update_;
        element->update_ = new OnUpdatePeriodical(view, element, onupdate);
    }
}

// Runs the inline scripts of a view in stored order, then those of its children. The elements must
// already exist: a view without one has its own scripts skipped, though its children are still
// visited.
void RunScripts(View* view) {
    if (!view) return;
    if (ElementDOM* e = ElementOf(view)) {
        Message* attrs = view->Attributes();
        const char* text = nullptr;
        for (int32_t k = 0; attrs->FindString("dom/script", &text, k) == kMsgOK; k++) {
            // Reset for each script, so one without a stored flag counts as public and runs in the
            // document's scope. Private scripts run in the scope of their own element.
            bool isPrivate = false;
            attrs->FindBool("dom/script/private", &isPrivate, k);
            (isPrivate ? e : e->Document())->Run(text);
        }
    }
    for (int32_t i = 0; i < view->CountChildren(); i++) RunScripts(view->ChildAt(i));
}

void InitViewTree(View* root) {
    // Two separate passes, so that every view has its element before the first script runs and a
    // script at the root can already find views further down.
    InitElement(root, nullptr);
    RunScripts(root);
}

// Queues a script for ScriptFilter, which does the actual evaluation, so the loop needs that
// filter installed. A null element makes the script run in the global scope. Returns -1 without a
// loop or a text.
int32_t PostScript(MessageLoop* loop, ElementDOM* element, const char* text) {
    if (!loop || !text) return -1;
    Message m(kMsgDomRun);
    m.AddString("dom/script", text);
    m.AddPointer("dom/object", element);
    return loop->PostMessage(&m, loop);
}

// Runs the view's first script for this key. A null view, a missing element or a missing script
// just gives false, so callers can try any key on any view.
bool RunViewHandler(View* view, const char* key) {
    ElementDOM* e = ElementOf(view);
    const char* text = e ? firstScript(view, key) : nullptr;
    return text && e->Run(text);
}

int InstallScriptFilter(MessageLoop* loop) {
    if (!loop) return -1;
    // The filter remembers the last click for the whole loop, not for each view. That is how it
    // can tell two clicks on one view from clicks on two neighbours.
    return loop->AddFilter(new ScriptFilter);
}

// ---- update periodical ----------------------------------------------------------------------------

OnUpdatePeriodical::OnUpdatePeriodical(View* view, js::Object* element, const char* text)
    : element_(element), script_(nullptr), view_(view), text_(text ? text : "") {
    // Compiling acts as the check: a text that does not compile leaves the script null, and the
    // periodical is never started.
    if (element_) script_ = element_->Compile(text_.c_str(), "onupdate");
    if (script_) StartExecuting();
}

OnUpdatePeriodical::~OnUpdatePeriodical() { js::Object::DestroyScript(script_); }

void OnUpdatePeriodical::Execute(unsigned now) {
    // The script is skipped while the view is hidden and after ForgetView has cleared the view.
    // What runs is the stored text, with the compiled script only tested for being there.
    if (view_ && view_->IsVisible() && element_ && script_) element_->Evaluate(text_.c_str());
}

// ---- script filter --------------------------------------------------------------------------------

ScriptFilter::ScriptFilter() : MessageFilter(kAnyMessage), lastClickView_(nullptr), lastClickTime_(0) {}

// Script messages are run here and answered with true. For all other messages a matching handler
// script may run, and the answer is false.
bool ScriptFilter::Filter(Message* message, MessageHandler** target, MessageHandler** replyTo) {
    if (!message) return false;
    const uint32_t what = message->what;
    if (what == kMsgDomRun) {
        const char* text = nullptr;
        // A script message without a text is still answered with true, although nothing is run.
        if (message->FindString("dom/script", &text, 0) != kMsgOK || !text) return true;
        void* p = nullptr;
        message->FindPointer("dom/object", &p, 0);
        js::Object* scope = nullptr;
        if (p) {
            // The address is only looked up in the live set at first. It must not be followed
            // before that, since the element may have been deleted while the message was waiting.
            const ElementDOM* e = static_cast<const ElementDOM*>(p);
            if (!LiveElements().count(e)) return true;  // its view and element are gone
            scope = const_cast<ElementDOM*>(e);
        } else {
            scope = js::GetGlobal();
        }
        if (scope) scope->Evaluate(text);
        return true;
    }
    // This is null when there is no target or the target is not a view. RunViewHandler accepts
    // null, so most cases below need no test of their own.
    View* v = dynamic_cast<View*>(target ? *target : nullptr);
    int32_t n = 0;
    switch (what) {
        case kMsgClose: {
            void* p = nullptr;
            if (message->FindPointer("ui/view", &p, 0) == kMsgOK && p) {
                // Only a view that is still one of this handler's children is looked at.
                for (int32_t i = 0; v && i < v->CountChildren(); i++) {
                    View* closing = v->ChildAt(i);
                    if (closing != p) continue;
                    // The onunload script is taken from the first child of the closing view, not
                    // from the closing view itself.
                    if (closing->CountChildren() > 0) RunViewHandler(closing->ChildAt(0), "dom/onunload");
                    break;
                }
            }
            break;
        }
        case kMsgMouseDown:
            if (message->FindLong("ui/button", &n, 0) == kMsgOK) {
                // Button 0 runs onmousedown and button 1 runs onrightclick. Other buttons run no
                // script.
                if (n == 0) RunViewHandler(v, "dom/onmousedown");
                if (n == 1) RunViewHandler(v, "dom/onrightclick");
            }
            break;
        case kMsgMouseUp: {
            if (message->FindLong("ui/button", &n, 0) != kMsgOK || n != 0) break;
            MessageHandler* h = target ? *target : nullptr;
            MessageLoop* loop = h ? h->Looper() : nullptr;
            const uint32_t t = loop ? loop->CurrentTime() : 0;
            // Two releases of button 0 on the same view, at most 499 apart, make a double click:
            // times 1000 and 1499 do, 1000 and 1500 do not. The second release then runs
            // ondblclick in place of onclick. The unsigned subtraction still gives the right
            // distance when the clock wraps around.
            if (t - lastClickTime_ <= kDoubleClickTime && v == lastClickView_) {
                if (v) RunViewHandler(v, "dom/ondblclick");
            } else if (v && !dynamic_cast<Control*>(v)) {
                // Controls are left out because their click script travels in the message set up
                // by the ElementDOM constructor. Running it here as well would run it twice for
                // one click.
                RunViewHandler(v, "dom/onclick");
            }
            // Stored after a double click too, so a quick third click counts as another double
            // click. The view pointer is only ever compared, never followed, because the view may
            // be gone by the next click.
            lastClickView_ = v;
            lastClickTime_ = t;
            break;
        }
        case kMsgMouseMoved:
            if (message->FindLong("ui/movestate", &n, 0) == kMsgOK) {
                if (n == kMouseEntered) RunViewHandler(v, "dom/onmouseenter");
                if (n == kMouseInside) RunViewHandler(v, "dom/onmouseover");
                if (n == kMouseExited) RunViewHandler(v, "dom/onmouseexit");
            }
            break;
        case kMsgMouseDragged: RunViewHandler(v, "dom/ondrag"); break;
        case kMsgShow: RunViewHandler(v, "dom/onshow"); break;
        case kMsgHide: RunViewHandler(v, "dom/onhide"); break;
        case kMsgSelect: RunViewHandler(v, "dom/onselect"); break;
        case kMsgDoubleSelect: RunViewHandler(v, "dom/ondblselect"); break;
        case kMsgTabChanged:
            // The message is looked at only when its target is a tab view, so other views with an
            // ontab script do not run it.
            if (dynamic_cast<TabView*>(v)) RunViewHandler(v, "dom/ontab");
            break;
        default: break;
    }
    return false;
}

}  // namespace DOM
}  // namespace kaui
