// The viewport: host input into messages, mouse capture, hover states, focus cycling, the pop-up
// view and the tooltip.
#include "kaui/src/Viewport.h"

#include <algorithm>
#include <string>

#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Layout.h"
#include "kaui/src/TextView.h"

namespace kaui {

namespace {

// Margins of the tooltip from the pointer and from the viewport's edges.
constexpr float kTipOffsetX = 10;
constexpr float kTipOffsetY = 30;
constexpr float kTipMargin = 10;
constexpr float kTipFlipUp = 40;

// The point is stored just as the host gave it, not converted to the receiving view's coordinates.
Message pointerMessage(uint32_t what, float x, float y) {
    Message m(what);
    m.AddFloat("ui/x", x);
    m.AddFloat("ui/y", y);
    return m;
}

}  // namespace

Viewport::Viewport(GraphicsContext* context, float x, float y, float width, float height)
    : mouseDownView_(nullptr), dragView_(nullptr), pressTaken_(false), popup_(nullptr), popupParent_(nullptr),
      tooltipTime_(0), tooltip_(nullptr), tipOwner_(nullptr), tooltipsEnabled_(true), showIds_(false) {
    // These fields belong to View, so they can't be named in this constructor's initialiser list.
    viewport_ = this;
    context_ = context;
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    visible_ = true;
}

// The tree goes first: views may still reach the context while they are destroyed.
Viewport::~Viewport() {
    DeleteChildren();
    delete context_;
    // The View destructor still runs after this one and must not find a pointer to the deleted
    // context.
    context_ = nullptr;
}

// The input methods ignore the result, so without a loop they still report input as taken although
// nothing was posted.
int32_t Viewport::Post(Message* message, View* target) {
    MessageLoop* loop = Looper();
    if (!loop) return -1;
    return loop->PostMessage(message, target, nullptr);
}

// The viewport itself does not count.
bool Viewport::InTree(const View* view) const { return view && IsDescendant(view); }

bool Viewport::ShownInTree(const View* view) const {
    // Needed first: the walk from a detached view would end at a null parent and report it as
    // shown.
    if (!InTree(view)) return false;
    for (const View* v = view; v && v != this; v = v->Parent())
        if (!v->IsVisible() || v->IsClosing()) return false;
    return true;
}

uint32_t Viewport::LoopTime() const { return Looper() ? Looper()->CurrentTime() : 0; }

// The open pop-up menus (their roots) below `view`, in drawing order.
static void collectOpenMenus(View* view, ViewList* menus) {
    // A hidden view ends the search for its subtree, so a menu inside a hidden screen does not
    // count as open.
    if (!view->IsVisible()) return;
    if (view->PopupMenuRoot() == view) menus->push_back(view);
    if (view->Children())
        for (View* child : *view->Children()) collectOpenMenus(child, menus);
}

bool Viewport::DismissMenusOutside(View* target) {
    // The open menus are gathered before any is hidden, so hiding them can't disturb the walk.
    // With a target inside one menu, the others close but the result is false and the press goes
    // on to that target. With a null target, every open menu closes.
    ViewList open;
    collectOpenMenus(this, &open);
    View* own = target ? target->PopupMenuRoot() : nullptr;
    bool dismissed = false;
    for (View* menu : open) {
        if (menu == own) continue;
        menu->Hide();
        dismissed = true;
    }
    return dismissed && !own;
}

bool Viewport::PostMouseDown(float x, float y, int button) {
    HideTooltip();
    // Hit tests work from the viewport's own corner, so its origin is taken off. Passing true lets
    // a window stop the press even if it accepts no clicks itself.
    View* target = ViewAt(x - x_, y - y_, true);
    // A press while a pop-up menu is open belongs to the menu: on one of its items it goes to the
    // item; anywhere else it only closes the menu, and neither it nor its release reaches the
    // view under the pointer (a button there would act on a click meant to leave the menu).
    if (DismissMenusOutside(target)) {
        mouseDownView_ = nullptr;
        pressTaken_ = true;
        return true;
    }
    if (popup_ && target != popup_) SetPopup(nullptr, nullptr);
    if (target) {
        target->MakeFocus(true);
        // Captures the pointer: later drags and the release go to this view wherever the pointer
        // is by then.
        mouseDownView_ = target;
        Message m = pointerMessage(kMsgMouseDown, x, y);
        m.AddLong("ui/button", button);
        Post(&m, target);
        return true;
    }
    // A press that hits nothing takes the keyboard focus away and is left to the host.
    if (View* focus = FindFocus()) focus->MakeFocus(false);
    return false;
}

bool Viewport::PostMouseUp(float x, float y, int button) {
    // Reset on every release, so the first drag after the next press is again marked as a start.
    dragView_ = nullptr;
    if (pressTaken_) {
        // The release of a press that closed a menu.
        pressTaken_ = false;
        return true;
    }
    if (!mouseDownView_) return false;
    // A captured view that has left the tree gets no message, but the release still counts as
    // taken because its press was.
    if (InTree(mouseDownView_)) {
        Message m = pointerMessage(kMsgMouseUp, x, y);
        m.AddLong("ui/button", button);
        Post(&m, mouseDownView_);
    }
    mouseDownView_ = nullptr;
    return true;
}

// Compares the views now under the pointer with those of the last move. If A and B were hovered
// and now A and C are, A gets inside, C gets entered and B gets exited.
bool Viewport::PostMouseMove(float x, float y) {
    Message m = pointerMessage(kMsgMouseMoved, x, y);
    ViewList collected;
    ViewsAt(x - x_, y - y_, &collected, true);
    ViewList previous;
    previous.swap(hovered_);
    for (View* view : collected) {
        auto it = std::find(previous.begin(), previous.end(), view);
        int32_t state = kMouseEntered;
        if (it != previous.end()) {
            // Views still hovered are struck off, so what remains in the list afterwards are the
            // ones the pointer has left.
            previous.erase(it);
            state = kMouseInside;
        }
        m.SetLong("ui/movestate", state);
        Post(&m, view);
    }
    for (View* view : previous) {
        // A view removed from the tree since the last move gets no exit message.
        if (!InTree(view)) continue;
        m.SetLong("ui/movestate", kMouseExited);
        Post(&m, view);
    }
    hovered_ = collected;
    const float lx = x - x_, ly = y - y_;
    // Tells whether the pointer is inside the viewport, even if no view there was hovered.
    return lx >= 0 && ly >= 0 && lx < width_ && ly < height_;
}

bool Viewport::PostMouseDrag(float x, float y, int button) {
    // Hover states are kept up to date during a drag too, and their messages are posted before the
    // drag itself.
    PostMouseMove(x, y);
    if (InTree(mouseDownView_)) {
        Message m = pointerMessage(kMsgMouseDragged, x, y);
        m.AddLong("ui/button", button);
        // True only for the first drag after a press, since dragView_ is set just below and
        // cleared on release.
        m.AddBool("ui/dragstart", dragView_ == nullptr);
        Post(&m, mouseDownView_);
        dragView_ = mouseDownView_;
        return true;
    }
    dragView_ = nullptr;
    return false;
}

// Goes to the view under the pointer, regardless of capture or keyboard focus.
bool Viewport::PostMouseScroll(float x, float y, int direction) {
    View* target = ViewAt(x - x_, y - y_, true);
    if (!target) return false;
    Message m = pointerMessage(kMsgMouseScroll, x, y);
    m.AddLong("ui/scrolldir", direction);
    Post(&m, target);
    return true;
}

bool Viewport::PostKeyDown(int keycode, unsigned unicode) {
    View* focus = FindFocus();
    Message m(kMsgKeyDown);
    m.AddLong("ui/keycode", keycode);
    // Only the low 16 bits are kept, so 0x10041 is posted as 0x41.
    m.AddLong("ui/unicode", int32_t(unicode & 0xffff));
    // Posted even when no view has the focus, with a null target; the return value tells the host
    // which case it was.
    if (Looper()) Looper()->PostMessage(&m, focus, nullptr);
    return focus != nullptr;
}

bool Viewport::PostKeyUp(int keycode, unsigned unicode) {
    View* focus = FindFocus();
    Message m(kMsgKeyUp);
    m.AddLong("ui/keycode", keycode);
    m.AddLong("ui/unicode", int32_t(unicode & 0xffff));
    if (Looper()) Looper()->PostMessage(&m, focus, nullptr);
    return focus != nullptr;
}

void Viewport::SetPopup(View* parent, View* popup) {
    // Setting the current pop-up again changes nothing, not even its parent.
    if (popup && popup == popup_) return;
    // A pop-up that has already left the tree has no parent here to be removed from.
    if (popup_ && InTree(popup_) && popup_->Parent()) popup_->Parent()->RemoveChild(popup_);
    popup_ = popup;
    popupParent_ = parent;
    if (popup_ && parent) parent->AddChild(popup_);
}

void Viewport::FocusNext() {
    ViewList list;
    CollectFocusable(&list);
    if (list.empty()) return;
    // Without a focused view the first one is chosen. With three views and the last focused, (2 +
    // 1) % 3 leads back to the first.
    View* candidate = list.front();
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i]->HasFocus()) {
            candidate = list[(i + 1) % list.size()];
            break;
        }
    }
    candidate->MakeFocus(true);
}

