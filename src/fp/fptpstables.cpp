// The third-person name tables: soldier meshes, weapon models and mounts, the blend description
// files by pose, movement, weapon class and aim point, and the death, twitch and emote mixins,
// faces and patches. Blend names follow "TPS\blends\<pose and move folder>\<class folder>\<point>.txt"
// with the deviations of the data set written out row by row below.
#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "fp/fpdata.h"

// Builds the name tables from which the third-person models, blends, mixins and textures are
// loaded, and holds the arrays for the loaded handles. fpTPSSetupTables first blanks the tables,
// then lets the set functions fill the cells that have data, and finally loads parameters and
// sounds. Blend names pass through row, which combines classes with points and asks an optional
// deviation before falling back to rulePath. Composed paths end in intern, which keeps the text
// alive, so the tables can hold plain pointers. fpTPSLoadData calls fpTPSSetupTables before it
// reads a name.
const char* fpTPSSkeletonName = "";
const char* fpTPSDamageModelName = "";
const char* fpTPSParachuteModelName = "";
const char* fpTPSInterfaceIdleName = "";
// Set here and left alone by fpTPSSetupTables, unlike the four names above.
const char* fpTPSFaceModelName = "TPS/meshes/faces/faces";
const char* fpTPSSoldierMeshes[NUM_INFANTRY_TYPES][TPS_NUM_LODS];
const char* fpTPSWeaponModels[NUM_WEAPONS][TPS_NUM_LODS];
const char* fpTPSAltWeaponModels[NUM_WEAPONS][TPS_NUM_LODS];
fpTPSWeaponMount fpTPSWeaponMounts[TPS_NUM_WEAPONTYPES];
// Points 0 to 10 have names in kPointFiles. Points 11 to 18 stay "" here, because fpTPSLoadData
// builds the idle variant names itself and stores those blends directly in fpTPSBlends.
const char* fpTPSBlendNames[TPS_NUM_POSETYPES][TPS_NUM_MOVETYPES][TPS_NUM_WEAPONTYPES][TPS_NUM_POINTTYPES];
// Slot 0 stays null for every pose, slots 1 to 4 hold the ordinary deaths, and slot 5 is filled
// for standing alone.
const char* fpTPSDeathNames[TPS_NUM_POSETYPES][6];
const char* fpTPSTwitchNames[TPS_NUM_POSETYPES][5];
int32_t fpTPSTwitchCounts[TPS_NUM_POSETYPES];
// Indexed by command, side (0 left, 1 right) and stance, where stance 1 takes its file from the
// prone folder.
const char* fpTPSCombatEmoteNames[6][2][2];
const char* fpTPSFullBodyEmoteNames[8];
const char* fpTPSFaceNames[NUM_INFANTRY_TYPES];
const char* fpTPSPatchNames[NUM_INFANTRY_TYPES][3];
// The loaded handles and textures, filled by fpTPSLoadData (the infantry module) and read by the
// animated soldiers.
gr2BlendedAnimation* fpTPSBlends[TPS_NUM_POSETYPES][TPS_NUM_MOVETYPES][TPS_NUM_WEAPONTYPES][TPS_NUM_POINTTYPES];
// Number of variants that loaded, counted by fpTPSLoadData and reset by it and by fpTPSFreeData.
int32_t fpTPSIdleVariantCounts[TPS_NUM_POSETYPES][TPS_NUM_WEAPONTYPES];
gr2BlendedAnimation* fpTPSDeaths[TPS_NUM_POSETYPES][6];
gr2BlendedAnimation* fpTPSTwitches[TPS_NUM_POSETYPES][5];
gr2BlendedAnimation* fpTPSCombatEmotes[6][2][2];
gr2BlendedAnimation* fpTPSFullBodyEmotes[8];
gr2BlendedAnimation* fpTPSInterfaceIdle;
// Texture handles, with -1 for a name that was not found, as in fpTPSPatchTextures below.
int32_t fpTPSFaceTextures[NUM_INFANTRY_TYPES];
int32_t fpTPSPatchTextures[NUM_INFANTRY_TYPES][3];
// Handles from the face file that no infantry type uses as a patch. Entries from fpTPSFaceCount on
// are not written by the load.
int32_t fpTPSFaces[TPS_MAX_FACES];
int32_t fpTPSFaceCount;
// Entry 7 is set to a fixed value by fpTPSLoadData. The others are 0 when their blend is absent.
float fpTPSFullBodyEmoteDurations[8];

