// Loading of the third-person tables: model preloads, every blend and mixin, the idle variants,
// faces and patches; and their release. Everything is loaded at start-up so that no file is read
// while soldiers are animated.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "fp/fp.h"
#include "fp/fpdata.h"
#include "gr2/gr2layer.h"
#include "ogl/pi.h"
#include "fp/fplocal.h"

using namespace fplocal;

namespace {

gr2Model* faceModel = nullptr;
int boneCount = 0;


void preloadModel(const char* name) {
  if (named(name)) gr2LoadModel(name, nullptr, nullptr, 0, -1);
}

// A blend that must exist: a missing one is reported and left absent, so soldiers in that state
// simply do not play it.
gr2BlendedAnimation* required(const char* name) {
  if (!named(name)) return nullptr;
  gr2BlendedAnimation* blend = gr2LoadBlendedAnimation(name, boneCount);
  if (blend == nullptr) std::printf("ERROR loading blend %s\n", name);
  return blend;
}

gr2BlendedAnimation* optional(const char* name) { return named(name) ? gr2LoadBlendedAnimation(name, boneCount) : nullptr; }

// A texture by name; a missing one is reported (once: many soldier kinds share a face or a
// patch) and given as -1.
int32_t texture(const char* what, const char* name) {
  static std::set<std::string> told;
  const int handle = piFindTexture(name);
  if (handle < 0 && told.insert(std::string(what) + " " + name).second) std::printf("ERROR finding %s %s\n", what, name);
  return handle < 0 ? -1 : handle;
}

// A texture that one of the kinds wears as a patch.
bool isPatch(int handle) {
  for (const auto& kind : fpTPSPatchTextures)
    for (int patch : kind)
      if (patch >= 0 && patch == handle) return true;
  return false;
}

}  // namespace

