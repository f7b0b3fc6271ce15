// The rank list file and the resupply settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "client/mapservice.h"
#include "pers/pers.h"

namespace {

// One in-memory file served through the file functions the loader takes.
std::string gFile;
// Read position in gFile. memOpen rewinds it and memRead moves it by the clamped count alone, so
// it stays at or below the file size and the unsigned subtraction there cannot wrap.
size_t gOffset = 0;
// Opens less closes. load() expects 0 after each load, failed ones included.
int gOpenHandles = 0;

// Any name but the one served gives -1 and counts no handle, which is how the missing-file case is
// made.
int memOpen(const char* name)
{
  if (std::strcmp(name, "ranklist.xml") != 0) return -1;
  gOffset = 0;
  ++gOpenHandles;
  return 7;
}
int memRead(int handle, void* buffer, int count)
{
  if (handle != 7 || count < 0) return -1;
  // A read near the end is cut short: with 10 bytes left, a request for 4096 returns 10, and the
  // next returns 0 as end of file.
  const size_t n = std::min(size_t(count), gFile.size() - gOffset);
  std::memcpy(buffer, gFile.data() + gOffset, n);
  gOffset += n;
  return int(n);
}
int memClose(int handle)
{
  if (handle == 7) --gOpenHandles;
  return 0;
}

// The text must be in place before the loader runs, because memOpen only rewinds. Returns the
// loader's own result.
int load(const std::string& text)
{
  gFile = text;
  const int result = persRankLoad("ranklist.xml", memOpen, memRead, memClose);
  EXPECT_EQ(gOpenHandles, 0) << "the file stays open";
  return result;
}

// The rank list outlives a single load and later loads add to it, so it is emptied on both sides
// of each test.
class RankList : public ::testing::Test {
 protected:
  void SetUp() override { persRankClear(); }
  void TearDown() override { persRankClear(); }
};

// Level 2 appears only on a note element, level 4 has an unknown type and level 5 has none, so
// each way to end with type -1 occurs once.
const char* const kList = R"(<?xml version="1.0" encoding="UTF-8"?>
<ranklist>
  <rank level="1" type="enlisted">
    <british><ground>Private</ground><air>Aircraftman</air></british>
    <german><ground>Schütze</ground><navy>Matrose</navy></german>
  </rank>
  <rank level="3" type="officer">
    <german><air>Leutnant</air></german>
    <italian><ground>skipped</ground></italian>
    <french><sky>skipped</sky><navy>Enseigne</navy></french>
  </rank>
  <note level="2" type="staff"/>
  <rank level="4" type="general"/>
  <rank level="5"/>
</ranklist>
)";

TEST_F(RankList, LevelsTypesAndNames) {
  ASSERT_EQ(load(kList), 0);
  // The count is the highest level, not the number of rank elements: four elements reach level 5.
  EXPECT_EQ(persRankCount(), 5);
  struct Case {
    int level;
    int type;
  } types[] = {{1, 0}, {2, -1}, {3, 1}, {4, -1}, {5, -1}};
  for (const Case& c : types) {
    ASSERT_NE(persRankGet(c.level), nullptr) << c.level;
    EXPECT_EQ(persRankGet(c.level)->type, c.type) << c.level;
  }
  // An unfilled slot inside the list is a record with level 0; null is kept for levels outside it.
  EXPECT_EQ(persRankGet(2)->level, 0);  // a slot no rank element filled
  EXPECT_EQ(persRankGet(3)->level, 3);

  // Without localised texts the list's own names are shown.
  struct Name {
    // As the list shows, british is country 1, french 3 and german 4; ground is branch 1, air 2
    // and navy 3. Whatever has no name gives an empty string, not null, even for a level, country
    // or branch out of range.
    int level, country, branch;
    const wchar_t* name;
  } names[] = {
      {1, 1, 1, L"Private"},    {1, 1, 2, L"Aircraftman"}, {1, 4, 1, L"Sch\u00fctze"},
      {1, 4, 3, L"Matrose"},    {3, 4, 2, L"Leutnant"},     {3, 3, 3, L"Enseigne"},
      {1, 2, 1, L""},           {1, 4, 2, L""},             {1, 0, 1, L""},
      {1, 5, 1, L""},           {1, 1, 0, L""},             {1, 1, 4, L""},
      {0, 1, 1, L""},           {6, 1, 1, L""},             {3, 1, 1, L""},
  };
  for (const Name& n : names)
    EXPECT_STREQ(persRankName(n.level, n.country, n.branch), n.name)
        << n.level << " " << n.country << " " << n.branch;
  // The narrow form holds one byte a character: ü is 0xfc here, though it takes two bytes in
  // UTF-8.
  EXPECT_STREQ(persRankNameNarrow(1, 4, 1), "Sch\xfctze");
}

TEST_F(RankList, OutOfRangeLevelsAreNull) {
  ASSERT_EQ(load(kList), 0);
  for (int level : {0, -1, 6, 1 << 30}) EXPECT_EQ(persRankGet(level), nullptr) << level;
}

