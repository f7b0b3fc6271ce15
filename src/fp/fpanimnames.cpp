// First-person animation names: for each infantry weapon and weapon animation state, what the arms,
// the weapon model and the clip model play, and the three per-weapon poses used when a state has no
// animation. Names follow "FPS\<weapon folder>\animations\[<action>\]<file>".
#include <cstdio>
#include <cstring>
#include <string>

#include "fp/fpdata.h"
#include "fp/fplines.h"

// Builds and serves the animation file names of the first-person arms, gun and clip models,
// indexed by weapon and animation state. fpFPSSetupAnimNames() has buildAnimNames() form them in
// layers, each overwriting the one before: blanks, names made by rule from kAnimRows, names
// borrowed from other folders, then fixed exceptions. The tables hold bare pointers, either to
// literals or into the pool of fpdata::animationTexts(), so that pool must keep its texts while
// the tables are in use. An empty string means no animation, and the two lookup functions at the
// end then fall back to a pose.
const char* fpFPSArmsAnimNames[NUM_WEAPONS][NUM_WEAP_STATES];
const char* fpFPSWeaponAnimNames[NUM_WEAPONS][NUM_WEAP_STATES];
const char* fpFPSClipAnimNames[NUM_WEAPONS][NUM_WEAP_STATES];
const char* fpFPSClipPoseNames[NUM_WEAPONS];
const char* fpFPSEmptyPoseNames[NUM_WEAPONS];
const char* fpFPSWeaponPoseNames[NUM_WEAPONS];

