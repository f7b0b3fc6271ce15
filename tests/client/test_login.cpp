// Logging in to the game host and the chat host of the loopback host, the login's failures and the
// reconnects after a lost connection.
#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/core/worldclock.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/comm.h"
#include "client/online.h"
#include "dorv/endpoint.h"
#include "dorv/proto.h"
#include "support/posfixture.h"
#include "test_client_fixture.h"

using clienttest::HostTest;
using clienttest::RecordingClient;

TEST_F(HostTest, ClientLoginFollowsTheChatRedirectAndAuthenticatesThere)
{
  uint32_t version = 0;
  ASSERT_EQ(dorvInetAton(kClientVersionText, &version), 1);
  const int handle = clientLogin(0x7F000001, 42, 7, version, host.gamePort());
  GameClient* client = GameClient::Instance();
  EXPECT_EQ(handle, client->GetHostConnection());
  EXPECT_GT(client->GetChatConnection(), 0);
  ASSERT_EQ(host.logins().size(), 2u);
  EXPECT_EQ(host.logins()[0].host, "game");
  EXPECT_EQ(host.logins()[0].text, "42");
  EXPECT_EQ(host.logins()[0].password, 7u);
  EXPECT_EQ(host.logins()[0].version, version);
  EXPECT_EQ(host.logins()[1].host, "chat");
  EXPECT_EQ(host.logins()[1].text, "R42");
  // The redirect's value is the chat host's one-time password.
  EXPECT_EQ(host.logins()[1].password, host.redirectValue);
  EXPECT_EQ(clientLoginState().chatAuthenticated, 1);
  // The process-wide client stays; it lets go of this host's connections.
  letGo(*client);
}

TEST_F(HostTest, LoginNumberZeroSendsTheBannerOnBothHosts)
{
  RecordingClient client;
  ASSERT_EQ(login(client, 0), 0);
  ASSERT_EQ(host.logins().size(), 2u);
  for (const auto& l : host.logins())
    EXPECT_EQ(l.text, std::string(dorvproto::kBanner));
}

TEST_F(HostTest, SilentHostTimesOutDuringAuthentication)
{
  host.answerAuthentication = false;
  clientLoginTimes().longWaitMs = 200;
  RecordingClient client;
  try {
    login(client);
    FAIL() << "login succeeded";
  } catch (const ClientNetError& e) {
    EXPECT_EQ(e.code(), -1);
    EXPECT_STREQ(e.text(), "Timed out during authentication");
  }
  EXPECT_EQ(host.loginsOn("game"), 1);
}

TEST_F(HostTest, RefusedAuthenticationFails)
{
  host.authAnswer = -3;
  RecordingClient client;
  try {
    login(client);
    FAIL() << "login succeeded";
  } catch (const ClientNetError& e) {
    EXPECT_STREQ(e.text(), "Authentication failed");
  }
}

TEST_F(HostTest, MissingChatRedirectTimesOut)
{
  host.redirectToChat = false;
  clientLoginTimes().longWaitMs = 300;
  RecordingClient client;
  try {
    login(client);
    FAIL() << "login succeeded";
  } catch (const ClientNetError& e) {
    EXPECT_STREQ(e.text(), "Timed out during chat connection");
  }
}

TEST_F(HostTest, ClosedPortFailsWithoutWaitingForTheDeadline)
{
  const int port = host.gamePort();
  host.stop();
  RecordingClient client;
  EXPECT_THROW(connectAndLogin(&client, 0x7F000001, 42, 1, 1, port, 0), ClientNetError);
}

TEST_F(HostTest, DroppedHostConnectionIsReconnected)
{
  RecordingClient client;
  ASSERT_EQ(login(client), 0);
  ASSERT_EQ(host.loginsOn("game"), 1);
  host.drop("game");
  ASSERT_TRUE(host.pumpUntil([&] { return client.reconnected > 0 || !client.lost.empty(); }, 4000));
  EXPECT_EQ(client.reconnected, 1);
  EXPECT_TRUE(client.lost.empty()) << client.lost.front();
  EXPECT_EQ(host.loginsOn("game"), 2);
  EXPECT_GT(client.GetHostConnection(), 0);
  EXPECT_EQ(clientLoginState().hostReconnects, 0);
  // The reconnect's chat connection replaces the old one, which the client closes.
  EXPECT_TRUE(host.pumpUntil([&] { return host.connections("chat").size() == 1; }, 200));
  EXPECT_EQ(host.loginsOn("chat"), 2);
  EXPECT_EQ(dorvGetUserData(client.GetChatConnection()), &client);
  letGo(client);
}

