// The chat window's logic: line store, channel slots, print family, received lines, chat keys.
#include "ui/chat.h"
#include "app/core/sys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/chatsink.h"
#include "app/core/lessonsink.h"
#include "app/core/loc.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/classdata.h"
#include "dorv/dorv.h"
#include "dorv/names.h"
#include "rn/rn.h"
#include "str/str.h"
#include "base/utf8.h"
#include "ui/dot.h"

namespace {

// Gathers chat text from the print family, the game's own line sink, the host and the player's
// offline lines, and passes it all through uiChatAddLine, which stores it and mirrors it to the
// window. The window and the game client are reached through a replaceable view and a table of
// hooks, so the store works with no window at all. Keys open the window and toggle channel slots,
// and those slots form the mask that uiChatSendLine sends with. The state is file-wide with no
// locking, so calls are expected one at a time.
constexpr size_t kFormatChars = 4096;
// Limit of a short line, in characters, or in bytes for UTF-8 text that is cut before decoding.
constexpr size_t kShortChars = 255;

// Oldest line at the front; uiChatAddLine drops from there, so the window's first row has to match
// it.
std::deque<ChatLine> lines;
// Borrowed, not owned: null until a view is installed, and whoever installed it must set null
// before destroying it.
ChatWindowView* window = nullptr;
std::wstring replyTarget;

// ---- the game client, as the chat sees it ----

// Whether the sender leads the player: the leader of the player's active mission, or the
// commanding officer of the brigade the player has selected.
bool clientIsLeader(uint64_t sender)
{
    GameClient* client = GameClient::Instance();
    const qx3::Client::classdata* data = client ? client->GetClassData() : nullptr;
    // Sender 0 marks a line without a sender, so it must not match a mission or brigade whose own
    // field is 0.
    if (!data || sender == 0)
        return false;
    const MissionDetail& m = data->currentMission;
    // The poster counts only while a mission is active; otherwise the brigade's officer decides.
    if (m.current != 0 && m.poster == sender)
        return true;
    const BrigadeControlList* brigade = client->FindBrigadeControlList(uint16_t(data->selectedBrigade.detail.id));
    return brigade && brigade->officer == sender;
}

uint64_t clientPlayerName()
{
    const qx3::Client::classdata* data = GameClient::Instance()->GetClassData();
    return data ? data->personas.handle : 0;
}

uint32_t clientNow() { return dorvClockSeconds(); }

void clientOpenedWithEnter(bool enter) { GameClient::Instance()->SetChatFlag(enter ? 1 : 0); }

bool keyFocus() { return uiHasKeyFocus(); }
int clientSend(uint8_t mask, const char* utf8) { return GameClient::Instance()->SendChatText(mask, utf8); }
bool clientOnline() { return rnOnline != 0; }

ChatClientHooks defaultHooks()
{
    ChatClientHooks h;
    h.isLeader = clientIsLeader;
    h.playerName = clientPlayerName;
    h.nowSeconds = clientNow;
    h.setOpenedWithEnter = clientOpenedWithEnter;
    h.viewHasFocus = keyFocus;
    h.runScript = uiRunScript;
    h.sendText = clientSend;
    h.online = clientOnline;
    return h;
}

// Starts out with the real client's functions, so chat works without a call to
// uiChatSetClientHooks.
ChatClientHooks hooks = defaultHooks();
ChatLocalizer localizer = nullptr;

std::wstring formatWide(size_t limit, const wchar_t* format, va_list args)
{
    // One place more than the limit, for the terminator.
    std::vector<wchar_t> buffer(limit + 1);
    int n = std::vswprintf(buffer.data(), buffer.size(), format, args);
    // Unlike vsnprintf, vswprintf reports a text that does not fit as a negative number, not as
    // the length needed. With a limit of 255, a text of 300 characters therefore takes this branch
    // and comes back with at most 255.
    if (n < 0) {
        // Too long for the buffer (or not convertible): what was written, terminated.
        buffer[limit] = 0;
        return std::wstring(buffer.data());
    }
    return std::wstring(buffer.data(), size_t(n));
}

std::wstring fromUtf8(const char* text) { return uiUtf8ToWide(text ? text : ""); }

// A character the chat's font draws: printable, neither a control nor half of a pair.
bool drawable(uint32_t cp)
{
    // Refuses the control ranges 0x00-0x1F and 0x7F-0x9F, surrogates, two noncharacters and
    // whatever lies beyond 16 bits. So 0x41 passes, while 0x0A and 0x1F600 do not.
    return cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0) && !(cp >= 0xD800 && cp <= 0xDFFF) &&
           cp != 0xFFFE && cp != 0xFFFF && cp <= 0xFFFF;
}

