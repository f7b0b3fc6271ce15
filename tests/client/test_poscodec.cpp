// Position-update codec: motion forms, the own-state encoder and the decoder of message 35.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "client/poscodec.h"
#include "dorv/dorv.h"
#include "dorv/names.h"
#include "support/posfixture.h"

namespace {

// A header with all bytes zero, so that a field which a test doesn't set, or which the decoder
// leaves alone, reads as 0 and not as stack garbage.
VEHICLE_UPDATE_HEADER blank()
{
  VEHICLE_UPDATE_HEADER h;
  std::memset(&h, 0, sizeof h);
  return h;
}

// ---- motion forms ------------------------------------------------------------------------------------

struct FormCase {
  int slot;
  double value;
  int fine;
  int coarse;
};

// Fine velocity has 50 steps per unit up to the clamp at 600, hence 30000. For -1.2 that is -60,
// plus 0.5 is -59.5, cut to -59; the same rounding makes the negative clamp -29999. The coarse
// form isn't proportional: -1.2 becomes -10, where a straight scale to 124 would give about -0.25,
// so slow motion keeps more of its resolution.
TEST(PosCodecForms, FineAndCoarseFormsOfTheCases)
{
  const FormCase cases[] = {
      {VUPD_VELOCITY, 650.0, 30000, 124},   // beyond the clamp: sent as the clamp
      {VUPD_VELOCITY, -650.0, -29999, -124},
      {VUPD_VELOCITY, -1.2, -59, -10},      // truncation toward zero after adding the half
      {VUPD_VELOCITY, 0.0, 0, 0},
      {VUPD_ACCELERATION, 400.0, 30000, 124},
      {VUPD_ANGULAR_RATE, 31.0, 30000, 124},
      {VUPD_ATTITUDE, 1.0, 10000, 40},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " value " << c.value);
    EXPECT_EQ(vupdFineOf(c.slot, c.value), c.fine);
    EXPECT_EQ(vupdCoarseOf(c.slot, c.value), c.coarse);
  }
}

TEST(PosCodecForms, AttitudeIsWrappedIntoPlusMinusPi)
{
  // 3.5 lies beyond pi, so a full turn is taken off: 3.5 - 6.28319 = -2.78319.
  EXPECT_NEAR(vupdWrapAngle(3.5), -2.78318, 1e-4);
  EXPECT_NEAR(vupdFineValue(VUPD_ATTITUDE, vupdFineOf(VUPD_ATTITUDE, 3.5)), -2.783, 1e-3);
  EXPECT_NEAR(vupdWrapAngle(-3.5), 2.78318, 1e-4);
  // An angle already in range has to come back exactly, hence the comparison without a tolerance
  // of its own.
  EXPECT_DOUBLE_EQ(vupdWrapAngle(1.0), 1.0);
  // Values that are not numbers travel as 0.
  EXPECT_EQ(vupdFineOf(VUPD_ATTITUDE, INFINITY), 0);
  // Converting infinity or NaN to an integer is undefined in C++, so such values have to be caught
  // before the conversion.
  EXPECT_EQ(vupdCoarseOf(VUPD_VELOCITY, NAN), 0);
}

