// The game client: entry into the world (spawn position, activation, redirect, placement) and the
// return from it, and the hand-off of strategic reports to the strategic update queue.
#include <gtest/gtest.h>

#include <cstring>

#include "app/gameloop.h"
#include "client/GameClient.h"
#include "client/classdata.h"
#include "client/poscodec.h"
#include "client/stratqueue.h"
#include "dorv/names.h"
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

namespace {

// The leader change (orders table 253, text 316): the named player becomes the mission's poster,
// and the client learns whether that is its own persona.
TEST_F(GameClientTest, LeaderChangeNamesTheNewPosterAndWhetherItIsThePlayer)
{
  qx3::Client::classdata& data = *client.GetClassData();
  data.personas.handle = nameEncode("Me");
  data.currentMission.current = 1;
  struct Case {
    const char* leader;
    bool isPlayer;
  };
  for (const Case c : {Case{"Other", false}, Case{"Me", true}, Case{"", false}}) {
    Chat::LocalizedMessage change;
    change.table = 253;
    change.number = 316;
    std::strcpy(change.text1, c.leader);
    client.ProcessChatLocalizedMessage(change);
    EXPECT_EQ(data.currentMission.poster, nameEncode(c.leader)) << c.leader;
    EXPECT_EQ(data.currentMission.playerIsLeader != 0, c.isPlayer) << c.leader;
    EXPECT_EQ(client.LeadsMission(), c.isPlayer) << c.leader;
  }
  // Other orders texts leave the leader alone.
  Chat::LocalizedMessage orders;
  orders.table = 253;
  orders.number = 12;
  std::strcpy(orders.text1, "Other");
  client.ProcessChatLocalizedMessage(orders);
  EXPECT_EQ(data.currentMission.poster, nameEncode(""));
}

// Waypoints: a named one is stored once and replaced by its next version, a player report
// (kind 12) is shown and never stored, a control message removes one and forgets it as active,
// and mode -1 clears them all.
TEST_F(GameClientTest, WaypointMessagesKeepTheListOfTheMission)
{
  auto& list = client.GetClassData()->waypoints;
  list.clear();
  Waypoint a(1, 501, nameEncode("Sq"), 3, 0, 10, 20, 1, "A");
  client.ProcessWaypoint(a, 1);
  Waypoint moved(1, 501, nameEncode("Sq"), 3, 0, 30, 40, 2, "A2");
  client.ProcessWaypoint(moved, 2);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].x, 30);
  Waypoint report(0, 0, nameEncode("Spotted"), 12, 0, 1, 1, 3, "");
  client.ProcessWaypoint(report, 1);
  EXPECT_EQ(list.size(), 1u) << "a player report is not stored";
  Waypoint b(1, 502, nameEncode("Sq"), 4, 0, 5, 5, 4, "B");
  client.ProcessWaypoint(b, 1);
  ASSERT_EQ(list.size(), 2u);
  client.SetActiveWaypoint(501);
  client.ProcessWaypointControl(nullptr, 2, 501);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].firstName, 502u);
  EXPECT_EQ(client.GetActiveWaypointId(), 0u);
  // Control values outside 1-4 change nothing.
  client.ProcessWaypointControl(nullptr, 9, 502);
  EXPECT_EQ(list.size(), 1u);
  client.ProcessWaypoint(Waypoint(), -1);
  EXPECT_TRUE(list.empty());
}

}  // namespace
