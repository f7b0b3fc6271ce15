// The chat window on the toolkit: the icon view cut from an icon sheet (chat channel icons; the
// other icon elements draw with it too), the chat icon sheet, the window's views behind
// ChatWindowView, the "chat" and "chaticon" layout elements, the "chaticon" element script class
// and the script objects of the six chat channel slots and of the mission room's members.
#pragma once

#include <string>

#include "kaui/src/ScriptObject.h"
#include "kaui/src/View.h"

struct drawIcon;
struct RoomListEntry;
class ChatWindowView;

// One icon of an icon sheet stretched over the view; nothing while the sheet's texture is not
// valid. An index outside the sheet draws the sheet's texel at (0, 0).
class DrawIconView : public kaui::View {
public:
    DrawIconView(drawIcon* sheet, int icon) : sheet_(sheet), icon_(icon) {}
    void Draw() override;
    int Icon() const { return icon_; }
    void SetIcon(int icon) { icon_ = icon; }
    drawIcon* Sheet() const { return sheet_; }
    // How opaque the icon draws (a chat line fading out).
    void SetAlpha(float alpha) { alpha_ = alpha; }

private:
    drawIcon* sheet_;
    int icon_;
    float alpha_ = 1.0f;
};

// The chat icon sheet "ui/uidata/chat/commicons3", created on first use; freed by
// uiChatFreeIconSheet (the interface's shut-down).
drawIcon* uiChatIconSheet();
void uiChatFreeIconSheet();

// The icon of a chat channel name (compared ignoring case): Brigade 18, Mission 11, Squad 12,
// Origin 13, Objective 20, Side 9, Help 19, Say 22, Ops 10; empty 48; any other name 14.
int uiChatChannelIcon(const std::wstring& name);

// The chat window made of the "chat" layout: its list, say control and input.
ChatWindowView* uiChatToolkitWindow();

// How the chat window keeps out of the way while the world is in view (the HUD stands over it):
// its height shrinks to a share of its menu height, its backdrop shows faintly and only behind
// lines still shown, and each line shows for a while after it came, then fades out, unless the
// chat line is open (then every line shows, on the full backdrop). On the menu screens all of it
// shows as laid out.
constexpr float kChatWorldHeightShare = 0.55f;
constexpr float kChatWorldBackdropAlpha = 0.45f;
constexpr uint32_t kChatLineShowMs = 10000;
constexpr uint32_t kChatLineFadeMs = 2000;
// A line's opacity `age` ms after it came, in the world with the chat line closed: 1 while it
// shows, falling to 0 over the fade.
float uiChatLineOpacity(uint32_t age);
// Brings the window's look up to date for the frame time `now` (ms): the world's or the menus'
// size and backdrop, each line's fade. Runs every frame from the interface's pulse.
void uiChatUpdateLook(uint32_t now);

// Registers the "chat" and "chaticon" elements and the "chaticon" element class, gives chat
// inputs the dot-command completion and the reply shortcut, and installs the toolkit window as
// the chat's window (unless one is installed already).
void uiChatRegisterElements();

// The script object of a chat channel slot (class "chatchannel"; other slots than 0..5 show 0).
kaui::js::Object* jsNewChatChannel(int slot);

// A member of the mission room before the mission starts (class "missionroomentry"): rank (of
// the given country and branch), callsign, the flag values missionleader 1, commander 2,
// wantscrew 4, iscrew 8, spawned 16, and serial. The entry of such an object, or null.
kaui::js::Object* jsNewMissionRoomEntry(const RoomListEntry& entry, int country, int branch);
const RoomListEntry* jsMissionRoomRecord(kaui::js::jsval v);