namespace {

// The state sets are 32-bit words, so a state number must stay below 32; a larger shift would be
// undefined.
constexpr uint32_t bit(int state) { return 1u << state; }

// State sets of the weapon families.
constexpr uint32_t kSmgArms = bit(RELOAD) | bit(STAND_FIRE) | bit(CROUCH_FIRE) | bit(AIM_FIRE) | bit(LOWER) |
                              bit(IDLE) | bit(KNEEL) | bit(AIM) | bit(TROT) | bit(CREEP) | bit(CRAWL) |
                              bit(SPRINT) | bit(SIT) | bit(AIM_SMG);
// The gun model has names only for reloading and firing; in the other states fpFPSWeaponAnimFor()
// falls back to a pose.
constexpr uint32_t kSmgWeapon = bit(RELOAD) | bit(STAND_FIRE) | bit(CROUCH_FIRE) | bit(AIM_FIRE);
constexpr uint32_t kItemArms = bit(RELOAD) | bit(STAND_FIRE) | bit(LOWER) | bit(IDLE) | bit(KNEEL) | bit(TROT) |
                               bit(CREEP) | bit(CRAWL) | bit(SPRINT) | bit(SIT);
constexpr uint32_t kRifleArms = (kSmgArms & ~bit(AIM_SMG)) | bit(RECYCLE);
// There are no fire states here, so a rifle's gun model holds its pose during the shot and moves
// only when it is reloaded or recycled.
constexpr uint32_t kRifleWeapon = bit(RELOAD) | bit(RECYCLE);
constexpr uint32_t kPistolArms = (kSmgArms & ~bit(AIM_SMG)) | bit(PRONE) | bit(PRONE_FIRE);
constexpr uint32_t kPistolWeapon = kSmgWeapon | bit(PRONE_FIRE);
constexpr uint32_t kGrenadeArms = bit(RELOAD) | bit(STAND_FIRE) | bit(LOWER) | bit(IDLE) | bit(KNEEL) | bit(AIM) |
                                  bit(TROT) | bit(CREEP) | bit(CRAWL) | bit(SPRINT) | bit(PRONE) | bit(SIT) |
                                  bit(THROW);
constexpr uint32_t kKnifeArms = bit(RELOAD) | bit(STAND_FIRE) | bit(CROUCH_FIRE) | bit(LOWER) | bit(IDLE) |
                                bit(KNEEL) | bit(TROT) | bit(CREEP) | bit(CRAWL) | bit(SPRINT) | bit(PRONE_FIRE) |
                                bit(SIT);
constexpr uint32_t kDeployStates = bit(DEPLOYED) | bit(DEPLOYING) | bit(UNDEPLOYING) | bit(DEPLOYED_FIRE) |
                             bit(DEPLOYED_RELOAD);
constexpr uint32_t kLmgArms = (kSmgArms & ~bit(AIM_SMG)) | kDeployStates;
constexpr uint32_t kLmgWeapon = kSmgWeapon | kDeployStates;
// These are the states that buildAnimNames() redirects to the g30, mills and vb folders; the other
// states of those weapons keep the rifle's own folder.
constexpr uint32_t kCup = bit(DEPLOYING) | bit(UNDEPLOYING) | bit(DEPLOYED_RELOAD);
constexpr uint32_t kRgArms = kRifleArms | kCup | bit(DEPLOYED_FIRE);
constexpr uint32_t kRgWeapon = kRifleWeapon | kCup;
constexpr uint32_t kAtrArms = bit(RECYCLE) | bit(LOWER) | bit(IDLE) | bit(KNEEL) | bit(AIM) | bit(TROT) |
                              bit(CREEP) | bit(CRAWL) | bit(SPRINT) | bit(SIT) | kDeployStates;
constexpr uint32_t kAtrWeapon = bit(RECYCLE) | kDeployStates;
// Each state listed here needs a case in mortarFile(). Without one the entry would become the bare
// folder path, which is not empty and so would pass for a real name.
constexpr uint32_t kMortarArms = bit(LOWER) | bit(IDLE) | bit(KNEEL) | bit(AIM) | bit(TROT) | bit(CREEP) |
                                 bit(CRAWL) | bit(SPRINT) | bit(PRONE) | bit(SIT) | bit(DEPLOYED) | bit(DEPLOYING) |
                                 bit(UNDEPLOYING) | bit(DEPLOYED_FIRE);
constexpr uint32_t kReload23 = bit(RELOAD2) | bit(RELOAD3);

// One weapon's names: folder and the short weapon name in the files, with the state sets.
struct Row {
  int weapon;
  const char* folder;
  // An empty short name marks a light mortar and sends the row to mortarFile() instead of
  // fileFor().
  const char* shortName;
  uint32_t arms, weaponModel, clip;
};

// A weapon without a row keeps empty names in every state. Weapons may share a folder, as KAR98K
// and KAR98KS do, and then get the same rule-made names. LEBEL is the only row with a clip set.
const Row kAnimRows[] = {
    {THOMPSON, "thompson", "thompson", kSmgArms, kSmgWeapon, 0},
    {MP40, "mp40", "mp40", kSmgArms, kSmgWeapon, 0},
    {MAS, "mas", "mas", kSmgArms, kSmgWeapon, 0},
    {SATCHEL, "satchel", "satchel", kItemArms, 0, 0},
    {SATCHEL_AX, "satchel", "satchel", kItemArms, 0, 0},
    {AMMO, "supbox", "supbox", kItemArms, 0, 0},
    {BRIDGE_REPAIR, "satchel", "satchel", kItemArms, 0, 0},
    {KAR98K, "kar98k", "kar98k", kRifleArms, kRifleWeapon, 0},
    {KAR98KS, "kar98k", "kar98k", kRifleArms, kRifleWeapon, 0},
    {ENFIELD, "enfield", "enfield", kRifleArms, kRifleWeapon, 0},
    {ENFIELDMK4, "enfield", "enfield", kRifleArms, kRifleWeapon, 0},
    {MAS36, "mas36", "mas36", kRifleArms, kRifleWeapon, 0},
    {LEBEL, "lebel", "lebel", kRifleArms, kRifleWeapon | kSmgWeapon, kRifleWeapon},
    {LEBELMLE, "lebel", "lebel", kRifleArms | kReload23, kRifleWeapon | kReload23, 0},
    {M1935A, "m1935a", "m1935a", kPistolArms, kPistolWeapon, 0},
    {LUGER, "luger", "luger", kPistolArms, kPistolWeapon, 0},
    {WEBLEY, "enfmk2", "enfmk2", kPistolArms | kReload23, kPistolWeapon | kReload23, 0},
    {MILLS36MK1, "mills36mk1", "mills36mk1", kGrenadeArms, bit(STAND_FIRE), 0},
    {FRBANG, "frenchgrenade", "frenchgrenade", kGrenadeArms, bit(STAND_FIRE), 0},
    {FRSMOKE, "frsmoke", "frsmoke", kGrenadeArms, bit(STAND_FIRE), 0},
    {STIGR, "stigr", "stigr", kGrenadeArms, 0, 0},
    {HGR39, "stigr", "stigr", kGrenadeArms, 0, 0},
    {M18, "m18", "m18", kGrenadeArms, 0, 0},
    {KNIFE_AXIS, "knives", "knife", kKnifeArms, 0, 0},
    {KNIFE_ALLIED, "knives", "knife", kKnifeArms, 0, 0},
    {BREN, "bren", "bren", kLmgArms, kLmgWeapon, 0},
    {MG34, "mg34", "mg34", kLmgArms, kLmgWeapon, 0},
    {FM29, "fm29", "fm29", kLmgArms, kLmgWeapon, 0},
    {RG_G30, "kar98k", "kar98k", kRgArms, kRgWeapon, 0},
    {RG_MILLS, "enfield", "enfield", kRgArms | bit(DEPLOYED), kRgWeapon, 0},
    {RG_VB, "lebel", "lebel", kRgArms | kReload23, kRgWeapon | kReload23, 0},
    {BOYSMK1, "boysmk1", "boysmk1", kAtrArms, kAtrWeapon, 0},
    {PZB39, "pzb39", "pzb39", kAtrArms, kAtrWeapon, 0},
    {LTMORTAR_UK, "ltmortar_uk", "", kMortarArms, bit(DEPLOYED_FIRE), 0},
    {LTMORTAR_FR, "ltmortar_fr", "", kMortarArms, bit(DEPLOYED_FIRE), 0},
    {LTMORTAR_DE, "ltmortar_de", "", kMortarArms, bit(DEPLOYED_FIRE), 0},
};

// The model whose name is formed.
enum Model { kArms, kWeapon, kClip };

// The tables outlive the std::string built for each name, so they store the pointer the pool
// returns and not the string's own buffer.
const char* pooled(const std::string& text) { return fpdata::animationTexts().add(text.c_str()); }

// The file of state s for model m of a weapon with short name n (the action folder included).
std::string fileFor(int s, Model m, const std::string& n) {
  // For the short name "mp40" this prefix is "armsmesh-mp40" for the arms, "mp40-clip" for the
  // clip and "mp40" for the gun.
  const std::string arms = m == kArms ? "armsmesh-" + n : m == kClip ? n + "-clip" : n;
  // The deploy files carry no weapon name for arms and gun: the arms play "deploy\armsmesh-deploy"
  // and the gun "deploy\gunmesh-deploy", told apart between weapons by the folder alone.
  const std::string gun = m == kArms ? "armsmesh" : m == kClip ? n + "-clip" : "gunmesh";
  switch (s) {
    case RELOAD: return "reload\\" + arms + "-reload(65)";
    case RELOAD2: return "reload\\" + arms + "-reload2(65)";
    case RELOAD3: return "reload\\" + arms + "-reload3(65)";
    case STAND_FIRE: return "fire\\" + arms + "-fire(3)";
    // Only the arms have a file per stance. The gun uses one fire file for all: crouched, "mp40"
    // gives the arms "fire\crouch-mp40-fire(5)" and the gun "fire\mp40-fire(3)".
    case CROUCH_FIRE: return m == kArms ? "fire\\crouch-" + n + "-fire(5)" : "fire\\" + arms + "-fire(3)";
    case AIM_FIRE: return m == kArms ? "fire\\aim-" + n + "-fire(3)" : "fire\\" + arms + "-fire(3)";
    case PRONE_FIRE: return m == kArms ? "fire\\prone-" + n + "-fire(3)" : "fire\\" + arms + "-fire(3)";
    case RECYCLE: return "recycle\\" + arms + "-recycle(60)";
    case THROW: return "fire\\" + arms + "-throw(20)";
    // From here to PRONE the name ignores the model. That works because only the arms sets contain
    // these states; adding one to a gun or clip set would give that model the arms' file.
    case LOWER:
    case SIT: return n + "-lowered(1)";
    case IDLE:
    case TROT: return n + "-stand(1)";
    case KNEEL:
    case CREEP: return "creep-" + n + "(1)";
    case AIM:
    case AIM_SMG: return n + "-stand-aim(1)";
    case CRAWL: return "crawl-" + n + "(30)";
    case SPRINT: return "sprint-" + n + "(15)";
    case PRONE: return "prone-" + n + "(1)";
    case DEPLOYED: return m == kArms ? "deployed" : gun + "-deployed";
    case DEPLOYING: return "deploy\\" + gun + "-deploy";
    case UNDEPLOYING: return "deploy\\" + gun + "-undeploy";
    case DEPLOYED_FIRE: return "fire\\" + gun + "-deployed-fire(3)";
    case DEPLOYED_RELOAD: return "reload\\" + gun + "-deployed-reload(65)";
    default: return "";
  }
}

// The light mortars' names: neutral arms for the ready states, one file per other state.
std::string mortarFile(int s, Model m) {
  // The model matters only for DEPLOYED_FIRE, the one state in which the mortar rows name a gun
  // animation.
  switch (s) {
    case IDLE: case KNEEL: case AIM: case TROT: case CREEP: return "armsNeutral";
    case DEPLOYED_FIRE: return m == kArms ? "fire\\armsFire" : "fire\\weapFire";
    case LOWER: case SIT: return "armsLowered";
    case CRAWL: return "armsCrawl";
    case SPRINT: return "armsSprint";
    case PRONE: return "armsProne";
    case DEPLOYED: return "armsDeployed";
    case DEPLOYING: return "deploy\\armsDeploy";
    case UNDEPLOYING: return "deploy\\armsUndeploy";
    default: return "";
  }
}

// For example "mp40" and "crawl-mp40(30)" give "FPS\mp40\animations\crawl-mp40(30)".
std::string nameIn(const char* folder, const std::string& file) {
  return std::string("FPS\\") + folder + "\\animations\\" + file;
}

void setName(const char* (&table)[NUM_WEAPONS][NUM_WEAP_STATES], int w, int s, const char* folder, Model m,
             const char* shortName) {
  table[w][s] = pooled(nameIn(folder, fileFor(s, m, shortName)));
}

// Names taken from another weapon's folder for some states.
void borrow(int w, uint32_t states, const char* folder, const char* shortName) {
  // Borrowing only replaces names that exist and never adds a state, so it must run after the rows
  // are filled in. WEBLEY borrows AIM, for instance: its arms name changes, while its gun entry is
  // empty and stays so. The clip table is left alone.
  for (int s = 0; s < NUM_WEAP_STATES; ++s) {
    if (!(states & bit(s))) continue;
    if (fpFPSArmsAnimNames[w][s][0]) setName(fpFPSArmsAnimNames, w, s, folder, kArms, shortName);
    if (fpFPSWeaponAnimNames[w][s][0]) setName(fpFPSWeaponAnimNames, w, s, folder, kWeapon, shortName);
  }
}

// A null argument leaves that table's entry as it was. The pointers are stored as given, without
// the pool, so the texts must last as long as the program; literals do.
void set(int w, int s, const char* arms, const char* weapon = nullptr, const char* clip = nullptr) {
  if (arms) fpFPSArmsAnimNames[w][s] = arms;
  if (weapon) fpFPSWeaponAnimNames[w][s] = weapon;
  if (clip) fpFPSClipAnimNames[w][s] = clip;
}

// The names the data set's files carry where they leave the naming rule.
void setExceptions() {
  // The rule would give "armsmesh-thompson-reload(65)" for the arms' reload, but the name needed
  // is "armsmesh-britinf-reload(65)". One gun file serves all three fire states.
  const char* fire = "FPS\\thompson\\animations\\fire\\thompson-fire(3)";
  set(THOMPSON, RELOAD, "FPS\\thompson\\animations\\reload\\armsmesh-britinf-reload(65)",
      "FPS\\thompson\\animations\\reload\\thompson-reload(65)");
  set(THOMPSON, STAND_FIRE, "FPS\\thompson\\animations\\fire\\armsmesh-thomp-fire(3)", fire);
  set(THOMPSON, CROUCH_FIRE, "FPS\\thompson\\animations\\fire\\crouch-thompson-fire(5)", fire);
  set(THOMPSON, AIM_FIRE, "FPS\\thompson\\animations\\fire\\aim-thompson-fire(3)", fire);
  // The standing names shorten the weapon to "thomp", while creep, crawl, sprint and lowered keep
  // the rule's "thompson".
  for (int s : {IDLE, TROT}) set(THOMPSON, s, "FPS\\thompson\\animations\\thomp-stand(1)");
  for (int s : {AIM, AIM_SMG}) set(THOMPSON, s, "FPS\\thompson\\animations\\thomp-stand-aim(1)");

  set(LEBEL, RELOAD, "FPS\\lebel\\animations\\reload\\armsmesh-lebel-reload(75)",
      "FPS\\lebel\\animations\\reload\\lebel-reload(75)", "FPS\\lebel\\animations\\reload\\lebel-clip-reload(75)");

  set(BREN, DEPLOYED, "FPS\\bren\\animations\\deployed", "FPS\\bren\\animations\\gunmesh-deployed");
  // All three machine guns crawl with the arms animation of the mp40, replacing rule names such as
  // "crawl-bren(30)".
  for (int w : {BREN, MG34, FM29}) set(w, CRAWL, "FPS\\mp40\\animations\\crawl-mp40(30)");

  set(RG_VB, DEPLOYING, "FPS\\vb\\animations\\armsmesh-vb-cupattach", "FPS\\vb\\animations\\gunmesh-vb-cupattach");
  set(RG_VB, UNDEPLOYING, "FPS\\vb\\animations\\armsmesh-vb-cupdetach", "FPS\\vb\\animations\\gunmesh-vb-cupdetach");

  // Pose names are used only in states without an animation name. These lie directly in the
  // weapon's folder, not under "animations", so nameIn() could not form them.
  fpFPSClipPoseNames[LEBEL] = "FPS\\lebel\\lebel-gunbone-5roundstripperclip";
  fpFPSWeaponPoseNames[LEBEL] = "FPS\\lebel\\gunbone-lebel";
  fpFPSWeaponPoseNames[SATCHEL_AX] = "FPS\\satchel\\gunbone-satchel(1)";
  fpFPSEmptyPoseNames[LUGER] = "FPS\\luger\\animations\\fire\\luger-empty(1)";
}

// Fills the tables from the rows, the borrowed folders and the exceptions.
void buildAnimNames() {
  fpdata::animationTexts().clear();
  // Entries start as "" and not null because borrow() reads the first character of an entry
  // without testing the pointer.
  for (int w = 0; w < NUM_WEAPONS; ++w) {
    for (int s = 0; s < NUM_WEAP_STATES; ++s)
      fpFPSArmsAnimNames[w][s] = fpFPSWeaponAnimNames[w][s] = fpFPSClipAnimNames[w][s] = "";
    fpFPSClipPoseNames[w] = fpFPSEmptyPoseNames[w] = fpFPSWeaponPoseNames[w] = "";
  }
  for (const Row& row : kAnimRows) {
    const bool mortar = row.shortName[0] == '\0';
    for (int s = 0; s < NUM_WEAP_STATES; ++s) {
      if (mortar) {
        if (row.arms & bit(s)) fpFPSArmsAnimNames[row.weapon][s] = pooled(nameIn(row.folder, mortarFile(s, kArms)));
        if (row.weaponModel & bit(s))
          fpFPSWeaponAnimNames[row.weapon][s] = pooled(nameIn(row.folder, mortarFile(s, kWeapon)));
        // Mortar rows must not reach the rule below: with an empty short name it would form files
        // such as "-stand(1)".
        continue;
      }
      if (row.arms & bit(s)) setName(fpFPSArmsAnimNames, row.weapon, s, row.folder, kArms, row.shortName);
      if (row.weaponModel & bit(s)) setName(fpFPSWeaponAnimNames, row.weapon, s, row.folder, kWeapon, row.shortName);
      if (row.clip & bit(s)) setName(fpFPSClipAnimNames, row.weapon, s, row.folder, kClip, row.shortName);
    }
  }
  // Borrowed folders.
  borrow(KNIFE_AXIS, bit(RELOAD) | bit(LOWER) | bit(SIT) | bit(CRAWL) | bit(SPRINT), "stigr", "stigr");
  borrow(KNIFE_ALLIED, bit(RELOAD) | bit(LOWER) | bit(SIT) | bit(CRAWL) | bit(SPRINT), "stigr", "stigr");
  // Firing and aiming come from the "webley" folder, while reloading, stances and movement stay
  // with "enfmk2" from the row.
  borrow(WEBLEY, bit(STAND_FIRE) | bit(CROUCH_FIRE) | bit(AIM_FIRE) | bit(PRONE_FIRE) | bit(AIM), "webley", "webley");
  borrow(RG_G30, kCup, "g30", "g30");
  borrow(RG_MILLS, kCup, "mills", "mills");
  // Only DEPLOYED_RELOAD keeps its name from here, since setExceptions() then replaces DEPLOYING
  // and UNDEPLOYING for both arms and gun.
  borrow(RG_VB, kCup, "vb", "vb");
  // Only the second and third reload come from "mas36"; the plain RELOAD keeps the "lebel" folder.
  borrow(RG_VB, kReload23, "mas36", "mas36");
  borrow(LEBELMLE, kReload23, "mas36", "mas36");
  borrow(FRSMOKE, bit(RELOAD) | bit(LOWER) | bit(SIT), "mills36mk1", "mills36mk1");
  borrow(M18, bit(RELOAD) | bit(LOWER) | bit(SIT), "mills36mk1", "mills36mk1");
  // This has to come last, or the rule and the borrowed names would overwrite the exceptions.
  setExceptions();
}

}  // namespace