void Viewport::ShowTooltip(float x, float y, View* view) {
    if (!tooltipsEnabled_ || !view) return;
    const wchar_t* tip = view->GetTip();
    if (!tip || !*tip) return;
    // A pointer message that reaches a view of a screen already gone shows nothing.
    if (!ShownInTree(view)) return;
    // A tooltip taken out with its part of the tree is forgotten, so that a new one is prepared
    // below.
    if (tooltip_ && !InTree(tooltip_)) {
        tooltip_ = nullptr;
        tooltipTime_ = 0;
    }
    // Only a missing tooltip is prepared; a current one keeps its text, owner and due time and is
    // just moved.
    if (!tooltip_) {
        std::string layout = view->TooltipLayout();
        if (layout.empty()) layout = TooltipLayout();
        View* found = nullptr;
        if (!layout.empty()) {
            // The layout name also serves as the view name here, so a tooltip already in the tree
            // is used again instead of being loaded twice.
            found = FindView(layout.c_str());
            if (!found) {
                found = LoadLayout(layout.c_str());
                if (found && AddChild(found) != 0) {
                    // The tree did not take the view, so it is still owned here and must be freed.
                    delete found;
                    found = nullptr;
                }
            }
        }
        // Null or a view of another type fails the cast, and then no tooltip becomes current.
        if (TextView* text = dynamic_cast<TextView*>(found)) {
            tooltip_ = text;
            tipOwner_ = view;
            text->SetText(tip);
            text->ResizeToText();
            // A delay of 0 on the view means the viewport's own delay applies.
            const int32_t delay = view->TooltipDelay() ? view->TooltipDelay() : TooltipDelay();
            tooltipTime_ = LoopTime() + uint32_t(delay);
        }
        if (!tooltip_) return;
    }
    float px = x, py = y;
    view->ConvertToViewport(&px, &py);
    // The conversion added the viewport's origin as well, but the tooltip is placed relative to
    // the viewport.
    px -= x_;
    py -= y_;
    px += kTipOffsetX;
    py -= kTipOffsetY + tooltip_->Height();
    if (px + tooltip_->Width() + kTipMargin > width_)
        px -= tooltip_->Width() - kTipMargin;
    else
        px = std::max(px, kTipMargin);
    // Too low to fit below the pointer, so it goes above. For a pointer at y 35 and a tooltip 20
    // high, -15 becomes 45, which is 10 above the pointer.
    if (py < kTipMargin) py += kTipFlipUp + tooltip_->Height();
    tooltip_->MoveTo(px, py);
}

