// The chat store, channels, received lines, chat keys and the reply shortcut.
#include <gtest/gtest.h>

#include <cstring>

#include "str/str.h"
#include "app/core/chatsink.h"
#include "app/core/sys.h"
#include "client/chat.h"
#include "dorv/names.h"
#include "fakechat.h"
#include "support/uplinks_env.h"

using namespace chattest;

namespace {

struct ChatTest : ::testing::Test {
    FakeWindow window;
    void SetUp() override
    {
        uiChatReset();
        uiChatClearBadWords();
        installClient();
        scripts.clear();
        uiChatSetWindowView(&window);
    }
    void TearDown() override { uiChatSetWindowView(nullptr); }
};

Chat::HostMessage hostMessage(const char* sender, const char* text, uint8_t colour = 1)
{
    Chat::HostMessage m;
    m.sender = sender ? nameEncode(sender) : 0;
    m.colour = colour;
    std::snprintf(m.text, sizeof m.text, "%s", text);
    m.length = uint32_t(std::strlen(m.text));
    return m;
}

TEST_F(ChatTest, StoreKeepsTheLast256Lines)
{
    window.Open();
    for (int i = 0; i < 257; ++i)
        uiChatPrintWide(L"line %d", i);
    ASSERT_EQ(256u, uiChatLines().size());
    EXPECT_EQ(L"line 1", uiChatLines().front().text);
    EXPECT_EQ(L"line 256", uiChatLines().back().text);
    ASSERT_EQ(256u, window.rows.size());
    EXPECT_EQ(L"line 1", window.rows.front().text);
}

// The game's own lines reach the window through the chat sink the interface installs: localised
// by key, their templates filled, between prefix and suffix, short ones cut at 255 characters (a
// UTF-8 one at 255 bytes, before it is decoded), full ones whole, in their colour and with their icons.
TEST_F(ChatTest, TheGamesOwnLinesAreComposedByTheSink)
{
    texts["loc.ui.7"] = L"Gear {1} of {2}";
    texts["loc.english.9"] = L"Ammunition low";
    texts["vehicle.spawn.blocked"] = L"{1} is blocked";
    const std::string longUtf8 = std::string(254, 'a') + "\xc3\xa9";  // the last character crosses byte 255
    const std::wstring longWide(300, L'w');
    const wchar_t* const args[6] = {L"3", nullptr, nullptr, nullptr, nullptr, nullptr};
    const struct {
        const char* what;
        void (*post)(const std::string&, const std::wstring&, const wchar_t* const*);
        std::wstring text;
        uint32_t colour;
        int icon1, icon2;
    } cases[] = {
        {"utf8", [](const std::string&, const std::wstring&, const wchar_t* const*) { chatText("Gun jammed"); },
         L"Gun jammed", CHAT_WHITE, -1, -1},
        {"utf8 cut at 255 bytes",
         [](const std::string& u, const std::wstring&, const wchar_t* const*) { chatText(u.c_str()); },
         std::wstring(254, L'a'), CHAT_WHITE, -1, -1},  // the cut character's lone byte is dropped
        {"utf8 whole", [](const std::string& u, const std::wstring&, const wchar_t* const*) { chatTextFull(u.c_str()); },
         std::wstring(254, L'a') + L"\u00e9", CHAT_WHITE, -1, -1},
        {"wide cut", [](const std::string&, const std::wstring& w, const wchar_t* const*) { chatWide(w.c_str()); },
         std::wstring(255, L'w'), CHAT_WHITE, -1, -1},
        {"wide whole coloured",
         [](const std::string&, const std::wstring& w, const wchar_t* const*) { chatWideFull(w.c_str(), 0xff00ff00u); },
         std::wstring(300, L'w'), 0xff00ff00u, -1, -1},
        {"numbered", [](const std::string&, const std::wstring&, const wchar_t* const*) { chatLoc(5, 9); },
         L"Ammunition low", CHAT_WHITE, -1, -1},
        {"numbered warning",
         [](const std::string&, const std::wstring&, const wchar_t* const*) { chatLocalized(0, 7, true, L"2", L"5"); },
         L"Gear 2 of 5", 0xff007fffu, 28, -1},
        {"numbered notice, an argument missing",
         [](const std::string&, const std::wstring&, const wchar_t* const*) { chatLocalized(0, 7, false, L"2", nullptr); },
         L"Gear 2 of {2}", 0xff40c060u, 23, -1},
        {"affixed",
         [](const std::string&, const std::wstring&, const wchar_t* const*) { chatLocAffixed(5, 9, 7, L"[", L"]"); },
         L"[Ammunition low]", 7u, -1, -1},
        {"template", [](const std::string&, const std::wstring&, const wchar_t* const* a) { chatTemplate(L"Range %ls m", a); },
         L"Range 3 m", CHAT_WHITE, -1, -1},
        {"key template", [](const std::string&, const std::wstring&, const wchar_t* const* a) { chatKeyTemplate("loc.ui.7", a); },
         L"Gear 3 of {2}", CHAT_WHITE, -1, -1},
        {"key line",
         [](const std::string&, const std::wstring&, const wchar_t* const*) {
             chatKeyLine(0xff0000ffu, "vehicle.spawn.blocked", L"The depot");
         },
         L"The depot is blocked", 0xff0000ffu, 0, 0},
    };
    window.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.post(longUtf8, longWide, args);
        ASSERT_FALSE(uiChatLines().empty());
        const ChatLine& line = uiChatLines().back();
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.colour, c.colour);
        EXPECT_EQ(line.icons[0], c.icon1);
        EXPECT_EQ(line.icons[1], c.icon2);
    }
}

