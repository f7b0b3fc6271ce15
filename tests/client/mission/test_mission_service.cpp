// The mission service between the loopback game host and a logged-in client: the host's answers
// reach the client's handlers whole or not at all, and the client's requests reach the host.
#include <cstring>

#include "client/classdata.h"
#include "dorv/names.h"
#include "mission_fixture.h"
#include "support/action_stream.h"

namespace {

using missiontest::LoggedIn;

// The payload bytes of a record as its packer writes it.
template <class R>
std::vector<uint8_t> payloadOf(R& record)
{
  ActionStream s;
  const int bits = s.pack(record);
  EXPECT_GE(bits, 0);
  // The bit count is rounded up to whole bytes, so a 52-bit status gives 7 bytes. For a
  // dorv_network_msg the bytes include the envelope as well as the record.
  return std::vector<uint8_t>(s.bytes, s.bytes + (bits + 7) / 8);
}

// The envelope and the record inside it both carry id 31, and the tests vary only the status and
// the envelope kind. The origin stays null and the target has an id, which fixes where the later
// fields lie when a test patches the packed bytes.
dorv_network_msg<MissionDetail> detailMessage(uint32_t status, uint32_t kind = ACTION_RECORD)
{
  dorv_network_msg<MissionDetail> m;
  m.kind = kind;
  m.id = 31;
  m.payload.id = 31;
  m.payload.status = status;
  m.payload.type = 1;
  m.payload.target.id = 9;
  m.payload.launchTime = dorvClockSeconds() + 100;
  std::strcpy(m.payload.briefing, "Hold the line");
  m.payload.brigade = 1100;
  return m;
}

TEST_F(LoggedIn, MissionDetailReachesTheClient)
{
  auto message = detailMessage(1);
  ASSERT_GE(host.sendRecord(game, MISSION_SERVICE, 201, message), 0);
  ASSERT_TRUE(pumpUntil([&] { return client.details.size() == 1; }));
  const MissionDetail& d = client.details[0];
  EXPECT_EQ(d.id, 31u);
  EXPECT_EQ(d.type, 1u);
  EXPECT_EQ(d.target.id, 9);
  EXPECT_STREQ(d.briefing, "Hold the line");
  EXPECT_EQ(d.brigade, 1100);
  // The launch time travels as seconds from now and is rebuilt from the clock on arrival. The
  // clock may tick in between, so the test asks for a lower bound and not for the exact time.
  EXPECT_GE(d.launchTime, dorvClockSeconds() + 99);
  // Status 1 makes it the current mission.
  EXPECT_EQ(client.GetClassData()->currentMission.id, 31u);
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyMissionDetail), 0);
}

TEST_F(LoggedIn, MissionDetailEnvelopeKinds)
{
  // The message default (kind 2) carries nothing and is refused; a request-kind answer reaches the
  // client with an empty record.
  auto refused = detailMessage(1, ACTION_DEFAULT);
  ASSERT_GE(host.sendRecord(game, MISSION_SERVICE, 201, refused), 0);
  auto empty = detailMessage(1, ACTION_REQUEST);
  ASSERT_GE(host.sendRecord(game, MISSION_SERVICE, 201, empty), 0);
  // The refused message goes out first, so it has had its chance by the time one detail has
  // arrived; settle() then gives a late second one time to show up. Status 2 and id 0 prove that
  // the one delivered is the empty record, since both messages were built with status 1 and id 31.
  ASSERT_TRUE(pumpUntil([&] { return client.details.size() == 1; }));
  settle();
  ASSERT_EQ(client.details.size(), 1u);
  EXPECT_EQ(client.details[0].status, 2u);
  EXPECT_EQ(client.details[0].id, 0u);
  // The slot reads -1 after these two answers, while a full record leaves 0 there, so code that
  // looks at the slot can tell an answer without a record from a real one.
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyMissionDetail), -1);
}

