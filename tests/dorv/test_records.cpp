// Squad and who-list records: wire layouts, counted strings and the squad member map.
#include <gtest/gtest.h>

#include <string>

#include "dorv/names.h"
#include "dorv/records.h"
#include "support/action_stream.h"

namespace {

// Time returned by fakeMicros, in microseconds. Tests change it through setClockSeconds, which
// also makes the library take the new value.
uint64_t gMicros = 0;
uint64_t fakeMicros() { return gMicros; }

// The network clock at a given whole second.
void setClockSeconds(uint32_t seconds)
{
  // The cast comes before the multiplication because the product does not fit 32 bits: the
  // fixture's 1,728,000,000 seconds become 1.728e15 microseconds. The value must be set before
  // dorvClockUpdate reads the source.
  gMicros = uint64_t(seconds) * 1000000;
  dorvClockSetSource(fakeMicros);
  dorvClockUpdate();
}

class Records : public ::testing::Test {
 protected:
  // Day 20000 still fits 32 bits as seconds and leaves room to subtract the 10000 days used by the
  // squad day test.
  void SetUp() override { setClockSeconds(20000u * 86400); }
  // Takes the fake source out again so that later tests do not run on a frozen clock.
  void TearDown() override { dorvClockSetSource(nullptr); }
  ActionStream s;
};

TEST_F(Records, CountedStringLengthWidths)
{
  // The field's maximum, not the text, picks the length prefix: 1 to 255 use 8 bits, 256 to 65536
  // use 16, and 0 or anything larger uses 32. The one-letter text adds the other 8 bits.
  struct Case { uint32_t maximum; int lengthBits; };
  const Case cases[] = {{1, 8}, {40, 8}, {255, 8}, {256, 16}, {400, 16}, {65536, 16}, {0, 32}, {65537, 32}};
  for (const Case& c : cases) {
    std::string text = "a";
    EXPECT_EQ(packCountedString(1, DorvBuffer(s.bytes), 0, text, c.maximum), c.lengthBits + 8) << c.maximum;
  }
  std::string text = "x";
  // A negative bit position and a maximum of 0x80000000 are both refused with -22 instead of being
  // packed.
  EXPECT_EQ(packCountedString(1, DorvBuffer(s.bytes), -1, text, 40), -22);
  EXPECT_EQ(packCountedString(1, DorvBuffer(s.bytes), 0, text, 0x80000000u), -22);
}

TEST_F(Records, CountedStringCutsAndRefusesOverlongLengths)
{
  std::string fifty(50, 'n');
  int end = packCountedString(1, DorvBuffer(s.bytes), 0, fifty, 40);
  EXPECT_EQ(end, 8 + 40 * 8);
  std::string back;
  EXPECT_EQ(packCountedString(0, DorvBuffer(s.bytes), 0, back, 40), end);
  EXPECT_EQ(back, std::string(40, 'n'));

  // A received length of 41 for a field of at most 40.
  uint8_t length = 41;
  // Overwrites just the length prefix. The refused read must also empty the string, so "old" may
  // not survive in it.
  dorvPackU8(1, DorvBuffer(s.bytes), 0, &length, 8);
  back = "old";
  EXPECT_EQ(packCountedString(0, DorvBuffer(s.bytes), 0, back, 40), -92);
  EXPECT_TRUE(back.empty());

  // A 32-bit length beyond the message is refused before anything is reserved for it.
  uint32_t huge = 0xFFFFFFF0u;
  dorvPackU32(1, DorvBuffer(s.bytes), 0, &huge, 32);
  EXPECT_EQ(packCountedString(0, DorvBuffer(s.bytes), 0, back, 0), -92);
  // A length within the maximum but past the end of a short message.
  uint16_t longer = 300;
  dorvPackU16(1, DorvBuffer(s.bytes), 0, &longer, 16);
  // The buffer ends after the 16-bit prefix and 100 characters, so a length of 300 passes the
  // limit of 400 but not the end of the message.
  EXPECT_EQ(packCountedString(0, DorvBuffer(s.bytes, 16 + 100 * 8), 0, back, 400), -92);
}

TEST_F(Records, CountedStringOfSevenHundredBytesArrivesWhole)
{
  std::string text(700, '?');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = char('a' + i % 26);
  // Starting at bit 3 makes every character straddle two bytes, and the repeating alphabet would
  // expose a shifted or missing piece. The end is 3 + 16 + 5600 = 5619.
  int end = packCountedString(1, DorvBuffer(s.bytes), 3, text, 1000);
  EXPECT_EQ(end, 3 + 16 + 700 * 8);
  std::string back;
  EXPECT_EQ(packCountedString(0, DorvBuffer(s.bytes), 3, back, 1000), end);
  EXPECT_EQ(back, text);
}

TEST_F(Records, ChatWhoBitCounts)
{
  // The record grows with its contents. Squad membership adds 8 bits to the base of 69; when
  // online, a nonzero rank brings in the country, a nonzero country the branch, and a nonzero
  // branch the brigade. The sums in the table follow that chain.
  struct Case { const char* what; ChatWho who; int bits; };
  auto make = [](auto edit) { ChatWho w; w.handle = nameEncode("Ab-9"); edit(w); return w; };
  const Case cases[] = {
      {"offline", make([](ChatWho&) {}), 69},
      {"offline in a squad", make([](ChatWho& w) { w.insquad = 1; }), 77},
      {"online, rank 0", make([](ChatWho& w) { w.online = 1; }), 69 + 3 + 6},
      {"online, no country", make([](ChatWho& w) { w.online = 1; w.rank = 5; }), 69 + 3 + 6 + 4},
      {"no branch", make([](ChatWho& w) { w.online = 1; w.rank = 5; w.country = 2; }), 69 + 3 + 6 + 4 + 3},
      {"brigade without squad or extended",
       make([](ChatWho& w) { w.online = 1; w.rank = 5; w.country = 2; w.branch = 1; w.brigade = 7; }), 69 + 3 + 6 + 4 + 3 + 16},
      {"extended, not spawned",
       make([](ChatWho& w) { w.online = 1; w.extended = 1; w.rank = 5; w.country = 2; w.branch = 1; w.brigade = 7; w.missionid = 9; }),
       69 + 3 + 6 + 4 + 3 + 16 + 32 + 2},
      {"everything",
       make([](ChatWho& w) {
         w.online = w.insquad = w.extended = w.spawned = w.leader = w.recruiting = 1;
         w.squadrank = 3; w.rank = 5; w.country = 2; w.branch = 1; w.brigade = 7; w.missionid = 9;
         // The negative x checks that the sign survives the trip. This case adds up to 192 bits.
         w.nearestCP.id = 44; w.nearestCP.x = -32; w.nearestCP.y = 16;
       }),
       77 + 3 + 1 + 6 + 4 + 3 + 16 + 32 + 2 + 48},
  };
  for (const Case& c : cases) {
    ChatWho who = c.who;
    EXPECT_EQ(s.pack(who), c.bits) << c.what;
    ChatWho back;
    back.rank = 99;  // unpacking clears every field first
    EXPECT_EQ(s.unpack(back), c.bits) << c.what;
    EXPECT_EQ(back.handle, who.handle);
    EXPECT_EQ(back.online, who.online);
    EXPECT_EQ(back.rank, who.rank);
    EXPECT_EQ(back.brigade, who.brigade);
    EXPECT_EQ(back.missionid, who.missionid);
    EXPECT_EQ(back.nearestCP.id, who.nearestCP.id);
    EXPECT_EQ(back.nearestCP.x, who.nearestCP.x);
    EXPECT_EQ(back.nearestCP.y, who.nearestCP.y);
  }
}

TEST_F(Records, SquadDaysTravelCoarselyAfterNinety)
{
  const uint32_t now = dorvClockSeconds();
  struct Case { uint32_t daysAgo; uint8_t wire; uint32_t daysBack; };
  // Up to 89 days the wire byte is the day count. From 90 on it is 90 plus the number of whole
  // 30-day periods, capped at 255: 100 days give 90 + 3 = 93, read back as 3 * 30 = 90, and 10000
  // days hit the cap and return (255 - 90) * 30 = 4950.
  const Case cases[] = {{0, 0, 0}, {89, 89, 89}, {100, 93, 90}, {90, 93, 90}, {10000, 255, 4950}};
  for (const Case& c : cases) {
    ChatWho who;
    who.insquad = 1;
    who.joined = now - c.daysAgo * 86400;
    EXPECT_EQ(s.pack(who), 77);
    uint8_t wire = 0;
    // The day byte starts at bit 69, right after the part that a record without a squad also has.
    dorvPackU8(0, DorvBuffer(s.bytes), 69, &wire, 8);
    EXPECT_EQ(wire, c.wire) << c.daysAgo;
    ChatWho back(s.rewind());
    EXPECT_EQ(back.joined, now - c.daysBack * 86400) << c.daysAgo;
  }
  ChatWho future;
  future.insquad = 1;
  // A join time ahead of the clock counts as zero days, so it comes back as the current time.
  future.joined = now + 5000;
  s.pack(future);
  ChatWho back(s.rewind());
  EXPECT_EQ(back.joined, now);
}

TEST_F(Records, TruncatedChatWhoFailsWithoutReadingPastTheMessage)
{
  ChatWho who;
  who.online = 1;
  who.rank = 5;
  who.country = 2;
  int bits = s.pack(who);
  // The whole record takes 85 bits, so steps of 7 cut it in different fields and the last cut, 84,
  // is a single bit short.
  for (int cut = 0; cut < bits; cut += 7) {
    ChatWho back;
    EXPECT_LT(s.unpack(back, cut), 0) << cut;
  }
}

TEST_F(Records, SquadControlCreateKeepsFourMembers)
{
  SquadControl create;
  create.command = SquadControl::kCreate;
  create.name = nameEncode("Sq");
  create.text = "motto";
  for (const char* m : {"aa", "bb", "cc", "dd", "ee", "ff"})
    create.members.push_back(nameEncode(m));
  int bits = s.pack(create);
  // All six names are on the wire even though the reader keeps four. It must still step over the
  // other two, or its end position would not match this count.
  EXPECT_EQ(bits, 8 + 64 + 16 + 5 * 8 + 8 + 6 * 64);
  SquadControl back;
  // A leftover entry, to show that unpacking clears lists the message does not carry.
  back.others.push_back(1);
  EXPECT_EQ(s.unpack(back), bits);
  ASSERT_EQ(back.members.size(), 4u);
  EXPECT_EQ(back.members[3], nameEncode("dd"));
  EXPECT_TRUE(back.others.empty());
  EXPECT_EQ(back.text, "motto");
}

TEST_F(Records, SquadControlBodiesByCommand)
{
  struct Case { uint32_t command; int bits; };
  // The command alone selects the body. Most of the 72-bit cases' extra length is the 64-bit name,
  // 10 adds a byte and a counted text, 14 adds 40 bits, and the 8-bit cases, among them the
  // unlisted 200, carry the command only.
  const Case cases[] = {{2, 8}, {3, 72}, {6, 72}, {8, 72}, {9, 72}, {11, 72}, {13, 72}, {4, 8}, {5, 8}, {7, 8},
                        {10, 8 + 8 + 16 + 3 * 8}, {14, 8 + 8 + 32}, {200, 8}};
  for (const Case& c : cases) {
    SquadControl sc;
    sc.command = c.command;
    // Every case fills the same fields, so a body that packed a field its command does not use
    // would show up in the bit count.
    sc.name = 129;
    sc.text = "abc";
    sc.value8 = 3;
    sc.value32 = 0xDEADBEEF;
    EXPECT_EQ(s.pack(sc), c.bits) << c.command;
    SquadControl back;
    EXPECT_EQ(s.unpack(back), c.bits) << c.command;
    EXPECT_EQ(back.command, c.command);
  }
}

TEST_F(Records, SquadMsgBodyOnlyAboveCommandTwo)
{
  SquadMsg msg;
  msg.command = 2;
  EXPECT_EQ(s.pack(msg), 8 + 64);
  msg.who = 129;
  msg.value = 7;
  // With who and value set, the same command grows by eight bits.
  EXPECT_EQ(s.pack(msg), 8 + 64 + 8);

  SquadMsg full;
  // Assigns the Squad part only; the members that SquadMsg adds keep their defaults until they are
  // set below.
  static_cast<Squad&>(full) = Squad(77, nameEncode("Abc"), "The Squad");
  full.command = 3;
  full.description = "d";
  full.motd = std::string(500, 'm');  // cut to 400 on the wire
  full.timezone = -5;
  full.slogan = "go";
  int bits = s.pack(full);
  SquadMsg back;
  EXPECT_EQ(s.unpack(back), bits);
  EXPECT_EQ(back.id, 77u);
  EXPECT_EQ(back.name, "The Squad");
  EXPECT_EQ(back.motd.size(), 400u);
  EXPECT_EQ(back.timezone, -5);
  // The test never sets voting or rookiedays, so 1 and 7 are the defaults.
  EXPECT_EQ(back.voting, 1);
  EXPECT_EQ(back.rookiedays, 7u);
  EXPECT_EQ(back.shortname, "Abc");
  EXPECT_EQ(back.slogan, "go");
  EXPECT_EQ(back.value, 0);
}

TEST_F(Records, SquadControlResultNames)
{
  struct Case { uint8_t code; const char* name; };
  // Code 41 is the last one with a name; 42 and 255 check that larger codes give "unknown" instead
  // of reading on.
  const Case cases[] = {{0, "invalid"}, {1, "done"}, {13, "ranktolow"}, {29, "operationfailed"},
                        {41, "recruitergone"}, {42, "unknown"}, {255, "unknown"}};
  for (const Case& c : cases) {
    SquadControlResult r;
    r.result = c.code;
    EXPECT_STREQ(r.printResult(), c.name);
  }
  // The initialisers are result, command and name, which take 8 + 8 + 64 = 80 bits.
  SquadControlResult r{9, 3, 129};
  EXPECT_EQ(s.pack(r), 80);
  SquadControlResult back;
  EXPECT_EQ(s.unpack(back), 80);
  EXPECT_EQ(back.name, 129u);
  EXPECT_EQ(back.command, 3);
}

TEST_F(Records, RecruiterFromSquad)
{
  Squad squad(5, nameEncode("Sq"), std::string(60, 'q'));
  squad.language = 4;
  squad.slogan = "onward";
  Recruiter rec(nameEncode("boss"), &squad);
  EXPECT_EQ(rec.values[2], 4);
  EXPECT_EQ(rec.values[4], 1);
  // The 60-character squad name is already cut to 40 when the Recruiter is built, before packing.
  EXPECT_EQ(rec.name.size(), 40u);
  int bits = s.pack(rec);
  EXPECT_EQ(bits, 64 + 64 + 40 + 8 + 40 * 8 + 8 + 6 * 8 + 16);
  Recruiter back(s.rewind());
  EXPECT_EQ(back.recruiter, nameEncode("boss"));
  EXPECT_EQ(back.slogan, "onward");
}

TEST_F(Records, MemberMapIsKeyedByFoldedNames)
{
  ClientSquad squad(1, nameEncode("Sq"), "S");
  squad.GetMembers(true);
  // The flag is 0 before the first store, so the 1 below comes from chatWhoStore.
  EXPECT_EQ(squad.changed, 0);
  ChatWho me, other;
  me.handle = nameEncode("Me");
  me.missionid = 4;
  other.handle = nameEncode("OTHER");
  other.brigade = 12;
  chatWhoStore(squad, me);
  chatWhoStore(squad, other);
  EXPECT_EQ(squad.changed, 1);
  EXPECT_TRUE(squadHasMember(squad, nameEncode("other")));
  EXPECT_TRUE(squadHasMember(squad, nameEncode("ME")));
  // With a self name set, passing true leaves that member out of the search. "Me" is the only one
  // in mission 4, so the answer changes with the flag, while "OTHER" is still found in brigade 12.
  squadSetSelfName(nameEncode("me"));
  EXPECT_TRUE(squadHasMemberInMission(squad, 4, false));
  EXPECT_FALSE(squadHasMemberInMission(squad, 4, true));
  EXPECT_TRUE(squadHasMemberInBrigade(squad, 12, true));
  other.brigade = 13;
  chatWhoStore(squad, other);  // replaces the entry
  EXPECT_EQ(squad.GetMembers(true).size(), 2u);
  EXPECT_FALSE(squadHasMemberInBrigade(squad, 12, false));
  chatWhoRemove(squad, other);
  EXPECT_EQ(squad.changed, 1);
  EXPECT_FALSE(squadHasMember(squad, other.handle));
  ClientSquad copy(2, 0, "");
  chatWhoStoreAll(copy, squad.members);
  EXPECT_TRUE(squadHasMember(copy, me.handle));
  // The self name is kept outside the squad object, so it is reset for the tests that follow.
  squadSetSelfName(0);
}

// The server grows the member map one who entry at a time: past its bound new members are
// dropped (with a log line) while known ones are still updated.
TEST_F(Records, MemberMapIsBounded)
{
  ClientSquad squad(1, nameEncode("Sq"), "S");
  ChatWho who;
  for (size_t i = 0; i < ClientSquad::kMemberBound; ++i) {
    // The index makes each name distinct. With the leading m, it has to fit the ten characters of
    // a packed name, or the encoder returns 0 and entries would collide.
    who.handle = nameEncode(("m" + std::to_string(i)).c_str());
    chatWhoStore(squad, who);
  }
  ASSERT_EQ(squad.members.size(), ClientSquad::kMemberBound);
  who.handle = nameEncode("latecomer");
  chatWhoStore(squad, who);
  EXPECT_EQ(squad.members.size(), ClientSquad::kMemberBound);
  EXPECT_FALSE(squadHasMember(squad, who.handle));
  // m7 was stored by the loop, so this goes through the update path although the map is full.
  who.handle = nameEncode("m7");
  who.brigade = 99;
  chatWhoStore(squad, who);
  EXPECT_TRUE(squadHasMemberInBrigade(squad, 99, false)) << "a known member is still updated";
  ClientSquad copy(2, 0, "");
  // Copying a full map into an empty squad reaches the bound exactly, so no member may be dropped.
  chatWhoStoreAll(copy, squad.members);
  EXPECT_EQ(copy.members.size(), ClientSquad::kMemberBound);
}

TEST_F(Records, SendCommandNeedsAConnection)
{
  SquadControl sc;
  // Zero and a negative connection are both refused with -22.
  EXPECT_EQ(sc.sendJoin(0, 129), -22);
  EXPECT_EQ(sc.sendInteger(-1, 1, 2), -22);
}

}  // namespace