// A host connection the other side reset (a host killed with data unread) is a lost connection
// like a closed one: the client reconnects.
TEST_F(HostTest, AResetHostConnectionIsReconnected)
{
  RecordingClient client;
  ASSERT_EQ(login(client), 0);
  // Its endpoint ends as the library ends one whose read the system answered with a reset.
  bool reset = false;
  for (int n = 0; n < 65536 && !reset; ++n) {
    DorvEndpoint* ep = dorvEndpointRecord(n);
    if (ep && ep->stream && ep->handle == client.GetHostConnection())
      reset = dorvCloseEndpointCode(ep, ECONNRESET, false) == 0;
  }
  ASSERT_TRUE(reset) << "no endpoint of the host connection";
  ASSERT_TRUE(host.pumpUntil([&] { return client.reconnected > 0 || !client.lost.empty(); }, 4000))
      << "the reset was not taken for a lost connection";
  EXPECT_EQ(client.reconnected, 1);
  EXPECT_EQ(host.loginsOn("game"), 2);
  letGo(client);
}

// The world clock takes the first time of day from each host connection at once. After a lost host
// the next connection is a new one, whatever number the library gives it (the lost one's number
// is free again): the new host's first time sets the clock as it comes, even one far from the
// lost host's, whether the client reconnected itself or logged in again after the loss.
TEST_F(HostTest, AfterALostHostTheNextConnectionsFirstWorldTimeIsTakenAtOnce)
{
  struct TimedClient : GameClient {
    int lists = 0, reconnected = 0, lost = 0;
    void Reconnected() override { ++reconnected; }
    void ConnectionLost(const char*, int) override { ++lost; }
    void ProcessUpdateList(const VEHICLE_UPDATE_LIST& list) override
    {
      ++lists;
      GameClient::ProcessUpdateList(list);
    }
  };
  const int wasOnline = rnOnline;
  rnOnline = 1;
  for (const bool reconnect : {true, false}) {
    SCOPED_TRACE(reconnect ? "the client's own reconnect" : "a new login after the loss");
    TimedClient client;
    gcForgetWorldTime();
    clockSetSecondOfDay(0);
    clockSetRate(1.0f);
    ASSERT_EQ(login(client), 0);
    // A list with the time of day (second, rate) on the game host's connection; the clock after it.
    const auto timeFromHost = [&](uint32_t second, uint32_t rate) {
      qx3test::UpdateListWriter w;
      w.flags = VUPD_MSG_WORLDTIME;
      w.worldTime[0] = second;
      w.worldTime[1] = rate;
      std::vector<uint8_t> bytes(64);
      bytes.resize(size_t((w.write(bytes.data(), int(bytes.size())) + 7) / 8));
      const int lists = client.lists;
      const std::vector<int> connections = host.connections("game");
      EXPECT_EQ(connections.size(), 1u);
      if (connections.empty() || host.sendBytes(connections.back(), COMM_SERVICE, 35, bytes) <= 0)
        return std::make_pair(~0u, 0.0f);
      EXPECT_TRUE(host.pumpUntil([&] { return client.lists == lists + 1; }, 4000));
      uint32_t clock = 0;
      float clockRate = 0;
      clockGetSecondOfDay(&clock);
      clockGetRate(&clockRate);
      return std::make_pair(clock, clockRate);
    };
    EXPECT_EQ(timeFromHost(43200, 1), std::make_pair(43200u, 1.0f)) << "the first host's first time";
    client.SetNoReconnect(reconnect ? 0 : 1);
    host.drop("game");
    ASSERT_TRUE(host.pumpUntil([&] { return client.reconnected > 0 || client.lost > 0; }, 4000));
    if (!reconnect) {
      letGo(client);
      ASSERT_TRUE(host.pumpUntil(
          [&] { return host.connections("game").empty() && host.connections("chat").empty(); }, 4000));
      client.SetNoReconnect(0);
      ASSERT_EQ(login(client), 0);
    }
    ASSERT_TRUE(host.pumpUntil([&] { return host.connections("game").size() == 1; }, 4000));
    EXPECT_EQ(timeFromHost(1620, 27), std::make_pair(1620u, 27.0f)) << "the new host's first time";
    letGo(client);
  }
  gcForgetWorldTime();
  clockInit();
  rnOnline = wasOnline;
}

