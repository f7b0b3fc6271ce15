// Player and crew service: record wire forms, the client's requests as the host receives them and
// the host's answers as they reach the client.
#include <gtest/gtest.h>

#include "client/playerservice.h"
#include "client/svcrecv.h"
#include "player_fixture.h"

namespace {

using playertest::sameSpawn;
using playertest::sampleSpawn;
using playertest::ServiceTest;

// A SpawnRef with a non-zero object id (x and y travel), and one with a zero id.
constexpr int kSpawnRefBits = 32 + (16 + 32) + 16;
// A key with id 0 leaves out its 32 bits of x and y, so the reference shrinks from 96 to 64 bits.
// Records packed below with a default spawn have this size.
constexpr int kEmptySpawnRefBits = 32 + 16 + 16;

// ---- records ------------------------------------------------------------------------------------

TEST(PlayerRecords, CrewPositionCarriesFloatsOnlyWithAPositionWord)
{
  PlayerWire<CrewPosition> with;
  with.explicitPosition = 5;
  with.position[0] = 1.5f;
  with.position[1] = -2.25f;
  with.position[2] = 1e6f;
  with.value8 = 200;
  with.flags = 0b101;
  with.spawn = sampleSpawn();
  ActionStream s;
  const int bits = s.pack(with);
  // The three floats sit between the position word and the 8-bit value: 32 + 96 + 8 + 3 + 5 + 96 =
  // 240 bits, the 5 being spare bits after the flags.
  EXPECT_EQ(bits, 32 + 3 * 32 + 8 + 3 + 5 + kSpawnRefBits);
  PlayerWire<CrewPosition> back;
  ASSERT_EQ(s.unpack(back), bits);
  EXPECT_EQ(back.position[1], -2.25f);
  EXPECT_EQ(back.position[2], 1e6f);
  EXPECT_EQ(back.value8, 200);
  EXPECT_EQ(back.flags, 0b101);
  EXPECT_TRUE(sameSpawn(back.spawn, with.spawn));

  // A zero position word: no floats travel, and stale floats in the record unpack as 0.
  PlayerWire<CrewPosition> without = with;
  without.explicitPosition = 0;
  // The same record is 96 bits shorter without its floats, 144 in all. The flags and the spawn
  // must still be found at their new places, which the checks below confirm.
  EXPECT_EQ(s.pack(without), 32 + 8 + 3 + 5 + kSpawnRefBits);
  PlayerWire<CrewPosition> stale;
  stale.position[0] = 9.0f;
  ASSERT_GT(s.unpack(stale), 0);
  EXPECT_EQ(stale.position[0], 0.0f);
  EXPECT_EQ(stale.flags, 0b101);
  EXPECT_TRUE(sameSpawn(stale.spawn, with.spawn));
}

TEST(PlayerRecords, SpareBitsOfTheCrewPositionAreIgnored)
{
  PlayerWire<CrewPosition> r;
  r.spawn = sampleSpawn();
  ActionStream s;
  const int bits = s.pack(r);
  // Set the five spare bits that follow the 8-bit value and the three flags.
  uint32_t ones = 0x1F;
  // The offset 32 + 8 + 3 = 43 is right only while the record has a zero position word; with
  // floats the spare bits would start 96 bits later.
  dorvWriteBits(DorvBuffer(s.bytes), 32 + 8 + 3, &ones, 5);
  PlayerWire<CrewPosition> back;
  ASSERT_EQ(s.unpack(back), bits);
  EXPECT_EQ(back.flags, 0);
  EXPECT_TRUE(sameSpawn(back.spawn, r.spawn));
}

TEST(PlayerRecords, CommandedWeaponCounts)
{
  // Counts of 0 and below are accepted as an empty list and 64 is the largest that is kept. 65 is
  // refused although all 65 records are present, and 3 is refused because the message ends after
  // the first record.
  const struct {
    int16_t count;
    int written;     // records that follow on the wire
    bool accepted;
    uint32_t handed;
  } cases[] = {{0, 0, true, 0}, {-4, 0, true, 0}, {2, 2, true, 2}, {64, 64, true, 64}, {65, 65, false, 0},
               {3, 1, false, 0}};
  for (const auto& c : cases) {
    ActionStream s;
    ACTION_OBJECT* a = s.rewind();
    DorvFields f(1, a);
    sdm_lookup_id facility;
    facility.id = 9;
    f.objectId(facility);
    // DorvFields takes its fields by reference, since the same calls read and write; the const
    // table entry therefore needs a copy.
    int16_t count = c.count;
    f.i16(count);
    for (int i = 0; i < c.written; ++i) {
      COMMANDED_WEAPON w;
      w.value = uint32_t(i);
      // Each record carries its own number, so the last one kept can be recognised: with 64
      // records it must be commander 1063.
      w.commander = 1000 + i;
      w.spawn = sampleSpawn(i);
      playerFields(f, w);
    }
    const int end = f.position();
    ASSERT_GT(end, 0);
    PlayerWire<CommandedWeapons> back;
    // Passing the written length stops the reader at the end of the real data. Without it the {3,
    // 1} case could read on into whatever the stream holds behind the first record.
    const int r = s.unpack(back, end);
    EXPECT_EQ(r >= 0, c.accepted) << c.count;
    if (c.accepted) {
      EXPECT_EQ(back.count, c.handed) << c.count;
      // With nothing handed over, handed - 1 would wrap around to a huge index.
      if (c.handed) {
        EXPECT_EQ(back.entries[c.handed - 1].commander, 1000u + c.handed - 1);
      }
    }
  }
}

// Default records are packed here, so each embedded key has id 0 and takes its short form. A
// change to a field's width or to the set of fields shows up as a different sum.
TEST(PlayerRecords, WireSizes)
{
  ActionStream s;
  PlayerWire<WeaponReserved> reserved;
  EXPECT_EQ(s.pack(reserved), 32 + kEmptySpawnRefBits + 16 + 1);
  PlayerWire<WeaponReserveFailed> failed;
  EXPECT_EQ(s.pack(failed), 16 + 32 + 1);
  PlayerWire<CrewJoinAccept> accept;
  EXPECT_EQ(s.pack(accept), kEmptySpawnRefBits + 16 + 64);
  PlayerWire<FE_JOIN_PERM_REQUEST> permission;
  EXPECT_EQ(s.pack(permission), 32 + 64);
  PlayerWire<FE_CREW_BAILED> bailed;
  EXPECT_EQ(s.pack(bailed), 64);
  PlayerWire<PlayerVehicleReport> report;
  // The three doubles take their 192 bits even when no position is given; the last bit only tells
  // whether they count. A crew position, in contrast, leaves its floats out.
  EXPECT_EQ(s.pack(report), 16 + 3 * 64 + 1);
  PlayerWire<PlayerReserveRequest> reserve;
  // A non-zero id makes the spawn point travel with x and y, 48 bits instead of 16.
  reserve.spawnPoint.id = 1;
  EXPECT_EQ(s.pack(reserve), 48 + 16 + 32);
}

TEST(PlayerRecords, TruncatedRecordsFail)
{
  PlayerWire<CrewJoinAccept> accept;
  accept.spawn = sampleSpawn();
  // Negative words show that the sign survives the narrower wire fields.
  accept.words[0] = -3;
  accept.words[1] = 7;
  accept.words[2] = -8;
  ActionStream s;
  const int bits = s.pack(accept);
  PlayerWire<CrewJoinAccept> back;
  ASSERT_EQ(s.unpack(back), bits);
  EXPECT_EQ(back.words[0], -3);
  EXPECT_EQ(back.words[2], -8);
  // One missing bit at the very end is enough to fail the read, and so is a cut at bit 40, in the
  // middle of the 96-bit spawn reference.
  EXPECT_LT(s.unpack(back, bits - 1), 0);
  EXPECT_LT(s.unpack(back, 40), 0);
}

// ---- the client's requests at the host -----------------------------------------------------------

// Records what the host receives on one message of service 227.
template <class T>
struct Received {
  // Holds only records that were read without error, so a test that waits for an entry here also
  // knows that the message was whole.
  std::vector<T> records;
  qx3test::GameHost::Handler handler()
  {
    // The returned handler keeps a pointer to this object, which must therefore outlive the time
    // in which the host can still call it.
    return [this](qx3test::GameHost&, int, ACTION_OBJECT* a) {
      PlayerWire<T> r;
      if (r.packer(0, a) >= 0)
        records.push_back(r);
    };
  }
};

TEST_F(ServiceTest, ReserveWeaponCarriesTheCallersSpawnPointKey)
{
  Received<PlayerReserveRequest> got;
  listen(PLAYER_SERVICE, 200, got.handler());
  sdm_lookup_id key;
  // A non-zero id is needed for x and y to travel at all, and the negative y checks its sign.
  key.id = 4321;
  key.x = 77;
  key.y = -5;
  EXPECT_GE(client.ReserveWeapon(key, WEAPON_SPEC{2, 1, 3, 4}, 1), 0);
  ASSERT_TRUE(pumpUntil([&] { return !got.records.empty(); }));
  const PlayerReserveRequest& r = got.records.front();
  EXPECT_EQ(r.spawnPoint.id, 4321);
  EXPECT_EQ(r.spawnPoint.x, 77);
  EXPECT_EQ(r.spawnPoint.y, -5);
  EXPECT_EQ(r.spec.wClass, 3);
  EXPECT_EQ(r.flag, 1u);
}

TEST_F(ServiceTest, SpawnCrewsAndCancelCarryTheCurrentSpawn)
{
  Received<PlayerSpawnRequest> spawns;
  Received<PlayerCrewsRequest> crews;
  Received<SpawnRef> cancels;
  listen(PLAYER_SERVICE, 214, spawns.handler());
  listen(PLAYER_SERVICE, 209, crews.handler());
  listen(PLAYER_SERVICE, 212, cancels.handler());
  // The reservation answer makes the spawn the client's current one.
  PlayerWire<WeaponReserved> reserved;
  reserved.spawn = sampleSpawn(31);
  // RequestCrews and CancelWeaponReservation take no spawn argument and send the one stored in the
  // client. The host's reservation must therefore be handled before any of the requests go out.
  ASSERT_GT(hostSend(PLAYER_SERVICE, 201, reserved), 0);
  ASSERT_TRUE(pumpUntil([&] { return !client.reserved.empty(); }));
  ASSERT_TRUE(sameSpawn(client.GetWeaponSerial(), reserved.spawn));

  EXPECT_GE(client.Spawn(client.GetWeaponSerial(), 5), 0);
  EXPECT_GE(client.RequestCrews(9), 0);
  // Cancelling has to come last, because it clears the stored spawn that the two calls above still
  // send.
  EXPECT_GE(client.CancelWeaponReservation(), 0);
  ASSERT_TRUE(pumpUntil([&] { return !spawns.records.empty() && !crews.records.empty() && !cancels.records.empty(); }));
  EXPECT_TRUE(sameSpawn(spawns.records[0].spawn, reserved.spawn));
  EXPECT_EQ(spawns.records[0].flag, 1);
  EXPECT_TRUE(sameSpawn(crews.records[0].spawn, reserved.spawn));
  EXPECT_EQ(crews.records[0].value, 9u);
  EXPECT_TRUE(sameSpawn(cancels.records[0], reserved.spawn));
  // The cancelled reservation is forgotten.
  EXPECT_EQ(client.GetWeaponSerial().serial, 0u);
}

TEST_F(ServiceTest, VehicleReportWithAndWithoutAPosition)
{
  Received<PlayerVehicleReport> got;
  listen(PLAYER_SERVICE, 220, got.handler());
  // 1234.5, -0.125 and 9e9 are exact in a double, so the checks can compare for equality.
  const double at[3] = {1234.5, -0.125, 9e9};
  EXPECT_GE(client.SpawnAtPosition(WEAPON_SPEC{1, 1, 1, 1}, at), 0);
  // A null position is a valid call: the report then goes out with given = 0 and zeros for the
  // coordinates.
  EXPECT_GE(client.SpawnAtPosition(WEAPON_SPEC{1, 1, 1, 2}, nullptr), 0);
  ASSERT_TRUE(pumpUntil([&] { return got.records.size() == 2; }));
  // The records are told apart by their order of arrival, which follows the order of the two
  // calls.
  EXPECT_EQ(got.records[0].given, 1);
  EXPECT_EQ(got.records[0].position[0], 1234.5);
  EXPECT_EQ(got.records[0].position[2], 9e9);
  EXPECT_EQ(got.records[1].given, 0);
  EXPECT_EQ(got.records[1].position[0], 0.0);
  EXPECT_EQ(got.records[1].spec.wType, 2);
}

TEST_F(ServiceTest, CommandersJoinAndAcceptRequests)
{
  // The three handlers write into these locals by reference. Each adds 1 to arrivals only when its
  // fields were read without error, so a total of 3 stands for three readable messages.
  sdm_lookup_id seen;
  SpawnRef joined;
  uint32_t accepted = 0;
  int arrivals = 0;
  listen(PLAYER_SERVICE, 203, [&](qx3test::GameHost&, int, ACTION_OBJECT* a) {
    DorvFields f(0, a);
    f.objectId(seen);
    arrivals += f.ok();
  });
  listen(PLAYER_SERVICE, 205, [&](qx3test::GameHost&, int, ACTION_OBJECT* a) {
    DorvFields f(0, a);
    playerFields(f, joined);
    arrivals += f.ok();
  });
  listen(PLAYER_SERVICE, 210, [&](qx3test::GameHost&, int, ACTION_OBJECT* a) {
    DorvFields f(0, a);
    f.u32(accepted);
    arrivals += f.ok();
  });
  sdm_lookup_id facility;
  facility.id = 66;
  facility.x = 1;
  facility.y = 2;
  EXPECT_GE(client.RequestCommanders(facility), 0);
  EXPECT_GE(client.JoinCrew(sampleSpawn(12)), 0);
  // The top bit of this value is set, so a signed or narrower field on the way would change it.
  EXPECT_GE(client.AcceptCrew(0xDEADBEEF), 0);
  ASSERT_TRUE(pumpUntil([&] { return arrivals == 3; }));
  EXPECT_EQ(seen.id, 66);
  EXPECT_EQ(seen.y, 2);
  EXPECT_TRUE(sameSpawn(joined, sampleSpawn(12)));
  EXPECT_EQ(accepted, 0xDEADBEEFu);
}

// ---- the host's answers at the client ---------------------------------------------------------------

TEST_F(ServiceTest, AnswersReachTheirHandlers)
{
  PlayerWire<WeaponReserveFailed> failed;
  failed.spec = WEAPON_SPEC{4, 3, 2, 1};
  failed.value = 17;
  failed.flag = 1;
  PlayerWire<SpawnRef> expired(sampleSpawn(8));
  PlayerWire<CrewJoinAccept> accept;
  accept.spawn = sampleSpawn(9);
  accept.words[0] = -1;
  accept.words[1] = 2;
  accept.words[2] = 3;
  SvcValue<32> deny;
  deny.value = 0xABCD;
  PlayerWire<FE_JOIN_PERM_REQUEST> permission;
  permission.value = 4;
  permission.requester = 0x1122334455667788ull;
  PlayerWire<FE_CREW_BAILED> bailed;
  bailed.words[0] = 10;
  bailed.words[1] = 20;
  PlayerWire<CrewPosition> position;
  position.explicitPosition = 0;
  position.value8 = 3;
  position.spawn = sampleSpawn(10);

  ASSERT_GT(hostSend(PLAYER_SERVICE, 202, failed), 0);
  ASSERT_GT(hostSend(PLAYER_SERVICE, 211, expired), 0);
  ASSERT_GT(hostSend(PLAYER_SERVICE, 206, accept), 0);
  ASSERT_GT(hostSend(PLAYER_SERVICE, 207, deny), 0);
  ASSERT_GT(hostSend(PLAYER_SERVICE, 208, permission), 0);
  ASSERT_GT(hostSend(PLAYER_SERVICE, 217, bailed), 0);
  ASSERT_GT(hostSend(PLAYER_SERVICE, 215, position), 0);
  // Waiting for the crew position alone is enough: it was sent last and messages are handled in
  // order, so the six answers before it have already reached their handlers.
  ASSERT_TRUE(pumpUntil([&] { return !client.positions.empty(); }));

  ASSERT_EQ(client.refused.size(), 1u);
  EXPECT_EQ(client.refused[0].spec.wCountry, 4);
  EXPECT_EQ(client.refused[0].value, 17u);
  // A refused reservation leaves -1 in its reply slot, whereas the crew position leaves 0 in its
  // own slot further down.
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyWeaponReserve), -1);
  ASSERT_EQ(client.expired.size(), 1u);
  EXPECT_TRUE(sameSpawn(client.expired[0], sampleSpawn(8)));
  ASSERT_EQ(client.accepts.size(), 1u);
  EXPECT_EQ(client.accepts[0].words[0], -1);
  EXPECT_EQ(client.accepts[0].words[2], 3);
  ASSERT_EQ(client.denies.size(), 1u);
  EXPECT_EQ(client.denies[0], 0xABCDu);
  ASSERT_EQ(client.permissions.size(), 1u);
  EXPECT_EQ(client.permissions[0].requester, 0x1122334455667788ull);
  ASSERT_EQ(client.bailed.size(), 1u);
  EXPECT_EQ(client.bailed[0].words[1], 20u);
  EXPECT_EQ(client.positions[0].position[0], 0.0f);
  EXPECT_EQ(client.GetReplySlot(qx3::kReplySpawnPosition), 0);
  // Like a reservation answer, the crew position makes its spawn the client's current one: number
  // 10, not the 8 or 9 of the answers handled before it.
  EXPECT_TRUE(sameSpawn(client.GetWeaponSerial(), sampleSpawn(10)));
}