constexpr wchar_t kUndrawable = L'?';

}  // namespace

std::wstring uiChatDrawableText(const char* bytes, size_t length)
{
    // A terminated copy: the decoder reads no byte past it.
    const std::string text(bytes ? bytes : "", bytes ? strnlen(bytes, length) : 0);
    // Read as unsigned, so that bytes from 0x80 up do not turn negative in the decoder.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.c_str());
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const int n = utf8Decode(s + i, &cp);
        // One output character for each one decoded: the bytes 41 01 42 become "A?B".
        out += n > 0 && drawable(cp) ? wchar_t(cp) : kUndrawable;
        i += n > 0 ? size_t(n) : 1;  // a byte that begins no character stands for itself
    }
    return out;
}

std::wstring uiChatDrawableText(const std::wstring& text)
{
    std::wstring out(text);
    // Replaces in place, so the length stays the same. Where wchar_t has 16 bits, a surrogate pair
    // becomes two '?'.
    for (wchar_t& c : out)
        if (!drawable(uint32_t(c)) && c != L'\n')
            c = kUndrawable;
    return out;
}

namespace {

}  // namespace

// ---- hooks and store ------------------------------------------------------------------------------

void uiChatSetWindowView(ChatWindowView* view) { window = view; }
ChatWindowView* uiChatWindowView() { return window; }

// Takes the given hooks and fills each null one from the defaults, so a test can replace a single
// function, and an empty ChatClientHooks restores them all.
void uiChatSetClientHooks(const ChatClientHooks& h)
{
    ChatClientHooks d = defaultHooks();
    hooks = h;
    if (!hooks.isLeader) hooks.isLeader = d.isLeader;
    if (!hooks.playerName) hooks.playerName = d.playerName;
    if (!hooks.nowSeconds) hooks.nowSeconds = d.nowSeconds;
    if (!hooks.setOpenedWithEnter) hooks.setOpenedWithEnter = d.setOpenedWithEnter;
    if (!hooks.viewHasFocus) hooks.viewHasFocus = d.viewHasFocus;
    if (!hooks.runScript) hooks.runScript = d.runScript;
    if (!hooks.sendText) hooks.sendText = d.sendText;
    if (!hooks.online) hooks.online = d.online;
}

const ChatClientHooks& uiChatClientHooks() { return hooks; }

void uiChatSetLocalizer(ChatLocalizer l) { localizer = l; }

const wchar_t* uiChatLocalize(const char* key)
{
    if (!localizer)
        return uiLocalize(key ? key : "");
    // An installed localizer replaces the string table entirely: a key it lacks is not looked up
    // there but shown between question marks.
    if (const wchar_t* text = localizer(key ? key : ""))
        return text;
    // Static so that the returned pointer outlives the call; the next missing key overwrites it.
    // The key is widened byte by byte, which suits plain ASCII keys.
    static std::wstring missing;
    const std::string k = key ? key : "";
    missing = L"?" + std::wstring(k.begin(), k.end()) + L"?";
    return missing.c_str();
}

const std::deque<ChatLine>& uiChatLines() { return lines; }