int fpTPSLoadData() {
  fpTPSSetupTables();

  boneCount = 0;
  gr2LoadModel(fpTPSSkeletonName, nullptr, &boneCount, 0, -1);
  preloadModel(fpTPSDamageModelName);
  for (auto& kind : fpTPSSoldierMeshes)
    for (const char* name : kind) preloadModel(name);
  for (int w = 0; w < NUM_WEAPONS; ++w)
    for (int l = 0; l < TPS_NUM_LODS; ++l) {
      preloadModel(fpTPSWeaponModels[w][l]);
      preloadModel(fpTPSAltWeaponModels[w][l]);
    }
  preloadModel(fpTPSParachuteModelName);

  std::memset(fpTPSIdleVariantCounts, 0, sizeof fpTPSIdleVariantCounts);
  for (int p = 0; p < TPS_NUM_POSETYPES; ++p)
    for (int m = 0; m < TPS_NUM_MOVETYPES; ++m)
      for (int c = 0; c < TPS_NUM_WEAPONTYPES; ++c)
        for (int t = 0; t < TPS_NUM_POINTTYPES; ++t) fpTPSBlends[p][m][c][t] = required(fpTPSBlendNames[p][m][c][t]);

  // Idle variants: relaxed_01.txt .. relaxed_08.txt beside each relaxed idle, in slots 11..18.
  for (int p = 0; p < TPS_NUM_POSETYPES; ++p)
    for (int c = 0; c < TPS_NUM_WEAPONTYPES; ++c) {
      const char* relaxed = fpTPSBlendNames[p][TPS_MOVETYPE_IDLE][c][TPS_POINTTYPE_RELAXED];
      if (!named(relaxed)) continue;
      const std::string base(relaxed, std::strcspn(relaxed, "."));
      for (int i = 1; i <= 8; ++i) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "_%02d.txt", i);
        gr2BlendedAnimation* variant = gr2LoadBlendedAnimation((base + suffix).c_str(), boneCount);
        fpTPSBlends[p][TPS_MOVETYPE_IDLE][c][10 + i] = variant;
        if (variant) ++fpTPSIdleVariantCounts[p][c];
      }
    }

  for (int p = 0; p < TPS_NUM_POSETYPES; ++p) {
    for (int i = 0; i < 6; ++i) fpTPSDeaths[p][i] = optional(fpTPSDeathNames[p][i]);
    for (int i = 0; i < 5; ++i) fpTPSTwitches[p][i] = required(fpTPSTwitchNames[p][i]);
  }
  for (int command = 0; command < 6; ++command)
    for (int side = 0; side < 2; ++side)
      for (int stance = 0; stance < 2; ++stance)
        fpTPSCombatEmotes[command][side][stance] = optional(fpTPSCombatEmoteNames[command][side][stance]);
  for (int i = 0; i < 8; ++i) {
    fpTPSFullBodyEmotes[i] = optional(fpTPSFullBodyEmoteNames[i]);
    fpTPSFullBodyEmoteDurations[i] = fpTPSFullBodyEmotes[i] ? gr2GetBlendDuration(fpTPSFullBodyEmotes[i]) : 0.0f;
  }
  fpTPSFullBodyEmoteDurations[7] = 4.0f;  // attention is held for four seconds
  fpTPSInterfaceIdle = optional(fpTPSInterfaceIdleName);

  // The face file is made first: it carries the face and patch textures the kinds name (a
  // preload makes no textures), so the names below find them.
  faceModel = gr2LoadModel(fpTPSFaceModelName, nullptr, nullptr, 1, -1);
  for (int k = 0; k < NUM_INFANTRY_TYPES; ++k) {
    fpTPSFaceTextures[k] = texture("face", fpTPSFaceNames[k]);
    for (int i = 0; i < 3; ++i)
      fpTPSPatchTextures[k][i] = named(fpTPSPatchNames[k][i]) ? texture("patch", fpTPSPatchNames[k][i]) : -1;
  }

  // The faces a soldier may wear: the file's textures less the patches.
  int count = 0;
  const int* handles = gr2GetModelTextures(faceModel, &count);
  if (handles == nullptr || count < 0) count = 0;
  int faces = 0, offered = 0;
  for (int i = 0; i < count; ++i) {
    if (isPatch(handles[i])) continue;
    ++offered;
    if (faces < TPS_MAX_FACES) fpTPSFaces[faces++] = handles[i];
  }
  if (offered > TPS_MAX_FACES)
    std::printf("ERROR too many faces in face file .. %d > %d; the first %d are used\n", offered, TPS_MAX_FACES,
                TPS_MAX_FACES);
  fpTPSFaceCount = faces;
  return 1;
}

void fpTPSFreeData() {
  for (int p = 0; p < TPS_NUM_POSETYPES; ++p) {
    for (int i = 0; i < 6; ++i) {
      gr2FreeBlendedAnimation(fpTPSDeaths[p][i]);
      fpTPSDeaths[p][i] = nullptr;
    }
    for (auto& move : fpTPSBlends[p])
      for (auto& cls : move)
        for (auto& blend : cls) {
          gr2FreeBlendedAnimation(blend);
          blend = nullptr;
        }
  }
  for (auto& pose : fpTPSTwitches)
    for (auto& blend : pose) {
      gr2FreeBlendedAnimation(blend);
      blend = nullptr;
    }
  for (auto& command : fpTPSCombatEmotes)
    for (auto& side : command)
      for (auto& blend : side) {
        gr2FreeBlendedAnimation(blend);
        blend = nullptr;
      }
  for (auto& blend : fpTPSFullBodyEmotes) {
    gr2FreeBlendedAnimation(blend);
    blend = nullptr;
  }
  gr2FreeBlendedAnimation(fpTPSInterfaceIdle);
  fpTPSInterfaceIdle = nullptr;
  gr2ReleaseModel(faceModel);
  faceModel = nullptr;
  std::memset(fpTPSIdleVariantCounts, 0, sizeof fpTPSIdleVariantCounts);
}
