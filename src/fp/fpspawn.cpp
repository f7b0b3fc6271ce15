// The soldier's life with his body: the infantry block on the body's physics model, the starting
// ammunition of the crew loadout file, the set-up from scratch (data, loadout slots, first-person
// models and animations), the weapon attachments, and the release when the body goes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "app/core/file.h"
#include "app/core/frameclock.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "gr2/gr2anim.h"
#include "gr2/gr2layer.h"
#include "gr2/gr2model.h"
#include "ml/mlrecords.h"
#include "fx/snd.h"
#include "ogl/pi.h"
#include "ob/ob.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "fp/fplocal.h"
#include "veh/crewservice.h"

using namespace fplocal;

namespace {
const char* const kBinocularSight = "vehicles\\ground\\groundman\\8x30binoc.gs";
}  // namespace

namespace {

constexpr int kMaxLoadoutFile = 65536;  // larger crew loadout files are refused

// The first-person models of the soldier, owned here.
struct Models {
  gr2Model* skeleton = nullptr;
  gr2Model* armsMesh = nullptr;
  gr2Model* legs = nullptr;
  gr2Model* weapon[NUM_WEAPONS] = {};
  gr2Model* clip[NUM_WEAPONS] = {};
  gr2Model* aux[NUM_WEAPONS][2] = {};
};
Models models;
// Per weapon: its first and second auxiliary model may be drawn (set by the loadout's "aux").
int auxModelShown[NUM_WEAPONS][2];
float loadoutStamina = 1.0f;
bool legsShown = false;


// Arms mesh and legs of a kind; the light-mortar kinds (which have none of their own) use their
// country's infantry arms.
const char* armsMeshOf(int kind) {
  static const char* const kArms[6] = {"FPS\\arms\\armsmesh-britinf",  "FPS\\arms\\armsmesh-germinf",
                                       "FPS\\arms\\armsmesh-frenchinf", "FPS\\arms\\brit_para_armmesh",
                                       "FPS\\arms\\germ_para_armmesh",  "FPS\\arms\\french_para_armmesh"};
  if (kind < 0 || kind >= NUM_INFANTRY_TYPES) kind = BRITISH_INFANTRY;
  const bool para = kind >= BRITISH_PARA_PACK && kind <= FRENCH_PARA_PACK_SELF;
  return kArms[(para ? 3 : 0) + kind % 3];
}
const char* legsOf(int kind) {
  static const char* const kLegs[3] = {"FPS\\legs\\brit-legs", "FPS\\legs\\german-legs", "FPS\\legs\\french-legs"};
  if (kind < 0 || kind >= NUM_INFANTRY_TYPES) kind = BRITISH_INFANTRY;
  return kLegs[kind % 3];
}

// Loads a first-person model; an absent or unreadable one is logged and left out.
gr2Model* loadModel(const char* name, gr2Model* skeletonOwner) {
  if (!named(name)) return nullptr;
  gr2Model* model = gr2LoadModel(name, skeletonOwner, nullptr, 1, -1);
  if (!model) std::printf("fpFPSLoadModels: model %s is not available\n", name);
  return model;
}

void releaseModel(gr2Model*& model) {
  if (model) gr2ReleaseModel(model);
  model = nullptr;
}

// Hides each mesh of a blank- or comma-separated list (the first 127 characters count).
void hideMeshes(gr2Model* model, const char* list) {
  if (!model || !named(list)) return;
  char text[128];
  std::snprintf(text, sizeof text, "%s", list);
  for (char* name = std::strtok(text, " ,\t"); name; name = std::strtok(nullptr, " ,\t")) gr2SetMeshVisible(model, name, 0);
}

// Reads every first-person animation of a weapon into the layer's cache (the records made on
// the way are not kept: each play makes its own).
void preloadAnimations(const char* name) {
  if (!named(name)) return;
  if (gr2Animation* animation = gr2LoadAnimation(name, 1)) gr2FreeAnimation(animation);
}
void loadWeaponAnimations(int w) {
  for (const char* name : {fpFPSClipPoseNames[w], fpFPSWeaponPoseNames[w], fpFPSEmptyPoseNames[w]}) preloadAnimations(name);
  for (int s = 0; s < NUM_WEAP_STATES; ++s)
    for (const char* name : {fpFPSClipAnimNames[w][s], fpFPSWeaponAnimNames[w][s], fpFPSArmsAnimNames[w][s]})
      preloadAnimations(name);
}

void loadWeaponModels(int w) {
  const fpFPSWeaponData& d = dataOf(w);
  if (!models.weapon[w]) {
    models.weapon[w] = loadModel(d.weaponModel, nullptr);
    // Its animations' events hide and show its meshes and the model itself.
    if (models.weapon[w]) gr2SetEventCallback(models.weapon[w], nullptr, gr2AnimEventHandler);
    hideMeshes(models.weapon[w], d.hiddenMeshes);
  }
  if (!models.clip[w]) models.clip[w] = loadModel(d.clipModel, nullptr);
  // The second auxiliary model (the rifle grenade) has no model name in the weapon data.
  // Both start hidden: auxModelShown gates their drawing.
  if (!models.aux[w][0]) models.aux[w][0] = loadModel(d.auxRGCupModel, nullptr);
  loadWeaponAnimations(w);
}

// Makes a weapon's models the current ones.
void makeCurrent(int w) {
  w = validWeapon(w);
  fpFPSCurrentModels.arms = models.skeleton;
  fpFPSCurrentModels.weapon = models.weapon[w];
  fpFPSCurrentModels.clip = models.clip[w];
  fpFPSCurrentModels.aux[0] = models.aux[w][0];
  fpFPSCurrentModels.aux[1] = models.aux[w][1];
  fpFPSCurrentModels.auxShown[0] = auxModelShown[w][0];
  fpFPSCurrentModels.auxShown[1] = auxModelShown[w][1];
}

void releaseAllModels() {
  releaseModel(models.skeleton);
  releaseModel(models.armsMesh);
  releaseModel(models.legs);
  for (int w = 0; w < NUM_WEAPONS; ++w) {
    releaseModel(models.weapon[w]);
    releaseModel(models.clip[w]);
    releaseModel(models.aux[w][0]);
    releaseModel(models.aux[w][1]);
  }
  fpFPSCurrentModels = fpFPSModelSet{};
}

// The soldier's vehicle type, or null.
const vehType* typeOf(const vehVehicle* vehicle) { return vehicle ? vehicle->type : nullptr; }

}  // namespace