TEST_F(HostTest, NoReconnectReportsTheLostHost)
{
  RecordingClient client;
  ASSERT_EQ(login(client), 0);
  client.SetNoReconnect(1);
  host.drop("game");
  ASSERT_TRUE(host.pumpUntil([&] { return !client.lost.empty(); }, 4000));
  EXPECT_EQ(client.lost.front(), "Host connection lost, reconnect failed");
  EXPECT_EQ(client.GetHostConnection(), -1);
  EXPECT_EQ(client.reconnected, 0);
}

namespace {

// Pumps until the client reports a lost connection, at most `rounds` rounds; the milliseconds that
// took, or -1 when no loss came.
long msUntilLost(const RecordingClient& client, int rounds)
{
  const auto start = std::chrono::steady_clock::now();
  if (!qx3test::GameHost::pumpUntil([&] { return !client.lost.empty(); }, rounds))
    return -1;
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

// The player learns of a lost game host within a bound: a host that is gone (its ports closed, as
// when its process is killed) at once, one that takes the reconnect but never answers it within
// the reconnect's own time, however long the login's single waits are.
TEST_F(HostTest, AHostThatIsGoneIsReportedWithoutWaitingForADeadline)
{
  RecordingClient client;
  ASSERT_EQ(login(client), 0);
  host.stop();
  const long ms = msUntilLost(client, 4000);
  ASSERT_GE(ms, 0) << "the loss was never reported";
  EXPECT_LT(ms, clientLoginTimes().longWaitMs) << "the reconnect waited for a deadline";
  EXPECT_EQ(client.lost.back(), "Host connection lost, reconnect failed");
  EXPECT_EQ(client.GetHostConnection(), -1);
  EXPECT_EQ(client.reconnected, 0);
}

TEST_F(HostTest, AHostThatAnswersNothingIsReportedWithinTheReconnectTime)
{
  RecordingClient client;
  ASSERT_EQ(login(client), 0);
  // The reconnect's connection is taken, its authentication never answered: the login's own wait
  // for it (3 s here) is longer than the reconnect may take in all.
  host.answerAuthentication = false;
  clientLoginTimes().reconnectMs = 500;
  host.drop("game");
  const long ms = msUntilLost(client, 20000);
  ASSERT_GE(ms, 0) << "the loss was never reported";
  EXPECT_LT(ms, 2000) << "the reconnect outlasted its time";
  EXPECT_EQ(client.lost.back(), "Host connection lost, reconnect failed");
  EXPECT_EQ(host.loginsOn("game"), 2) << "the reconnect reached the host";
  EXPECT_EQ(client.reconnected, 0);
  letGo(client);
}

TEST_F(HostTest, WaitForReplyReturnsWhatTheHostAnswered)
{
  RecordingClient client;
  ASSERT_EQ(login(client), 0);
  // The host answers a message-of-the-day request (chat 220) with chat 221.
  host.onReceive(CHAT_SERVICE, 220, [](qx3test::GameHost& h, int endpoint, ACTION_OBJECT*) {
    MOTD_REPLY motd;
    motd.type = 1;
    motd.message = "welcome";
    h.sendRecord(endpoint, CHAT_SERVICE, 221, motd);
  });
  ASSERT_GT(client.RequestMotd(1), 0);
  EXPECT_EQ(client.WaitForReply(qx3::kReplyMotd, 3), 0);
  ASSERT_FALSE(client.calls.empty());
  EXPECT_EQ(client.calls.back(), "motd:welcome");
}

TEST_F(HostTest, WaitForReplyWithZeroSecondsPumpsOnceAndTimesOut)
{
  RecordingClient client;
  EXPECT_EQ(client.WaitForReply(qx3::kReplyMotd, 0), -1);
  // The slot stays pending after a time-out.
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyMotd), 1);
}

TEST(ClientInstall, SecondInstallReturnsAtOnce)
{
  clienttest::ensureInstalled();
  EXPECT_EQ(clientInstallAllCallbacks(), 0);
}
