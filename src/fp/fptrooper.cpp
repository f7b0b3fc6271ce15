// The trooper data record and the full load of first-person infantry data. The trooper data file
// "vehicles\ground\groundman\fpsData.txt" holds "key = value" lines whose keys are known by a
// 64-bit hash of their text; it also names the weapon file of every infantry weapon.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "fp/fpdata.h"
#include "fp/fplines.h"

// Fills the global trooper record through one table that ties each key to a weapon number or to a
// field offset. The table's hashes are computed and sorted at compile time; at load each line's
// hash is looked up, and its value is either stored through the offset or passed on as a weapon
// file to load. fpFPSLoadData runs the whole sequence: it resets the weapon records, text stores
// and trooper record, then reads the file, and only after that derives what depends on the values
// read. fpFPSLoadTrooperData alone resets only its two counters, so a field whose key is absent
// keeps its earlier value.
fpFPSTrooperData fpFPSTrooper;
const char* fpFPSTorsoMeshes[NUM_INFANTRY_TYPES];
const char* fpFPSParaTorsoMeshes[NUM_INFANTRY_TYPES];

fpFPSTrooperData::fpFPSTrooperData() { fpFPSResetTrooperData(this); }

// Shared by the constructor and the full load. The record must stay free of members with
// constructors of their own, since the memset would overwrite them. Text pointers become null
// here, but the texts themselves are not released; clearing the text store is the caller's job.
void fpFPSResetTrooperData(fpFPSTrooperData* record) {
  if (record == nullptr) return;
  // Numbers and pointers only: all-zero bytes are the reset state.
  std::memset(static_cast<void*>(record), 0, sizeof *record);
}