TEST_F(LoggedIn, OtherAnswersReachTheClient)
{
  MissionPostReply reply;
  reply.words[0] = -1;
  reply.words[1] = 4321;
  reply.words[2] = -3;
  ASSERT_GE(host.sendRecord(game, MISSION_SERVICE, 203, reply), 0);

  FacilityWeaponList weapons;
  weapons.status = 8;
  weapons.facility.id = 77;
  weapons.count = 3;
  // The counter is above the wire limit on purpose, and nextSupply is set although status 8 does
  // not carry it. The client must see 999 and 0 in their place.
  weapons.counters[2].capacity = 1200;
  weapons.nextSupply = 99;
  ASSERT_GE(host.sendRecord(game, MISSION_SERVICE, 205, weapons), 0);

  MissionResults results;
  results.missionId = 31;
  results.spawn.serial = 555;
  results.spawn.key.id = 66;
  results.killedBy = nameEncode("Ace");
  ASSERT_GE(host.sendRecord(game, MISSION_SERVICE, 208, results), 0);

  RoomList rooms;
  rooms.count = 2;
  rooms.entries[0].change = 1;
  rooms.entries[0].callsign = nameEncode("Alpha");
  rooms.entries[0].rank = 2;
  rooms.entries[1].change = 1;
  rooms.entries[1].callsign = nameEncode("Bravo");
  rooms.entries[1].rank = 9;
  // The weapon type has to be set for the serial to travel; without it the client would read
  // serial 0 for this entry.
  rooms.entries[1].weapon.wType = 4;
  rooms.entries[1].serial = 8;
  ASSERT_GE(host.sendRecord(game, MISSION_SERVICE, 209, rooms), 0);

  MissionStatus status;
  status.words[0] = 31;
  status.words[2] = 5;
  status.words[3] = 1;
  ASSERT_GE(host.sendRecord(game, MISSION_SERVICE, 210, status), 0);

  dorv_network_msg<MissionListUpdateMsg> update;
  // This message is sent as a request, so it has no record behind the envelope. The list change
  // number 6 reaches the client through the envelope id alone.
  update.kind = ACTION_REQUEST;
  update.id = 6;
  ASSERT_GE(host.sendRecord(game, MISSION_SERVICE, 212, update), 0);

  ASSERT_TRUE(pumpUntil([&] { return client.answers() == 6; }));
  EXPECT_EQ(client.postReplies[0].words[2], -3);
  // The second word of the post reply becomes the client's current mission id, so a successful
  // check here also shows that the handler updated the class data.
  EXPECT_EQ(client.GetClassData()->currentMission.id, 4321u);
  EXPECT_EQ(client.weaponLists[0].count, 3);
  EXPECT_EQ(client.weaponLists[0].counters[2].capacity, 999);
  EXPECT_EQ(client.weaponLists[0].nextSupply, 0);  // status 8 has none
  EXPECT_EQ(client.results[0].killedBy, nameEncode("Ace"));
  EXPECT_EQ(client.GetWeaponSerial().serial, 555u);  // the reserved weapon is kept
  EXPECT_EQ(client.statuses[0].words[0], 31);
  EXPECT_EQ(client.statuses[0].words[2], 5);
  EXPECT_EQ(client.statuses[0].words[3], 1);
  EXPECT_EQ(client.listUpdates[0], 6u);
  EXPECT_EQ(client.GetMissionListChange(), 6u);
  const auto& room = client.GetRoomList(true);
  ASSERT_EQ(room.size(), 2u);
  EXPECT_EQ(room[0].callsign, nameEncode("Bravo"));  // highest rank first
  EXPECT_EQ(room[0].serial, 8u);
}

