// Infantry data: the enumerations shared with the scripts, the first-person weapon table, the
// trooper tuning record, the visible loadouts, the first-person animation names and the
// third-person parameters and surface sounds, with the readers of their text and XML files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// ---- enumerations -----------------------------------------------------------------------------

enum { POSE_STAND = 0, POSE_CROUCH = 1, POSE_PRONE = 2, POSE_TRANSITION = 3, POSE_SIT = 4, POSE_NUM_POSES = 5 };

enum {
  CB_NONE = 0, CB_MOVE = 1, CB_POSE = 2, CB_LOOK = 4, CB_FIRE = 8, CB_SELECT = 16, CB_DEPLOY = 32,
  CB_NUM_BLOCKS = 6
};

enum {
  FPS_POSITION_STAND = 0, FPS_POSITION_CROUCH = 1, FPS_POSITION_PRONE = 2, FPS_POSITION_SITTING = 3,
  FPS_NUM_POSITIONS = 4
};

enum {
  FPS_SPEED_STILL = 0, FPS_SPEED_SPRINT = 1, FPS_SPEED_TROT = 2, FPS_SPEED_WALK = 3, FPS_SPEED_CREEP = 4,
  FPS_SPEED_CRAWL = 5, FPS_SPEED_SWIM = 6, FPS_SPEED_BACKWARDS = 7, FPS_SPEED_BACKWARDS_CROUCH = 8,
  FPS_NUM_SPEEDS = 9
};

enum {
  FPS_WEAPONTYPE_SMG = 0, FPS_WEAPONTYPE_SATCHEL = 1, FPS_WEAPONTYPE_RIFLE = 2, FPS_WEAPONTYPE_AUTO_PISTOL = 3,
  FPS_WEAPONTYPE_GRENADE = 4, FPS_WEAPONTYPE_REVOLVER = 5, FPS_WEAPONTYPE_ITEM = 6, FPS_WEAPONTYPE_KNIFE = 7,
  FPS_WEAPONTYPE_LMG = 8, FPS_WEAPONTYPE_RIFLE_GRENADE = 9, FPS_WEAPONTYPE_ATR = 10, FPS_WEAPONTYPE_LTMORTAR = 11,
  FPS_WEAPONTYPE_NUM_TYPES = 12
};

// Infantry kinds: which arms, meshes and faces a soldier has.
enum {
  BRITISH_INFANTRY = 0, GERMAN_INFANTRY, FRENCH_INFANTRY, BRITISH_HC, GERMAN_HC, FRENCH_HC,
  BRITISH_PARA_PACK, GERMAN_PARA_PACK, FRENCH_PARA_PACK, BRITISH_PARA_NOPACK, GERMAN_PARA_NOPACK,
  FRENCH_PARA_NOPACK, BRITISH_PARA_PACK_SELF, GERMAN_PARA_PACK_SELF, FRENCH_PARA_PACK_SELF, BRITISH_ML,
  GERMAN_ML, FRENCH_ML, BRITISH_LTMORTAR, GERMAN_LTMORTAR, FRENCH_LTMORTAR,
  NUM_INFANTRY_TYPES = 21
};

// Infantry weapons: the index of the weapon data table.
enum {
  NO_WEAPON = 0, THOMPSON, MP40, MAS, SATCHEL, KAR98K, ENFIELD, LEBEL, M1935A, LUGER, MILLS36MK1, FRBANG,
  STIGR, WEBLEY, BINOCS, KNIFE_AXIS, KNIFE_ALLIED, BREN, MG34, FM29, HGR39, M18, FRSMOKE, AMMO, MAS36,
  RG_G30, RG_VB, RG_MILLS, BOYSMK1, PZB39, BRIDGE_REPAIR, MAP, ENFIELDMK4, LEBELMLE, KAR98KS, SATCHEL_AX,
  LTMORTAR_UK, LTMORTAR_FR, LTMORTAR_DE,
  NUM_WEAPONS = 39
};

