// Game messages: placeholders, parts, kinds, the buzzer; strategic news.
#include <gtest/gtest.h>

#include "client/chat.h"
#include "fakechat.h"

using namespace chattest;

namespace {

int sounds = 0;
int clockSeconds = 0;
int concerns = 0;
std::wstring orders;

struct GameMessages : ::testing::Test {
    FakeWindow window;
    void SetUp() override
    {
        uiChatReset();
        uiChatResetGameMessages();
        installClient();
        texts.clear();
        uiChatSetWindowView(&window);
        window.Open();
        GameMessageHooks h;
        h.playSound = [](const char*, float) { ++sounds; };
        h.nowSeconds = [] { return clockSeconds; };
        h.setOrders = [](const std::wstring& t) { orders = t; };
        h.missionConcerns = [](const void*) {
            ++concerns;
            return true;
        };
        h.objectName = [](const void*) -> const char* { return "Town"; };
        uiChatSetGameMessageHooks(h);
        sounds = concerns = 0;
    }
    void TearDown() override { uiChatSetWindowView(nullptr); }
    const ChatLine& last() { return window.rows.back(); }
};

TEST_F(GameMessages, PlaceholdersOfUiAndHostTexts)
{
    texts["loc.ui.77"] = L"%ls reached {2} (%ls)";
    texts["loc.host.78"] = L"%ls reached {1}";
    EXPECT_STREQ(L"ann reached bob (bob)", uiChatBuildGameMessage(0, 77, L"ann", L"bob"));
    EXPECT_STREQ(L"%ls reached ann", uiChatBuildGameMessage(3, 78, L"ann", nullptr));
    EXPECT_STREQ(L"?null? reached ?null? (?null?)", uiChatBuildGameMessage(0, 77, L"", nullptr));
    // Argument text that looks like a format or a placeholder stays text.
    EXPECT_STREQ(L"%ls reached {1} ({1})", uiChatBuildGameMessage(0, 77, L"%ls", L"{1}"));
}

TEST_F(GameMessages, MultiPartHostText)
{
    texts["loc.host.49"] = L"Mission";
    uiChatShowGameMessage(3, 49, -1000, L"a", nullptr);
    uiChatShowGameMessage(3, 49, -999, L"b", nullptr);
    uiChatShowGameMessage(3, 49, -998, L"c", nullptr);
    EXPECT_TRUE(window.rows.empty());
    uiChatShowGameMessage(3, 49, -997, L"d", nullptr);
    ASSERT_EQ(1u, window.rows.size());
    EXPECT_EQ(L"Mission: a\nb c d", last().text);
    uiChatShowGameMessage(3, 49, -999, L"e", nullptr);
    uiChatShowGameMessage(3, 49, -997, L"f", nullptr);
    EXPECT_EQ(L"Mission: e f", last().text);
}

TEST_F(GameMessages, KindStyles)
{
    texts["loc.host.2"] = L"Notice";
    texts["loc.host.5"] = L"text";
    uiChatShowGameMessage(3, 2, 5, nullptr, nullptr);
    EXPECT_EQ(L"Notice: text", last().text);
    EXPECT_EQ(0xff00ffffu, last().colour);
    EXPECT_EQ(-1, last().icons[0]);
    EXPECT_EQ(23, last().icons[2]);
    uiChatShowGameMessage(3, 198, 5, nullptr, nullptr);
    EXPECT_EQ((std::vector<int>{17, 16, 21}), (std::vector<int>{last().icons[0], last().icons[1], last().icons[2]}));
    uiChatShowGameMessage(3, 253, 5, nullptr, nullptr);
    EXPECT_EQ(L"text", orders);
    orders.clear();
    uiChatShowGameMessage(3, 253, 20, nullptr, nullptr);
    EXPECT_EQ(L"", orders);
}

// The prefix is the kind's name from the host table: a kind the table names nothing for shows
// the key between question marks, as every missing text does.
TEST_F(GameMessages, KindPrefixIsTheKindsNameOrItsKey)
{
    texts["loc.host.2"] = L"Notice";
    texts["loc.host.46"] = L"Cyan";
    texts["loc.host.5"] = L"text";
    const struct {
        int kind;
        const wchar_t* line;
    } cases[] = {
        {2, L"Notice: text"},           // a prefixed kind with a name
        {242, L"?loc.host.242?: text"},  // a prefixed kind the table does not name
        {255, L"?loc.host.255?: text"},  // a kind the client does not know, unnamed
        {46, L"text"},                  // a kind shown without prefix, though named
    };
    for (const auto& c : cases) {
        uiChatShowGameMessage(3, c.kind, 5, nullptr, nullptr);
        EXPECT_EQ(c.line, last().text) << "kind " << c.kind;
    }
}

TEST_F(GameMessages, BuzzerOncePerThreeSeconds)
{
    clockSeconds = 100;
    uiChatShowGameMessage(3, 3, 1, nullptr, nullptr);
    uiChatShowGameMessage(3, 3, 1, nullptr, nullptr);
    EXPECT_EQ(1, sounds);
    clockSeconds = 102;
    uiChatShowGameMessage(3, 3, 1, nullptr, nullptr);
    EXPECT_EQ(1, sounds);
    clockSeconds = 103;
    uiChatShowGameMessage(3, 3, 1, nullptr, nullptr);
    EXPECT_EQ(2, sounds);
    uiChatSetWindowView(nullptr);  // side effects happen without a chat list too
    clockSeconds = 200;
    uiChatShowGameMessage(3, 3, 1, nullptr, nullptr);
    EXPECT_EQ(3, sounds);
}

TEST_F(GameMessages, StrategicNews)
{
    texts["loc.ui.245"] = L"{1} is under attack";
    Chat::GCIMessage news;
    news.type = 9;
    news.object2.id = 7;
    std::snprintf(news.text, sizeof news.text, "%s", "Berg");
    uiChatStratNews(news, false);
    ASSERT_EQ(1u, window.rows.size());
    EXPECT_EQ(L"Berg is under attack", last().text);
    EXPECT_EQ(2, concerns);  // the message itself, then the capture of its second object
    news.type = 60;
    uiChatStratNews(news, false);
    EXPECT_EQ(2u, window.rows.size());
    uiChatStratNews(news, true);
    EXPECT_EQ(2u, window.rows.size());
}

}  // namespace
