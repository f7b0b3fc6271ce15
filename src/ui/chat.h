// The chat window's logic: the store of the last 256 lines, the six channel slots, the print
// family through which the game writes to chat, received chat lines and channel tuning, the chat
// keys, the language filter, and game messages with strategic news. The window's views attach
// through ChatWindowView; the game client is reached through ChatClientHooks (both replaceable,
// so tests drive the logic with fakes).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "client/chat.h"
#include "imap/src/imap.h"
#include "ui/ui.h"

// One stored line: three icons of the chat icon sheet (-1 none), colour (red in the lowest
// byte, alpha in the highest) and text.
struct ChatLine {
    int icons[3] = {-1, -1, -1};
    uint32_t colour = 0xffffffffu;
    std::wstring text;
};

constexpr size_t kChatMaxLines = 256;

// The chat window's views, installed by the interface when it builds the window.
class ChatWindowView {
public:
    virtual ~ChatWindowView() = default;
    // The window exists (loaded) / is shown.
    virtual bool Exists() = 0;
    virtual bool Visible() = 0;
    // Loads the window when missing (rows rebuilt from uiChatLines, oldest first) or shows it.
    virtual void Open() = 0;
    // Hides it; with close also saves the input history and closes it.
    virtual void Close(bool close) = 0;
    // Invokes the say control.
    virtual void Activate() = 0;
    // Whether the chat list exists (lines are shown only then).
    virtual bool HasList() = 0;
    virtual void AppendRow(const ChatLine& line) = 0;
    virtual void RemoveFirstRow() = 0;
    virtual bool InputHasFocus() = 0;
    virtual void SetInputText(const std::wstring& text) = 0;
    // Runs a script with the window's element object as scope.
    virtual void RunWindowScript(const char* script) = 0;
};
void uiChatSetWindowView(ChatWindowView* view);
ChatWindowView* uiChatWindowView();

// What the chat needs of the game client and the interface.
struct ChatClientHooks {
    // Whether a sender is the leader of the player's current mission or the officer of the
    // selected brigade.
    bool (*isLeader)(uint64_t sender) = nullptr;
    // The player's own packed name.
    uint64_t (*playerName)() = nullptr;
    // The client's current time in whole seconds.
    uint32_t (*nowSeconds)() = nullptr;
    // Tells the client whether chat was opened with Enter.
    void (*setOpenedWithEnter)(bool enter) = nullptr;
    // Whether any view has keyboard focus.
    bool (*viewHasFocus)() = nullptr;
    // Runs a script with the game object (or client object) as scope.
    void (*runScript)(const char* script) = nullptr;
    // Sends a chat line (UTF-8) on the channels of a mask (bit i: slot i).
    int (*sendText)(uint8_t mask, const char* utf8) = nullptr;
    bool (*online)() = nullptr;
};
void uiChatSetClientHooks(const ChatClientHooks& hooks);
const ChatClientHooks& uiChatClientHooks();

// Where the chat's localised texts come from (null: the interface's string table). A localizer
// answers null for a key its table lacks.
typedef const wchar_t* (*ChatLocalizer)(const char* key);
void uiChatSetLocalizer(ChatLocalizer localizer);
// The text of a key; "?key?" when the table lacks it (the string table logs that as a fault).
const wchar_t* uiChatLocalize(const char* key);

// ---- store and output -----------------------------------------------------------------------

// Every stored line, oldest first (at most 256; kept while the window is closed).
const std::deque<ChatLine>& uiChatLines();
// Empties the store and resets the channels and reply target (tests).
void uiChatReset();
// Adds one finished line: stored, and shown when the list exists. The length of the text, or -1
// when there is no chat list (the line is stored all the same).
int uiChatAddLine(int icon1, int icon2, int icon3, uint32_t colour, const std::wstring& text);
// A received text (UTF-8 bytes, up to `length` or a NUL) as the chat shows it: every character
// the font cannot draw (control characters, bytes that begin no character, a character beyond
// the 16-bit range) becomes '?'.
std::wstring uiChatDrawableText(const char* bytes, size_t length);
// The same replacement in a text already decoded, line breaks kept (the game's own multi-line
// messages; a received line has none left).
std::wstring uiChatDrawableText(const std::wstring& text);
// The channel mask of an outgoing chat line: bit i for every slot the player transmits on.
uint8_t uiChatTransmitMask();

