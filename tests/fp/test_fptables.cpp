// Visible loadouts, the first-person animation names and the third-person data files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fp/fpdata.h"
#include "support/data_dir.h"

namespace {

using qx3test::DataDir;

// Exercises the loaders by writing small text and XML files into a DataDir, calling the loader,
// and reading the outcome through lookup functions or straight from global tables. Those globals
// outlive a single load, so the tests clear or preset entries they rely on, and reload changed
// files to show which values survive: loadouts and bone locations do, surface sounds and trooper
// parameters do not. The animation names need no file; a setup call fills them and has to come
// before the lookups. Misspelt, malformed and out-of-range input is mixed in with good input.
const std::string kLoadouts = "vehicles/ground/groundman/visloadouts.xml";

// One rich file is loaded first, then a smaller one and a broken one over it, so the later checks
// depend on what the first load left in the map.
TEST(InfantryVisLoadouts, AttributesWeaponsAndHostileShapes) {
  DataDir d;
  // Loading merges into this global map and does not empty it, so entries left from before could
  // satisfy the lookups below.
  fpFPSVisLoadouts.clear();
  d.write(kLoadouts,
          "<visloadouts>\n"
          " <group>\n"
          "  <visloadout id='UK_Para' arms='DEPARA' para='TRUE' atp='0.5'>\n"
          "   <weapon lastresort='true'>thompson</weapon>\n"
          "   <weapon aux='True'>alliedsatchel</weapon>\n"
          "   <weapon>axisknife</weapon>\n"
          "   <weapon></weapon>\n"
          "   <weapon>bazooka</weapon>\n"
          "  </visloadout>\n"
          " </group>\n"
          " <visloadout id='Self' arms='ukparaself' para='1'/>\n"
          " <visloadout id='Mortar' arms='frltmortar'/>\n"
          " <visloadout id='NoArms' arms='navy'><weapon>MP40</weapon></visloadout>\n"
          " <weapon>thompson</weapon>\n"  // outside any loadout: ignored
          " <visloadout id='Outer'><visloadout id='Inner'><weapon>luger</weapon></visloadout></visloadout>\n"
          " <visloadout id='Mortar' arms='deltmortar'/>\n"  // a later id wins
          " <visloadout><weapon>map</weapon></visloadout>\n"
          "</visloadouts>\n");
  ASSERT_TRUE(fpFPSLoadVisLoadouts());

  const fpFPSTrooperLoadout* para = fpFPSFindVisLoadout("UK_Para");
  ASSERT_NE(para, nullptr);
  // The file writes DEPARA here and ukparaself in lower case further on: names of arms match
  // whatever their case.
  EXPECT_EQ(para->arms, GERMAN_PARA_PACK);
  EXPECT_TRUE(para->para);
  EXPECT_FLOAT_EQ(para->atp, 0.5f);
  // Five weapon elements give five entries: the empty element and the unknown bazooka keep their
  // places, so positions still follow the file.
  ASSERT_EQ(para->weapons.size(), 5u);
  // -1 marks an entry whose text names no known weapon, which differs from NO_WEAPON, itself a
  // valid table index.
  const int weapons[] = {THOMPSON, SATCHEL, KNIFE_AXIS, -1, -1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(para->weapons[i].weapon, weapons[i]) << i;
  EXPECT_TRUE(para->weapons[0].lastresort);
  EXPECT_FALSE(para->weapons[0].aux);
  // Written 'True' in the file, so the flag is compared without regard to case.
  EXPECT_TRUE(para->weapons[1].aux);

  const fpFPSTrooperLoadout* self = fpFPSFindVisLoadout("Self");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->arms, BRITISH_PARA_PACK_SELF);
  EXPECT_FALSE(self->para);  // only "true" is true
  // The Self loadout gives no atp attribute; 1 is the default.
  EXPECT_EQ(self->atp, 1.0f);
  EXPECT_TRUE(self->weapons.empty());

  // Two loadouts share this id, first with frltmortar and then with deltmortar, and the second
  // replaces the first.
  EXPECT_EQ(fpFPSFindVisLoadout("Mortar")->arms, GERMAN_LTMORTAR);
  // An unknown arms name leaves -1 but does not discard the loadout; its weapon is still read, as
  // the next check shows.
  EXPECT_EQ(fpFPSFindVisLoadout("NoArms")->arms, -1);
  EXPECT_EQ(fpFPSFindVisLoadout("NoArms")->weapons.at(0).weapon, MP40);
  // With nested loadouts the weapon belongs to the innermost open one, so Inner gets the luger and
  // Outer stays empty.
  EXPECT_TRUE(fpFPSFindVisLoadout("Outer")->weapons.empty());
  ASSERT_NE(fpFPSFindVisLoadout("Inner"), nullptr);
  EXPECT_EQ(fpFPSFindVisLoadout("Inner")->weapons.size(), 1u);
  ASSERT_NE(fpFPSFindVisLoadout(""), nullptr);
  EXPECT_EQ(fpFPSFindVisLoadout("mortar"), nullptr);  // ids are case-sensitive
  EXPECT_EQ(fpFPSFindVisLoadout(nullptr), nullptr);

  // A reload with a file that lost loadouts keeps them; a broken file changes nothing.
  d.write(kLoadouts, "<visloadouts><visloadout id='Self' arms='frml'/></visloadouts>");
  ASSERT_TRUE(fpFPSLoadVisLoadouts());
  // The same id is overwritten in place, from ukparaself to frml, while UK_Para, absent from the
  // new file, is still found.
  EXPECT_EQ(fpFPSFindVisLoadout("Self")->arms, FRENCH_ML);
  EXPECT_NE(fpFPSFindVisLoadout("UK_Para"), nullptr);
  d.write(kLoadouts, "\x01\x02 not xml <<<");
  // The return value is not checked here; what matters is that Self still holds the arms from the
  // previous good load.
  fpFPSLoadVisLoadouts();
  EXPECT_EQ(fpFPSFindVisLoadout("Self")->arms, FRENCH_ML);
  // Leaves the shared map empty for whatever runs next.
  fpFPSVisLoadouts.clear();
}

// Puts each name through both lookups, since the two tables overlap: a mortar name is both an
// infantry kind and a weapon, while ukarmy is only a kind and bridgerepair only a weapon.
TEST(InfantryVisLoadouts, NameTables) {
  // The expected result of each lookup, with -1 for a name that table does not hold. The last row
  // has a trailing space and must fail, so names are not trimmed.
  struct {
    const char* name;
    int kind, weapon;
  } cases[] = {{"ukarmy", BRITISH_INFANTRY, -1}, {"FRLTMORTAR", FRENCH_LTMORTAR, LTMORTAR_FR},
               {"none", -1, NO_WEAPON},          {"DeltMortar", GERMAN_LTMORTAR, LTMORTAR_DE},
               {"bridgerepair", -1, BRIDGE_REPAIR}, {"", -1, -1}, {"ukarmy ", -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(fpFPSFindInfantryKind(c.name), c.kind) << c.name;
    EXPECT_EQ(fpFPSFindWeapon(c.name), c.weapon) << c.name;
  }
  EXPECT_EQ(fpFPSFindWeapon(nullptr), -1);
}

// Checks three levels: exact names for chosen weapon and state pairs, the fallback rules of the
// lookup functions, and the number of filled entries per weapon, which catches stray names the
// chosen pairs would miss.
TEST(InfantryAnimNames, TablesAndFallbacks) {
  fpFPSSetupAnimNames();
  // Weapons without first-person animations give "" everywhere.
  for (int w : {NO_WEAPON, BINOCS, MAP})
    for (int s = 0; s < NUM_WEAP_STATES; ++s) {
      // The arms names are read straight from the table; weapon and clip names go through
      // functions that can substitute a resting pose when the state has no animation.
      EXPECT_STREQ(fpFPSArmsAnimNames[w][s], "");
      // The third argument is the number of rounds in the clip; 5 keeps the empty-clip pose out of
      // the result.
      EXPECT_STREQ(fpFPSWeaponAnimFor(w, s, 5), "");
      EXPECT_STREQ(fpFPSClipAnimFor(w, s), "");
    }
  // One row per weapon and state. Some weapons borrow another's files, such as FM29 crawling with
  // the mp40 animation and KNIFE_ALLIED sprinting with the stigr one, so a folder name need not
  // match the weapon.
  struct {
    int weapon, state;
    const char *arms, *weapon_, *clip;
  } cases[] = {
      {THOMPSON, RELOAD, "FPS\\thompson\\animations\\reload\\armsmesh-britinf-reload(65)",
       "FPS\\thompson\\animations\\reload\\thompson-reload(65)", ""},
      {THOMPSON, CROUCH_FIRE, "FPS\\thompson\\animations\\fire\\crouch-thompson-fire(5)",
       "FPS\\thompson\\animations\\fire\\thompson-fire(3)", ""},
      {THOMPSON, SIT, "FPS\\thompson\\animations\\thompson-lowered(1)", "", ""},
      {THOMPSON, TROT, "FPS\\thompson\\animations\\thomp-stand(1)", "", ""},
      {THOMPSON, AIM_SMG, "FPS\\thompson\\animations\\thomp-stand-aim(1)", "", ""},
      {THOMPSON, CRAWL, "FPS\\thompson\\animations\\crawl-thompson(30)", "", ""},
      {THOMPSON, SPRINT, "FPS\\thompson\\animations\\sprint-thompson(15)", "", ""},
      {THOMPSON, RECYCLE, "", "", ""},
      {LEBEL, RELOAD, "FPS\\lebel\\animations\\reload\\armsmesh-lebel-reload(75)",
       "FPS\\lebel\\animations\\reload\\lebel-reload(75)", "FPS\\lebel\\animations\\reload\\lebel-clip-reload(75)"},
      {LEBEL, RECYCLE, "FPS\\lebel\\animations\\recycle\\armsmesh-lebel-recycle(60)",
       "FPS\\lebel\\animations\\recycle\\lebel-recycle(60)", "FPS\\lebel\\animations\\recycle\\lebel-clip-recycle(60)"},
      {BREN, DEPLOYING, "FPS\\bren\\animations\\deploy\\armsmesh-deploy", "FPS\\bren\\animations\\deploy\\gunmesh-deploy", ""},
      {BREN, UNDEPLOYING, "FPS\\bren\\animations\\deploy\\armsmesh-undeploy",
       "FPS\\bren\\animations\\deploy\\gunmesh-undeploy", ""},
      {BREN, DEPLOYED, "FPS\\bren\\animations\\deployed", "FPS\\bren\\animations\\gunmesh-deployed", ""},
      {FM29, CRAWL, "FPS\\mp40\\animations\\crawl-mp40(30)", "", ""},
      {RG_VB, DEPLOYING, "FPS\\vb\\animations\\armsmesh-vb-cupattach", "FPS\\vb\\animations\\gunmesh-vb-cupattach", ""},
      {RG_VB, UNDEPLOYING, "FPS\\vb\\animations\\armsmesh-vb-cupdetach", "FPS\\vb\\animations\\gunmesh-vb-cupdetach", ""},
      {LTMORTAR_UK, CREEP, "FPS\\ltmortar_uk\\animations\\armsNeutral", "", ""},
      {LTMORTAR_UK, DEPLOYED_FIRE, "FPS\\ltmortar_uk\\animations\\fire\\armsFire",
       "FPS\\ltmortar_uk\\animations\\fire\\weapFire", ""},
      {LEBEL, IDLE, "FPS\\lebel\\animations\\lebel-stand(1)", "FPS\\lebel\\gunbone-lebel",
       "FPS\\lebel\\lebel-gunbone-5roundstripperclip"},
      {SATCHEL_AX, IDLE, "FPS\\satchel\\animations\\satchel-stand(1)", "FPS\\satchel\\gunbone-satchel(1)", ""},
      {STIGR, STAND_FIRE, "FPS\\stigr\\animations\\fire\\armsmesh-stigr-fire(3)", "", ""},
      {KNIFE_ALLIED, SPRINT, "FPS\\stigr\\animations\\sprint-stigr(15)", "", ""},
  };
  for (const auto& c : cases) {
    // Adds the weapon and state numbers, such as "3/7", to a failure, because the compared strings
    // alone do not identify the row.
    SCOPED_TRACE(std::to_string(c.weapon) + "/" + std::to_string(c.state));
    EXPECT_STREQ(fpFPSArmsAnimNames[c.weapon][c.state], c.arms);
    EXPECT_STREQ(fpFPSWeaponAnimFor(c.weapon, c.state, 5), c.weapon_);
    EXPECT_STREQ(fpFPSClipAnimFor(c.weapon, c.state), c.clip);
  }
  // The Luger's empty pose shows only with an empty clip and no weapon animation.
  EXPECT_STREQ(fpFPSWeaponAnimFor(LUGER, IDLE, 0), "FPS\\luger\\animations\\fire\\luger-empty(1)");
  EXPECT_STREQ(fpFPSWeaponAnimFor(LUGER, IDLE, 3), "");
  // Firing has its own weapon animation, which takes precedence over the empty pose even with no
  // rounds left.
  EXPECT_STRNE(fpFPSWeaponAnimFor(LUGER, STAND_FIRE, 0), "FPS\\luger\\animations\\fire\\luger-empty(1)");
  // An index below zero or one past the end, for weapon or state, must give an empty name and not
  // read outside the tables.
  EXPECT_STREQ(fpFPSWeaponAnimFor(-1, 0, 0), "");
  EXPECT_STREQ(fpFPSWeaponAnimFor(LUGER, NUM_WEAP_STATES, 0), "");
  EXPECT_STREQ(fpFPSClipAnimFor(NUM_WEAPONS, 0), "");

  // Which entries are set, counted per family: no stray names, and a second fill is the same.
  auto count = [](const char* (&table)[NUM_WEAPONS][NUM_WEAP_STATES], int w) {
    // The reference to a full-size array lets one helper serve the three tables. It reads the
    // first character of each entry, so entries must be non-null; an unset one is an empty string.
    int n = 0;
    for (int s = 0; s < NUM_WEAP_STATES; ++s) n += table[w][s][0] != '\0';
    return n;
  };
  // These count table entries only, not poses supplied by the lookups. LEBEL has 2 clip names, for
  // RELOAD and RECYCLE, although its IDLE lookup also returns a clip pose.
  struct {
    int weapon, arms, weapon_, clip;
  } counts[] = {{THOMPSON, 14, 4, 0}, {SATCHEL, 10, 0, 0}, {KAR98K, 14, 2, 0}, {LEBEL, 14, 5, 2},
                {LEBELMLE, 16, 4, 0}, {LUGER, 15, 5, 0}, {WEBLEY, 17, 7, 0}, {MILLS36MK1, 13, 1, 0},
                {HGR39, 13, 0, 0}, {KNIFE_AXIS, 12, 0, 0}, {MG34, 18, 9, 0}, {RG_G30, 18, 5, 0},
                {RG_MILLS, 19, 5, 0}, {RG_VB, 20, 7, 0}, {PZB39, 15, 6, 0}, {LTMORTAR_DE, 14, 1, 0}};
  // Pass 0 counts the first fill and pass 1 the refill made at the end of pass 0, so a fill that
  // added entries would show in the second pass.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : counts) {
      EXPECT_EQ(count(fpFPSArmsAnimNames, c.weapon), c.arms) << c.weapon;
      EXPECT_EQ(count(fpFPSWeaponAnimNames, c.weapon), c.weapon_) << c.weapon;
      EXPECT_EQ(count(fpFPSClipAnimNames, c.weapon), c.clip) << c.weapon;
    }
    fpFPSSetupAnimNames();
  }
  // A fill puts back names changed since the last one.
  fpFPSArmsAnimNames[THOMPSON][RELOAD] = "changed";
  // IDLE has no clip animation of its own for the Lebel, so restoring this pose is observed
  // through the lookup below.
  fpFPSClipPoseNames[LEBEL] = "";
  fpFPSSetupAnimNames();
  EXPECT_STREQ(fpFPSArmsAnimNames[THOMPSON][RELOAD], "FPS\\thompson\\animations\\reload\\armsmesh-britinf-reload(65)");
  EXPECT_STREQ(fpFPSClipAnimFor(LEBEL, IDLE), "FPS\\lebel\\lebel-gunbone-5roundstripperclip");
}

