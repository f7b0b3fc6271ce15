// List views (rows, selection, scrolling) and drop-down menus.
#include "kaui/src/ListView.h"

#include <algorithm>
#include <cmath>

#include "kaui/src/GraphicsContext.h"
#include "kaui/src/ChoiceControls.h"
#include "kaui/src/Viewport.h"

namespace kaui {

// ---- list view --------------------------------------------------------------------------------

// The rows' parent: whatever takes a row view out of it (the list itself, or a script closing
// the row) drops the row from the list too, so the list never holds a freed view.
class ListView::RowContainer : public View {
public:
    explicit RowContainer(ListView* list) : list_(list) {}
    int32_t RemoveChild(View* child) override {
        // The row must be forgotten while the child is still attached and alive, because forgetRow
        // reads its height. A child that is not a row passes through untouched.
        list_->forgetRow(child);
        return View::RemoveChild(child);
    }

private:
    ListView* list_;
};

ListView::ListView() : container_(nullptr), lastClickedRow_(-1), lastClickTime_(0) {
    acceptsFocus_ = false;
    // Nothing is selected until a row is clicked or a script selects one.
    value_ = Scalar(int32_t(-1));
}

void ListView::Draw() {
    View::Draw();
    const int32_t selected = SelectedIndex();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc || !IsSelectable(selected)) return;
    const View* row = rows_[size_t(selected)].view;
    // The band lies where the row stands now (the rows move as the list scrolls), cut to the list.
    const float y0 = std::max(0.0f, row->Y()), y1 = std::min(height_, row->Y() + row->Height());
    // A row scrolled wholly past either edge gives y1 <= y0, so no band is drawn for it.
    if (y1 <= y0) return;
    gc->DisableTexture();
    gc->SetColor(kSelectionBand[0], kSelectionBand[1], kSelectionBand[2], kSelectionBand[3]);
    const Quad band(0, y0, width_, y1 - y0);
    gc->DrawQuad(band, nullptr);
    // Back to white, so the band's colour does not carry over into what is drawn next through the
    // same context.
    gc->SetColor(1, 1, 1, 1);
}

ListView::~ListView() {}

void ListView::DrawChildren() {
    if (lineHeight_ <= 0 || rows_.empty()) return View::DrawChildren();
    // The lines stack down from the first row's top; the clip's edges move in to the nearest
    // line edges inside it, so every line drawn is whole.
    const View* first = rows_.front().view;
    const float top = first->Y() + first->Height();
    const float kSlack = 0.01f;  // a line edge within this of the clip's edge lies on it
    const float saved[2] = {clip_[1], clip_[3]};
    // Counts the lines to skip at the top. With top 120, line height 12 and a clip from 5 to 100,
    // this is ceil(1.66) = 2 and the upper edge drops to 96; the next line gives floor(9.59) = 9
    // and the lower edge rises to 12, leaving seven whole lines.
    const float below = std::max(0.0f, std::ceil((top - clip_[3]) / lineHeight_ - kSlack));
    const float above = std::floor((top - clip_[1]) / lineHeight_ + kSlack);
    clip_[3] = std::min(clip_[3], top - below * lineHeight_);
    clip_[1] = std::max(clip_[1], top - above * lineHeight_);
    // When not even one whole line fits, the edges meet or cross and the rows are not drawn at
    // all.
    if (clip_[3] > clip_[1]) View::DrawChildren();
    clip_[1] = saved[0];
    clip_[3] = saved[1];
}

void ListView::ResizeTo(float width, float height) {
    // Must be worked out before the base call, against the old height. Content 300 in a list of
    // 100 ends at offset 200; shrunk to 60, a list following its end goes to 240, while any other
    // stays at 200.
    const bool showedEnd = followsEnd_ && scrollY_ >= std::max(0.0f, contentHeight_ - height_) - 0.5f;
    View::ResizeTo(width, height);
    const float last = std::max(0.0f, contentHeight_ - height_);
    const float y = showedEnd ? last : std::min(scrollY_, last);
    if (y != scrollY_) ScrollTo(scrollX_, y);
}