TEST(PosCodecForms, InversesAndTurretBytes)
{
  // The coarse form loses precision, so the inverse is allowed 2 percent: 12 of 600 here, 6 of 300
  // below. The fine form gives 600 back exactly.
  EXPECT_NEAR(vupdCoarseValue(VUPD_VELOCITY, 124), 600.0, 12.0);
  EXPECT_NEAR(vupdCoarseValue(VUPD_ACCELERATION, -124), -300.0, 6.0);
  EXPECT_DOUBLE_EQ(vupdFineValue(VUPD_VELOCITY, 30000), 600.0);
  EXPECT_EQ(vupdTurretByte(-1.0, false), 0);
  EXPECT_EQ(vupdTurretByte(1.0, false), 255);
  // 0.5 * 255 = 127.5, rounded to 128. Without the flag a negative value goes to the bottom, as
  // -1.0 does above.
  EXPECT_EQ(vupdTurretByte(-0.5, true), 128);  // -0.5 taken as 0.5 for the first axis of kind 1
  EXPECT_DOUBLE_EQ(vupdTurretValue(255), 1.0);
  // The side follows from the country; 8 has none and gives 0. The decoder fills an entry's side
  // in the same way, see country 4 in FixtureMessageGivesTheCasesEntries.
  EXPECT_EQ(vupdSideOf(4), 2);
  EXPECT_EQ(vupdSideOf(9), 1);
  EXPECT_EQ(vupdSideOf(8), 0);
}

// ---- a record's own checks ---------------------------------------------------------------------------

// The checks the list receiver counts (the decoded absolute position) and the vehicles refuse by
// (offline the relative position, where the own-state sender put it), one table of both.
TEST(PosCodecRecordFault, EachCheckOnTheNamedPosition)
{
  constexpr int32_t kSea = 200000;  // 0 m, with the 2000 m offset
  constexpr int32_t kTop = VUPD_ALTITUDE_TOP_CM;
  constexpr uint32_t kBoth = VUPD_MOTION | VUPD_IDENTITY;
  // Some rows break several rules at once to fix the order of the checks: handle first, then
  // altitude, then country. The mirror-handle row also has a top altitude and country 11, and
  // still reports the handle. The altitude counts only with VUPD_MOTION and the country only with
  // VUPD_IDENTITY. Country 10 is the highest accepted.
  const struct {
    const char* what;
    uint32_t handle, flags;
    uint8_t country;
    int32_t absoluteZ, relativeZ;
    bool relative;  // the altitude read from `relative`
    VupdRecordFault fault;
  } cases[] = {
      {"a sound record", 12, kBoth, 4, kSea, kSea, false, VUPD_RECORD_SOUND},
      {"the altitudes next to the ends", 12, kBoth, 10, 1, kTop - 1, false, VUPD_RECORD_SOUND},
      {"a handle of the local mirrors", 0x80000001u, kBoth, 11, kTop, kTop, false, VUPD_RECORD_MIRROR_HANDLE},
      {"the top of the altitude field", 12, kBoth, 11, kTop, kSea, false, VUPD_RECORD_ALTITUDE_AT_END},
      {"the bottom of the altitude field", 12, VUPD_MOTION, 4, 0, kSea, false, VUPD_RECORD_ALTITUDE_AT_END},
      {"below the altitude field", 12, VUPD_MOTION, 4, -1, kSea, false, VUPD_RECORD_ALTITUDE_AT_END},
      {"an altitude at an end without motion", 12, VUPD_IDENTITY, 4, kTop, kTop, false, VUPD_RECORD_SOUND},
      {"a country beyond the game's", 12, kBoth, 11, kSea, kSea, false, VUPD_RECORD_FOREIGN_COUNTRY},
      {"a country beyond the game's without identity", 12, VUPD_MOTION, 11, kSea, kSea, false, VUPD_RECORD_SOUND},
      {"offline, the top of the relative altitude", 12, kBoth, 4, kSea, kTop, true, VUPD_RECORD_ALTITUDE_AT_END},
      {"offline, the bottom of the relative altitude", 12, VUPD_MOTION, 4, kSea, 0, true, VUPD_RECORD_ALTITUDE_AT_END},
      {"offline, an absolute altitude at an end", 12, kBoth, 4, 0, kSea, true, VUPD_RECORD_SOUND},
      {"offline, a country beyond the game's", 12, kBoth, 11, kTop, kSea, true, VUPD_RECORD_FOREIGN_COUNTRY},
  };
  for (const auto& c : cases) {
    VEHICLE_UPDATE_HEADER e = blank();
    e.handle = c.handle;
    e.flags = c.flags;
    e.country = c.country;
    // Both positions are filled, often with one at an end and the other sound, so that a check
    // reading the wrong one gives a different fault.
    e.absolute[2] = c.absoluteZ;
    e.relative[2] = c.relativeZ;
    EXPECT_EQ(vupdRecordFault(e, c.relative ? e.relative : e.absolute), c.fault) << c.what;
  }
}

