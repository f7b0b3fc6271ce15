// Mission service records on their own: wire widths, times, clamps and refused counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "client/missionservice.h"
#include "client/svcrecv.h"
#include "dorv/names.h"
#include "support/action_stream.h"
#include "support/loophost.h"

namespace {

// Object ids of the wire: 16 bits for a null id, 48 otherwise.
constexpr int kNullId = 16;
constexpr int kFullId = 48;
// The sum is 112 bits. It leaves out the 8-bit status in front of it, which the size checks add
// separately because a status above 1 travels without any of these fields.
constexpr int kCoreBits = 32 + 1 + 1 + 6 + 4 + 4 + 64;  // plus the two object ids

// Reads `width` bits at `position` of what a stream holds.
uint32_t bitsAt(ActionStream& s, int position, int width)
{
  uint32_t v = 0;
  // The first argument is the direction: 0 reads from the buffer and 1 writes into it, as the
  // patches in later tests do. The result is dropped, so a failed read is not reported from here.
  dorvPackU32(0, s.action.buffer, position, &v, width);
  return v;
}

// A frozen network clock.
class FrozenClock : public ::testing::Test {
 protected:
  void SetUp() override
  {
    qx3test::ManualClock::install(5000000);
    qx3test::ManualClock::advance(0);
    now = dorvClockSeconds();
    // One test uses a launch time of now - 5. The clock has to stand well above zero so that this
    // stays a past time and does not wrap around to a huge unsigned one.
    ASSERT_GT(now, 100u);
  }
  // Removing the manual clock keeps the frozen time from leaking into tests that run after this
  // fixture.
  void TearDown() override { qx3test::ManualClock::remove(); }
  uint32_t now = 0;
};

// The origin gets an id and the target keeps its null id, so a packed sample holds one 48-bit and
// one 16-bit object id. The launch time is left for the test to set, since it only means something
// relative to the clock.
MissionDetail sampleDetail()
{
  MissionDetail d;
  d.id = 70001;
  d.type = 2;
  d.subtype = -3;
  d.origin.id = 12;
  d.origin.x = -32;
  d.origin.y = 48;
  d.mobileSpawn = 1;
  d.poster = nameEncode("Leader");
  d.current = 1;
  d.population = 9;
  d.status = 1;
  std::strcpy(d.briefing, "Take the bridge");
  d.brigade = 1000;
  return d;
}

TEST(MissionRecords, DetailAboveStatusOneCarriesOnlyItsStatus)
{
  for (uint32_t status : {2u, 3u, 255u}) {
    MissionDetail d = sampleDetail();
    d.status = status;
    ActionStream s;
    EXPECT_EQ(s.pack(d), 8) << status;
    MissionDetail back;
    // Clearing the status first makes sure the value compared below came from the stream and not
    // from the record's initial state.
    back.status = 0;
    ASSERT_EQ(s.unpack(back), 8);
    EXPECT_EQ(back.status, status);
    EXPECT_EQ(back.id, 0u);
    EXPECT_STREQ(back.briefing, "");
  }
}

TEST_F(FrozenClock, DetailRoundTripWithTimeTextAndBrigade)
{
  MissionDetail d = sampleDetail();
  d.launchTime = now + 10;
  ActionStream s;
  const int bits = s.pack(d);
  const int textLength = int(std::strlen(d.briefing));
  // With the 15 letters of the briefing this is 8 + 112 + 48 + 16 + 16 + 16 + 120 + 8 = 344 bits.
  // The text has a 16-bit length in front and no terminator on the wire, which is why strlen is
  // used without adding one.
  EXPECT_EQ(bits, 8 + kCoreBits + kFullId + kNullId + 16 + 16 + 8 * textLength + 8);
  // The launch time travels as seconds from now, plus one.
  EXPECT_EQ(bitsAt(s, 8 + kCoreBits + kFullId + kNullId, 16), 11u);
  MissionDetail back;
  ASSERT_EQ(s.unpack(back), bits);
  EXPECT_EQ(back.id, d.id);
  EXPECT_EQ(back.type, 2u);
  EXPECT_EQ(back.subtype, -3);
  EXPECT_EQ(back.origin.x, -32);
  EXPECT_EQ(back.origin.id, 12);
  EXPECT_EQ(back.target.id, 0);
  EXPECT_EQ(back.mobileSpawn, 1);
  EXPECT_EQ(back.poster, d.poster);
  EXPECT_EQ(back.current, 1);
  EXPECT_EQ(back.population, 9);
  // Unpacking adds the field to the clock without taking the extra one off again: 10 seconds ahead
  // travels as 11 and comes back as now + 11. A launch time therefore gains a second on each trip,
  // except where it was clamped.
  EXPECT_EQ(back.launchTime, now + 11);
  EXPECT_STREQ(back.briefing, "Take the bridge");
  EXPECT_EQ(back.brigade, 1000);
}

TEST_F(FrozenClock, SecondsFromNowTable)
{
  // The rows walk both edges of the 16-bit field. An offset of 65534 becomes 65535 and is the last
  // that fits; 200000 would need 200001 and is held at 65535. Because a past time uses 0, a launch
  // at exactly now has to travel as 1 to stay distinct from it.
  struct Case {
    int64_t offset;     // launch time - now
    uint32_t wire;      // the 16-bit field
    int64_t unpacked;   // unpacked time - now
  } cases[] = {
      {-5, 0, 0},            // already past: 0, which unpacks as now
      {0, 1, 1},
      {10, 11, 11},
      {65534, 65535, 65535},
      {200000, 65535, 65535},  // beyond the field: the largest value
  };
  for (const Case& c : cases) {
    MissionStatus status;
    status.words[0] = 5;
    // The offset is added in 64 bits, so the negative row is an ordinary subtraction, and only the
    // result is narrowed to the record's signed word.
    status.words[1] = int32_t(int64_t(now) + c.offset);
    ActionStream s;
    ASSERT_EQ(s.pack(status), 32 + 16 + 3 + 1);
    EXPECT_EQ(bitsAt(s, 32, 16), c.wire) << c.offset;
    MissionStatus back;
    ASSERT_GT(s.unpack(back), 0);
    // The signed word goes through uint32_t before it is widened; otherwise a clock value with the
    // top bit set would turn negative and spoil the difference.
    EXPECT_EQ(int64_t(uint32_t(back.words[1])) - int64_t(now), c.unpacked) << c.offset;
  }
}

TEST(MissionRecords, BriefingIsCutWhenPackedAndRefusedWhenLonger)
{
  MissionRequest post;
  // With every byte filled, a packer that looked for the end of the string would run past the
  // array, so it has to stop at kBriefingMax by itself.
  std::memset(post.text, 'b', sizeof post.text);  // no terminator at all
  post.textLength = 900;                          // as the poster measured; not capped
  post.values[0] = -2;
  post.values[1] = 7;
  post.origin.id = 3;
  post.target.id = 4;
  ActionStream s;
  const int bits = s.pack(post);
  // Two 16-bit fields precede the text: the poster's textLength, which passes through unchanged as
  // 900, and the count of letters really sent, which is cut to 480. The total is 96 + 32 + 3840 +
  // 8 = 3976 bits.
  EXPECT_EQ(bits, kFullId + kFullId + 16 + 16 + 8 * kBriefingMax + 4 + 4);
  MissionRequest back;
  ASSERT_EQ(s.unpack(back), bits);
  EXPECT_EQ(std::strlen(back.text), size_t(kBriefingMax));
  EXPECT_EQ(back.textLength, 900);
  EXPECT_EQ(back.values[0], -2);
  EXPECT_EQ(back.values[1], 7);

  // A received length of 481 is refused.
  uint16_t length = kBriefingMax + 1;
  // The packer never writes 481 itself, so the count is patched in place at bit 112, behind the
  // two full ids and textLength. The rest of the stream stays as the good record left it.
  dorvPackU16(1, s.action.buffer, 2 * kFullId + 16, &length, 16);
  MissionRequest refused;
  EXPECT_EQ(s.unpack(refused), -DORV_EINVAL);
  // The refusal has to come before any letter is copied, so the text is still empty afterwards.
  EXPECT_STREQ(refused.text, "");
}

TEST(MissionRecords, NullRecordFailsInTheSendCallback)
{
  ActionStream s;
  s.action.record = nullptr;
  EXPECT_EQ(svcSendRecord<MissionRequest>(&s.action), -DORV_EINVAL);
  EXPECT_EQ(svcSendRecord<MissionSpawnSelect>(&s.action), -DORV_EINVAL);
}

TEST(MissionRecords, WeaponCounterIsClampedTo999)
{
  struct Case {
    uint16_t value, received;
  } cases[] = {{1500, 999}, {999, 999}, {998, 998}, {0, 0}};
  // 1500 is cut to 999, while 999 and 998 pass unchanged, which pins the limit from both sides.
  // The limit applies to capacity and current; the counter's status is carried as it is.
  for (const Case& c : cases) {
    FacilityWeaponList list;
    list.status = 6;
    list.count = 1;
    list.types[0].wType = 3;
    list.counters[0].capacity = c.value;
    list.counters[0].current = c.value;
    list.counters[0].status = 2;
    ActionStream s;
    ASSERT_GT(s.pack(list), 0);
    EXPECT_EQ(list.counters[0].capacity, c.value);  // packing leaves the record alone
    FacilityWeaponList back;
    ASSERT_GT(s.unpack(back), 0);
    EXPECT_EQ(back.counters[0].capacity, c.received) << c.value;
    EXPECT_EQ(back.counters[0].current, c.received) << c.value;
    EXPECT_EQ(back.counters[0].status, 2);
  }
}

TEST(MissionRecords, WeaponListNextSupplyOnlyForStatusesUpToSix)
{
  for (uint32_t status : {0u, 6u, 7u, 16u}) {
    FacilityWeaponList list;
    list.status = status;
    list.count = 2;
    list.minimumRank[0] = -1;
    list.minimumRank[1] = 5;
    list.nextSupply = 321;
    list.value8 = 200;
    ActionStream s;
    // Each weapon costs 16 + 24 + 8 = 48 bits, so two weapons give 144 bits in all, or 160 when
    // the 16-bit nextSupply follows. Reader and writer must agree on the status rule, or the
    // fields would no longer line up.
    const int expected = 8 + kNullId + 16 + 8 + 2 * (16 + 24) + 2 * 8 + (status <= 6 ? 16 : 0);
    ASSERT_EQ(s.pack(list), expected) << status;
    FacilityWeaponList back;
    // The old 9 shows that unpacking writes 0 for statuses 7 and 16 instead of leaving a stale
    // value in a reused record.
    back.nextSupply = 9;
    ASSERT_EQ(s.unpack(back), expected);
    EXPECT_EQ(back.nextSupply, status <= 6 ? 321 : 0);
    EXPECT_EQ(back.minimumRank[0], -1);
    EXPECT_EQ(back.minimumRank[1], 5);
    EXPECT_EQ(back.value8, 200);
  }
}

// Facility weapons beyond 64 and result entries beyond 100 do not fit their records.
TEST(MissionRecords, CountsBeyondStorageAreRefused)
{
  {
    FacilityWeaponList list;
    list.count = kMaxFacilities + 1;
    ActionStream s;
    EXPECT_EQ(s.pack(list), -DORV_EINVAL);
    // Packing refuses 65 as well, so the count is written by hand at bit 24, behind the 8-bit
    // status and the null facility id, to reach the check on the reading side.
    uint16_t count = kMaxFacilities + 1;
    dorvPackU16(1, s.action.buffer, 8 + kNullId, &count, 16);
    FacilityWeaponList back;
    EXPECT_EQ(s.unpack(back), -DORV_EINVAL);
  }
  {
    MissionResults results;
    ActionStream s;
    uint16_t count = MissionResults::kEntriesMax + 1;
    // The entry count sits at bit 136, after 64 + 32 + 24 + 16 bits of earlier fields. Reading
    // must refuse it before it fills entries, since the arrays end at kEntriesMax.
    dorvPackU16(1, s.action.buffer, 64 + 32 + 24 + 16, &count, 16);
    EXPECT_EQ(s.unpack(results), -DORV_EINVAL);
  }
}

// The room list holds 63 entries: a larger count reads the first 63 and the rest stays unread;
// packing never writes more than 63.
TEST(MissionRecords, RoomListStopsAtSixtyThree)
{
  constexpr int kEntryBits = 3 + 5 + 64 + 16 + 8;  // no vehicle, so no serial
  RoomListEntry entry;
  entry.change = 1;
  entry.rank = 3;
  ActionStream s;
  for (uint32_t wireCount : {2u, 63u, 64u, 100u}) {
    uint32_t count = wireCount;
    ASSERT_EQ(dorvPackU32(1, s.action.buffer, 0, &count, 8), 8);
    int position = 8;
    for (uint32_t i = 0; i < wireCount; ++i) {
      entry.callsign = i + 1;
      // The entry packer starts at the action's position and returns the position after the entry,
      // so feeding that back in lays the entries end to end behind the 8-bit count.
      s.action.position = position;
      position = entry.packer(1, &s.action);
      ASSERT_GT(position, 0);
    }
    RoomList rooms;
    const uint32_t kept = std::min<uint32_t>(wireCount, kMaxRoomEntries);
    // For a count of 64 or 100 the result is 8 + 63 * 96 = 6056 bits, so the returned length is
    // where reading stopped and not the length of what was written.
    EXPECT_EQ(s.unpack(rooms), int(8 + kept * kEntryBits)) << wireCount;
    EXPECT_EQ(rooms.count, kept);
    // Callsigns were numbered from 1, so the last kept entry must carry the number of entries
    // kept; a skipped or misaligned entry would show here.
    EXPECT_EQ(rooms.entries[kept - 1].callsign, kept);
    EXPECT_EQ(rooms.entries[kept - 1].rank, 3);
  }

  RoomList full;
  full.count = 200;  // more than the list can hold
  EXPECT_EQ(s.pack(full), 8 + kMaxRoomEntries * kEntryBits);
  EXPECT_EQ(full.count, 200u);  // packing leaves the record alone
  RoomList back;
  ASSERT_GT(s.unpack(back), 0);
  EXPECT_EQ(back.count, uint32_t(kMaxRoomEntries));
}

TEST(MissionRecords, RoomEntryWithoutVehicleCarriesNoSerial)
{
  RoomListEntry entry;
  entry.change = 1;
  entry.callsign = nameEncode("Gunner");
  // The serial is set although the entry has no weapon type. It must not travel, and the reader
  // must then reset the 5 left in its own record to 0.
  entry.serial = 77;
  entry.flags = 0x11;
  entry.rank = 4;
  ActionStream s;
  EXPECT_EQ(s.pack(entry), 3 + 5 + 64 + 16 + 8);
  RoomListEntry back;
  back.serial = 5;
  ASSERT_EQ(s.unpack(back), 96);
  EXPECT_EQ(back.serial, 0u);
  EXPECT_EQ(back.flags, 0x11);
  EXPECT_EQ(back.rank, 4);

  // A nonzero weapon type is what brings the 32-bit serial into the entry, taking it from 96 to
  // 128 bits.
  entry.weapon.wType = 2;
  EXPECT_EQ(s.pack(entry), 96 + 32);
  ASSERT_EQ(s.unpack(back), 128);
  EXPECT_EQ(back.serial, 77u);
}

TEST(MissionRecords, ResultsRoundTripAndKillerPresence)
{
  MissionResults r;
  r.handle = nameEncode("Pilot");
  r.missionId = 123456;
  // Several values need the full width of their field: 0xABCDEF takes 24 bits, 4095 takes 12 and
  // 0xFFFFF takes 20. The hit data sits in entry 1, so a wrong step between entries would show as
  // well.
  r.elapsedTime = 0xABCDEF;
  r.kills = 3;
  r.count = 2;
  r.typeHit[1].wCountry = 4;
  r.typeHit[1].wType = 9;
  r.numHit[1] = 4095;
  r.numKilled[1] = 1;
  r.missionSuccess = 1;
  r.value2 = 3;
  r.rtbCode = 5;
  r.rtbFacility.id = 40;
  r.spawn.serial = 99;
  r.spawn.key.id = 41;
  r.spawn.spec.wType = 2;
  r.rank = 7;
  r.captureEvents = 11;
  r.captureAssists = 12;
  r.factoriesHit = 65535;
  r.pointsScored = 0xFFFFF;
  r.nextRank = 8;
  r.guardingPoints = 500;
  ActionStream s;
  const int without = s.pack(r);
  ASSERT_GT(without, 0);
  MissionResults back;
  ASSERT_EQ(s.unpack(back), without);
  EXPECT_EQ(back.killedBy, 0u);

  r.killedBy = nameEncode("Sniper");
  const int with = s.pack(r);
  // A killer adds exactly the 64 bits of the name. Whatever tells the reader that it is present is
  // therefore already counted in the shorter length.
  EXPECT_EQ(with, without + 64);
  ASSERT_EQ(s.unpack(back), with);
  EXPECT_EQ(back.handle, r.handle);
  EXPECT_EQ(back.elapsedTime, 0xABCDEFu);
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(back.typeHit[1].wType, 9);
  EXPECT_EQ(back.numHit[1], 4095);
  EXPECT_EQ(back.value2, 3u);
  EXPECT_EQ(back.rtbCode, 5u);
  EXPECT_EQ(back.rtbFacility.id, 40);
  EXPECT_EQ(back.spawn.serial, 99u);
  EXPECT_EQ(back.spawn.key.id, 41);
  EXPECT_EQ(back.spawn.spec.wType, 2);
  EXPECT_EQ(back.captureEvents, 11);
  EXPECT_EQ(back.captureAssists, 12);
  EXPECT_EQ(back.factoriesHit, 65535u);
  EXPECT_EQ(back.pointsScored, 0xFFFFFu);
  EXPECT_EQ(back.nextRank, 8);
  EXPECT_EQ(back.killedBy, r.killedBy);
  EXPECT_EQ(back.guardingPoints, 500);

  // Cut short anywhere, the record does not unpack.
  MissionResults cut;
  // The reader is told that the stream ends one bit early, and even this smallest cut must give a
  // negative result rather than a partly filled record that counts as good.
  EXPECT_LT(s.unpack(cut, with - 1), 0);
}

TEST(MissionRecords, PostReplyKeepsTheSignedByte)
{
  MissionPostReply reply;
  reply.words[0] = -7;
  reply.words[1] = 40000;
  reply.words[2] = -100;
  ActionStream s;
  // The three words take 32 + 32 + 8 bits. The last one is an int in memory but a signed byte on
  // the wire: -100 would come back as 156 if it were widened without its sign.
  EXPECT_EQ(s.pack(reply), 72);
  MissionPostReply back;
  ASSERT_EQ(s.unpack(back), 72);
  EXPECT_EQ(back.words[0], -7);
  EXPECT_EQ(back.words[1], 40000);
  EXPECT_EQ(back.words[2], -100);
}

TEST(MissionRecords, StrategicObjectKeys)
{
  // Coordinates are scaled by 16, so 3 becomes 48 and -2 becomes -32. The 32-bit id is split up:
  // 0x12345678 gives id 0x5678 from the low half, cls 0x34 from the next byte and type 0x12 from
  // the top byte.
  struct Case {
    int x, y;
    uint32_t id;
    int16_t kx, ky;
    uint16_t kid;
    uint8_t b6, b7;
  } cases[] = {
      {3, 5, 0x0403002A, 48, 80, 0x002A, 0x03, 0x04},
      {-2, 0, 0xFFFF, -32, 0, 0xFFFF, 0, 0},
      {0, 7, 0x12345678, 0, 112, 0x5678, 0x34, 0x12},
  };
  for (const Case& c : cases) {
    sdm_lookup_id key;
    ASSERT_EQ(sdmLookupIdSet(&key, c.x, c.y, c.id), &key);
    EXPECT_EQ(key.x, c.kx);
    EXPECT_EQ(key.y, c.ky);
    EXPECT_EQ(key.id, c.kid);
    EXPECT_EQ(key.cls, c.b6);
    EXPECT_EQ(key.type, c.b7);
  }
  EXPECT_EQ(sdmLookupIdSet(nullptr, 1, 1, 1), nullptr);
}

// The lookups differ outside their tables: missionTypeName gives a null pointer, which a caller
// must test before printing, while the two status lookups give the text "invalid". For the list
// status, 0 counts as outside too.
TEST(MissionRecords, ScriptTexts)
{
  EXPECT_STREQ(missionTypeName(0), "Point Attack");
  EXPECT_STREQ(missionTypeName(5), "Resupply");
  EXPECT_EQ(missionTypeName(6), nullptr);
  EXPECT_STREQ(missionSpawnStatusName(3), "notpermitted");
  EXPECT_STREQ(missionSpawnStatusName(4), "invalid");
  EXPECT_STREQ(missionSpawnListStatusName(0), "invalid");
  EXPECT_STREQ(missionSpawnListStatusName(16), "wrongowner");
  EXPECT_STREQ(missionSpawnListStatusName(17), "invalid");
}

}  // namespace