int32_t ListView::AddRow(View* rowView, js::jsvalRef* data, bool selectable) {
    if (!rowView) return -1;
    // The container is made with the first row, so container_ is null until then and code that can
    // run earlier has to check it.
    if (!container_) {
        container_ = new RowContainer(this);
        container_->ResizeTo(width_, height_);
        container_->SetFollowFlags(kFollowAll);
        AddChild(container_);
        container_->Show();
    }
    rowView->SetFollowFlags(kFollowLeft | kFollowRight | kFollowTop);
    // Y grows upwards, so rows hang down from height_: in a list 100 high, rows of 20 and 30 land
    // at Y 80 and 50. The row view needs its final height before it is added.
    const float top = rows_.empty() ? height_ : rows_.back().view->Y();
    rowView->MoveTo(0, top - rowView->Height());
    Row row;
    row.view = rowView;
    row.data = data;
    row.selectable = selectable;
    rows_.push_back(row);
    container_->AddChild(rowView);
    rowView->Show();
    // A running sum: forgetRow takes off the height the row has when it leaves, so the two match
    // only while a row keeps its height.
    contentHeight_ += rowView->Height();
    return 0;
}

void ListView::forgetRow(View* rowView) {
    auto at = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.view == rowView; });
    if (at == rows_.end()) return;
    const int32_t index = int32_t(at - rows_.begin());
    const float h = rowView->Height();
    contentHeight_ -= h;
    rows_.erase(at);
    // After the erase, this index holds the row that stood below the removed one; it and those
    // after it move up to close the gap.
    for (size_t i = size_t(index); i < rows_.size(); i++) rows_[i].view->MoveBy(0, h);
    // The selection follows its row; the gone row's selection is gone.
    const int32_t selected = SelectedIndex();
    if (selected == index) SetValue(Scalar(int32_t(-1)));
    else if (selected > index) SetValue(Scalar(selected - 1));
    // The remembered click shifts with its row as the selection does: with row 2 gone, 4 becomes
    // 3. A second click is thus still matched to the right row.
    if (lastClickedRow_ == index) lastClickedRow_ = -1;
    else if (lastClickedRow_ > index) lastClickedRow_--;
}

void ListView::RemoveRow(int32_t index) {
    if (index < 0 || index >= int32_t(rows_.size())) return;
    View* view = rows_[size_t(index)].view;
    // This call erases the entry from rows_ through forgetRow, hence the pointer copied
    // beforehand. Deleting comes last, since the view is still used during removal.
    container_->RemoveChild(view);
    delete view;
}

void ListView::ClearRows() {
    // Scrolling home comes first because AddRow places the first row of an empty list at height_,
    // which is its position at offset zero.
    ScrollTo(0, 0);
    SetValue(Scalar(int32_t(-1)));
    lastClickedRow_ = -1;
    lastClickTime_ = 0;
    // The loop ends because each RemoveChild shrinks rows_ through forgetRow. Going from the back
    // means no remaining row has to be moved.
    while (!rows_.empty()) {
        View* view = rows_.back().view;
        container_->RemoveChild(view);
        delete view;
    }
    // Repeated float additions and subtractions can leave a small remainder, so the sum is reset
    // outright.
    contentHeight_ = 0;
}

View* ListView::RowAt(uint32_t index) const { return index < rows_.size() ? rows_[index].view : nullptr; }

js::jsvalRef* ListView::RowData(uint32_t index) const {
    return index < rows_.size() ? rows_[index].data.get() : nullptr;
}

void ListView::SetRowData(uint32_t index, js::jsvalRef* data) {
    if (index < rows_.size()) rows_[index].data = data;
}

bool ListView::IsSelectable(int32_t index) const {
    return index >= 0 && index < int32_t(rows_.size()) && rows_[size_t(index)].selectable;
}

// Unlike Draw, this does not ask whether the row is selectable, so an unselectable row set as the
// value is returned here yet gets no band.
View* ListView::SelectedRow() const {
    const int32_t i = SelectedIndex();
    return i >= 0 && i < int32_t(rows_.size()) ? rows_[size_t(i)].view : nullptr;
}

void ListView::ScrollToRow(int32_t index) {
    if (!container_) return;
    const int32_t count = int32_t(rows_.size());
    // An index out of range, -1 included, stands for the last row.
    if (index < 0 || index >= count) index = count - 1;
    if (View* row = container_->ChildAt(index)) ScrollTo(scrollX_, row->Y());
}

