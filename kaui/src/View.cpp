// Views: the tree, message handling, focus, visibility, closing and drawing.
#include "kaui/src/View.h"

#include <algorithm>
#include <vector>

#include "kaui/src/CSSViewDrawer.h"
#include "kaui/src/FileAccess.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/ViewDrawer.h"
#include "kaui/src/Viewport.h"

namespace kaui {

namespace {

// Copies the four stored components out; a null pointer skips its component, so a caller can ask
// for the alpha alone.
void getColor(const float* c, float* r, float* g, float* b, float* a) {
    if (r) *r = c[0];
    if (g) *g = c[1];
    if (b) *b = c[2];
    if (a) *a = c[3];
}

// Reads the point of an input message and makes it local to the view.
void localPoint(const View* view, const Message* m, float* x, float* y) {
    *x = 0;
    *y = 0;
    // The zeros set above stand in for a missing field, so a message without a point is handled as
    // one at the viewport's origin.
    m->FindFloat("ui/x", x);
    m->FindFloat("ui/y", y);
    view->ConvertFromViewport(x, y);
}

// A message without the field yields 0, because v starts at 0 and the result of FindLong is not
// looked at.
int32_t findLong(const Message* m, const char* name) {
    int32_t v = 0;
    m->FindLong(name, &v);
    return v;
}

// The order of a parent's children: by layer, lowest first.
bool layerBefore(const View* a, const View* b) { return a->Layer() < b->Layer(); }

}  // namespace

// A new view is hidden, enabled and accepts clicks but not focus. Background and border start with
// zero alpha, which Draw takes as "do not paint". The child list, user data and attributes stay
// null until first used, so code that reads them directly has to test for null.
View::View()
    : viewport_(nullptr), context_(nullptr), x_(0), y_(0), width_(0), height_(0), scrollX_(0),
      scrollY_(0), parent_(nullptr), background_{0, 0, 0, 0}, border_{0, 0, 0, 0},
      prefWidth_(0), prefHeight_(0), minWidth_(0), minHeight_(0), maxWidth_(10000),
      maxHeight_(10000), visible_(false), window_(false), modal_(false), enabled_(true),
      hasFocus_(false), moveOnDrag_(false), acceptsFocus_(false), dragX_(0), dragY_(0), font_(0),
      fontSizeOffset_(0), textColor_{0, 0, 0, 1}, clip_{-10000, -10000, 10000, 10000},
      follow_(0), rightIndent_(0), leftIndent_(0), topIndent_(0), bottomIndent_(0),
      acceptsClicks_(true), layer_(0), closing_(false), drawer_(nullptr), drawerFactory_(nullptr), contentWidth_(0),
      contentHeight_(0), tooltipDelay_(0), children_(nullptr), userData_(nullptr),
      attributes_(nullptr) {}

View::~View() {
    // This has to come before the children go: the parent's RemoveChild calls Detached, which
    // walks children_ to take the whole subtree off the message loop. By now the derived parts are
    // destroyed, so View::Detached runs and not an override.
    DropFromParent();
    DeleteChildren();
    delete children_;
    children_ = nullptr;
    // Deletes the drawer and also forgets a factory whose drawer was never asked for.
    SetDrawer(nullptr);
    delete attributes_;
    delete userData_;
}

// A view deleted while still in a parent's list leaves it first.
void View::DropFromParent() {
    if (parent_) parent_->RemoveChild(this);
}

// The list is swapped into a local first, so nothing a child's destructor does to children_ can
// disturb the loop. Clearing parent_ makes the child's DropFromParent do nothing, which avoids a
// search and an erase for each child.
void View::DeleteChildren() {
    if (!children_) return;
    ChildList list;
    list.swap(*children_);
    for (View* child : list) {
        child->parent_ = nullptr;
        delete child;
    }
}

// ---- messages -------------------------------------------------------------------------------

void View::MessageReceived(Message* m, MessageHandler* replyTo) {
    // Stays false for a message without a case here, which then goes to the base handler below. An
    // input operation returning false has the same effect, so an override decides by its result
    // whether the event goes further.
    bool handled = false;
    float x, y;
    switch (m->what) {
        case kMsgKeyDown:
            handled = KeyDown(findLong(m, "ui/keycode"),
                              static_cast<unsigned short>(findLong(m, "ui/unicode") & 0xffff));
            break;
        case kMsgMouseDown:
            localPoint(this, m, &x, &y);
            handled = MouseDown(x, y, findLong(m, "ui/button"));
            break;
        case kMsgMouseUp:
            localPoint(this, m, &x, &y);
            handled = MouseUp(x, y, findLong(m, "ui/button"));
            break;
        case kMsgMouseMoved:
            localPoint(this, m, &x, &y);
            handled = MouseMoved(x, y, findLong(m, "ui/movestate"));
            break;
        case kMsgMouseDragged: {
            localPoint(this, m, &x, &y);
            bool start = false;
            m->FindBool("ui/dragstart", &start);
            handled = MouseDragged(x, y, findLong(m, "ui/button"), start);
            break;
        }
        case kMsgMouseScroll:
            localPoint(this, m, &x, &y);
            handled = MouseScroll(x, y, findLong(m, "ui/scrolldir"));
            break;
        case kMsgClose: {
            void* p = nullptr;
            // The pointer was posted earlier and its view may be gone by now, so it is only
            // compared with the child list until a match proves it is still a child. Close stores
            // it as a View pointer, the type it is cast back to here.
            if (m->FindPointer("ui/view", &p) == kMsgOK && children_) {
                View* child = static_cast<View*>(p);
                if (std::find(children_->begin(), children_->end(), child) != children_->end()) {
                    RemoveChild(child);
                    delete child;
                }
            }
            break;
        }
        default:
            break;
    }
    if (!handled) MessageHandler::MessageReceived(m, replyTo);
}

// ---- tree -----------------------------------------------------------------------------------

int32_t View::AddChild(View* child) {
    if (!child) return -1;
    if (!children_) children_ = new ChildList;
    if (child->parent_ || child->viewport_) return -1;
    // A view cannot hold itself or the root of its own tree.
    if (child == this || child->IsDescendant(this)) return -1;
    // Children stay in layer order, a layer's in the order added: in a list already in order the
    // child goes after the last of its layer or below (where sorting the list again would put it),
    // found without the sort's buffer; a list out of order is sorted again whole.
    auto& list = *children_;
    if (std::is_sorted(list.begin(), list.end(), layerBefore)) {
        // With layers 0, 0, 5 in the list, a new child of layer 0 goes in at index 2: after its
        // equals, and so drawn over them, but before layer 5.
        list.insert(std::upper_bound(list.begin(), list.end(), child, layerBefore), child);
    } else {
        list.push_back(child);
        SortChildren();
    }
    child->parent_ = this;
    // Attached finds the loop through parent_, so parent_ must be set first. If this view is on no
    // loop yet, the child is attached later, when this view's own Attached walks its children.
    if (Looper()) child->Attached();
    return 0;
}

// Gives the child and its whole subtree back to the caller, who then owns them. Both branches
// clear the cached viewport and graphics context throughout the subtree; a stale cache would also
// make a later AddChild refuse the view.
int32_t View::RemoveChild(View* child) {
    if (!children_ || !child) return -1;
    auto it = std::find(children_->begin(), children_->end(), child);
    if (it == children_->end()) return -1;
    if (Looper()) {
        child->Detached();
    } else {
        // Not attached: the caches still have to forget the old tree.
        std::vector<View*> stack{child};
        while (!stack.empty()) {
            View* v = stack.back();
            stack.pop_back();
            v->viewport_ = nullptr;
            v->context_ = nullptr;
            if (v->children_) stack.insert(stack.end(), v->children_->begin(), v->children_->end());
        }
    }
    child->parent_ = nullptr;
    // Searched for again and not erased through `it`, since Detached is virtual and an override
    // may have changed the list, which would invalidate the iterator.
    children_->erase(std::find(children_->begin(), children_->end(), child));
    return 0;
}

// Does not look at layers. A move across layers leaves the list out of layer order, and the next
// AddChild or SortChildren sorts it whole again; a move within one layer survives that, because
// the sort is stable.
int32_t View::MoveChildBefore(View* child, View* before) {
    if (!child || child->parent_ != this) return -1;
    if (before && before->parent_ != this) return -1;
    if (child == before) return 0;
    if (!children_) return -2;
    auto it = std::find(children_->begin(), children_->end(), child);
    if (it == children_->end()) return -2;
    children_->erase(it);
    // Looked up only after the erase, which invalidates iterators at and behind the erased place.
    auto pos = before ? std::find(children_->begin(), children_->end(), before) : children_->end();
    children_->insert(pos, child);
    return 0;
}

View* View::FindView(const char* id) {
    if (!id || !children_) return nullptr;
    // Goes backwards because later children are drawn over earlier ones, so among equal ids the
    // front-most branch wins.
    for (auto it = children_->rbegin(); it != children_->rend(); ++it) {
        View* child = *it;
        if (std::string(child->Name()) == id) return child;
        if (View* found = child->FindView(id)) return found;
    }
    return nullptr;
}

// Searches the whole tree and not just this view's siblings. The root itself is not a candidate,
// as FindView looks only at descendants, and a view without a parent gets null.
View* View::FindSibling(const char* id) {
    if (!parent_) return nullptr;
    View* root = parent_;
    while (root->parent_) root = root->parent_;
    return root->FindView(id);
}

// Searches downward by pointer comparison only, so a pointer to a view deleted since is safe.
bool View::IsDescendant(const View* view) const {
    // A view does not count as its own descendant, which is why AddChild tests `child == this`
    // separately.
    if (!view || !children_) return false;
    for (View* child : *children_) {
        if (child == view || child->IsDescendant(view)) return true;
    }
    return false;
}

View* View::ChildAt(int32_t index) const {
    if (!children_ || index < 0 || index >= int32_t(children_->size())) return nullptr;
    return (*children_)[index];
}

int32_t View::CountChildren() const { return children_ ? int32_t(children_->size()) : 0; }

void View::SortChildren() {
    // A list in order (the usual case) stays as it is: the stable sort would leave it so.
    if (!children_ || std::is_sorted(children_->begin(), children_->end(), layerBefore)) return;
    std::stable_sort(children_->begin(), children_->end(), layerBefore);
}

// The view registers before its children do: each child asks its parent for the loop, so the order
// runs from the top down. SetNextHandler is what lets an unhandled message climb to the parent.
void View::Attached() {
    hasFocus_ = false;
    if (parent_ && parent_->Looper()) {
        parent_->Looper()->AddHandler(this);
        SetNextHandler(parent_);
    }
    if (children_)
        for (View* child : *children_) child->Attached();
}

// Drops the caches for the whole subtree, so that GetViewport and GetGraphicsContext look them up
// afresh if the view is later added to another tree.
void View::Detached() {
    hasFocus_ = false;
    viewport_ = nullptr;
    context_ = nullptr;
    if (Looper()) Looper()->RemoveHandler(this);
    if (children_)
        for (View* child : *children_) child->Detached();
}

// ---- visibility, focus, closing ------------------------------------------------------------

// A root cascading menu places the items it gathered without a parent when shown, and closes
// itself and its items when hidden (at once, when no loop defers the close).
void View::EachChild(void (View::*step)()) {
    if (!children_) return;
    // The copy keeps the loop valid while a step changes children_. A view added meanwhile is not
    // visited, and one that left is recognised by comparing pointers, without touching it.
    const ChildList children = *children_;
    for (size_t i = 0; i < children.size(); ++i) {
        View* child = children[i];
        // Mostly the list is as it was, and the child is found where it was.
        const bool stays = (i < children_->size() && (*children_)[i] == child) ||
                           std::find(children_->begin(), children_->end(), child) != children_->end();
        if (stays) (child->*step)();
    }
}

void View::Show() {
    // kMsgShow is posted only on the change from hidden to visible, so the test must come before
    // visible_ is set. The children are shown on every call, even when this view was visible
    // already.
    if (Looper() && !visible_) Looper()->PostMessage(kMsgShow, this);
    visible_ = true;
    EachChild(&View::Show);
}

void View::Hide() {
    // Children are hidden before the view itself, and each one gives up the focus on its way, so
    // none is left holding it in a hidden subtree.
    EachChild(&View::Hide);
    if (hasFocus_) MakeFocus(false);
    if (Looper() && visible_) Looper()->PostMessage(kMsgHide, this);
    visible_ = false;
}

View* View::FindFocus() {
    if (!visible_) return nullptr;
    if (hasFocus_) return this;
    if (children_)
        for (View* child : *children_)
            if (View* f = child->FindFocus()) return f;
    return nullptr;
}

// One view at a time holds the focus: the current holder, found from the viewport down, is told to
// drop it before this view takes it. FindFocus passes over hidden views, so only a visible holder
// is found.
bool View::MakeFocus(bool focus) {
    Viewport* vp = GetViewport();
    if (!vp) return false;
    if (focus && !hasFocus_) {
        View* holder = vp->FindFocus();
        if (holder && holder != this) holder->MakeFocus(false);
    }
    if (!focus) {
        // Dropping the focus always succeeds, even for a view that stopped accepting it.
        hasFocus_ = false;
        return acceptsFocus_;
    }
    if (!acceptsFocus_) return false;
    hasFocus_ = true;
    return true;
}

// A skipped child is left out with its whole subtree, and so is a hidden one when visibleOnly is
// set: a modal view inside a hidden panel then does not count.
bool View::HasModalChild(const char* skipId, bool visibleOnly) {
    if (!children_) return false;
    for (auto it = children_->rbegin(); it != children_->rend(); ++it) {
        View* child = *it;
        if (skipId && std::string(child->Name()) == skipId) continue;
        if (visibleOnly && !child->visible_) continue;
        if (child->modal_ || child->HasModalChild(skipId, visibleOnly)) return true;
    }
    return false;
}

// May delete the view before it returns, so a caller must not use the view afterwards. closing_ is
// set first and makes a repeated call return at once, which also keeps kMsgClose from being posted
// twice.
void View::Close() {
    if (closing_) return;
    closing_ = true;
    if (!parent_) {
        delete this;
        return;
    }
    // A closing parent deletes its children in its own destructor, so nothing needs to be done for
    // this one.
    if (parent_->closing_) return;
    Hide();
    if (MessageLoop* loop = Looper()) {
        Message m(kMsgClose);
        m.AddPointer("ui/view", this);
        // The parent deletes the view when it handles the message, so a view can close itself from
        // inside one of its own input handlers.
        loop->PostMessage(&m, parent_, nullptr);
    } else {
        // No loop to post through: the parent lets go of the view at once.
        parent_->RemoveChild(this);
        delete this;
    }
}

// ---- input ----------------------------------------------------------------------------------

bool View::KeyDown(int key, unsigned short character) { return false; }
bool View::KeyUp(int key, unsigned short character) { return false; }
bool View::MouseDown(float x, float y, int button) { return false; }
bool View::MouseUp(float x, float y, int button) { return false; }
bool View::MouseScroll(float x, float y, int direction) { return false; }

// Returns true with or without a tip, so by default a move does not climb to the parent.
bool View::MouseMoved(float x, float y, int moveState) {
    Viewport* vp = GetViewport();
    if (!vp || !HasTip()) return true;
    if (moveState == kMouseEntered || moveState == kMouseInside)
        vp->ShowTooltip(x, y, this);
    else if (moveState == kMouseExited)
        vp->HideTooltip();
    return true;
}

bool View::MouseDragged(float x, float y, int button, bool dragStart) {
    if (!moveOnDrag_) return false;
    float ax = x, ay = y;
    // Drag distances are measured in viewport coordinates, because local ones shift as the view
    // moves. Take a view at x 50 in the viewport, grabbed at local 5: dragX_ is 55. With the
    // pointer at 65 the view moves by 10, and the pointer is at local 5 again.
    ConvertToViewport(&ax, &ay);
    // The first event of a drag only records the starting point, as dragX_ and dragY_ still hold
    // the end of an earlier drag.
    if (!dragStart) MoveBy(ax - dragX_, ay - dragY_);
    dragX_ = ax;
    dragY_ = ay;
    return true;
}

// ---- value and sizes ------------------------------------------------------------------------

void View::SetValue(const Scalar& value) { value_ = value; }
Scalar View::GetValue() const { return value_; }

namespace {
// Copies a size hint out to the pointers given.
void readSize(float w, float h, float* width, float* height) {
    if (width) *width = w;
    if (height) *height = h;
}
}  // namespace

// Either pointer may be null when only one of the two sizes is wanted; the same goes for MinSize
// and MaxSize.
void View::PreferredSize(float* width, float* height) { readSize(prefWidth_, prefHeight_, width, height); }
void View::MinSize(float* width, float* height) { readSize(minWidth_, minHeight_, width, height); }
void View::MaxSize(float* width, float* height) { readSize(maxWidth_, maxHeight_, width, height); }
void View::SetPreferredSize(float width, float height) { prefWidth_ = width, prefHeight_ = height; }
void View::SetMinSize(float width, float height) { minWidth_ = width, minHeight_ = height; }
void View::SetMaxSize(float width, float height) { maxWidth_ = width, maxHeight_ = height; }

void View::Pulse() {}
void View::Resized() {}
void View::Moved() {}

// ---- colours --------------------------------------------------------------------------------

void View::SetBackgroundColor(float r, float g, float b, float a) { setColor(background_, r, g, b, a); }
void View::GetBackgroundColor(float* r, float* g, float* b, float* a) const { getColor(background_, r, g, b, a); }
void View::SetBorderColor(float r, float g, float b, float a) { setColor(border_, r, g, b, a); }
void View::GetBorderColor(float* r, float* g, float* b, float* a) const { getColor(border_, r, g, b, a); }
void View::SetTextColor(float r, float g, float b, float a) { setColor(textColor_, r, g, b, a); }
void View::GetTextColor(float* r, float* g, float* b, float* a) const { getColor(textColor_, r, g, b, a); }

// ---- caches, user data, attributes ----------------------------------------------------------

Viewport* View::GetViewport() {
    // Climbs until an ancestor knows the viewport, and each view on the way keeps the answer. Null
    // is not remembered as an answer, so a view asked before it joins a tree finds the viewport
    // later. GetGraphicsContext works the same way.
    if (!viewport_ && parent_) viewport_ = parent_->GetViewport();
    return viewport_;
}

GraphicsContext* View::GetGraphicsContext() {
    if (!context_ && parent_) context_ = parent_->GetGraphicsContext();
    return context_;
}

void View::SetUserData(const char* name, Referenced* object) {
    if (!name) return;
    // A null object removes the entry, and with it the reference the map held.
    if (!object) {
        if (userData_) userData_->erase(name);
        return;
    }
    if (!userData_) userData_ = new UserDataMap;
    (*userData_)[name] = ref_ptr<Referenced>(object);
}

// The map keeps its reference, so the pointer returned is borrowed and may dangle once the name is
// set again or the view is deleted.
Referenced* View::GetUserData(const char* name) const {
    if (!userData_ || !name) return nullptr;
    auto it = userData_->find(name);
    return it == userData_->end() ? nullptr : it->second.get();
}

Message* View::Attributes() {
    if (!attributes_) attributes_ = new Message;
    return attributes_;
}

// ---- tooltips -------------------------------------------------------------------------------

void View::SetTip(const wchar_t* text) {
    tip_.clear();
    if (!text) return;
    for (const wchar_t* p = text; *p; p++) {
        // The text a, backslash, n, b is stored as three characters: a, line break, b. Looking at
        // p[1] stays within the string, since p[0] is not the terminator; the extra p++ steps over
        // the n.
        if (p[0] == L'\\' && p[1] == L'n') {
            tip_ += L'\n';
            p++;
        } else {
            tip_ += *p;
        }
    }
}

const wchar_t* View::GetTip() {
    Viewport* vp = GetViewport();
    if (vp && vp->ShowIds()) return UTF8ToWide(Name());
    return tip_.c_str();
}

// Goes through GetTip, so while the viewport shows ids a view with a name has a tip even if no
// text was set.
bool View::HasTip() {
    const wchar_t* tip = GetTip();
    return tip && *tip;
}

// ---- drawing --------------------------------------------------------------------------------

void View::DrawAll() {
    if (!visible_) return;
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    // Translations add up down the tree, so Draw and the children work in this view's own
    // coordinates. The opposite call at the end must be reached on every path after this one, or
    // all views drawn later would be displaced.
    gc->Translate(x_, y_);
    SetClip();
    // With an empty clip the children are skipped too, since their clip is cut from this one. The
    // state is popped before they are drawn, so what Draw changes does not carry over to them.
    if (clip_[2] > clip_[0] && clip_[3] > clip_[1]) {
        gc->PushState();
        Draw();
        gc->PopState();
        DrawChildren();
    }
    gc->Translate(-x_, -y_);
}

void View::DrawChildren() {
    if (!children_) return;
    // Goes by index and reads the size each time, because drawing a child may change the list and
    // would invalidate an iterator. Later children come out on top.
    for (size_t i = 0; i < children_->size(); i++) (*children_)[i]->DrawAll();
}

void View::Draw() {
    if (HasActiveDrawer()) {
        DrawWithDrawer();
        return;
    }
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    const Quad frame(0, 0, width_, height_);
    if (background_[3] != 0) {
        // A fill equal to the parent's in all four components is left out. A root has no parent to
        // compare with and paints its own.
        bool differs = !parent_ || !std::equal(background_, background_ + 4, parent_->background_);
        if (differs) {
            gc->DisableTexture();
            gc->SetColor(background_[0], background_[1], background_[2], background_[3]);
            gc->DrawQuad(frame, nullptr);
        }
    }
    if (border_[3] != 0) {
        gc->DisableTexture();
        gc->SetColor(border_[0], border_[1], border_[2], border_[3]);
        gc->DrawLines(4, frame.v, true);
    }
    // Leaves white as the current colour, so what is drawn next is not tinted by the fill or
    // border.
    gc->SetColor(1, 1, 1, 1);
}

// ---- drawer ---------------------------------------------------------------------------------

void View::SetDrawer(ViewDrawer* drawer) {
    // Setting the drawer already held keeps it; any other call deletes the old one, so a caller
    // must not hold on to that pointer.
    if (drawer_ != drawer) delete drawer_;
    drawer_ = drawer;
    drawerFactory_ = nullptr;
}

ViewDrawer* View::Drawer() const {
    if (drawerFactory_) {
        ViewDrawerFactory* factory = drawerFactory_;
        // Cleared before the factory runs, so a call of Drawer() from within CreateDrawer does not
        // start a second creation. No old drawer can be lost in the assignment, as
        // SetDrawerFactory emptied drawer_.
        drawerFactory_ = nullptr;
        drawer_ = factory->CreateDrawer(const_cast<View*>(this));
    }
    return drawer_;
}

// Looks only at a drawer that exists and does not make the factory's: until Drawer() has been
// called, a view with a waiting factory counts as having none.
bool View::HasActiveDrawer() const { return drawer_ && drawer_->active; }

void View::SetDrawerFactory(ViewDrawerFactory* factory) {
    if (!factory) return;
    // Must precede the assignment below, because SetDrawer also clears drawerFactory_.
    SetDrawer(nullptr);
    drawerFactory_ = factory;
}

// Needs a drawer to be present; Draw makes sure of that with HasActiveDrawer.
void View::DrawWithDrawer() { drawer_->Draw(); }

void View::SetStyleProperty(const char* name, const char* value, bool recursive) {
    // Asking through Drawer() creates a factory's drawer that is still waiting. A drawer that is
    // not a CSSViewDrawer ignores the property, but the recursion still goes on below it.
    if (CSSViewDrawer* css = dynamic_cast<CSSViewDrawer*>(Drawer())) css->SetStyleProperty(name, value, 1.0f, 1.0f);
    if (recursive && children_)
        for (View* child : *children_) child->SetStyleProperty(name, value, true);
}

namespace {

// The child's style drawer when it is active, else null.
CSSViewDrawer* shadowDrawer(View* child) {
    if (!child || !child->HasActiveDrawer()) return nullptr;
    return dynamic_cast<CSSViewDrawer*>(child->Drawer());
}

// Fills the polygon with the shadow colour and outlines it with the shadow-border colour, each
// only when not transparent; leaves the colour white.
void drawShadowShape(GraphicsContext* gc, const CSSViewDrawer* d, int count, const float* points,
                     bool quad) {
    float fill[4], line[4];
    d->GetShadowColor(&fill[0], &fill[1], &fill[2], &fill[3]);
    d->GetShadowBorderColor(&line[0], &line[1], &line[2], &line[3]);
    gc->DisableTexture();
    if (fill[3] != 0) {
        gc->SetColor(fill[0], fill[1], fill[2], fill[3]);
        if (quad) {
            Quad q;
            // Copies eight floats, so `quad` may be set only for a shape of exactly four points.
            std::copy(points, points + 8, q.v);
            gc->DrawQuad(q, nullptr);
        } else {
            gc->FillPolygon(count, points);
        }
    }
    if (line[3] != 0) {
        gc->SetColor(line[0], line[1], line[2], line[3]);
        gc->DrawLines(count, points, true);
    }
    gc->SetColor(1, 1, 1, 1);
}

}  // namespace

void View::DrawShadeShadow(View* child) {
    CSSViewDrawer* d = shadowDrawer(child);
    GraphicsContext* gc = GetGraphicsContext();
    if (!d || !gc) return;
    // Here ShadowX and ShadowY are an offset: a child at (10, 20) with a shadow of (3, -4) gets a
    // shape of its own size at (13, 16).
    const Quad q(child->x_ + d->ShadowX(), child->y_ + d->ShadowY(), child->width_, child->height_);
    drawShadowShape(gc, d, 4, q.v, true);
}

void View::DrawPointShadow(View* child) {
    CSSViewDrawer* d = shadowDrawer(child);
    GraphicsContext* gc = GetGraphicsContext();
    if (!d || !gc) return;
    const float l = child->x_, b = child->y_, r = child->x_ + child->width_, t = child->y_ + child->height_;
    // Unlike in DrawShadeShadow, the two values are a point in this view's coordinates, towards
    // which the child's box is stretched. h and v tell on which side of the box the point lies;
    // when both are 0 it is inside or on the edge, and the plain box is drawn.
    const float px = d->ShadowX(), py = d->ShadowY();
    const int h = px < l ? -1 : (px > r ? 1 : 0);
    const int v = py < b ? -1 : (py > t ? 1 : 0);
    // Box corners in the order (l, b), (l, t), (r, t), (r, b).
    std::vector<float> pts = {l, b, l, t, r, t, r, b};
    if (h != 0 && v != 0) {
        // Beyond a corner, that corner is moved to the point. For a box from (0, 0) to (10, 10)
        // and the point (15, 12), h and v are both 1, so corner 2 changes from (10, 10) to (15,
        // 12).
        const int corner = h < 0 ? (v < 0 ? 0 : 1) : (v > 0 ? 2 : 3);
        pts[corner * 2] = px;
        pts[corner * 2 + 1] = py;
    } else if (h != 0 || v != 0) {
        // The point joins the edge it faces, as a fifth vertex.
        int after = 0;  // the corner the point follows
        if (h < 0)
            after = 0;
        else if (h > 0)
            after = 2;
        else if (v > 0)
            after = 1;
        else
            after = 3;
        // Each corner takes two floats, so the place after corner `after` is (after + 1) * 2. For
        // the same box and the point (5, 20), `after` is 1 and the point goes in at index 4,
        // between (0, 10) and (10, 10). Below the box `after` is 3, and the point is appended
        // between the last corner and the first.
        pts.insert(pts.begin() + (after + 1) * 2, {px, py});
    }
    drawShadowShape(gc, d, int(pts.size() / 2), pts.data(), false);
}

}  // namespace kaui
