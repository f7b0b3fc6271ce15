// The client object's data: what the base receivers store, the reply slots they answer, and the
// default values of the records the client builds itself.
#include <gtest/gtest.h>

#include "client/Client.h"
#include "client/classdata.h"

namespace {

// Gives each test a fresh client and direct references to its two data blocks, so a test can set
// up state or look at results that the client's methods do not expose.
class GameData : public ::testing::Test {
 protected:
  // Has to stay ahead of d and cd: members are initialised in the order they are declared, and
  // both references are taken from this object.
  qx3::Client client;
  qx3::Client::data& d = *client.GetData();
  qx3::Client::classdata& cd = *client.GetClassData();
};

TEST_F(GameData, ConstructionDefaults)
{
  // -1 stands for no connection.
  EXPECT_EQ(client.GetHostConnection(), -1);
  EXPECT_EQ(client.GetChatConnection(), -1);
  EXPECT_EQ(cd.instance.words[4], 1);  // the instance number before any selection reply
  EXPECT_EQ(cd.currentMission.type, 4u);
  EXPECT_EQ(cd.currentMission.status, 2u);
  EXPECT_EQ(d.weaponList.value8, 30);
  for (const BrigadeSummary& s : cd.brigadeSummaries.summaries)
    EXPECT_EQ(s.type, 1);
}

TEST_F(GameData, WorldConnectionFallsBackToTheHost)
{
  EXPECT_EQ(client.GetWorldConnection(), -1);
  // The steps show the order of preference: with neither connection set the answer is -1, with the
  // host alone it is 12, and once the world has its own, 14 wins over 12.
  d.hostConnection = 12;
  EXPECT_EQ(client.GetWorldConnection(), 12);
  d.worldConnection = 14;
  EXPECT_EQ(client.GetWorldConnection(), 14);
}

TEST_F(GameData, LocalOriginAndTargetWaypointsStayWhenDeleted)
{
  // The ids come out as 108, 109 and 103, so each one tells the kind of its waypoint in the calls
  // below.
  for (uint8_t kind : {8, 9, 3}) {
    Waypoint w(1, 100 + kind, 0, kind, 0, 0, 0, 1, "x");
    w.present = 0;
    client.AddWaypoint(w);
  }
  client.SetActiveWaypoint(108);
  client.DeleteWaypoint(108);
  // Deleting the active waypoint clears the active id even though this waypoint, being of kind 8,
  // stays in the list.
  EXPECT_EQ(client.GetActiveWaypointId(), 0u);
  client.DeleteWaypoint(109);
  client.DeleteWaypoint(103);
  ASSERT_EQ(cd.waypoints.size(), 2u);
  EXPECT_EQ(cd.waypoints[0].kind, 8);
  EXPECT_EQ(cd.waypoints[1].kind, 9);
}

TEST_F(GameData, LocalWaypointIdsRestartAtOneAfterAThousand)
{
  Waypoint w;
  uint64_t previous = 0;
  bool wrapped = false;
  // Ids 1 to 1000 take a thousand calls, so call 1001 is the one that brings 1 back. The bound
  // leaves no call to spare: an id skipped or given out late would not matter, but a range longer
  // than 1000 would fail.
  for (int i = 0; i < 1001 && !wrapped; ++i) {
    client.ProcessWaypoint(w, 2);
    // The id a local waypoint is given is kept in its firstName field.
    const uint64_t id = cd.waypoints.back().firstName;
    ASSERT_GE(id, 1u);
    ASSERT_LE(id, 1000u);
    wrapped = previous == 1000 && id == 1;
    previous = id;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(cd.waypoints.back().flag, 1);
}

TEST_F(GameData, WaypointControlRemovesOnlyForValuesOneToFour)
{
  Waypoint w(0, 55, 0, 3, 0, 0, 0, 1, "");
  client.ProcessWaypoint(w, 1);
  client.SetActiveWaypoint(55);
  // 0 and 5 are the neighbours of the accepted range; with either one both the waypoint and the
  // active id must stay as they were.
  for (uint32_t value : {0u, 5u}) {
    client.ProcessWaypointControl(nullptr, value, 55);
    EXPECT_EQ(cd.waypoints.size(), 1u);
    EXPECT_EQ(client.GetActiveWaypointId(), 55u);
  }
  client.ProcessWaypointControl(nullptr, 2, 55);
  EXPECT_TRUE(cd.waypoints.empty());
  // Removing the active waypoint also clears the active id, so it cannot point at an entry that is
  // gone.
  EXPECT_EQ(client.GetActiveWaypointId(), 0u);
}

TEST_F(GameData, PersonaSelectKinds)
{
  cd.personas.count = 2;
  cd.personas.personas[1].country = 3;
  cd.personas.personas[1].branch = 1;
  struct Case {
    int32_t kind;
    int32_t reply;
    bool copied;
  } cases[] = {{1, 0, true}, {2, 0, true}, {3, 0, false}, {4, -1, false}, {0, -1, false}};
  for (const Case& c : cases) {
    // With the status cleared before each case, a kind of 0 afterwards means that nothing was
    // copied.
    cd.playerStatus = PersonaStatus();
    // Pending is neither 0 nor -1, so the value checked below must come from this reply and not
    // from the case before.
    client.MarkReplyPending(qx3::kReplyPersonaSelect);
    PersonaStatus s;
    s.kind = c.kind;
    s.personaId = 9;
    // Country and branch pick the persona to update: 3 and 1 match entry 1, which was set up with
    // the same pair.
    s.country = 3;
    s.branch = 1;
    s.value8 = 7;
    // Only the low byte ends up as the rank percentage: 0x1234 gives 0x34.
    s.value16 = 0x1234;
    client.ProcessPersonaSelect(s);
    EXPECT_EQ(client.GetReplySlot(qx3::kReplyPersonaSelect), c.reply) << c.kind;
    EXPECT_EQ(cd.playerStatus.kind, c.copied ? c.kind : 0) << c.kind;
  }
  EXPECT_EQ(cd.personas.personas[1].rank, 7);
  EXPECT_EQ(cd.personas.personas[1].rankPercent, 0x34);
  EXPECT_EQ(cd.personas.personas[1].personaId, 9u);
}

TEST_F(GameData, BrigadeSelectionStatuses)
{
  cd.personas.count = 1;
  cd.personas.personas[0].country = 2;
  cd.personas.personas[0].branch = 2;
  BrigadeSelection sel(2, 950);
  // The brigade is stored with the persona of the same country and branch, so these two values
  // have to match the entry above.
  sel.detail.country = 2;
  sel.detail.branch = 2;
  client.ProcessBrigadeSelection(sel);
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyBrigadeSelect), 0);
  EXPECT_EQ(cd.personas.personas[0].brigade, 950);
  client.MarkReplyPending(qx3::kReplyBrigadeSelect);
  // Status 7 is not a final answer and leaves the slot pending at 1; the later status 5 ends the
  // wait with -1.
  client.ProcessBrigadeSelection(BrigadeSelection(7, 1));
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyBrigadeSelect), 1);  // still pending
  client.ProcessBrigadeSelection(BrigadeSelection(5, 1));
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyBrigadeSelect), -1);
  // Status 1 answers a lookup: the brigade goes to lookedUpBrigade.
  client.ProcessBrigadeSelection(BrigadeSelection(1, 960));
  EXPECT_EQ(cd.lookedUpBrigade.detail.id, 960);
}