// Hostile answers are dropped whole; the service keeps taking good ones.
TEST_F(LoggedIn, HostileAnswersNeverReachTheClient)
{
  struct Hostile {
    const char* what;
    uint8_t message;
    std::vector<uint8_t> payload;
  };
  std::vector<Hostile> cases;

  auto detail = detailMessage(0);
  std::vector<uint8_t> longText = payloadOf(detail);
  {
    // The briefing length field sits after the envelope (88 bits), the status, the core and the time.
    ActionStream s;
    std::memcpy(s.bytes, longText.data(), longText.size());
    uint16_t length = kBriefingMax + 1;
    // With a null origin (16 bits) and a target that has an id (48 bits), the length field starts
    // at bit 288, which is byte 36. Any change to the message built by detailMessage that alters
    // those widths moves this position.
    const int at = 88 + 8 + 32 + 1 + 1 + 6 + 4 + 4 + 16 + 48 + 64 + 16;
    dorvPackU16(1, s.action.buffer, at, &length, 16);
    longText.assign(s.bytes, s.bytes + longText.size() + 64);
  }
  cases.push_back({"briefing longer than 480", 201, longText});
  std::vector<uint8_t> cutDetail = payloadOf(detail);
  // The whole message is 52 bytes: 36 up to the length field, 2 for the length, 13 letters and 1
  // for the brigade. Four bytes less leaves 48, so the data ends after the tenth letter of the
  // briefing.
  cutDetail.resize(cutDetail.size() - 4);
  cases.push_back({"truncated detail", 201, cutDetail});

  FacilityWeaponList weapons;
  weapons.count = 1;
  std::vector<uint8_t> tooMany = payloadOf(weapons);
  tooMany[3] = 0;  // count 65: the 16 bits after the status and the null facility
  tooMany[4] = 0x41;
  // 65 weapons at 48 bits each need 390 bytes. The 512 added bytes leave plenty of data behind the
  // count, so the message is bad because of its count and not because it ends early.
  tooMany.resize(tooMany.size() + 512);
  cases.push_back({"65 facility weapons", 205, tooMany});

  // 64 room entries are announced but the message ends inside the 63 that are read.
  std::vector<uint8_t> rooms(400, 0);
  rooms[0] = 64;
  cases.push_back({"room list cut short", 209, rooms});

  MissionResults results;
  std::vector<uint8_t> cutResults = payloadOf(results);
  cutResults.resize(cutResults.size() / 2);
  cases.push_back({"truncated results", 208, cutResults});
  cases.push_back({"empty status", 210, {}});

  for (const Hostile& h : cases)
    ASSERT_GE(host.sendBytes(game, MISSION_SERVICE, h.message, h.payload), 0) << h.what;
  // The good status is sent after all the bad messages on the same service. Its arrival shows that
  // they did not break the connection, and a total of one over all the client's handlers shows
  // that none of them got through.
  MissionStatus good;
  good.words[0] = 8;
  ASSERT_GE(host.sendRecord(game, MISSION_SERVICE, 210, good), 0);
  ASSERT_TRUE(pumpUntil([&] { return client.statuses.size() == 1; }));
  settle();
  EXPECT_EQ(client.answers(), 1u);
  EXPECT_EQ(client.statuses[0].words[0], 8);
}