// The view, the hooks and the localizer stay installed, and rows already in the window are not
// removed.
void uiChatReset()
{
    lines.clear();
    chatResetChannels();
    replyTarget.clear();
}


int uiChatAddLine(int icon1, int icon2, int icon3, uint32_t colour, const std::wstring& text)
{
    // Asked once, so that dropping the old row and adding the new one go by the same answer.
    const bool shown = window && window->HasList();
    // Makes room before adding: with 256 lines stored, the oldest leaves both the store and the
    // list, so the count never passes 256 and rows stay in step with lines.
    if (lines.size() >= kChatMaxLines) {
        lines.pop_front();
        if (shown)
            window->RemoveFirstRow();
    }
    ChatLine line;
    line.icons[0] = icon1;
    line.icons[1] = icon2;
    line.icons[2] = icon3;
    line.colour = colour;
    // Cut first, then cleaned; the cleaning swaps characters one for one, so the limit still
    // holds.
    line.text = uiChatDrawableText(text.substr(0, kFormatChars));
    lines.push_back(line);
    if (!shown)
        return -1;
    window->AppendRow(lines.back());
    return int(lines.back().text.size());
}

// ---- print family -------------------------------------------------------------------------------

int uiChatPrintf(const char* format, ...)
{
    if (!format)
        return -1;
    // Holds at most 4095 bytes and a terminator; vsnprintf cuts the rest.
    char buffer[kFormatChars];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return uiChatAddLine(-1, -1, -1, 0xffffffffu, fromUtf8(buffer));
}

// Formats a line of the program's own wide format and adds it.
static int addFormatted(size_t limit, int i1, int i2, int i3, uint32_t colour, const wchar_t* format, va_list args)
{
    return uiChatAddLine(i1, i2, i3, colour, formatWide(limit, format, args));
}

// A macro because va_start has to run in the variadic function itself and name its last parameter,
// which must be called `format` here. It declares `args`, so it can be used once per scope.
#define CHAT_ADD_FORMATTED(result, limit, i1, i2, i3, colour) \
    va_list args;                                             \
    va_start(args, format);                                   \
    result = addFormatted(limit, i1, i2, i3, colour, format, args); \
    va_end(args)

int uiChatPrintWide(const wchar_t* format, ...)
{
    if (!format)
        return -1;
    int n;
    CHAT_ADD_FORMATTED(n, kFormatChars, -1, -1, -1, 0xffffffffu);
    return n;
}

// The short form: cut at 255 characters, and its result is 1 for a given format, whether or not
// the list showed the line.
int uiChatPrintfWide(const wchar_t* format, ...)
{
    if (!format)
        return 0;
    int n;
    CHAT_ADD_FORMATTED(n, kShortChars, -1, -1, -1, 0xffffffffu);
    (void)n;
    return 1;
}

int uiChatPrintColored(int colour, const wchar_t* format, ...)
{
    if (!format)
        return -1;
    int n;
    CHAT_ADD_FORMATTED(n, kFormatChars, -1, -1, -1, uint32_t(colour));
    return n;
}

void uiChatPrintIcons(int icon1, int icon2, int icon3, int colour, const wchar_t* format, ...)
{
    if (!format)
        return;
    int n;
    CHAT_ADD_FORMATTED(n, kFormatChars, icon1, icon2, icon3, uint32_t(colour));
    (void)n;
}

int uiChatPrintLoc(int table, int number)
{
    // The localised text goes in as it is, so a '%' in it is not read as a conversion.
    uiChatAddLine(-1, -1, -1, 0xffffffffu, std::wstring(uiChatLocalize(locKey(table, number))).substr(0, kShortChars));
    return 1;
}