// ---- own state -------------------------------------------------------------------------------------

struct OwnCase {
  int32_t x, y, z;  // absolute cm, z with the offset
  // The expected results: the cell, the rest within the cell, and the altitude as the reader gets
  // it.
  int32_t cellX, cellY, relX, relY, zSent;
};

// A cell is 10000 cm wide. C++ division cuts toward zero and the remainder keeps the sign, so x =
// -15000 gives cell -1 and rest -5000, and y = -1 stays in cell 0 with rest -1. Cell * 10000 +
// rest always leads back to the absolute value.
TEST(PosCodecOwnState, CellAndRelativeValues)
{
  const OwnCase cases[] = {
      {-15000, 25000, 200000, -1, 2, -5000, 5000, 200000},  // truncating division: cell -1, not -2
      {9999, -1, 0, 0, 0, 9999, -1, 0},
      {123456, 0, -500, 12, 0, 3456, 0, 0},                  // altitude below -2000 m travels as 0
      {0, 0, 2097151, 0, 0, 0, 0, 2097151},                  // the top of the 22-bit altitude field
  };
  for (const OwnCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
    VEHICLE_UPDATE_HEADER h = blank();
    h.flags = VUPD_WEAPONS_LOW | VUPD_WEAPONS_HIGH | VUPD_EVENTS | VUPD_MOTION;
    // The caller puts the absolute position into relative; encoding replaces it there with the
    // rest within the cell and fills cell and absolute. Encoding the same header twice would
    // therefore start from the wrong position.
    h.relative[0] = c.x;
    h.relative[1] = c.y;
    h.relative[2] = c.z;
    // Own state carries the fine and the coarse form of a slot together, unlike an entry of
    // message 35, whose group chooses one of them.
    h.fine[VUPD_VELOCITY][0] = vupdFineOf(VUPD_VELOCITY, 650.0);
    h.coarse[VUPD_VELOCITY][0] = vupdCoarseOf(VUPD_VELOCITY, 650.0);
    h.trailing[0] = 0xDEADBEEF;
    h.structureId = 77;
    uint8_t bytes[VUPD_OWNSTATE_BYTES] = {};
    const int bits = vupdEncodeOwnState(1, DorvBuffer(bytes), 0, &h);
    ASSERT_GT(bits, 0);
    EXPECT_EQ(h.cell[0], c.cellX);
    EXPECT_EQ(h.cell[1], c.cellY);
    EXPECT_EQ(h.relative[0], c.relX);
    EXPECT_EQ(h.relative[1], c.relY);
    EXPECT_EQ(h.absolute[0], c.x);
    // The size in bytes is the bit count rounded up; the 584 bits below make 73 bytes.
    EXPECT_EQ(h.encodedSize, (bits + 7) / 8);
    // Cell 40 bits, header 64, weapon and event bits 48, position 64, fine slots 192, coarse 96,
    // trailing words 64 and the structure id 16.
    EXPECT_EQ(bits, 40 + 64 + 48 + 64 + 192 + 96 + 64 + 16);

    // Read back as the server would.
    VEHICLE_UPDATE_HEADER back = blank();
    // The same function decodes with direction 0 and has to consume exactly the bits it wrote.
    ASSERT_EQ(vupdEncodeOwnState(0, DorvBuffer(bytes), 0, &back), bits);
    EXPECT_EQ(back.cell[0], c.cellX);
    EXPECT_EQ(back.cell[1], c.cellY);
    EXPECT_EQ(back.relative[0], c.relX);
    EXPECT_EQ(back.relative[1], c.relY);
    // The altitude is limited on its way out, so -500 is read back as 0.
    EXPECT_EQ(back.relative[2], c.zSent);
    // The reader gets only cell and rest and rebuilds the absolute value: -1 * 10000 - 5000 =
    // -15000.
    EXPECT_EQ(back.absolute[0], c.x);
    EXPECT_EQ(back.fine[VUPD_VELOCITY][0], 30000);
    EXPECT_EQ(back.coarse[VUPD_VELOCITY][0], 124);
    EXPECT_EQ(back.trailing[0], 0xDEADBEEFu);
    EXPECT_EQ(back.structureId, 77);
  }
}

