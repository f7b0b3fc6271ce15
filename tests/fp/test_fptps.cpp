// The third-person tables: the names the data set's files carry, and the load and release of every
// blend, mixin, face and patch through a recording animated-model layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "fp/fp.h"
#include "fp/fpdata.h"
#include "gr2/gr2layer.h"
#include "ogl/pi.h"
#include "support/data_dir.h"

// ---- a recording animated-model layer ----------------------------------------------------------

namespace {
// Stands in for the model, blend and texture functions the third-person loader calls, so loading
// runs without real assets. The functions below read their instructions from one global Layer,
// such as names that must fail, and record in it what was asked for and what is still allocated.
// The loading tests therefore reset it, set it up, call fpTPSLoadData, and compare the global
// tables with the record before releasing them. The two table tests need only fpTPSSetupTables,
// which fills in names and loads no blends.
struct Layer {
  std::set<std::string> missing;   // blend names that do not load
  // Counts requests, including those that then fail, so it shows which names were tried and not
  // only which were found.
  std::map<std::string, int> blendLoads;
  std::set<std::string> models;
  // Goes up with each blend handed out and down with each one freed; zero after a release means
  // none leaked.
  int liveBlends = 0;
  int boneCounts = 0;              // bone count passed to the last blend load
  int faceCount = 3;
  // Longer than the 25 faces the loader keeps, so a test can offer too many.
  int faceHandles[40] = {};
  bool facesMissing = false;
  // Handles still allocated, with the name each was loaded from.
  std::map<gr2BlendedAnimation*, std::string> blends;
  // Textures exist only once the face file is made (as a preload makes none), by these handles.
  bool texturesFromFaceFile = false;
  bool faceFileMade = false;
  // Handles for chosen names; a name not listed here gets one computed from its length.
  std::map<std::string, int> textures;
};
// Global because the replaced functions have fixed signatures and no other way to reach a test's
// settings.
Layer layer;
// Only its address is used, as a non-null model handle that is never read through.
char fakeModel;
}  // namespace

gr2Model* gr2LoadModel(const char* name, gr2Model*, int* boneCount, int create, int) {
  layer.models.insert(name);
  // Only a creating call makes the face file's textures available; a preload passes create as 0
  // and leaves the flag alone.
  if (create && std::strcmp(name, "TPS/meshes/faces/faces") == 0) layer.faceFileMade = true;
  // A recognisable number that LoadAndFree later expects to see passed on to the blend loads.
  if (boneCount) *boneCount = 57;
  return create ? reinterpret_cast<gr2Model*>(&fakeModel) : nullptr;
}
void gr2ReleaseModel(gr2Model*) {}
int* gr2GetModelTextures(gr2Model* model, int* count) {
  if (!model || !count) return nullptr;
  *count = layer.faceCount;
  // Hands out the layer's own array, so the caller does not own it and it changes when the layer
  // is reset.
  return layer.faceHandles;
}
gr2BlendedAnimation* gr2LoadBlendedAnimation(const char* name, int boneCount) {
  layer.boneCounts = boneCount;
  // Counted before the checks that refuse a name, so failed attempts are recorded too.
  ++layer.blendLoads[name];
  if (layer.missing.count(name)) return nullptr;
  // Idle variants exist only for the standing rifleman: _01 and _02.
  if (std::strstr(name, "_0") && !std::strstr(name, "stand\\idle\\rifle\\relaxed_0")) return nullptr;
  // "relaxed_0" is 9 characters long, so atoi starts at the last digit: relaxed_02.txt gives 2 and
  // loads, relaxed_08.txt gives 8 and is refused.
  if (std::strstr(name, "relaxed_0") && std::atoi(std::strstr(name, "relaxed_0") + 9) > 2) return nullptr;
  // A separate one-byte allocation per call gives each load its own address, even for a repeated
  // name, and lets memory checkers notice leaks or double frees.
  auto* blend = reinterpret_cast<gr2BlendedAnimation*>(new char);
  layer.blends[blend] = name;
  ++layer.liveBlends;
  return blend;
}
void gr2FreeBlendedAnimation(gr2BlendedAnimation* blend) {
  if (!blend) return;
  layer.blends.erase(blend);
  --layer.liveBlends;
  // Has to be cast back to char, the type it was allocated as, for the delete to be valid.
  delete reinterpret_cast<char*>(blend);
}
float gr2GetBlendDuration(const gr2BlendedAnimation*) { return 2.5f; }
int piFindTexture(const char* name) {
  if (layer.facesMissing && std::strcmp(name, "16") == 0) return -1;
  if (layer.texturesFromFaceFile && !layer.faceFileMade) return -1;
  // Tests with count first because operator[] alone would insert a missing name with handle 0.
  if (layer.textures.count(name)) return layer.textures[name];
  // Gives a predictable handle without a table: a five-letter name such as face1 becomes 105.
  return int(std::strlen(name)) + 100;
}

