// The chat window on the toolkit: the "chat" layout's list, say control and entry line behind
// ChatWindowView, the rows of chat lines (three icon places and the wrapped, coloured text), the
// chat icon sheet and its icon views, and the "chat" and "chaticon" elements.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "kaui/src/ChatInput.h"
#include "kaui/src/ElementDOM.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Layout.h"
#include "kaui/src/ListView.h"
#include "kaui/src/TextControl.h"
#include "kaui/src/TextView.h"
#include "ogl/draw2d.h"
#include "ogl/pi.h"
#include "ui/chat.h"
#include "ui/chatviews.h"
#include "ui/dot.h"
#include "ui/ui.h"

namespace {

drawIcon* gSheet = nullptr;
// The list the "chat" element built last (taken by the window that is being loaded).
kaui::ListView* gBuiltList = nullptr;

class ToolkitChatWindow;

// A row of the chat list: when its line came (the frame time, ms) and the text's own colour, which
// the fade scales.
class ChatRow : public kaui::View {
public:
    uint32_t arrived = 0;
    float colour[4] = {1, 1, 1, 1};
};

// The last frame time the window's look was brought up to date with: a new row's arrival.
uint32_t gLookTime = 0;

// Held by the window and each of its parts as user data: when one of these views goes (closed or
// deleted by a script, or with the viewport) the chat forgets it.
class PartAnchor : public kaui::Referenced {
public:
    PartAnchor(ToolkitChatWindow* owner, kaui::View* view) : owner_(owner), view_(view) {}
    ~PartAnchor() override;

private:
    ToolkitChatWindow* owner_;
    kaui::View* view_;
};

class ToolkitChatWindow : public ChatWindowView {
public:
    bool Exists() override { return window_ != nullptr; }
    bool Visible() override { return window_ && window_->IsVisible(); }

    void Open() override {
        if (window_) {
            if (!window_->IsVisible()) window_->Show();
            return;
        }
        gBuiltList = nullptr;
        kaui::View* window = uiLoadScreen("chat", true, true);
        if (!window) return;
        window_ = window;
        list_ = gBuiltList && window->IsDescendant(gBuiltList) ? gBuiltList : nullptr;
        gBuiltList = nullptr;
        say_ = dynamic_cast<kaui::Control*>(window->FindView("chatsay"));
        input_ = dynamic_cast<kaui::Control*>(window->FindView("chatmsg"));
        for (kaui::View* part : {window_, static_cast<kaui::View*>(list_), static_cast<kaui::View*>(say_),
                                 static_cast<kaui::View*>(input_)})
            if (part) part->SetUserData("chat/anchor", new PartAnchor(this, part));
        if (list_) SetRowHeightToFont();
        for (const ChatLine& line : uiChatLines()) AppendRow(line);
        kaui::TextControl* text = dynamic_cast<kaui::TextControl*>(input_);
        if (saved_ && text) {
            text->SetHistory(saved_.get(), true);
            saved_.reset();
        }
    }

    void Close(bool close) override {
        if (!window_) return;
        window_->Hide();
        if (!close) return;
        if (kaui::TextControl* text = dynamic_cast<kaui::TextControl*>(input_)) {
            saved_.reset(new kaui::TextControl::History);
            text->GetHistory(saved_.get(), true);
        }
        kaui::View* window = window_;
        Forget();
        window->Close();
    }

    void Activate() override {
        if (say_) say_->Invoke();
    }

    bool HasList() override { return list_ != nullptr; }

