// kaui::Viewport: the root view of a view tree. It owns the graphics context and the tree, turns
// the host's input into the toolkit's input messages (mouse capture between button down and up,
// hover states, keyboard focus), and keeps one pop-up view and the tooltip.
#pragma once

#include <cstdint>

#include "kaui/src/View.h"

namespace kaui {

class GraphicsContext;
class TextView;

// A tooltip shows for this long after it became due, in loop time units.
constexpr uint32_t kTooltipShowTime = 5000;

class Viewport : public View {
public:
    // A visible, transparent view of that frame that owns the context.
    Viewport(GraphicsContext* context, float x, float y, float width, float height);
    ~Viewport() override;

    // Host input in viewport coordinates (origin bottom-left, y up; buttons from 0). Each tells
    // whether the UI took the input.
    bool PostMouseDown(float x, float y, int button);
    bool PostMouseUp(float x, float y, int button);
    bool PostMouseMove(float x, float y);
    bool PostMouseDrag(float x, float y, int button);
    // Direction +1 or -1.
    bool PostMouseScroll(float x, float y, int direction);
    bool PostKeyDown(int keycode, unsigned unicode);
    bool PostKeyUp(int keycode, unsigned unicode);

    // Closes the current pop-up (removed from its parent, not deleted) and adds `popup` to
    // `parent`; null closes only.
    void SetPopup(View* parent, View* popup);
    View* Popup() const { return popup_; }
    // Moves the keyboard focus to the next view that accepts it, wrapping around.
    void FocusNext();

    // The tooltip of `view` at its local point: prepared (pending until its delay has passed)
    // or moved when one is current. It goes with its view: once the view leaves the tree or it
    // or one of its ancestors is hidden (a screen change), the next draw hides the tooltip.
    void ShowTooltip(float x, float y, View* view);
    void HideTooltip();
    TextView* Tooltip() const { return tooltip_; }
    uint32_t TooltipTime() const { return tooltipTime_; }

    // The context's font of that file and size becomes current and the tree is fitted to it.
    bool SetDefaultFont(const char* file, int size);
    bool SetDefaultFontSize(int size);

    void EnableTooltips(bool enable) { tooltipsEnabled_ = enable; }
    bool TooltipsEnabled() const { return tooltipsEnabled_; }
    void SetShowIds(bool show) { showIds_ = show; }
    bool ShowIds() const { return showIds_; }

    // The view that received the last mouse-down (capture), or null.
    View* MouseDownView() const { return mouseDownView_; }
    View* DragView() const { return dragView_; }
    const ViewList& HoveredViews() const { return hovered_; }

    // Draws the tree's own look, then shows or expires the tooltip by the loop time.
    void Draw() override;

private:
    // Posts to a view through the viewport's loop; -1 without a loop.
    int32_t Post(Message* message, View* target);
    // Whether the view is still somewhere below the viewport.
    bool InTree(const View* view) const;
    // Whether the view is in the tree and it and its ancestors are shown.
    bool ShownInTree(const View* view) const;
    uint32_t LoopTime() const;
    // Hides every open pop-up menu that `target` is no part of; true when one was open and
    // `target` is in no menu (the press then only closed it).
    bool DismissMenusOutside(View* target);

    View* mouseDownView_;
    View* dragView_;
    bool pressTaken_;  // the press being held closed a menu: its release goes nowhere
    View* popup_;
    View* popupParent_;
    uint32_t tooltipTime_;
    TextView* tooltip_;
    // The view whose tip the tooltip shows (compared only, never dereferenced once gone).
    const View* tipOwner_;
    bool tooltipsEnabled_;
    bool showIds_;
    ViewList hovered_;
};

}  // namespace kaui