TEST_F(ChatTest, LinesArrivingWhileClosedAreShownWhenItOpens)
{
    EXPECT_EQ(-1, uiChatPrintWide(L"early"));
    uiChatReceiveMessage(hostMessage("bob", "hello"));
    EXPECT_TRUE(window.rows.empty());
    uiChatOpen();
    ASSERT_EQ(2u, window.rows.size());
    EXPECT_EQ(L"early", window.rows[0].text);
    EXPECT_EQ(L"bob: hello", window.rows[1].text);
    uiChatClose(true);
    uiChatPrintf("%s", "while closed");
    uiChatOpen();
    EXPECT_EQ(3u, window.rows.size());
}

TEST_F(ChatTest, NetworkTextIsNeverAFormat)
{
    window.Open();
    uiChatReceiveMessage(hostMessage("bob", "%s%n%ls {1}"));
    EXPECT_EQ(L"bob: %s%n%ls {1}", window.rows.back().text);
    texts["chat.test"] = L"{2} gave %ls to {1}";
    uiChatPrintLocArgs(1, 2, 0xff00ff00, "chat.test", L"ann%n", L"%s");
    EXPECT_EQ(L"%s gave ann%n to ann%n", window.rows.back().text);
    EXPECT_EQ(1, window.rows.back().icons[0]);
}

// A received line is shown with what the font cannot draw replaced: control characters, bytes
// of no character, a character cut short at the end of the record.
TEST_F(ChatTest, ReceivedJunkIsShownWithQuestionMarks)
{
    window.Open();
    const struct {
        const char* bytes;
        const wchar_t* shown;
    } cases[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC", L"caf\u00e9 \u20ac"},   // good UTF-8 stays
        {"a\x01\x1B[2Jb\x7F", L"a??[2Jb?"},                   // controls
        {"\xFF\xFEx\xC0\xAFy", L"??x??y"},                    // bytes of no character, an overlong form
        {"\xED\xA0\x80z", L"???z"},                             // a surrogate
        {"\xF0\x9F\x98\x80!", L"?!"},                          // beyond 16 bits
        {"tab\there\nnext", L"tab?here?next"},
        {"cut \xE2\x82", L"cut ??"},                             // cut at the end
    };
    for (const auto& c : cases) {
        uiChatReceiveMessage(hostMessage(nullptr, c.bytes));
        EXPECT_EQ(std::wstring(c.shown), window.rows.back().text) << c.bytes;
    }
    // A record whose text fills its buffer without a terminator ends at the buffer.
    Chat::HostMessage full = hostMessage(nullptr, "");
    std::memset(full.text, '\x80', sizeof full.text);
    uiChatReceiveMessage(full);
    EXPECT_EQ(std::wstring(sizeof full.text, L'?'), window.rows.back().text);
}

TEST_F(ChatTest, PrivateMessagesSetTheReplyTargetAndQuoteTheName)
{
    self = nameEncode("me");
    window.Open();
    uiChatReceiveMessage(hostMessage("ann", "psst", 15));
    EXPECT_EQ(L"ann", uiChatReplyTarget());
    ASSERT_EQ(1u, scripts.size());
    EXPECT_EQ("game.onprivatemessage('ann', 1234)", scripts[0]);
    uiChatReceiveMessage(hostMessage("Me", "to myself", 15));
    EXPECT_EQ(L"ann", uiChatReplyTarget());
    EXPECT_EQ(1u, scripts.size());
    EXPECT_EQ(L".r ann ", uiChatExpandReply(L".r "));
    EXPECT_EQ(L"/r ann ", uiChatExpandReply(L"/r "));
    EXPECT_EQ(L".r", uiChatExpandReply(L".r"));
    EXPECT_EQ(L".r x", uiChatExpandReply(L".r x"));
    EXPECT_EQ("'it\\'s a \\\\ test\\n'", strScriptQuote("it's a \\ test\n"));
}