TEST_F(ServiceTest, CommandedWeaponListsFromTheHost)
{
  // A count of 0 and a negative count both hand over an empty list.
  for (int16_t count : {int16_t(0), int16_t(-7)}) {
    // The client keeps the lists of both rounds, so each round waits for one more than it found.
    const size_t before = client.commanded.size();
    // Writes only the facility key and the count, field by field, so that the negative count
    // reaches the wire as it is. The returned position is the message's length in bits.
    host.send(endpoint, PLAYER_SERVICE, 204, [count](ACTION_OBJECT* a) {
      DorvFields f(1, a);
      sdm_lookup_id facility;
      f.objectId(facility);
      int16_t c = count;
      f.i16(c);
      return f.position();
    });
    ASSERT_TRUE(pumpUntil([&] { return client.commanded.size() == before + 1; })) << count;
    EXPECT_EQ(client.commanded.back().count, 0u);
  }
  PlayerWire<CommandedWeapons> two;
  two.count = 2;
  // Entry 0 keeps its default spawn and is 32 bits shorter than entry 1 with its full key. Reading
  // commander 42 back shows that the reader steps over entries of unequal length.
  two.entries[1].commander = 42;
  two.entries[1].spawn = sampleSpawn(3);
  ASSERT_GT(hostSend(PLAYER_SERVICE, 204, two), 0);
  // Two empty lists came from the loop above, so this one is the third.
  ASSERT_TRUE(pumpUntil([&] { return client.commanded.size() == 3; }));
  EXPECT_EQ(client.commanded.back().count, 2u);
  EXPECT_EQ(client.commanded.back().entries[1].commander, 42u);
}

