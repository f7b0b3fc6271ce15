// Routing: messages from the loopback host reach the handlers of the client attached to their
// connection; arrays and choices are routed entry by entry; a hostile host cannot stop the client.
#include <cstring>
#include <random>

#include "client/chat.h"
#include "client/route.h"
#include "test_client_fixture.h"

using clienttest::HostTest;
using clienttest::RecordingClient;

namespace {

class RouteTest : public HostTest {
 protected:
  void SetUp() override
  {
    HostTest::SetUp();
    ASSERT_EQ(login(client), 0);
    ASSERT_EQ(host.connections("chat").size(), 1u);
    chat = host.connections("chat").front();
    game = host.connections("game").front();
  }
  void TearDown() override
  {
    letGo(client);
    HostTest::TearDown();
  }
  // Pumps until the client has seen `n` calls.
  bool until(size_t n) { return host.pumpUntil([&] { return client.calls.size() >= n; }); }

  RecordingClient client;
  int chat = -1;
  int game = -1;
};

TEST_F(RouteTest, HostMessageReachesTheClientOfTheChatConnection)
{
  Chat::HostMessage message;
  std::strcpy(message.text, "hello there");
  message.length = uint32_t(std::strlen(message.text));
  ASSERT_GT(host.sendRecord(chat, CHAT_SERVICE, 203, message), 0);
  ASSERT_TRUE(until(1));
  EXPECT_EQ(client.calls, std::vector<std::string>{"host:hello there"});
}

TEST_F(RouteTest, EmptyWhoFragmentCallsTheEmptyHandlerOnce)
{
  dorv_network_array<ChatWho> who(2, 0);
  who.kind = ACTION_RECORD;
  ASSERT_GT(host.sendRecord(chat, CHAT_SERVICE, 7, who), 0);
  ASSERT_TRUE(until(1));
  host.pumpUntil([] { return false; }, 20);
  EXPECT_EQ(client.calls, std::vector<std::string>{"emptywho:2"});
}

TEST_F(RouteTest, RecruiterListMarksOnlyTheFirstEntry)
{
  dorv_network_array<Recruiter> list;
  list.items.resize(3);
  list.kind = ACTION_RECORD;
  ASSERT_GT(host.sendRecord(chat, CHAT_SERVICE, 247, list), 0);
  ASSERT_TRUE(until(3));
  EXPECT_EQ(client.calls, (std::vector<std::string>{"recruiter:first", "recruiter:next", "recruiter:next"}));
}

TEST_F(RouteTest, SquadMessageWithANameIsAnInvitationOnly)
{
  dorv_network_object<SquadMsg> message;
  message.payload.who = 12345;
  ASSERT_GT(host.sendRecord(chat, CHAT_SERVICE, 227, message), 0);
  message.payload.who = 0;
  ASSERT_GT(host.sendRecord(chat, CHAT_SERVICE, 227, message), 0);
  ASSERT_TRUE(until(2));
  EXPECT_EQ(client.calls, (std::vector<std::string>{"invite", "squad"}));
}

TEST_F(RouteTest, PollNeedsAQuestionAndTwoChoices)
{
  dorv_network_object<OpinionPoll> poll;
  poll.payload.question = "Which way?";
  poll.payload.count = 1;
  netRoute(client.GetChatConnection(), poll);
  EXPECT_TRUE(client.calls.empty());
  poll.payload.count = 2;
  netRoute(client.GetChatConnection(), poll);
  EXPECT_EQ(client.calls, std::vector<std::string>{"poll"});
}

TEST_F(RouteTest, MessageOnAConnectionWithoutClientIsDropped)
{
  Chat::HostMessage message;
  EXPECT_EQ(routeChatHostMessage(DORV_LAST_HANDLE, message), 0);
  dorv_network_array<ChatWho> who;
  EXPECT_EQ(netRoute(DORV_LAST_HANDLE, who), 0);
  EXPECT_TRUE(client.calls.empty());
}

TEST_F(RouteTest, CountsBeyondStorageAreRefused)
{
  // The records' counts come from the network: a count over the storage refuses the record.
  static MissionList missions;
  missions.listFlag = 0;
  missions.count = kMaxMissions + 1;
  routeMissionList(client.GetHostConnection(), missions);
  EXPECT_TRUE(client.GetClassData()->missions.empty());
  missions.count = 2;
  routeMissionList(client.GetHostConnection(), missions);
  EXPECT_EQ(client.GetClassData()->missions.size(), 2u);

  static PersonaSummaries personas;
  personas.count = kMaxPersonas + 1;
  personas.handle = 77;
  routePersonaList(client.GetHostConnection(), personas);
  EXPECT_EQ(client.GetClassData()->personas.handle, 0u);

  static BrigadeSummaries brigades;
  brigades.count = 41;
  EXPECT_EQ(routeBrigadeSummaries(client.GetHostConnection(), brigades), 0);
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyBrigadeSummaries), 0);  // never written
  static CPUpdateList cps;
  cps.count = 89;
  EXPECT_EQ(routeCPUpdateList(client.GetHostConnection(), cps), 0);
  static FacilityWeaponList weapons;
  weapons.count = 65;
  routeWeaponList(client.GetHostConnection(), weapons);
  EXPECT_EQ(client.GetWeaponList().count, 0);
}

// A hostile host: every message id of every service with truncated, oversized and random
// payloads, on both connections. The client logs, drops and keeps running.
TEST_F(RouteTest, HostileHostCannotStopTheClient)
{
  std::mt19937 random(1234);
  const uint8_t services[] = {128, 140, 151, 205, 208, 209, 227, 238, 16, 250};
  int sent = 0;
  for (uint8_t service : services) {
    for (int message = 0; message < 256; ++message) {
      if (service == 250)
        continue;  // the library's own authentication records are its tests' business
      if (service == CHAT_SERVICE && message == 212)
        continue;  // a chat redirect makes the client connect where it says: never a random address
      for (int endpoint : {chat, game}) {
        std::vector<uint8_t> payload(random() % 24);
        for (uint8_t& b : payload)
          b = uint8_t(random());
        if (message % 3 == 0)
          std::fill(payload.begin(), payload.end(), 0xFF);  // every count and length at its maximum
        if (host.sendBytes(endpoint, service, uint8_t(message), payload) > 0)
          ++sent;
      }
      dorvPump(0);
    }
  }
  EXPECT_GT(sent, 1000);
  host.pumpUntil([] { return false; }, 50);
  // Still logged in and still routing.
  EXPECT_EQ(host.connections("chat").size(), 1u);
  client.calls.clear();
  MOTD_REPLY motd;
  motd.message = "still here";
  ASSERT_GT(host.sendRecord(chat, CHAT_SERVICE, 221, motd), 0);
  ASSERT_TRUE(host.pumpUntil([&] {
    return !client.calls.empty() && client.calls.back() == "motd:still here";
  }));
}

}  // namespace
