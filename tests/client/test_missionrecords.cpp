// Mission, brigade, poll and text records: wire lengths, round trips and hostile inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/missionrecords.h"
#include "dorv/names.h"
#include "support/action_stream.h"
#include "support/loophost.h"

namespace {

// The record grows in optional steps: without a rank it ends at 72 bits, a rank adds the 16-bit
// vehicle and a 1-bit position flag (89 bits), and a position adds 63 more (152). The expected
// sums pin the wire layout, so a changed field width shows here.
TEST(MissionRecords, MemberLengthsAndPositions)
{
  ActionStream s;
  MissionMember rankless;
  rankless.callsign = nameEncode("ab");
  EXPECT_EQ(s.pack(rankless), 72);  // the record ends after the rank

  MissionMember unplaced;
  unplaced.rank = 3;
  unplaced.vehicle = WEAPON_SPEC{1, 2, 3, 4};
  EXPECT_EQ(s.pack(unplaced), 72 + 16 + 1);  // a 0 position flag
  MissionMember back(s.rewind());
  EXPECT_GE(s.action.position, 0);
  EXPECT_EQ(back.first, MissionMember::kNoPosition);
  EXPECT_EQ(back.second, MissionMember::kNoPosition);
  EXPECT_FALSE(back.spawned());

  MissionMember placed = unplaced;
  placed.first = -123456;
  placed.second = 654321;
  EXPECT_EQ(s.pack(placed), 72 + 16 + 1 + 31 + 32);
  MissionMember there(s.rewind());
  EXPECT_EQ(there.first, -123456);
  EXPECT_EQ(there.second, 654321);
  EXPECT_TRUE(there.spawned());
  EXPECT_EQ(there.vehicle, placed.vehicle);

  // Truncated: the unpacking constructor leaves the position negative.
  s.pack(placed);
  // Of the 152 bits packed, 100 are readable. The cut lies beyond the 89 bits of rank, vehicle and
  // flag, so it falls inside the coordinates.
  MissionMember cut(s.rewind(100));
  EXPECT_LT(s.action.position, 0);
}

TEST(MissionRecords, WaypointNameAndAge)
{
  // A hand-driven clock keeps the seconds still between packing and comparing, which the exact
  // time checks need. It is installed through static calls, so the test takes it out again at its
  // end.
  qx3test::ManualClock::install(5000000);
  dorvClockUpdate();
  ActionStream s;
  // Bit 63 is set on purpose: it is cut off on the wire, while the lower part, 64 + 65 * 16384 =
  // 1065024, must arrive unchanged.
  const uint64_t glyphName = (uint64_t(1) << 63) | 64 | (uint64_t(65) << 14);
  // A time argument of 0 makes the constructor stamp the current clock second. The coordinates are
  // the two ends of a signed 24-bit range.
  Waypoint w(1, glyphName, nameEncode("Cd"), 2, 7, -8388608, 8388607, 0, "north");
  EXPECT_EQ(w.time, dorvClockSeconds());
  EXPECT_EQ(w.present, 1);
  const int bits = s.pack(w);
  // 252 bits in all; the last 48 are the label's 8-bit length and its five characters, sent
  // without a terminator.
  EXPECT_EQ(bits, 60 + 64 + 8 + 8 + 24 + 24 + 16 + 8 + 5 * 8);
  qx3test::ManualClock::advance(30000);

  Waypoint back;
  ASSERT_EQ(s.unpack(back), bits);
  EXPECT_EQ(back.firstName, glyphName & ((uint64_t(1) << 60) - 1));  // bits 60-63 do not travel
  EXPECT_EQ(back.x, -8388608);
  EXPECT_EQ(back.y, 8388607);
  EXPECT_STREQ(back.label, "north");
  EXPECT_EQ(back.time, dorvClockSeconds());  // it left with age 0
  qx3test::ManualClock::remove();
}

// What travels is the waypoint's age, not its time: the receiver subtracts the 30 seconds from its
// own clock.
TEST(MissionRecords, WaypointAgeIsKeptAcrossTheWire)
{
  qx3test::ManualClock::install(9000000);
  dorvClockUpdate();
  // Sent 30 seconds after its time: it arrives 30 seconds before the receiver's clock.
  Waypoint w(0, 0, 0, 0, 0, 0, 0, dorvClockSeconds() - 30, "");
  ActionStream s;
  const int bits = s.pack(w);
  Waypoint back;
  ASSERT_EQ(s.unpack(back), bits);
  EXPECT_EQ(back.time, dorvClockSeconds() - 30);
  qx3test::ManualClock::remove();
}

TEST(MissionRecords, HostileLabelAndChoiceLengthsAreRefused)
{
  ActionStream s;
  Waypoint w(0, 0, 0, 0, 0, 0, 0, 1, "x");
  const int labelAt = s.pack(w) - 8 - 8;  // the label's length field
  uint8_t length = 129;
  dorvPackU8(1, s.action.buffer, labelAt, &length, 8);
  Waypoint back;
  EXPECT_EQ(s.unpack(back), -22);

  OpinionPoll poll;
  poll.id = 3;
  poll.count = 2;
  poll.question = "Hold?";
  std::strcpy(poll.choices[0], "yes");
  std::strcpy(poll.choices[1], "no");
  const int bits = s.pack(poll);
  // The last choice, "no", takes an 8-bit length and two characters, so its length field starts 24
  // bits before the end. The first choice stays valid, so the refusal must come from the second.
  const int secondAt = bits - 8 - 2 * 8;
  // One more than the longest choice, which is 120 characters.
  length = 121;
  dorvPackU8(1, s.action.buffer, secondAt, &length, 8);
  OpinionPoll hostile;
  EXPECT_EQ(s.unpack(hostile), -22);
}

TEST(MissionRecords, PollCarriesAtMostEightChoices)
{
  OpinionPoll poll;
  poll.count = 10;
  poll.question = "Which?";
  for (int i = 0; i < 8; ++i)
    std::snprintf(poll.choices[i], sizeof poll.choices[i], "choice %d", i);
  std::memset(poll.choices[7], 'z', 120);  // a full 120-character choice keeps its terminator
  ActionStream s;
  const int bits = s.pack(poll);
  OpinionPoll back;
  ASSERT_EQ(s.unpack(back), bits);
  // The count comes back as sent, 10, although only eight choices exist. Code that loops up to
  // choiceCount() must expect a null from choice().
  EXPECT_EQ(back.choiceCount(), 10);
  EXPECT_STREQ(back.choice(0), "choice 0");
  EXPECT_EQ(std::strlen(back.choice(7)), 120u);
  EXPECT_EQ(back.choice(8), nullptr);
  EXPECT_STREQ(back.getQuestion(), "Which?");

  // With neither question nor choices set, the stored count of 3 is not reported.
  OpinionPoll empty;
  empty.count = 3;
  EXPECT_EQ(empty.choiceCount(), 0);
  EXPECT_EQ(empty.getQuestion(), nullptr);
}

TEST(MissionRecords, TextsBeyondTheirStorageAreRefused)
{
  ActionStream s;
  MOTD_REPLY motd;
  motd.message = std::string(800, 'm');
  const int bits = s.pack(motd);
  MOTD_REPLY back(s.rewind(bits));
  EXPECT_EQ(s.action.position, bits);
  EXPECT_EQ(back.message.size(), 800u);

  // A length of 801 written by hand behind the fixed fields.
  uint16_t tooLong = 801;
  s.rewind();
  // The length sits at bit 104. Only this field is overwritten; the 800 characters packed before
  // still follow it.
  dorvPackU16(1, s.action.buffer, 8 + 32 + 64, &tooLong, 16);
  MOTD_REPLY hostile(s.rewind());
  EXPECT_LT(s.action.position, 0);

  // The constructor shortens 1200 characters to 1000, whereas an overlong length read from the
  // wire is refused.
  EditString edit(1, 99, std::string(1200, 'e'));
  EXPECT_EQ(edit.text.size(), 1000u);
  s.pack(edit);
  EditString editBack(s.rewind());
  EXPECT_GT(s.action.position, 0);
  EXPECT_EQ(editBack.text.size(), 1000u);

  EditString flagged;
  flagged.flag = 1;
  flagged.text = "never sent";
  // A set flag ends the record at 80 bits, without even a length for the text.
  EXPECT_EQ(s.pack(flagged), 8 + 64 + 8);
  EditString flaggedBack(s.rewind());
  EXPECT_TRUE(flaggedBack.text.empty());
}

// Empty parts shrink the request: a zero name takes no bits of its own and a null object id takes
// 16 instead of 48. Setting name2 and origin therefore adds 64 + 32 bits, from 64 to 160.
TEST(MissionRecords, BrigadeControlLengths)
{
  ActionStream s;
  BrigadeControlRequest request;
  request.type = 5;
  request.brigade = 1000;
  EXPECT_EQ(s.pack(request), 6 + 2 + 5 + 3 + 16 + 16 + 16);  // two null object ids

  request.name2 = nameEncode("Fox");
  request.origin.id = 4;
  request.origin.x = -3;
  const int bits = s.pack(request);
  EXPECT_EQ(bits, 6 + 2 + 5 + 3 + 16 + 64 + 48 + 16);
  BrigadeControlRequest back;
  ASSERT_EQ(s.unpack(back), bits);
  EXPECT_EQ(back.name1, 0u);
  EXPECT_EQ(back.name2, request.name2);
  EXPECT_EQ(back.origin.x, -3);

  BrigadeControlNotice notice;
  notice.kind = 3;
  notice.value16a = 999;  // not carried behind kind 3
  notice.value16b = 7;
  const int noticeBits = s.pack(notice);
  EXPECT_EQ(noticeBits, 64 + 8 + 16 + 8);
  BrigadeControlNotice noticeBack(s.rewind());
  EXPECT_EQ(s.action.position, noticeBits);
  EXPECT_EQ(noticeBack.value16a, 0);
  EXPECT_EQ(noticeBack.value16b, 7);

  BrigadeControlList entry;
  entry.unit = 950;
  entry.value6 = 0;
  entry.officer = 123;
  // With value6 at 0 the entry stops at 16 bits and the officer is left out, so it reads back as
  // 0.
  EXPECT_EQ(s.pack(entry), 8 + 6 + 2);
  BrigadeControlList entryBack;
  ASSERT_EQ(s.unpack(entryBack), 16);
  EXPECT_EQ(entryBack.unit, 950);
  EXPECT_EQ(entryBack.officer, 0u);
}

TEST(MissionRecords, SmallRecordsRoundTrip)
{
  ActionStream s;
  MissionInvite invite{0xAABBCCDD, 15, 3, 0xFFFF, 1, 2, 1};
  const int bits = s.pack(invite);
  EXPECT_EQ(bits, 32 + 4 + 4 + 16 + 64 + 64 + 1);
  MissionInvite inviteBack;
  ASSERT_EQ(s.unpack(inviteBack), bits);
  EXPECT_EQ(inviteBack.value, 0xAABBCCDDu);
  EXPECT_EQ(inviteBack.flag, 1);

  // The amount lies outside the 32-bit range, so a narrowed field or a lost sign would show.
  STOJoules joules{42, -5000000000LL};
  ASSERT_EQ(s.pack(joules), 96);
  STOJoules joulesBack;
  ASSERT_EQ(s.unpack(joulesBack), 96);
  EXPECT_EQ(joulesBack.amount, -5000000000LL);

  OpinionChoice choice{77, 2};
  EXPECT_EQ(s.pack(choice), 40);

  // Truncated small records fail.
  s.pack(invite);
  // The invite was packed again because the choice had overwritten the stream. Of its 185 bits 100
  // are readable, which cuts into the first 64-bit field.
  EXPECT_LT(s.unpack(inviteBack, 100), 0);
}

}  // namespace