namespace {

const char kTrooperFile[] = "vehicles\\ground\\groundman\\fpsData.txt";
// Used only in the closing message. fpFPSLoadVisLoadouts takes no path, so a change here alters
// the printed name and not the file that is read.
const char kVisLoadoutFile[] = "vehicles/ground/groundman/visloadouts.xml";

enum FieldKind : uint8_t { kFieldWeaponFile, kFieldF32, kFieldF64, kFieldText };

// The kind decides how the offset is read and how many bytes the load writes, so the two must
// agree for every entry.
struct Key {
  const char* name;
  FieldKind kind;
  size_t offset;  // into fpFPSTrooperData; the weapon for kFieldWeaponFile
};

// W keeps a weapon number in the offset slot, and the load casts it back to int. N, D and T must
// name a float, a double and a const char* field in turn. Nothing checks this: D on a float field
// would write eight bytes and spill into its neighbour.
#define W(name, weapon) {name, kFieldWeaponFile, size_t(weapon)}
#define N(name, field) {name, kFieldF32, offsetof(fpFPSTrooperData, field)}
#define D(name, field) {name, kFieldF64, offsetof(fpFPSTrooperData, field)}
#define T(name, field) {name, kFieldText, offsetof(fpFPSTrooperData, field)}

// Entries may stand in any order because lookups go through the sorted copy, but
// fpFPSTrooperKeyName hands names out in this order. A new entry needs no other change here: the
// count, hashes and sorted index all follow from the table.
constexpr Key kKeys[] = {
    W("thompsonFile", THOMPSON), W("mp40File", MP40), W("masFile", MAS), W("alliedsatchelFile", SATCHEL),
    W("kar98kFile", KAR98K), W("enfieldFile", ENFIELD), W("lebelFile", LEBEL), W("m1935aFile", M1935A),
    W("lugerFile", LUGER), W("mills36mk1File", MILLS36MK1), W("frbangFile", FRBANG), W("stigrFile", STIGR),
    W("webleyFile", WEBLEY), W("binocsFile", BINOCS), W("axisknifeFile", KNIFE_AXIS),
    W("alliedknifeFile", KNIFE_ALLIED), W("brenFile", BREN), W("mg34File", MG34), W("fm29File", FM29),
    W("hgr39File", HGR39), W("m18File", M18), W("frsmokeFile", FRSMOKE), W("ammoFile", AMMO),
    W("mas36File", MAS36), W("rgg30File", RG_G30), W("rgvbFile", RG_VB), W("rgmillsFile", RG_MILLS),
    W("boysmk1File", BOYSMK1), W("pzb39File", PZB39), W("bridgerepairFile", BRIDGE_REPAIR),
    W("enfieldmk4File", ENFIELDMK4), W("lebelmleFile", LEBELMLE), W("kar98ksFile", KAR98KS),
    W("axissatchelFile", SATCHEL_AX), W("ukltmortarFile", LTMORTAR_UK), W("frltmortarFile", LTMORTAR_FR),
    W("deltmortarFile", LTMORTAR_DE),

    N("verticalGain", verticalGain), N("horizontalGain", horizontalGain), N("fieldOfView", fieldOfView),
    N("poseTimeStandCrouch", poseTransitionTimes[FPS_POSITION_STAND][FPS_POSITION_CROUCH]),
    N("poseTimeStandProne", poseTransitionTimes[FPS_POSITION_STAND][FPS_POSITION_PRONE]),
    N("poseTimeCrouchStand", poseTransitionTimes[FPS_POSITION_CROUCH][FPS_POSITION_STAND]),
    N("poseTimeCrouchProne", poseTransitionTimes[FPS_POSITION_CROUCH][FPS_POSITION_PRONE]),
    N("poseTimeProneStand", poseTransitionTimes[FPS_POSITION_PRONE][FPS_POSITION_STAND]),
    N("poseTimeProneCrouch", poseTransitionTimes[FPS_POSITION_PRONE][FPS_POSITION_CROUCH]),
    N("eyeHeightStand", eyeHeightOffsets[0]), N("eyeHeightCrouch", eyeHeightOffsets[1]),
    N("eyeHeightProne", eyeHeightOffsets[2]), N("eyeHeightSitting", eyeHeightOffsets[3]),
    N("zoomRate", zoomRate), N("recoilScale", recoilScale), N("safeImpactSpeed", safeImpactSpeed),
    N("fullDamageSpeed", fullDamageSpeed), N("impactDamage", impactDamage), N("switchTime", switchTime),
    D("yawLimit", yawLimit), D("headTurnRate", headTurnRate), D("approachGain", approachGain),
    N("freeLookPitchDown", freeLookPitchDown), N("freeLookPitchUp", freeLookPitchUp),
    N("ridingPitchDown", ridingPitchDown), N("ridingPitchUp", ridingPitchUp),
    N("speedStill", speeds[FPS_SPEED_STILL]), N("speedSprint", speeds[FPS_SPEED_SPRINT]),
    N("speedTrot", speeds[FPS_SPEED_TROT]), N("speedWalk", speeds[FPS_SPEED_WALK]),
    N("speedCreep", speeds[FPS_SPEED_CREEP]), N("speedCrawl", speeds[FPS_SPEED_CRAWL]),
    N("speedSwim", speeds[FPS_SPEED_SWIM]), N("speedBackwards", speeds[FPS_SPEED_BACKWARDS]),
    N("speedBackwardsCrouch", speeds[FPS_SPEED_BACKWARDS_CROUCH]),
    D("maxTurnRate", maxTurnRate), D("turnRate", turnRate),
    N("riderEyeOffset", riderEyeOffset), N("swimDepth", swimDepth),
    N("swayMovement", swayParameters[0]), N("swayHeartbeat", swayParameters[1]),
    N("swayBreath", swayParameters[2]), N("swayDrift", swayParameters[3]),
    N("heartRateRest", swayParameters[4]), N("heartRateMax", swayParameters[5]),
    N("breathHoldSwayX", swayParameters[6]), N("breathRecoverTimeX", swayParameters[7]),
    N("breathHoldSwayY", swayParameters[8]), N("breathRecoverTimeY", swayParameters[9]),
    N("breathHoldRecovery", swayParameters[10]), N("heartbeatsPerBreath", swayParameters[11]),
    N("posePeriodStand", swayParameters[12]), N("posePeriodCrouch", swayParameters[13]),
    N("posePeriodProne", swayParameters[14]), N("driftTimeMin", swayParameters[15]),
    N("driftTimeMax", swayParameters[16]), N("breathSteadyTime", swayParameters[17]),
    N("breathHoldFraction", swayParameters[18]), N("swayYawFactor", swayParameters[19]),
    N("swayPitchFactor", swayParameters[20]), N("swayAngleLimit", swayParameters[21]),
    N("fallWarningTime1", fallWarningTime1), N("fallWarningTime2", fallWarningTime2),
    N("elevationDownLimit", elevationDownLimit), N("elevationUpLimit", elevationUpLimit),
    N("traverseLeftLimit", traverseLeftLimit), N("traverseRightLimit", traverseRightLimit),
    N("deployedRiseFactor", deployedRiseFactor), N("deployedTraverseFactor", deployedTraverseFactor),
    N("deployedElevationFactor", deployedElevationFactor),
    T("impactSoundLight", impactSounds[0]), T("impactSoundHard", impactSounds[1]),
    T("impactSoundMedium", impactSounds[2]), T("impactSoundHeavy", impactSounds[3]),
    T("swaySound", swaySound), T("fallWarningSound1", fallWarningSounds[0]),
    T("fallWarningSound2", fallWarningSounds[1]),
    N("leanLeftOffset", leanLeftOffset), N("leanLeftHeight", leanLeftHeight),
    N("leanRightOffset", leanRightOffset), N("leanRightHeight", leanRightHeight), N("leanTime", leanTime),
    N("bridgeRepairAmount", bridgeRepairAmount), N("repairAmount", repairAmount),
    N("freeFallTime", freeFallTime), N("paraAtpFactor", paraAtpFactor), N("canopySpeed", canopySpeed),
    N("canopyDistance", canopyDistance), T("openingSound", openingSound),
    T("landingSoundGround", landingSounds[0]), T("landingSoundWater", landingSounds[1]),
    N("supplyRadius", supplyRadius),
    N("forwardAcceleration", accelerations[0]), N("lateralAcceleration", accelerations[1]),
    N("atpStandStill", atpRates[0]), N("atpStandTrot", atpRates[1]), N("atpStandWalk", atpRates[2]),
    N("atpStandBack", atpRates[3]), N("atpRelaxedStill", atpRates[4]), N("atpRelaxedTrot", atpRates[5]),
    N("atpRelaxedWalk", atpRates[6]), N("atpRelaxedBack", atpRates[7]), N("atpFast", atpRates[8]),
    N("atpCrouchStill", atpRates[9]), N("atpCrouchMove", atpRates[10]),
    N("atpCrouchRelaxedStill", atpRates[11]), N("atpCrouchRelaxedMove", atpRates[12]),
    N("atpProneStill", atpRates[13]), N("atpProneMove", atpRates[14]), N("atpSwimStill", atpRates[15]),
    N("atpSwimMove", atpRates[16]), N("atpRiding", atpRates[17]),
    N("sprintKeepLevel", sprintKeepLevel), N("sprintStartLevel", sprintStartLevel),
    N("crouchMoveLevel", movementCosts[0]), N("crawlLevel", movementCosts[1]),
    N("swimLevel", movementCosts[2]), N("backwardsLevel", movementCosts[3]),
    N("damageMultiplier", damageMultiplier),
};

#undef W
#undef N
#undef D
#undef T

constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// std::strlen is not usable in a constant expression, so the table's key lengths are counted here.
// Like strlen, it leaves out the terminator, which keeps these lengths in step with those taken
// from the file's lines.
constexpr size_t length(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

struct Hashes {
  uint64_t of[kKeyCount];
};

// Uses the same fpFPSKeyHash as the load does on file lines; the two sides must go on sharing it,
// or no line would find its key.
constexpr Hashes hashKeys() {
  Hashes h{};
  for (size_t i = 0; i < kKeyCount; ++i) h.of[i] = fpFPSKeyHash(kKeys[i].name, length(kKeys[i].name));
  return h;
}
constexpr Hashes kHashes = hashKeys();

// The hash is all the file reader sees of a key, so no two keys may share one.
constexpr bool hashesDistinct() {
  for (size_t i = 0; i < kKeyCount; ++i)
    for (size_t j = i + 1; j < kKeyCount; ++j)
      if (kHashes.of[i] == kHashes.of[j]) return false;
  return true;
}
static_assert(hashesDistinct(), "two trooper data keys share a hash");

// The keys' hashes in rising order, each with its key: a line's key is found by binary search.
struct Sorted {
  // Parallel arrays: hash[n] belongs to the entry kKeys[key[n]]. They must be moved together.
  uint64_t hash[kKeyCount];
  uint16_t key[kKeyCount];
};

// Insertion sort, run by the compiler. With hashes 30, 10, 20 the second pass shifts 30 up and
// puts 10 first, the third shifts 30 again and puts 20 between them, leaving key as 1, 2, 0.
constexpr Sorted sortKeys() {
  Sorted s{};
  for (size_t i = 0; i < kKeyCount; ++i) {
    size_t j = i;
    for (; j > 0 && s.hash[j - 1] > kHashes.of[i]; --j) {
      s.hash[j] = s.hash[j - 1];
      s.key[j] = s.key[j - 1];
    }
    s.hash[j] = kHashes.of[i];
    s.key[j] = uint16_t(i);
  }
  return s;
}
constexpr Sorted kSorted = sortKeys();

// Narrows to the first hash not below the one sought, then tests for equality. Among 10, 20, 30 a
// search for 25 goes to mid 1 (20, so lo = 2), then mid 2 (30, so hi = 2), and 30 is not 25, so
// the result is null.
const Key* findKey(uint64_t hash) {
  size_t lo = 0, hi = kKeyCount;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (kSorted.hash[mid] < hash)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The bound is tested first because lo equals kKeyCount when the hash is above all those in the
  // table.
  return lo < kKeyCount && kSorted.hash[lo] == hash ? &kKeys[kSorted.key[lo]] : nullptr;
}

// Reaches a field of the global record by byte offset, with no check of type or range. A weapon
// entry must not come through here, as its offset is a weapon number.
template <typename T>
T& at(size_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(&fpFPSTrooper) + offset);
}

// Counts matching lines, not distinct keys: a key given twice adds two. Weapon file lines are
// included.
int keysRead = 0;
int weaponFilesNamed = 0;

// canopyTime: free fall for v seconds, then the canopy phase over distance c that ends at the
// canopy speed b. A data set without a canopy speed or fall time gives v alone.
float canopyTime(float v, float b, float c) {
  // Speed reached after v seconds of fall at 9.8 per second squared.
  const float fall = 9.8f * v;
  // Sum of the speeds at the start and end of the canopy phase. When the fall is slower than b, b
  // stands for both, which amounts to a steady descent at b.
  const float denominator = b + (fall > b ? fall : b);
  // Stops a division by zero when both v and b are zero. Written as a negated test so that a NaN
  // sum also returns v.
  if (!(denominator > 0.0f)) return v;
  // The distance left after the fall, divided by the mean of the two speeds. For v = 2, b = 5, c =
  // 100: the fall covers 19.6 and reaches 19.6, so 2 * 80.4 / 24.6 is about 6.54, and the total is
  // about 8.54.
  return v + 2.0f * (c - 4.9f * v * v) / denominator;
}

}  // namespace