void Viewport::HideTooltip() {
    // The view is hidden but stays in the tree, where ShowTooltip can look it up by name again.
    if (tooltip_ && InTree(tooltip_)) tooltip_->Hide();
    tooltip_ = nullptr;
    tipOwner_ = nullptr;
    tooltipTime_ = 0;
}

bool Viewport::SetDefaultFont(const char* file, int size) {
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || !gc->SetFont(file, size)) return false;
    // Reached only once the context has accepted the font, so a failure leaves the tree's sizes as
    // they were.
    FitToFont(size);
    return true;
}

bool Viewport::SetDefaultFontSize(int size) {
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return false;
    const std::string file = gc->FontName(gc->CurrentFont());
    return SetDefaultFont(file.c_str(), size);
}

void Viewport::Draw() {
    // The tree is drawn before the tooltip's state is updated, so showing or hiding it takes
    // effect with the next draw.
    View::Draw();
    if (!tooltipsEnabled_ || !tooltip_) return;
    if (!InTree(tooltip_)) {
        tooltip_ = nullptr;
        tipOwner_ = nullptr;
        tooltipTime_ = 0;
        return;
    }
    // Prepared at time 2000 with a delay of 500, a tooltip is shown from 2500 and hidden from
    // 7500.
    const uint32_t t = LoopTime();
    // Expired, or its view went with a screen change while the pointer stood still.
    if (t >= tooltipTime_ + kTooltipShowTime || !ShownInTree(tipOwner_)) {
        HideTooltip();
    } else if (t >= tooltipTime_) {
        tooltip_->Show();
    }
}

}  // namespace kaui