const std::string kSurfaces = "vehicles/ground/groundman/surfaces/";

// One key can fill several slots, so the test checks the individual slots, then the total, and
// finally the lookups by pose, movement and surface.
TEST(InfantryThirdPerson, SurfaceFilesFillTheirGroups) {
  DataDir d;
  // Key case varies on purpose, and keys that should have no effect carry the values ignored.wav
  // or none.wav, so a wrongly accepted one can be recognised.
  d.write(kSurfaces + "surface_00.txt",
          "tpsTrotSound = trot.wav\n"
          "tpsTrotAimSound = trotaim.wav\n"
          "tpsCreepSoundHalfDistance = 12.5\n"
          "tpsCreepAimSoundMaxDistance = 40\n"
          "tpsSprintLeftStep = sl.wav\ntpsSprintRightStep = sr.wav\n"
          "tpsSprintAimSound = ignored.wav\n"
          "tpsCrawlAimSound = ignored.wav\n"
          "tpscrawlsound = crawl.wav\n"
          "FPSTROTSOUND = fpstrot.wav\n"
          "fpsSprintSound = fpssprint.wav\n"
          "fpsWalkSound = none.wav\n"
          "tpsTrotSoundX = none.wav\n");
  d.write(kSurfaces + "surface_09.txt", "tpsTrotSound = mud.wav\n");
  // Surface numbers run from 00 to 09, so this file must not be opened; the load reports 2, the
  // files read.
  d.write(kSurfaces + "surface_10.txt", "tpsTrotSound = never.wav\n");
  EXPECT_EQ(fpTPSLoadSurfaces(), 2);

  const fpTPSSurfaceSound& s = fpTPSSurfaceSounds[0];
  for (int i : {2, 4, 7}) EXPECT_STREQ(s.sound[i], "trot.wav") << i;
  for (int i : {3, 5}) EXPECT_STREQ(s.sound[i], "trotaim.wav") << i;
  for (int i : {16, 18, 21, 22}) EXPECT_EQ(s.soundHalfDistance[i], 12.5f) << i;
  // Plain and aim slots are set by separate keys: 17 is a creep aim slot, so it takes the maximum
  // distance of 40 but not the half distance of 12.5.
  EXPECT_EQ(s.soundHalfDistance[17], 0.0f);
  EXPECT_EQ(s.soundMaxDistance[17], 40.0f);
  for (int i : {6, 20}) {
    EXPECT_STREQ(s.stepSound[i][0], "sl.wav");
    EXPECT_STREQ(s.stepSound[i][1], "sr.wav");
    // Sprinting has a left and a right step in place of one sound, so tpsSprintAimSound leaves
    // these slots null.
    EXPECT_EQ(s.sound[i], nullptr);
  }
  for (int i : {30, 32, 36}) EXPECT_STREQ(s.sound[i], "crawl.wav");
  EXPECT_STREQ(s.fpsSounds[3], "fpstrot.wav");
  EXPECT_STREQ(s.fpsSounds[5], "fpssprint.wav");
  int set = 0;
  for (int i = 0; i < TPS_NUM_SOUND_SLOTS; ++i) set += s.sound[i] != nullptr;
  // 3 trot slots, 2 trot aim slots and 3 crawl slots make 8; a higher count would mean an ignored
  // key had landed somewhere.
  EXPECT_EQ(set, 8);

  float half = -1, max = -1;
  EXPECT_STREQ(fpTPSMoveSound(TPS_POSETYPE_STAND, TPS_MOVETYPE_FORWARD, 9, &half, &max), "mud.wav");
  // Surface 10 is one past the last and is not mapped back to a valid surface.
  EXPECT_EQ(fpTPSMoveSound(TPS_POSETYPE_STAND, TPS_MOVETYPE_FORWARD, 10, &half, &max), nullptr);
  EXPECT_EQ(fpTPSMoveSound(TPS_POSETYPE_STAND, TPS_MOVETYPE_FORWARD, -1, &half, &max), nullptr);
  EXPECT_EQ(fpTPSMoveSound(TPS_NUM_POSETYPES, 0, 0, &half, &max), nullptr);
  // Surface 42 still gives the step named in surface_00.txt, unlike the move sound above. The
  // fourth argument picks the foot, 0 for left and 1 for right, so 2 finds nothing.
  EXPECT_STREQ(fpTPSStepSound(TPS_POSETYPE_CROUCH, TPS_MOVETYPE_SPRINT, 42, 1, &half, &max), "sr.wav");
  EXPECT_EQ(fpTPSStepSound(TPS_POSETYPE_CROUCH, TPS_MOVETYPE_SPRINT, 0, 2, &half, &max), nullptr);

  // A reload clears what the files no longer say.
  d.write(kSurfaces + "surface_00.txt", "# empty\n");
  fpTPSLoadSurfaces();
  EXPECT_EQ(fpTPSSurfaceSounds[0].sound[2], nullptr);
}