// Only a text without a ranklist root fails. Once the root is found the result is 0, even if
// levels are skipped or the text breaks off.
TEST_F(RankList, BadFilesFailAndKeepWhatWasRead) {
  ASSERT_EQ(load(kList), 0);
  struct Case {
    const char* text;
    int result;
  } cases[] = {
      {"<ranks><rank level=\"9\"/></ranks>", -1},  // wrong root
      {"", -1},
      {"not xml at all", -1},
      {"<ranklist><rank level=\"0\"/><rank level=\"-3\"/><rank level=\"x\"/>"
       "<rank level=\"99999999999\"/></ranklist>", 0},  // levels without a slot are skipped
      {"<ranklist><rank level=\"2\" type=\"staff\"><british><navy>Cut", 0},  // recovered
  };
  for (const Case& c : cases) EXPECT_EQ(load(c.text), c.result) << c.text;
  // Still 5: level 9 under the wrong root was not taken.
  EXPECT_EQ(persRankCount(), 5);
  // Slot 2 was empty after the first load; the cut-off text filled it with staff, type 3.
  EXPECT_EQ(persRankGet(2)->type, 3);
  EXPECT_EQ(persRankGet(1)->type, 0);

  EXPECT_EQ(persRankLoad("missing.xml", memOpen, memRead, memClose), -1);
  EXPECT_EQ(persRankLoad(nullptr, memOpen, memRead, memClose), -1);
  EXPECT_EQ(persRankLoad("ranklist.xml", nullptr, memRead, memClose), -1);
}

TEST_F(RankList, DeclaredEncodingsAreConverted) {
  ASSERT_EQ(load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                 "<ranklist><rank level=\"1\"><british><ground>Caf\xe9</ground></british></rank></ranklist>"),
            0);
  // The parser converts declared encodings: the name arrives intact.
  EXPECT_STREQ(persRankName(1, 1, 1), L"Caf\u00e9");
}

class Resupply : public ::testing::Test {
 protected:
  void TearDown() override { ArenaDescription::Clear(); }
};

TEST_F(Resupply, DefaultsAndArenaSettings) {
  ArenaDescription::Clear();
  persLoadResupplySettings();
  const persResupplySettings& d = persGetResupplySettings();
  EXPECT_EQ(d.tick, 5000);
  // The air tick is set as a number of ticks and stored as their product in ms, here 100000000.
  EXPECT_EQ(d.airTick, 20000 * 5000);
  EXPECT_EQ(d.pause, 20000);
  // Radii are stored squared, so 10 gives 100; the air and sea defaults are 500 and 800.
  EXPECT_EQ(d.radiusSq, 100.0f);
  EXPECT_EQ(d.radiusAirSq, 250000.0f);
  EXPECT_EQ(d.radiusSeaSq, 640000.0f);
  EXPECT_EQ(persGetResupplyState(), PERS_RESUPPLY_NONE);

  ArenaDescription::Add("resupply_tick", "1000");
  ArenaDescription::Add("resupply_airtick", "3");
  ArenaDescription::Add("resupply_radius", "25");
  ArenaDescription::Add("resupply_radius_sea", "junk");
  persLoadResupplySettings();
  const persResupplySettings& s = persGetResupplySettings();
  EXPECT_EQ(s.tick, 1000);
  EXPECT_EQ(s.airTick, 3000);
  EXPECT_EQ(s.pause, 20000);
  EXPECT_EQ(s.radiusSq, 625.0f);
  EXPECT_EQ(s.radiusSeaSq, 0.0f);  // a text that is no number reads as 0
}

TEST_F(Resupply, OfflineNothingIsChecked) {
  persLoadResupplySettings();
  persResupplyCheck();
  EXPECT_EQ(persGetResupplyState(), PERS_RESUPPLY_NONE);
}

}  // namespace

namespace {

// Settings and rank files that would overflow or run past their tables are bounded.
TEST_F(Resupply, SettingsThatWouldOverflowAreBounded) {
  // In the first row 5000 * 100000000 is 500000000000, past the int range, so it stops at the
  // largest int. In the second the tick becomes 0 before it is multiplied, so the air tick is 0
  // too.
  const struct {
    const char* tick;
    const char* airTick;
    int expectedTick, expectedAir;
  } cases[] = {
      {"5000", "100000000", 5000, 2147483647},  // the product does not wrap
      {"-5", "20", 0, 0},                        // no negative ticks
      {"1000", "-3", 1000, 0},
  };
  for (const auto& c : cases) {
    ArenaDescription::Clear();
    ArenaDescription::Add("resupply_tick", c.tick);
    ArenaDescription::Add("resupply_airtick", c.airTick);
    persLoadResupplySettings();
    EXPECT_EQ(persGetResupplySettings().tick, c.expectedTick) << c.tick;
    EXPECT_EQ(persGetResupplySettings().airTick, c.expectedAir) << c.tick << " " << c.airTick;
  }
  ArenaDescription::Clear();
}

TEST_F(RankList, LevelsBeyondAThousandAreRefused) {
  load("<ranklist><rank level=\"1001\" type=\"0\"/><rank level=\"2\" type=\"1\"/></ranklist>");
  // The refused level neither grows the list nor stops the reading: level 2 after it is still
  // taken.
  EXPECT_EQ(persRankCount(), 2);
  EXPECT_EQ(persRankGet(1001), nullptr);
  ASSERT_NE(persRankGet(2), nullptr);
}

}  // namespace
