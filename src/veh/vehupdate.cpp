// Remote vehicles: each decoded state record finds or creates its vehicle, copies the player's
// identity, applies the named states, the motion and rider samples, the fired stations and the
// gun aims, and keeps the timing that dead reckoning blends with.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "client/GameClient.h"
#include "client/classdata.h"
#include "client/poscodec.h"
#include "dorv/names.h"
#include "gr2/gr2anim.h"
#include "ob/ob.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "veh/vehmodeldata.h"
#include "fp/fp.h"

namespace {

constexpr double kPi = 3.1415927410125732;
constexpr double kTwoPi = 6.2831854820251465;

// Players whose handles carry fixed ranks.
const struct {
  const char* handle;
  int rank;
} kFixedRanks[8] = {{"gamemaster", 35}, {"overseer", 34}, {"warden", 33}, {"marshal", 32},
                    {"steward", 31},    {"herald", 30},   {"sentry", 28},  {"scout", 27}};

// The update interval in ms of each precision class.
constexpr int kClassInterval[3] = {115, 230, 460};

// The altitude (m) of a record's position word: centimetres above 2000 m below sea level.
double recordAltitude(int32_t word) { return uint32_t(word) / 100.0 - 2000.0; }

// Relation flags of a record and the relation bits they set.
const struct {
  uint32_t flag, bit;
} kRelations[] = {{0x01, VEH_REL_SQUADMATE}, {0x02, VEH_REL_HC},         {0x04, VEH_REL_BUILDER},
                  {0x10, VEH_REL_BRIGMATE},  {0x40, VEH_REL_MISSMATE},   {0x20, VEH_REL_MISSLEADER},
                  {0x80, VEH_REL_TRAINER}};

// Log forms: 10^(|c|/50) - 1 (|c|/50 in single precision) with the sign of c.
double logValue(int8_t c) {
  const float e = float(std::abs(int(c))) / 50.0f;
  const double v = std::pow(10.0, double(e)) - 1.0;
  return c < 0 ? -v : v;
}

void copyText(char* to, size_t size, const char* from) {
  std::snprintf(to, size, "%.*s", int(size - 1), from ? from : "");
}

int rankOfHandle(const char* handle, int rank) {
  for (const auto& f : kFixedRanks)
    if (strcasecmp(handle, f.handle) == 0) return f.rank;
  if (std::isupper(static_cast<unsigned char>(handle[0]))) return 24;
  return rank;
}

// A new vehicle from an identity record of the given fault (vupdRecordFault); null when the record
// is refused.
vehVehicle* createFromIdentity(const VEHICLE_UPDATE_HEADER& u, VupdRecordFault fault) {
  if (fault == VUPD_RECORD_FOREIGN_COUNTRY) {
    std::printf("[vehupdate] vehicle %u of country %u refused\n", u.handle, unsigned(u.country));
    return nullptr;
  }
  const WEAPON* weapon = weapFindWeapon(&u.spec);
  if (!weapon) {
    std::printf("[vehupdate] vehicle %u of unknown type %d.%d.%d.%d refused\n", u.handle, int(u.spec.wCountry),
                int(u.spec.wCategory), int(u.spec.wClass), int(u.spec.wType));
    return nullptr;
  }
  vehVehicle* v = nullptr;
  if (vehmainAllocVehicle(&v, int32_t(u.handle), weapon->vehicleTypeIndex) != 0) return nullptr;
  const int32_t now = vehNow();
  v->stoId = 0;
  v->rebuildModel = 1;
  v->fullUpdateTime = v->lastUpdateTime = now;
  v->country = u.country;
  v->side = vehSideOfCountry(u.country);
  char handle[14];
  copyText(handle, sizeof handle, u.name);
  copyText(v->handle, sizeof v->handle, handle);
  if (u.squadName[0]) copyText(v->unitName, sizeof v->unitName, u.squadName);
  v->chatHandle = nameEncode(v->handle);
  v->rank = uint16_t(rankOfHandle(v->handle, u.rank));
  const uint32_t decal = (u.relationFlags & 0x08) ? u.extraByte : 0;
  v->relations = (v->relations & ~VEH_REL_DECAL_MASK) | (decal << 16);
  v->unitNumber = u.hcUnit;
  std::printf("[vehupdate] vehicle %d arrives: %s of %s, side %u\n", int(v->id), v->type ? v->type->Id : "?", v->handle,
              v->side);
  return v;
}

// The leader of the client's current mission, 0 when there is none.
uint64_t missionLeader() {
  GameClient* client = GameClient::Instance();
  return client ? client->GetClassData()->currentMission.poster : 0;
}

}  // namespace

