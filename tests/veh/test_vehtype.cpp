// The vehicle type database: the index and its expansion, the type records, the per-type files,
// the look-ups, and hostile files, all read from small data folders written here.
#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <cstring>
#include <string>

#include "lua/gamehooks.h"
#include "support/data_dir.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "veh/vehtypedb.h"

namespace {

using qx3test::DataDir;

// A tank family file with two variants, its includes and a mass file, beside the index.
void writeTankFamily(const DataDir& d) {
  // Three elements become types 0, 1 and 2 in this order; "other" is not a vehicle and takes no
  // number. The first path uses backslashes and the second slashes, yet both must reach the same
  // family file. The first element's "air" and "from index" are there to be overridden, and its
  // include is there to win over the family's own state file.
  d.write("vehicles/vehicles.xml",
          "<vehicles>\n"
          " <vehicle id='tank_a' file='ground\\tank\\tank.xml' type='air' description='from index'>\n"
          "  <include file='index.state'/>\n"
          " </vehicle>\n"
          " <vehicle id='tank_b' file='ground/tank/tank.xml'/>\n"
          " <vehicle id='noid_ok' file='ground/missing/missing.xml' type='sea' shape='boat'/>\n"
          " <other id='ignored'/>\n"
          "</vehicles>\n");
  // Attributes apply in the order index, root, matching variants, so a later one wins. Includes go
  // the other way: the first state file named is kept. For tank_a that is index.state, and for
  // tank_b, whose index element has no include, it is tank.state from this root.
  d.write("vehicles/ground/tank/tank.xml",
          "<vehicle id='wrong' type='ground' shape='tankshape' icon='Tk' onlineonly='False'>\n"
          " <include file='tank.state'/>\n"
          " <include file='tank.hit.xml'/>\n"
          " <include file='/common/shared.turret'/>\n"
          " <include file='tank.mass.xml'/>\n"
          " <variant id='tank_a' description='variant one'>\n"
          "  <include file='variant.loadout'/>\n"
          "  <include><include file='tank.xsound'/><extra/></include>\n"
          " </variant>\n"
          " <variant id='tank_a' icon='Tk2'/>\n"
          " <variant id='tank_b' description='other variant' onlineonly='no'/>\n"
          " <unused/>\n"
          "</vehicle>\n");
  // The xy and yx attributes disagree on purpose (7 and 8), to show which of the two ends up in
  // the symmetric entries.
  d.write("vehicles/ground/tank/tank.mass.xml",
          "<masses><mass name='hull' mass='30000' volume='12' modelcmx='1' modelcmy='2' modelcmz='3'"
          " unitinertiaxx='4' unitinertiayy='5' unitinertiazz='6' unitinertiaxy='7' unitinertiayx='8'/></masses>");
  // The description text is found by the type's id in the family's folder. Only tank_a gets one,
  // so tank_b must end with an empty text.
  d.write("vehicles/ground/tank/tank_a.txt", "A tank.\nSecond line.");
}

// A negative index turns into a huge unsigned one, beyond any count. The look-up answers null past
// the end, so a caller must check the count before it dereferences the result.
const vehType* typeAt(int i) { return vehtypeGetByIndex(uint32_t(i)); }

// Loads the family written above and follows each field of the three types back to the source that
// set it: index element, family root, variant, mass file or text file.
TEST(VehicleTypes, ExpansionMergesFilesVariantsAndMasses) {
  DataDir d;
  writeTankFamily(d);
  ASSERT_EQ(vehLoadTypes(), 0);
  // This must stop the test on failure: the lines below dereference types 0 to 2 without a null
  // check.
  ASSERT_EQ(vehtypeGetCount(), 3);

  const vehType* a = typeAt(0);
  EXPECT_STREQ(a->Id, "tank_a");  // the file's "id" is never copied
  EXPECT_EQ(a->VehicleTypeNum, 0);
  EXPECT_EQ(a->Type, VEH_TYPE_GROUND);               // the file's root replaces the index's "air"
  EXPECT_STREQ(a->Description, "variant one");       // a matching variant replaces both
  EXPECT_STREQ(a->Icon, "Tk2");                       // two matching variants: both applied
  EXPECT_STREQ(a->Shape, "tankshape");
  EXPECT_EQ(a->OnlineOnly, 1);                        // "False" is not "false"
  EXPECT_STREQ(a->Directory, "ground/tank");
  EXPECT_STREQ(a->StateFile, "index.state");          // the index's include comes first
  EXPECT_STREQ(a->HitFile, "tank.hit");               // ".xml" dropped
  EXPECT_STREQ(a->TurretFile, "/common/shared.turret");  // kept as written
  EXPECT_STREQ(a->LoadoutFile, "variant.loadout");
  EXPECT_STREQ(a->XSoundFile, "tank.xsound");         // from the group inside the variant
  EXPECT_EQ(a->InfoText, "A tank.\nSecond line.");
  // The mass file is not kept as a name like the state or hit file; its records are merged into
  // the type. Axes x, y and z become indices 0, 1 and 2, so modelcmz lands in ModelCm[2] and
  // unitinertiayy in UnitInertia[1][1].
  EXPECT_STREQ(a->Masses[0].Name, "hull");
  EXPECT_DOUBLE_EQ(a->Masses[0].Mass, 30000);
  EXPECT_DOUBLE_EQ(a->Masses[0].ModelCm[2], 3);
  EXPECT_DOUBLE_EQ(a->Masses[0].UnitInertia[1][1], 5);
  // xy then yx: the later one sets both symmetric entries.
  EXPECT_DOUBLE_EQ(a->Masses[0].UnitInertia[0][1], 8);
  EXPECT_DOUBLE_EQ(a->Masses[0].UnitInertia[1][0], 8);
  // An empty name marks the first unused mass record.
  EXPECT_EQ(a->Masses[1].Name[0], 0);

  const vehType* b = typeAt(1);
  EXPECT_STREQ(b->Description, "other variant");
  // The variant's "no" replaces the root's "False". The two read differently: "False" switches the
  // flag on, while "no" leaves it off.
  EXPECT_EQ(b->OnlineOnly, 0);
  EXPECT_STREQ(b->StateFile, "tank.state");
  EXPECT_EQ(b->LoadoutFile[0], 0);  // the other variant's include is not its own
  EXPECT_EQ(b->InfoText, "");

  // A missing family file leaves the index element as written.
  const vehType* c = typeAt(2);
  EXPECT_EQ(c->Type, VEH_TYPE_SEA);
  EXPECT_STREQ(c->Shape, "boat");
  // The folder comes from the path in the index, so it is filled in although no file exists there.
  EXPECT_STREQ(c->Directory, "ground/missing");
}

// Checks the ways to reach a type: by index, by id, by weapon identity and through the fields
// handed to scripts. They are compared by pointer, because each look-up must return the same
// record in the table and not a copy.
TEST(VehicleTypes, LookUps) {
  DataDir d;
  writeTankFamily(d);
  ASSERT_EQ(vehLoadTypes(), 0);
  const int count = vehtypeGetCount();
  // With three types the valid indices are 0 to 2. Minus one becomes 4294967295 and the count
  // itself is 3, so both lie past the end and give null.
  EXPECT_EQ(vehtypeGetByIndex(uint32_t(-1)), nullptr);
  EXPECT_EQ(vehtypeGetByIndex(uint32_t(count)), nullptr);
  EXPECT_EQ(vehTypeGetById("tank_b"), typeAt(1));
  EXPECT_EQ(vehTypeGetById("TANK_B"), nullptr);  // case-sensitive
  EXPECT_EQ(vehTypeGetById(nullptr), nullptr);
  // No weapon record knows these types: every one has the null identity, and the null identity
  // finds the first.
  EXPECT_TRUE(vehtypeGetWeaponSpec(1).isNull());
  EXPECT_TRUE(vehtypeGetWeaponSpec(-1).isNull());
  EXPECT_EQ(vehTypeGetBySpec(WEAPON_SPEC{}), typeAt(0));
  // An identity that is not null and belongs to no type finds nothing; it does not fall back to
  // the first type as the null identity does.
  EXPECT_EQ(vehTypeGetBySpec(weapCreateSpec(1, 2, 3, 4)), nullptr);
  EXPECT_EQ(vehTypeRequestWord(typeAt(1)), 1);

  vehTypeLuaFields f;
  // The fields are written through the pointer and the result tells whether there was a type to
  // read. Here onlineOnly is true because the family file says "False" with a capital.
  ASSERT_TRUE(vehTypeGetLuaFields(vehTypeGetById("tank_a"), &f));
  EXPECT_EQ(f.vehicleTypeNum, 0u);
  EXPECT_EQ(f.category, uint32_t(VEH_TYPE_GROUND));
  EXPECT_STREQ(f.id, "tank_a");
  EXPECT_TRUE(f.onlineOnly);
  EXPECT_FALSE(vehTypeGetLuaFields(nullptr, &f));
}

// One type in "t/" with the given element attributes and children, and its files.
void writeOneType(const DataDir& d, const std::string& element, const std::string& children = "") {
  // The attributes under test go into the index element, and the family file is an empty vehicle
  // element. With no root attributes or variants to override them, a test sees just what it passed
  // in.
  d.write("vehicles/vehicles.xml", "<vehicles><vehicle id='one' file='t/one.xml' " + element + ">" + children +
                                       "</vehicle></vehicles>");
  d.write("vehicles/t/one.xml", "<vehicle/>");
}

// Type words match exactly and by case: "float" is known, "floater" and "Ground" are not and leave
// the type at none. For onlineonly, "false" and "0" switch the flag off, while "yes" and even an
// empty value switch it on. The onlineonly rows name no type and so expect 0 there.
TEST(VehicleTypes, ElementAttributes) {
  struct Case {
    const char* attributes;
    int type, onlineOnly;
  };
  const Case cases[] = {
      {"type='float'", VEH_TYPE_FLOATER, 0}, {"type='floater'", VEH_TYPE_NONE, 0},
      {"type='person'", VEH_TYPE_PERSON, 0}, {"type='Ground'", VEH_TYPE_NONE, 0},
      {"onlineonly='false'", 0, 0},          {"onlineonly='0'", 0, 0},
      {"onlineonly='yes'", 0, 1},            {"onlineonly=''", 0, 1},
  };
  for (const Case& c : cases) {
    // Each case gets a folder of its own, so nothing written for one row can be read by the next.
    DataDir d;
    writeOneType(d, c.attributes);
    ASSERT_EQ(vehLoadTypes(), 0) << c.attributes;
    ASSERT_EQ(vehtypeGetCount(), 1);
    EXPECT_EQ(typeAt(0)->Type, c.type) << c.attributes;
    EXPECT_EQ(typeAt(0)->OnlineOnly, c.onlineOnly) << c.attributes;
  }
}

// A type holds 32 mass records. Of the 33 written here, m0 to m31 fill them and m32 is dropped.
TEST(VehicleTypes, MassesAreCappedAndRewritten) {
  DataDir d;
  std::string masses = "<masses>";
  for (int i = 0; i < 33; ++i) masses += "<mass name='m" + std::to_string(i) + "' mass='" + std::to_string(i) + "'/>";
  masses += "</masses><masses><mass name='again'/></masses>";
  writeOneType(d, "", masses);
  ASSERT_EQ(vehLoadTypes(), 0);
  const vehType* t = typeAt(0);
  EXPECT_STREQ(t->Masses[0].Name, "again");  // a second "masses" writes from the first record
  EXPECT_DOUBLE_EQ(t->Masses[0].Mass, 0);
  // The second list replaced record 0 only; the records it did not reach keep what the first list
  // gave them.
  EXPECT_STREQ(t->Masses[31].Name, "m31");
  EXPECT_DOUBLE_EQ(t->Masses[31].Mass, 31);
}

// ---- the per-type files ----------------------------------------------------------------------------

const vehType* loadWithFiles(const DataDir& d, const std::string& state, const std::string& hit,
                             const std::string& turret, const std::string& loadout, const std::string& sound) {
  // All five files are named in the index element and written even when a test passes an empty
  // string, so each parser also meets an empty file. The names share the stem "one" and differ
  // only in their extension, which decides the parser.
  writeOneType(d, "",
               "<include file='one.state'/><include file='one.hit'/><include file='one.turret'/>"
               "<include file='one.loadout'/><include file='one.xsound'/>");
  d.write("vehicles/t/one.state", state);
  d.write("vehicles/t/one.hit", hit);
  d.write("vehicles/t/one.turret", turret);
  d.write("vehicles/t/one.loadout", loadout);
  d.write("vehicles/t/one.xsound", sound);
  // Null stands for a failed load, so callers assert on the result before they read the type.
  return vehLoadTypes() == 0 ? typeAt(0) : nullptr;
}

// An entry needs its keyword, its name and whatever its kind requires. A line with an unknown
// effect word still makes an entry, with sub-kind 0, whereas a line without a name, a gear line
// without its number or an unknown keyword makes none. The numbers beside the lines are the
// indices the entries get, so a dropped line does not leave a gap.
TEST(VehicleTypeFiles, StateLines) {
  DataDir d;
  const vehType* t = loadWithFiles(d,
                                   "# comment\n"
                                   "dofstate 1 gearstate gear 1500\n"      // 0
                                   "dofstate 2 flaps flap 30\n"            // 1: one number
                                   "dofstate 1 canopy1 canopy 2 800\n"     // 2
                                   "dofstate 1 odd wiggle 4\n"             // 3: unknown word
                                   "dofstate 1\n"                          // no name: no entry
                                   "dofstate 1 nogear gear\n"              // no number: no entry
                                   "smokestate 1 exh1 exhaust_node exhaust 2\n"  // 4
                                   "smokestate 1 gly node glycolleak 2 3\n"      // 5
                                   "sound 1 eng enginesound 3\n"           // 6
                                   "sound 1 siren stukasiren\n"            // 7
                                   "effect 0 boom crashexplosion\n"        // 8
                                   "effect 0 boom2 crashexplosion \n"      // 9: a blank follows
                                   "effect 0 out crashejectriders\n"       // 10
                                   "visdamage turret1 debris1 turretobj 2.5 hullpart\n"  // 11
                                   "visdamage wheel3\n"                    // 12
                                   "visdamage wheel9 x y 1\n"              // 13
                                   "frobnicate 1 2 3\n",
                                   "", "", "", "");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->StateCount, 14);
  struct Case {
    int kind, sub, p1, p2, station;
    const char* name;
  };
  // One row per stored entry, in file order. The kind follows the keyword: 1 dofstate, 2
  // smokestate, 3 sound, 4 effect, 5 visdamage. In row 9 the trailing blank counts as part of the
  // word, so "crashexplosion " matches nothing and the sub-kind stays 0.
  const Case cases[] = {
      {1, VEH_SUB_GEAR, 1500, 0, 1, "gearstate"},     {1, VEH_SUB_FLAP, 30, 0, 2, "flaps"},
      {1, VEH_SUB_CANOPY, 2, 800, 1, "canopy1"},      {1, 0, 0, 0, 1, "odd"},
      {2, VEH_SUB_EXHAUST, 2, 0, 1, "exh1"},          {2, VEH_SUB_GLYCOLLEAK, 2, 3, 1, "gly"},
      {3, VEH_SUB_ENGINESOUND, 3, 0, 1, "eng"},       {3, VEH_SUB_DIVESIREN, 0, 0, 1, "siren"},
      {4, VEH_SUB_CRASHEXPLOSION, 0, 0, 0, "boom"},   {4, 0, 0, 0, 0, "boom2"},
      {4, VEH_SUB_CRASHEJECTRIDERS, 0, 0, 0, "out"},  {5, VEH_SUB_CRASHEXPLOSION, 0, 0, 0, "turret1"},
      {5, VEH_SUB_VISDAMAGE_PART, 1, 0, 0, "wheel3"}, {5, 0, 2, 0, 0, "wheel9"},
  };
  for (int i = 0; i < 14; ++i) {
    const VEHICLE_STATE& s = t->States[i];
    const Case& c = cases[i];
    EXPECT_EQ(s.Kind, c.kind) << i;
    EXPECT_EQ(s.SubKind, c.sub) << i;
    EXPECT_EQ(s.Param1, c.p1) << i;
    EXPECT_EQ(s.Param2, c.p2) << i;
    EXPECT_EQ(s.CrewStation, c.station) << i;
    EXPECT_STREQ(s.Name, c.name) << i;
  }
  // The extra names are not stored in the order written. A smokestate's node goes to Name2; a
  // visdamage line puts its second word in Name3, its third in Name2, then its number, and the
  // last word in Name4.
  EXPECT_STREQ(t->States[4].Name2, "exhaust_node");
  EXPECT_STREQ(t->States[11].Name3, "debris1");
  EXPECT_STREQ(t->States[11].Name2, "turretobj");
  EXPECT_DOUBLE_EQ(t->States[11].Number, 2.5);
  EXPECT_STREQ(t->States[11].Name4, "hullpart");
}