// First-person weapon animation states.
enum {
  RELOAD = 0, STAND_FIRE, CROUCH_FIRE, AIM_FIRE, RECYCLE, LOWER, RAISE, IDLE, KNEEL, AIM, TROT, CREEP,
  CRAWL, SPRINT, PRONE, PRONE_FIRE, SIT, RELOAD2, RELOAD3, THROW, DEPLOYED, DEPLOYING, UNDEPLOYING,
  DEPLOYED_FIRE, DEPLOYED_RELOAD, DEPLOYED_KNEEL, AIM_SMG,
  NUM_WEAP_STATES = 27
};

// Third-person enumerations.
enum {
  TPS_POSETYPE_STAND = 0, TPS_POSETYPE_CROUCH, TPS_POSETYPE_PRONE, TPS_POSETYPE_SIT, TPS_POSETYPE_SWIM,
  TPS_POSETYPE_DEAD, TPS_NUM_POSETYPES = 6
};
enum {
  TPS_MOVETYPE_IDLE = 0, TPS_MOVETYPE_IDLE_AIM, TPS_MOVETYPE_FORWARD, TPS_MOVETYPE_FORWARD_AIM,
  TPS_MOVETYPE_BACKWARD, TPS_MOVETYPE_WALK, TPS_MOVETYPE_SPRINT, TPS_MOVETYPE_TOPRONE, TPS_MOVETYPE_TOSTAND,
  TPS_MOVETYPE_DEPLOYED, TPS_MOVETYPE_IDLE_LEAN_LEFT, TPS_MOVETYPE_IDLE_LEAN_RIGHT,
  TPS_MOVETYPE_IDLE_AIM_LEAN_LEFT, TPS_MOVETYPE_IDLE_AIM_LEAN_RIGHT, TPS_NUM_MOVETYPES = 14
};
enum {
  TPS_POINTTYPE_UP = 0, TPS_POINTTYPE_DOWN, TPS_POINTTYPE_MIDDLE, TPS_POINTTYPE_RELAXED, TPS_POINTTYPE_READY,
  TPS_POINTTYPE_RELOAD, TPS_POINTTYPE_RELOAD_CUP, TPS_POINTTYPE_UP_LEFT, TPS_POINTTYPE_UP_RIGHT,
  TPS_POINTTYPE_DOWN_LEFT, TPS_POINTTYPE_DOWN_RIGHT, TPS_NUM_POINTTYPES = 19  // 11..18: idle variants
};
enum {
  TPS_WEAPONTYPE_RIFLE = 0, TPS_WEAPONTYPE_SMG = 1, TPS_WEAPONTYPE_PISTOL = 3, TPS_WEAPONTYPE_GRENADE = 4,
  TPS_WEAPONTYPE_EMPTY = 5, TPS_WEAPONTYPE_SATCHEL = 6, TPS_WEAPONTYPE_BINOCULARS = 7, TPS_WEAPONTYPE_KNIFE = 8,
  TPS_WEAPONTYPE_LMG = 9, TPS_WEAPONTYPE_MG34 = 10, TPS_WEAPONTYPE_RIFLE_GRENADE = 11, TPS_WEAPONTYPE_ATR = 12,
  TPS_WEAPONTYPE_MAP = 13, TPS_WEAPONTYPE_MORTAR = 14, TPS_NUM_WEAPONTYPES = 15
};

// ---- key/value lines --------------------------------------------------------------------------

// Splits "key = value" in place: the key is the text before the first '=' (leading '=' skipped), the
// value the text after it up to a further '='; spaces around both are removed. A missing key or an
// empty value gives null. Always returns 0.
int fpSplitKeyValue(char** key, char** value, char* line);

// ---- first-person weapon data -------------------------------------------------------------------

// Bits of fpFPSWeaponData::flags.
enum {
  FPS_WEAPFLAG_EJECT_IMMEDIATE = 0x1, FPS_WEAPFLAG_ONLY_FIRE_DEPLOYED = 0x2, FPS_WEAPFLAG_LEAN_FIRE_OK = 0x4,
  FPS_WEAPFLAG_RISE_STOPS_RELOAD = 0x8, FPS_WEAPFLAG_STATIC_DEPLOY = 0x10
};

