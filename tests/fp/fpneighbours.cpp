// The least form of what the soldier's code calls in modules that this test program does not
// link: effect objects, sounds, model placement, physiology, terrain probes, the use target. Tests
// that watch one of these record it in their own file instead.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fx/fx.h"
#include "fx/fxfootsteps.h"
#include "fx/fxeffobj.h"
#include "fx/snd.h"
#include "ml/ml.h"
#include "ob/ob.h"
#include "gr2/gr2anim.h"
#include "gr2/gr2layer.h"
#include "gr2/gr2model.h"
#include "pers/pers.h"
#include "trn/trn.h"
#include "trn/trninfantry.h"
#include "ui/ui.h"
#include "veh/vehicle.h"
#include "weap/weap.h"

void fxObjSetAtlasIndex(int, int) {}
void fxObjSetAxis(int, float, float, float) {}
void fxObjSetCompletionCallback(int, FXOBJCOMPLETION) {}
void fxObjSetCompletionData(int, intptr_t) {}
void fxObjSetEndTime(int, float) {}
void fxObjSetFlags(int, uint32_t) {}
void fxObjSetModelObject(int, OBJECT*) {}
void fxObjSetPosition(int, double, double, double) {}
void fxObjSetSize(int, float) {}
void fxObjSetSpin(int, float, float, float) {}
void fxObjSetStartTime(int, float) {}
void fxObjSetType(int, int) {}
void fxObjSetVelocity(int, float, float, float) {}
void fxObjSetAlphaKeys(int, float, float, float, float) {}
void fxObjSetColor(int, float, float, float) {}
int fxObjStart(int) { return 0; }
void fxObjFree(int) {}
void fxSoundStop(int) {}
void gr2SetModelPosition(gr2Model*, const float*) {}
void gr2SetModelRotation(gr2Model*, const float*) {}
int trncdSegmentTerrainHit(const float*, const float*, float*, OBJECT**, int*) { return 0; }
int uiSetContextTarget(const char*, bool) { return 0; }
// No sound source is free.
int fxSoundAlloc() { return -1; }
bool fxSoundAttachObject(int, OBJECT*) { return false; }
void fxSoundSetFlags(int, int) {}
void fxSoundSetMaxDistance(int, float) {}
void fxSoundSetName(int, const char*) {}
void fxSoundSetPitch(int, float) {}
int fxSoundSetPlayMode(int, int) { return 0; }
void fxSoundSetPosition(int, double, double, double) {}
void fxSoundSetPositionMode(int, int) {}
void fxSoundSetPriority(int, int) {}
void fxSoundSetRefDistance(int, float) {}
void fxSoundSetVolume(int, float) {}
void fxSoundSetMaxPlayTime(int, int) {}
int fxSoundStart(int) { return 0; }
int gr2AnimGetPlayerDeath() { return 0; }
int gr2IsControlComplete(gr2Control*) { return 1; }
int mlGetMouseLook() { return 1; }
OBJECT* obFindInTree(OBJECT*, const char*) { return nullptr; }
int obMgrFreeInstance(OBJECT*) { return 0; }
OBJECT* obMgrNewInstance(const char*) { return nullptr; }
int obUnlinkTree(OBJECT*) { return 0; }
// The ballistics: one round per call from the selected ammunition slot, with a backward kick.
int weapWeaponUpdate(double forceOut[3], weapWeapon* weapon, const WorldPosition_m*, const double*, const float*,
                     double, double, int, int, uint32_t, OBJECT*, const WorldPosition_m*, double*, vehVehicle*) {
  if (forceOut) forceOut[0] = forceOut[1] = forceOut[2] = 0.0;
  const int s = weapon->currentSlot < 4 ? weapon->currentSlot : 0;
  if (weapon->roundsLoaded[s] == 0) return 0;
  if (weapon->roundsLoaded[s] > 0) --weapon->roundsLoaded[s];
  if (forceOut) forceOut[1] = -1.0;
  return 0;
}
bool weapIsReloading(const weapWeapon*, double) { return false; }
int trnGetGroundHeight(float, float, float*) { return 0; }
void gr2UpdateModel(gr2Model*, int) {}
void gr2CollectAnimationEvents(gr2Control*) {}
int gr2DrawModel(gr2Model*) { return 1; }
int obMgrInstanceCount(const char*) { return -1; }
int obMgrLoadModel(const char*, int) { return 0; }
void fxSoundSetCallbackData(int, void*) {}
void fxSoundSetEndCallback(int, FXSOUNDCALLBACK) {}
int snCacheLoad(const char*) { return 0; }
// Nothing is in front of a use.
int trncdRayCast(float*, const float*, float*, OBJECT**, int*, void**, trnCDTerrainObject**, int, int, int) { return 0; }
int trncdTestSegmentNearby(SEGMENT_QUERY*, COLLISION_HIT*, int* count) {
  if (count) *count = 0;
  return 0;
}
int vehIsLiveVehicle(const vehVehicle*) { return 0; }
bool vehIsHulkShown(const vehVehicle*) { return false; }
int vehApplyHit(float, trnCDTerrainObject*, vehVehicle*, weapAmmo*) { return 0; }
// The vehicle parts a probe segment touches, and the strategic objects a touched object names.
int obFindSubObject(OBJECT** out, OBJECT*, const char*) {
  if (out) *out = nullptr;
  return 0;
}
void weapSegmentHitsSphere(int* out, const float*, const float*, float, const float*) {
  if (out) *out = 0;
}
int vehUpdateModelTransforms(vehVehicle*) { return 0; }
int weapSegmentHitObject(COLLISION_HIT**, int*, OBJECT*, vehVehicle*, const float*, const float*, int, int) { return 0; }
StratDB::StratObject::StratObject() : name("") {}
StratDB::StratObject::~StratObject() = default;
// The gun-sight tables: 1 mrad of elevation a 100 m for the round "ball", none for others.
int persGunsightElevation(float* out, const char* name, float range) {
  if (!name || std::string(name) != "ball") return 0;
  if (out) *out = range / 100.0f * 0.001f;
  return 1;
}
// A node's point: its matrix's translation (the nodes here are no joints), height up.
void mlNodeWorldPoint(const OBJECT* node, double out[3]) {
  out[0] = node->matrix.e[12];
  out[1] = node->matrix.e[13];
  out[2] = -node->matrix.e[14];
}
// Hits in order of their distance along the segment.
void trncdSortHits(COLLISION_HIT* hits, int count) {
  std::sort(hits, hits + count, [](const COLLISION_HIT& a, const COLLISION_HIT& b) { return a.distance < b.distance; });
}
// No bridge under the soldier here; a test marks the step onto another bridge section (taken once).
namespace fptest {
int bridgeStep = 0;
int infantryMode = 0;
int footstepsOff = 0;
}  // namespace fptest
int mlInfantryOnBridge() { return 0; }
int mlTakeBridgeStep() {
  const int step = fptest::bridgeStep;
  fptest::bridgeStep = 0;
  return step;
}
// The collision layer's infantry mode and the own soldier's footsteps, as the tests watch them.
void trncdSetInfantryMode(int on) { fptest::infantryMode = on; }
int trncdInfantryMode() { return fptest::infantryMode; }
void fxFootstepsOff() { fptest::footstepsOff = 1; }
void fxFootstepsLand() { fptest::footstepsOff = 0; }
// The weapon models' event handler is kept, never run.
void gr2SetEventCallback(gr2Model*, void*, gr2EventCallback) {}
void gr2AnimEventHandler(void*, gr2Model*, int) {}
