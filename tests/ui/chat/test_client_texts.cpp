// What the game client prints in the chat window when a connection is lost.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "client/GameClient.h"
#include "rn/rn.h"
#include "support/data_dir.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

namespace {

TEST(ClientTexts, ConnectionLostPrintsTheTextAndTheErrorNumber)
{
    struct Case {
        int online;
        const char* text;
        int code;
        const wchar_t* expected;  // null: nothing printed
    } cases[] = {
        {1, "Lost the game host", 104, L"Lost the game host: Error #104"},
        // Negative library codes are shown above 10000, so they never read as a server's own.
        {1, "Lost the game host", -20019, L"Lost the game host: Error #30019"},
        {1, "Lost the game host", -11, L"Lost the game host: Error #10011"},
        // Offline there is no connection to lose.
        {0, "Lost the game host", 104, nullptr},
    };
    GameClient* client = GameClient::Instance();
    ASSERT_NE(client, nullptr);
    const int wasOnline = rnOnline;
    for (const Case& c : cases) {
        uiChatReset();
        rnOnline = c.online;
        client->ConnectionLost(c.text, c.code);
        if (!c.expected) {
            EXPECT_TRUE(uiChatLines().empty()) << c.code;
            continue;
        }
        ASSERT_FALSE(uiChatLines().empty()) << c.code;
        EXPECT_EQ(uiChatLines().back().text, std::wstring(c.expected));
    }
    rnOnline = wasOnline;
    uiChatReset();
}

// A connection that dropped and came back is told in the demo's words: the kind's name and the
// text both come from its string table (no key reaches the player).
TEST(ClientTexts, ReconnectedIsToldInTheDemosWords)
{
    std::ifstream in(qx3test::demoDataRoot() + "languages/english/ui.dtd", std::ios::binary);
    const std::string table{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_TRUE(uiReadStringTable(table.data(), int(table.size())));
    uiChatSetLocalizer(nullptr);
    uiChatReset();
    GameClient::Instance()->Reconnected();
    ASSERT_FALSE(uiChatLines().empty());
    const std::wstring& line = uiChatLines().back().text;
    EXPECT_EQ(line.find(L'?'), std::wstring::npos) << std::string(line.begin(), line.end());
    EXPECT_NE(line.find(L": "), std::wstring::npos) << "the kind's name in front";
    uiChatReset();
}

}  // namespace