// The table holds 64 states, s0 to s63. The 65th line must be dropped without disturbing the last
// stored entry or pushing the count past the array.
TEST(VehicleTypeFiles, SixtyFiveStatesKeepSixtyFour) {
  DataDir d;
  std::string state;
  for (int i = 0; i < 65; ++i) state += "sound 1 s" + std::to_string(i) + " other\n";
  const vehType* t = loadWithFiles(d, state, "", "", "", "");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->StateCount, 64);
  EXPECT_STREQ(t->States[63].Name, "s63");
}

// Lines that begin with a dash are settings and the others are armour zones, as comma-separated
// fields. Sound numbers count from 1 in the file and from 0 in the array, so shraphitsound3 is
// entry 2.
TEST(VehicleTypeFiles, HitZonesAndSettings) {
  DataDir d;
  std::string hit =
      "-hitsound1 clang\n-shraphitsound3 ping\n-hitenergymaxvolume 250\n"
      "hull,80000,1.5,2.5,7,300\n"
      "turret,,60000,1,2,3,4\n"  // the empty field is skipped: armour moves up
      "x\n"                      // too short
      "track\n";
  // Three zones precede these, so z0 takes index 3 and z124 takes index 127, the last of the 128.
  // The lines z125 to z129 are dropped.
  for (int i = 0; i < 130; ++i) hit += "z" + std::to_string(i) + ",1\n";
  const vehType* t = loadWithFiles(d, "", hit, "", "", "");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->HitSounds[0], "clang");
  EXPECT_STREQ(t->ShrapHitSounds[2], "ping");
  EXPECT_FLOAT_EQ(t->HitEnergyMaxVolume, 250);
  EXPECT_EQ(t->ZoneCount, 128);
  EXPECT_STREQ(t->ZoneNames[0], "hull");
  // Armour is stored as a thousandth of the number in the file: 80000 becomes 80.
  EXPECT_FLOAT_EQ(t->ZoneArmor[0], 80);
  EXPECT_FLOAT_EQ(t->ZoneColumn3[0], 1.5f);
  EXPECT_FLOAT_EQ(t->ZoneColumn4[0], 2.5f);
  EXPECT_EQ(t->ZoneColumn5[0], 7);
  EXPECT_FLOAT_EQ(t->ZoneMinEnergy[0], 300);
  // With the empty field skipped, "turret,,60000,1,2,3,4" reads as 60000, 1, 2, 3, 4: armour 60,
  // then the three columns, then a minimum energy of 4.
  EXPECT_FLOAT_EQ(t->ZoneArmor[1], 60);
  EXPECT_FLOAT_EQ(t->ZoneMinEnergy[1], 4);
  EXPECT_STREQ(t->ZoneNames[2], "track");
  EXPECT_STREQ(t->ZoneNames[127], "z124");
}

