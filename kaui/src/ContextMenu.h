// Pop-up menus built from captions, each item itself a menu of the same kind so items can carry
// submenus. kaui::ContextMenu is shown and hidden by the program and closes 300 time units after
// the pointer left every item; kaui::CtxMenu is a one-use cascading menu that keeps inside the
// viewport and, once the pointer has been over it, closes itself when the pointer has been away
// for a while; a menu the pointer never reached waits for a choice or a press elsewhere (which
// the viewport gives to the menu alone).
#pragma once

#include <cstdint>
#include <vector>

#include "kaui/src/Control.h"

namespace kaui {

class ContextMenu : public Caption {
public:
    typedef std::vector<ContextMenu*> ItemList;

    ContextMenu();
    ~ContextMenu() override;

    void Draw() override;
    int32_t AddChild(View* child) override;
    void MoveTo(float x, float y) override;
    bool MouseUp(float x, float y, int button) override;
    bool MouseMoved(float x, float y, int moveState) override;
    void Show() override;

    void ShowSelf();
    void ShowItems();
    void HideItems();
    void HideSubItems();
    // The visible, enabled item under the point (depth first, items before their owner).
    ContextMenu* ItemAt(float x, float y);
    void LayoutItems();
    void PlaceItems(float x, float y);
    void SetTimer(bool action);

    bool IsRoot() const { return root_ == nullptr; }
    ContextMenu* Root() { return root_ ? root_ : this; }
    ContextMenu* Owner() const { return owner_; }
    const ItemList* Items() const { return items_; }
    bool ItemsOpen() const { return itemsOpen_; }
    int32_t Timer() const { return timer_; }
    void SetSubmenuOffset(float x, float y) {
        subX_ = x;
        subY_ = y;
    }

private:
    uint32_t Now();
    bool IsBelow(ContextMenu* item);

    int32_t timer_;
    bool itemsOpen_;
    bool timerAction_;
    ContextMenu* root_;
    ContextMenu* owner_;
    ItemList* items_;
    float subX_, subY_;
    float posX_, posY_;
};

class CtxMenu : public Caption {
public:
    typedef std::vector<CtxMenu*> ItemList;
    enum { kLeft = 1, kRight = 2, kUp = 4, kDown = 8 };

    CtxMenu();
    ~CtxMenu() override;

    void Draw() override;
    int32_t AddChild(View* child) override;
    bool MouseUp(float x, float y, int button) override;
    bool MouseMoved(float x, float y, int moveState) override;
    void Show() override;
    void Hide() override;
    void Close() override;
    View* PopupMenuRoot() override { return FindRoot(); }

    bool IsRoot() const { return parentMenu_ == nullptr; }
    CtxMenu* FindRoot();
    void ShowSelf();
    void ShowItems();
    void HideItems();
    void MeasureItems(float* width, float* height);
    void PlaceItems(float x, float y);
    void Layout();
    void SetHoverTime(int32_t time);
    // Puts the items (and their items) that wait for a tree into the root's parent: a menu built
    // on its own (a script's addmenu) gets its items placed once it has joined a tree.
    void AdoptItems();

    int32_t Placement() const { return placement_; }
    const ItemList* Items() const { return items_; }
    bool ItemsOpen() const { return itemsOpen_; }
    int32_t HoverTime() const { return hoverTime_; }

private:
    uint32_t Now();

    bool itemsOpen_;
    bool savedTooltips_;
    int32_t hoverTime_;
    bool touched_;  // the pointer has been over the menu or one of its items since it was shown
    int32_t lastMoveState_;
    int32_t placement_;
    CtxMenu* parentMenu_;
    ItemList* items_;
    float subX_;
};

}  // namespace kaui