    void AppendRow(const ChatLine& line) override {
        if (!list_) return;
        const float h = SetRowHeightToFont();
        const float width = std::max(0.0f, list_->Width() - list_->LeftIndent() - list_->RightIndent());
        ChatRow* row = new ChatRow;
        row->arrived = gLookTime;
        row->ResizeTo(width, h);
        kaui::TextView* text = new kaui::TextView;
        text->SetFont(list_->Font());
        text->SetAcceptsFocus(false);
        // A wrapped line's rows stand a font height apart, as the rows of single lines do: the
        // row, h high for each of them, holds them all.
        text->SetLineSpacing(0);
        text->MoveTo(3 * h, 0);
        text->ResizeTo(std::max(0.0f, width - 3 * h), h);
        row->AddChild(text);
        // The text wraps with the list's graphics context: the row joins the list for the
        // measuring (the views keep the context), then becomes a row of its height.
        list_->AddChild(row);
        text->SetText(line.text.c_str());
        list_->RemoveChild(row);
        const uint32_t c = line.colour;
        row->colour[0] = float(c & 0xff) / 255.0f;
        row->colour[1] = float((c >> 8) & 0xff) / 255.0f;
        row->colour[2] = float((c >> 16) & 0xff) / 255.0f;
        row->colour[3] = float(c >> 24) / 255.0f;
        text->SetTextColor(row->colour[0], row->colour[1], row->colour[2], row->colour[3]);
        const float rowHeight = h * float(std::max<int32_t>(1, text->LineCount()));
        text->ResizeTo(text->Width(), rowHeight);
        row->ResizeTo(width, rowHeight);
        for (int place = 0; place < 3; ++place) {
            if (line.icons[place] == -1) continue;
            DrawIconView* icon = new DrawIconView(uiChatIconSheet(), line.icons[place]);
            icon->MoveTo(h * float(place), rowHeight - h);
            icon->ResizeTo(h, h);
            row->AddChild(icon);
        }
        // A list at its end follows new lines; one scrolled back stays where it is.
        const float before = list_->ScrollY();
        const float end = std::max(0.0f, list_->ContentHeight() - list_->Height());
        list_->AddRow(row, nullptr, false);
        const float last = std::max(0.0f, list_->ContentHeight() - list_->Height());
        if (list_->ContentHeight() > list_->Height() && end - before <= 2 * rowHeight)
            list_->ScrollTo(list_->ScrollX(), std::min(last, before + rowHeight));
    }

    void RemoveFirstRow() override {
        if (!list_ || list_->CountRows() == 0) return;
        const float h = list_->RowAt(0)->Height();
        list_->ScrollBy(0, -std::min(h, list_->ScrollY()));
        list_->RemoveRow(0);
    }

    bool InputHasFocus() override { return input_ && input_->HasFocus(); }
    void SetInputText(const std::wstring& text) override {
        if (input_) input_->SetValue(kaui::Scalar(text.c_str()));
    }
    void RunWindowScript(const char* script) override { uiRunViewScript(window_, script); }

    void UpdateLook(uint32_t now) {
        gLookTime = now;
        if (!window_) return;
        // The world is in view while the HUD stands (the start view and play).
        const bool world = uiFindView("hud") != nullptr;
        if (world != world_) {
            if (!world_) window_->GetBackgroundColor(&backdrop_[0], &backdrop_[1], &backdrop_[2], &backdrop_[3]);
            const float share = world ? kChatWorldHeightShare : 1.0f / kChatWorldHeightShare;
            window_->ResizeTo(window_->Width(), window_->Height() * share);
            world_ = world;
        }
        LogListPlace();
        const bool open = InputHasFocus();
        bool shown = false;
        for (int32_t i = 0; list_ && i < list_->CountRows(); ++i) {
            ChatRow* row = dynamic_cast<ChatRow*>(list_->RowAt(uint32_t(i)));
            if (!row) continue;
            // A clock set back makes no line older than new.
            const uint32_t age = int32_t(now - row->arrived) < 0 ? 0u : now - row->arrived;
            const float alpha = world && !open ? uiChatLineOpacity(age) : 1.0f;
            if (alpha <= 0.0f) {
                if (row->IsVisible()) row->Hide();
                continue;
            }
            if (!row->IsVisible()) row->Show();
            shown = true;
            for (int32_t k = 0; k < row->CountChildren(); ++k) {
                kaui::View* part = row->ChildAt(k);
                if (DrawIconView* icon = dynamic_cast<DrawIconView*>(part)) icon->SetAlpha(alpha);
                else part->SetTextColor(row->colour[0], row->colour[1], row->colour[2], row->colour[3] * alpha);
            }
        }
        if (world_) {
            const float a = open ? backdrop_[3] : shown ? backdrop_[3] * kChatWorldBackdropAlpha : 0.0f;
            window_->SetBackgroundColor(backdrop_[0], backdrop_[1], backdrop_[2], a);
        } else if (backdrop_[3] > 0.0f) {
            window_->SetBackgroundColor(backdrop_[0], backdrop_[1], backdrop_[2], backdrop_[3]);
        }
    }

