// Damage bursts and crashes: a zone shown as destroyed throws debris pieces, flashes and smoke and
// starts fires (a destroyed turret sets the hull on fire); a crashing vehicle explodes, plays its
// crash sound and goes quiet.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "fx/fx.h"
#include "fx/fxeffobj.h"
#include "fx/fxpart.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/vehanim.h"
#include "veh/vehfx.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "veh/vehmodeldata.h"

namespace {

// Enough for three full bursts of ten at once; a fourth would find two pieces left until others
// come back.
constexpr int kDebrisPieces = 32;
// Holds the pieces not in flight: a burst takes from the front, and pieceReturned puts them back
// at the end.
std::deque<OBJECT*> gFreePieces;
int gPiecesMade = 0;

// Dividing by RAND_MAX + 1 keeps the result below 1.
double pieceRandomUnit() { return double(std::rand()) / (double(RAND_MAX) + 1.0); }
int pieceRandom16() { return int(int16_t(std::rand() & 0xffff)); }

// The model object of a visual-damage entry (by its Name2), or null.
OBJECT* damageObject(const vehVehicle* v, const VEHICLE_STATE& e) {
  OBJECT* o = nullptr;
  if (!v->model || !v->model->root || !e.Name2[0]) return nullptr;
  obFindSubObject(&o, v->model->root, e.Name2);
  return o;
}

// The world point of an object (its drawing matrix's translation, from the world origin).
FLOAT64VECTOR worldPoint(const OBJECT* o) {
  const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
  const float* m = o->matrix.e;
  // The matrix's third translation component has the opposite sign to world height: with an origin
  // z of 100 and m[14] of -30 the point lies at 130.
  return FLOAT64VECTOR{m[12] + (origin ? origin->x : 0), m[13] + (origin ? origin->y : 0),
                       (origin ? origin->z : 0) - m[14]};
}

// Completion callback of a debris effect object; data is the piece pointer stored by
// vehfxDebrisBurst. The matrices are reset so that the next flight does not start from the old
// pose.
void pieceReturned(intptr_t data) {
  OBJECT* piece = reinterpret_cast<OBJECT*>(data);
  if (!piece) return;
  piMATRIX identity{};
  for (int i = 0; i < 4; ++i) identity.e[i * 5] = 1.0f;
  obUpdateTreeMatrices(piece, &identity, &identity, 0);
  gFreePieces.push_back(piece);
}

// Whether every state the entry links to (Name4, followed) is off; the walk is bounded.
bool linkedStatesOff(const vehVehicle* v, const VEHICLE_STATE& e) {
  const char* name = e.Name4;
  // The limit of 64 steps ends the walk even if the links form a loop. The entry's own state is
  // not looked at, and a name that matches no state ends the chain as off.
  for (int step = 0; step < 64 && name && name[0]; ++step) {
    const int i = vehtypeFindStateIndex(v->type, name);
    if (i < 0) return true;
    if (v->states[i] != 0) return false;
    name = v->type->States[i].Name4;
  }
  return true;
}

}  // namespace

// Returns 1 even when no piece could be made, so a missing model is not reported as a failure to
// the caller.
int vehfxLoadDebris() {
  gFreePieces.clear();
  gPiecesMade = 0;
  for (int i = 0; i < kDebrisPieces; ++i) {
    OBJECT* piece = obMgrNewInstance("debris2");
    if (!piece) break;
    piece->flags |= OBJECT_NOBACKFACE;
    gFreePieces.push_back(piece);
    ++gPiecesMade;
  }
  // Without the debris model the bursts throw nothing; the game runs on.
  if (gPiecesMade < kDebrisPieces) std::printf("[vehfxInit] %d of %d debris pieces made\n", gPiecesMade, kDebrisPieces);
  return 1;
}

size_t vehfxFreeDebrisPieces() { return gFreePieces.size(); }

void vehfxUseDebrisPieces(OBJECT* const* pieces, int count) {
  gFreePieces.clear();
  for (int i = 0; i < count; ++i) gFreePieces.push_back(pieces[i]);
}