int vehClassInterval(int updateClass) {
  return updateClass >= 0 && updateClass < 3 ? kClassInterval[updateClass] : kClassInterval[0];
}

void vehApplyRelationFlags(vehVehicle* v, uint32_t flags) {
  if (!v) return;
  for (const auto& r : kRelations)
    if (flags & r.flag) v->relations |= r.bit;
  const uint64_t leader = missionLeader();
  if ((v->relations & VEH_REL_MISSMATE) && leader != 0 && nameFold(v->chatHandle) == nameFold(leader)) {
    v->relations |= VEH_REL_MYMISSLEADER;
    v->tagShowUntil = 0;
  }
}

bool vehProcessPositionUpdate(const VEHICLE_UPDATE_HEADER& u) {
  const int32_t now = vehNow();
  const uint32_t flags = u.flags;
  const bool identity = flags & VUPD_IDENTITY;
  // Offline the position is where the own-state sender put it.
  const int32_t* position = vehOnline() ? u.absolute : u.relative;
  const VupdRecordFault fault = vupdRecordFault(u, position);
  // Negative ids belong to the local mirrors of server-tracked objects; no record may reach them.
  if (fault == VUPD_RECORD_MIRROR_HANDLE) return false;
  // An altitude at either end of its field or beyond is where the sender put one it could not
  // carry: no vehicle is there, and the record is refused.
  if (fault == VUPD_RECORD_ALTITUDE_AT_END) {
    std::printf("[vehupdate] vehicle %u at %.0f m altitude, the end of the range, refused\n", u.handle,
                recordAltitude(position[2]));
    return false;
  }
  // 1-3. The vehicle, created from an identity record when needed. A country beyond the game's
  // refuses only the making of a vehicle: a known remote one takes the rest of the record.
  vehVehicle* v = vehmainFindVehicle(int32_t(u.handle));
  if (identity) {
    if (v && !v->ml) {
      v->stale = 0;
    } else {
      v = createFromIdentity(u, fault);
    }
    if (v) vehApplyRelationFlags(v, u.relationFlags);
  }
  // An identity that made no vehicle was refused; a state of a vehicle not known yet waits for
  // its identity.
  if (!v) return !identity;
  // 4-6. Timing of any record; a repeated record stops here.
  v->fullUpdateInterval = now - v->fullUpdateTime;
  v->fullUpdateTime = now;
  // A repeated record stops here; before the first one every id is new, 0 included.
  if ((v->flags & VEH_FLAG_UPDATE_SEEN) && u.timeStamp == v->updateId) return true;
  v->stale = 0;
  if (v->recordsApplied < 2) ++v->recordsApplied;
  v->updateId = u.timeStamp;
  v->flags |= VEH_FLAG_UPDATE_SEEN;
  if (!v->ml) v->flags |= VEH_FLAG_MOTION_SEEN;
  const bool soldier = v->type && v->type->Type == VEH_TYPE_PERSON;
  const VEH_PHYSICS_OPS& ops = vehPhysics();
  const int ownCrew = v->ml ? ops.crewPosition(v->ml) : -1;
  // 7. Carrier.
  if (flags & VUPD_CARRIER) {
    v->riderPosition = u.riderPosition;
    if (int32_t(u.carrierHandle) != v->carrierId) {
      if (u.carrierHandle != 0) {
        std::memset(v->riderPrevOffset, 0, sizeof v->riderPrevOffset);
        std::memset(v->riderNextOffset, 0, sizeof v->riderNextOffset);
        v->riderPrevHeading = v->riderNextHeading = 0;
        v->riderPrevTime = v->riderNextTime = now;
      }
      v->carrierId = int32_t(u.carrierHandle);
    }
  } else if (v->carrierId != 0) {
    v->carrierId = 0;
    v->riderPosition = 0;
  }
  // 8-9. The blend-start model takes the motion model that was current.
  for (int i = 0; i < 3; ++i) {
    v->blendPosition[i] = v->position[i];
    v->blendAttitude[i] = v->attitude[i];
    v->prevBlendVelocity[i] = v->blendVelocity[i];
    v->blendVelocity[i] = v->velocity[i];
    v->blendAcceleration[i] = v->acceleration[i];
    v->blendRates[i] = v->angularRate[i];
  }
  v->blendTime = std::max(0, v->blendTime - (now - v->receiveTime));
  // 10. A late record delivers no motion. Before the first motion sample there is nothing to
  // be late against (the stored sequence is still 0).
  const bool late =
      int16_t(uint16_t(u.timeStampCopy - uint16_t(v->sequence))) < 0 && !identity && v->receiveTime != 0;
  // 11. Named states.
  auto applyStates = [&](uint32_t word, int base, int count) {
    for (int j = 0; j < count; ++j) {
      const int i = base + j;
      if (v->ml && v->type && i < v->type->StateCount && v->type->States[i].CrewStation == ownCrew) continue;
      v->states[i] = (word >> j) & 1u;
    }
  };
  if (!soldier) {
    if (flags & VUPD_WEAPONS_LOW) applyStates(u.weaponBitsLow, 0, 16);
    if (flags & VUPD_WEAPONS_HIGH) applyStates(u.weaponBitsHigh, 16, 16);
    if (flags & VUPD_EXTRA) applyStates(u.extraBits, 32, 32);
  }
  const bool motion = flags & VUPD_MOTION;
  const bool rider = flags & VUPD_RIDER;
  // 12. Motion and rider samples.
  if (!late) {
    const bool driving = v->ml && (ownCrew == 0 || ownCrew == 1);
    if (motion && !driving) {
      v->target[0] = position[0] / 100.0;
      v->target[1] = position[1] / 100.0;
      v->target[2] = recordAltitude(position[2]);
      const int cls = u.group;
      const bool coarseAttitude = vupdSlotForm(cls, VUPD_ATTITUDE) == VUPD_COARSE;
      const bool logVelocity = vupdSlotForm(cls, VUPD_VELOCITY) == VUPD_COARSE;
      const bool logAcceleration = vupdSlotForm(cls, VUPD_ACCELERATION) == VUPD_COARSE;
      const bool logRates = vupdSlotForm(cls, VUPD_ANGULAR_RATE) == VUPD_COARSE;
      static const int kOrder[3] = {1, 0, 2};
      for (int i = 0; i < 3; ++i) {
        const int k = kOrder[i];
        v->targetAttitude[k] =
            coarseAttitude ? u.coarse[VUPD_ATTITUDE][i] / 40.0 : u.fine[VUPD_ATTITUDE][i] / 10000.0;
        v->velocity[i] = logVelocity ? logValue(u.coarse[VUPD_VELOCITY][i]) * 2.0 : u.fine[VUPD_VELOCITY][i] / 50.0;
        v->acceleration[i] =
            logAcceleration ? logValue(u.coarse[VUPD_ACCELERATION][i]) : u.fine[VUPD_ACCELERATION][i] / 100.0;
        v->angularRate[k] =
            logRates ? logValue(u.coarse[VUPD_ANGULAR_RATE][i]) * 0.1 : u.fine[VUPD_ANGULAR_RATE][i] / 1000.0;
      }
    }
    if (rider) {
      std::memcpy(v->riderPrevOffset, v->riderNextOffset, sizeof v->riderPrevOffset);
      v->riderPrevHeading = v->riderNextHeading;
      v->riderPrevTime = v->riderNextTime;
      v->riderNextTime = now;
      for (int i = 0; i < 3; ++i) v->riderNextOffset[i] = u.riderOffset[i] / 100.0;
      double h = u.riderHeading * 360.0 / 255.0 * -0.01745299994945526;
      if (std::fabs(h - v->riderPrevHeading) > kPi) h += v->riderPrevHeading > 0 ? kTwoPi : -kTwoPi;
      v->riderNextHeading = h;
    }
  }
  // 13. A soldier's state word.
  if (soldier) {
    if (flags & VUPD_WEAPONS_LOW) v->infantryState = (v->infantryState & 0xffff0000u) | u.weaponBitsLow;
    if (flags & VUPD_WEAPONS_HIGH) v->infantryState = (v->infantryState & 0xffffu) | (uint32_t(u.weaponBitsHigh) << 16);
    fpFPSApplyRemoteState(v);
  }
  // 14-18. Arrival timing and the blend length.
  if (!late && (motion || rider)) {
    v->prevSequence = v->sequence;
    v->sequence = u.timeStampCopy;
    v->prevReceiveTime = v->receiveTime;
    v->receiveTime = now;
    // The blend starts from the state drawn at the last dead-reckoning step (the start model is
    // stepped on from there), not from this record's arrival: on a machine whose frames come
    // farther apart than the records, every frame brings one, and a blend begun afresh at each
    // would hold the drawn vehicle where it stood.
    v->blendStart = v->lastStepTime > 0 && v->lastStepTime <= now ? v->lastStepTime : now;
    // 15. A soldier's reported point lies 0.55 m behind where his model stands.
    if (soldier && v->model && v->model->root && obIsObject(v->model->root))
      fpFPSOffsetRemoteModel(v->model->root, v->target, v->targetAttitude[2]);
    const int interval = vehClassInterval(u.group);
    v->blendTime += v->receiveTime - v->prevReceiveTime;
    v->updateFormat = u.group;
    const int span = interval + 500;
    if (v->blendTime > interval) v->blendTime = (v->blendTime - span) / 2 + span;
    if (v->blendTime < interval) v->blendTime = (v->blendTime + span) / 2 - span;
    if (v->blendTime > 10000) v->blendTime = 10000;
    if (v->prevReceiveTime == 0) {
      v->blendTime = 0;
      v->sampleTime = now;
    } else {
      v->jitter += int16_t(uint16_t(v->receiveTime - v->prevReceiveTime)) -
                   int16_t(uint16_t(v->sequence - v->prevSequence));
      v->sampleTime = now - v->jitter;
      const int limit = 2 * std::abs(interval - 115);
      if (v->jitter > limit || v->jitter < -limit) v->jitter = v->jitter * 8 / 10;
    }
  }
  // 19. Fired stations; an identity record's fired stations release their weapons that are hidden
  // after the last drop. A soldier who fires with his weapon down raises it first: the shot waits.
  if ((flags & VUPD_EVENTS) && soldier && (u.eventBits & ((1u << VEH_MAX_GUNS) - 1)) && gr2AnimBeginFireSnap(v))
    v->fireLoops.shotPending = 1;
  if (flags & VUPD_EVENTS)
    for (int j = 0; j < VEH_MAX_GUNS; ++j) {
      // A vehicle's shot waits for the next dead-reckoning step however many updates come before
      // it (a slow frame takes several): an update after the firing one does not take it back.
      const uint32_t bit = (u.eventBits >> j) & 1u;
      if (soldier)
        v->stationFired[j] = bit;
      else
        v->stationFired[j] = bit | (v->stationShotWaiting[j] ? v->stationFired[j] : 0u);
      if (bit && !soldier) v->stationShotWaiting[j] = 1;
      if (!identity || !v->stationFired[j]) continue;
      for (int k = 0; k < 4; ++k) {
        const weaponType* t = v->weapons[j][k].type;
        if (!t || t->HideOnLastDrop != 1) continue;
        v->weaponFired[j * 4 + k] = 1;
        vehHideWeaponModel(v, j, k);
      }
    }
  // 20. Gun aims.
  if (flags & VUPD_TURRETS) {
    for (int j = 0; j < 8; ++j) {
      if (!(u.turretMask & (1u << j))) continue;
      const double first = u.turrets[j][0], second = u.turrets[j][1];
      if (soldier) {
        if (j > 1) continue;
        v->traverseTarget[j] = float(first / 255.0 * 2.0 - 1.0);
        v->elevationTarget[j] = float(second / 255.0 * 2.0 - 1.0);
        continue;
      }
      if (!v->type) continue;
      for (int i = 0; i < VEH_MAX_POSITIONS; ++i) {
        if (v->type->PositionOrder[i] != j + 1) continue;
        if (v->ml && ownCrew != 0 && v->type->MultiCrew[i] == ownCrew) continue;
        v->traverseTarget[i] = float(v->type->TurretType[i] == 1 ? first / 255.0 : first / 255.0 * 2.0 - 1.0);
        v->elevationTarget[i] = float(second / 255.0 * 2.0 - 1.0);
        break;
      }
    }
  }
  // 21. Firing snaps the turrets to their targets.
  if ((flags & VUPD_EVENTS) && u.eventBits != 0) {
    std::memcpy(v->traverse, v->traverseTarget, sizeof v->traverse);
    std::memcpy(v->elevation, v->elevationTarget, sizeof v->elevation);
  }
  // 22.
  v->updateInterval = now - v->lastUpdateTime;
  v->lastUpdateTime = now;
  return true;
}

void vehRemoveVehicle(int handle, int) {
  // Negative ids are the local mirrors of server-tracked objects: no removal record reaches them.
  if (handle < 0) return;
  vehmainFreeVehicle(vehmainFindVehicle(handle));
}
