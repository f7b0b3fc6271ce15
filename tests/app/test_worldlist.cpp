// World list reader: strategic rows collected from a small world list and from the demo data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/worldlist.h"
#include "ob/ob.h"
#include "support/data_dir.h"
#include "trn/trn.h"
#include "trn/trn_fixture.h"
#include "trn/trnint.h"
#include "weap/weap.h"

namespace {

// The first field of a country row is the number a weapon spec carries, so UK_ gives country 1 and
// DE_ gives country 4 in the checks below.
const char* kCountries =
    "section,countries\n"
    "1,UK_,VORN_ENGLAND,ALLIED,1\n"
    "4,DE_,VORN_GERMANY,AXIS,1\n";
// A section line names a category, and the rows under it give a class number and name. AAA is
// therefore class 6, and NOCLASS, used further down, is not defined at all.
const char* kClasses =
    "section,GV_\n"
    "2,TANK\n"
    "section,MN_\n"
    "6,AAA\n";

// Gives each test its own data directory holding the two weapon tables, which a world list load
// needs before it can resolve weapon texts. The parsed rows live outside the fixture and are
// reached through the parseWorFind functions, so the tests use distinct row names and compare
// counts as differences.
class WorldListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("th_trelk/weapon/weapCountry.csv", kCountries);
    dir.write("th_trelk/weapon/weapClasses.csv", kClasses);
  }
  // Writes the text over w.csv and returns the loader's result: 1 when the list was accepted, 0
  // when a row was refused.
  int load(const std::string& worldList) {
    dir.write("w.csv", worldList);
    return parseWorLoad("w.csv", trnWorldScriptCommands);
  }
  // A name that fills the whole array has no terminator, so the length must be bounded by the
  // array size.
  std::string name(const char (&n)[PARSE_WOR_NAME_SIZE]) { return std::string(n, strnlen(n, sizeof n)); }
  qx3test::DataDir dir;
};

// The bare section line before moveplayer closes depot_link. Without it the command would also be
// handed to the section's row reader, as the loadmodel case further down shows.
TEST_F(WorldListTest, RowsOfEverySection) {
  // Taken before the load, because rows from earlier loads may already be counted.
  const int cps = parseWorCpCount(), facilities = parseWorFacilityCount();
  const int buildings = parseWorBuildingCount(), links = parseWorDepotLinkCount();
  ASSERT_EQ(load("loadterrain,fixture\n"
                 "section,cp\n"
                 "define,models\\cp_one.flt,1.5,7,3\n"
                 "section,facility\n"
                 "define,models\\fac_one.flt,1,11,1,2,3,70000,255\n"
                 "section,building\n"
                 "define,models\\bunker_a.flt,1.0,20,bunker,5,10,15,40,1,2,UK_MN_AAA.3,300,9,-1\n"
                 "define,bld\\barn_x.flt,1.0,21,barn,1,2,3,4,0,0,NONE,0,0,0\n"
                 "section,depot_link\n"
                 "define,models\\link_one.flt,1,2,3,4\n"
                 "define,link_two.flt,5,6,7,8\n"
                 "section\n"
                 "moveplayer,1,2\n"),
            1);
  EXPECT_EQ(parseWorCpCount(), cps + 1);
  EXPECT_EQ(parseWorFacilityCount(), facilities + 1);
  EXPECT_EQ(parseWorBuildingCount(), buildings + 2);
  EXPECT_EQ(parseWorDepotLinkCount(), links + 2);

  const PARSE_WOR_CP* cp = parseWorFindCp("cp_one");
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->value, 3);

  const PARSE_WOR_FACILITY* fac = parseWorFindFacility("fac_one");
  ASSERT_NE(fac, nullptr);
  // The values start after the row's first two numbers: 1 and 11 are passed over, then 1, 2, 3 and
  // 70000 fill value[0] to value[3]. 70000 does not fit in 16 bits, so the field must be wider
  // than that.
  EXPECT_EQ(fac->value[0], 1);
  EXPECT_EQ(fac->value[3], 70000);
  EXPECT_EQ(fac->flag, 255);

  const PARSE_WOR_BUILDING* b = parseWorFindBuilding("bunker_a");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->value[0], 5);
  EXPECT_EQ(b->value[3], 40);
  EXPECT_EQ(b->byte8, 1);
  EXPECT_EQ(b->byte9, 2);
  // UK_MN_AAA.3 splits into country 1, category 5, class 6 and type 3.
  EXPECT_EQ(b->weapon, weapCreateSpec(1, 5, 6, 3));
  // 300 is 256 + 44, so 44 is stored and the row is still accepted. A cp value of 300 is refused
  // instead.
  EXPECT_EQ(b->byte11, 300 & 0xFF);  // a 32-bit field kept in a byte
  EXPECT_EQ(b->byte12, 9);
  EXPECT_EQ(b->value13, -1);

  const PARSE_WOR_BUILDING* barn = parseWorFindBuilding("barn_x");
  ASSERT_NE(barn, nullptr);
  // The text NONE is valid and gives the null spec, unlike a weapon text that cannot be resolved,
  // which refuses the row.
  EXPECT_TRUE(barn->weapon.isNull());

  // The terrain reads a building's threshold through its world service.
  EXPECT_EQ(trnBuildingValue("bunker_a"), 40);
  // An unknown building gives 0, so a caller cannot tell it from a building whose threshold is 0.
  EXPECT_EQ(trnBuildingValue("no_such_building"), 0);

  const PARSE_WOR_DEPOTLINK* shortLink = parseWorFindDepotLink("link_two");
  ASSERT_NE(shortLink, nullptr);  // five fields are enough; the missing integers are 0
  EXPECT_EQ(shortLink->value[0], 7);
  EXPECT_EQ(shortLink->value[1], 8);
  EXPECT_EQ(shortLink->value[2], 0);
  EXPECT_EQ(shortLink->value[3], 0);
}