// Settings belong to the latest "position" line, whose number counts from 1 and is stored from 0.
// Position 40 lies outside the table, so the hoist line after it must reach no position at all,
// not even the earlier position 3.
TEST(VehicleTypeFiles, TurretSections) {
  DataDir d;
  const vehType* t = loadWithFiles(d, "", "",
                                   "traverserate 9\n"  // before any position: ignored
                                   "multicrewpos 2 2\n"
                                   "multicrewpos 3 7\n"
                                   "multicrewpos 17 2\n"
                                   "position 1\n"
                                   "traverserate = 12.5\n"
                                   "elevationrate 4\n"
                                   "type 360turret\n"
                                   "neutral hatchclosed\n"
                                   "gunsightfile sight.txt\n"
                                   "gunsightblocked hatchopen\n"
                                   "instsightblocked bombbayopen\n"
                                   "turretelevate elev sound.wav\n"
                                   "position 3\n"
                                   "bombsight BRITMK9A\n"
                                   "type nonsense\n"
                                   "position 40\n"
                                   "hoistturret 5\n",
                                   "", "");
  ASSERT_NE(t, nullptr);
  // The equals sign in "traverserate = 12.5" is optional, as the elevation line without one shows.
  EXPECT_FLOAT_EQ(t->TraverseRate[0], 12.5f);
  EXPECT_FLOAT_EQ(t->ElevationRate[0], 4);
  EXPECT_EQ(t->TurretType[0], 1);
  EXPECT_EQ(t->NeutralState[0], 4);
  // The sight file is stored as a path from the data root, with the type's folder put in front and
  // backslashes throughout.
  EXPECT_STREQ(t->GunsightFile[0], "vehicles\\t\\sight.txt");
  EXPECT_EQ(t->GunsightBlocked[0], 3);
  EXPECT_EQ(t->InstSightBlocked[0], 0);
  // A sound keeps the whole rest of its line, blanks included, under its keyword.
  EXPECT_EQ(t->TurretSounds[0].at("turretelevate"), "elev sound.wav");
  // Entries are numbered from 1 in the order the sections appear: position 1 comes first and
  // position 3 second, so index 2 holds 2.
  EXPECT_EQ(t->PositionOrder[0], 1);
  EXPECT_EQ(t->PositionOrder[2], 2);
  EXPECT_EQ(t->BombSight, 1);
  EXPECT_EQ(t->BombSightPosition, 2);
  EXPECT_EQ(t->TurretType[2], 0);
  // Position 2 keeps its value 2, while the 7 given for position 3 is stored as 1.
  EXPECT_EQ(t->MultiCrew[1], 2);
  EXPECT_EQ(t->MultiCrew[2], 1);
  EXPECT_EQ(t->VehicleIsMultiCrew, 1);
  for (int p = 0; p < VEH_MAX_POSITIONS; ++p) EXPECT_EQ(t->HoistTurret[p], 0);
}

