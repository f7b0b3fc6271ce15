// The weapon tables that world-list rows name: countries, classes and weapon identity texts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "parse/parse.h"
#include "support/data_dir.h"
#include "weap/weap.h"

namespace {

// Loads a small pair of weapon tables before each test. Every SetUp defines class 2 again, and a
// class defined twice is an error, so a load has to start from cleared classes.
class WeaponTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A row holds number, code, country name, side and an enabled flag. An unknown code or side
    // only disables its row, whereas an unknown country name fails the whole load, as
    // BadTablesFail shows.
    dir.write("weap/weapCountry.csv",
              "section,any name\n"
              "1,UK_,VORN_ENGLAND,ALLIED,1\n"
              "2,QQ_,VORN_USA,ALLIED,1\n"      // unknown code: disabled
              "4,DE_,vorn_germany,AXIS,1\n"
              "5,IT_,VORN_ITALY,NOBODY,1\n"   // unknown side: disabled
              "9,RU_,VORN_RUSSIA,ALLIED,0\n");
    dir.write("weap/weapClasses.csv",
              "section,GV_\n2,TANK\nsection,mn_\n6,AAA\nsection,IN_\n1,a\n");
    ASSERT_EQ(weapLoadWeaponLists("weap/"), 1);
  }
  qx3test::DataDir dir;
};

TEST_F(WeaponTablesTest, CountriesAndClasses) {
  EXPECT_EQ(weapCountries[1].codeIndex, parseCountryCode("UK_"));
  EXPECT_EQ(weapCountries[1].enabled, 1);
  EXPECT_EQ(weapCountries[1].side, 1);
  EXPECT_EQ(weapCountries[2].enabled, 0);
  EXPECT_EQ(weapCountries[4].enabled, 1);
  // The country name is recognised in any case but stored as the table spells it.
  EXPECT_STREQ(weapCountries[4].name, "vorn_germany");
  EXPECT_EQ(weapCountries[5].enabled, 0);
  EXPECT_EQ(weapCountries[9].enabled, 0);
  EXPECT_EQ(weapClasses[2].defined, 1);
  EXPECT_STREQ(weapClasses[2].name, "TANK");
  // A class's own spec has only the class part set; the category of its section is not included.
  EXPECT_EQ(weapClasses[2].spec, weapCreateSpec(0, 0, 2, 0));
  EXPECT_EQ(weapClasses[3].defined, 0);
}