// The directory is dropped first and then only the last extension, so a.b\dotted.name.flt becomes
// dotted.name.
TEST_F(WorldListTest, NamesAreBaseNamesCutTo32Characters) {
  const std::string longName = "abcdefghijklmnopqrstuvwxyz0123456789";  // 36 characters, no dot
  ASSERT_EQ(load("section,cp\n"
                 "define," + longName + ",1,1,1\n"
                 "define,a.b\\dotted.name.flt,1,1,2\n"
                 "define,plain,1,1,3\n"),
            1);
  // The lookup also stops at 32 characters: this text differs from the stored name only after that
  // point and still finds it.
  const PARSE_WOR_CP* cp = parseWorFindCp((longName.substr(0, 32) + "-differs-after").c_str());
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(name(cp->name), longName.substr(0, 32));
  EXPECT_EQ(std::memcmp(cp->name, longName.data(), 32), 0);  // all 32 used: no terminator
  ASSERT_NE(parseWorFindCp("dotted.name"), nullptr);
  EXPECT_EQ(parseWorFindCp("dotted.name")->value, 2);
  EXPECT_EQ(parseWorFindCp("plain")->value, 3);
  EXPECT_EQ(parseWorFindCp("PLAIN"), nullptr);  // names are compared with case
  EXPECT_EQ(parseWorFindCp("no_such_cp"), nullptr);
  EXPECT_EQ(parseWorFindCp(nullptr), nullptr);
}

// Each list holds a good row followed by a bad one. The load returns 0 at the bad row, but rows
// already stored are not rolled back, so a caller that sees 0 may still find part of the list.
TEST_F(WorldListTest, BadRowsStopTheLoadAndKeepEarlierRows) {
  struct Case {
    const char* rows;
    const char* kept;     // a row accepted before the bad one
    const char* refused;  // the bad row's name
  } cases[] = {
      {"section,cp\ndefine,cp_ok1,1,1,1\ndefine,cp_bad1,1,1,300\n", "cp_ok1", "cp_bad1"},  // over 1 byte
      {"section,cp\ndefine,cp_ok2,1,1,1\ndefine,cp_bad2,1,1\n", "cp_ok2", "cp_bad2"},      // missing integer
      {"section,cp\ndefine,cp_ok3,1,1,1\ndefine,cp_bad3,x,1,1\n", "cp_ok3", "cp_bad3"},    // character as number
      {"section,building\ndefine,b_ok4,1,1,k,1,1,1,1,1,1,NONE,1,1,1\n"
       "define,b_bad4,1,1,k,1,1,1,1,1,1,UK_MN_AAA,1,1,1\n",
       "b_ok4", "b_bad4"},                                                                     // weapon text without type
      {"section,building\ndefine,b_ok5,1,1,k,1,1,1,1,1,1,NONE,1,1,1\n"
       "define,b_bad5,1,1,k,1,1,1,1,1,1,UK_ZZ_AAA.1,1,1,1\n",
       "b_ok5", "b_bad5"},                                                                     // unknown category
      {"section,building\ndefine,b_ok6,1,1,k,1,1,1,1,1,1,NONE,1,1,1\n"
       "define,b_bad6,1,1,abcdefghijklmnopqrst,1,1,1,1,1,1,NONE,1,1,1\n",
       "b_ok6", "b_bad6"},                                                                     // 20-character kind
      {"section,cp\ndefine,cp_ok7,1,1,1\nloadmodel,x.flt\n", "cp_ok7", "x"},  // a command in a section reaches it too
  };
  // Names differ from case to case, so a row left by an earlier list cannot satisfy a later check.
  // Both tables are searched because the cases mix cp and building sections.
  for (const auto& c : cases) {
    EXPECT_EQ(load(c.rows), 0) << c.rows;
    EXPECT_TRUE(parseWorFindCp(c.kept) || parseWorFindBuilding(c.kept)) << c.kept;
    EXPECT_FALSE(parseWorFindCp(c.refused) || parseWorFindBuilding(c.refused)) << c.refused;
  }
}