// Made-up addresses stand for weapon records. This test only compares them, and they must never be
// dereferenced.
weaponType* const kGun = reinterpret_cast<weaponType*>(0x1000);
weaponType* const kMg = reinterpret_cast<weaponType*>(0x2000);
// Takes the place of the real weapon look-up so that no weapon tables are needed. Null for an
// unlisted name is how the loadout parser learns that a weapon does not exist.
weaponType* findWeapon(const char* name) {
  if (!std::strcmp(name, "gun75")) return kGun;
  if (!std::strcmp(name, "mg34")) return kMg;
  return nullptr;
}

// Loadouts, mounts and sounds count from 1 in the files and from 0 in the arrays, so "loadout 2"
// with "mountnum 3" is Loadouts[1], mount 2. Lines that come before their section, or under a
// number out of range such as loadout 9, must change nothing.
TEST(VehicleTypeFiles, LoadoutsAndSounds) {
  DataDir d;
  vehSetWeaponTypeLookup(findWeapon);
  std::string loadout =
      "sound1 cannon\nsound9 nothing\n"
      "mountnum 1\nmountobject early\n"  // no loadout yet: ignored
      "loadout 2\nmountnum 3\nmountsound sound2\nmountobject turret_gun\n"
      "weapon gun75\nweaponobject barrel\nweapon nosuch\nweaponobject coax\n"
      "recoilnum 4\nrecoiltime 0.25\n"
      "weapon mg34\nweapon mg34\nweapon mg34\nweapon mg34\n"
      "loadout 9\nmountnum 1\nmountobject lost\n";
  std::string sound =
      "enginespeedstart 5\n"  // before the first range: ignored
      "engine idle\nengine3 third\nrollsound tracks\nhastreadsound 1\n"
      "newspeedrange 1\n"  // with a value: not a range line
      "newspeedrange\nenginespeedstart 100\nenginepitchend 1.5\n";
  for (int i = 0; i < 8; ++i) sound += "newspeedrange\n";
  sound += "enginespeedend 77\n";
  const vehType* t = loadWithFiles(d, "", "", "", loadout, sound);
  // The look-up is taken out before the assertion, so a failed load cannot leave it installed for
  // later tests.
  vehSetWeaponTypeLookup(nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->LoadoutSounds[0], "cannon");
  const VEHICLE_LOADOUT& l = t->Loadouts[1];
  // The mount name is still empty, so neither "early", written before any loadout, nor "lost",
  // written under loadout 9, has slipped into the first loadout.
  EXPECT_EQ(t->Loadouts[0].MountObject[0][0], 0);
  EXPECT_STREQ(l.MountObject[2], "turret_gun");
  EXPECT_EQ(l.MountSound[2], 2);
  EXPECT_EQ(l.Weapons[2][0], kGun);
  // Since "nosuch" is not counted as a weapon, the object line after it still applies to gun75 in
  // slot 0 and replaces "barrel" with "coax".
  EXPECT_STREQ(l.WeaponObject[2][0], "coax");  // the unknown weapon took no slot
  EXPECT_EQ(l.Weapons[2][1], kMg);
  EXPECT_EQ(l.Weapons[2][3], kMg);  // the fifth weapon line is ignored
  EXPECT_EQ(l.RecoilNum[2], 4);
  EXPECT_FLOAT_EQ(l.RecoilTime[2], 0.25f);

  EXPECT_STREQ(t->EngineSounds[0], "idle");
  EXPECT_STREQ(t->EngineSounds[2], "third");
  EXPECT_STREQ(t->RollSound, "tracks");
  EXPECT_EQ(t->HasTreadSound, 1);
  // The speed 5 came before any range and "newspeedrange 1" opens none, so the first real range is
  // the one that starts at 100.
  EXPECT_FLOAT_EQ(t->EngineSpeedStart[0], 100);
  EXPECT_FLOAT_EQ(t->EnginePitchEnd[0], 1.5f);
  // One range plus the eight added by the loop make nine, but only eight fit. The ninth line
  // leaves the last range, index 7, current, and the speed 77 goes there.
  EXPECT_FLOAT_EQ(t->EngineSpeedEnd[7], 77);  // nine ranges: the last stays 7
}

