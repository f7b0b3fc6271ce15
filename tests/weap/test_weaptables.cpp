// The weapon tables: per-country weapon files, the name index and the spawn lists.
#include <gtest/gtest.h>

#include <string>

#include "support/data_dir.h"
#include "weap/weap.h"

namespace {

using qx3test::DataDir;

// Two countries (UK allied, DE axis) and four classes; the per-country files come from the tests.
void writeBase(const DataDir& d) {
  d.write("w/weapCountry.csv",
          "section,c\n1,UK_,VORN_ENGLAND,ALLIED,1\n4,DE_,VORN_GERMANY,AXIS,1\n"
          "9,RU_,VORN_RUSSIA,SOMEONE,1\n");  // unknown side: disabled, its files are never read
  d.write("w/weapClasses.csv",
          "section,GV_\n2,TANK\nsection,SV_\n4,LAUNCH\nsection,IN_\n5,RIFLEMAN\nsection,AC_\n1,FIGHTER\n");
  d.write("w/RU_GV_weap.csv", "garbage that would fail\n");
  d.write("w/UK_IN_weap.csv", "section,RIFLEMAN\n3,UK_Rifleman,,0,0,ab,none,0,0,0,0\n");
}

const char kUkTanks[] =
    "section,TANK\n"
    "1,Warden_Mk1,T12,0,12,ab,none,25,800,3,4\n"
    "2,A_Very_Long_Tank_Name_Here,7,0,-3,ab,none,3,0,1,1\n";

TEST(WeaponTables, RecordsAndLookups) {
  DataDir d;
  writeBase(d);
  d.write("w/UK_GV_weap.csv", kUkTanks);
  d.write("w/DE_GV_weap.csv", "section,tank\n1,Panzer,x5,0,1,ab,none,1,2,3,4\n");
  ASSERT_EQ(weapLoadWeaponLists("w/"), 1);
  EXPECT_EQ(weapGetWeaponCount(), 4);

  const WEAPON_SPEC warden = weapCreateSpec(1, 2, 2, 1);
  WEAPON* w = weapFindWeapon(&warden);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->name, "Warden_Mk1");
  EXPECT_STREQ(w->keyName, "warden_mk1");
  EXPECT_EQ(w->codeNumber[0], 12);
  EXPECT_EQ(w->codeNumber[2], 12);
  EXPECT_EQ(w->column4Value, 12);
  EXPECT_EQ(w->column7Scaled, 2500);
  EXPECT_EQ(w->column7ScaledSquared, 6250000u);
  EXPECT_EQ(w->column8Value, 800);
  EXPECT_EQ(w->column8Squared, 640000u);
  EXPECT_EQ(w->column9Value, 3);
  EXPECT_EQ(w->column10Value, 4);

  // Names are cut to 16 characters and found by their lower-case key exactly as passed.
  WEAPON* longName = weapFindWeaponByName("a_very_long_tank");
  ASSERT_NE(longName, nullptr);
  EXPECT_STREQ(longName->name, "A_Very_Long_Tank");  // all 16 characters
  EXPECT_STREQ(longName->keyName, "a_very_long_tank");
  EXPECT_EQ(longName->codeNumber[0], 7);             // no lead character
  EXPECT_EQ(weapFindWeaponByName("Warden_Mk1"), nullptr);
  EXPECT_EQ(weapFindWeaponByName("warden_mk1"), w);
  EXPECT_EQ(weapFindWeaponByName(nullptr), nullptr);

  WEAPON* empty = weapGetWeaponByName("");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->spec.isNull());
  EXPECT_TRUE(weapGetWeaponByName(nullptr)->spec.isNull());
  EXPECT_TRUE(weapGetWeaponByName("nothing")->spec.isNull());

  EXPECT_EQ(weapSetVehicleTypeIndex("WARDEN_MK1", 7), warden);
  EXPECT_EQ(weapFindWeaponByVehicleType(7), w);
  EXPECT_TRUE(weapSetVehicleTypeIndex("nobody", 8).isNull());
  EXPECT_TRUE(weapSetVehicleTypeIndex(nullptr, 8).isNull());
  // A record no vehicle type named answers for no index; type 0 is a type like any other.
  EXPECT_EQ(weapFindWeaponByVehicleType(0), nullptr);
  EXPECT_EQ(weapFindWeaponByVehicleType(-1), nullptr);
  EXPECT_EQ(weapSetVehicleTypeIndex("panzer", 0), weapCreateSpec(4, 2, 2, 1));
  EXPECT_EQ(weapFindWeaponByVehicleType(0), weapFindWeaponByName("panzer"));
  EXPECT_EQ(weapFindWeaponByVehicleType(99), nullptr);

  EXPECT_EQ(weapSpecFromCountryCode("de_"), weapCreateSpec(4, 0, 0, 0));
  EXPECT_TRUE(weapSpecFromCountryCode("FR_").isNull());

  weapFreeWeaponLists();
  EXPECT_EQ(weapGetWeaponCount(), 0);
  EXPECT_EQ(weapFindWeapon(&warden), nullptr);
}

