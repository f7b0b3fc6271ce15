// kaui::ListView: a vertically scrolling list of row views with selection by click ('SLCT',
// 'DSLT' for a quick second click on the same row). kaui::Menu and kaui::MenuItem: the
// drop-down list of a popup menu button.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kaui/src/MessageHandler.h"
#include "kaui/src/Referenced.h"
#include "kaui/src/ScriptObject.h"
#include "kaui/src/View.h"

namespace kaui {

constexpr uint32_t kMsgSelect = FourCC("SLCT");
constexpr uint32_t kMsgDoubleSelect = FourCC("DSLT");

class PopupMenuButton;

// The band behind a list's selected row: a light blue, half covering, under light or dark text.
constexpr float kSelectionBand[4] = {0.35f, 0.55f, 0.95f, 0.55f};

class ListView : public View {
public:
    struct Row {
        View* view = nullptr;
        ref_ptr<js::jsvalRef> data;
        bool selectable = true;
    };

    ListView();
    ~ListView() override;

    // The list's own look, then a band behind the selected row (a selectable row only), so the
    // chosen row shows; the rows draw over it.
    void Draw() override;
    // The rows, each cut to the whole lines inside the list when the list has a line height.
    void DrawChildren() override;
    // A list that follows its end and shows its end (all its rows, or scrolled to the last)
    // shows its end again at the new size; any other list keeps its scroll offset, held within
    // its content.
    void ResizeTo(float width, float height) override;
    void ScrollTo(float x, float y) override;
    void ScrollBy(float dx, float dy) override;
    bool MouseDown(float x, float y, int button) override;
    bool MouseScroll(float x, float y, int direction) override;

    // Stacks the row view under the previous one; the result of showing it.
    int32_t AddRow(View* rowView, js::jsvalRef* data, bool selectable);
    void RemoveRow(int32_t index);
    void ClearRows();
    View* RowAt(uint32_t index) const;
    js::jsvalRef* RowData(uint32_t index) const;
    void SetRowData(uint32_t index, js::jsvalRef* data);
    bool IsSelectable(int32_t index) const;
    int32_t SelectedIndex() const { return value_.AsLong(); }
    View* SelectedRow() const;
    void ScrollToRow(int32_t index);
    int32_t CountRows() const { return int32_t(rows_.size()); }
    View* Container() const { return container_; }
    // Rows made of lines of one height (text rows): only the lines wholly inside the list draw,
    // none cut by its top or bottom edge. 0 (the default): rows draw as the list's edges cut them.
    void SetLineHeight(float height) { lineHeight_ = height; }
    float LineHeight() const { return lineHeight_; }
    // Whether a resize keeps the list's end in view when it was (a log's newest rows).
    void SetFollowsEnd(bool follows) { followsEnd_ = follows; }
    bool FollowsEnd() const { return followsEnd_; }

private:
    class RowContainer;
    // A row view leaves the container (closed by a script, or removed here): its row goes.
    void forgetRow(View* rowView);
    View* container_;
    int32_t lastClickedRow_;
    uint32_t lastClickTime_;
    std::vector<Row> rows_;
    float lineHeight_ = 0;
    bool followsEnd_ = false;
};

class MenuItem : public Invoker {
public:
    MenuItem();
    ~MenuItem() override;

    // Draws the item with its lower-left corner at the current origin.
    virtual void Draw();
    virtual void GetSize(float* width, float* height);

    void SetLabel(const wchar_t* label) { label_ = label ? label : L""; }
    void SetLabel(const char* label);
    const std::wstring& Label() const { return label_; }
    View* Menu() const { return menu_; }
    bool IsHighlighted() const { return highlighted_; }

private:
    friend class Menu;
    View* menu_;
    unsigned font_;
    bool highlighted_;
    std::wstring label_;
};

class Menu : public View {
public:
    typedef std::vector<MenuItem*> MenuItemList;

    Menu();
    ~Menu() override;

    void Draw() override;
    bool MouseDown(float x, float y, int button) override;
    bool MouseUp(float x, float y, int button) override;
    bool MouseMoved(float x, float y, int moveState) override;
    void PreferredSize(float* width, float* height) override;
    void MinSize(float* width, float* height) override;

    // 0, or -1 when the item belongs to a menu already.
    int32_t AddItem(MenuItem* item);
    MenuItem* ItemAt(uint32_t index) const;
    int32_t CountItems() const { return int32_t(items_->size()); }
    void Highlight(int32_t index);
    int32_t Highlighted() const { return highlighted_; }
    int32_t ItemAtY(float y);
    // Opens the menu so that the lower edge of item `current` lies at y.
    void PopUp(float x, float y, unsigned current, PopupMenuButton* button);
    PopupMenuButton* Button() const { return button_; }

private:
    MenuItemList* items_;
    PopupMenuButton* button_;
    int32_t highlighted_;
};

}  // namespace kaui