    // An anchor's call: the window or one of its parts is going away.
    void PartGone(kaui::View* view) {
        if (view == window_) Forget();
        if (view == list_) list_ = nullptr;
        if (view == say_) say_ = nullptr;
        if (view == input_) input_ = nullptr;
    }

private:
    // Sets the list's text rows to its font's height and answers it: the list shows whole rows only.
    float SetRowHeightToFont() {
        kaui::GraphicsContext* gc = list_->GetGraphicsContext();
        const float h = gc ? gc->FontHeight(unsigned(list_->Font())) : 12.0f;
        list_->SetLineHeight(h);
        return h;
    }

    // Tells where the list stands on screen and how high its text rows are, when that changes:
    // left, bottom, right and top in screen pixels from the lower left.
    void LogListPlace() {
        if (!list_ || list_->LineHeight() <= 0) return;
        float place[5] = {0, 0, list_->Width(), list_->Height(), list_->LineHeight()};
        list_->ConvertToViewport(&place[0], &place[1]);
        list_->ConvertToViewport(&place[2], &place[3]);
        if (std::equal(place, place + 5, logged_)) return;
        std::copy(place, place + 5, logged_);
        std::printf("[chat] list %.0f %.0f %.0f %.0f, text rows %.0f px\n", double(place[0]), double(place[1]),
                    double(place[2]), double(place[3]), double(place[4]));
        std::fflush(stdout);
    }

    void Forget() {
        window_ = nullptr, list_ = nullptr, say_ = nullptr, input_ = nullptr;
        // A window loaded anew comes in its laid-out size and colours.
        world_ = false;
        backdrop_[3] = 0.0f;
    }

    kaui::View* window_ = nullptr;
    kaui::ListView* list_ = nullptr;
    kaui::Control* say_ = nullptr;
    kaui::Control* input_ = nullptr;
    std::unique_ptr<kaui::TextControl::History> saved_;
    // Whether the window has its world look, and its laid-out backdrop (alpha 0: not read yet).
    bool world_ = false;
    float backdrop_[4] = {0, 0, 0, 0};
    float logged_[5] = {0, 0, 0, 0, 0};
};

PartAnchor::~PartAnchor() { owner_->PartGone(view_); }

ToolkitChatWindow gWindow;

// Brings the window's look up to date every frame while the interface runs.
kaui::Periodical gLookPulse([](kaui::Periodical*, unsigned now, void*) { gWindow.UpdateLook(now); }, nullptr);

// ---- elements ----

kaui::View* buildChatList(const _xmlNode* node, kaui::View* parent) {
    kaui::ListView* list = new kaui::ListView;
    kaui::ApplyCommonAttributes(node, list, parent);
    // Resized at its end (the world's shorter window, the chat-height key), it shows the newest
    // lines still.
    list->SetFollowsEnd(true);
    gBuiltList = list;
    uiChatIconSheet();
    return list;
}

kaui::View* buildChatIcon(const _xmlNode* node, kaui::View* parent) {
    DrawIconView* view = new DrawIconView(uiChatIconSheet(), -1);
    kaui::ApplyCommonAttributes(node, view, parent);
    // The element always gets its script class, so scripts can set its channel name.
    const char* cls = nullptr;
    if (view->Attributes()->FindString("dom/class", &cls, 0) != kaui::kMsgOK)
        view->Attributes()->AddString("dom/class", "chaticon");
    return view;
}

// The chat icon's script object: the element's properties and channelname.
enum { kChannelName = 100 };
kaui::js::Class kChatIconClass = {"chaticon"};
const kaui::js::PropertySpec kChatIconProperties[] = {
    {"channelname", kChannelName, kaui::js::PROP_PERMANENT},
    {nullptr, 0, 0},
};

class jsChatIcon : public kaui::DOM::ElementDOM {
public:
    jsChatIcon(DrawIconView* view, kaui::DOM::ElementDOM* document)
        : kaui::DOM::ElementDOM(view, document, &kChatIconClass), icon_(view) {
        DefineProperties(kChatIconProperties);
    }
    bool GetProperty(int id, kaui::js::jsval* vp) override {
        if (id != kChannelName) return kaui::DOM::ElementDOM::GetProperty(id, vp);
        *vp = kaui::js::NullValue();
        return true;
    }
    bool SetProperty(int id, kaui::js::jsval* vp) override {
        if (id != kChannelName) return kaui::DOM::ElementDOM::SetProperty(id, vp);
        const std::wstring name = kaui::js::IsString(*vp) ? kaui::js::ToWString(*vp) : L"";
        if (GetView()) icon_->SetIcon(uiChatChannelIcon(name));
        return true;
    }

private:
    DrawIconView* icon_;
};

kaui::DOM::ElementDOM* makeChatIcon(const char*, kaui::View* view, kaui::DOM::ElementDOM* document) {
    DrawIconView* icon = dynamic_cast<DrawIconView*>(view);
    return icon && icon->Sheet() == uiChatIconSheet() ? new jsChatIcon(icon, document) : nullptr;
}

}  // namespace

