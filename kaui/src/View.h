// kaui views: the base of every on-screen element. A view is a rectangle in its parent's
// coordinates (origin bottom-left, y up) that owns its children, draws itself through the
// graphics context (or a style drawer), holds a value, turns input messages into calls of its
// virtual operations and takes part in keyboard focus and tooltips. Also: saving and restoring
// the control values of a view tree into a message.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kaui/src/Message.h"
#include "kaui/src/MessageHandler.h"
#include "kaui/src/Referenced.h"
#include "kaui/src/Scalar.h"

namespace kaui {

class View;
class Viewport;
class GraphicsContext;
class ViewDrawer;
class ViewDrawerFactory;

typedef std::vector<View*> ChildList;
// Views collected by a hit test or a focus walk.
typedef std::vector<View*> ViewList;

// Follow flags: which parent edges a child keeps its distance to when the parent resizes.
enum {
    kFollowLeft = 1,
    kFollowRight = 2,
    kFollowTop = 4,
    kFollowBottom = 8,
    kFollowAll = 15,
    kFollowFontHeight = 0x40,
    kFollowFontWidth = 0x80,
};

// Aspect corrections of ResizeToAspect for layouts designed on a 1024 x 768 screen.
enum {
    kAspectWidth = 16,
    kAspectHeight = 32,
};

// Toolkit message codes.
constexpr uint32_t kMsgKeyDown = FourCC("KEYD");
constexpr uint32_t kMsgKeyUp = FourCC("KEYU");
constexpr uint32_t kMsgMouseDown = FourCC("MSDN");
constexpr uint32_t kMsgMouseUp = FourCC("MSUP");
constexpr uint32_t kMsgMouseMoved = FourCC("MSMV");
constexpr uint32_t kMsgMouseDragged = FourCC("MSDR");
constexpr uint32_t kMsgMouseScroll = FourCC("MSCR");
constexpr uint32_t kMsgShow = FourCC("SHOW");
constexpr uint32_t kMsgHide = FourCC("HIDE");
constexpr uint32_t kMsgClose = FourCC("CLOS");

// Pointer move states of 'MSMV'.
enum {
    kMouseEntered = 0,
    kMouseInside = 1,
    kMouseExited = 2,
};

class View : public MessageHandler {
public:
    typedef std::map<std::string, ref_ptr<Referenced>> UserDataMap;

    View();
    ~View() override;

    // ---- virtual operations --------------------------------------------------------------

    // Input messages become KeyDown, MouseDown ... calls in local coordinates; 'CLOS' removes
    // and deletes the named child. Anything not handled climbs to the parent.
    void MessageReceived(Message* message, MessageHandler* replyTo) override;
    // Background and outline, or the active drawer.
    virtual void Draw();
    // Translate, clip, draw the view and then its children.
    virtual void DrawAll();
    virtual void DrawChildren();
    // Intersects the parent's clip with this frame and hands it to the graphics context.
    virtual void SetClip();
    // 0, or -1 when the child already has a parent or a viewport.
    virtual int32_t AddChild(View* child);
    // Detaches the child without deleting it: 0, or -1 when it is not a child.
    virtual int32_t RemoveChild(View* child);
    // Puts the child just in front of `before` (at the end for null): 0, -1 or -2.
    virtual int32_t MoveChildBefore(View* child, View* before);
    // The descendant with that id (children from last to first, child before its subtree).
    virtual View* FindView(const char* id);
    virtual bool IsDescendant(const View* view) const;
    // The deepest, front-most view under the point that accepts clicks (x, y local).
    virtual View* ViewAt(float x, float y, bool windows);
    // Collects, outermost first, the views under the point that accept clicks, down to the first
    // window; true stops the caller's walk.
    virtual bool ViewsAt(float x, float y, ViewList* list, bool windows);
    // FindView on the root of this view's tree.
    virtual View* FindSibling(const char* id);
    virtual void ResizeToAspect(int32_t mode);
    // Stores the size, calls Resized and moves or stretches the following children.
    virtual void ResizeTo(float width, float height);
    virtual void ResizeBy(float dw, float dh);
    virtual void MoveTo(float x, float y);
    virtual void MoveBy(float dx, float dy);
    virtual void ScrollTo(float x, float y);
    virtual void ScrollBy(float dx, float dy);
    // Re-derives relative fonts from the base size and fits following sizes, for the subtree.
    virtual void FitToFont(int32_t baseSize);
    virtual void SetValue(const Scalar& value);
    virtual Scalar GetValue() const;
    // Input operations: true when handled (the message then does not climb to the parent).
    virtual bool KeyDown(int key, unsigned short character);
    virtual bool KeyUp(int key, unsigned short character);
    virtual bool MouseDown(float x, float y, int button);
    virtual bool MouseUp(float x, float y, int button);
    virtual bool MouseMoved(float x, float y, int moveState);
    virtual bool MouseDragged(float x, float y, int button, bool dragStart);
    virtual bool MouseScroll(float x, float y, int direction);
    // Takes (or drops) the keyboard focus; false without a viewport or when focus is refused.
    virtual bool MakeFocus(bool focus);
    // Shows the view and its whole subtree.
    virtual void Show();
    virtual void Hide();
    virtual void PreferredSize(float* width, float* height);
    virtual void SetPreferredSize(float width, float height);
    virtual void MinSize(float* width, float* height);
    virtual void SetMinSize(float width, float height);
    virtual void MaxSize(float* width, float* height);
    virtual void SetMaxSize(float width, float height);
    // The drawer becomes the factory's drawer for this view, made when first asked for (most views
    // of a layout never need one): the factory must outlive the view.
    virtual void SetDrawerFactory(ViewDrawerFactory* factory);
    // Called when the view joins (or leaves) a tree attached to a message loop.
    virtual void Attached();
    virtual void Detached();
    virtual void Pulse();
    virtual void Resized();
    virtual void Moved();
    // Closes the view once: hidden and removed by its parent, or deleted without one.
    virtual void Close();
    // The pop-up menu this view is part of (the menu's root), or null for a view that is none.
    virtual View* PopupMenuRoot() { return nullptr; }

