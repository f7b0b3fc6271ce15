// Third-person data of the infantry module: the weapon class conversion, the parameter file
// "vehicles\ground\groundman\tpsData.txt" with its bone locations, and the footstep and movement
// sounds of the ten ground surfaces.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "fp/fpdata.h"
#include "fp/fplines.h"
#include "str/str.h"

// Reads the third-person parameter file and the surface sound files into global tables, then
// answers lookups of movement and step sounds from them. fpTPSLoadParams and fpTPSLoadSurfaces
// each zero their table, clear the matching text store and fill the table key by key.
// fpTPSSetDeathSounds adds to the same record and store as fpTPSLoadParams, so it has to run after
// it. The lookups hand out pointers obtained from the text stores, so a caller should not keep one
// across a reload.
fpTPSSurfaceSound fpTPSSurfaceSounds[TPS_NUM_SURFACES];
fpTPSParamsRecord fpTPSParams;
// Location 0 to 4 by weapon index. fpTPSLoadParams does not reset it, so a weapon without a
// boneLoc line keeps its earlier value, 0 at program start.
int32_t fpTPSBoneLoc[NUM_WEAPONS];

namespace {

// Flattens pose and movement into one index, a pose's movements lying side by side. The slot
// numbers in kGroups are written out for this layout, so a change to the order or number of
// movement types must be carried over there.
int slot(int pose, int move) { return pose * int(TPS_NUM_MOVETYPES) + move; }

struct ParamKey {
  const char* name;
  size_t offset;
};

// Takes name and offset from one token so they cannot drift apart. fpTPSLoadParams writes a float
// at the offset, so a field listed here must be a float.
#define P(field) {#field, offsetof(fpTPSParamsRecord, field)}
const ParamKey kParamKeys[] = {
    P(toProneInTime), P(toProneOutTime), P(toProneWeight), P(toStandInTime), P(toStandOutTime),
    P(toStandWeight), P(emoteCombatMaxDistance), P(emoteFullBodyMaxDistance), P(waterSoundHalfDistance),
    P(waterSoundMaxDistance), P(fireSnapUpTime), P(fireSnapDownTime), P(fireHoldTime), P(deathSoundFMin),
    P(deathSoundFMax),
};
#undef P

// The surface key groups: the table slots that a group's plain and Aim keys write.
struct SurfaceGroup {
  const char* prefix;
  int plain[4];
  // The count is needed because unused entries of the array are 0, and 0 is itself a valid slot.
  int plainCount;
  int aim[2];
  int aimCount;
};

const SurfaceGroup kGroups[] = {
    {"tpsTrot", {2, 4, 7}, 3, {3, 5}, 2},
    {"tpsSprint", {6, 20}, 2, {}, 0},
    {"tpsCreep", {16, 18, 21, 22}, 4, {17}, 1},
    {"tpsCrawl", {30, 32, 36}, 3, {}, 0},
};

const char* const kFpsSuffixes[6] = {"CrawlSound", "CreepSound", "CreepAimSound", "TrotSound", "TrotAimSound",
                                     "SprintSound"};

enum Target { kSound, kLeftStep, kRightStep, kHalfDistance, kMaxDistance };
struct Suffix {
  const char* text;
  Target target;
};
const Suffix kSuffixes[] = {{"Sound", kSound}, {"LeftStep", kLeftStep}, {"RightStep", kRightStep},
                            {"SoundHalfDistance", kHalfDistance}, {"SoundMaxDistance", kMaxDistance}};

bool hasPrefix(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

void setSlot(fpTPSSurfaceSound& surface, int index, Target target, const char* value) {
  switch (target) {
    case kSound: surface.sound[index] = fpdata::surfaceTexts().add(value); break;
    case kLeftStep: surface.stepSound[index][0] = fpdata::surfaceTexts().add(value); break;
    case kRightStep: surface.stepSound[index][1] = fpdata::surfaceTexts().add(value); break;
    case kHalfDistance: surface.soundHalfDistance[index] = fpdata::toFloat(value); break;
    case kMaxDistance: surface.soundMaxDistance[index] = fpdata::toFloat(value); break;
  }
}

// Splits a key into prefix, optional "Aim" and suffix. For example "tpsTrotAimLeftStep" picks the
// tpsTrot group, its aim slots 3 and 5, and kLeftStep, so stepSound[3][0] and stepSound[5][0] are
// set. Keys that fit no pattern are ignored.
void surfaceLine(fpTPSSurfaceSound& surface, const char* key, const char* value) {
  if (hasPrefix(key, "fps")) {
    for (int i = 0; i < 6; ++i) {
      if (strEqualNoCase(key + 3, kFpsSuffixes[i])) {
        surface.fpsSounds[i] = fpdata::surfaceTexts().add(value);
        return;
      }
    }
    return;
  }
  for (const SurfaceGroup& group : kGroups) {
    if (!hasPrefix(key, group.prefix)) continue;
    const char* rest = key + std::strlen(group.prefix);
    const bool aim = hasPrefix(rest, "Aim");
    if (aim) rest += 3;
    const int* slots = aim ? group.aim : group.plain;
    const int count = aim ? group.aimCount : group.plainCount;
    for (const Suffix& suffix : kSuffixes) {
      if (!strEqualNoCase(rest, suffix.text)) continue;
      // A group without aim slots has a count of 0, so "tpsSprintAimSound" is recognised but
      // writes nothing.
      for (int i = 0; i < count; ++i) setSlot(surface, slots[i], suffix.target, value);
      return;
    }
    return;
  }
}

const fpTPSSurfaceSound* surfaceAt(int surface) {
  return surface >= 0 && surface < TPS_NUM_SURFACES ? &fpTPSSurfaceSounds[surface] : nullptr;
}

}  // namespace

// Several types may share a class: both pistols and revolvers become TPS_WEAPONTYPE_PISTOL.
// Binoculars, map, MG34 and rifle grenade are not results of this conversion, so a caller needing
// them must choose them itself.
int fpTPSConvertWeaponTypes(int fpsWeaponType) {
  switch (fpsWeaponType) {
    case FPS_WEAPONTYPE_SMG: return TPS_WEAPONTYPE_SMG;
    case FPS_WEAPONTYPE_SATCHEL: return TPS_WEAPONTYPE_SATCHEL;
    case FPS_WEAPONTYPE_RIFLE: return TPS_WEAPONTYPE_RIFLE;
    case FPS_WEAPONTYPE_AUTO_PISTOL: return TPS_WEAPONTYPE_PISTOL;
    case FPS_WEAPONTYPE_GRENADE: return TPS_WEAPONTYPE_GRENADE;
    case FPS_WEAPONTYPE_REVOLVER: return TPS_WEAPONTYPE_PISTOL;
    case FPS_WEAPONTYPE_ITEM: return TPS_WEAPONTYPE_EMPTY;
    case FPS_WEAPONTYPE_KNIFE: return TPS_WEAPONTYPE_KNIFE;
    case FPS_WEAPONTYPE_LMG: return TPS_WEAPONTYPE_LMG;
    case FPS_WEAPONTYPE_ATR: return TPS_WEAPONTYPE_ATR;
    case FPS_WEAPONTYPE_LTMORTAR: return TPS_WEAPONTYPE_MORTAR;
    default:
      // The type comes from a weapon file; a soldier carrying such a weapon is drawn as a rifleman
      // rather than ending the program.
      std::printf("fpTPSConvertWeaponTypes: Invalid weapon type passed (%d); drawn as a rifle\n", fpsWeaponType);
      return TPS_WEAPONTYPE_RIFLE;
  }
}

int fpTPSWeaponClassGroup(int weaponClass) {
  if (weaponClass >= 1 && weaponClass <= 6) return 1;
  if (weaponClass >= 7 && weaponClass <= 14) return 2;
  return 0;
}

// Returns 1 or 0 from the result of eachKeyValue. A boneLoc line such as "5 2" sets weapon 5 to
// location 2; it is ignored unless both numbers parse and lie in range. A repeated key overwrites
// the earlier value.
int fpTPSLoadParams() {
  std::memset(static_cast<void*>(&fpTPSParams), 0, sizeof fpTPSParams);
  fpdata::tpsTexts().clear();
  return fpdata::eachKeyValue("vehicles\\ground\\groundman\\tpsData.txt", [](char*, const char* key,
                                                                              const char* value) {
    if (strcasecmp(key, "boneLoc") == 0) {
      int weapon = -1, location = -1;
      if (std::sscanf(value, "%d %d", &weapon, &location) == 2 && weapon >= 0 && weapon < NUM_WEAPONS &&
          location >= 0 && location <= 4)
        fpTPSBoneLoc[weapon] = location;
      return;
    }
    if (strcasecmp(key, "waterSound") == 0) {
      fpTPSParams.waterSound = fpdata::tpsTexts().add(value);
      return;
    }
    for (const ParamKey& known : kParamKeys) {
      if (strEqualNoCase(key, known.name)) {
        *reinterpret_cast<float*>(reinterpret_cast<char*>(&fpTPSParams) + known.offset) = fpdata::toFloat(value);
        return;
      }
    }
  }) ? 1 : 0;
}

void fpTPSSetDeathSounds() {
  for (int i = 0; i < 10; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "sounds\\troop\\tps_death\\tps_death_%d.wav", i + 1);
    fpTPSParams.deathSounds[i] = fpdata::tpsTexts().add(name);
  }
}