// Country, category, class and type are resolved separately, and an unknown part becomes 0 while
// the others stay: US_GV_x.7 gives 0, 2, 0, 7. Case is ignored. A malformed text or a type such as
// -1 clears the whole spec, and 255 is still accepted as a type.
TEST_F(WeaponTablesTest, SpecFromString) {
  struct Case {
    const char* text;
    WEAPON_SPEC spec;
  } cases[] = {
      {"UK_GV_TANK.3", weapCreateSpec(1, 2, 2, 3)},
      {"de_mn_aaa.255", weapCreateSpec(4, 5, 6, 255)},
      {"US_GV_x.7", weapCreateSpec(0, 2, 0, 7)},  // no country has US_, no class x
      {"ZZ_GV_TANK.1", weapCreateSpec(0, 2, 2, 1)},  // unknown code: no country
      {"UK_GV_null.4", weapCreateSpec(1, 2, 0, 4)},
      {"_a.3", weapCreateSpec(0, 0, 1, 3)},
      {"x.300", weapCreateSpec(0, 0, 0, 0)},
      {"UK_GV_TANK.-1", weapCreateSpec(0, 0, 0, 0)},
      {"abc", weapCreateSpec(0, 0, 0, 0)},
      {"UK.GV_TANK", weapCreateSpec(0, 0, 0, 0)},  // the last '_' after the '.'
      {"", weapCreateSpec(0, 0, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(weapSpecFromString(c.text).key(), c.spec.key()) << c.text;
  EXPECT_TRUE(weapSpecFromString(nullptr).isNull());
}

TEST_F(WeaponTablesTest, BadTablesFail) {
  const char* classes[] = {
      "section,XX_\n1,a\n",            // section not a category
      "section,GV_\n0,a\n",            // index out of range
      "section,GV_\n32,a\n",
      "section,GV_\n3,a\n3,b\n",       // defined twice
      "3,a\n",                         // outside a section
  };
  // The country table from SetUp stays valid here, so each failure comes from the class file.
  // Indexes 0 and 32 are both refused.
  for (const char* c : classes) {
    dir.write("weap/weapClasses.csv", c);
    EXPECT_EQ(weapLoadWeaponLists("weap/"), 0) << c;
  }
  // A good class file is put back first, so that only the country name can fail the next load.
  dir.write("weap/weapClasses.csv", "section,GV_\n2,TANK\n");
  dir.write("weap/weapCountry.csv", "section,c\n1,UK_,VORN_NOWHERE,ALLIED,1\n");
  EXPECT_EQ(weapLoadWeaponLists("weap/"), 0);
  // Missing tables give 0 here; it is parseWorLoad that turns them into a program exit.
  EXPECT_EQ(weapLoadWeaponLists("missing/"), 0);
}

// Column lists of the per-country weapon files and spawn lines.
const PARSE_FIELDTYPE kWeaponColumns[] = {{1, 4}, {4, 32}, {4, 3}, {1, 4}, {1, 4}, {4, 2},
                                          {4, 32}, {1, 4}, {1, 4}, {1, 4}, {1, 4}};
const PARSE_FIELDTYPE kSpawnColumns[] = {{4, 32}};
// Rows seen by either handler since the last reset.
int g_rows = 0;
// The comma operator counts the row before checking it, so refused rows count too. More than 11
// fields refuse the row before its columns are looked at.
int weaponRow(int count, PARSE_FIELD* f) { return ++g_rows, count <= 11 && parseCheckFields(kWeaponColumns, f, 11); }
int spawnRow(int count, PARSE_FIELD* f) { return ++g_rows, parseCheckFields(kSpawnColumns, f, 1); }
// Not const, because weaponSection rewrites the first keyword at each section line.
PARSE_HANDLER g_weaponRows[] = {{"", weaponRow}, {"spawn", spawnRow}, {"", nullptr}};
// Makes the section's name, in lower case, the keyword that leads to weaponRow: after a section
// TANK, rows starting with tank are checked as weapon rows. Returns 0 for a name that is neither
// category nor a known class, so the class table must be loaded first.
int weaponSection(int count, PARSE_FIELD* f) {
  snprintf(g_weaponRows[0].keyword, sizeof g_weaponRows[0].keyword, "%s", f[0].text);
  for (char* c = g_weaponRows[0].keyword; *c; ++c) *c = static_cast<char>(tolower(*c));
  return strcmp(f[0].text, "category") == 0 || weapSpecFromClassName(f[0].text).wClass != 0;
}
const PARSE_HANDLER kWeaponSections[] = {{"section", weaponSection}, {"", nullptr}};

// Requires a weapon and a spawn file for every category of every enabled country, each name being
// built from the country code, the category name and the kind.
TEST(WeaponTablesDemo, EveryEnabledCountryHasWeaponAndSpawnFilesInTheirFormat) {
  qx3test::DataDir guard;  // restores the data prefix afterwards
  fileSetDataPrefix(qx3test::demoDataRoot().c_str());
  ASSERT_EQ(weapLoadWeaponLists("th_trelk/weapon/"), 1);
  int enabled = 0;
  for (int c = 1; c <= WEAP_MAX_COUNTRY; ++c) {
    if (!weapCountries[c].enabled) continue;
    ++enabled;
    for (int cat = 1; cat <= WEAP_MAX_CATEGORY; ++cat) {
      for (const char* kind : {"weap.csv", "spawn.csv"}) {
        const std::string name = std::string("th_trelk/weapon/") + parseCountryCodeText(weapCountries[c].codeIndex) +
                                 weapCategoryNames[cat] + kind;
        // Reset for each file, so that a file without rows is caught even if it parses.
        g_rows = 0;
        EXPECT_EQ(parseFile(name.c_str(), kWeaponSections, g_weaponRows), 1) << name;
        EXPECT_GT(g_rows, 0) << name;
      }
    }
  }
  // Keeps the test from passing with no country enabled and thus no file read.
  EXPECT_EQ(enabled, 2);
}

// Specs order by country first, so (1,5,5,5) comes before (2,0,0,0), and type breaks a tie. The
// country is kept in a byte: 257 is 256 + 1 and becomes 1.
TEST(WeaponSpec, SideAndOrder) {
  const int sides[] = {0, 1, 1, 1, 2, 2, 2, 1, 3, 1, 3};
  for (int c = 0; c <= 10; ++c) EXPECT_EQ(weapCreateSpec(c, 0, 0, 0).side(), sides[c]) << c;
  EXPECT_LT(weapCreateSpec(1, 5, 5, 5), weapCreateSpec(2, 0, 0, 0));
  EXPECT_LT(weapCreateSpec(1, 1, 1, 1), weapCreateSpec(1, 1, 1, 2));
  EXPECT_EQ(weapCreateSpec(257, 2, 3, 4), weapCreateSpec(1, 2, 3, 4));
  EXPECT_EQ(weapSideFromName("axis"), 2);
  EXPECT_EQ(weapSideFromName("NO_SIDE"), 0);
}

}  // namespace