// First-person handling data of one infantry weapon. Texts are pooled strings (never freed here).
struct fpFPSWeaponData {
  fpFPSWeaponData();

  float muzzleRise, muzzleReturn, muzzleClimbRate;
  double bulletJitter, horizJitterMult;
  float speedMultiplier;
  int32_t weaponType;
  float firepointDisplacement, firepointZDistance, firepointHorizOffset, firepointVertOffset;
  double grenadeVisDelay;
  float fireDelay, minimumDispersion, unaimedDispersionMod, controlability, aimFOV;
  const char *reloadSound, *reload2Sound, *reload3Sound, *recycleSound, *rgReloadSound, *deploySound,
      *undeploySound;
  const char *weaponModel, *weaponConnectTo, *weaponConnect;
  const char *clipModel, *clipConnectTo, *clipConnect;
  const char* hiddenMeshes;
  const char *auxRGCupModel, *auxRGCupConnectTo, *auxRGGrenadeConnectTo, *auxRGCupConnect,
      *auxRGGrenadeConnect, *auxRGCupConnectToAlt, *auxRGGrenadeConnectToAlt;
  float auxAltRGCupConnectTime, auxAltRGGrenadeConnectTime, auxAltRGCupDisconnectTime;
  int32_t grenadeDelayTime;
  float aimVerticalCorrection, aimHorizontalCorrection, convergenceDistance;
  int32_t hudIconType, holdfire;
  float ejectDelay, shellScale;
  float weaponMoveMultiplier, weaponHeartMultiplier, weaponBreathMultiplier, weaponPoseMultiplier;
  const char* deployPivotBone;
  int32_t rgFiringRules;
  float rgFiringAngle;
  float weapDeployUpAngle[4], weapDeployDownAngle[4];  // by FPS_POSITION_
  float weapDeployKneelDeployUpAngle, weapDeployKneelDeployDownAngle;
  int32_t numConvDists, startConvDists, incConvDists;
  int32_t convergenceIndex;  // run time: the selected convergence step
  float sightAdjustTime;
  const char* sightAdjustSound;
  float dryFireSoundLength;
  const char* dryFireSound;
  const char* sniperGunSight;
  double sniperScopeDelay, sniperScopeEndDelay;
  uint32_t sightFlags;  // run time: 0x1 the weapon has a scope sight
  int32_t auxGranted, auxFitted, auxAltConnect;  // run time
  uint32_t flags;  // FPS_WEAPFLAG_
  int32_t clipBullets;
  float sightElevation;  // run time
  uint32_t suppressAim;
  float perBulletATP, delayAfterFire;
};

extern fpFPSWeaponData fpFPSWeaponDataTable[NUM_WEAPONS];
// Names of the weaponType values, indexed by FPS_WEAPONTYPE_.
extern const char* const fpFPSWeaponTypeNames[FPS_WEAPONTYPE_NUM_TYPES];

// Sets every field of one record to 0 or null.
void fpFPSResetWeaponData(fpFPSWeaponData* record);
// Reads "vehicles\ground\groundman\weapons\" + name into the weapon's record; a file that does not
// open leaves it unchanged. The default files its type lines pull in (and theirs, four deep) are
// read up to eight in all; the further ones are not read and are logged once.
void fpFPSLoadWeaponFile(int weapon, const char* fileName);
// The weaponType key: sets the type named (ignoring case) and reads its "default_%s.txt" file.
void fpFPSSetWeaponType(int weapon, const char* typeName);

// ---- trooper data -------------------------------------------------------------------------------

struct fpFPSTrooperData {
  fpFPSTrooperData();

