// Context menus and cascading menus.
#include "kaui/src/ContextMenu.h"

#include <algorithm>

#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Viewport.h"

namespace kaui {

// ---- ContextMenu ------------------------------------------------------------------------------

ContextMenu::ContextMenu()
    : timer_(0),
      itemsOpen_(false),
      timerAction_(false),
      root_(nullptr),
      owner_(nullptr),
      items_(nullptr),
      subX_(0),
      subY_(0),
      posX_(0),
      posY_(0) {
    // A new menu starts hidden and not as a window; AddChild sets window_ on items once they join
    // a menu, so only a root keeps it clear.
    visible_ = false;
    window_ = false;
    acceptsClicks_ = true;
}

// Takes a menu item out of its owner's list (an item deleted from outside, by a script or
// with its tree, leaves no dangling entry behind).
template <class Item>
void leaveList(std::vector<Item*>* list, Item* item) {
    // The list may be null, because an owner creates it with its first item. Erasing an item that
    // is no longer listed changes nothing.
    if (list) list->erase(std::remove(list->begin(), list->end(), item), list->end());
}

ContextMenu::~ContextMenu() {
    // Both directions are unhooked: the owner forgets this menu, and the items forget their owner,
    // so neither side keeps a pointer to a destroyed menu. Only the list is deleted here, not the
    // items in it.
    if (owner_) leaveList(owner_->items_, this);
    while (items_ && !items_->empty()) {
        items_->back()->owner_ = nullptr;
        items_->pop_back();
    }
    delete items_;
}

// Without a message loop the clock reads 0.
uint32_t ContextMenu::Now() {
    MessageLoop* loop = Looper();
    return loop ? loop->CurrentTime() : 0;
}

int32_t ContextMenu::AddChild(View* child) {
    ContextMenu* item = dynamic_cast<ContextMenu*>(child);
    // Views of other types, and menus that already sit in a tree, are added as ordinary children
    // and do not become items.
    if (!item || item->Parent()) return View::AddChild(child);
    if (!items_) items_ = new ItemList;
    item->owner_ = this;
    // Nesting lives in owner_ and items_, while in the view tree the items of all levels are
    // children of the root. An item therefore has to be reached through items_, not through its
    // owner's child views.
    item->root_ = Root();
    item->window_ = true;
    item->visible_ = false;
    int32_t r;
    if (!IsRoot()) {
        // An offset still at 0 becomes this item's width, so its submenu opens at its right edge.
        // A nonzero offset given earlier through SetSubmenuOffset is kept.
        if (subX_ == 0) subX_ = width_;
        // Each submenu level lies one layer above the item that opens it; MouseMoved compares
        // these layers to decide which level to close. The root's children are sorted again once
        // the item is in.
        item->SetLayer(layer_ + 1);
        items_->push_back(item);
        r = root_->View::AddChild(item);
        root_->SortChildren();
    } else {
        items_->push_back(item);
        r = View::AddChild(item);
    }
    item->Hide();
    return r;
}

void ContextMenu::MoveTo(float x, float y) {
    if (!IsRoot()) {
        View::MoveTo(x, y);
        return;
    }
    // For a root this sets where the items go and does not move the root view. A coordinate of 0
    // means unchanged: MoveTo(0, 40) after MoveTo(30, 10) leaves the items at 30, 40.
    if (x != 0) posX_ = x;
    if (y != 0) posY_ = y;
    LayoutItems();
}

void ContextMenu::LayoutItems() {
    if (IsRoot() && items_ && !items_->empty()) PlaceItems(posX_, posY_);
}

void ContextMenu::PlaceItems(float x, float y) {
    if (!items_) return;
    bool first = true;
    for (ContextMenu* item : *items_) {
        // Disabled items take no room. Each further item goes down by its own height: heights 20,
        // 20 and 30 from y = 100 give positions 100, 80 and 50. Submenus are placed in the same
        // pass, shown or not, at the item's position plus its submenu offset.
        if (!item->Enabled()) continue;
        if (!first) y -= item->Height();
        first = false;
        item->View::MoveTo(x, y);
        item->PlaceItems(x + item->subX_, y + item->subY_);
    }
}

void ContextMenu::ShowSelf() {
    if (!enabled_) return;
    // The message is posted only on the change from hidden to visible, so repeated calls do not
    // send it again.
    if (Looper() && !visible_) Looper()->PostMessage(kMsgShow, this);
    visible_ = true;
}

void ContextMenu::Show() {
    if (!enabled_) return;
    // Positions are worked out afresh on each showing, because items may have been enabled or
    // disabled since the last one.
    if (IsRoot()) LayoutItems();
    ShowSelf();
    ShowItems();
}

void ContextMenu::ShowItems() {
    if (!enabled_ || !items_ || items_->empty()) return;
    // ShowSelf does not go on to an item's own items, so only one level opens here. MouseMoved
    // reads itemsOpen_ to find the sibling whose submenu must close.
    for (ContextMenu* item : *items_) item->ShowSelf();
    itemsOpen_ = true;
}

void ContextMenu::HideItems() {
    if (items_)
        for (ContextMenu* item : *items_) item->Hide();
    itemsOpen_ = false;
}

void ContextMenu::HideSubItems() {
    if (items_)
        for (ContextMenu* item : *items_) item->HideItems();
}

// Sets a deadline 300 units ahead on the loop clock; a true action opens the items, a false one
// hides them. Nothing wakes up for it: Draw polls the deadline, so it takes effect at the first
// drawing after it. An item's own timer cancels the one pending on the root.
void ContextMenu::SetTimer(bool action) {
    timerAction_ = action;
    timer_ = int32_t(Now() + 300);
    if (!IsRoot()) root_->timer_ = 0;
}

ContextMenu* ContextMenu::ItemAt(float x, float y) {
    if (items_) {
        for (ContextMenu* item : *items_) {
            if (ContextMenu* sub = item->ItemAt(x, y)) return sub;
        }
    }
    // The root is not an answer itself, so null means that the point is outside the visible,
    // enabled items.
    if (IsRoot() || !visible_ || !enabled_) return nullptr;
    return ContainsPoint(x, y) ? this : nullptr;
}

bool ContextMenu::IsBelow(ContextMenu* item) {
    // Climbs from the given item through its owners. The result is true when this menu is met on
    // the way, that is, when the item hangs under this menu or is this menu.
    for (ContextMenu* m = item; m; m = m->owner_)
        if (m == this) return true;
    return false;
}

void ContextMenu::Draw() {
    if (!enabled_) return;
    // The signed difference keeps the test right across a wrap of the clock. With a deadline of
    // 1300 it gives -1 at 1299 and waits, and 0 at 1300 and acts. A timer_ of 0 means that none is
    // set.
    if (timer_ != 0 && int32_t(Now() - uint32_t(timer_)) >= 0) {
        if (timerAction_)
            ShowItems();
        else if (!IsRoot())
            HideItems();
        else
            Hide();
        timer_ = 0;
    }
    Caption::Draw();
}

bool ContextMenu::MouseUp(float x, float y, int button) {
    Root()->Hide();
    return false;
}

bool ContextMenu::MouseMoved(float x, float y, int moveState) {
    if (!IsRoot()) {
        // Any pointer event on an item cancels the root's pending hide; leaving towards empty
        // space sets it again below.
        root_->timer_ = 0;
        if (moveState == kMouseEntered || moveState == kMouseInside) {
            ShowItems();
            if (owner_ && owner_->items_)
                for (ContextMenu* other : *owner_->items_)
                    if (other != this && other->itemsOpen_) other->HideItems();
        } else if (moveState == kMouseExited) {
            // The event is relative to this item, while ItemAt works in the space the items are
            // placed in, so the item's position is added.
            const float cx = x + x_, cy = y + y_;
            ContextMenu* under = root_->ItemAt(cx, cy);
            if (!under) {
                root_->SetTimer(false);
            } else if (!IsBelow(under) || under == this) {
                // The pointer has gone to an item outside this one's submenus. If that item is the
                // owner or lies on the same or a higher layer, only this item's submenu closes. If
                // it lies lower and is not the owner, the whole level this item belongs to closes:
                // leaving layer 3 for a foreign item on layer 2 hides the owner's items.
                if (under != this) {
                    ContextMenu* m = owner_;
                    if (!owner_ || under == owner_ || under->Layer() >= layer_) m = this;
                    m->HideItems();
                }
            }
        }
    }
    return View::MouseMoved(x, y, moveState);
}

// ---- CtxMenu ----------------------------------------------------------------------------------

CtxMenu::CtxMenu()
    : itemsOpen_(false),
      savedTooltips_(true),
      hoverTime_(0),
      touched_(false),
      lastMoveState_(2),
      placement_(kRight | kDown),
      parentMenu_(nullptr),
      items_(nullptr),
      subX_(0) {
    visible_ = false;
    window_ = true;
    acceptsClicks_ = true;
}

CtxMenu::~CtxMenu() {
    if (parentMenu_) leaveList(parentMenu_->items_, this);
    // Items that never joined a tree (the root had no parent yet) are this menu's to delete; the
    // others go with their tree and no longer name this menu.
    // An item deleted meanwhile (it may hang under another item) leaves this list itself.
    while (items_ && !items_->empty()) {
        CtxMenu* item = items_->back();
        items_->pop_back();
        // Cleared before the delete, so the item's destructor does not look for itself in the list
        // being emptied.
        item->parentMenu_ = nullptr;
        if (!item->Parent()) delete item;
    }
    delete items_;
}

void CtxMenu::AdoptItems() {
    // Items become children of the view that holds the root, not of the root, so this does nothing
    // until the root has a parent. Items already in a tree stay where they are, but their own
    // items are still walked.
    View* top = FindRoot()->Parent();
    if (!top || !items_) return;
    for (CtxMenu* item : *items_) {
        if (!item->Parent()) {
            top->AddChild(item);
            item->visible_ = false;
        }
        item->AdoptItems();
    }
    top->SortChildren();
}

uint32_t CtxMenu::Now() {
    MessageLoop* loop = Looper();
    return loop ? loop->CurrentTime() : 0;
}

CtxMenu* CtxMenu::FindRoot() {
    CtxMenu* m = this;
    while (m->parentMenu_) m = m->parentMenu_;
    return m;
}

int32_t CtxMenu::AddChild(View* child) {
    CtxMenu* item = dynamic_cast<CtxMenu*>(child);
    if (!item || item->Parent()) return View::AddChild(child);
    // An item belongs to one menu, and never to itself or to one of its own items.
    if (item->parentMenu_) return -1;
    for (CtxMenu* m = this; m; m = m->parentMenu_)
        if (m == item) return -1;
    if (!items_) items_ = new ItemList;
    item->parentMenu_ = this;
    int32_t r = -1;
    View* top = FindRoot()->Parent();
    if (!IsRoot()) {
        if (subX_ == 0) subX_ = width_;
        item->SetLayer(layer_ + 1);
    }
    items_->push_back(item);
    if (top) {
        r = top->AddChild(item);
        top->SortChildren();
    } else {
        // The item waits without a parent until Show calls AdoptItems; a menu destroyed before
        // that deletes it.
        r = 0;  // placed once the root joins a tree (kept in the item list meanwhile)
    }
    item->visible_ = false;
    return r;
}

void CtxMenu::MeasureItems(float* width, float* height) {
    GraphicsContext* gc = GetGraphicsContext();
    float w = 0, h = 0;
    if (items_)
        for (CtxMenu* item : *items_) {
            // The widest text decides the common width, with 10 added as margin. Without a
            // graphics context only that margin is left.
            if (gc) w = std::max(w, gc->TextWidth(unsigned(font_), item->GetValue().ToWString()));
            h += item->Height();
        }
    *width = w + 10;
    *height = h;
}

void CtxMenu::PlaceItems(float x, float y) {
    if (!items_ || items_->empty()) return;
    float W = 0, H = 0;
    MeasureItems(&W, &H);
    Viewport* vp = GetViewport();
    const float vw = vp ? vp->Width() : 1e9f, vh = vp ? vp->Height() : 1e9f;
    // Each axis flips at most once per call. With a viewport 800 wide, x = 750 and W = 100, the
    // right edge would be 850, so the menu turns left and starts at 650. The direction is handed
    // to the items, so deeper submenus go on the same way until they hit an edge themselves.
    if ((placement_ & kRight) && x + W > vw)
        placement_ = (placement_ & ~kRight) | kLeft;
    else if ((placement_ & kLeft) && x - W < 0)
        placement_ = (placement_ & ~kLeft) | kRight;
    if ((placement_ & kDown) && y - H < 0)
        placement_ = (placement_ & ~kDown) | kUp;
    else if ((placement_ & kUp) && y + H > vh)
        placement_ = (placement_ & ~kUp) | kDown;
    if (placement_ & kLeft) x -= W;
    bool first = true;
    for (CtxMenu* item : *items_) {
        item->ResizeTo(W, item->Height());
        if (first) {
            // Layout has already taken the first item's height off for the root. A submenu gets a
            // point 5 below its item's top edge, so the height comes off here.
            if (!IsRoot()) y -= item->Height();
        } else {
            y += (placement_ & kUp) ? item->Height() : -item->Height();
        }
        first = false;
        item->placement_ = placement_;
        item->MoveTo(x, y);
        item->PlaceItems(x + item->Width() - 5, y + item->Height() - 5);
    }
}

void CtxMenu::Layout() {
    if (items_ && !items_->empty()) PlaceItems(x_ - 5, y_ - items_->front()->Height() + 5);
}

void CtxMenu::SetHoverTime(int32_t time) {
    // The whole chain up to the root is refreshed, so hovering over a deep item keeps open each
    // menu that leads to it, while submenus on other branches run out.
    for (CtxMenu* m = this; m; m = m->parentMenu_) {
        m->hoverTime_ = time;
        m->touched_ = true;
    }
}

void CtxMenu::ShowSelf() {
    if (Looper() && !visible_) Looper()->PostMessage(kMsgShow, this);
    visible_ = true;
}

void CtxMenu::Show() {
    if (IsRoot()) {
        // Items must be in the tree before they are laid out and shown. The tooltip setting is
        // read before tooltips are switched off, because Hide puts the saved value back.
        AdoptItems();
        Viewport* vp = GetViewport();
        savedTooltips_ = vp ? vp->TooltipsEnabled() : true;
        if (hoverTime_ == 0) hoverTime_ = int32_t(Now() + 5000);
        Layout();
        if (vp) {
            vp->EnableTooltips(false);
            vp->HideTooltip();
        }
    }
    ShowSelf();
}

void CtxMenu::ShowItems() {
    if (!items_ || items_->empty() || itemsOpen_) return;
    // One submenu per level: the siblings' submenus close before this one opens. The itemsOpen_
    // test above makes the repeated calls from Draw cheap.
    if (parentMenu_ && parentMenu_->items_)
        for (CtxMenu* other : *parentMenu_->items_)
            if (other != this) other->HideItems();
    for (CtxMenu* item : *items_) item->ShowSelf();
    itemsOpen_ = true;
}

void CtxMenu::HideItems() {
    if (!items_ || !itemsOpen_) return;
    for (CtxMenu* item : *items_) item->Hide();
    itemsOpen_ = false;
}

void CtxMenu::Hide() {
    View::Hide();
    // Hiding the root ends the menu, so it also closes; a hidden item stays and can be shown
    // again.
    if (IsRoot() && !closing_) {
        if (Viewport* vp = GetViewport()) vp->EnableTooltips(savedTooltips_);
        Close();
    }
}

void CtxMenu::Close() {
    if (closing_) return;
    if (items_) {
        // The items are taken out of the list first, so closing or deleting one cannot change the
        // sequence being walked. They are not children of this view, so each has to be closed here
        // by itself.
        ItemList items = *items_;
        items_->clear();
        for (CtxMenu* item : items) {
            item->parentMenu_ = nullptr;
            // Close returns at once while closing_ is set, so the flag is cleared to let the item
            // run its own Close.
            item->closing_ = false;
            if (item->Parent())
                item->Close();
            else
                delete item;
        }
    }
    View::Close();
}

bool CtxMenu::MouseUp(float x, float y, int button) {
    FindRoot()->Hide();
    return true;
}

bool CtxMenu::MouseMoved(float x, float y, int moveState) {
    lastMoveState_ = moveState;
    return View::MouseMoved(x, y, moveState);
}

void CtxMenu::Draw() {
    if (!visible_) return;
    const int32_t t = int32_t(Now());
    // The time is stamped on drawing and not on pointer events, so a pointer resting still over an
    // item keeps its menus open.
    if (lastMoveState_ < 2) SetHoverTime(t);  // the pointer is over this item
    // Times compare by their difference, which stays right when the clock wraps. A menu the
    // pointer has not reached yet stays open: a person may read it for a while, and one that
    // vanished on its own would leave his click to whatever lay under it.
    if (int32_t(uint32_t(t) - uint32_t(hoverTime_)) < 500 || (IsRoot() && !touched_)) {
        // With the last hover at 1000, the items stay open at 1499 and close at 1500. The root
        // shows no caption of its own and only drives its items from here.
        ShowItems();
        if (IsRoot()) return;
    } else {
        HideItems();
        if (IsRoot()) {
            // Hide also closes the root, so nothing of this menu is touched afterwards.
            Hide();
            return;
        }
    }
    if (parentMenu_ && parentMenu_->IsVisible()) Caption::Draw();
}

}  // namespace kaui