// Works in one pass and does not scan inserted text again, so an argument holding "%s" or "{1}"
// stays as written. Numbered placeholders and printf conversions count separately: "{2} %s %d"
// with A, B, C gives "B A B".
std::wstring uiChatFillTemplate(const std::wstring& templ, const wchar_t* const args[6])
{
    std::wstring out;
    int next = 0;  // printf conversions take the arguments from the first
    for (size_t i = 0; i < templ.size(); ++i) {
        wchar_t c = templ[i];
        // Needs three characters, '{', a digit from 1 to 6 and '}'; something like "{7}" is copied
        // unchanged.
        if (c == L'{' && i + 2 < templ.size() && templ[i + 1] >= L'1' && templ[i + 1] <= L'6' && templ[i + 2] == L'}') {
            const wchar_t* a = args[templ[i + 1] - L'1'];
            if (a)
                out += a;
            else
                out.append(templ, i, 3);
            // Two steps here and one from the loop pass the whole placeholder.
            i += 2;
            continue;
        }
        if (c == L'%') {
            if (i + 1 < templ.size() && templ[i + 1] == L'%') {
                out += L'%';
                ++i;
                continue;
            }
            // Skips the length letters, so "%ls" and "%hd" count as conversions. Flags, widths and
            // precisions are not recognised: "%5d" is copied as text and uses up no argument.
            size_t j = i + 1;
            while (j < templ.size() && (templ[j] == L'l' || templ[j] == L'h'))
                ++j;
            if (j < templ.size() && std::wcschr(L"sdui", templ[j])) {
                // A null argument, or a seventh conversion, gives nothing, whereas a numbered
                // placeholder with a null argument stays visible. A null still uses up its turn.
                const wchar_t* a = next < 6 ? args[next] : nullptr;
                ++next;
                out += a ? a : L"";
                i = j;
                continue;
            }
        }
        out += c;
    }
    return out.substr(0, kFormatChars);
}

int uiChatPrintLocArgs(int icon1, int icon2, int colour, const char* key, const wchar_t* a1, const wchar_t* a2,
                       const wchar_t* a3, const wchar_t* a4, const wchar_t* a5, const wchar_t* a6)
{
    const wchar_t* args[6] = {a1, a2, a3, a4, a5, a6};
    std::wstring text = uiChatFillTemplate(uiChatLocalize(key), args);
    return uiChatAddLine(icon1, icon2, -1, uint32_t(colour), text);
}

// The sink of the game's own lines (app/core/chatsink.h): a key's localised text or the text itself,
// its template filled, between its prefix and suffix, and a short line cut at 255 characters (a
// UTF-8 one at 255 bytes, before it is decoded, as the print family cuts it).
static void postLine(const CHATLINE& line)
{
    // The first source that is set wins: key, then wide text, then UTF-8. With none set, the line
    // consists of its prefix and suffix.
    std::wstring text;
    if (line.key)
        text = uiChatLocalize(line.key);
    else if (line.text)
        text = line.text;
    else if (line.utf8)
        text = fromUtf8(std::string(line.utf8, strnlen(line.utf8, line.full ? kFormatChars - 1 : kShortChars)).c_str());
    // Filled before the prefix and suffix are joined on, so a '%' or brace in those is left alone.
    if (line.args)
        text = uiChatFillTemplate(text, line.args);
    if (line.prefix || line.suffix)
        text = std::wstring(line.prefix ? line.prefix : L"") + text + (line.suffix ? line.suffix : L"");
    // Cut after joining, so the prefix uses part of the 255 characters and a long text can lose
    // its suffix.
    if (!line.full)
        text = text.substr(0, kShortChars);
    uiChatAddLine(line.icon1, line.icon2, -1, line.colour, text);
}

void uiInstallChatSink() { chatSetSink(postLine); }

// ---- received lines and channels ------------------------------------------------------------------

