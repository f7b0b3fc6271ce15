// The settings' chat preferences reach the chat host on the game client's chat connection.
#include <vector>

#include "app/core/cfg.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/netmsg.h"
#include "test_client_fixture.h"

namespace {

using clienttest::HostTest;

// Each preference array that reaches the chat host is unpacked into `received` and counted in
// `messages`, so a test can check both the values and how they were grouped.
class ChatPreferences : public HostTest {
 protected:
  void SetUp() override
  {
    HostTest::SetUp();
    client = GameClient::Instance();
    client->SetNoReconnect(1);
    host.onReceive(CHAT_SERVICE, 224, [this](qx3test::GameHost&, int, ACTION_OBJECT* a) {
      dorv_network_array<Chat::Preference> array;
      // A negative result means the array did not unpack, so it adds neither a message nor
      // entries.
      if (array.packer(0, a) >= 0) {
        ++messages;
        received.insert(received.end(), array.items.begin(), array.items.end());
      }
    });
  }
  void TearDown() override
  {
    // Detach the client while the host still runs; otherwise stopping the host would set off its
    // loss handling.
    letGo(*client);
    HostTest::TearDown();
  }
  GameClient* client = nullptr;
  int messages = 0;
  std::vector<Chat::Preference> received;
};

TEST_F(ChatPreferences, AllFiveGoOutInOneArrayOnTheChatConnection)
{
  ASSERT_EQ(login(*client), 0);
  cfgSendChatPreferences();
  ASSERT_TRUE(host.pumpUntil([&] { return received.size() >= 5; }, 400));
  // Five separate sends would also fill `received`, but would count 5 here.
  EXPECT_EQ(messages, 1);
  // Kinds 1 to 5 in order, the values from the settings (their defaults when absent).
  const int kinds[5] = {1, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    CFGCHATPREF expected{};
    ASSERT_TRUE(cfgChatPreference(kinds[i], &expected));
    EXPECT_EQ(received[size_t(i)].id, kinds[i]);
    EXPECT_EQ(int(received[size_t(i)].value), expected.value) << "kind " << kinds[i];
  }
  cfgSendChatPreference(4);
  ASSERT_TRUE(host.pumpUntil([&] { return received.size() >= 6; }, 400));
  // The single send is appended as the sixth entry, after the five above.
  EXPECT_EQ(received.back().id, 4);
}

TEST_F(ChatPreferences, WithoutAChatConnectionNothingIsSent)
{
  cfgSendChatPreferences();
  // The condition never holds, so pumping runs to its limit and a stray message has time to
  // arrive.
  host.pumpUntil([] { return false; }, 20);
  EXPECT_TRUE(received.empty());
}

}  // namespace