    // ---- tree ---------------------------------------------------------------------------

    View* Parent() const { return parent_; }
    View* ChildAt(int32_t index) const;
    int32_t CountChildren() const;
    ChildList* Children() const { return children_; }
    // Orders the children by ascending layer.
    void SortChildren();
    int32_t Layer() const { return layer_; }
    void SetLayer(int32_t layer) { layer_ = layer; }

    // ---- geometry -----------------------------------------------------------------------

    float X() const { return x_; }
    float Y() const { return y_; }
    float Width() const { return width_; }
    float Height() const { return height_; }
    float Left() const { return x_; }
    float Right() const { return x_ + width_; }
    float Bottom() const { return y_; }
    float Top() const { return y_ + height_; }
    // Edge setters change the frame only (no notification, children untouched).
    void SetLeft(float v);
    void SetRight(float v);
    void SetBottom(float v);
    void SetTop(float v);
    float ScrollX() const { return scrollX_; }
    float ScrollY() const { return scrollY_; }
    // Adds (or subtracts) the positions of the view and its ancestors.
    void ConvertToViewport(float* x, float* y) const;
    void ConvertFromViewport(float* x, float* y) const;
    // Whether the point, in the parent's coordinates, lies in the frame (right and top excluded).
    bool ContainsPoint(float x, float y) const;
    // The view and its visible descendants, in pre-order, that accept focus.
    void CollectFocusable(ViewList* list);
    int32_t FollowFlags() const { return follow_; }
    void SetFollowFlags(int32_t flags) { follow_ = flags; }
    // The clip rectangle of the latest draw, in own coordinates.
    void GetClip(float* left, float* bottom, float* right, float* top) const;
    void SetIndents(float left, float right, float top, float bottom);
    float LeftIndent() const { return leftIndent_; }
    float RightIndent() const { return rightIndent_; }
    float TopIndent() const { return topIndent_; }
    float BottomIndent() const { return bottomIndent_; }
    void SetLeftIndent(float v) { leftIndent_ = v; }
    void SetRightIndent(float v) { rightIndent_ = v; }
    void SetTopIndent(float v) { topIndent_ = v; }
    void SetBottomIndent(float v) { bottomIndent_ = v; }
    float ContentWidth() const { return contentWidth_; }
    float ContentHeight() const { return contentHeight_; }
    void SetContentSize(float width, float height) {
        contentWidth_ = width;
        contentHeight_ = height;
    }

    // ---- state --------------------------------------------------------------------------

    bool IsVisible() const { return visible_; }
    void SetEnable(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }
    void SetMoveOnDrag(bool move) { moveOnDrag_ = move; }
    bool MoveOnDrag() const { return moveOnDrag_; }
    bool IsWindow() const { return window_; }
    void SetWindow(bool window) { window_ = window; }
    bool IsModal() const { return modal_; }
    void SetModal(bool modal) { modal_ = modal; }
    bool AcceptsFocus() const { return acceptsFocus_; }
    void SetAcceptsFocus(bool accepts) { acceptsFocus_ = accepts; }
    bool HasFocus() const { return hasFocus_; }
    bool AcceptsMouseClicks() const { return acceptsClicks_; }
    void SetAcceptsMouseClicks(bool accepts) { acceptsClicks_ = accepts; }
    bool IsClosing() const { return closing_; }
    // The view holding the focus in this subtree (hidden subtrees hold none), or null.
    View* FindFocus();
    // Whether a child (other than the one of id `skipId`) or its subtree is modal.
    bool HasModalChild(const char* skipId, bool visibleOnly);