// ---- the crew loadout file ---------------------------------------------------------------------------

int fpFPSCreateInfantryBlock(vehVehicle* vehicle) {
  if (!vehicle || !vehicle->ml) return 0;
  fpInfantryBlock* block = new (std::nothrow) fpInfantryBlock{};
  if (!block) return 0;
  vehicle->ml->trooper = block;

  const vehType* type = typeOf(vehicle);
  if (type) {
    const std::string path = std::string("vehicles/") + type->Directory + "/" + type->VehFile + ".jmm";
    const int size = fileSize(path.c_str());
    const int handle = size > 0 && size <= kMaxLoadoutFile ? fileOpen(path.c_str()) : -1;
    if (size > kMaxLoadoutFile) std::printf("fpFPSCreateInfantryBlock: %s is too large, not read\n", path.c_str());
    if (handle >= 0) {
      std::string text(size_t(size), '\0');
      const int read = fileRead(handle, text.data(), size);
      fileClose(handle);
      text.resize(read > 0 ? size_t(read) : 0);
      const int loadout = vehicle->loadout >= 0 && vehicle->loadout < VEH_MAX_LOADOUTS ? vehicle->loadout : 0;
      weaponType* rowTypes[kRows];
      for (int i = 0; i < kRows; ++i) rowTypes[i] = type->Loadouts[loadout].Weapons[i][0];
      fpFPSReadCrewLoadout(text.data(), text.size(), &vehicle->weapons[0][0], rowTypes);
    }
  }
  return fpFPSLoadModels(vehicle);
}

