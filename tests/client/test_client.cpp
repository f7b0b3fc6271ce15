// The game client: entry into the world (spawn position, activation, redirect, placement) and the
// return from it, and the hand-off of strategic reports to the strategic update queue.
#include <gtest/gtest.h>

#include "app/gameloop.h"
#include "client/GameClient.h"
#include "client/classdata.h"
#include "client/poscodec.h"
#include "client/stratqueue.h"
#include "rn/rn.h"

namespace {

class GameClientTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    rnOnline = 1;
    gameloopTime = 1000;
    strtQueueClear();
    // Start from a deactivated process.
    client.Deactivate(1, 0, 0);
  }
  void TearDown() override
  {
    rnOnline = 0;
    strtQueueClear();
  }
  GameClient client;
};

TEST_F(GameClientTest, ActivationBeforeSpawnPositionStillPlacesOnceBothArrived)
{
  client.Spawn(SpawnRef(), 0);
  EXPECT_TRUE(client.SpawnRequested());
  client.Activate(1, 0, 0);
  EXPECT_FALSE(client.PlacementPending());
  client.ProcessSpawnPosition(CrewPosition());
  EXPECT_TRUE(client.PlacementPending());
  EXPECT_FALSE(client.SpawnRequested());
  EXPECT_TRUE(client.SpawnPositionKnown());
  // Without the finished redirect nothing is placed.
  client.Update();
  EXPECT_TRUE(client.PlacementPending());
  client.Redirected();
  // The vehicle type is unknown here: the placement stays pending and is retried every frame.
  client.Update();
  client.Update();
  EXPECT_TRUE(client.PlacementPending());
}

TEST_F(GameClientTest, SpawnPositionBeforeActivation)
{
  client.Spawn(SpawnRef(), 0);
  client.ProcessSpawnPosition(CrewPosition());
  EXPECT_FALSE(client.PlacementPending());
  client.Activate(1, 0, 0);
  EXPECT_TRUE(client.PlacementPending());
  EXPECT_TRUE(GameClient::Activated());
}

TEST_F(GameClientTest, DeactivateClearsActivatedWhileOnline)
{
  client.Activate(1, 0, 0);
  ASSERT_TRUE(GameClient::Activated());
  client.Deactivate(1, 0, 0);
  EXPECT_FALSE(GameClient::Activated());
  EXPECT_TRUE(client.IsOutOfWorld());
}

TEST_F(GameClientTest, LeftWorldNoticeGoesOutMoreThan100msAfterTheFirstFrame)
{
  client.Redirected();
  client.SetReturnPending(true);
  client.Update();  // starts the wait
  EXPECT_EQ(client.ReturnTimer(), 1000);
  gameloopTime = 1100;
  client.Update();
  EXPECT_TRUE(client.IsRedirected());
  gameloopTime = 1101;
  client.Update();
  EXPECT_FALSE(client.IsRedirected());
  EXPECT_EQ(client.ReturnTimer(), -1);
  gameloopTime = 1300;
  client.Update();
  EXPECT_EQ(client.ReturnTimer(), -1);  // sent once
}

TEST_F(GameClientTest, SupercellStatusGoesToTheStrategicQueue)
{
  FAC_INFO facilities[1] = {{0, 2, 3}};
  STRAT_SUPERCELL_PACKET packet;
  packet.x = 12;
  packet.y = 13;
  packet.facilityCount = 1;
  packet.facilities = facilities;
  client.ApplySuperCellStatus(packet);
  EXPECT_EQ(strtQueueCellCount(), 1);  // no terrain cell is loaded
}

TEST_F(GameClientTest, UpdateListEventsGoToTheStrategicQueueAndTheDespawnTimer)
{
  static VEHICLE_UPDATE_LIST list{};
  CP_EVENT_NODE nodes[2]{};
  nodes[0].event.key.x = 16 * 3;
  nodes[0].event.kind = 2;
  nodes[1].event.key.x = 16 * 4;
  nodes[1].event.kind = 3;
  list.events = nodes;
  list.eventCount = 2;
  list.trailer[0] = 42;
  list.trailer[1] = -1;
  client.ProcessUpdateList(list);
  EXPECT_EQ(strtQueueCellCount(), 2);
  EXPECT_EQ(client.GetDespawnTimer(), 42);
  // Offline the list is ignored.
  rnOnline = 0;
  list.trailer[0] = 7;
  client.ProcessUpdateList(list);
  EXPECT_EQ(client.GetDespawnTimer(), 42);
}

}  // namespace
