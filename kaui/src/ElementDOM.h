// Element script objects: every view of a layout-built tree gets a script object of class
// "element" (or of a class the host registered by name) exposing its geometry, state, value and
// relations, with natives to add rows, menus and layouts, find views and change styles. The
// script filter runs the views' on* handler scripts as messages pass the loop; an update
// periodical runs a view's "onupdate" script once a frame while the view is visible.
#pragma once

#include <cstdint>
#include <string>

#include "kaui/src/MessageHandler.h"
#include "kaui/src/ScriptObject.h"

namespace kaui {

class View;

constexpr uint32_t kMsgDomRun = FourCC("DMRN");

namespace DOM {

class ElementDOM;
class OnUpdatePeriodical;

// Makes the element of a view whose layout class names it (null: a plain element is made).
typedef ElementDOM* (*ElementFactory)(const char* className, View* view, ElementDOM* document);

void RegisterElementClass(const char* name, ElementFactory factory);
// Adds a new script filter to the loop's filters: AddFilter's result, -1 without a loop.
int InstallScriptFilter(MessageLoop* loop);
// Creates the element objects of the tree, then runs the layout's scripts. Run after the tree
// is attached to a viewport (controls then get their invoke target, onload scripts their loop).
void InitViewTree(View* root);
// Makes the elements of a subtree (document null: the first element is the document).
void InitElement(View* view, ElementDOM* document);
// Evaluates the recorded "dom/script" texts of the subtree.
void RunScripts(View* view);
// Posts a 'DMRN' that runs the text on the element (the global object for null) when delivered.
int32_t PostScript(MessageLoop* loop, ElementDOM* element, const char* text);
// The element of a view (its "dom" user data), or null.
ElementDOM* ElementOf(const View* view);
// Evaluates the first value of the view's attribute `key` with the view's element as scope;
// false when there is no element or no such script.
bool RunViewHandler(View* view, const char* key);

class ElementDOM : public js::Object {
public:
    // clasp null: the toolkit's "element" class. The script parent is the document's object.
    ElementDOM(View* view, ElementDOM* document, const js::Class* clasp = nullptr);
    ~ElementDOM() override;

    bool GetProperty(int tinyid, js::jsval* vp) override;
    bool SetProperty(int tinyid, js::jsval* vp) override;

    // The view, or null once the view has been deleted.
    View* GetView() const { return view_; }
    ElementDOM* Document() const { return document_ ? document_ : const_cast<ElementDOM*>(this); }
    OnUpdatePeriodical* UpdatePeriodical() const { return update_; }
    // Records a handler script ("onclick", ...); true when the event had no handler before.
    bool AddEvent(const char* event, const char* script);
    // Evaluates the text with this element as scope; false without a view or on failure.
    bool Run(const char* text);

    static const js::Class* ElementClass();
    static const js::FunctionSpec* Functions();
    static const js::PropertySpec* Properties();

protected:
    // Called once when the view is being deleted (it is no longer usable): a subclass drops what
    // it holds of the view.
    virtual void ViewGone() {}

private:
    friend class ElementAnchor;
    friend void InitElement(View* view, ElementDOM* document);
    View* view_;
    ElementDOM* document_;
    OnUpdatePeriodical* update_;
    std::string* imageSource_;
};

// Runs a view's "onupdate" script at every pulse while the view is visible.
class OnUpdatePeriodical : public Periodical {
public:
    OnUpdatePeriodical(View* view, js::Object* element, const char* text);
    ~OnUpdatePeriodical() override;

    void Execute(unsigned now) override;
    void SetText(const char* text) { text_ = text ? text : ""; }
    const std::string& Text() const { return text_; }
    void ForgetView() { view_ = nullptr; }

private:
    js::Object* element_;
    js::Script* script_;
    View* view_;
    std::string text_;
};

// Runs the handler scripts of views as messages pass the loop, and the posted 'DMRN' scripts.
class ScriptFilter : public MessageFilter {
public:
    ScriptFilter();
    bool Filter(Message* message, MessageHandler** target, MessageHandler** replyTo) override;

    View* LastClickView() const { return lastClickView_; }
    uint32_t LastClickTime() const { return lastClickTime_; }

private:
    View* lastClickView_;
    uint32_t lastClickTime_;
};

}  // namespace DOM
}  // namespace kaui
