// The loopback test host itself: which of its listeners a login came through.
#include "test_client_fixture.h"

namespace {

using clienttest::HostTest;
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

}  // namespace