    // ---- colours and font ---------------------------------------------------------------

    // A zero alpha switches the fill or outline off.
    void SetBackgroundColor(float r, float g, float b, float a);
    void GetBackgroundColor(float* r, float* g, float* b, float* a) const;
    void SetBorderColor(float r, float g, float b, float a);
    void GetBorderColor(float* r, float* g, float* b, float* a) const;
    void SetTextColor(float r, float g, float b, float a);
    void GetTextColor(float* r, float* g, float* b, float* a) const;
    // Font number in the graphics context (0: the current font).
    int32_t Font() const { return font_; }
    void SetFont(int32_t font) { font_ = font; }
    // 0 for a font of fixed size, else the offset from the base font size.
    int32_t FontSizeOffset() const { return fontSizeOffset_; }
    void SetFontSizeOffset(int32_t offset) { fontSizeOffset_ = offset; }

    // ---- drawer -------------------------------------------------------------------------

    // Takes ownership; a different old drawer is deleted (and a factory's drawer not made yet is
    // never made).
    void SetDrawer(ViewDrawer* drawer);
    // The drawer, the factory's made now when one was given and none is made yet.
    ViewDrawer* Drawer() const;
    bool HasActiveDrawer() const;
    // Passes a style property to a style drawer (scale 1), and to the subtree's when recursive.
    void SetStyleProperty(const char* name, const char* value, bool recursive);
    // Shadow shapes of a child's style drawer, drawn in this view's coordinates.
    void DrawPointShadow(View* child);
    void DrawShadeShadow(View* child);

    // ---- caches, user data, attributes ---------------------------------------------------

    Viewport* GetViewport();
    GraphicsContext* GetGraphicsContext();
    // Keeps a counted reference under the name, replacing (releasing) an earlier one.
    void SetUserData(const char* name, Referenced* object);
    Referenced* GetUserData(const char* name) const;
    // The layout element's "dom/" texts; created empty on first use.
    Message* Attributes();

    // ---- tooltips -----------------------------------------------------------------------

    // Stores the text; each backslash-n pair becomes a line break.
    void SetTip(const wchar_t* text);
    // The tip, or the id when the viewport shows ids.
    const wchar_t* GetTip();
    bool HasTip();
    int32_t TooltipDelay() const { return tooltipDelay_; }
    void SetTooltipDelay(int32_t delay) { tooltipDelay_ = delay; }
    const char* TooltipLayout() const { return tooltipLayout_.c_str(); }
    void SetTooltipLayout(const char* layout) { tooltipLayout_ = layout ? layout : ""; }

protected:
    // Deletes every child (each detached first).
    void DeleteChildren();
    // Caches, set by the viewport for itself.
    Viewport* viewport_;
    GraphicsContext* context_;

    Scalar value_;
    float x_, y_, width_, height_;
    float scrollX_, scrollY_;
    View* parent_;
    float background_[4];
    float border_[4];
    float prefWidth_, prefHeight_;
    float minWidth_, minHeight_;
    float maxWidth_, maxHeight_;
    bool visible_;
    bool window_;
    bool modal_;
    bool enabled_;
    bool hasFocus_;
    bool moveOnDrag_;
    bool acceptsFocus_;
    float dragX_, dragY_;
    int32_t font_;
    int32_t fontSizeOffset_;
    float textColor_[4];
    float clip_[4];
    int32_t follow_;
    float rightIndent_, leftIndent_, topIndent_, bottomIndent_;
    bool acceptsClicks_;
    int32_t layer_;
    bool closing_;
    mutable ViewDrawer* drawer_;
    // The factory whose drawer is still to be made (by Drawer()).
    mutable ViewDrawerFactory* drawerFactory_;
    float contentWidth_, contentHeight_;
    int32_t tooltipDelay_;
    std::wstring tip_;
    std::string tooltipLayout_;
    ChildList* children_;
    UserDataMap* userData_;
    Message* attributes_;

private:
    // A view deleted while still in a parent's list leaves it first.
    void DropFromParent();
    // Hands the drawing to the active drawer.
    void DrawWithDrawer();
    // Calls `step` on each child, from a copy of the list, skipping a child that left the list
    // meanwhile: a child's Show or Hide may add views to this list or take them out.
    void EachChild(void (View::*step)());
};

// Stores the value of every control with an id and a non-empty value in the view's subtree as a
// 'Sclr' field named by the id.
void StoreControlValues(View* root, Message* message);
// Sets every view whose id names a 'Sclr' field of the message to that value.
void LoadControlValues(View* root, Message* message);

}  // namespace kaui
