// The loopback test host itself: which of its listeners a login came through.
#include "client/comm.h"
#include "client/playerservice.h"
#include "test_client_fixture.h"

namespace {

using clienttest::HostTest;
using clienttest::RecordingClient;
using qx3test::GameHost;

// Endpoint numbers are reused: a game login on a number that a chat connection held before is
// still a game login, and gets its chat redirect.
TEST_F(HostTest, GameLoginOnANumberAChatConnectionHeldBeforeIsAGameLogin)
{
  const int number = DORV_LAST_ENDPOINT;
  DorvAcceptInfo info{0x7F000001, 40000, 0, number, 30000, 0x7F000001, DORV_KIND_TCP};
  GameHost::acceptedChat(&info);
  GameHost::acceptedGame(&info);
  GameHost::Login login;
  login.text = "42";
  login.endpoint = number;
  host.authenticated(number, login);
  ASSERT_EQ(host.logins().size(), 1u);
  EXPECT_EQ(host.logins().back().host, "game");
  // And the other way round.
  GameHost::acceptedChat(&info);
  host.authenticated(number, login);
  EXPECT_EQ(host.logins().back().host, "chat");
}

// The host moves a logged-in client to a new connection (the server side of the library's
// redirect): a refused move leaves the client where it was and is reported back; an accepted one
// keeps the client's handle, which then reaches the new connection, and the old one is closed.
TEST_F(HostTest, MovedClientKeepsItsHandleOnTheNewConnection)
{
  RecordingClient client;
  ASSERT_EQ(login(client), 0);
  const int handle = client.GetHostConnection();
  const std::vector<int> before = host.connections("game");
  ASSERT_EQ(before.size(), 1u);
  std::vector<std::pair<int, int>> moves;
  host.onMoved = [&](GameHost&, int from, int to) { moves.push_back({from, to}); };

  host.moveAnswer = -5;
  ASSERT_GE(host.moveToWorld(before[0]), 0);
  ASSERT_TRUE(host.pumpUntil([&] { return !host.moveFailures().empty(); }, 4000));
  EXPECT_EQ(host.moveFailures(), std::vector<int32_t>{-5});
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(client.redirected, 0);

  host.moveAnswer = 0;
  ASSERT_GE(host.moveToWorld(before[0]), 0);
  ASSERT_TRUE(host.pumpUntil([&] { return client.redirected > 0 && host.connections("game").size() == 1 &&
                                          host.connections("game") != before; }, 4000));
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].first, before[0]);
  EXPECT_EQ(host.connections("game"), std::vector<int>{moves[0].second});
  EXPECT_EQ(client.GetHostConnection(), handle);
  EXPECT_TRUE(client.lost.empty());
  // A request on the handle reaches the host on the new connection.
  int on = -1;
  ASSERT_TRUE(host.onReceive(PLAYER_SERVICE, 214, [&](GameHost&, int endpoint, ACTION_OBJECT*) { on = endpoint; }));
  client.Spawn(SpawnRef(), 0);
  ASSERT_TRUE(host.pumpUntil([&] { return on >= 0; }));
  EXPECT_EQ(on, moves[0].second);
  EXPECT_EQ(client.redirected, 1);
  letGo(client);
}

}  // namespace
