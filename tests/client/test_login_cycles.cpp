// Logging in and out many times in one process: every endpoint and handle of the network library
// that a login used is given back, however its connections ended.
#include "dorv/endpoint.h"
#include "test_client_fixture.h"

namespace {

using clienttest::RecordingClient;

// Connection handles (10-73) in use.
int handlesInUse()
{
  int n = 0;
  for (int h = DORV_FIRST_HANDLE; h <= DORV_LAST_HANDLE; ++h)
    n += dorvTable(h) != nullptr && dorvTable(h)->inUse ? 1 : 0;
  return n;
}

enum class Ending {
  ClientLetsGo,          // the test detaches the client and closes its connections
  HostDropsThenLetsGo,   // the host drops the game connection, the client reconnects, then lets go
  ClientDestroyed,       // the client goes with its connections open; the host's stop closes them
};

class LoginCycles : public clienttest::HostTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(LoginCycles, TwentyLoginsGiveBackEveryEndpointAndHandle)
{
  host.stop();
  const int endpoints = dorvOpenEndpointCount();
  const int handles = handlesInUse();
  for (int cycle = 0; cycle < 20; ++cycle) {
    ASSERT_TRUE(host.start()) << "cycle " << cycle;
    {
      RecordingClient client;
      ASSERT_EQ(login(client), 0) << "cycle " << cycle;
      if (GetParam() == Ending::HostDropsThenLetsGo) {
        host.drop("game");
        ASSERT_TRUE(host.pumpUntil([&] { return client.reconnected > 0 || !client.lost.empty(); }, 4000));
        ASSERT_EQ(client.reconnected, 1) << "cycle " << cycle;
      }
      if (GetParam() != Ending::ClientDestroyed)
        letGo(client);
    }
    host.stop();
    ASSERT_EQ(dorvOpenEndpointCount(), endpoints) << "cycle " << cycle;
    ASSERT_EQ(handlesInUse(), handles) << "cycle " << cycle;
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, LoginCycles,
                         ::testing::Values(Ending::ClientLetsGo, Ending::HostDropsThenLetsGo, Ending::ClientDestroyed));

}  // namespace