void fpFPSSetupAnimNames() {
  // The names follow from constant rows alone: they are formed once, and every later load (each
  // reload of the data files) copies that result back over whatever the tables hold.
  struct Tables {
    // The snapshot copies pointers, not texts, so it relies on the same pool and literals as the
    // tables themselves.
    const char* arms[NUM_WEAPONS][NUM_WEAP_STATES];
    const char* weapon[NUM_WEAPONS][NUM_WEAP_STATES];
    const char* clip[NUM_WEAPONS][NUM_WEAP_STATES];
    const char* clipPose[NUM_WEAPONS];
    const char* emptyPose[NUM_WEAPONS];
    const char* weaponPose[NUM_WEAPONS];
  };
  // A local static is initialised on the first call only, so the pool is cleared and filled once.
  // Clearing it again later would pull the texts from under this snapshot.
  static const Tables formed = [] {
    buildAnimNames();
    Tables t;
    std::memcpy(t.arms, fpFPSArmsAnimNames, sizeof t.arms);
    std::memcpy(t.weapon, fpFPSWeaponAnimNames, sizeof t.weapon);
    std::memcpy(t.clip, fpFPSClipAnimNames, sizeof t.clip);
    std::memcpy(t.clipPose, fpFPSClipPoseNames, sizeof t.clipPose);
    std::memcpy(t.emptyPose, fpFPSEmptyPoseNames, sizeof t.emptyPose);
    std::memcpy(t.weaponPose, fpFPSWeaponPoseNames, sizeof t.weaponPose);
    return t;
  }();
  std::memcpy(fpFPSArmsAnimNames, formed.arms, sizeof formed.arms);
  std::memcpy(fpFPSWeaponAnimNames, formed.weapon, sizeof formed.weapon);
  std::memcpy(fpFPSClipAnimNames, formed.clip, sizeof formed.clip);
  std::memcpy(fpFPSClipPoseNames, formed.clipPose, sizeof formed.clipPose);
  std::memcpy(fpFPSEmptyPoseNames, formed.emptyPose, sizeof formed.emptyPose);
  std::memcpy(fpFPSWeaponPoseNames, formed.weaponPose, sizeof formed.weaponPose);
}

