// The chat window against the loopback chat host: the game client logged in with chat, a line
// typed into the window in game reaches the host, a line from the host appears in the window
// (checked in the drawn picture), and the channel slots' script objects talk to the host.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../client/test_client_fixture.h"
#include "app/core/sys.h"
#include "chat_window_support.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "dorv/names.h"
#include "kaui/src/Viewport.h"
#include "ogl/pi.h"
#include "support/uplinks_env.h"
#include "ui/js_client.h"

using namespace chatwin;

namespace {

class ChatHost : public clienttest::HostTest {
protected:
    void SetUp() override {
        if (!uiGetGameObject() || !uiGetViewport()) GTEST_SKIP() << "no interface";
        clienttest::HostTest::SetUp();
        resetChat();
        client = GameClient::Instance();
        client->SetNoReconnect(0);
        ASSERT_EQ(login(*client), 0);
        ASSERT_TRUE(qx3test::GameHost::pumpUntil([&] { return !host.connections("chat").empty(); }));
        chat = host.connections("chat").front();
        jsclient::SetCurrentClient(client);
    }
    void TearDown() override {
        if (!client) return;
        jsclient::SetCurrentClient(nullptr);
        resetChat();
        client->SetChatFlag(0);
        letGo(*client);
        clienttest::HostTest::TearDown();
    }

    qx3::Client* client = nullptr;
    int chat = -1;
};

}  // namespace

TEST_F(ChatHost, ATypedLineReachesTheHostAndAHostLineAppears) {
    std::vector<Chat::TextMessage> received;
    host.onReceive(CHAT_SERVICE, 202, [&](qx3test::GameHost&, int, ACTION_OBJECT* action) {
        Chat::TextMessage m;
        if (m.packer(0, action) >= 0) received.push_back(m);
    });

    // In game, Enter opens the window and puts the keys on the entry line.
    sysSetInGame(true);
    pressKey(71);
    ASSERT_TRUE(chatInput() && chatInput()->HasFocus());
    typeText("hello front");
    EXPECT_EQ(std::wstring(chatInput()->GetValue().ToWString()), L"hello front");
    pressKey(71);
    ASSERT_TRUE(qx3test::GameHost::pumpUntil([&] { return !received.empty(); }));
    EXPECT_STREQ(received[0].text, "hello front");
    EXPECT_EQ(received[0].channel, 0x40) << "opened with Enter: the line is marked, no slot transmits";
    EXPECT_EQ(std::wstring(chatInput()->GetValue().ToWString()), L"");
    EXPECT_FALSE(chatInput()->HasFocus()) << "a sent line gives the keys back to the game";

    const Frame before = drawView(chatList());
    Chat::HostMessage line;
    std::snprintf(line.text, sizeof line.text, "%s", "Welcome to the front, soldier");
    line.length = uint32_t(std::strlen(line.text));
    line.colour = 1;
    line.icons[0] = 3;  // icon 2 of the sheet: a yellow square
    line.sender = nameEncode("Sarge");
    ASSERT_GT(host.sendRecord(chat, CHAT_SERVICE, 203, line), 0);
    ASSERT_TRUE(qx3test::GameHost::pumpUntil([&] { return chatList() && chatList()->CountRows() == 1; }));
    kaui::TextView* text = findChild<kaui::TextView>(chatList()->RowAt(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), L"Sarge: Welcome to the front, soldier");

    const Frame after = drawView(chatList());
    const int whiteBefore = before.bright(), whiteAfter = after.bright();
    const int yellowBefore = before.count(230, 220, 60), yellowAfter = after.count(230, 220, 60);
    EXPECT_GT(whiteAfter, whiteBefore + 40) << "the line's white text is drawn";
    EXPECT_GT(yellowAfter, yellowBefore + 4) << "the line's channel icon is drawn";
    if (HasFailure()) {
        before.save(::testing::TempDir() + "chat_before.ppm");
        after.save(::testing::TempDir() + "chat_after.ppm");
    }
}

TEST_F(ChatHost, ALineTypedInTheSameFrameAsItsEnterReachesTheHostWhole) {
    std::vector<Chat::TextMessage> received;
    host.onReceive(CHAT_SERVICE, 202, [&](qx3test::GameHost&, int, ACTION_OBJECT* action) {
        Chat::TextMessage m;
        if (m.packer(0, action) >= 0) received.push_back(m);
    });
    sysSetInGame(true);
    pressKey(71);
    ASSERT_TRUE(chatInput() && chatInput()->HasFocus());
    typeText("hello fro");
    // The frame was slow: the line's last letters and the Enter that sends it arrive together.
    typeThenPressInOneFrame("m the sortie", 71);
    ASSERT_TRUE(qx3test::GameHost::pumpUntil([&] { return !received.empty(); }))
        << "nothing reached the host; the entry line holds \""
        << (chatInput() ? std::wstring(chatInput()->GetValue().ToWString()) : std::wstring(L"<none>")) << "\"";
    EXPECT_STREQ(received[0].text, "hello from the sortie");
    EXPECT_FALSE(chatInput()->HasFocus()) << "a sent line gives the keys back to the game";
}