int fpFPSTrooperKeyCount() { return int(kKeyCount); }
// Valid indices run from 0 to fpFPSTrooperKeyCount() - 1; others give null, so a caller may also
// walk the names until null.
const char* fpFPSTrooperKeyName(int i) { return i >= 0 && size_t(i) < kKeyCount ? kKeys[i].name : nullptr; }

int fpFPSLoadTrooperData() {
  keysRead = 0;
  weaponFilesNamed = 0;
  return fpdata::eachKeyValue(kTrooperFile, [](char* line, char* key, const char* value) {
           // The hash runs from the line's first character to the key's end, so spaces before
           // the key take part and an indented key matches nothing.
           const uint64_t hash = fpFPSKeyHash(line, size_t(key - line) + std::strlen(key));
           const Key* known = findKey(hash);
           // Unknown keys are skipped silently and do not count.
           if (known == nullptr) return;
           ++keysRead;
           switch (known->kind) {
             case kFieldWeaponFile:
               // Counts files named, not files loaded: the outcome of the load below is not looked
               // at.
               ++weaponFilesNamed;
               fpFPSLoadWeaponFile(int(known->offset), value);
               break;
             case kFieldF32: at<float>(known->offset) = fpdata::toFloat(value); break;
             // The value passes through float, so a double field holds no more than float
             // precision.
             case kFieldF64: at<double>(known->offset) = double(fpdata::toFloat(value)); break;
             // The record stores only the pointer that the text store returns, so it must not be
             // used once that store is cleared.
             case kFieldText: at<const char*>(known->offset) = fpdata::trooperTexts().add(value); break;
           }
         })
             ? 1
             : 0;
}