// The state's own animation wins, then the empty pose if the clip holds exactly 0 rounds, then the
// weapon pose. LUGER in IDLE with 0 rounds gives "luger-empty(1)"; with 3 rounds it gives "", as
// it has no weapon pose; in RELOAD it gives the reload file either way. The result is never null.
const char* fpFPSWeaponAnimFor(int weapon, int state, int clipBullets) {
  if (weapon < 0 || weapon >= NUM_WEAPONS || state < 0 || state >= NUM_WEAP_STATES) return "";
  const char* name = fpFPSWeaponAnimNames[weapon][state];
  // The pointer is tested too, because the tables hold nulls until fpFPSSetupAnimNames() has run.
  if (name && name[0]) return name;
  const char* empty = fpFPSEmptyPoseNames[weapon];
  if (empty && empty[0] && clipBullets == 0) return empty;
  const char* pose = fpFPSWeaponPoseNames[weapon];
  return pose ? pose : "";
}

// Works like the gun lookup but without an empty pose. LEBEL in IDLE gives its stripper clip pose,
// and a weapon with neither name nor pose gives "".
const char* fpFPSClipAnimFor(int weapon, int state) {
  if (weapon < 0 || weapon >= NUM_WEAPONS || state < 0 || state >= NUM_WEAP_STATES) return "";
  const char* name = fpFPSClipAnimNames[weapon][state];
  if (name && name[0]) return name;
  const char* pose = fpFPSClipPoseNames[weapon];
  return pose ? pose : "";
}