TEST_F(WorldListTest, BuildingWithCountryOnlyWeaponTextIsAccepted) {
  // The category byte decides: a weapon text with a known category but an unknown class is kept.
  ASSERT_EQ(load("section,building\ndefine,b_cat,1,1,k,1,1,1,1,1,1,UK_GV_NOCLASS.2,1,1,1\n"), 1);
  ASSERT_NE(parseWorFindBuilding("b_cat"), nullptr);
  // GV_ gives category 2 and the unknown class becomes 0, while country 1 and type 2 are kept.
  // UK_ZZ_AAA.1 is refused above because its category is unknown.
  EXPECT_EQ(parseWorFindBuilding("b_cat")->weapon, weapCreateSpec(1, 2, 0, 2));
}

// Uses a second data directory without the weapon tables. The load ends the process with code 1
// instead of returning 0, so it has to run as a death test.
TEST_F(WorldListTest, MissingWeaponTablesStopTheProgram) {
  qx3test::DataDir empty;
  empty.write("w.csv", "section\n");
  EXPECT_EXIT(parseWorLoad("w.csv", trnWorldScriptCommands), ::testing::ExitedWithCode(1),
              "");
}

TEST(WorldListDemo, DemoWorldListLoads) {
  // The world list's lamp is made on the graphics layer: the list loads on a window's GL context.
  if (std::string why = trntest::openDrawingWindow(); !why.empty())
    GTEST_SKIP() << why;
  obLightInit();
  obDrawFree();
  ASSERT_EQ(obDrawInit(), 1);  // the ground's texture layers
  const std::string prefix = qx3test::demoDataRoot();
  // Copied into a string so that the old prefix survives the call that replaces it.
  const std::string oldPrefix = fileGetDataPrefix();
  const int oldMode = fileGetSourceMode();
  fileSetDataPrefix(prefix.c_str());
  fileSetSourceMode(FILE_SOURCE_LOOSE);
  const int buildings = parseWorBuildingCount();
  EXPECT_EQ(parseWorLoad("trelkWor.csv", trnWorldScriptCommands), 1);
  // Prefix and mode are restored before the checks, so an ASSERT that leaves the test early cannot
  // pass the demo settings on to later tests.
  fileSetDataPrefix(oldPrefix.c_str());
  fileSetSourceMode(oldMode);
  EXPECT_EQ(parseWorBuildingCount(), buildings + 7);
  ASSERT_NE(parseWorFindCp("cp_ashford"), nullptr);
  ASSERT_NE(parseWorFindFacility("fac_brecken_depot"), nullptr);
  ASSERT_NE(parseWorFindDepotLink("link_ashford_brecken"), nullptr);
  const PARSE_WOR_BUILDING* b = parseWorFindBuilding("bunker_b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->weapon.wCountry, 4);   // VORN_GERMANY
  EXPECT_EQ(b->weapon.wCategory, 5);  // MN_
  // The spec holds only a class number, which indexes weapClasses; checking the name keeps the
  // test independent of the numbering.
  EXPECT_STREQ(weapClasses[b->weapon.wClass].name, "GUN");
  // Both lookups must return the same record, not merely equal ones.
  EXPECT_EQ(parseFindBuilding("barn_a"), parseWorFindBuilding("barn_a"));
  // The drawing and light data go before the window, whose GL context they were made on.
  obDrawFree();
  obLightFree();
  ddpDestroyWnd();
}

}  // namespace