void fpFPSLoadData() {
  // Weapon records: reset, with the seven multipliers at 1.0.
  for (fpFPSWeaponData& w : fpFPSWeaponDataTable) {
    fpFPSResetWeaponData(&w);
    // Must follow the reset, which would otherwise overwrite these values.
    w.speedMultiplier = w.unaimedDispersionMod = w.controlability = 1.0f;
    w.weaponMoveMultiplier = w.weaponHeartMultiplier = w.weaponBreathMultiplier = w.weaponPoseMultiplier = 1.0f;
  }
  // The texts of the records about to be reset go with them.
  fpdata::weaponTexts().clear();
  // Must come before the file is read, since the load adds new texts to this store. Until the
  // record is reset below, its old text pointers must not be followed.
  fpdata::trooperTexts().clear();
  // First-person animation names (emptied and filled).
  fpFPSSetupAnimNames();

  // The trooper record, keeping the binoculars grant across the reset.
  const uint32_t binoculars = fpFPSTrooper.binocularsGranted;
  fpFPSResetTrooperData(&fpFPSTrooper);
  // No key in the table sets the grant, so without this line each reload would take it away.
  fpFPSTrooper.binocularsGranted = binoculars;
  // This factor and the dispersion value below have no key either. They are set after the reset,
  // which would zero them.
  fpFPSTrooper.axisFactor = 0.05729576041450061;
  fpFPSTrooper.minDispersionAtp = 0.4f;

  // An unreadable file does not end the load: the steps below still run on the zeroed fields, and
  // the canopy time then comes out as 0. The result only selects the message at the end.
  const int read = fpFPSLoadTrooperData();
  fpFPSTrooper.canopyTime =
      canopyTime(fpFPSTrooper.freeFallTime, fpFPSTrooper.canopySpeed, fpFPSTrooper.canopyDistance);

  // Only the three para pack kinds receive names below; the other entries stay null, and readers
  // must expect that.
  for (int kind = 0; kind < NUM_INFANTRY_TYPES; ++kind) fpFPSTorsoMeshes[kind] = fpFPSParaTorsoMeshes[kind] = nullptr;
  fpFPSTorsoMeshes[BRITISH_PARA_PACK] = "british_torso";
  fpFPSTorsoMeshes[GERMAN_PARA_PACK] = "german_torso";
  fpFPSTorsoMeshes[FRENCH_PARA_PACK] = "french_torso";
  fpFPSParaTorsoMeshes[BRITISH_PARA_PACK] = "brit_torso_para";
  fpFPSParaTorsoMeshes[GERMAN_PARA_PACK] = "germ_torso_para";
  fpFPSParaTorsoMeshes[FRENCH_PARA_PACK] = "french_torso_para";

  // Sights with convergence steps but no distances start at 100 and step by 100.
  for (fpFPSWeaponData& w : fpFPSWeaponDataTable) {
    // Runs after the load so that values from the weapon files are seen. Start and step are filled
    // in separately: a sight with start 50 and step 0 keeps 50 and gets a step of 100.
    if (w.numConvDists == 0) continue;
    if (w.startConvDists == 0) w.startConvDists = 100;
    if (w.incConvDists == 0) w.incConvDists = 100;
  }

  const bool loadouts = fpFPSLoadVisLoadouts();
  if (read)
    std::printf("[fpFPSLoadData] %s: %d keys, %d weapon files named\n", kTrooperFile, keysRead, weaponFilesNamed);
  else
    std::printf("[fpFPSLoadData] %s cannot be read: default trooper values\n", kTrooperFile);
  std::printf("[fpFPSLoadData] %s: %s, %d visible loadouts\n", kVisLoadoutFile, loadouts ? "read" : "not read",
              int(fpFPSVisLoadouts.size()));
}