// ---- the loadout ------------------------------------------------------------------------------------------

int fpFPSApplyLoadout(vehVehicle* vehicle, int typeNumber, int binoculars, int32_t slots[10], int32_t* kind,
                      int32_t* lastResort, uint32_t* paratrooper) {
  for (int k = 0; k < kSlots; ++k) slots[k] = NO_WEAPON;
  loadoutStamina = 1.0f;
  slots[8] = MAP;
  if (binoculars) slots[9] = BINOCS;
  const vehType* type = typeOf(vehicle);
  if (!type && typeNumber >= 0) type = vehtypeGetByIndex(uint32_t(typeNumber));
  const fpFPSTrooperLoadout* loadout = type ? fpFPSFindVisLoadout(type->Id) : nullptr;
  if (!loadout) return 1;

  int32_t k = loadout->arms >= 0 ? loadout->arms : (kind ? *kind : 0);
  if (!loadout->para && vehicle && k >= BRITISH_INFANTRY && k <= FRENCH_INFANTRY) {
    if (vehicle->relations & VEH_REL_HC)
      k += BRITISH_HC;
    else if (vehicle->relations & VEH_REL_MISSLEADER)
      k += BRITISH_ML;
  }
  loadoutStamina = loadout->atp;
  int next = 0;
  int resort = -1;
  for (const fpFPSLoadoutWeapon& entry : loadout->weapons) {
    if (next >= kSlots) break;  // an eleventh weapon has no slot
    if (entry.weapon < 0 || entry.weapon >= NUM_WEAPONS) continue;
    if (entry.aux) {
      auxModelShown[entry.weapon][0] = auxModelShown[entry.weapon][1] = 1;
      fpFPSWeaponDataTable[entry.weapon].auxGranted = 1;
    }
    if (entry.lastresort) resort = next;
    slots[next++] = entry.weapon;
  }
  if (kind) *kind = k;
  if (lastResort) {
    if (resort >= 0) *lastResort = resort;
    trooper().infantryKind = k;
  }
  if (paratrooper) *paratrooper = loadout->para ? 1 : 0;
  return 1;
}

float fpFPSLoadoutStamina() { return loadoutStamina; }

// ---- weapon attachment ---------------------------------------------------------------------------------

int fpFPSAttachWeapon(int weapon) {
  const fpFPSWeaponData& d = dataOf(weapon);
  gr2Model* weaponModel = fpFPSCurrentModels.weapon;
  if (!weaponModel || !fpFPSCurrentModels.arms) return 0;
  if (!gr2AttachModel(weaponModel, d.weaponConnect, fpFPSCurrentModels.arms, d.weaponConnectTo)) return 0;
  if (named(d.clipConnectTo) && named(d.clipConnect)) {
    if (!gr2AttachModel(fpFPSCurrentModels.clip, d.clipConnect, weaponModel, d.clipConnectTo)) return 0;
  }
  if (named(d.auxRGGrenadeConnect) && named(d.auxRGGrenadeConnectTo) && fpFPSCurrentModels.aux[1]) {
    const char* to = d.auxAltConnect ? d.auxRGGrenadeConnectToAlt : d.auxRGGrenadeConnectTo;
    if (!gr2AttachModel(fpFPSCurrentModels.aux[1], d.auxRGGrenadeConnect, weaponModel, to)) return 0;
  }
  return 1;
}

int fpFPSDetachWeapon(int weapon) {
  const fpFPSWeaponData& d = dataOf(weapon);
  if (named(d.clipConnect) && named(d.clipConnectTo) && fpFPSCurrentModels.clip)
    gr2ClearModelAttachment(fpFPSCurrentModels.clip);
  if (named(d.auxRGCupConnect) && named(d.auxRGCupConnectTo) && fpFPSCurrentModels.aux[0])
    gr2ClearModelAttachment(fpFPSCurrentModels.aux[0]);
  if (named(d.auxRGGrenadeConnect) && named(d.auxRGGrenadeConnectTo) && fpFPSCurrentModels.aux[1])
    gr2ClearModelAttachment(fpFPSCurrentModels.aux[1]);
  if (fpFPSCurrentModels.weapon) gr2ClearModelAttachment(fpFPSCurrentModels.weapon);
  return 1;
}