TEST_F(ServiceTest, CutAnswersAreDropped)
{
  PlayerWire<WeaponReserved> reserved;
  reserved.spawn = sampleSpawn(55);
  // The extra argument of hostSend cuts the packed record short, here and for the crew position
  // below.
  ASSERT_GT(hostSend(PLAYER_SERVICE, 201, reserved, 20), 0);
  PlayerWire<CrewPosition> position;
  position.explicitPosition = 1;
  ASSERT_GT(hostSend(PLAYER_SERVICE, 215, position, 40), 0);
  // A whole answer behind them still arrives.
  PlayerWire<FE_CREW_BAILED> bailed;
  ASSERT_GT(hostSend(PLAYER_SERVICE, 217, bailed), 0);
  ASSERT_TRUE(pumpUntil([&] { return !client.bailed.empty(); }));
  // Gives a wrongly accepted record time to show up before the lists are checked for being empty.
  settle();
  EXPECT_TRUE(client.reserved.empty());
  EXPECT_TRUE(client.positions.empty());
  // The cut reservation must not leave its spawn behind as the current one either, since later
  // requests would send it.
  EXPECT_EQ(client.GetWeaponSerial().serial, 0u);
}

// Every message the client sends on the player, strategic, instance and client-control services
// refuses a null record instead of reading through it.
TEST_F(ServiceTest, SendersRefuseANullRecord)
{
  // Pairs of service and message number. A new message sent by the client on these services needs
  // its own pair here to be covered.
  const uint8_t sends[][2] = {{PLAYER_SERVICE, 200}, {PLAYER_SERVICE, 203}, {PLAYER_SERVICE, 205},
                              {PLAYER_SERVICE, 209}, {PLAYER_SERVICE, 210}, {PLAYER_SERVICE, 212},
                              {PLAYER_SERVICE, 213}, {PLAYER_SERVICE, 214}, {PLAYER_SERVICE, 220},
                              {151, 13},             {151, 14},             {209, 1},
                              {209, 2},              {209, 3},              {128, 4}};
  for (const auto& ids : sends) {
    DorvHandle handle = dorvHandleOfMessage(ids);
    // Stops at an unknown message, because the send below would otherwise be tried with a null
    // handle and no longer test the null record.
    ASSERT_NE(handle, nullptr) << int(ids[0]) << "/" << int(ids[1]);
    EXPECT_EQ(dorvSend(client.GetHostConnection(), handle, nullptr), -DORV_EINVAL) << int(ids[0]) << "/" << int(ids[1]);
  }
}

}  // namespace