void uiChatReceiveMessage(const Chat::HostMessage& message)
{
    int icons[3] = {-1, -1, -1};
    int found = 0;
    // The record numbers icons from 1, with 0 for none. The first two that are set are used: {0,
    // 3, 0, 7, 9, 0} gives icons 2 and 6, and the 9 is dropped.
    for (int i = 0; i < 6 && found < 2; ++i)
        if (message.icons[i] != 0)
            icons[found++] = int(message.icons[i]) - 1;
    // The record's colour picks the third icon, not the text colour; 0 becomes -1, no icon.
    icons[2] = int(message.colour) - 1;

    // The text is bounded by the record; it is filtered, never used as a format.
    // The record's text, up to its terminator or the end of its buffer.
    // Characters the font cannot draw (controls, bytes of no character) are shown as '?'.
    const size_t n = strnlen(message.text, sizeof message.text);
    // Kept unfiltered for the lesson event at the end, while the window gets the filtered copy.
    const std::string text(message.text, n);
    std::wstring wide = uiChatDrawableText(message.text, n);
    std::wstring filtered = uiChatFilter(wide.c_str());
    if (filtered != wide) std::printf("[chat] the language filter masked a received line\n");

    if (message.sender == 0) {
        uiChatAddLine(icons[0], icons[1], icons[2], 0xffffffffu, filtered);
    } else {
        std::wstring sender = nameToWide(message.sender);
        uint32_t colour = 0xffffffffu;
        // The top byte is forced to full alpha, so a setting of 0x000000ff still shows as opaque
        // red.
        if (hooks.isLeader && hooks.isLeader(message.sender))
            colour = uint32_t(cfgGetIntDefault("app.missionleadercolor", int(0xffffffffu))) | 0xff000000u;
        uiChatAddLine(icons[0], icons[1], icons[2], colour, sender + L": " + filtered);
        const uint64_t self = hooks.playerName ? hooks.playerName() : 0;
        // Only a line of colour 15 from another player sets the reply target; names are compared
        // folded, so the player's own line does not make him his own target.
        if (message.colour == 15 && !sender.empty() && nameFold(message.sender) != nameFold(self)) {
            replyTarget = sender;
            char script[160];
            // The name is quoted because it becomes a string argument inside script source.
            std::snprintf(script, sizeof script, "game.onprivatemessage(%s, %u)",
                          strScriptQuote(nameToNarrow(message.sender)).c_str(),
                          hooks.nowSeconds ? hooks.nowSeconds() : 0u);
            if (hooks.runScript)
                hooks.runScript(script);
        }
    }
    lessonPost(TUT_EVENT_CHAT, {text.c_str()});
}

// ---- window and keys --------------------------------------------------------------------------

void uiChatOpen()
{
    if (window && (!window->Exists() || !window->Visible()))
        window->Open();
}

void uiChatClose(bool close)
{
    if (window && window->Exists())
        window->Close(close);
}

void uiChatActivate()
{
    if (!window)
        return;
    // The window must be open before its say control can be invoked.
    if (!window->Exists() || !window->Visible())
        window->Open();
    window->Activate();
}

// Set by a chat key that started chat, until the next chat key.
static bool startedByKey = false;

bool uiChatKeyStartedChat() { return startedByKey; }

int uiChatKey(int key)
{
    // Cleared on every call, whatever the key, so the flag speaks only of the latest one.
    startedByKey = false;
    // Keys 2 to 7 stand for slots 0 to 5, so key 4 is slot 2.
    const bool channelKey = key >= 2 && key <= 7;
    const bool enter = key == 71;
    // Outside the game these keys do not open the window, but they still act on one already
    // showing.
    if ((enter || channelKey) && sysIsInGame())
        uiChatOpen();
    if (!window || !window->Exists() || !window->Visible())
        return 0;
    if (enter || channelKey) {
        // With the focus already in a view, the entry line is not started again; a channel key
        // still toggles its slot below.
        if (!(hooks.viewHasFocus && hooks.viewHasFocus())) {
            if (hooks.setOpenedWithEnter)
                hooks.setOpenedWithEnter(enter);
            uiChatActivate();
            startedByKey = true;
        }
        // Flips this slot alone, so several channels can transmit at once.
        if (channelKey)
            chatChannel(key - 2)->transmit = !chatChannel(key - 2)->transmit;
    } else if (key == 1 && window->InputHasFocus()) {
        // Escape in the entry line stops transmission on all slots and throws away the typed text.
        for (int slot = 0; slot < kChatChannels; ++slot)
            chatChannel(slot)->transmit = false;
        window->SetInputText(L"");
        uiChatActivate();
        if (hooks.runScript)
            hooks.runScript("game.onchatdeactivate()");
    }
    return 0;
}