// Returns 1 only if all ten rounds ran. When pieces or effect slots run out it returns 0, and the
// pieces already thrown fly on.
int vehfxDebrisBurst(vehVehicle* v, OBJECT* at, float scale) {
  if (!v || !at) return 0;
  // Posing comes first because worldPoint reads the object's drawing matrix.
  vehPoseModel(v);
  const FLOAT64VECTOR p = worldPoint(at);
  for (int n = 0; n < 10; ++n) {
    if (gFreePieces.empty()) return 0;
    // The slot is claimed before a piece is taken, so a failure here leaves the pool whole.
    const int slot = fxObjAlloc();
    if (slot < 0) return 0;
    OBJECT* piece = gFreePieces.front();
    gFreePieces.pop_front();
    const float now = float(vehNow());
    fxObjSetType(slot, 3);
    fxObjSetFlags(slot, 0x2000u | 0x200u | 0x400u);
    // Callback and data must be set before the start below, since they are the piece's way back
    // into the pool.
    fxObjSetCompletionCallback(slot, pieceReturned);
    fxObjSetCompletionData(slot, reinterpret_cast<intptr_t>(piece));
    fxObjSetStartTime(slot, now);
    fxObjSetEndTime(slot, now + 5000.0f);
    fxObjSetAxis(slot, 0, 1, 0);
    fxObjSetPosition(slot, p.x, p.y, p.z);
    fxObjSetModelObject(slot, piece);
    // The size is random, from 0 up to scale.
    fxObjSetSize(slot, float(pieceRandomUnit()) * scale);
    fxObjSetSpin(slot, float(pieceRandom16() % 20) * 0.01745329f, float(pieceRandom16() % 20) * 0.01745329f,
                 float(pieceRandom16() % 20) * 0.01745329f);
    double d[3] = {pieceRandomUnit() * 2 - 1, pieceRandomUnit() * 2 - 1, pieceRandomUnit() * 2 - 1};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The direction is brought to unit length, giving each piece a speed of 10 before the
    // vehicle's own motion is added; a zero vector stays zero instead of dividing by zero.
    for (double& c : d) c = len > 0 ? c / len : 0;
    fxObjSetVelocity(slot, float(10 * d[0] + v->velocity[0]), float(10 * d[1] - v->velocity[1]),
                     float(10 * d[2] + v->velocity[2]));
    // A start that fails frees the object, whose completion gives the piece back.
    if (!fxObjStart(slot)) fxObjFree(slot);
  }
  return 1;
}

void vehfxFireExplosion(vehVehicle* v, OBJECT* at) {
  if (!v || !at) return;
  vehPoseModel(v);
  const FLOAT64VECTOR p = worldPoint(at);
  fxCannonExplosion(&p, 5000000.0);
  if (v->type && v->type->Type == VEH_TYPE_AIR) {
    const piVECTOR none{0, 0, 0};
    fxSpawnEffectOnObject("fuelfire", at, &none, 500);
  }
}

void vehfxBurstSmall(vehVehicle* v, OBJECT* at) {
  if (!v || !at) return;
  // This call also poses the model, so the point read next is current.
  vehfxDebrisBurst(v, at, 0.2f);
  const FLOAT64VECTOR p = worldPoint(at);
  for (int i = 0; i < 16; ++i) {
    // Each component lies within about 7.85 of zero, that is 10 * 0.7853981.
    const float d[3] = {float((2 * pieceRandomUnit() - 1) * 10 * 0.7853981),
                        float((2 * pieceRandomUnit() - 1) * 10 * 0.7853981),
                        float((2 * pieceRandomUnit() - 1) * 10 * 0.7853981)};
    fxExplosionFlash(&p, d, float(pieceRandomUnit() * 0.05), 500.0f, 0x4400u, 1, 0, 0);
  }
}