// ---- hostile input -----------------------------------------------------------------------------------

TEST(VehicleTypes, HostileFiles) {
  // Longer than the fixed name fields it is copied into, so it has to be cut to fit.
  const std::string longName(300, 'n');
  std::string fan;
  // A file that includes itself ten times grows tenfold with each level, so a limit on depth alone
  // would still allow an enormous number of reads.
  for (int i = 0; i < 10; ++i) fan += "<include file='fan.mass.xml'/>";
  // An empty index, family or extra name means that file is not written at all. The result is what
  // the load returns, and the count is the number of types left afterwards.
  struct Case {
    const char* what;
    std::string index;
    std::string family;        // vehicles/t/one.xml
    std::string extraName, extra;
    int result, count;
    int firstType = -1;  // the first type's category, when checked
  };
  // Only an index that is missing, unreadable or too large fails the load; trouble in a family or
  // included file still leaves the type in place. The truncated index keeps the attributes read
  // before the cut, hence "ground". In the row with names that leave the folder, the outside file
  // exists and says "air", so a type of none proves it was not read. The oversized index is
  // well-formed, so its length alone must refuse it.
  const Case cases[] = {
      {"no index", "", "", "", "", -1, 0},
      {"empty index", "<vehicles/>", "", "", "", 0, 0},
      {"not xml", "\x01\x02garbage\xff", "", "", "", -1, 0},
      {"truncated index", "<vehicles><vehicle id='one' file='t/one.xml' type='ground'><incl", "<vehicle/>", "", "", 0, 1,
       VEH_TYPE_GROUND},
      {"truncated family", "<vehicles><vehicle id='one' file='t/one.xml'/></vehicles>", "<vehicle type='sea'><variant id='one' sh",
       "", "", 0, 1},
      {"long names", "<vehicles><vehicle id='" + longName + "' file='t/" + longName + "/x.xml' shape='" + longName +
                         "' description='" + longName + "'><include file='" + longName + ".state'/></vehicle></vehicles>",
       "", "", "", 0, 1},
      {"mass file includes itself",
       "<vehicles><vehicle id='one' file='t/one.xml'/></vehicles>", "<vehicle><include file='loop.mass.xml'/></vehicle>",
       "vehicles/t/loop.mass.xml", "<include><include file='loop.mass.xml'/></include>", 0, 1},
      {"mass file includes itself ten times over",
       "<vehicles><vehicle id='one' file='t/one.xml'/></vehicles>", "<vehicle><include file='fan.mass.xml'/></vehicle>",
       "vehicles/t/fan.mass.xml", "<include>" + fan + "<masses><mass name='m'/></masses></include>", 0, 1},
      {"missing includes", "<vehicles><vehicle id='one' file='t/one.xml'/></vehicles>",
       "<vehicle><include file='gone.state'/><include file='gone.mass.xml'/><include file='/gone/x.hit'/></vehicle>", "",
       "", 0, 1},
      {"vehicle file of another root", "<vehicles><vehicle id='one' file='t/one.xml' type='air'/></vehicles>",
       "<tank type='sea'/>", "", "", 0, 1, VEH_TYPE_AIR},
      {"file without folder", "<vehicles><vehicle id='one' file='one.xml'/></vehicles>", "", "vehicles/one.xml",
       "<vehicle type='air'><include file='one.state'/></vehicle>", 0, 1, VEH_TYPE_AIR},
      {"names that leave the folder",
       "<vehicles><vehicle id='../../secret' file='../outside/one.xml'/>"
       "<vehicle id='two' file='t/one.xml'><include file='..\\..\\x.state'/></vehicle></vehicles>",
       "<vehicle/>", "outside/one.xml", "<vehicle type='air'/>", 0, 2, VEH_TYPE_NONE},
      {"oversized index", "<vehicles>" + std::string(VEH_MAX_XML_BYTES, ' ') + "</vehicles>", "", "", "", -1, 0},
  };
  for (const Case& c : cases) {
    DataDir d;
    if (!c.index.empty()) d.write("vehicles/vehicles.xml", c.index);
    if (!c.family.empty()) d.write("vehicles/t/one.xml", c.family);
    if (!c.extraName.empty()) d.write(c.extraName, c.extra);
    EXPECT_EQ(vehLoadTypes(), c.result) << c.what;
    // The types of the case before must be gone after a failed load too: the oversized index
    // follows a case with two types and still expects 0.
    EXPECT_EQ(vehtypeGetCount(), c.count) << c.what;
    if (c.firstType >= 0 && vehtypeGetCount() > 0) {
      EXPECT_EQ(typeAt(0)->Type, c.firstType) << c.what;
    }
    // A length below the field's size shows that the terminator lies inside the field, even for
    // the 300-character names.
    for (int i = 0; i < vehtypeGetCount(); ++i) {
      const vehType* t = typeAt(i);
      EXPECT_LT(std::strlen(t->Id), sizeof t->Id) << c.what;
      EXPECT_LT(std::strlen(t->Directory), sizeof t->Directory) << c.what;
      EXPECT_LT(std::strlen(t->StateFile), sizeof t->StateFile) << c.what;
    }
  }
}