TEST_F(GameData, AwaitedMissionDetailNeverBecomesCurrent)
{
  client.RequestMissionDetail(31);  // the send fails without a connection; the wait is set up
  MissionDetail detail;
  detail.id = 31;
  detail.status = 1;
  client.ProcessMissionDetail(detail);
  EXPECT_EQ(cd.lookedUpDetail.id, 31u);
  EXPECT_EQ(cd.currentMission.id, 0u);
  // The awaited id is cleared by the first match, which is why the same detail, sent once more, is
  // treated differently.
  EXPECT_EQ(cd.awaitedDetailId, 0u);
  client.ProcessMissionDetail(detail);  // no longer awaited: becomes current
  EXPECT_EQ(cd.currentMission.id, 31u);
  // A detail with status 3 marks the request as failed, although its id is that of the current
  // mission.
  detail.status = 3;
  client.ProcessMissionDetail(detail);
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyMissionDetail), -1);
}

TEST_F(GameData, BrigadeControlNoticeOfKindZeroIsNotKept)
{
  BrigadeControlList list;
  list.unit = 930;
  list.officer = 5;
  list.flag1 = 1;
  client.ProcessBrigadeControlList(list);
  BrigadeControlNotice notice;
  notice.brigade = 930;
  // The kind has not been set yet, so this is the notice of kind 0.
  client.ProcessBrigadeControlNotice(notice);
  EXPECT_TRUE(cd.brigadeNotices.empty());
  notice.kind = 8;
  client.ProcessBrigadeControlNotice(notice);
  // Kind 8 empties the brigade's control entry, taking away both the officer and the flag that the
  // list had set.
  EXPECT_EQ(cd.brigadeControl[930].officer, 0u);
  EXPECT_EQ(cd.brigadeControl[930].flag1, 0);
  notice.kind = 5;
  notice.name1 = 77;
  client.ProcessBrigadeControlNotice(notice);
  // Kind 5 puts the person in name1 into the officer's place.
  EXPECT_EQ(cd.brigadeControl[930].officer, 77u);
  EXPECT_EQ(cd.brigadeNotices.size(), 2u);
}