// Offline no host repeats a sent line: the line itself shows as the player's own; online only
// the host's answer does.
TEST_F(ChatTest, OfflineASentLineShowsAsThePlayersOwn)
{
    texts["chat.self"] = L"You";
    // The fake client as the other tests expect it, however this one ends.
    struct Restore {
        ~Restore() { online = true, self = 0; }
    } restore;
    window.Open();
    const struct {
        bool online;
        const char* player;
        const wchar_t* typed;
        const wchar_t* shown;  // null: no line
    } cases[] = {
        {false, nullptr, L"hello there", L"You: hello there"},
        {false, "Baker", L"move out", L"Baker: move out"},
        {false, nullptr, L"100% \x263a", L"You: 100% \x263a"},
        {false, nullptr, L"", nullptr},
        {true, "Baker", L"hello host", nullptr},
    };
    for (const auto& c : cases) {
        online = c.online;
        self = c.player ? nameEncode(c.player) : 0;
        sentLines.clear();
        const size_t before = window.rows.size();
        uiChatSendLine(c.typed);
        if (!c.shown) {
            EXPECT_EQ(before, window.rows.size()) << c.online;
            continue;
        }
        ASSERT_EQ(before + 1, window.rows.size());
        EXPECT_EQ(c.shown, window.rows.back().text);
        EXPECT_EQ(0xffffffffu, window.rows.back().colour);
        EXPECT_EQ(1u, sentLines.size()) << "the line still goes to the chat connection";
    }
}

TEST_F(ChatTest, LeaderLinesUseTheLeaderColourWithFullAlpha)
{
    leader = nameEncode("boss");
    window.Open();
    uiChatReceiveMessage(hostMessage("boss", "go"));
    EXPECT_EQ(0xff000000u, window.rows.back().colour & 0xff000000u);
    uiChatReceiveMessage(hostMessage("pete", "ok"));
    EXPECT_EQ(0xffffffffu, window.rows.back().colour);
    uiChatReceiveMessage(hostMessage(nullptr, "server says"));
    EXPECT_EQ(L"server says", window.rows.back().text);
}

TEST_F(ChatTest, ChatKeys)
{
    sysSetInGame(true);
    uiChatKey(4);  // F3 while hidden: opens and switches slot 2 (F1 is slot 0)
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(chatChannel(2)->transmit);
    uiChatKey(3);
    EXPECT_TRUE(chatChannel(1)->transmit);
    EXPECT_EQ(2, window.activations);
    window.focus = true;
    uiChatKey(1);  // Escape in the input: every slot stops transmitting
    EXPECT_FALSE(chatChannel(1)->transmit);
    EXPECT_FALSE(chatChannel(2)->transmit);
    EXPECT_EQ(L"", window.input);
    EXPECT_EQ("game.onchatdeactivate()", scripts.back());
    uiChatMessageTo(L"ann");
    EXPECT_EQ(L".m ann ", window.input);
    uiChatHeightHandler(0, 776, nullptr);
    EXPECT_EQ("toggleChatHeight()", window.scripts.back());
}

// A chat key never consumes the press (0 for every key); whether it started chat is told apart.
TEST_F(ChatTest, ChatKeysNeverConsumeThePress)
{
    sysSetInGame(true);
    const struct {
        int key;
        bool viewFocus;
        bool starts;
    } cases[] = {
        {71, false, true},   // Enter opens chat
        {4, false, true},    // F3 too
        {71, true, false},   // a view has the keys already
        {4, true, false},
        {1, false, false},   // Escape
        {45, false, false},  // any other key
    };
    for (const auto& c : cases) {
        focus = c.viewFocus;
        EXPECT_EQ(0, uiChatKey(c.key)) << c.key;
        EXPECT_EQ(c.starts, uiChatKeyStartedChat()) << c.key << (c.viewFocus ? " with a view focused" : "");
    }
    focus = false;
}

}  // namespace

namespace {

TEST_F(ChatTest, UnterminatedRecordTextStopsAtItsBuffer)
{
    window.Open();
    Chat::HostMessage m;
    std::memset(m.text, 'a', sizeof m.text);
    uiChatReceiveMessage(m);
    EXPECT_EQ(sizeof m.text, window.rows.back().text.size());
    Chat::GCIMessage news;
    news.type = 1;
    std::memset(news.text, 'b', sizeof news.text);
    uiChatStratNews(news, false);
    EXPECT_EQ(2u, window.rows.size());
}

}  // namespace

namespace {

TEST_F(ChatTest, TheInterfaceStringTableByDefault)
{
    uiChatSetLocalizer(nullptr);
    window.Open();
    uiChatPrintLoc(0, 258);
    EXPECT_FALSE(window.rows.back().text.empty());
    uiChatShowGameMessage(3, 2, 5, L"a", nullptr);
    EXPECT_FALSE(window.rows.back().text.empty());
    installClient();
}

}  // namespace
