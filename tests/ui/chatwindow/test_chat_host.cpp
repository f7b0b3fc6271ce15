// The chat window against the loopback chat host: the game client logged in with chat, a line
// typed into the window in game reaches the host, a line from the host appears in the window
// (checked in the drawn picture), and the channel slots' script objects talk to the host.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../client/test_client_fixture.h"
#include "chat_window_support.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "dorv/names.h"
#include "kaui/src/Viewport.h"
#include "ogl/pi.h"
#include "ui/js_client.h"

using namespace chatwin;

namespace {

// The frame's pixels in a rectangle of viewport coordinates (bottom row first), RGB.
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> rgb;

    static Frame read(int x, int y, int width, int height) {
        Frame f;
        f.x = x, f.y = y, f.width = width, f.height = height;
        f.rgb.resize(size_t(width) * size_t(height) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
        return f;
    }
    // Pixels whose channels all lie within 40 of the colour.
    int count(int r, int g, int b) const {
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += std::abs(rgb[i] - r) < 40 && std::abs(rgb[i + 1] - g) < 40 && std::abs(rgb[i + 2] - b) < 40;
        return n;
    }
    // Pixels of light grey to white (the text's white, antialiased).
    int bright() const {
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += rgb[i] > 150 && rgb[i + 1] > 150 && rgb[i + 2] > 150;
        return n;
    }
    // A binary PPM, top row first, for a look at a failing test.
    void save(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (int row = height - 1; row >= 0; --row)
            out.write(reinterpret_cast<const char*>(&rgb[size_t(row) * size_t(width) * 3]), width * 3);
    }
};

// The chat list's rectangle as drawn: the interface drawn over a cleared frame.
Frame drawList() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    uiDraw();
    glFinish();
    kaui::ListView* list = chatList();
    float x = 0, y = 0;
    list->ConvertToViewport(&x, &y);
    return Frame::read(int(x), int(y), int(list->Width()), int(list->Height()));
}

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
    uiSetInGame(true);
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

    const Frame before = drawList();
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

    const Frame after = drawList();
    const int whiteBefore = before.bright(), whiteAfter = after.bright();
    const int yellowBefore = before.count(230, 220, 60), yellowAfter = after.count(230, 220, 60);
    EXPECT_GT(whiteAfter, whiteBefore + 40) << "the line's white text is drawn";
    EXPECT_GT(yellowAfter, yellowBefore + 4) << "the line's channel icon is drawn";
    if (HasFailure()) {
        before.save(::testing::TempDir() + "chat_before.ppm");
        after.save(::testing::TempDir() + "chat_after.ppm");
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
    uiChatSetChannel(tuned);
    EXPECT_EQ(eval(slot2.get(), "name + ',' + recv + ',' + xmit + ',' + typeof radioidx"), "squad,true,false,undefined");
    uiChatChannel(0)->name = L"zero";
    EXPECT_EQ(eval(slot7.get(), "name"), "zero") << "an index outside 0..5 shows slot 0";

    // The transmit flag is the client's own; the receive flag is set and told to the host.
    eval(slot2.get(), "xmit = true; recv = false");
    EXPECT_TRUE(uiChatChannel(2)->transmit);
    EXPECT_FALSE(uiChatChannel(2)->receive);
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
    EXPECT_EQ(uiChatChannel(2)->name, L"squad");
}