TEST(PosCodecOwnState, TruncatedBufferFails)
{
  VEHICLE_UPDATE_HEADER h = blank();
  h.flags = VUPD_MOTION | VUPD_TURRETS;
  h.turretMask = 0x81;
  // 20 bytes are 160 bits, but cell, header and position alone need 40 + 64 + 64 = 168, so the
  // encoder has to report failure and not write past the end.
  uint8_t bytes[20] = {};
  EXPECT_LT(vupdEncodeOwnState(1, DorvBuffer(bytes), 0, &h), 0);
}

// ---- message 35 --------------------------------------------------------------------------------------

VEHICLE_UPDATE_HEADER entry(uint32_t handle, uint32_t flags)
{
  VEHICLE_UPDATE_HEADER h = blank();
  h.handle = handle;
  h.flags = flags;
  // Derived from the handle so that neighbouring entries carry different stamps.
  h.timeStamp = uint16_t(handle * 3);
  return h;
}

const char* squadOfTest() { return "Squad-A"; }

// Writes a message with the fixture's writer and decodes it into the one list that
// vupdUpdateList() returns. Because the tests share that list, values left from an earlier message
// would show up as wrong results.
class PosCodecDecode : public ::testing::Test {
 protected:
  void SetUp() override { vupdSetLocalSquadName(squadOfTest); }
  // The squad name comes through a callback held outside the fixture, so it is taken back for the
  // tests that follow.
  void TearDown() override { vupdSetLocalSquadName(nullptr); }
  // Returns the decoder's result and leaves the written length in bits_, so a test can check that
  // the whole message was consumed. truncateBits shortens what the decoder may read; a negative
  // value means no cut.
  int decode(qx3test::UpdateListWriter& w, int truncateBits = -1)
  {
    bits_ = w.write(bytes_, sizeof bytes_);
    EXPECT_GT(bits_, 0);
    const int limit = truncateBits >= 0 ? truncateBits : bits_;
    return vupdDecodeUpdateList(0, DorvBuffer(bytes_, limit), 0, &vupdUpdateList());
  }
  uint8_t bytes_[1586] = {};
  int bits_ = 0;
};