TEST(InfantryThirdPerson, ParametersBoneLocationsAndDeathSounds) {
  DataDir d;
  const std::string params = "vehicles/ground/groundman/tpsData.txt";
  // Of the boneLoc lines, 38 4 and 3 2 are good pairs; 5 5 has a location beyond the accepted
  // range, -1 has no place in the table and 7 lacks its second number.
  d.write(params,
          "toProneInTime = 0.25\nTOSTANDWEIGHT = 0.75\nwaterSound = swim.wav\nwaterSoundMaxDistance = 60\n"
          "deathSoundFMax = 1.2\n"
          "boneLoc = 38 4\nboneLoc = 39 1\nboneLoc = 5 5\nboneLoc = -1 2\nboneLoc = 7\nboneLoc = 3 2\n");
  // Bone locations persist between loads, so both are zeroed first: 3 must change to 2, while 5
  // must stay 0 because its line is refused.
  fpTPSBoneLoc[3] = fpTPSBoneLoc[5] = 0;
  ASSERT_EQ(fpTPSLoadParams(), 1);
  EXPECT_EQ(fpTPSParams.toProneInTime, 0.25f);
  EXPECT_EQ(fpTPSParams.toStandWeight, 0.75f);
  EXPECT_STREQ(fpTPSParams.waterSound, "swim.wav");
  EXPECT_EQ(fpTPSParams.deathSoundFMax, 1.2f);
  EXPECT_EQ(fpTPSBoneLoc[38], 4);
  EXPECT_EQ(fpTPSBoneLoc[5], 0);
  EXPECT_EQ(fpTPSBoneLoc[3], 2);
  float half = -1, max = -1;
  // Swimming takes its sound from the parameters and not from a surface, so the out-of-range
  // surface 77 does no harm.
  EXPECT_STREQ(fpTPSMoveSound(TPS_POSETYPE_SWIM, TPS_MOVETYPE_FORWARD, 77, &half, &max), "swim.wav");
  EXPECT_EQ(max, 60.0f);

  d.write(params, "toProneInTime = 1\n");  // bone locations survive a reload without them
  fpTPSLoadParams();
  EXPECT_EQ(fpTPSBoneLoc[38], 4);
  // Unlike the bone locations, the parameters are reset by a load, so a sound the new file omits
  // becomes null.
  EXPECT_EQ(fpTPSParams.waterSound, nullptr);
  fpTPSSetDeathSounds();
  // File numbers start at 1, so index 0 holds tps_death_1 and index 9 holds tps_death_10.
  EXPECT_STREQ(fpTPSParams.deathSounds[0], "sounds\\troop\\tps_death\\tps_death_1.wav");
  EXPECT_STREQ(fpTPSParams.deathSounds[9], "sounds\\troop\\tps_death\\tps_death_10.wav");
}