// Scrolling moves the row views themselves, not the container. No limits are applied here;
// ResizeTo and MouseScroll hold the offset within the content themselves.
void ListView::ScrollBy(float dx, float dy) {
    if (container_)
        for (int32_t i = 0; i < container_->CountChildren(); i++) container_->ChildAt(i)->MoveBy(dx, dy);
    View::ScrollBy(dx, dy);
}

// Goes through ScrollBy as a difference, so the rows and the offset move together.
void ListView::ScrollTo(float x, float y) { ScrollBy(x - scrollX_, y - scrollY_); }

bool ListView::MouseDown(float x, float y, int button) {
    int32_t found = -1;
    for (size_t i = 0; i < rows_.size(); i++) {
        const View* v = rows_[i].view;
        // The lower edge belongs to the row and the upper one does not, so a point on a shared
        // edge hits only the upper row.
        if (rows_[i].selectable && v->Y() <= y && y < v->Y() + v->Height()) {
            found = int32_t(i);
            break;
        }
    }
    if (found < 0) return true;
    // Set before the message is posted, so whoever handles it finds the new selection.
    SetValue(Scalar(int32_t(found)));
    MessageLoop* loop = Looper();
    const uint32_t now = loop ? loop->CurrentTime() : 0;
    // Unsigned subtraction stays right when the clock wraps: from 4294967290 to 10 is 16. A third
    // quick click on the row counts as double again, since the row stays remembered.
    const bool dbl = found == lastClickedRow_ && now - lastClickTime_ < 250;
    if (loop) loop->PostMessage(dbl ? kMsgDoubleSelect : kMsgSelect, this);
    lastClickTime_ = now;
    lastClickedRow_ = found;
    return true;
}

bool ListView::MouseScroll(float x, float y, int direction) {
    const float r = rows_.empty() ? 10 : rows_.front().view->Height();
    const float M = std::max(0.0f, contentHeight_ - height_);
    // One step is the first row's height, and a positive direction goes towards the top. With
    // content 300, height 100, offset 190 and rows of 20, direction -1 gives 210, which is then
    // held to 200.
    const float n = std::max(0.0f, scrollY_ - r * float(direction));
    ScrollTo(scrollX_, std::min(M, n));
    return true;
}

// ---- menu items -------------------------------------------------------------------------------

MenuItem::MenuItem() : menu_(nullptr), font_(0), highlighted_(false) {}

MenuItem::~MenuItem() {}

void MenuItem::SetLabel(const char* label) {
    label_.clear();
    // Each byte becomes one character, without UTF-8 decoding. The unsigned cast keeps bytes above
    // 127 from turning negative: 0xE9 becomes 233.
    if (label)
        for (const char* p = label; *p; p++) label_ += wchar_t(static_cast<unsigned char>(*p));
}

// Measuring needs the menu's graphics context, so an item outside a menu, or in one without a
// context, reports zero size.
void MenuItem::GetSize(float* width, float* height) {
    GraphicsContext* gc = menu_ ? menu_->GetGraphicsContext() : nullptr;
    if (!gc) {
        if (width) *width = 0;
        if (height) *height = 0;
        return;
    }
    if (height) *height = gc->FontHeight(font_);
    // The 6 is the 3 units Draw leaves before the text, plus the same after it.
    if (width) *width = gc->TextWidth(font_, label_.c_str()) + 6;
}

void MenuItem::Draw() {
    GraphicsContext* gc = menu_ ? menu_->GetGraphicsContext() : nullptr;
    if (!gc) return;
    if (highlighted_) {
        gc->DisableTexture();
        gc->SetColor(0.2f, 0.2f, 0.2f, 1);
        gc->DrawQuad(Quad(0, 0, menu_->Width(), gc->FontHeight(font_)), nullptr);
    }
    gc->SetColor(0, 0, 0, 1);
    gc->EnableTexture();
    gc->Translate(3, 0);
    gc->DrawText(font_, label_.c_str());
    // Undone exactly, because Menu::Draw adds up its own moves from item to item.
    gc->Translate(-3, 0);
}

// ---- menus ------------------------------------------------------------------------------------

Menu::Menu() : items_(new MenuItemList), button_(nullptr), highlighted_(-1) {}