  // tuning values
  double axisFactor;
  float verticalGain, horizontalGain, fieldOfView;
  float poseTransitionTimes[4][4];  // [previous][new] FPS_POSITION_
  float eyeHeightOffsets[4];
  float zoomRate, recoilScale, safeImpactSpeed, fullDamageSpeed, impactDamage, switchTime;
  double yawLimit, headTurnRate, approachGain;
  float freeLookPitchDown, freeLookPitchUp, ridingPitchDown, ridingPitchUp;
  float speeds[FPS_NUM_SPEEDS];
  float minDispersionAtp;
  double maxTurnRate, turnRate;
  float riderEyeOffset, swimDepth;
  float swayParameters[22];
  float fallWarningTime1, fallWarningTime2;
  float elevationDownLimit, elevationUpLimit, traverseLeftLimit, traverseRightLimit;
  float deployedRiseFactor, deployedTraverseFactor, deployedElevationFactor;
  const char* impactSounds[4];  // light, hard, medium, heavy
  const char* swaySound;
  const char* fallWarningSounds[2];
  float leanLeftOffset, leanLeftHeight, leanRightOffset, leanRightHeight, leanTime;
  float leanRate, leanRateFast;  // run time: derived at soldier set-up
  float bridgeRepairAmount, repairAmount;
  float freeFallTime, paraAtpFactor, canopySpeed, canopyDistance;
  const char* openingSound;
  const char* landingSounds[2];  // ground, water

  // loadout and run-time values
  float muzzleRiseAccumulators[2];
  float currentFieldOfView;
  int32_t slotWeapons[10];
  int32_t currentSlot, defaultSlot, pendingSlot, switchTarget, previousSlot, selectionCursor;
  double selectionTime;
  double headYaw, headPitch;
  int32_t lastDismountTime, lastFireTime, fireLoopSound, swaySoundInstance, groundSurface;
  double leanOffsetTarget, leanHeightTarget, leanOffset, leanHeight;
  int32_t lastShotTime;
  void* groundObject;
  int32_t groundObjectState, groundChanged;
  float canopyTime;
  double carriedVelocity[3];
  float nextDriftChange;
  float supplyRadius;

  // life flags and further values
  int32_t active;
  uint32_t binocularsGranted, paraTrooper, hasParachute, parachuteOpen, freeFall, controlsSuspended, autoreload;
  float accelerations[2];  // forward, lateral
  float atpRates[18];
  float sprintKeepLevel, sprintStartLevel;
  float movementCosts[4];  // crouched, crawl, swim, backwards
  float damageMultiplier;
};

// The one trooper record.
extern fpFPSTrooperData fpFPSTrooper;

// Torso meshes of the first-person arms by infantry kind (null for most kinds).
extern const char* fpFPSTorsoMeshes[NUM_INFANTRY_TYPES];
extern const char* fpFPSParaTorsoMeshes[NUM_INFANTRY_TYPES];

// The key hash of the trooper data file: h = h * 4 + (lower-case c - 'a') over the characters,
// modulo 2^64.
constexpr uint64_t fpFPSKeyHash(const char* text, size_t length) {
  uint64_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    h = h * 4 + uint64_t(int64_t(c) - int64_t('a'));
  }
  return h;
}

void fpFPSResetTrooperData(fpFPSTrooperData* record);
// Reads "vehicles\ground\groundman\fpsData.txt"; 1 when the file was read, 0 when it did not open.
int fpFPSLoadTrooperData();
// The full load of first-person infantry data: weapon table, animation names, trooper data and its
// weapon files, torso meshes and visible loadouts.
void fpFPSLoadData();
// Number of known keys of the trooper data file and the name of key i (for tools and checks).
int fpFPSTrooperKeyCount();
const char* fpFPSTrooperKeyName(int i);

// ---- visible loadouts ---------------------------------------------------------------------------

struct fpFPSLoadoutWeapon {
  int32_t weapon = -1;  // infantry weapon, -1 when the name matched none
  bool lastresort = false;
  bool aux = false;
};

struct fpFPSTrooperLoadout {
  std::string id;
  int32_t arms = -1;  // infantry kind, -1 when absent or unknown
  bool para = false;
  float atp = 1.0f;
  std::vector<fpFPSLoadoutWeapon> weapons;
};