int fpTPSLoadSurfaces() {
  std::memset(static_cast<void*>(fpTPSSurfaceSounds), 0, sizeof fpTPSSurfaceSounds);
  fpdata::surfaceTexts().clear();
  int read = 0;
  // A surface for which no key is read stays zeroed, with null sounds and zero distances, and the
  // remaining surfaces are still tried.
  for (int n = 0; n < TPS_NUM_SURFACES; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "vehicles/ground/groundman/surfaces/surface_%02d.txt", n);
    fpTPSSurfaceSound& surface = fpTPSSurfaceSounds[n];
    if (fpdata::eachKeyValue(path, [&](char*, const char* key, const char* value) { surfaceLine(surface, key, value); }))
      ++read;
  }
  return read;
}

const char* fpTPSMoveSound(int pose, int move, int surface, float* halfDistance, float* maxDistance) {
  if (pose < 0 || pose >= TPS_NUM_POSETYPES || move < 0 || move >= TPS_NUM_MOVETYPES) return nullptr;
  // Tested before the surface, so swimming gives the water sound even with an invalid surface
  // number.
  if (pose == TPS_POSETYPE_SWIM) {
    if (halfDistance) *halfDistance = fpTPSParams.waterSoundHalfDistance;
    if (maxDistance) *maxDistance = fpTPSParams.waterSoundMaxDistance;
    return fpTPSParams.waterSound;
  }
  const fpTPSSurfaceSound* s = surfaceAt(surface);
  // The distances are left unwritten on this and the range failure above, so callers must check
  // the result before using them.
  if (s == nullptr) return nullptr;
  const int i = slot(pose, move);
  if (halfDistance) *halfDistance = s->soundHalfDistance[i];
  if (maxDistance) *maxDistance = s->soundMaxDistance[i];
  return s->sound[i];
}

const char* fpTPSStepSound(int pose, int move, int surface, int foot, float* halfDistance, float* maxDistance) {
  if (pose < 0 || pose >= TPS_NUM_POSETYPES || move < 0 || move >= TPS_NUM_MOVETYPES || foot < 0 || foot > 1)
    return nullptr;
  const fpTPSSurfaceSound* s = surfaceAt(surface);
  // Unlike fpTPSMoveSound, an invalid surface falls back to surface 0 here instead of giving no
  // sound. The distances below are the ones the movement sound of that slot uses.
  if (s == nullptr) s = &fpTPSSurfaceSounds[0];
  const int i = slot(pose, move);
  if (halfDistance) *halfDistance = s->soundHalfDistance[i];
  if (maxDistance) *maxDistance = s->soundMaxDistance[i];
  return s->stepSound[i][foot];
}