// ---- icon views -------------------------------------------------------------------------------------

void DrawIconView::Draw() {
    kaui::GraphicsContext* gc = GetGraphicsContext();
    const int texture = drawIconGetTexture(sheet_);
    if (!gc || texture < 0 || !piIsTextureValid(texture, 0)) return;
    gc->EnableTexture();
    gc->BindTexture(texture);
    gc->SetColor(1, 1, 1, alpha_);
    float u1, v1, u2, v2;
    drawIconGetRect(sheet_, icon_, &u1, &v1, &u2, &v2);
    const kaui::Quad corners = kaui::CornerQuad(0, 0, Width(), Height());
    const kaui::Quad uv = kaui::CornerQuad(u1, v1, u2, v2);
    gc->DrawQuad(corners, &uv);
}

drawIcon* uiChatIconSheet() {
    if (!gSheet) gSheet = drawIconCreate("ui/uidata/chat/commicons3");
    return gSheet;
}

void uiChatFreeIconSheet() {
    drawIconFree(gSheet);
    gSheet = nullptr;
}

int uiChatChannelIcon(const std::wstring& name) {
    static const struct {
        const wchar_t* name;
        int icon;
    } kIcons[] = {{L"brigade", 18}, {L"mission", 11}, {L"squad", 12}, {L"origin", 13}, {L"objective", 20},
                  {L"side", 9},     {L"help", 19},    {L"say", 22},   {L"ops", 10}};
    if (name.empty()) return 48;
    for (const auto& k : kIcons)
        if (wcscasecmp(name.c_str(), k.name) == 0) return k.icon;
    return 14;
}

ChatWindowView* uiChatToolkitWindow() { return &gWindow; }

float uiChatLineOpacity(uint32_t age) {
    if (age <= kChatLineShowMs) return 1.0f;
    if (age >= kChatLineShowMs + kChatLineFadeMs) return 0.0f;
    return 1.0f - float(age - kChatLineShowMs) / float(kChatLineFadeMs);
}

void uiChatUpdateLook(uint32_t now) { gWindow.UpdateLook(now); }

void uiChatRegisterElements() {
    kaui::RegisterElement("chat", buildChatList);
    kaui::RegisterElement("chaticon", buildChatIcon);
    kaui::DOM::RegisterElementClass("chaticon", makeChatIcon);
    kaui::ChatInput::SetDefaultCompletion(uiDotCmdComplete);
    kaui::ChatInput::SetRewrite(uiChatExpandReply);
    if (!uiChatWindowView()) uiChatSetWindowView(&gWindow);
    gLookPulse.SetInterval(0);
    gLookPulse.StartExecuting();
}
