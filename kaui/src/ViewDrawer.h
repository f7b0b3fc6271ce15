// Drawers: objects a view hands its drawing to (the style drawers), and the factory that makes
// one for each view built from a layout.
#pragma once

namespace kaui {

class View;

class ViewDrawer {
public:
    explicit ViewDrawer(View* view) : active(false), view(view) {}
    virtual ~ViewDrawer() {}

    // Draws the view in its own coordinates; called by View::Draw while active.
    virtual void Draw() = 0;

    bool IsActive() const { return active; }
    View* GetView() const { return view; }

    // True when the drawer has something of its own to draw.
    bool active;
    // The view drawn (not owned).
    View* view;

private:
    ViewDrawer(const ViewDrawer&) = delete;
    ViewDrawer& operator=(const ViewDrawer&) = delete;
};

class ViewDrawerFactory {
public:
    virtual ~ViewDrawerFactory() {}
    // A new drawer for the view (owned by the view), or null.
    virtual ViewDrawer* CreateDrawer(View* view) = 0;
};

}  // namespace kaui