TEST(WeaponTables, SpawnLists) {
  DataDir d;
  writeBase(d);
  d.write("w/UK_GV_weap.csv", kUkTanks);
  d.write("w/UK_SV_weap.csv", "section,LAUNCH\n1,Motor_Launch,,0,0,ab,none,0,0,0,0\n");
  d.write("w/DE_GV_weap.csv", "section,TANK\n1,Panzer,,0,0,ab,none,0,0,0,0\n");
  d.write("w/UK_GV_spawn.csv", "section,TANK\nspawn,warden_mk1\nspawn,A_VERY_LONG_TANK\n");
  // Infantry points take every category; the GV file also takes the infantry.
  d.write("w/UK_IN_spawn.csv", "section,category\nspawn,Motor_Launch\nspawn,Warden_Mk1\nspawn,UK_Rifleman\n");
  d.write("w/DE_GV_spawn.csv", "section,TANK\nspawn,panzer\n");
  ASSERT_EQ(weapLoadWeaponLists("w/"), 1);

  WEAPON* list[8] = {};
  // The tank class's list holds both countries' tanks in identity order.
  ASSERT_EQ(weapGetSpawnList(2, list, 8), 3);
  EXPECT_EQ(list[0]->spec, weapCreateSpec(1, 2, 2, 1));
  EXPECT_EQ(list[1]->spec, weapCreateSpec(1, 2, 2, 2));
  EXPECT_EQ(list[2]->spec, weapCreateSpec(4, 2, 2, 1));
  EXPECT_EQ(weapGetSpawnList(4 * 256, list, 8), 3);
  EXPECT_EQ(weapGetSpawnList(4 * 256, nullptr, 0), 3);
  EXPECT_EQ(weapGetSpawnList(5, list, 8), 0);
}

// Each case: the UK files written beside the base tables, and whether the load succeeds.
TEST(WeaponTables, HostileFiles) {
  struct Case {
    const char* weapGV;
    const char* spawnName;
    const char* spawnText;
    int ok;
  } cases[] = {
      {kUkTanks, "UK_GV_spawn.csv", "section,TANK\nspawn,warden_mk1\n", 1},
      // Weapon files.
      {"section,TANK\n1,a,,0,0,ab,none,0,0,0,0\n1,b,,0,0,ab,none,0,0,0,0\n", nullptr, nullptr, 0},  // same type
      {"section,TANK\n1,Same,,0,0,ab,none,0,0,0,0\n2,SAME,,0,0,ab,none,0,0,0,0\n", nullptr, nullptr, 0},  // same name
      {"section,TANKS\n1,a,,0,0,ab,none,0,0,0,0\n", nullptr, nullptr, 0},                     // unknown class
      {"1,a,,0,0,ab,none,0,0,0,0\n", nullptr, nullptr, 0},                                     // outside a section
      {"section,TANK\n1,a,,0,x,ab,none,0,0,0,0\n", nullptr, nullptr, 0},                       // text in an integer column
      {"section,TANK\n1,a,LONG,0,0,ab,none,0,0,0,0\n", nullptr, nullptr, 0},                   // code too long
      {"section,TANK\n1,a,,0,0,ab,none,0,0\n", nullptr, nullptr, 0},                           // too few columns
      {"section,TANK\n-1,a,,0,0,ab,none,0,0,0,0\n", nullptr, nullptr, 1},                      // type 255
      {"section,TANK\nfoo,a\n", nullptr, nullptr, 0},                                          // unknown keyword
      // Spawn files.
      {kUkTanks, "UK_GV_spawn.csv", "section,TANK\nspawn,nobody\n", 0},
      {kUkTanks, "UK_GV_spawn.csv", "section,TANK\nspawn,warden_mk1\nspawn,Warden_Mk1\n", 0},  // twice
      {kUkTanks, "UK_GV_spawn.csv", "section,TANKS\nspawn,warden_mk1\n", 0},
      {kUkTanks, "UK_GV_spawn.csv", "spawn,warden_mk1\n", 0},                                 // no section
      {kUkTanks, "UK_GV_spawn.csv", "section,TANK\nspawn,panzer\n", 0},                       // other country
      {kUkTanks, "UK_SV_spawn.csv", "section,category\nspawn,uk_rifleman\n", 0},               // infantry at sea
      {kUkTanks, "UK_AC_spawn.csv", "section,category\nspawn,uk_rifleman\n", 1},
      {kUkTanks, "UK_SV_spawn.csv", "section,category\nspawn,warden_mk1\n", 1},                // GV goes anywhere
      {kUkTanks, "UK_GV_spawn.csv", "section,TANK\n3,warden_mk1\n", 0},                        // data line
  };
  for (const Case& c : cases) {
    DataDir d;
    writeBase(d);
    d.write("w/DE_GV_weap.csv", "section,TANK\n1,Panzer,,0,0,ab,none,0,0,0,0\n");
    d.write("w/UK_GV_weap.csv", c.weapGV);
    if (c.spawnName) d.write(std::string("w/") + c.spawnName, c.spawnText);
    EXPECT_EQ(weapLoadWeaponLists("w/"), c.ok) << c.weapGV << " / " << (c.spawnText ? c.spawnText : "");
  }
}

// The demo tables load, and every spawn list entry is a record of the country whose file names it.
TEST(WeaponTables, DemoTables) {
  qx3test::LooseDemoData demo;
  ASSERT_EQ(weapLoadWeaponLists("/th_trelk/weapon/"), 1);
  EXPECT_GT(weapGetWeaponCount(), 0);
  WEAPON* list[64] = {};
  const int n = weapGetSpawnList(4 * 256, list, 64);
  EXPECT_GT(n, 0);
  for (int i = 0; i < n && i < 64; ++i) EXPECT_EQ(weapFindWeapon(&list[i]->spec), list[i]);
}

}  // namespace