TEST_F(LoggedIn, ClientRequestsReachTheHost)
{
  MissionRequest post;
  std::vector<uint32_t> joins;
  int noBody = 0;
  MissionSpawnSelect spawn;
  std::vector<int16_t> values;
  // The host handlers run the same packers with direction 0, so the test reads each request back
  // through the record's own layout.
  host.onReceive(MISSION_SERVICE, 202, [&](qx3test::GameHost&, int, ACTION_OBJECT* a) { post.packer(0, a); });
  host.onReceive(MISSION_SERVICE, 211, [&](qx3test::GameHost&, int, ACTION_OBJECT* a) {
    uint32_t v = 0;
    if (dorvPackU32(0, a->buffer, a->position, &v, 32) > 0)
      joins.push_back(v);
  });
  host.onReceive(MISSION_SERVICE, 207, [&](qx3test::GameHost&, int, ACTION_OBJECT*) { ++noBody; });
  host.onReceive(MISSION_SERVICE, 204, [&](qx3test::GameHost&, int, ACTION_OBJECT* a) { spawn.packer(0, a); });
  host.onReceive(MISSION_SERVICE, 206, [&](qx3test::GameHost&, int, ACTION_OBJECT* a) {
    int16_t v = 0;
    if (dorvPackInt16(0, a->buffer, a->position, &v, 16) > 0)
      values.push_back(v);
  });

  MissionRequest request;
  request.origin.id = 5;
  request.target.id = 6;
  request.target.x = 16;
  std::strcpy(request.text, "Attack at dawn");
  request.textLength = 14;
  request.values[1] = -8;
  ASSERT_GE(client.CreateMission(request), 0);
  sdm_lookup_id facility;
  facility.id = 300;
  // The arguments 0 and 5 arrive as flags 0 and 1, so the 5 is not carried as a number.
  ASSERT_GE(client.RequestWeaponList(facility, 0, 5), 0);
  // The current mission must be set before leaving: the first ExitMission sends this 77, the
  // second sends 0, and the direct join at the end sends 12. The host's list is compared in that
  // order.
  client.GetClassData()->currentMission.id = 77;
  ASSERT_GE(client.ExitMission(1), 0);
  ASSERT_GE(client.ExitMission(0), 0);
  ASSERT_GE(client.NotifyLeftWorld(), 0);
  ASSERT_GE(missionSendValue16(client.GetHostConnection(), -5), 0);
  ASSERT_GE(missionSendJoin(client.GetHostConnection(), 12), 0);

  // The wait does not name the post. It was sent before the other requests, and the checks below
  // read it once those have arrived.
  ASSERT_TRUE(pumpUntil([&] { return joins.size() == 3 && noBody == 1 && values.size() == 1 && spawn.facility.id; }));
  EXPECT_STREQ(post.text, "Attack at dawn");
  EXPECT_EQ(post.target.x, 16);
  EXPECT_EQ(post.values[1], -8);
  EXPECT_EQ(post.textLength, 14);
  EXPECT_EQ(joins, (std::vector<uint32_t>{77, 0, 12}));
  EXPECT_EQ(spawn.facility.id, 300);
  EXPECT_EQ(spawn.flags[0], 0);
  EXPECT_EQ(spawn.flags[1], 1);
  EXPECT_EQ(values[0], -5);
}

TEST_F(LoggedIn, DetailRequestCarriesNoRecord)
{
  dorv_network_msg<MissionDetail> request;
  request.kind = ACTION_REQUEST;
  // The id needs 37 bits, so it would be cut by a 32-bit field; the envelope gives it 48. Together
  // with the 8-bit kind and the 32-bit value that makes 88 bits, and the payload of a request adds
  // nothing.
  request.id = 0x123456789AULL;
  request.value = 1;
  ActionStream s;
  EXPECT_EQ(s.pack(request), 8 + 48 + 32);
  // The host's end of the connection gets a client of its own to see the request arrive.
  missiontest::MissionRecorder hostSide;
  dorvSetUserData(game, &hostSide);
  ASSERT_GE(missionRequestDetail(client.GetHostConnection(), 31, 1), 0);
  ASSERT_GE(client.RequestMissionDetail(32), 0);
  // One request goes through the free function and one through the client's method; both must
  // arrive as details whose record is still in its empty state, with status 2.
  ASSERT_TRUE(pumpUntil([&] { return hostSide.details.size() == 2; }));
  EXPECT_EQ(hostSide.details[0].status, 2u);
  // The connection holds a plain pointer to hostSide, which lives only until the end of this test,
  // so the pointer is cleared before the fixture shuts the connection down.
  dorvSetUserData(game, nullptr);
}

// Zero and negative connections are both tried. Only the sign of the result is checked, so callers
// should treat any negative value as a failure.
TEST_F(LoggedIn, SendersWithoutAConnectionFail)
{
  MissionRequest request;
  EXPECT_LT(missionSendPost(0, request), 0);
  EXPECT_LT(missionSendJoin(-1, 3), 0);
  EXPECT_LT(missionSendSpawnSelect(0, sdm_lookup_id{}, 1, 1), 0);
  EXPECT_LT(missionSendValue16(0, 1), 0);
  EXPECT_LT(missionSendNoBody(0), 0);
  EXPECT_LT(missionRequestDetail(0, 1, 0), 0);
}

}  // namespace