// Acts only when a state goes from zero to non-zero, so a repeated value does not burst again. A
// crashed vehicle counts as zero and gets no new effects.
void vehanimApplyVisDamageState(vehVehicle* v, const VEHICLE_STATE& e, uint32_t value, uint32_t previous) {
  if (!v || !v->type) return;
  if (v->crashed) value = 0;
  const bool turnedOn = value != 0 && previous == 0;
  if (!turnedOn) return;
  // With a physics model present, crew positions 0 and 1 skip the visual damage change; the
  // effects below do not depend on this.
  if (!v->ml || vehPhysics().crewPosition(v->ml) >= 2)
    vehSetVisualDamage(v, e.Name, linkedStatesOff(v, e) ? 1 : 0, (v->anim.stateFlags & VEH_ANIM_STATES_RUN) ? 1 : 0);
  const int k = e.Param1;
  // Outside 0..15 the entry has no effects at all, and the turret step at the end is skipped too,
  // as it is when the object is not found.
  if (k < 0 || k > 15) return;
  OBJECT* at = damageObject(v, e);
  if (!at) return;
  if (e.SubKind == VEH_SUB_CRASHEXPLOSION) {
    vehfxDebrisBurst(v, at, 0.75f);
    vehfxFireExplosion(v, at);
  } else if (e.SubKind == VEH_SUB_VISDAMAGE_PART) {
    vehfxBurstSmall(v, at);
  } else {
    vehfxFireExplosion(v, at);
  }
  // A destroyed turret ends every fire of the tank and sets the hull alight.
  if (std::strcmp(e.Name, "turret") == 0) vehfxTurretDestroyed(v);
}

// Does nothing until crashExplosion is 1. The block under crashHandled runs once, while marking
// the vehicle crashed and hiding its stores repeats on each call.
void vehCrashStep(vehVehicle* v) {
  VEH_ANIM& a = v->anim;
  if (a.crashExplosion != 1) return;
  if (!a.crashHandled) {
    a.crashHandled = 1;
    if (v->type && v->type->Type != VEH_TYPE_SEA) {
      vehsndStopAll(v);
      // The handles are dropped along with the sounds they stood for.
      for (auto& engine : a.engineSound)
        for (int32_t& h : engine) h = -1;
      bool explode = false;
      if (v->type->Type == VEH_TYPE_AIR) {
        if (v->ml) {
          // The own aircraft explodes once it has come to rest.
          VEH_PHYS_MOTION m{};
          vehPhysics().getMotion(v->ml, &m);
          explode = std::fabs(m.velocity[0]) <= 0.0001 && std::fabs(m.velocity[1]) <= 0.0001 &&
                    std::fabs(m.velocity[2]) <= 0.0001;
        } else {
          // Without a physics model, nearness to the ground decides: at height 350 over ground at
          // 270 the gap is 80, within the limit of 100, so it explodes.
          double ground[3];
          explode = vehGroundHeight(v->position, ground) && std::fabs(v->position[2] - ground[2]) <= 100.0;
        }
      }
      // Only aircraft can set explode; other types apart from sea vehicles get just the sound.
      if (explode) {
        const int slot = fxHitAlloc();
        // Without a free slot the hit is left out, but the sound still plays.
        if (slot >= 0) {
          fxHitSetEnergy(slot, 2.5e8);
          fxHitSetVehicle(slot, v);
          fxHitSetMode(slot, 3);
          fxHitSetPosition(slot, v->position[0], v->position[1], v->position[2]);
          fxHitSetVelocity(slot, float(v->blendVelocity[0]), float(v->blendVelocity[1]), float(v->blendVelocity[2]));
          fxHitStart(slot);
        }
      }
      fxSoundPlayAt("sounds\\crashexp.wav", 100.0f, 10000.0f, 3, v->position[0], v->position[1], v->position[2]);
    }
  }
  // From here on vehanimApplyVisDamageState treats each state of this vehicle as off.
  v->crashed = 1;
  if (v->model && v->model->root) {
    OBJECT* stores = nullptr;
    obFindSubObject(&stores, v->model->root, "lodloadout");
    if (stores) obHideTree(stores);
  }
}