// Installs the chat window as the sink of the game's own lines (app/core/chatsink.h); at start-up.
void uiInstallChatSink();

// The print family (formats are the program's own; arguments are never formats).
int uiChatPrintfWide(const wchar_t* format, ...);
void uiChatPrintIcons(int icon1, int icon2, int icon3, int colour, const wchar_t* format, ...);
int uiChatPrintLoc(int table, int number);
// The localised template of a key with {1}..{6} and its printf conversions replaced by the
// arguments (null leaves a placeholder); the result is text, never a format.
std::wstring uiChatFillTemplate(const std::wstring& templ, const wchar_t* const args[6]);

// ---- window and keys --------------------------------------------------------------------------

void uiChatOpen();
void uiChatClose(bool close);
void uiChatActivate();
// The chat keys of the input feed (game key codes: escape 1, F1..F6 2..7, enter 71); always 0:
// a chat key never consumes the press.
int uiChatKey(int key);
// Whether the last chat key started chat (the say control invoked to give the entry line the
// keys): the input feed then delivers the queued messages before the frame's later characters.
bool uiChatKeyStartedChat();
void uiChatMessageTo(const wchar_t* name);
// Sends what the player typed: a dot command goes to the dispatcher (a result of 0 or less sends
// nothing; 2 while online sends the rewritten text); everything else goes to the chat host on
// every slot that transmits. An empty text sends nothing.
void uiChatSendLine(const wchar_t* text);
// The handler of the chat-height control function (776).
int uiChatHeightHandler(int value, uint32_t function, const imapHandlerInfo* info);


// ---- chat input and the language filter -----------------------------------------------------------

// The reply target (sender of the last private message from another player).
const std::wstring& uiChatReplyTarget();
void uiChatSetReplyTarget(const std::wstring& name);
// The chat input's expansion of ".r " and "/r " into a private message to the reply target;
// the text unchanged otherwise.
std::wstring uiChatExpandReply(const std::wstring& text);

// The filtered text of a received line (the input itself when the filter is off); valid until
// the next call.
const wchar_t* uiChatFilter(const wchar_t* text);
// Starts the mask characters over from the first (tests; the game never does).
void uiChatFilterRestartMask();
// Rules of the filter: word and whether it also matches the start of longer words.
void uiChatClearBadWords();
void uiChatAddBadWord(const std::wstring& word, bool prefix);
// Loads the rules from an XML file (path in the data folder); true when it parsed.
bool uiChatLoadBadWordFile(const char* path);

// ---- game messages ----------------------------------------------------------------------------

// Composes a game message's text; null when nothing is to be shown (a multi-part host text
// still collecting its parts).
const wchar_t* uiChatBuildGameMessage(int table, int number, const wchar_t* a1, const wchar_t* a2);

// What game messages and strategic news need of the rest of the game.
struct GameMessageHooks {
    void (*playSound)(const char* path, float volume) = nullptr;
    void (*setAway)(bool away) = nullptr;  // kind 1: number 4 sets the away mark, 5 clears it
    void (*setOrders)(const std::wstring& text) = nullptr;
    // Whether the player's active mission's target or origin belongs to the same control point
    // as the object; the object's name (UTF-8) or null when it is unknown.
    bool (*missionConcerns)(const void* objectId) = nullptr;
    const char* (*objectName)(const void* objectId) = nullptr;
    // The frame clock in whole seconds.
    int (*nowSeconds)() = nullptr;
};
// Installs the hooks; the ones left null are the game's own.
void uiChatSetGameMessageHooks(const GameMessageHooks& hooks);
// The game's news hook: whether the player's active mission (status 0 or 1) has its target or
// origin at the control point of the object (each followed up its parents, 64 steps at most).
struct DorvObjectId;
bool uiChatMissionConcerns(const DorvObjectId& object);
// Forgets the multi-part accumulation and the buzzer time (tests).
void uiChatResetGameMessages();