TEST_F(GameData, BrigadeSummariesCopyAllFortyWhateverTheCount)
{
  static BrigadeSummaries list;
  list.count = 3;
  // Slot 39 is the last of the forty and far beyond the count of 3, so it arrives only if the
  // count is not used as the limit.
  list.summaries[39].id = 1100;
  client.ProcessBrigadeSummaries(list);
  EXPECT_EQ(cd.brigadeSummaries.summaries[39].id, 1100);
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyBrigadeSummaries), 0);
}

TEST_F(GameData, MissionListReplacesAndAppends)
{
  static MissionList list;
  list.listFlag = 1;
  list.count = 1;
  client.ProcessMissionList(list);
  EXPECT_TRUE(cd.missions.empty());  // a list flag carries no missions
  list.listFlag = 0;
  list.replace = 0;
  list.count = 2;
  list.missions[0].id = 1;
  list.missions[1].id = 2;
  list.canPostMission = 1;
  client.ProcessMissionList(list);
  // Appending does not look for duplicates: the same two missions sent twice make four entries,
  // until a list with replace set brings them back to two.
  client.ProcessMissionList(list);
  EXPECT_EQ(cd.missions.size(), 4u);
  list.replace = 1;
  client.ProcessMissionList(list);
  EXPECT_EQ(cd.missions.size(), 2u);
  EXPECT_TRUE(client.GetCanPostMission());
}