TEST_F(PosCodecDecode, FixtureMessageGivesTheCasesEntries)
{
  qx3test::UpdateListWriter w;
  w.mode = 0;
  // The header may announce more entries than the mode's groups hold: count stays 20, while 3 * 4
  // = 12 entries are decoded.
  w.count = 20;  // mode 0 reads only three groups of 4
  w.flags = VUPD_MSG_ENTRIES | VUPD_MSG_TRAILER;
  // The entries' positions are relative to this cell: -1 * 10000 - 5000 = -15000 and 2 * 10000 +
  // 5000 = 25000.
  w.refCell[0] = -1;
  w.refCell[1] = 2;
  w.trailer[0] = 45;
  for (int i = 0; i < 12; ++i) {
    VEHICLE_UPDATE_HEADER e = entry(100 + i, VUPD_MOTION | VUPD_WEAPONS_LOW);
    e.relative[0] = -5000;
    e.relative[1] = 5000;
    e.relative[2] = 200000;
    // The group decides whether a slot travels fine, coarse or not at all, so the value goes into
    // the form that will be sent.
    const int g = w.groupOf(i);
    if (vupdSlotForm(g, VUPD_VELOCITY) == VUPD_FINE)
      e.fine[VUPD_VELOCITY][0] = vupdFineOf(VUPD_VELOCITY, 650.0);
    else
      e.coarse[VUPD_VELOCITY][0] = vupdCoarseOf(VUPD_VELOCITY, -650.0);
    if (vupdSlotForm(g, VUPD_ATTITUDE) == VUPD_FINE)
      e.fine[VUPD_ATTITUDE][1] = vupdFineOf(VUPD_ATTITUDE, 3.5);
    else
      e.coarse[VUPD_ATTITUDE][1] = vupdCoarseOf(VUPD_ATTITUDE, 3.5);
    e.fine[VUPD_ANGULAR_RATE][2] = 1234;  // travels only in group 0 (coarse in 1, absent in 2)
    e.coarse[VUPD_ANGULAR_RATE][2] = 12;
    // A different number in each entry: if one entry's length were misread, the next ones would
    // come out shifted.
    e.weaponBitsLow = uint16_t(i);
    w.entries.push_back(e);
  }
  // The first entry also carries the identity block.
  VEHICLE_UPDATE_HEADER& first = w.entries[0];
  first.flags |= VUPD_IDENTITY;
  first.spec = WEAPON_SPEC{4, 1, 2, 3};
  // Bit 0 makes the decoder fill in the local player's squad name; the message itself doesn't set
  // one here.
  first.relationFlags = 0x08 | 0x01;
  first.extraByte = 9;
  first.rank = 100;
  first.hcUnit = 912;
  std::strcpy(first.name, "Ab-9");

  ASSERT_EQ(decode(w), bits_);
  const VEHICLE_UPDATE_LIST& list = vupdUpdateList();
  EXPECT_EQ(list.count, 20);
  EXPECT_EQ(list.decoded, 12);
  EXPECT_EQ(list.trailer[0], 45);  // read from where the twelfth entry ended
  EXPECT_EQ(list.trailer[1], -1);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const VEHICLE_UPDATE_HEADER& e = list.entries[i];
    // Entries are dealt to groups in order, four at a time: 0 to 3 in group 0, 4 to 7 in group 1,
    // 8 to 11 in group 2.
    const int g = i / 4;
    EXPECT_EQ(e.group, g);
    EXPECT_EQ(e.handle, uint32_t(100 + i));
    EXPECT_EQ(e.weaponBitsLow, i);
    EXPECT_EQ(e.absolute[0], -15000);
    EXPECT_EQ(e.absolute[1], 25000);
    EXPECT_EQ(e.cell[0], -1);
    EXPECT_EQ(e.cell[1], 2);
    EXPECT_EQ(e.timeStampCopy, e.timeStamp);
    if (g == 0) {
      EXPECT_EQ(e.fine[VUPD_VELOCITY][0], 30000);
      EXPECT_NEAR(vupdFineValue(VUPD_ATTITUDE, e.fine[VUPD_ATTITUDE][1]), -2.783, 1e-3);
      EXPECT_EQ(e.fine[VUPD_ANGULAR_RATE][2], 1234);
    } else {
      EXPECT_EQ(e.coarse[VUPD_VELOCITY][0], -124);
      // The form that didn't travel has to read 0, so that a consumer can't pick up an old value.
      EXPECT_EQ(e.fine[VUPD_VELOCITY][0], 0);
      EXPECT_EQ(e.coarse[VUPD_ANGULAR_RATE][2], g == 1 ? 12 : 0);  // absent in group 2
    }
    if (g == 2) {
      EXPECT_NEAR(vupdCoarseValue(VUPD_ATTITUDE, e.coarse[VUPD_ATTITUDE][1]), -2.783, 0.05);
    }
  }
  const VEHICLE_UPDATE_HEADER& id = list.entries[0];
  EXPECT_EQ(id.country, 4);
  EXPECT_EQ(id.side, 2);
  EXPECT_EQ(id.extraByte, 9);
  EXPECT_EQ(id.rank, 100);
  EXPECT_EQ(id.hcUnit, 912);
  EXPECT_STREQ(id.name, "Ab-9");
  EXPECT_STREQ(id.squadName, "Squad-A");  // relation bit 0: the local player's squad
  // The second entry has no identity block, so its country stays 0 and nothing spills over from
  // the first.
  EXPECT_EQ(list.entries[1].country, 0);
}