extern std::map<std::string, fpFPSTrooperLoadout> fpFPSVisLoadouts;
extern const char* const fpFPSInfantryKindNames[NUM_INFANTRY_TYPES];
extern const char* const fpFPSWeaponNames[NUM_WEAPONS];

// Index of a name in the tables above (ignoring case), or -1.
int fpFPSFindInfantryKind(const char* name);
int fpFPSFindWeapon(const char* name);
// Reads "vehicles/ground/groundman/visloadouts.xml" into fpFPSVisLoadouts (earlier entries kept
// unless replaced by id); false when the file could not be read.
bool fpFPSLoadVisLoadouts();
// The loadout stored under id, or null.
const fpFPSTrooperLoadout* fpFPSFindVisLoadout(const char* id);

// ---- first-person animation names ----------------------------------------------------------------

// Entries are names or "" (never null).
extern const char* fpFPSArmsAnimNames[NUM_WEAPONS][NUM_WEAP_STATES];
extern const char* fpFPSWeaponAnimNames[NUM_WEAPONS][NUM_WEAP_STATES];
extern const char* fpFPSClipAnimNames[NUM_WEAPONS][NUM_WEAP_STATES];
extern const char* fpFPSClipPoseNames[NUM_WEAPONS];
extern const char* fpFPSEmptyPoseNames[NUM_WEAPONS];
extern const char* fpFPSWeaponPoseNames[NUM_WEAPONS];

// Empties the six tables, then fills them.
void fpFPSSetupAnimNames();
// What the weapon model plays for weapon w in state s: its animation, else the empty-clip pose when
// clipBullets is 0, else the weapon pose, else "".
const char* fpFPSWeaponAnimFor(int weapon, int state, int clipBullets);
// What the clip model plays: its animation, else the clip pose, else "".
const char* fpFPSClipAnimFor(int weapon, int state);

// ---- third-person parameters and surfaces --------------------------------------------------------

// Slots of the surface tables: pose type x 14 + move type.
constexpr int TPS_NUM_SOUND_SLOTS = 6 * 14;

struct fpTPSSurfaceSound {
  const char* fpsSounds[6];  // crawl, creep, creep aim, trot, trot aim, sprint
  const char* sound[TPS_NUM_SOUND_SLOTS];
  const char* stepSound[TPS_NUM_SOUND_SLOTS][2];  // left, right foot
  float soundHalfDistance[TPS_NUM_SOUND_SLOTS];
  float soundMaxDistance[TPS_NUM_SOUND_SLOTS];
};
enum { TPS_NUM_SURFACES = 10 };
extern fpTPSSurfaceSound fpTPSSurfaceSounds[TPS_NUM_SURFACES];

struct fpTPSParamsRecord {
  float toProneInTime, toProneOutTime, toProneWeight;
  float toStandInTime, toStandOutTime, toStandWeight;
  float emoteCombatMaxDistance, emoteFullBodyMaxDistance;
  const char* waterSound;
  float waterSoundHalfDistance, waterSoundMaxDistance;
  float fireSnapUpTime, fireSnapDownTime, fireHoldTime;
  const char* deathSounds[10];
  float deathSoundFMin, deathSoundFMax;
};
extern fpTPSParamsRecord fpTPSParams;
// Bone location code 0..4 per infantry weapon; kept across reloads.
extern int32_t fpTPSBoneLoc[NUM_WEAPONS];

// The third-person weapon class of a first-person weapon type; a type outside the mapping (rifle
// grenades included: callers map those to TPS_WEAPONTYPE_RIFLE_GRENADE) is logged and gives
// TPS_WEAPONTYPE_RIFLE.
int fpTPSConvertWeaponTypes(int fpsWeaponType);
// 1 for classes 1..6, 2 for classes 7..14, else 0.
int fpTPSWeaponClassGroup(int weaponClass);
// Reads "vehicles\ground\groundman\tpsData.txt" into fpTPSParams (zeroed first); 1 when read.
int fpTPSLoadParams();
// Sets the ten death sound names of fpTPSParams.
void fpTPSSetDeathSounds();
// Clears fpTPSSurfaceSounds and reads surface_00.txt .. surface_09.txt; the number read.
int fpTPSLoadSurfaces();
// Movement sound of pose p, move m on surface s, with its distances; null when there is none.
const char* fpTPSMoveSound(int pose, int move, int surface, float* halfDistance, float* maxDistance);
// Footstep sound of foot (0 left, 1 right); a surface outside 0..9 counts as 0.
const char* fpTPSStepSound(int pose, int move, int surface, int foot, float* halfDistance, float* maxDistance);