namespace {

// The tables' texts, each kept once for the life of the process.
const char* intern(const std::string& text) {
  static std::set<std::string> texts;
  // A std::set does not move its elements when it grows, so the returned pointer stays valid, and
  // callers may pass a temporary string. Inserting a text that is already present yields the
  // existing pointer, so running the setup again adds no copies.
  return texts.insert(text).first->c_str();
}

// ---- models -------------------------------------------------------------------------------------

const char* mesh(const std::string& name) { return intern("TPS\\meshes\\" + name); }

// Level 0 gets first, levels 1..3 rest (or first when rest is null).
void levels(const char* (&row)[TPS_NUM_LODS], const char* first, const char* rest = nullptr) {
  row[0] = mesh(first);
  for (int l = 1; l < TPS_NUM_LODS; ++l) row[l] = mesh(rest ? rest : first);
}

// Types are addressed as a base plus k, which relies on the British, German and French entries of
// each kind being consecutive in that order. The first loop uses 0 to 2 directly for the ordinary
// infantry.
void setSoldierMeshes() {
  const char* infantry[3] = {"british_inf\\british", "german_inf\\german", "french_inf\\french"};
  for (int k = 0; k < 3; ++k) {
    fpTPSSoldierMeshes[k][0] = mesh(infantry[k]);
    // File numbers run one ahead of the level index: level 1 of the British mesh is "british2".
    for (int l = 1; l < TPS_NUM_LODS; ++l) fpTPSSoldierMeshes[k][l] = mesh(infantry[k] + std::to_string(l + 1));
  }
  const char* hc[3] = {"british_hcoff\\british_hc_off", "german_hcoff\\german_hc_off", "french_hcoff\\french_hc_off"};
  for (int k = 0; k < 3; ++k) {
    fpTPSSoldierMeshes[BRITISH_HC + k][0] = mesh(hc[k]);
    for (int l = 1; l < TPS_NUM_LODS; ++l)
      fpTPSSoldierMeshes[BRITISH_HC + k][l] = mesh(std::string(hc[k]) + "_LOD" + std::to_string(l + 1));
  }
  // Has to follow the loop, which would otherwise overwrite it. Level 2 then repeats the "_LOD2"
  // mesh, while any later level keeps its own number.
  fpTPSSoldierMeshes[FRENCH_HC][2] = fpTPSSoldierMeshes[FRENCH_HC][1];  // no third level of its own
  const char* pack[3] = {"para_brit\\para_brit_chute_mesh", "para_germ\\para_germ_chute_mesh",
                         "para_french\\french_para_chute_mesh"};
  const char* nopack[3] = {"para_brit\\para_brit_mesh", "para_germ\\para_germ_mesh", "para_french\\french_para_mesh"};
  const char* ml[3] = {"ml_brit\\ml_british", "ml_germ\\ml_german", "ml_fren\\ml_french"};
  for (int k = 0; k < 3; ++k) {
    // The temporary string lives until the call returns, and that is long enough because mesh
    // interns a copy.
    levels(fpTPSSoldierMeshes[BRITISH_PARA_PACK + k], pack[k], (std::string(pack[k]) + "_LOD2").c_str());
    levels(fpTPSSoldierMeshes[BRITISH_PARA_NOPACK + k], nopack[k], (std::string(nopack[k]) + "_LOD2").c_str());
    // Level 0 alone is given; the further levels keep the "" set by fpTPSSetupTables.
    fpTPSSoldierMeshes[BRITISH_PARA_PACK_SELF + k][0] = mesh(std::string(pack[k]) + "_nohead");
    levels(fpTPSSoldierMeshes[BRITISH_ML + k], ml[k]);
  }
}

void setWeaponModels() {
  // Names for one weapon: the carried model and the alternative one, each with level 0 first and
  // the further levels second. A null "rest" repeats the level 0 mesh, and a null second leaves
  // the alternative row as "".
  struct Row {
    int weapon;
    const char *carried, *carriedRest, *second, *secondRest;
  };
  const Row rows[] = {
      {THOMPSON, "thompson\\thompson", "thompson\\thompson2", nullptr, nullptr},
      {MP40, "mp40\\mp40", "mp40\\mp402", nullptr, nullptr},
      {MAS, "mas\\mas", "mas\\mas2", nullptr, nullptr},
      {SATCHEL, "satchel\\AlliedSatchel", nullptr, nullptr, nullptr},
      {SATCHEL_AX, "satchel\\AxisSatchel", nullptr, nullptr, nullptr},
      {KAR98K, "k98k\\k98k", "k98k\\k98k-2", nullptr, nullptr},
      {ENFIELD, "enfield\\enfield", "enfield\\enfield-2", nullptr, nullptr},
      {LEBEL, "lebel\\lebel", nullptr, nullptr, nullptr},
      {M1935A, "m1935\\m1935", nullptr, nullptr, nullptr},
      {LUGER, "luger\\luger", nullptr, nullptr, nullptr},
      {MAS36, "mas36\\mas36", nullptr, nullptr, nullptr},
      {MILLS36MK1, "uk_gren_he\\uk_gren_he", "uk_gren_he\\uk_gren_he_lod2", nullptr, nullptr},
      {FRBANG, "fr_gren_he\\fr_gren_he", nullptr, nullptr, nullptr},
      {STIGR, "de_gren_he\\de_gren_he", nullptr, nullptr, nullptr},
      {WEBLEY, "enfmk2\\enfmk2", nullptr, nullptr, nullptr},
      {BINOCS, "binoculars\\binocs", nullptr, nullptr, nullptr},
      {KNIFE_AXIS, "knife\\knife", nullptr, nullptr, nullptr},
      {KNIFE_ALLIED, "knife\\knife", nullptr, nullptr, nullptr},
      {BREN, "bren\\bren", "bren\\bren2", "bren\\bren_deployed", "bren\\bren2_deployed"},
      {MG34, "mg34\\mg34", "mg34\\mg342", "mg34\\mg34_deployed", "mg34\\mg342_deployed"},
      {FM29, "fm29\\fm29", "fm29\\fm292", "fm29\\fm29_deployed", "fm29\\fm292_deployed"},
      {HGR39, "de_gren_smk\\de_gren_smk", nullptr, nullptr, nullptr},
      {M18, "uk_gren_smk\\uk_gren_smk", nullptr, nullptr, nullptr},
      {FRSMOKE, "fr_gren_smk\\fr_gren_smk", nullptr, nullptr, nullptr},
      {AMMO, "supbox\\supbox", nullptr, nullptr, nullptr},
      {RG_G30, "k98k\\k98k", "k98k\\k98k-2", "g30\\g30", "g30\\g30-2"},
      {RG_VB, "lebel\\lebel", nullptr, "vb\\vb", "vb\\vb-2"},
      {RG_MILLS, "enfield\\enfield", nullptr, "mills-rg\\mills", "mills-rg\\mills-2"},
      {BOYSMK1, "boysmk1\\boysmk1", "boysmk1\\boys2", "boysmk1\\boysmk1-deployed", "boysmk1\\boys2-deployed"},
      {PZB39, "pzb39\\pzb39", "pzb39\\pzb392", "pzb39\\pzb39-deployed", "pzb39\\pzb392-deployed"},
      {BRIDGE_REPAIR, "bridge_repair\\repairtool", nullptr, nullptr, nullptr},
      {MAP, "map\\map", nullptr, nullptr, nullptr},
      {ENFIELDMK4, "enfield\\enfield-scope", "enfield\\enfield-2", nullptr, nullptr},
      {KAR98KS, "k98k\\k98k-scope", "k98k\\k98k-2", nullptr, nullptr},
      {LEBELMLE, "lebel\\lebelSniper", nullptr, nullptr, nullptr},
      {LTMORTAR_UK, "ltmortar_uk\\brit2inMesh", "ltmortar_uk\\brit2inMeshLOD2", "ltmortar_uk\\lmortarStowedMesh",
       "ltmortar_uk\\lmortarStowedMeshLOD2"},
      {LTMORTAR_FR, "ltmortar_fr\\brandtMesh", "ltmortar_fr\\brandtMeshLOD2", "ltmortar_fr\\lmortarStowedMesh",
       "ltmortar_fr\\lmortarStowedMeshLOD2"},
      {LTMORTAR_DE, "ltmortar_de\\lmortarMesh", "ltmortar_de\\lmortarMeshLOD2", "ltmortar_de\\lmortarStowedMesh",
       "ltmortar_de\\lmortarStowedMeshLOD2"},
  };
  for (const Row& r : rows) {
    levels(fpTPSWeaponModels[r.weapon], r.carried, r.carriedRest);
    // The test is required, since levels would build a std::string from the null pointer. For
    // RG_VB the carried model is one Lebel mesh at all levels, while the alternative goes from
    // "vb\vb" to "vb\vb-2".
    if (r.second) levels(fpTPSAltWeaponModels[r.weapon], r.second, r.secondRest);
  }
}

void setMounts() {
  // Clears all mounts first, so a class with no line below, such as TPS_WEAPONTYPE_EMPTY, has null
  // names.
  for (fpTPSWeaponMount& m : fpTPSWeaponMounts) m = fpTPSWeaponMount{nullptr, nullptr, 0, 0};
  // In these rows the third value is 1 wherever the bone is "lthand" and 0 wherever it is
  // "rthand"; keep the two in step when changing a row.
  fpTPSWeaponMounts[TPS_WEAPONTYPE_RIFLE] = {"riflemount", "lthand", 1, 1};
  fpTPSWeaponMounts[TPS_WEAPONTYPE_SMG] = {"smgattach", "rthand", 0, 1};
  fpTPSWeaponMounts[TPS_WEAPONTYPE_PISTOL] = {"pistolmount", "rthand", 0, 1};
  fpTPSWeaponMounts[TPS_WEAPONTYPE_GRENADE] = {"grenadeattach", "rthand", 0, 0};
  fpTPSWeaponMounts[TPS_WEAPONTYPE_SATCHEL] = {"satchelattach", "rthand", 0, 1};
  fpTPSWeaponMounts[TPS_WEAPONTYPE_BINOCULARS] = {"binocattach", "rthand", 0, 0};
  fpTPSWeaponMounts[TPS_WEAPONTYPE_KNIFE] = {"knifeattach", "rthand", 0, 0};
  fpTPSWeaponMounts[TPS_WEAPONTYPE_LMG] = {"lmgattach", "rthand", 0, 1};
  fpTPSWeaponMounts[TPS_WEAPONTYPE_MG34] = {"lmgattach", "rthand", 0, 1};
  fpTPSWeaponMounts[TPS_WEAPONTYPE_RIFLE_GRENADE] = {"riflemount", "lthand", 1, 1};
  fpTPSWeaponMounts[TPS_WEAPONTYPE_ATR] = {"lmgattach", "rthand", 0, 0};
  fpTPSWeaponMounts[TPS_WEAPONTYPE_MAP] = {"map-connect", "lthand", 1, 0};
  fpTPSWeaponMounts[TPS_WEAPONTYPE_MORTAR] = {"MortarConnect", "lthand", 1, 1};
}

// ---- blends -------------------------------------------------------------------------------------

const char* const kClassFolders[TPS_NUM_WEAPONTYPES] = {
    "rifle", "smg", "", "pistol", "grenade", "empty", "satchel", "binoculars",
    "knife", "lmg", "lmg-mg34", "rifle", "lmg", "map", "mortar"};
// Indexed by point number, and the key to the bare numbers in the rows below: 0 up, 1 down, 2 mid,
// 3 relaxed, 4 ready, 5 reload, 6 cup reload, 7 to 10 the left and right variants.
const char* const kPointFiles[11] = {"up", "down", "mid", "relaxed", "ready", "reload", "reloadcup",
                                     "ltup", "rtup", "ltdown", "rtdown"};

// A set of classes that share a set of points within a row.
struct Group {
  // Both lists refer to arrays they do not own, so a Group is meant to be written in place and
  // consumed by row, not stored.
  std::initializer_list<int> classes;
  std::initializer_list<int> points;
};
using Groups = std::initializer_list<Group>;
// A row's deviation: the path (below "TPS\blends\", without ".txt") of class c, point p, or "" for
// the rule's path.
using Deviation = std::function<std::string(int c, int p)>;

// The rule's path: row folder, class folder (the rifle's cup reload lives in riflegrenade) and point.
std::string rulePath(const std::string& folder, int c, int p, const char* pointFile = nullptr) {
  // With folder "stand\idle", a rifle's point 6 gives "stand\idle\riflegrenade\reloadcup". Other
  // classes and points take their folder from kClassFolders.
  const bool cup = p == TPS_POINTTYPE_RELOAD_CUP && (c == TPS_WEAPONTYPE_RIFLE || c == TPS_WEAPONTYPE_RIFLE_GRENADE);
  return folder + "\\" + (cup ? "riflegrenade" : kClassFolders[c]) + "\\" + (pointFile ? pointFile : kPointFiles[p]);
}

// Names every combination of class and point within each group. Combinations that are not listed
// stay "", which the loader treats as having no blend, so a blend must be listed here to be loaded
// at all.
void row(int pose, int move, const std::string& folder, Groups groups, const Deviation& deviation = nullptr) {
  for (const Group& g : groups)
    for (int c : g.classes)
      for (int p : g.points) {
        std::string path = deviation ? deviation(c, p) : std::string();
        // An empty answer means that the deviation has nothing to say about this cell, so a
        // deviation needs to cover its exceptions alone.
        if (path.empty()) path = rulePath(folder, c, p);
        fpTPSBlendNames[pose][move][c][p] = intern("TPS\\blends\\" + path + ".txt");
      }
}

// Class folder replaced for some classes, the point file kept.
Deviation classFolder(const std::string& folder, std::initializer_list<std::pair<int, const char*>> swaps,
                      const char* pointFile = nullptr) {
  // Copied because the returned function outlives this call and an initializer_list does not own
  // its elements. The point file is captured as a bare pointer, so pass a string literal.
  std::vector<std::pair<int, const char*>> list(swaps);
  return [folder, list, pointFile](int c, int p) -> std::string {
    for (const auto& s : list)
      if (s.first == c) return folder + "\\" + s.second + "\\" + (pointFile ? pointFile : kPointFiles[p]);
    // With a special point file even the unswapped classes need a full path, since row's fallback
    // would use the name from kPointFiles. Without one, "" hands the cell back to the rule.
    return pointFile ? rulePath(folder, c, p, pointFile) : std::string();
  };
}

// Abbreviations for the class lists below. The enum is unscoped so that its values convert to int
// in those lists.
enum : int {
  R = TPS_WEAPONTYPE_RIFLE, S = TPS_WEAPONTYPE_SMG, P = TPS_WEAPONTYPE_PISTOL, G = TPS_WEAPONTYPE_GRENADE,
  E = TPS_WEAPONTYPE_EMPTY, SA = TPS_WEAPONTYPE_SATCHEL, B = TPS_WEAPONTYPE_BINOCULARS, K = TPS_WEAPONTYPE_KNIFE,
  L = TPS_WEAPONTYPE_LMG, M = TPS_WEAPONTYPE_MG34, RG = TPS_WEAPONTYPE_RIFLE_GRENADE, A = TPS_WEAPONTYPE_ATR,
  MP = TPS_WEAPONTYPE_MAP, MO = TPS_WEAPONTYPE_MORTAR
};

void setStandBlends() {
  const int st = TPS_POSETYPE_STAND;
  row(st, TPS_MOVETYPE_IDLE, "stand\\idle",
      {{{R, RG}, {0, 1, 2, 3, 5, 6}}, {{S, L, M, A}, {0, 1, 2, 3, 5}}, {{P}, {0, 1, 3, 5}}, {{G}, {0, 1, 2, 3, 4}},
       {{E}, {3, 4, 5}}, {{SA}, {0, 1, 3}}, {{K}, {0, 1, 2, 3}}, {{B, MP, MO}, {3}}},
      [](int c, int p) -> std::string {
        // The empty-handed class uses the ready and reload points for the parachute: point 4 loads
        // "parajump" and point 5 "paradrop".
        if (c == E && p == 4) return "stand\\idle\\empty\\parajump";
        if (c == E && p == 5) return "stand\\idle\\empty\\paradrop";
        return "";
      });
  // The aiming rows cover rifle, SMG, pistol and rifle grenade with up, down and mid. Other
  // classes have no aiming blends.
  row(st, TPS_MOVETYPE_IDLE_AIM, "stand\\idle_aim", {{{R, S, P, RG}, {0, 1, 2}}});
  // Forward and backward: the idle row without empty, binoculars and map; the pistol aims mid too.
  const Groups forward = {{{R, RG}, {0, 1, 2, 3, 5, 6}}, {{S, L, M, A}, {0, 1, 2, 3, 5}}, {{P}, {0, 1, 2, 3, 5}},
                          {{G}, {0, 1, 2, 3, 4}}, {{SA}, {0, 1, 3}}, {{K}, {0, 1, 2, 3}}, {{MO}, {3}}};
  row(st, TPS_MOVETYPE_FORWARD, "stand\\trot", forward);
  row(st, TPS_MOVETYPE_FORWARD_AIM, "stand\\walk_aim", {{{R, S, P, RG}, {0, 1, 2}}});
  row(st, TPS_MOVETYPE_BACKWARD, "stand\\backward", forward);
  row(st, TPS_MOVETYPE_WALK, "stand\\walk",
      {{{R, RG}, {0, 1, 2, 3, 5, 6}}, {{S, L, M, A}, {0, 1, 2, 3, 5}}, {{P}, {0, 1, 3, 5}}, {{G}, {0, 1, 2, 3, 4}},
       {{SA}, {0, 1, 3}}, {{K}, {0, 1, 2, 3}}, {{MO}, {3}}, {{E}, {3}}});
  // Sprinting has one blend per class, at the relaxed point. The LMG, MG34 and anti-tank rifle
  // borrow the SMG's folder.
  row(st, TPS_MOVETYPE_SPRINT, "stand\\sprint", {{{R, S, P, G, SA, K, L, M, RG, A, MO}, {3}}},
      classFolder("stand\\sprint", {{L, "smg"}, {M, "smg"}, {A, "smg"}}));
  // The file is called "standprone" although it sits at the relaxed point. Binoculars, for
  // example, resolve to "stand\toProne\satchel\standprone".
  row(st, TPS_MOVETYPE_TOPRONE, "stand\\toProne", {{{R, S, P, G, SA, B, K, L, M, RG, A, MP, MO}, {3}}},
      classFolder("stand\\toProne", {{B, "satchel"}, {K, "satchel"}, {MP, "satchel"}, {M, "lmg"}, {A, "lmg"}},
                  "standprone"));
  row(st, TPS_MOVETYPE_DEPLOYED, "stand\\deployed", {{{L, M, A}, {0, 1, 2, 3, 5}}}, [](int c, int p) -> std::string {
    const char* aim[4] = {"up", "down", "mid", "mid"};
    // Points 0 to 3 share files across the classes, and relaxed reuses "mid". The bound also keeps
    // p inside aim, because reload is listed as point 5.
    if (p < 4) return std::string("stand\\deployed\\") + aim[p];
    return std::string("stand\\deployed\\") + (c == M ? "lmg-mg34" : "lmg") + "\\reload";
  });
  // Side 0 is left and 1 is right. Classes without aimed leaning get the relaxed point alone, and
  // the MG34 shares the LMG folder.
  for (int side = 0; side < 2; ++side) {
    const std::string lean = side ? "stand\\idle_lean_right" : "stand\\idle_lean_left";
    row(st, side ? TPS_MOVETYPE_IDLE_LEAN_RIGHT : TPS_MOVETYPE_IDLE_LEAN_LEFT, lean,
        {{{R, S, P, RG}, {0, 1, 2, 3}}, {{G, E, SA, B, K, L, M, A, MO}, {3}}}, classFolder(lean, {{M, "lmg"}}));
    row(st, side ? TPS_MOVETYPE_IDLE_AIM_LEAN_RIGHT : TPS_MOVETYPE_IDLE_AIM_LEAN_LEFT,
        side ? "stand\\idle_aim_lean_right" : "stand\\idle_aim_lean_left", {{{R, S, P, RG}, {0, 1, 2}}});
  }
}

void setCrouchBlends() {
  const int cr = TPS_POSETYPE_CROUCH;
  row(cr, TPS_MOVETYPE_IDLE, "kneel",
      {{{R, RG}, {0, 1, 2, 3, 5, 6}}, {{S, L, M, A}, {0, 1, 2, 3, 5}}, {{P}, {0, 1, 2, 3, 5}}, {{G}, {0, 1, 2, 3, 4}},
       {{SA}, {0, 1, 2, 3}}, {{K}, {0, 1, 2, 3}}, {{B, MP}, {3}}, {{MO}, {1, 3}}},
      [](int c, int p) -> std::string {
        // Rule path and data differ in the file name: the rule would give "reloadcup", but the
        // kneeling cup reload is "rgreload".
        if (p == TPS_POINTTYPE_RELOAD_CUP) return "kneel\\riflegrenade\\rgreload";
        // The mortar's down point reuses its relaxed blend.
        if (c == MO && p == 1) return "kneel\\mortar\\relaxed";
        return "";
      });
  row(cr, TPS_MOVETYPE_IDLE_AIM, "kneel\\kneel_aim", {{{R, S, P, RG}, {0, 1, 2}}});
  // Moving while crouched uses the "crouch" folders, while the idle above uses "kneel". The
  // anti-tank rifle has its own "atr" folder here.
  row(cr, TPS_MOVETYPE_FORWARD, "crouch\\crouchf",
      {{{R, RG}, {0, 1, 2, 3, 5, 6}}, {{S, L, M, A}, {0, 1, 2, 3, 5}}, {{P}, {0, 1, 2, 3, 5}}, {{G}, {0, 1, 2, 3, 4}},
       {{SA}, {0, 1, 2, 3}}, {{K}, {0, 1, 2, 3}}, {{MO}, {3}}},
      classFolder("crouch\\crouchf", {{A, "atr"}}));
  row(cr, TPS_MOVETYPE_FORWARD_AIM, "crouch\\crouchf_aim", {{{R, S, P, RG}, {0, 1, 2}}});
  row(cr, TPS_MOVETYPE_BACKWARD, "crouch\\backward",
      {{{R, RG}, {0, 1, 2, 3, 5, 6}}, {{S, L, M, A}, {0, 1, 2, 3, 5}}, {{P}, {0, 1, 3, 5}}, {{G}, {0, 1, 2, 3, 4}},
       {{SA}, {0, 1, 3}}, {{K}, {0, 1, 2, 3}}, {{MO}, {3}}});
  row(cr, TPS_MOVETYPE_SPRINT, "crouch\\crouchfast", {{{R, S, P, G, SA, K, L, M, RG, A, MO}, {3}}},
      classFolder("crouch\\crouchfast", {{M, "lmg"}, {RG, "riflegrenade"}, {A, "atr"}}));
  row(cr, TPS_MOVETYPE_DEPLOYED, "kneel\\deployed", {{{L, M, A}, {0, 1, 2, 3, 5}}, {{RG}, {0, 1, 2, 3, 5, 6}}},
      [](int c, int p) -> std::string {
        if (c == RG) {
          // Indexed by point number. Entry 4 is a placeholder that keeps reload at 5 and cup
          // reload at 6; the rifle grenade's list omits point 4, so it is not read.
          const char* names[7] = {"kneel\\riflegrenade\\rgup", "kneel\\riflegrenade\\rgdown",
                                  "kneel\\riflegrenade\\rgmid", "kneel\\rifle\\relaxed", "",
                                  "kneel\\rifle\\reload", "kneel\\riflegrenade\\rgreload"};
          return names[p];
        }
        const char* aim[4] = {"up", "down", "mid", "mid"};
        if (p < 4) return std::string("kneel\\deployed\\") + aim[p];
        // Reload comes from "crouch\deployed", whereas the aims above come from "kneel\deployed".
        // For the MG34 this gives "crouch\deployed\lmg-mg34\reload".
        return std::string("crouch\\deployed\\") + (c == M ? "lmg-mg34" : "lmg") + "\\reload";
      });
  for (int side = 0; side < 2; ++side) {
    const std::string lean = side ? "crouch\\idle_lean_right" : "crouch\\idle_lean_left";
    row(cr, side ? TPS_MOVETYPE_IDLE_LEAN_RIGHT : TPS_MOVETYPE_IDLE_LEAN_LEFT, lean,
        {{{R, S, P, RG}, {0, 1, 2, 3}}, {{G, E, SA, B, K, L, M, A}, {3}}}, classFolder(lean, {{M, "lmg"}}));
    row(cr, side ? TPS_MOVETYPE_IDLE_AIM_LEAN_RIGHT : TPS_MOVETYPE_IDLE_AIM_LEAN_LEFT,
        side ? "crouch\\idle_aim_lean_right" : "crouch\\idle_aim_lean_left", {{{R, S, P, RG}, {0, 1, 2}}});
  }
}

void setOtherBlends() {
  const int pr = TPS_POSETYPE_PRONE;
  row(pr, TPS_MOVETYPE_IDLE, "prone\\idle",
      {{{R, RG}, {0, 1, 5, 6}}, {{S, P, L, M}, {0, 1, 5}}, {{A}, {0, 1, 3, 5}}, {{G}, {0, 1, 3, 4}},
       {{SA, K}, {0, 1, 3}}, {{B, MP}, {3}}, {{MO}, {1, 3}}},
      [](int c, int p) -> std::string {
        if (p == TPS_POINTTYPE_RELOAD_CUP) return "prone\\idle\\riflegrenade\\reload-rg";
        // The MG34 borrows the LMG's up and down blends; its reload falls through to the rule and
        // stays in "lmg-mg34".
        if (c == M && p <= 1) return std::string("prone\\idle\\lmg\\") + kPointFiles[p];
        if (c == MO && p == 1) return "prone\\idle\\mortar\\relaxed";
        return "";
      });
  // Crawling forward and backward share the same blends except for the mortar, which has its own
  // backward file. Both listed points, relaxed and reload, load the "relaxed" file.
  for (int move : {TPS_MOVETYPE_FORWARD, TPS_MOVETYPE_BACKWARD})
    row(pr, move, "prone\\crawl", {{{R, S, P, L, M, RG, A}, {3, 5}}, {{G, SA, K, MO}, {3}}},
        [move](int c, int p) -> std::string {
          if (move == TPS_MOVETYPE_BACKWARD && c == MO) return "prone\\backward\\mortar\\relaxed";
          return rulePath("prone\\crawl", c, p, "relaxed");
        });
  // Counterpart of the standing toProne row, with the same class swaps and the file name
  // "pronestand".
  row(pr, TPS_MOVETYPE_TOSTAND, "prone\\toStand", {{{R, S, P, G, SA, B, K, L, M, RG, A, MP, MO}, {3}}},
      classFolder("prone\\toStand", {{B, "satchel"}, {K, "satchel"}, {MP, "satchel"}, {M, "lmg"}, {A, "lmg"}},
                  "pronestand"));
  row(pr, TPS_MOVETYPE_DEPLOYED, "prone\\deployed",
      {{{L, M, A}, {0, 1, 3, 5, 7, 8, 9, 10}}, {{MO}, {0, 1, 2, 3, 4}}, {{B, MP}, {3}}},
      [](int c, int p) -> std::string {
        // The classes that do not follow the gun pattern are settled first. Binoculars and map
        // fall back to their prone idle.
        if (c == B || c == MP) return std::string("prone\\idle\\") + kClassFolders[c] + "\\relaxed";
        if (c == MO) return p == 4 ? "prone\\deployed\\mortar\\fire" : "prone\\deployed\\mortar\\deployed";
        const std::string folder = c == M ? "lmg-mg34" : "lmg";
        // Must come before the last return, which would look for the reload in the deployed
        // folder. For the LMG, point 5 gives "prone\idle\lmg\reload", points 0, 1 and 3 give
        // "prone\deployed\lmg\deployed", and point 7 gives "prone\deployed\lmg\ltup".
        if (p == 5) return "prone\\idle\\" + folder + "\\reload";
        if (p <= 3) return "prone\\deployed\\" + folder + "\\deployed";
        return "prone\\deployed\\" + folder + "\\" + kPointFiles[p];
      });
  row(TPS_POSETYPE_SIT, TPS_MOVETYPE_IDLE, "sit", {{{R, S, P, L, M, RG, A}, {3, 5}}, {{G, SA, K, MP, MO}, {3}}},
      classFolder("sit", {{A, "atr"}}));
  // All classes and points of a swim movement resolve to one file, so their cells hold the same
  // interned pointer.
  for (int move : {TPS_MOVETYPE_IDLE, TPS_MOVETYPE_FORWARD}) {
    const std::string folder = move == TPS_MOVETYPE_IDLE ? "swim\\idle" : "swim\\swimf";
    row(TPS_POSETYPE_SWIM, move, folder,
        {{{R, RG}, {3, 5, 6}}, {{S, P, L, M, A}, {3, 5}}, {{G, SA, K, MO}, {3}}},
        [folder](int, int) { return folder + "\\relaxed"; });
  }
}

// ---- mixins, faces and patches --------------------------------------------------------------------

const char* mixin(const std::string& name) { return intern("TPS\\mixins\\" + name); }

void setMixins() {
  // Death names are cleared here because fpTPSSetupTables does not blank them with the other
  // tables.
  for (auto& pose : fpTPSDeathNames)
    for (auto& name : pose) name = nullptr;
  for (int i = 1; i <= 4; ++i) {
    fpTPSDeathNames[TPS_POSETYPE_STAND][i] = mixin("deaths\\death" + std::to_string(i) + ".txt");
    fpTPSDeathNames[TPS_POSETYPE_CROUCH][i] = mixin("deaths\\death" + std::to_string(i) + ".txt");
    // Poses with a single death clip repeat it in slots 1 to 4, so the same slot range is filled
    // as for standing and crouching.
    fpTPSDeathNames[TPS_POSETYPE_PRONE][i] = mixin("deaths\\deathprone1.txt");
    fpTPSDeathNames[TPS_POSETYPE_SIT][i] = mixin("deaths\\death_sit.txt");
    fpTPSDeathNames[TPS_POSETYPE_SWIM][i] = mixin("deaths\\deathprone1.txt");
  }
  fpTPSDeathNames[TPS_POSETYPE_STAND][5] = mixin("deaths\\death_para.txt");

  struct Twitches {
    int pose;
    std::initializer_list<const char*> names;
  };
  const Twitches twitches[] = {
      {TPS_POSETYPE_STAND, {"stand\\twitchstand1", "stand\\twitchstand2", "stand\\twitchstand3"}},
      {TPS_POSETYPE_CROUCH, {"kneel\\twitchkneel1"}},
      {TPS_POSETYPE_PRONE, {"prone\\twitchprone1", "prone\\twitchprone2", "prone\\twitchprone3"}},
      {TPS_POSETYPE_SWIM, {"swim\\twitchswim1"}},
      {TPS_POSETYPE_DEAD, {"death\\twitchdeathup1", "death\\twitchdeathdown4"}},
  };
  for (const Twitches& t : twitches) {
    int i = 0;
    // The index runs on without a bound check, so a pose may list at most the five names the table
    // holds.
    for (const char* name : t.names) fpTPSTwitchNames[t.pose][i++] = mixin(std::string("twitches\\") + name + ".txt");
    fpTPSTwitchCounts[t.pose] = i;
  }

  const char* combat[4][2] = {{"doubletime-left", "doubletime-right"}, {"getdown-left", "getdown-right"},
                              {"haltstand-left", "haltstand-right"}, {"moveout-left", "moveout-right"}};
  const char* proneHalt[2] = {"halt-left", "halt-right"};
  for (int command = 0; command < 6; ++command)
    for (int side = 0; side < 2; ++side) {
      // Commands 4 and 5 have no emotes. Skipping them also keeps command within the four rows of
      // combat.
      if (command >= 4) {
        fpTPSCombatEmoteNames[command][side][0] = fpTPSCombatEmoteNames[command][side][1] = "";
        continue;
      }
      fpTPSCombatEmoteNames[command][side][0] = mixin(std::string("emotes\\combat\\") + combat[command][side] + ".txt");
      // Command 2 needs its own prone names, "halt" instead of "haltstand"; the other commands use
      // the same file name in both folders.
      fpTPSCombatEmoteNames[command][side][1] = mixin(std::string("emotes\\combat\\prone\\") +
                                                      (command == 2 ? proneHalt[side] : combat[command][side]) + ".txt");
    }
  // The order fixes the emote numbers. "attention" has to stay at index 7, the entry whose
  // duration fpTPSLoadData overrides.
  const char* gestures[8] = {"salute_german", "salute_french", "salute_british", "salute1",
                             "monty", "cheer1", "laugh1", "attention"};
  for (int i = 0; i < 8; ++i) fpTPSFullBodyEmoteNames[i] = mixin(std::string("emotes\\fullbody\\") + gestures[i] + ".txt");
}

void setFacesAndPatches() {
  // One entry per infantry type, in enum order, so a new type needs its face inserted at the
  // matching place. These are texture names, not paths, and as literals they need no interning.
  const char* faces[NUM_INFANTRY_TYPES] = {"face1", "face2", "face3", "britishofficerhead", "frenchofficerhead",
                                           "germanofficerhead", "16", "20", "16", "16", "20", "16", "16", "20",
                                           "16", "face1", "06", "16", "face1", "face2", "face3"};
  for (int k = 0; k < NUM_INFANTRY_TYPES; ++k) {
    fpTPSFaceNames[k] = faces[k];
    fpTPSPatchNames[k][0] = "pers1";
    fpTPSPatchNames[k][1] = "affb1";
    fpTPSPatchNames[k][2] = "affs1";
  }
}

}  // namespace