TEST_F(PosCodecDecode, RemovalsWorldTimeAndEvents)
{
  qx3test::UpdateListWriter w;
  w.mode = 1;
  w.flags = VUPD_MSG_WORLDTIME;
  // A supercell spans 128 cells: 300 / 128 = 2 and 200 / 128 = 1.
  w.refCell[0] = 300;  // supercell 2
  w.refCell[1] = 200;  // supercell 1
  w.removals = {{7, 1}, {0x3FFFFFFF, 3}};
  w.worldTime[0] = 43200;
  w.worldTime[1] = 6;
  w.worldTime[2] = 2;
  w.worldTime[3] = 3;
  CP_OBJ_EVENT here{}, away{}, valued{};
  // Event keys count 16 units per supercell, so this is the reference supercell (2, 1) itself, at
  // 32 and 16.
  here.key.x = 2 * 16;
  here.key.y = 1 * 16;
  here.key.id = 55;
  here.kind = 1;
  here.code = 9;
  away.key.x = 1 * 16;  // supercell (-1, -1) from the reference
  away.key.y = 0;
  away.key.id = 4095;
  // Kind 2 carries a value, and -1 shows that its sign survives.
  valued = here;
  valued.kind = 2;
  valued.value = -1;
  // Two lists travel; the decoder joins them in order, so valued ends up as event 2.
  w.events[0] = {here, away};
  w.events[1] = {valued};
  ASSERT_EQ(decode(w), bits_);
  const VEHICLE_UPDATE_LIST& list = vupdUpdateList();
  EXPECT_EQ(list.decoded, 0);
  ASSERT_EQ(list.removalCount, 2);
  EXPECT_EQ(list.removals[1].handle, 0x3FFFFFFFu);
  EXPECT_EQ(list.removals[1].reason, 3u);
  EXPECT_EQ(list.secondOfDay, 43200u);
  EXPECT_EQ(list.fogOption, 3u);
  // Without VUPD_MSG_TRAILER the trailer has to read -1, since 0 could be taken for a real value.
  EXPECT_EQ(list.trailer[0], -1);
  ASSERT_EQ(list.eventCount, 3);
  // The flags set above name the world time alone; this one tells the list's user that events came
  // along.
  EXPECT_TRUE(list.flags & VUPD_MSG_EVENTS);
  EXPECT_EQ(list.events[0].event.key.x, 32);
  EXPECT_EQ(list.events[0].event.key.y, 16);
  EXPECT_EQ(list.events[0].event.code, 9);
  EXPECT_EQ(list.events[1].event.key.x, 16);
  EXPECT_EQ(list.events[1].event.key.y, 0);
  EXPECT_EQ(list.events[1].event.key.id, 4095);
  EXPECT_EQ(list.events[2].event.value, -1);
  EXPECT_EQ(list.events[2].event.kind, 2);
}

// The receive time of a motion entry is the library's 64-bit millisecond clock, so it keeps
// counting past the 32-bit clock's wrap (about 49.7 days of uptime); the receive clock is the 20-bit one.
uint64_t afterTheWrap() { return ((uint64_t(5) << 32) + 1234) * 1000; }

