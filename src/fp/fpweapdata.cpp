// The first-person weapon table and the weapon files that fill it: "key = value" lines under
// vehicles\ground\groundman\weapons\, keys ignoring case, unknown keys ignored; a weaponType line
// pulls in the shared default file of that type at the point where it stands.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "fp/fpdata.h"
#include "fp/fplines.h"
#include "str/str.h"

fpFPSWeaponData fpFPSWeaponDataTable[NUM_WEAPONS];

const char* const fpFPSWeaponTypeNames[FPS_WEAPONTYPE_NUM_TYPES] = {
    "SMG", "SATCHEL", "RIFLE", "AUTO_PISTOL", "GRENADE", "REVOLVER",
    "ITEM", "KNIFE", "LMG", "RIFLE_GRENADE", "ATR", "LTMORTAR"};

fpFPSWeaponData::fpFPSWeaponData() { fpFPSResetWeaponData(this); }

void fpFPSResetWeaponData(fpFPSWeaponData* record) {
  if (record == nullptr) return;
  // Every field is a number or a pointer, so all-zero bytes are the reset state.
  std::memset(static_cast<void*>(record), 0, sizeof *record);
}

namespace {

const char kWeaponFolder[] = "vehicles\\ground\\groundman\\weapons\\";

// Default files naming a further type are followed this deep; a file that names its own type
// would otherwise repeat without end.
constexpr int kMaxDefaultDepth = 4;
int defaultDepth = 0;
// A weapon file reads at most this many default files, those its default files pull in counted
// too: within the depth, n type lines would otherwise read on the order of n^4 files. The further
// ones are refused, and told of once when the weapon file is done.
constexpr int kMaxDefaultFiles = 8;
int filesOpen = 0;  // weapon and default files being read, one inside another
int defaultFilesRead = 0;
int defaultFilesRefused = 0;
const char* firstRefusedType = nullptr;

// Starts the count of default files for a weapon file (or a type set outside any weapon file).
void startDefaultCount() {
  defaultFilesRead = 0;
  defaultFilesRefused = 0;
  firstRefusedType = nullptr;
}

enum Kind {
  kF32,       // single precision
  kF64Single, // double, holding the value rounded to single precision
  kF64,       // full double precision
  kI32,
  kU32,
  kFlag,      // lowest bit of an unsigned value replaces one bit of flags
  kText,      // pooled text
  kModel,     // pooled "FPS\" + text
};

struct Field {
  const char* key;
  Kind kind;
  size_t offset;
  uint32_t bit;
};

#define F(name, kind) {#name, kind, offsetof(fpFPSWeaponData, name), 0}
#define A(key, name, index) {key, kF32, offsetof(fpFPSWeaponData, name) + sizeof(float) * (index), 0}
#define B(key, bit) {key, kFlag, offsetof(fpFPSWeaponData, flags), bit}

constexpr Field kFields[] = {
    F(muzzleRise, kF32), F(muzzleReturn, kF32), F(muzzleClimbRate, kF32),
    F(bulletJitter, kF64Single), F(horizJitterMult, kF64Single), F(speedMultiplier, kF32),
    F(firepointDisplacement, kF32), F(firepointZDistance, kF32), F(firepointHorizOffset, kF32),
    F(firepointVertOffset, kF32), F(grenadeVisDelay, kF64Single), F(fireDelay, kF32),
    F(minimumDispersion, kF32), F(unaimedDispersionMod, kF32), F(controlability, kF32), F(aimFOV, kF32),
    F(reloadSound, kText), F(reload2Sound, kText), F(reload3Sound, kText), F(recycleSound, kText),
    F(rgReloadSound, kText), F(deploySound, kText), F(undeploySound, kText),
    F(weaponModel, kModel), F(weaponConnectTo, kText), F(weaponConnect, kText),
    F(clipModel, kModel), F(clipConnectTo, kText), F(clipConnect, kText), F(hiddenMeshes, kText),
    F(auxRGCupModel, kModel), F(auxRGCupConnectTo, kText), F(auxRGGrenadeConnectTo, kText),
    F(auxRGCupConnect, kText), F(auxRGGrenadeConnect, kText), F(auxRGCupConnectToAlt, kText),
    F(auxRGGrenadeConnectToAlt, kText), F(auxAltRGCupConnectTime, kF32),
    F(auxAltRGGrenadeConnectTime, kF32), F(auxAltRGCupDisconnectTime, kF32),
    F(grenadeDelayTime, kI32), F(aimVerticalCorrection, kF32), F(aimHorizontalCorrection, kF32),
    F(convergenceDistance, kF32), F(hudIconType, kI32), F(holdfire, kI32), F(ejectDelay, kF32),
    F(shellScale, kF32), F(weaponMoveMultiplier, kF32), F(weaponHeartMultiplier, kF32),
    F(weaponBreathMultiplier, kF32), F(weaponPoseMultiplier, kF32), F(deployPivotBone, kText),
    F(rgFiringRules, kI32), F(rgFiringAngle, kF32),
    A("weapDeployUpAngleStand", weapDeployUpAngle, FPS_POSITION_STAND),
    A("weapDeployUpAngleCrouch", weapDeployUpAngle, FPS_POSITION_CROUCH),
    A("weapDeployUpAngleProne", weapDeployUpAngle, FPS_POSITION_PRONE),
    A("weapDeployDownAngleStand", weapDeployDownAngle, FPS_POSITION_STAND),
    A("weapDeployDownAngleCrouch", weapDeployDownAngle, FPS_POSITION_CROUCH),
    A("weapDeployDownAngleProne", weapDeployDownAngle, FPS_POSITION_PRONE),
    F(weapDeployKneelDeployUpAngle, kF32), F(weapDeployKneelDeployDownAngle, kF32),
    F(numConvDists, kI32), F(startConvDists, kI32), F(incConvDists, kI32),
    F(sightAdjustTime, kF32), F(sightAdjustSound, kText), F(dryFireSoundLength, kF32),
    F(dryFireSound, kText), F(sniperGunSight, kText), F(sniperScopeDelay, kF64),
    F(sniperScopeEndDelay, kF64Single),
    B("ejectImmediate", FPS_WEAPFLAG_EJECT_IMMEDIATE), B("onlyFireDeployed", FPS_WEAPFLAG_ONLY_FIRE_DEPLOYED),
    B("leanFireOK", FPS_WEAPFLAG_LEAN_FIRE_OK), B("riseStopsReload", FPS_WEAPFLAG_RISE_STOPS_RELOAD),
    B("staticDeploy", FPS_WEAPFLAG_STATIC_DEPLOY),
    F(clipBullets, kI32), F(suppressAim, kU32), F(perBulletATP, kF32), F(delayAfterFire, kF32),
};

#undef F
#undef A
#undef B

constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];