// A name may climb with ".." as long as it stays in the vehicle folder; one that leaves it, one
// from the root and one with a drive are refused.
TEST(VehicleTypes, NamesStayInTheVehicleFolder) {
  // Backslashes count as slashes, and "." and doubled slashes drop out. The climb is judged step
  // by step, not by where it ends: "vehicles/a/../../vehicles/one.xml" finishes inside the folder
  // but leaves it on the way, so it is refused. A bare "vehicles/.." is refused for the same
  // reason.
  const struct {
    const char* name;
    const char* path;  // null: refused
  } cases[] = {
      {"vehicles/air/spit/../shared/common.mass.xml", "vehicles/air/shared/common.mass.xml"},
      {"vehicles\\ground\\tank\\..\\..\\x.state", "vehicles/x.state"},
      {"vehicles/./t//one.xml", "vehicles/t/one.xml"},
      {"vehicles/t/one.xml/..", "vehicles/t"},
      {"vehicles/t/../../secret.txt", nullptr},
      {"vehicles/../outside/one.xml", nullptr},
      {"vehicles/a/../../vehicles/one.xml", nullptr},
      {"vehicles/..", nullptr},
      {"../vehicles/one.xml", nullptr},
      {"/etc/passwd", nullptr},
      {"\\vehicles\\one.xml", nullptr},
      {"C:/vehicles/one.xml", nullptr},
      {"vehicles/file:one.xml", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // Refilled for each row, so an accepted name must really write its own cleaned path and cannot
    // pass on the result of the row before.
    std::string path = "unchanged";
    EXPECT_EQ(vehStaysInFolder(c.name, &path), c.path != nullptr) << c.name;
    if (c.path) {
      EXPECT_EQ(path, c.path) << c.name;
    }
  }
  // An include that climbs within the folder is read: its masses reach the type.
  DataDir d;
  // The include is resolved from the folder of the file that names it: "../shared" from air/spit
  // gives air/shared.
  d.write("vehicles/vehicles.xml", "<vehicles><vehicle id='spit' file='air/spit/spit.xml'/></vehicles>");
  d.write("vehicles/air/spit/spit.xml", "<vehicle type='air'><include file='../shared/common.mass.xml'/></vehicle>");
  d.write("vehicles/air/shared/common.mass.xml", "<masses><mass name='wing' mass='300'/></masses>");
  ASSERT_EQ(vehLoadTypes(), 0);
  ASSERT_EQ(vehtypeGetCount(), 1);
  EXPECT_STREQ(typeAt(0)->Masses[0].Name, "wing");
  EXPECT_DOUBLE_EQ(typeAt(0)->Masses[0].Mass, 300);
}

// Gives the same text to all five parsers, so each one meets lines meant for the others as well as
// over-long and binary ones. Only the limits are checked, because what each parser makes of such
// lines does not matter here.
TEST(VehicleTypes, OverLongAndBinaryLinesInTypeFiles) {
  DataDir d;
  std::string junk(1000, 'x');
  junk += "\ndofstate 1 " + std::string(200, 'n') + " gear 5\n";
  // The length 10 is given because the text begins with a zero byte; without it the string would
  // end there and be empty.
  junk += std::string("\0\xff\x01 sound\n", 10);
  // The leading dash sends this line down the settings path of the hit file, with a word far
  // longer than any known one.
  junk += "-" + std::string(600, 'h') + "\n";
  const vehType* t = loadWithFiles(d, junk, junk, junk, junk, junk);
  ASSERT_NE(t, nullptr);
  EXPECT_LE(t->StateCount, VEH_MAX_STATES);
  EXPECT_LE(t->ZoneCount, VEH_MAX_ZONES);
  for (int i = 0; i < t->ZoneCount; ++i) EXPECT_LT(std::strlen(t->ZoneNames[i]), 32u);
  for (int i = 0; i < t->StateCount; ++i) EXPECT_LT(std::strlen(t->States[i].Name), 32u);
}

// Weapon records give the types their identities by name (first 16 characters, any case); a
// weapon line with huge numbers is stored, not a fault.
TEST(VehicleTypes, IdentitiesFromTheWeaponFiles) {
  // The weapon tables must be loaded before the types, because the types take their identities
  // while they load.
  DataDir d;
  d.write("w/weapCountry.csv", "section,c\n1,UK_,VORN_ENGLAND,ALLIED,1\n");
  d.write("w/weapClasses.csv", "section,GV_\n2,TANK\n");
  d.write("w/UK_GV_weap.csv",
          "section,TANK\n3,Long_Name_Tank_Mk_IV,T1,0,12,ab,none,2000000000,2000000000,3,4\n");
  ASSERT_EQ(weapLoadWeaponLists("w/"), 1);
  // Both names agree in their first 16 characters, "Long_Name_Tank_M", whatever their case, so the
  // type matches although one ends in IV and the other in V. "Other" matches no record and keeps
  // the null identity. No family file is written, as the index alone is enough here.
  d.write("vehicles/vehicles.xml",
          "<vehicles><vehicle id='LONG_NAME_TANK_MK_V' file='t/t.xml'/><vehicle id='Other' file='t/t.xml'/></vehicles>");
  ASSERT_EQ(vehLoadTypes(), 0);
  // Country 1 comes from the country table, class 2 from the TANK line and the final 3 from the
  // weapon's own line.
  EXPECT_EQ(vehtypeGetWeaponSpec(0), weapCreateSpec(1, 2, 2, 3));
  EXPECT_TRUE(vehtypeGetWeaponSpec(1).isNull());
  EXPECT_EQ(vehTypeGetBySpec(weapCreateSpec(1, 2, 2, 3)), typeAt(0));
}

// The demo data's database: the five demo types load, every one of them with its files.
TEST(VehicleTypes, DemoDatabase) {
  // The data prefix and source mode are global, so they are kept here and put back once the load
  // is done; otherwise later tests would read from the demo data.
  const std::string old = fileGetDataPrefix();
  const int oldMode = fileGetSourceMode();
  fileSetSourceMode(FILE_SOURCE_LOOSE);
  fileSetDataPrefix(qx3test::demoDataRoot().c_str());
  // The weapon tables come first: the types take their identities from them by name.
  ASSERT_EQ(weapLoadWeaponLists("/th_trelk/weapon/"), 1);
  // This does not stop the test on failure, so the two restoring lines below still run.
  EXPECT_EQ(vehLoadTypes(), 0);
  fileSetDataPrefix(old.c_str());
  fileSetSourceMode(oldMode);
  ASSERT_EQ(vehtypeGetCount(), 12);
  struct Case {
    const char* id;
    int country, category, cls, type;
  };
  // British 1, German 4; aircraft 1, ground 2, infantry 4, munitions 5; the demo's class numbers.
  const Case specs[] = {{"Warden_Mk1", 1, 2, 2, 1},  {"Lastwagen_1", 4, 2, 3, 1}, {"UK_Field_Gun", 1, 5, 7, 1},
                        {"Falke_A", 4, 1, 1, 1},     {"UK_Rifleman", 1, 4, 5, 1}};
  // Checks the round trip: the id gives the identity, the identity finds the same type again, and
  // the type's number gives the same identity. Two types sharing one identity would break the
  // middle step.
  for (const Case& c : specs) {
    vehType* t = vehTypeGetById(c.id);
    ASSERT_NE(t, nullptr) << c.id;
    EXPECT_EQ(t->WeaponSpec, weapCreateSpec(c.country, c.category, c.cls, c.type)) << c.id;
    EXPECT_EQ(vehTypeGetBySpec(t->WeaponSpec), t) << c.id;
    EXPECT_EQ(vehtypeGetWeaponSpec(t->VehicleTypeNum), t->WeaponSpec) << c.id;
  }
  int categories[VEH_MAXTYPE] = {};
  for (int i = 0; i < vehtypeGetCount(); ++i) {
    const vehType* t = typeAt(i);
    // Must stop the test on failure, since the category is used as an array index on the next
    // line.
    ASSERT_GT(t->Type, 0) << t->Id;
    ++categories[t->Type];
    EXPECT_FALSE(t->InfoText.empty()) << t->Id;
    EXPECT_GT(t->ZoneCount, 0) << t->Id;
    // Offline a type enters the world only through its weapon-table entry.
    WEAPON_SPEC spec = t->WeaponSpec;
    EXPECT_FALSE(spec.isNull()) << t->Id << " has no identity in the weapon tables";
    EXPECT_NE(weapFindWeapon(&spec), nullptr) << t->Id << " has no weapon-table entry";
  }
  // The demo data has to cover these four categories; without one of them, whatever relies on such
  // a type would have nothing to load.
  EXPECT_GT(categories[VEH_TYPE_GROUND], 0);
  EXPECT_GT(categories[VEH_TYPE_AIR], 0);
  EXPECT_GT(categories[VEH_TYPE_PERSON], 0);
  EXPECT_GT(categories[VEH_TYPE_SEA], 0);
}

}  // namespace