// The replaced clock source counts microseconds, so (5 * 2^32 + 1234) * 1000 is 5 * 2^32 + 1234
// ms. Kept in 32 bits, the time would shrink to 1234.
TEST_F(PosCodecDecode, ReceiveTimeIsTheSixtyFourBitClock)
{
  dorvClockSetSource(afterTheWrap);
  dorvClockUpdate();
  qx3test::UpdateListWriter w;
  w.mode = 1;
  w.count = 2;
  w.flags = VUPD_MSG_ENTRIES;
  w.entries = {entry(1, VUPD_MOTION), entry(2, 0)};
  const int got = decode(w);
  // Both clocks are read before the source is put back, as they would otherwise no longer match
  // the decoded entries.
  const uint64_t ms64 = dorvClockMs64();
  const uint32_t ms20 = dorvClockMs20();
  // Restored ahead of the first ASSERT: a failed one leaves the test at once, and the later tests
  // would run on the false clock.
  dorvClockSetSource(nullptr);
  dorvClockUpdate();
  ASSERT_EQ(got, bits_);
  const VEHICLE_UPDATE_LIST& list = vupdUpdateList();
  ASSERT_EQ(list.decoded, 2);
  EXPECT_EQ(ms64, (uint64_t(5) << 32) + 1234);
  EXPECT_EQ(list.entries[0].receiveTime, ms64);
  EXPECT_EQ(list.entries[0].receiveClock, ms20);
  EXPECT_EQ(list.entries[1].receiveTime, 0u) << "no motion block: no receive time";
  EXPECT_EQ(list.entries[1].receiveClock, ms20);
}

TEST_F(PosCodecDecode, EventListCountOutsideOneToSixteenIsEmpty)
{
  qx3test::UpdateListWriter w;
  w.flags = 0;
  w.eventCounts[0] = 17;  // refused list: only its count travels
  ASSERT_EQ(decode(w), bits_);
  EXPECT_EQ(vupdUpdateList().eventCount, 0);
  // An empty result has no array behind it, so a user has to go by eventCount before touching
  // events.
  EXPECT_EQ(vupdUpdateList().events, nullptr);
}