// ---- third-person model, blend and mixin tables -----------------------------------------------------

struct gr2Model;
struct gr2BlendedAnimation;

enum { TPS_NUM_LODS = 4, TPS_MAX_FACES = 25 };

// How a weapon class hangs on the soldier: its bone, the hand bone, the left-hand flag (which also
// picks the right-hand combat gesture) and the hold flag.
struct fpTPSWeaponMount {
  const char* weaponBone;
  const char* handBone;
  int32_t leftHand;
  int32_t hold;
};

// Names: "" when unset (never null), except the death names, which are null when unset.
extern const char* fpTPSSkeletonName;
extern const char* fpTPSDamageModelName;
extern const char* fpTPSParachuteModelName;
extern const char* fpTPSInterfaceIdleName;
extern const char* fpTPSFaceModelName;
extern const char* fpTPSSoldierMeshes[NUM_INFANTRY_TYPES][TPS_NUM_LODS];
extern const char* fpTPSWeaponModels[NUM_WEAPONS][TPS_NUM_LODS];
extern const char* fpTPSAltWeaponModels[NUM_WEAPONS][TPS_NUM_LODS];
extern fpTPSWeaponMount fpTPSWeaponMounts[TPS_NUM_WEAPONTYPES];
extern const char* fpTPSBlendNames[TPS_NUM_POSETYPES][TPS_NUM_MOVETYPES][TPS_NUM_WEAPONTYPES][TPS_NUM_POINTTYPES];
extern const char* fpTPSDeathNames[TPS_NUM_POSETYPES][6];
extern const char* fpTPSTwitchNames[TPS_NUM_POSETYPES][5];
extern int32_t fpTPSTwitchCounts[TPS_NUM_POSETYPES];
extern const char* fpTPSCombatEmoteNames[6][2][2];  // [voice command][left, right][standing, prone]
extern const char* fpTPSFullBodyEmoteNames[8];
extern const char* fpTPSFaceNames[NUM_INFANTRY_TYPES];
extern const char* fpTPSPatchNames[NUM_INFANTRY_TYPES][3];

// Loaded handles (null until fpTPSLoadData, and for names that did not load).
extern gr2BlendedAnimation* fpTPSBlends[TPS_NUM_POSETYPES][TPS_NUM_MOVETYPES][TPS_NUM_WEAPONTYPES][TPS_NUM_POINTTYPES];
extern int32_t fpTPSIdleVariantCounts[TPS_NUM_POSETYPES][TPS_NUM_WEAPONTYPES];
extern gr2BlendedAnimation* fpTPSDeaths[TPS_NUM_POSETYPES][6];
extern gr2BlendedAnimation* fpTPSTwitches[TPS_NUM_POSETYPES][5];
extern gr2BlendedAnimation* fpTPSCombatEmotes[6][2][2];
extern gr2BlendedAnimation* fpTPSFullBodyEmotes[8];
extern float fpTPSFullBodyEmoteDurations[8];
extern gr2BlendedAnimation* fpTPSInterfaceIdle;
extern int32_t fpTPSFaceTextures[NUM_INFANTRY_TYPES];
extern int32_t fpTPSPatchTextures[NUM_INFANTRY_TYPES][3];
extern int32_t fpTPSFaces[TPS_MAX_FACES];
extern int32_t fpTPSFaceCount;

// Fills every name table, then reads the third-person parameters and surfaces and sets the death
// sounds.
void fpTPSSetupTables();