void uiChatMessageTo(const wchar_t* name)
{
    if (!window || !window->Exists())
        return;
    // Goes through the Enter key's path to open and focus chat first; the text is set afterwards,
    // giving ".m Name " with the cursor's place ready for the message.
    uiChatKey(71);
    window->SetInputText(std::wstring(L".m ") + (name ? name : L"") + L" ");
}

void uiChatSendLine(const wchar_t* text)
{
    if (!text || !*text)
        return;
    std::string utf8 = uiWideToUtf8(text);
    // Posted before commands are sorted out, so a dot command counts for the lesson too.
    lessonPost(TUT_EVENT_CHAT, {utf8.c_str()});
    if (uiIsDotCommand(text)) {
        int result = uiDotCmdDispatch(text);
        if (result <= 0)
            return;
        // Result 2 swaps in the rewritten text only while online; other positive results, or 2
        // offline, send the line as typed.
        if (result == 2 && hooks.online && hooks.online())
            utf8 = uiWideToUtf8(uiDotCmdRewritten());
    }
    // The line as it goes out (a command the client handled itself is no line said).
    std::printf("[chat] the player says \"%s\"\n", utf8.c_str());
    const int sent = hooks.sendText ? hooks.sendText(uiChatTransmitMask(), utf8.c_str()) : -1;
    // Offline no chat host takes the line and repeats it: it shows here as the player's own
    // line, as a line of his from the host would ("name: text"; a player with no name is "You").
    if (sent < 0 && !(hooks.online && hooks.online())) {
        const uint64_t self = hooks.playerName ? hooks.playerName() : 0;
        const wchar_t* name = self != 0 ? nameToWide(self) : nullptr;
        // A packed name of 0 or an empty one falls back to the localised word for the player
        // himself.
        const std::wstring sender = name && *name ? name : uiChatLocalize("chat.self");
        uiChatAddLine(-1, -1, -1, 0xffffffffu, sender + L": " + uiChatDrawableText(utf8.c_str(), utf8.size()));
    }
}

uint8_t uiChatTransmitMask()
{
    // Bit i stands for slot i: slots 0 and 2 transmitting give 1 + 4 = 5.
    uint8_t mask = 0;
    for (int i = 0; i < kChatChannels; ++i)
        if (chatChannel(i)->transmit)
            mask |= uint8_t(1u << i);
    return mask;
}

int uiChatHeightHandler(int value, uint32_t, const imapHandlerInfo*)
{
    // Acts on the value 0 alone, so other values of the control do not toggle the height again.
    if (value == 0 && window && window->Exists())
        window->RunWindowScript("toggleChatHeight()");
    return 0;
}

// ---- reply shortcut -----------------------------------------------------------------------------

const std::wstring& uiChatReplyTarget() { return replyTarget; }
void uiChatSetReplyTarget(const std::wstring& name) { replyTarget = name; }

std::wstring uiChatExpandReply(const std::wstring& text)
{
    // Compares the whole text, so it expands only when nothing follows the space: with target Bob,
    // ".r " becomes ".r Bob ", while ".r hi" stays. The result no longer matches, so a second call
    // leaves it alone.
    if (text == L".r " || text == L"/r ")
        return text + replyTarget + L" ";
    return text;
}