// The fields by the first letter of their key (every key starts with a lower-case letter): a key
// can only equal, ignoring case, a field whose key starts with the key's first letter in lower
// case. Each list keeps the table's order.
struct FieldsByLetter {
  uint8_t index[kFieldCount];
  uint8_t start[27];  // the fields of letter c are index[start[c] .. start[c + 1])
  constexpr FieldsByLetter() : index(), start() {
    size_t n = 0;
    for (int c = 0; c < 26; ++c) {
      start[c] = uint8_t(n);
      for (size_t i = 0; i < kFieldCount; ++i)
        if (kFields[i].key[0] == 'a' + c) index[n++] = uint8_t(i);
    }
    start[26] = uint8_t(n);
  }
  constexpr bool all() const { return start[26] == kFieldCount; }
};
constexpr FieldsByLetter kFieldsByLetter;
static_assert(kFieldCount < 256 && kFieldsByLetter.all(), "every weapon file key starts with a lower-case letter");

const Field* findField(const char* key) {
  const int c = std::tolower(static_cast<unsigned char>(key[0])) - 'a';
  if (c < 0 || c >= 26) return nullptr;
  for (int i = kFieldsByLetter.start[c]; i < kFieldsByLetter.start[c + 1]; ++i) {
    const Field& field = kFields[kFieldsByLetter.index[i]];
    if (strEqualNoCase(key, field.key)) return &field;
  }
  return nullptr;
}

template <typename T>
T& at(fpFPSWeaponData* record, size_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(record) + offset);
}