namespace {
// The persona's sights afresh: both emptied, the binoculars' program loaded, the soldier's field of
// view as the base of their magnification.
void loadSights() {
  if (!crewService().sightsReset(kBinocularSight, fpFPSTrooper.fieldOfView))
    std::printf("[fpFPSSetupSoldier] the binocular sight %s cannot be read\n", kBinocularSight);
}
}  // namespace

void fpFPSSetupWeaponSight(int weapon) {
  fpFPSWeaponData& d = dataOf(weapon);
  if (!named(d.sniperGunSight)) {
    d.sightFlags &= ~0x1u;
    return;
  }
  d.sightFlags |= 0x1;
  // The scope's program goes into the persona's instrument context, whose magnification the scope
  // overlay applies; the binoculars keep the gun-sight context.
  loadSights();
  if (!crewService().sightLoadInstrument(d.sniperGunSight))
    std::printf("[fpFPSSetupWeaponSight] weapon %d: scope sight %s cannot be read\n", weapon, d.sniperGunSight);
}

void fpFPSSwitchModels(int weapon) { makeCurrent(weapon); }

int fpFPSReplaceTexture(gr2Model* model, const char* from, const char* to) {
  const int old = named(from) ? piFindTexture(from) : -1;
  const int replacement = named(to) ? piFindTexture(to) : -1;
  if (old < 0 || replacement < 0) return 0;
  int count = 0;
  int* textures = gr2GetModelTextures(model, &count);
  int replaced = 0;
  for (int i = 0; textures && i < count; ++i)
    if (textures[i] == old) {
      textures[i] = replacement;
      ++replaced;
    }
  return replaced;
}

void fpFPSBeginRecycle() {
  fpFPSTrooperState& t = trooper();
  t.stateFlags &= ~FPS_ST_RECYCLE;
  t.controlWord &= ~FPS_CW_FIRE;
  const fpFPSWeaponData& d = dataOf(t.weapon);
  if (named(d.recycleSound)) fpFPSPlayBodySound(d.recycleSound);
  if (validWeapon(t.weapon) == BOYSMK1 && fpFPSCurrentModels.weapon) {
    fpFPSDetachWeapon(BOYSMK1);
    gr2AttachModel(fpFPSCurrentModels.weapon, "atrsecondary-connect", fpFPSCurrentModels.arms, "rifle-control");
  }
}

void fpFPSShowLegs(int on) {
  if (!models.legs) return;
  if (on)
    gr2AttachModel(models.legs, "Bip01", models.skeleton, "Bip01");
  else
    gr2ClearModelAttachment(models.legs);
  legsShown = on != 0;
}

int fpFPSLegsShown() { return legsShown ? 1 : 0; }
gr2Model* fpFPSLegsModel() { return models.legs; }
gr2Model* fpFPSArmsMesh() { return models.armsMesh; }

// ---- set-up and release ---------------------------------------------------------------------------------