TEST_F(GameData, RoomListChanges)
{
  static RoomList changes;
  auto entry = [](uint32_t change, uint64_t callsign, uint8_t rank) {
    RoomListEntry e;
    e.change = change;
    e.callsign = callsign;
    e.rank = rank;
    return e;
  };
  // The changes apply in order. Change 1 adds a callsign or replaces the entry that has it, and
  // change 3 only replaces, so 10 and 11 are added, 12 is passed over and 10 then goes from rank 1
  // to 3.
  changes.count = 4;
  changes.entries[0] = entry(1, 10, 1);
  changes.entries[1] = entry(1, 11, 5);
  changes.entries[2] = entry(3, 12, 9);  // replace only: 12 is not there
  changes.entries[3] = entry(1, 10, 3);  // replaces 10
  client.ProcessRoomListChanges(changes);
  ASSERT_EQ(cd.roomList.size(), 2u);
  EXPECT_EQ(cd.roomList[0].rank, 3);
  const auto& sorted = client.GetRoomList(true);
  // Sorting puts the higher rank first: 11 has rank 5, 10 has rank 3.
  EXPECT_EQ(sorted.front().callsign, 11u);
  changes.count = 1;
  // Change 2 removes the entry with this callsign; change 0 below empties the whole list.
  changes.entries[0] = entry(2, 11, 0);
  client.ProcessRoomListChanges(changes);
  EXPECT_EQ(cd.roomList.size(), 1u);
  changes.entries[0] = entry(0, 0, 0);
  client.ProcessRoomListChanges(changes);
  EXPECT_TRUE(cd.roomList.empty());
}

TEST_F(GameData, JoinPermissionRequestsAreDroppedByCrewAnswers)
{
  RoomListEntry e;
  e.change = 1;
  e.callsign = 21;
  // The requester must already be in the room, since the request is marked by setting bit 0x08 on
  // the room entry with the same callsign.
  cd.roomList.push_back(e);
  FE_JOIN_PERM_REQUEST request;
  request.requester = 21;
  client.ProcessJoinPermissionRequest(request);
  EXPECT_EQ(cd.roomList[0].flags & 0x08, 0x08);
  client.ProcessCrewJoinDeny(0);
  EXPECT_EQ(cd.roomList[0].flags & 0x08, 0);
  EXPECT_TRUE(cd.joinRequests.empty());
}

TEST_F(GameData, ActivationFlagsAndReplySlots)
{
  // Switched on first, so that the 0 checked below shows that activation turns the timer off.
  client.EnableDespawnTimer(1);
  client.Activate(1, 0x7F000001, 5);
  EXPECT_TRUE(client.IsInWorld());
  EXPECT_FALSE(client.IsOutOfWorld());
  EXPECT_EQ(d.despawnTimerEnabled, 0);
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyActivate), 0);
  client.Deactivate(1, 0x7F000001, 5);
  EXPECT_TRUE(client.IsOutOfWorld());
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyDeactivate), 0);
}

TEST_F(GameData, MissionResultsSetOrClearTheWeaponSerial)
{
  MissionResults results;
  results.spawn.serial = 8;
  client.ProcessMissionResults(results);
  EXPECT_EQ(client.GetWeaponSerial().serial, 8u);
  // A serial of 0 is stored as well, so the 8 of the earlier result does not linger.
  results.spawn.serial = 0;
  client.ProcessMissionResults(results);
  EXPECT_EQ(client.GetWeaponSerial().serial, 0u);
}

TEST(ClientNetErrorTest, CarriesCodeAndText)
{
  try {
    throw ClientNetError(410, "Failed to connect to chat");
  } catch (const ClientNetError& e) {
    EXPECT_EQ(e.code(), 410);
    EXPECT_STREQ(e.text(), "Failed to connect to chat");
  }
}

}  // namespace

namespace {

// A peer that sends notices for ever cannot grow the client's lists without bound.
TEST_F(GameData, ServerGrownListsAreBounded)
{
  BrigadeControlNotice notice;
  // The kind must not be 0, or no notice would be kept and the limit never reached.
  notice.kind = 3;
  for (int i = 0; i < 1100; ++i) {
    // Numbers the notices so that the ends of the list show which ones are left: of 0 to 1099 the
    // first 76 are gone and 76 stands at the front.
    notice.value16b = uint16_t(i);
    client.ProcessBrigadeControlNotice(notice);
  }
  ASSERT_EQ(cd.brigadeNotices.size(), 1024u);
  EXPECT_EQ(cd.brigadeNotices.front().value16b, 1100 - 1024);  // the oldest went first
  EXPECT_EQ(cd.brigadeNotices.back().value16b, 1099);
}

}  // namespace
