// The own state on the standard connection whenever the second channel is not running: with the
// setting absent, and after the channel's connection was lost.
#include <cstring>

#include "client/test_comm_loop.h"
#include "netcode2_fixture.h"

namespace nc2test {
namespace {

class Netcode2Fallback : public commloop::ServiceLoop {
 protected:
  void SetUp() override
  {
    commloop::ServiceLoop::SetUp();
    env_.setUp();
    qx3test::LoopHost::route(140, 34, nullptr);
    host_.onHost(140, 34, [&](qx3test::LoopHost&, int, ACTION_OBJECT* a) {
      VEHICLE_UPDATE_HEADER h;
      std::memset(&h, 0, sizeof h);
      if (vupdEncodeOwnState(0, a->buffer, a->position, &h) >= 0)
        standardX_.push_back(h.cell[0] * 10000 + h.relative[0]);
    });
  }
  void TearDown() override
  {
    env_.tearDown();
    commloop::ServiceLoop::TearDown();
  }
  // Sends an own state with the given x through the channel's sender.
  int sendOwn(int32_t x)
  {
    uint8_t staging[VUPD_OWNSTATE_BYTES] = {};
    return netcode2SendOwnState(client_, staging, ownState(staging, x));
  }

  ChannelEnv env_;
  std::vector<int32_t> standardX_;
};

TEST_F(Netcode2Fallback, WithoutTheSettingTheOwnStateUsesTheStandardConnection)
{
  ServerPeer server;
  const std::vector<uint8_t> key = keyBytes(3, 7);
  ASSERT_EQ(netcode2Start("127.0.0.1", server.port(), 5, 6, 7, key.data(), key.size()), 0);
  EXPECT_GT(sendOwn(4321), 1);
  ASSERT_TRUE(pumpUntil([&] { return standardX_.size() == 1; }));
  EXPECT_EQ(standardX_[0], 4321);
  server.pump(5);
  EXPECT_TRUE(server.ownStates.empty());
}

TEST_F(Netcode2Fallback, AfterTheChannelIsLostTheStandardConnectionTakesOver)
{
  enable(true);
  ServerPeer server;
  connectChannel(server, true);
  EXPECT_EQ(sendOwn(111), 1);
  ASSERT_TRUE(runUntil(&server, [&] { return server.ownStates.size() == 1; }));

  server.peer.shutdown(250);
  ASSERT_TRUE(runUntil(nullptr, [] { return !netcode2Attempting(); }));
  EXPECT_GT(sendOwn(222), 1);
  ASSERT_TRUE(pumpUntil([&] { return standardX_.size() == 1; }));
  EXPECT_EQ(standardX_[0], 222);
  EXPECT_EQ(server.ownStates.size(), 1u);
}

}  // namespace
}  // namespace nc2test