namespace {

// Resets the soldier for a new body (the data files were just read).
void setupSoldier(vehVehicle* vehicle) {
  fpFPSTrooperState& t = trooper();
  fpFPSTrooperData& d = fpFPSTrooper;
  t = fpFPSTrooperState();
  crewService().setFieldOfView(d.fieldOfView);
  d.currentFieldOfView = d.fieldOfView;
  loadSights();
  d.headYaw = 0.0;
  d.muzzleRiseAccumulators[0] = d.muzzleRiseAccumulators[1] = 0.0f;

  releaseAllModels();
  for (auto& shown : auxModelShown) shown[0] = shown[1] = 0;
  for (int& s : t.drawSwitches) s = 1;

  uint32_t para = 0;
  const int typeNumber = vehicle && vehicle->type ? vehicle->type->VehicleTypeNum : -1;
  fpFPSApplyLoadout(vehicle, typeNumber, int(d.binocularsGranted), d.slotWeapons, &t.infantryKind, &d.defaultSlot,
                    &para);
  d.paraTrooper = d.hasParachute = para;
  d.parachuteOpen = 0;
  d.freeFall = 0;

  for (int k = 0; k < 4; ++k) {
    fpFPSWeaponData& w = dataOf(d.slotWeapons[k]);
    weapWeapon* first = vehicle ? &vehicle->weapons[k][0] : nullptr;
    if (first && w.firepointDisplacement != 0.0f) first->muzzleSetback = w.firepointDisplacement;
    for (const char* sound : {w.reloadSound, w.reload2Sound, w.reload3Sound, w.recycleSound, w.rgReloadSound,
                              w.deploySound, w.undeploySound, w.sightAdjustSound})
      if (named(sound)) snCacheLoad(sound);
    // The sight is cut for the row's round at the weapon's convergence distance (left at 0 when
    // the gun-sight tables have no answer).
    if (first && w.convergenceDistance > 0.0f && w.sightElevation == 0.0f) {
      float radians = 0.0f;
      const weapAmmoType* ammo = fpFPSSlotAmmo(first, first->currentSlot < 4 ? first->currentSlot : 0);
      if (ammo && crewService().gunsightElevation(&radians, ammo->name, w.convergenceDistance))
        w.sightElevation = radians * 57.29578f;
    }
    if (w.numConvDists > 0) {
      w.convergenceIndex = 0;
      for (int i = 0; i < w.numConvDists; ++i)
        if (float(w.startConvDists + i * w.incConvDists) == w.convergenceDistance) {
          w.convergenceIndex = i;
          break;
        }
    }
  }

  t.weaponState = IDLE;
  t.stateFlags = FPS_ST_STILL | FPS_ST_STAND;
  t.settledPose = FPS_ST_STAND;
  d.currentSlot = d.previousSlot = d.selectionCursor = 0;
  d.pendingSlot = d.switchTarget = -1;
  t.weapon = d.slotWeapons[0];
  t.eyeHeightOffset = d.eyeHeightOffsets[0];
  for (gr2Control*& control : fpFPSWeaponControls) control = nullptr;

  if (d.leanTime > 0.0f) {
    d.leanRate = std::sqrt(d.leanLeftOffset * d.leanLeftOffset + d.leanLeftHeight * d.leanLeftHeight) / d.leanTime;
    d.leanRateFast = 5.0f * d.leanRate;
  } else {
    d.leanRate = 1.0f;
    d.leanRateFast = 10.0f;
  }
  for (int k = 0; k < kSlots; ++k) fpFPSRefillClip(k, nullptr, -1);
  fpFPSSetBinocularsGranted(1);
}

// The soldier's view of his body: its weapon rows, position, model, heading, carrier and models.
void hangBody(vehVehicle* vehicle) {
  mlVEHICLE* ml = vehicle->ml;
  fpFPSSetLocalBlock(static_cast<fpInfantryBlock*>(ml->trooper));
  const fpFPSBody body{&vehicle->weapons[0][0],
                       &ml->position.x,
                       vehicle->model ? vehicle->model->root : nullptr,
                       &ml->attitude.a2,
                       &vehicle->carrierId,
                       ml,
                       vehicle};
  fpFPSSetLocalBody(&body);
}

}  // namespace