namespace {

using qx3test::DataDir;

// Returns a std::string so that comparisons look at the text and not at the pointers.
std::string blend(int pose, int move, int cls, int point) { return fpTPSBlendNames[pose][move][cls][point]; }

// Checks the total number of names, then chosen entries, then rules over the whole table, so a
// misplaced name is caught even if the total still fits.
TEST(InfantryThirdPersonTables, BlendNames) {
  DataDir d;
  fpTPSSetupTables();
  int named = 0;
  for (auto& a : fpTPSBlendNames)
    for (auto& b : a)
      for (auto& c : b)
        for (const char* name : c) {
          // Has to come before the next line, which reads the first character; an unused entry is
          // an empty string and not null.
          ASSERT_NE(name, nullptr);
          named += name[0] != '\0';
        }
  EXPECT_EQ(named, 800);

  // Many combinations share files. The rifle grenade idles with the rifle's blend, the ATR sprints
  // with the smg one, and the MG34 uses the lmg folder except for its own reload.
  struct {
    int pose, move, cls, point;
    const char* name;
  } cases[] = {
      {0, TPS_MOVETYPE_IDLE, TPS_WEAPONTYPE_RIFLE, 3, "TPS\\blends\\stand\\idle\\rifle\\relaxed.txt"},
      {0, TPS_MOVETYPE_IDLE, TPS_WEAPONTYPE_RIFLE_GRENADE, 3, "TPS\\blends\\stand\\idle\\rifle\\relaxed.txt"},
      {0, TPS_MOVETYPE_IDLE, TPS_WEAPONTYPE_RIFLE, 6, "TPS\\blends\\stand\\idle\\riflegrenade\\reloadcup.txt"},
      {0, TPS_MOVETYPE_IDLE, TPS_WEAPONTYPE_EMPTY, 4, "TPS\\blends\\stand\\idle\\empty\\parajump.txt"},
      {0, TPS_MOVETYPE_IDLE, TPS_WEAPONTYPE_GRENADE, 4, "TPS\\blends\\stand\\idle\\grenade\\ready.txt"},
      {0, TPS_MOVETYPE_SPRINT, TPS_WEAPONTYPE_ATR, 3, "TPS\\blends\\stand\\sprint\\smg\\relaxed.txt"},
      {0, TPS_MOVETYPE_TOPRONE, TPS_WEAPONTYPE_KNIFE, 3, "TPS\\blends\\stand\\toProne\\satchel\\standprone.txt"},
      {0, TPS_MOVETYPE_TOPRONE, TPS_WEAPONTYPE_RIFLE, 3, "TPS\\blends\\stand\\toProne\\rifle\\standprone.txt"},
      {0, TPS_MOVETYPE_DEPLOYED, TPS_WEAPONTYPE_MG34, 3, "TPS\\blends\\stand\\deployed\\mid.txt"},
      {0, TPS_MOVETYPE_DEPLOYED, TPS_WEAPONTYPE_MG34, 5, "TPS\\blends\\stand\\deployed\\lmg-mg34\\reload.txt"},
      {0, TPS_MOVETYPE_IDLE_LEAN_RIGHT, TPS_WEAPONTYPE_MG34, 3, "TPS\\blends\\stand\\idle_lean_right\\lmg\\relaxed.txt"},
      {1, TPS_MOVETYPE_IDLE, TPS_WEAPONTYPE_RIFLE, 6, "TPS\\blends\\kneel\\riflegrenade\\rgreload.txt"},
      {1, TPS_MOVETYPE_IDLE, TPS_WEAPONTYPE_MORTAR, 1, "TPS\\blends\\kneel\\mortar\\relaxed.txt"},
      {1, TPS_MOVETYPE_SPRINT, TPS_WEAPONTYPE_RIFLE_GRENADE, 3, "TPS\\blends\\crouch\\crouchfast\\riflegrenade\\relaxed.txt"},
      {1, TPS_MOVETYPE_DEPLOYED, TPS_WEAPONTYPE_RIFLE_GRENADE, 1, "TPS\\blends\\kneel\\riflegrenade\\rgdown.txt"},
      {1, TPS_MOVETYPE_DEPLOYED, TPS_WEAPONTYPE_LMG, 5, "TPS\\blends\\crouch\\deployed\\lmg\\reload.txt"},
      {2, TPS_MOVETYPE_IDLE, TPS_WEAPONTYPE_MG34, 0, "TPS\\blends\\prone\\idle\\lmg\\up.txt"},
      {2, TPS_MOVETYPE_IDLE, TPS_WEAPONTYPE_MG34, 5, "TPS\\blends\\prone\\idle\\lmg-mg34\\reload.txt"},
      {2, TPS_MOVETYPE_BACKWARD, TPS_WEAPONTYPE_MORTAR, 3, "TPS\\blends\\prone\\backward\\mortar\\relaxed.txt"},
      {2, TPS_MOVETYPE_FORWARD, TPS_WEAPONTYPE_SMG, 5, "TPS\\blends\\prone\\crawl\\smg\\relaxed.txt"},
      {2, TPS_MOVETYPE_DEPLOYED, TPS_WEAPONTYPE_ATR, 9, "TPS\\blends\\prone\\deployed\\lmg\\ltdown.txt"},
      {2, TPS_MOVETYPE_DEPLOYED, TPS_WEAPONTYPE_MORTAR, 4, "TPS\\blends\\prone\\deployed\\mortar\\fire.txt"},
      {2, TPS_MOVETYPE_DEPLOYED, TPS_WEAPONTYPE_MAP, 3, "TPS\\blends\\prone\\idle\\map\\relaxed.txt"},
      {3, TPS_MOVETYPE_IDLE, TPS_WEAPONTYPE_ATR, 5, "TPS\\blends\\sit\\atr\\reload.txt"},
      {4, TPS_MOVETYPE_FORWARD, TPS_WEAPONTYPE_RIFLE, 6, "TPS\\blends\\swim\\swimf\\relaxed.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(blend(c.pose, c.move, c.cls, c.point), c.name);
  // Point 6 belongs to the rifle classes only; the dead pose and class 2 have no blends.
  for (int p = 0; p < TPS_NUM_POSETYPES; ++p)
    for (int m = 0; m < TPS_NUM_MOVETYPES; ++m)
      for (int c = 0; c < TPS_NUM_WEAPONTYPES; ++c) {
        if (c != TPS_WEAPONTYPE_RIFLE && c != TPS_WEAPONTYPE_RIFLE_GRENADE) {
          EXPECT_EQ(blend(p, m, c, 6), "");
        }
        for (int t = 0; t < TPS_NUM_POINTTYPES; ++t) {
          // Points past DOWN_RIGHT have no names here; they are slots for the numbered idle
          // variants, which are filled during loading.
          if (p == TPS_POSETYPE_DEAD || c == 2 || t > TPS_POINTTYPE_DOWN_RIGHT) {
            EXPECT_EQ(blend(p, m, c, t), "");
          }
          // The rifle grenade mirrors the rifle wherever both are listed outside the stated folders.
          if (c == TPS_WEAPONTYPE_RIFLE && m != TPS_MOVETYPE_SPRINT && m != TPS_MOVETYPE_DEPLOYED &&
              !blend(p, m, 11, t).empty() && !blend(p, m, 0, t).empty()) {
            // Compared only when both entries are named, so a blend listed for just one of the two
            // classes is not an error.
            EXPECT_EQ(blend(p, m, 0, t), blend(p, m, 11, t));
          }
        }
      }
}

// Samples one or more entries from each remaining name table, favouring those that break a
// pattern, such as missing detail levels and poses without an entry.
TEST(InfantryThirdPersonTables, ModelsMountsMixinsFaces) {
  DataDir d;
  fpTPSSetupTables();
  EXPECT_STREQ(fpTPSSoldierMeshes[FRENCH_HC][2], "TPS\\meshes\\french_hcoff\\french_hc_off_LOD2");
  // The last index is the detail level, but file numbering differs by model: level 3 is LOD4 here,
  // german4 for the German infantry and thompson2 for the Thompson.
  EXPECT_STREQ(fpTPSSoldierMeshes[FRENCH_HC][3], "TPS\\meshes\\french_hcoff\\french_hc_off_LOD4");
  EXPECT_STREQ(fpTPSSoldierMeshes[GERMAN_INFANTRY][3], "TPS\\meshes\\german_inf\\german4");
  EXPECT_STREQ(fpTPSSoldierMeshes[FRENCH_PARA_NOPACK][1], "TPS\\meshes\\para_french\\french_para_mesh_LOD2");
  EXPECT_STREQ(fpTPSSoldierMeshes[GERMAN_PARA_PACK_SELF][0], "TPS\\meshes\\para_germ\\para_germ_chute_mesh_nohead");
  // The self model has just its first detail level; the next one is left unnamed.
  EXPECT_STREQ(fpTPSSoldierMeshes[GERMAN_PARA_PACK_SELF][1], "");
  EXPECT_STREQ(fpTPSSoldierMeshes[BRITISH_LTMORTAR][0], "");
  EXPECT_STREQ(fpTPSWeaponModels[THOMPSON][3], "TPS\\meshes\\thompson\\thompson2");
  // The rifle grenade is drawn as the Lebel rifle, with the vb model held separately as the
  // alternate.
  EXPECT_STREQ(fpTPSWeaponModels[RG_VB][2], "TPS\\meshes\\lebel\\lebel");
  EXPECT_STREQ(fpTPSAltWeaponModels[RG_VB][1], "TPS\\meshes\\vb\\vb-2");
  EXPECT_STREQ(fpTPSAltWeaponModels[LTMORTAR_FR][0], "TPS\\meshes\\ltmortar_fr\\lmortarStowedMesh");
  EXPECT_STREQ(fpTPSWeaponModels[NO_WEAPON][0], "");
  EXPECT_STREQ(fpTPSAltWeaponModels[THOMPSON][0], "");
  EXPECT_STREQ(fpTPSWeaponMounts[TPS_WEAPONTYPE_MORTAR].weaponBone, "MortarConnect");
  EXPECT_EQ(fpTPSWeaponMounts[TPS_WEAPONTYPE_MAP].leftHand, 1);
  // Class 2 has no mount, in line with its lack of blends.
  EXPECT_EQ(fpTPSWeaponMounts[2].weaponBone, nullptr);
  EXPECT_EQ(fpTPSDeathNames[TPS_POSETYPE_STAND][0], nullptr);
  EXPECT_STREQ(fpTPSDeathNames[TPS_POSETYPE_STAND][5], "TPS\\mixins\\deaths\\death_para.txt");
  EXPECT_EQ(fpTPSDeathNames[TPS_POSETYPE_CROUCH][5], nullptr);
  // Indexed by pose; the names for a pose are valid only below its count, and one pose has none.
  const int twitchCounts[TPS_NUM_POSETYPES] = {3, 1, 3, 0, 1, 2};
  for (int p = 0; p < TPS_NUM_POSETYPES; ++p) EXPECT_EQ(fpTPSTwitchCounts[p], twitchCounts[p]);
  EXPECT_STREQ(fpTPSTwitchNames[TPS_POSETYPE_DEAD][1], "TPS\\mixins\\twitches\\death\\twitchdeathdown4.txt");
  EXPECT_STREQ(fpTPSCombatEmoteNames[2][1][1], "TPS\\mixins\\emotes\\combat\\prone\\halt-right.txt");
  EXPECT_STREQ(fpTPSCombatEmoteNames[2][0][0], "TPS\\mixins\\emotes\\combat\\haltstand-left.txt");
  EXPECT_STREQ(fpTPSCombatEmoteNames[5][0][0], "");
  EXPECT_STREQ(fpTPSFullBodyEmoteNames[4], "TPS\\mixins\\emotes\\fullbody\\monty.txt");
  EXPECT_STREQ(fpTPSFaceNames[GERMAN_ML], "06");
  EXPECT_STREQ(fpTPSPatchNames[FRENCH_LTMORTAR][2], "affs1");
  EXPECT_STREQ(fpTPSParams.deathSounds[4], "sounds\\troop\\tps_death\\tps_death_5.wav");
}

// Loads with a few names made to fail, checks that each failure stays local to its entry, and then
// checks that the release returns each blend.
TEST(InfantryThirdPersonTables, LoadAndFree) {
  DataDir d;
  // Drops counts and settings left by an earlier test, which would distort the totals below.
  layer = Layer();
  layer.missing.insert("TPS\\blends\\stand\\walk\\empty\\relaxed.txt");
  layer.missing.insert("TPS\\mixins\\emotes\\fullbody\\laugh1.txt");
  layer.facesMissing = true;
  layer.faceCount = 30;  // more than the table holds: the first 25 are kept
  // Distinct values let a face be traced to its position in the file: entry 24 must come back as
  // 524.
  for (int i = 0; i < 40; ++i) layer.faceHandles[i] = 500 + i;
  ASSERT_EQ(fpTPSLoadData(), 1);

  EXPECT_TRUE(layer.models.count("TPS\\troopskel"));
  EXPECT_TRUE(layer.models.count("TPS\\meshes\\chute\\chute"));
  EXPECT_TRUE(layer.models.count("TPS\\meshes\\ltmortar_de\\lmortarStowedMeshLOD2"));
  // The value travels from gr2LoadModel through the loader into the blend loads.
  EXPECT_EQ(layer.boneCounts, 57);
  // The shared rifle and rifle-grenade name loads twice, into two handles.
  EXPECT_EQ(layer.blendLoads["TPS\\blends\\stand\\idle\\rifle\\relaxed.txt"], 2);
  auto* rifle = fpTPSBlends[0][TPS_MOVETYPE_IDLE][TPS_WEAPONTYPE_RIFLE][TPS_POINTTYPE_RELAXED];
  auto* cup = fpTPSBlends[0][TPS_MOVETYPE_IDLE][TPS_WEAPONTYPE_RIFLE_GRENADE][TPS_POINTTYPE_RELAXED];
  ASSERT_NE(rifle, nullptr);
  ASSERT_NE(cup, nullptr);
  // Separate handles mean each table entry can be freed on its own; a shared one would be freed
  // twice.
  EXPECT_NE(rifle, cup);
  EXPECT_EQ(fpTPSBlends[0][TPS_MOVETYPE_WALK][TPS_WEAPONTYPE_EMPTY][TPS_POINTTYPE_RELAXED], nullptr);
  // Variants: stand rifle has _01 and _02.
  EXPECT_EQ(fpTPSIdleVariantCounts[0][TPS_WEAPONTYPE_RIFLE], 2);
  EXPECT_NE(fpTPSBlends[0][TPS_MOVETYPE_IDLE][TPS_WEAPONTYPE_RIFLE][12], nullptr);
  // Slot 12 holds variant _02, the last one found; 13 to 18 belong to _03 to _08, which the layer
  // refuses.
  for (int slot = 13; slot <= 18; ++slot) EXPECT_EQ(fpTPSBlends[0][TPS_MOVETYPE_IDLE][TPS_WEAPONTYPE_RIFLE][slot], nullptr);
  // The rifle grenade shares the rifle's relaxed idle, so it tries (and finds) the same variants.
  EXPECT_EQ(layer.blendLoads["TPS\\blends\\stand\\idle\\rifle\\relaxed_08.txt"], 2);
  EXPECT_EQ(fpTPSIdleVariantCounts[0][TPS_WEAPONTYPE_RIFLE_GRENADE], 2);
  EXPECT_EQ(fpTPSIdleVariantCounts[0][TPS_WEAPONTYPE_SMG], 0);
  EXPECT_EQ(fpTPSIdleVariantCounts[TPS_POSETYPE_DEAD][0], 0);

  EXPECT_EQ(fpTPSFullBodyEmoteDurations[0], 2.5f);
  EXPECT_EQ(fpTPSFullBodyEmotes[6], nullptr);
  // The failed laugh1 blend leaves a null entry with duration 0, so no stale length remains beside
  // it.
  EXPECT_EQ(fpTPSFullBodyEmoteDurations[6], 0.0f);
  // Not the layer's 2.5, so the loader sets this duration itself.
  EXPECT_EQ(fpTPSFullBodyEmoteDurations[7], 4.0f);
  EXPECT_NE(fpTPSInterfaceIdle, nullptr);
  EXPECT_EQ(fpTPSCombatEmotes[4][0][0], nullptr);
  EXPECT_NE(fpTPSTwitches[TPS_POSETYPE_DEAD][1], nullptr);

  EXPECT_EQ(fpTPSFaceTextures[BRITISH_INFANTRY], 105);  // "face1"
  EXPECT_EQ(fpTPSFaceTextures[BRITISH_PARA_PACK], -1);  // "16" is missing: reported, absent
  EXPECT_EQ(fpTPSPatchTextures[0][1], 105);
  // 30 textures are offered and the table keeps 25, leaving out the surplus at the end.
  EXPECT_EQ(fpTPSFaceCount, TPS_MAX_FACES);
  EXPECT_EQ(fpTPSFaces[24], 524);

  // The 800 named blends lose one to the missing list, but idle variants, twitches, deaths and
  // emotes take the number past it.
  EXPECT_GT(layer.liveBlends, 800);
  fpTPSFreeData();
  EXPECT_EQ(layer.liveBlends, 0);
  // The release also sets entries to null, which is what lets the second call find nothing to
  // free.
  EXPECT_EQ(fpTPSBlends[0][TPS_MOVETYPE_IDLE][TPS_WEAPONTYPE_RIFLE][12], nullptr);
  fpTPSFreeData();  // a second release finds nothing to free
  EXPECT_EQ(layer.liveBlends, 0);
}

// The kinds' face and patch names are found among the face file's textures, so the face file is
// made before they are looked up; its patch textures are not offered as faces.
TEST(InfantryThirdPersonTables, FacesAndPatchesComeFromTheFaceFile) {
  DataDir d;
  layer = Layer();
  // From here lookups fail until the face file has been made, so a loader that looked up names too
  // early would store -1.
  layer.texturesFromFaceFile = true;
  layer.textures = {{"face1", 11}, {"face2", 12}, {"pers1", 21}, {"affb1", 22}, {"affs1", 23}};
  // Faces and patches are interleaved on purpose, to show that faces are picked out by what they
  // are and not by position.
  const int file[] = {11, 21, 12, 22, 23};
  layer.faceCount = 5;
  std::copy(std::begin(file), std::end(file), layer.faceHandles);
  ASSERT_EQ(fpTPSLoadData(), 1);

  EXPECT_EQ(fpTPSFaceTextures[BRITISH_INFANTRY], 11);
  EXPECT_EQ(fpTPSFaceTextures[GERMAN_INFANTRY], 12);
  EXPECT_EQ(fpTPSPatchTextures[BRITISH_INFANTRY][0], 21);
  EXPECT_EQ(fpTPSPatchTextures[FRENCH_LTMORTAR][2], 23);
  // Five textures less the three patches leaves two faces, stored without gaps and in file order.
  ASSERT_EQ(fpTPSFaceCount, 2);
  EXPECT_EQ(fpTPSFaces[0], 11);
  EXPECT_EQ(fpTPSFaces[1], 12);
  // Frees the blends this load also created, before another test resets the layer and loses track
  // of them.
  fpTPSFreeData();
}

}  // namespace