// A bad mode or count is refused with -22 before entries are read. The limit depends on the mode:
// 29 is below the general 32 but too many for mode 0, which accepted 20 above.
TEST_F(PosCodecDecode, HostileListsAreRefused)
{
  struct Case {
    const char* what;
    uint32_t mode;
    int32_t count;
    int entries;
  } cases[] = {
      {"count above 32", 4, 33, 0},
      {"negative count", 1, -1, 0},
      {"count above the mode's maximum", 0, 29, 0},
      {"mode above 4", 5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qx3test::UpdateListWriter w;
    w.mode = c.mode;
    w.count = c.count;
    EXPECT_EQ(decode(w), -22);
  }
  // Removal count beyond its 200 pairs.
  qx3test::UpdateListWriter many;
  many.flags = 0;
  // One pair more than the list has room for.
  many.removals.resize(201);
  EXPECT_EQ(decode(many), -22);
}

TEST_F(PosCodecDecode, TruncatedMessageFailsAtEveryCut)
{
  qx3test::UpdateListWriter w;
  w.mode = 2;
  // All these optional blocks are present, so that the cuts below fall inside each of them.
  VEHICLE_UPDATE_HEADER e = entry(5, VUPD_MOTION | VUPD_TURRETS | VUPD_CARRIER | VUPD_RIDER | VUPD_IDENTITY);
  // 0x85 has three bits set, hence the turretCount of 3 below.
  e.turretMask = 0x85;
  w.entries = {e, e};
  w.flags |= VUPD_MSG_TRAILER;
  w.events[0].resize(3);
  const int whole = w.write(bytes_, sizeof bytes_);
  ASSERT_GT(whole, 0);
  qx3test::UpdateListWriter again = w;
  ASSERT_EQ(decode(again), whole);
  EXPECT_EQ(vupdUpdateList().entries[1].turretCount, 3);
  // Any cut inside the message fails (the last event's few trailing bits excepted: the list ends early).
  for (int cut = 0; cut < whole - 40; cut += 7) {
    qx3test::UpdateListWriter copy = w;
    EXPECT_LT(decode(copy, cut), 0) << "cut at " << cut;
  }
}

// The 4-bit code holds two 2-bit steps from the reference supercell, one per axis: 0 stays, 1 adds
// one, 2 and 3 both take one off. With reference (5, 7), 0x5 gives (6, 8), while 0xA and 0xF give
// (4, 6), each times 16.
TEST(PosCodecKeys, ObjectKeyCodesAndUnitIds)
{
  // The reference is given in cells, 128 to a supercell, so the shift by 7 makes it supercell (5,
  // 7).
  vupdSetReferenceCell(5 << 7, 7 << 7);
  uint8_t bytes[8] = {};
  struct Case {
    uint8_t code;
    int16_t x16, y16;
  } cases[] = {{0x0, 5 * 16, 7 * 16}, {0xA, 4 * 16, 6 * 16}, {0x5, 6 * 16, 8 * 16}, {0xF, 4 * 16, 6 * 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    uint16_t id = 17;
    uint8_t code = c.code;
    std::memset(bytes, 0, sizeof bytes);
    // The key takes 16 bits: a 12-bit id, then the code.
    dorvPackU16(1, DorvBuffer(bytes), 0, &id, 12);
    dorvPackU8(1, DorvBuffer(bytes), 12, &code, 4);
    sdm_lookup_id key{};
    EXPECT_EQ(vupdPackObjectKey(0, DorvBuffer(bytes), 0, &key), 16);
    EXPECT_EQ(key.x, c.x16);
    EXPECT_EQ(key.y, c.y16);
    EXPECT_EQ(key.id, 17);
  }
  // Unit ids 912 to 1166 travel as id - 911, which fills 1 to 255 of a byte; 0 stands for no unit,
  // and ids just outside the range become 0 as well.
  struct Unit {
    uint16_t id;
    uint8_t wire;
  } units[] = {{0, 0}, {912, 1}, {1166, 255}, {911, 0}, {1167, 0}};
  for (const Unit& u : units) {
    uint16_t id = u.id;
    // Starts as a value that none of the cases expects, so an untouched byte can't pass for a 0.
    uint8_t wire = 0xEE;
    ASSERT_EQ(hcPackUnitId(1, DorvBuffer(bytes), 0, &id), 8);
    dorvPackU8(0, DorvBuffer(bytes), 0, &wire, 8);
    EXPECT_EQ(wire, u.wire) << u.id;
  }
}

TEST(PosCodecStratHits, ListRoundTripAndHostileCount)
{
  VUPD_STRAT_HITS hits;
  hits.count = 2;
  hits.hits[0] = {32, -16, 9, 0, 2100000000};
  hits.hits[1] = {0, 0, 0, 0, -5};
  uint8_t bytes[64] = {};
  const int bits = vupdPackStratHits(1, DorvBuffer(bytes), 0, &hits);
  // An 8-bit count, then 80 bits for the first hit and 48 for the second: a hit whose key is all
  // zero leaves out 32 bits.
  EXPECT_EQ(bits, 8 + (16 + 32 + 32) + (16 + 32));
  VUPD_STRAT_HITS back;
  ASSERT_EQ(vupdPackStratHits(0, DorvBuffer(bytes), 0, &back), bits);
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(back.hits[0].scy16, -16);
  EXPECT_EQ(back.hits[0].amount, 2100000000);
  EXPECT_EQ(back.hits[1].amount, -5);

  // The first byte is the count. 17 is refused as such, although the buffer still has bytes behind
  // it.
  uint8_t hostile[64] = {17};
  EXPECT_EQ(vupdPackStratHits(0, DorvBuffer(hostile), 0, &back), -22);
}

}  // namespace