int fpFPSLoadModels(vehVehicle* vehicle) {
  if (!vehicle || !vehicle->ml || !vehicle->ml->trooper) return 0;
  // 1. The infantry data is read afresh for every soldier.
  fpFPSLoadData();
  // 2. The body's model is marked as the own soldier.
  if (vehicle->model && vehicle->model->root) {
    OBJECT* root = vehicle->model->root;
    root->flags2 |= kOwnSoldierMark;
    if (root->child) root->child->flags2 |= kOwnSoldierMark;
  }
  // 3. The soldier starts from scratch, on this body.
  hangBody(vehicle);
  setupSoldier(vehicle);
  fpFPSTrooperState& t = trooper();
  // 4. Arms skeleton, the kind's arms mesh and legs.
  models.skeleton = loadModel("FPS\\fullskeleton", nullptr);
  models.armsMesh = loadModel(armsMeshOf(t.infantryKind), models.skeleton);
  models.legs = loadModel(legsOf(t.infantryKind), nullptr);
  // A parachutist with his pack wears the parachutist's torso.
  if (t.infantryKind >= BRITISH_PARA_PACK && t.infantryKind <= FRENCH_PARA_PACK && models.armsMesh) {
    gr2Model* maps = loadModel("FPS\\arms\\replacement_arms_maps", nullptr);
    fpFPSReplaceTexture(models.armsMesh, fpFPSTorsoMeshes[t.infantryKind], fpFPSParaTorsoMeshes[t.infantryKind]);
    releaseModel(maps);
  }
  // 5. The models and animations of every carried weapon.
  for (int k = 0; k < kSlots; ++k) {
    const int w = validWeapon(fpFPSTrooper.slotWeapons[k]);
    if (w != NO_WEAPON && w != BINOCS && w != MAP) loadWeaponModels(w);
  }
  // 6. The current weapon's models.
  makeCurrent(t.weapon);
  // 7. Its sight.
  fpFPSSetupWeaponSight(t.weapon);
  // 8. Its attachment: without the models it cannot hang on the arms, which is no reason to stop.
  if (!fpFPSAttachWeapon(t.weapon) && fpFPSCurrentModels.weapon)
    std::printf("fpFPSLoadModels: fpFPSAttachWeapon failed %d\n", t.weapon);
  // The soldier's keys reach his control handler.
  fpFPSBindControls();
  // The current weapon is in hand from the start (the body's first step would take it too).
  t.currentWeaponInstance = fpFPSSlotInstance(fpFPSTrooper.currentSlot);
  // 9. The weapon idles; the soldier is live.
  fpFPSPlayWeaponAnimation(validWeapon(t.weapon), IDLE, -1.0f, -1.0f);
  fpFPSTrooper.active = 1;
  std::printf("[fpFPSLoadModels] soldier of kind %d set up with weapon %d in slot %d\n", t.infantryKind, t.weapon,
              fpFPSTrooper.currentSlot);
  return 1;
}

int fpFPSReleaseBody(mlVEHICLE* model) {
  if (!model) return 1;
  fpInfantryBlock* block = static_cast<fpInfantryBlock*>(model->trooper);
  if (block && block == fpFPSLocalBlock()) {
    fpFPSTrooperState& t = trooper();
    t.weaponState = IDLE;
    fpFPSSetRiding(0);
    t.stateFlags = FPS_ST_STILL | FPS_ST_STAND;
    t.auxFlags = 0;
    t.controlWord = 0;
    t.deployRequest = t.undeployRequest = 0;
    fpFPSCloseCapture();
    fpFPSStopWeaponAnimations();
    releaseAllModels();
    fpFPSStopBurstSound();
    t.currentWeaponInstance = nullptr;
    fpFPSTrooper.active = 0;
    fpFPSSetLocalBlock(nullptr);
    fpFPSSetLocalBody(nullptr);
  }
  delete block;
  model->trooper = nullptr;
  return 1;
}

int fpFPSSetThirdPerson(mlVEHICLE* model) {
  fpInfantryBlock* block = model ? static_cast<fpInfantryBlock*>(model->trooper) : nullptr;
  if (!block) return 0;
  if (!(block->flags & FPS_BLOCK_THIRD_PERSON)) std::printf("[fpFPSSetThirdPerson] the soldier's own model shows\n");
  block->flags |= FPS_BLOCK_THIRD_PERSON;
  return 1;
}

int fpFPSClearThirdPerson(mlVEHICLE* model) {
  fpInfantryBlock* block = model ? static_cast<fpInfantryBlock*>(model->trooper) : nullptr;
  if (!block) return 0;
  if (block->flags & FPS_BLOCK_THIRD_PERSON) std::printf("[fpFPSClearThirdPerson] back to the first-person arms\n");
  block->flags &= ~FPS_BLOCK_THIRD_PERSON;
  return 1;
}