// A person who sends a line and at once presses Return again starts the next line.
TEST_F(ChatHost, AReturnRightAfterASentLineOpensTheLineAgain) {
    std::vector<std::string> received;
    host.onReceive(CHAT_SERVICE, 202, [&](qx3test::GameHost&, int, ACTION_OBJECT* action) {
        Chat::TextMessage m;
        if (m.packer(0, action) >= 0) received.push_back(m.text);
    });
    sysSetInGame(true);
    pressKey(71);
    typeText("first");
    const auto sent = std::chrono::steady_clock::now();
    pressKey(71);
    pressKey(71);
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
    ASSERT_TRUE(chatInput() && chatInput()->HasFocus()) << "the Return " << ms << " ms after the sent line did not open it";
    typeText("second");
    pressKey(71);
    ASSERT_TRUE(qx3test::GameHost::pumpUntil([&] { return received.size() >= 2; })) << received.size() << " lines arrived";
    EXPECT_EQ(received, (std::vector<std::string>{"first", "second"}));
}

// A fast typist in a slow frame: the keys and the characters they typed come in separate queues,
// and the line holds what was typed in the order typed, up to the Return that sends it; a Return
// that sends a line acts before the keys after it, so two lines in one frame go out one by one.
TEST_F(ChatHost, KeysTypedInOneFrameActInTheOrderTyped) {
    std::vector<std::string> received;
    host.onReceive(CHAT_SERVICE, 202, [&](qx3test::GameHost&, int, ACTION_OBJECT* action) {
        Chat::TextMessage m;
        if (m.packer(0, action) >= 0) received.push_back(m.text);
    });
    struct Case {
        const char* what;
        const char* typedBefore;  // with the line open; null: chat not started
        const char* frame;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"letters and the sending Return", "hello fro", "m the sortie\r", {"hello from the sortie"}},
        {"Return, a line and Return", nullptr, "\rhello\r", {"hello"}},
        {"two lines, each opened and sent", nullptr, "\rone\r\rtwo\r", {"one", "two"}},
    };
    sysSetInGame(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = received.size();
        if (c.typedBefore) {
            pressKey(71);
            typeText(c.typedBefore);
        }
        typeKeysInOneFrame(c.frame);
        const std::wstring left = chatInput() ? std::wstring(chatInput()->GetValue().ToWString()) : L"<none>";
        ASSERT_TRUE(qx3test::GameHost::pumpUntil([&] { return received.size() >= before + c.sent.size(); }))
            << received.size() - before << " line(s) reached the host; the entry line holds \""
            << std::string(uiWideToUtf8(left.c_str())) << "\"";
        EXPECT_EQ(std::vector<std::string>(received.begin() + long(before), received.end()), c.sent);
        ASSERT_NE(chatInput(), nullptr);
        EXPECT_FALSE(chatInput()->HasFocus()) << "a sent line gives the keys back to the game";
        const kaui::TextControl::History* history = chatInput()->HistoryList();
        ASSERT_TRUE(history && history->size() > 1);
        EXPECT_EQ(std::string(uiWideToUtf8((*history)[1].c_str())), c.sent.back())
            << "the input history keeps the line sent";
    }
}

TEST_F(ChatHost, ChannelObjectsShowTheSlotsAndAskTheHost) {
    std::vector<Chat::TuneToChannel> tunes;
    std::vector<Chat::ChannelFlag> flags;
    host.onReceive(CHAT_SERVICE, 205, [&](qx3test::GameHost&, int, ACTION_OBJECT* action) {
        Chat::TuneToChannel m;
        if (m.packer(0, action) >= 0) tunes.push_back(m);
    });
    host.onReceive(CHAT_SERVICE, 206, [&](qx3test::GameHost&, int, ACTION_OBJECT* action) {
        Chat::ChannelFlag m;
        if (m.packer(0, action) >= 0) flags.push_back(m);
    });
    kaui::js::root_ptr<kaui::js::Object> slot2(jsNewChatChannel(2));
    kaui::js::root_ptr<kaui::js::Object> slot7(jsNewChatChannel(7));
    auto eval = [](kaui::js::Object* o, const char* script) {
        kaui::js::jsval v;
        return o->Evaluate(script, &v) ? kaui::js::ToUTF8(v) : std::string("<error>");
    };

    // Slot 2 tuned by the host: the object reads the live slot.
    Chat::TuneToChannel tuned;
    tuned.slot = 2, tuned.kind = 3, tuned.flag1 = 1, tuned.flag2 = 0;
    chatTuneChannel(tuned);
    EXPECT_EQ(eval(slot2.get(), "name + ',' + recv + ',' + xmit + ',' + typeof radioidx"), "squad,true,false,undefined");
    chatChannel(0)->name = L"zero";
    EXPECT_EQ(eval(slot7.get(), "name"), "zero") << "an index outside 0..5 shows slot 0";

    // The transmit flag is the client's own; the receive flag is set and told to the host.
    eval(slot2.get(), "xmit = true; recv = false");
    EXPECT_TRUE(chatChannel(2)->transmit);
    EXPECT_FALSE(chatChannel(2)->receive);
    ASSERT_TRUE(qx3test::GameHost::pumpUntil([&] { return flags.size() == 1; }));
    EXPECT_EQ(flags[0].slot, 2);
    EXPECT_EQ(flags[0].flag, 0);

    // Names ask the host to tune; the slot changes when the host answers.
    eval(slot2.get(), "name = 'SQUAD'; name = 'Fox'; name = null");
    ASSERT_TRUE(qx3test::GameHost::pumpUntil([&] { return tunes.size() == 3; }));
    EXPECT_EQ(tunes[0].slot, 2);
    EXPECT_EQ(tunes[0].kind, 3);
    EXPECT_EQ(tunes[1].kind, 7);
    EXPECT_EQ(tunes[1].name, nameEncode("Fox"));
    EXPECT_EQ(tunes[2].kind, 0);
    EXPECT_EQ(chatChannel(2)->name, L"squad");
}