Menu::~Menu() {
    for (MenuItem* item : *items_) delete item;
    delete items_;
}

int32_t Menu::AddItem(MenuItem* item) {
    // The menu deletes its items, so an item may belong to one menu only; a second owner would
    // delete it twice.
    if (!item || item->menu_) return -1;
    items_->push_back(item);
    item->menu_ = this;
    // The font is copied once, here, so it has to be set on the menu before items are added.
    item->font_ = unsigned(font_);
    return 0;
}

MenuItem* Menu::ItemAt(uint32_t index) const { return index < items_->size() ? (*items_)[index] : nullptr; }

void Menu::Highlight(int32_t index) {
    if (index == highlighted_) return;
    // With nothing highlighted, -1 becomes the largest uint32_t, for which ItemAt returns null.
    if (MenuItem* old = ItemAt(uint32_t(highlighted_))) old->highlighted_ = false;
    highlighted_ = index;
    if (MenuItem* item = ItemAt(uint32_t(index))) item->highlighted_ = true;
}

// Walks down from the top edge just as Draw stacks the items. In a menu 60 high with items of 20,
// y 40 hits item 0 and y 39 hits item 1.
int32_t Menu::ItemAtY(float y) {
    float t = height_;
    for (size_t i = 0; i < items_->size(); i++) {
        float w = 0, h = 0;
        (*items_)[i]->GetSize(&w, &h);
        if (t - h <= y && y < t) return int32_t(i);
        t -= h;
    }
    return -1;
}

void Menu::PopUp(float x, float y, unsigned current, PopupMenuButton* button) {
    button_ = button;
    Highlight(int32_t(current));
    float sum = 0;
    for (size_t i = 0; i <= current && i < items_->size(); i++) {
        float w = 0, h = 0;
        (*items_)[i]->GetSize(&w, &h);
        sum += h;
    }
    // The menu must have its height by now. With height 60, items of 20, current 1 and y 100, sum
    // is 40 and the menu moves to 80, so item 1's lower edge lies at 80 + 60 - 40 = 100.
    MoveTo(x, y - height_ + sum);
    Show();
}

void Menu::Draw() {
    if (Drawer()) return;  // a menu given a drawer shows nothing of its own
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    gc->DisableTexture();
    gc->SetColor(0.8f, 0.8f, 0.8f, 1);
    const Quad frame(0, 0, width_, height_);
    gc->DrawQuad(frame, nullptr);
    gc->SetColor(0, 0, 0, 1);
    gc->DrawLines(4, frame.v, true);
    gc->Translate(0, height_);
    float moved = 0;
    for (MenuItem* item : *items_) {
        float w = 0, h = 0;
        item->GetSize(&w, &h);
        gc->Translate(0, -h);
        moved += h;
        item->Draw();
    }
    // Cancels the height_ and the item steps together, leaving the origin where it was.
    gc->Translate(0, moved - height_);
}

bool Menu::MouseMoved(float x, float y, int moveState) {
    Highlight(moveState == kMouseExited ? -1 : ItemAtY(y));
    return View::MouseMoved(x, y, moveState);
}

bool Menu::MouseDown(float x, float y, int button) {
    const int32_t i = ItemAtY(y);
    if (i >= 0 && button_) static_cast<View*>(button_)->SetValue(Scalar(int32_t(i)));
    // Runs even when the press hit no item, so any press on the menu dismisses it.
    if (Viewport* vp = GetViewport()) vp->SetPopup(nullptr, nullptr);
    return true;
}

// The choice was already made on the press, so the release is only consumed.
bool Menu::MouseUp(float x, float y, int button) { return true; }

// Widest item by summed heights, measured as Draw and ItemAtY measure them, so a menu given this
// size is filled exactly.
void Menu::PreferredSize(float* width, float* height) {
    float wmax = 0, hsum = 0;
    for (MenuItem* item : *items_) {
        float w = 0, h = 0;
        item->GetSize(&w, &h);
        wmax = std::max(wmax, w);
        hsum += h;
    }
    if (width) *width = wmax;
    if (height) *height = hsum;
}

void Menu::MinSize(float* width, float* height) { PreferredSize(width, height); }

}  // namespace kaui