void fpTPSSetupTables() {
  fpTPSSkeletonName = "TPS\\troopskel";
  fpTPSDamageModelName = "TPS\\meshes\\damage\\damagemodel";
  // The rows write listed cells alone, so the whole table is set to "" first; otherwise unlisted
  // cells would be null on the first run.
  for (auto& a : fpTPSBlendNames)
    for (auto& b : a)
      for (auto& c : b)
        for (auto& name : c) name = "";
  for (auto& k : fpTPSSoldierMeshes)
    for (auto& name : k) name = "";
  for (int w = 0; w < NUM_WEAPONS; ++w)
    for (int l = 0; l < TPS_NUM_LODS; ++l) fpTPSWeaponModels[w][l] = fpTPSAltWeaponModels[w][l] = "";
  for (auto& pose : fpTPSTwitchNames)
    for (auto& name : pose) name = "";
  for (auto& count : fpTPSTwitchCounts) count = 0;
  std::memset(static_cast<void*>(fpTPSSurfaceSounds), 0, sizeof fpTPSSurfaceSounds);

  setSoldierMeshes();
  setWeaponModels();
  setStandBlends();
  setCrouchBlends();
  setOtherBlends();
  fpTPSInterfaceIdleName = "TPS\\blends\\stand\\idle\\ui\\relaxed.txt";
  setMounts();
  setMixins();
  setFacesAndPatches();
  fpTPSParachuteModelName = "TPS\\meshes\\chute\\chute";

  // The order matters: fpTPSLoadParams zeroes the record and clears its text store, so death
  // sounds set earlier would be lost. The results are not checked, and a file that cannot be read
  // leaves its values at zero.
  fpTPSLoadParams();
  fpTPSLoadSurfaces();
  fpTPSSetDeathSounds();
}