TEST(InfantryThirdPerson, WeaponClasses) {
  // Indexed by first-person weapon type. Several types share a class: 3 and 5 are both pistols, 2
  // and 9 both rifles.
  const int expected[FPS_WEAPONTYPE_NUM_TYPES] = {
      TPS_WEAPONTYPE_SMG, TPS_WEAPONTYPE_SATCHEL, TPS_WEAPONTYPE_RIFLE, TPS_WEAPONTYPE_PISTOL,
      TPS_WEAPONTYPE_GRENADE, TPS_WEAPONTYPE_PISTOL, TPS_WEAPONTYPE_EMPTY, TPS_WEAPONTYPE_KNIFE,
      TPS_WEAPONTYPE_LMG, TPS_WEAPONTYPE_RIFLE, TPS_WEAPONTYPE_ATR, TPS_WEAPONTYPE_MORTAR};
  for (int t = 0; t < FPS_WEAPONTYPE_NUM_TYPES; ++t) EXPECT_EQ(fpTPSConvertWeaponTypes(t), expected[t]) << t;
  EXPECT_EQ(fpTPSConvertWeaponTypes(-5), TPS_WEAPONTYPE_RIFLE);  // logged, not fatal
  // Classes 1 to 6 form group 1 and 7 to 14 group 2; 0 and 15 belong to neither, and a negative
  // class also gives 0.
  const int groups[] = {0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(fpTPSWeaponClassGroup(c), groups[c]) << c;
  EXPECT_EQ(fpTPSWeaponClassGroup(-1), 0);
}

}  // namespace