void apply(fpFPSWeaponData* record, const Field& field, const char* value) {
  switch (field.kind) {
    case kF32: at<float>(record, field.offset) = fpdata::toFloat(value); break;
    case kF64Single: at<double>(record, field.offset) = double(fpdata::toFloat(value)); break;
    case kF64: at<double>(record, field.offset) = fpdata::toDouble(value); break;
    case kI32: at<int32_t>(record, field.offset) = fpdata::toInt(value); break;
    case kU32: at<uint32_t>(record, field.offset) = fpdata::toUnsigned(value); break;
    case kFlag: {
      uint32_t& flags = at<uint32_t>(record, field.offset);
      if (fpdata::toUnsigned(value) & 1u)
        flags |= field.bit;
      else
        flags &= ~field.bit;
      break;
    }
    case kText: at<const char*>(record, field.offset) = fpdata::weaponTexts().add(value); break;
    case kModel: {
      char model[256];
      std::snprintf(model, sizeof model, "FPS\\%s", value);
      at<const char*>(record, field.offset) = fpdata::weaponTexts().add(model);
      break;
    }
  }
}

}  // namespace

void fpFPSLoadWeaponFile(int weapon, const char* fileName) {
  if (weapon < 0 || weapon >= NUM_WEAPONS || fileName == nullptr) return;
  if (!fpdata::staysInFolder(fileName)) {
    std::printf("[fpFPSLoadWeaponFile] %s leaves the weapon folder; not read\n", fileName);
    return;
  }
  char path[FILE_PATH_MAX];
  if (std::snprintf(path, sizeof path, "%s%s", kWeaponFolder, fileName) >= int(sizeof path)) return;
  fpFPSWeaponData* record = &fpFPSWeaponDataTable[weapon];
  const bool weaponFile = filesOpen == 0;  // not a default file read for a type line
  if (weaponFile) startDefaultCount();
  ++filesOpen;
  fpdata::eachKeyValue(path, [&](char*, const char* key, const char* value) {
    if (strEqualNoCase(key, "weaponType")) {
      fpFPSSetWeaponType(weapon, value);
      return;
    }
    if (const Field* field = findField(key)) apply(record, *field, value);
  });
  --filesOpen;
  if (weaponFile && defaultFilesRefused > 0)
    std::printf("[fpFPSLoadWeaponFile] %s pulls in more than %d default files; %d more not read, the first "
                "default_%s.txt\n", fileName, kMaxDefaultFiles, defaultFilesRefused, firstRefusedType);
}

void fpFPSSetWeaponType(int weapon, const char* typeName) {
  if (weapon < 0 || weapon >= NUM_WEAPONS || typeName == nullptr) return;
  for (int type = 0; type < FPS_WEAPONTYPE_NUM_TYPES; ++type) {
    if (strcasecmp(typeName, fpFPSWeaponTypeNames[type]) != 0) continue;
    fpFPSWeaponDataTable[weapon].weaponType = type;
    if (defaultDepth >= kMaxDefaultDepth) {
      std::printf("[fpFPSSetWeaponType] default files name further types more than %d deep; "
                  "default_%s.txt not read\n", kMaxDefaultDepth, fpFPSWeaponTypeNames[type]);
      return;
    }
    const bool outside = filesOpen == 0;  // a type set outside any weapon file counts its own
    if (outside) startDefaultCount();
    if (defaultFilesRead >= kMaxDefaultFiles) {
      if (defaultFilesRefused++ == 0) firstRefusedType = fpFPSWeaponTypeNames[type];
      return;
    }
    ++defaultFilesRead;
    char name[64];
    std::snprintf(name, sizeof name, "default_%s.txt", fpFPSWeaponTypeNames[type]);
    ++defaultDepth;
    ++filesOpen;  // the default file is read as part of what set the type
    fpFPSLoadWeaponFile(weapon, name);
    --filesOpen;
    --defaultDepth;
    if (outside && defaultFilesRefused > 0)
      std::printf("[fpFPSSetWeaponType] %s pulls in more than %d default files; %d more not read, the first "
                  "default_%s.txt\n", name, kMaxDefaultFiles, defaultFilesRefused, firstRefusedType);
    return;
  }
}
