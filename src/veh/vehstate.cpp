// The player's own vehicle state: motion summed over the physics steps, averaged and quantised
// into one state record at most every 116 ms, packed by the position-update codec and sent on
// the world connection (or the second channel when it runs).
#include <cmath>
#include <cstring>

#include "client/GameClient.h"
#include "client/netcode2.h"
#include "client/poscodec.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "fp/fpqueries.h"
#include "veh/crewservice.h"

namespace {

int32_t gLastSend = 0;
constexpr int kSendGapMs = 115;

// The own state goes to the second channel when it runs, else to the world connection.
void sendOnWorld(const uint8_t* bytes, int bits) {
  if (GameClient* client = GameClient::Instance()) netcode2SendOwnState(client->GetWorldConnection(), bytes, bits);
}
VehOwnStateSender gSender = sendOnWorld;

// Saturating conversion to unsigned 32 bits.
uint32_t toUnsigned32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return uint32_t(v);
}

int32_t truncToInt(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return int32_t(std::trunc(v));
}

uint8_t aimByte(double x) { return uint8_t(std::trunc((x + 1.0) * 0.5 * 255.0 + 0.5)); }

uint8_t aimByteKind1(double a) {
  if (a < 0) a += 1.0;
  return uint8_t(std::trunc(a * 255.0 + 0.5));
}

// Puts one gun slot's aim pair into the record when it changed since the last send. Only the
// first eight slots travel in the record; a pair that cannot travel is not remembered as sent.
void putAim(vehVehicle* v, VEHICLE_UPDATE_HEADER* h, int gun, int slot, uint8_t first, uint8_t second) {
  if (gun < 0 || gun >= VEH_MAX_GUNS || slot < 0 || slot >= 8) return;
  if (v->lastSentFirst[gun] == first && v->lastSentSecond[gun] == second) return;
  v->lastSentFirst[gun] = first;
  v->lastSentSecond[gun] = second;
  h->turrets[slot][0] = first;
  h->turrets[slot][1] = second;
  if (!(h->turretMask & (1u << slot))) {
    h->turretMask |= uint16_t(1u << slot);
    ++h->turretCount;
  }
}

}  // namespace

namespace {
constexpr double kSoldierTurn = 3.14159265358979323846;  // half a turn
}  // namespace

void vehResetOwnStateClock() { gLastSend = 0; }

void vehSetOwnStateSender(VehOwnStateSender sender) { gSender = sender ? sender : sendOnWorld; }

void vehSentAttitude(const double drawn[3], double sent[3]) {
  sent[0] = drawn[0];
  sent[1] = drawn[1];
  sent[2] = -drawn[2];
}

void vehDrawnAttitude(const double sent[3], double drawn[3]) { vehSentAttitude(sent, drawn); }

void vehAccumulateOwnState(vehVehicle* v) {
  if (!v || !v->ml) return;
  const VEH_PHYSICS_OPS& ops = vehPhysics();
  const int crew = ops.crewPosition(v->ml);
  if (crew != 0 && crew != 1) return;
  VEH_PHYS_MOTION m{};
  ops.getMotion(v->ml, &m);
  // The heading travels as the compass bearing the body faces, which is how a receiver places the
  // body and moves it along. A soldier's forward is his body's -y: he faces half a turn from a
  // vehicle of the same attitude.
  double sent[3];
  vehSentAttitude(m.attitude, sent);
  if (v->type && v->type->Type == VEH_TYPE_PERSON) sent[2] = std::remainder(sent[2] + kSoldierTurn, 2 * kSoldierTurn);
  for (int i = 0; i < 3; ++i) {
    v->velocity[i] = m.velocity[i];
    v->acceleration[i] = m.acceleration[i];
    v->angularRate[i] = m.rates[i];
    v->targetAttitude[i] = double(float(sent[i]));
  }
  if (v->sampleCount == 0) std::memset(v->motionSums, 0, sizeof v->motionSums);
  for (int i = 0; i < 3; ++i) {
    v->motionSums[i] += m.velocity[i];
    v->motionSums[3 + i] += m.acceleration[i];
    v->motionSums[6 + i] += m.rates[i];
  }
  ++v->sampleCount;
}

bool vehFillOwnState(vehVehicle* v, VEHICLE_UPDATE_HEADER* h) {
  if (!v || !v->ml || !h) return false;
  std::memset(h, 0, sizeof *h);
  const VEH_PHYSICS_OPS& ops = vehPhysics();
  const int crew = ops.crewPosition(v->ml);
  const bool driver = crew == 0 || crew == 1;
  const bool soldier = v->type && v->type->Type == VEH_TYPE_PERSON;
  // 1. Flags.
  h->flags = VUPD_WEAPONS_LOW | VUPD_WEAPONS_HIGH | VUPD_EVENTS;
  if (driver) h->flags |= VUPD_MOTION;
  if (ops.takeCrash(v->ml) && driver) h->flags |= VUPD_SIGNAL;
  if (crewService().crewIncapacitated()) h->flags |= VUPD_INCAPACITATED;
  // 2. Id.
  h->handle = uint32_t(v->id);
  // 3. Position in centimetres, altitude offset by 2000 m.
  VEH_PHYS_MOTION m{};
  ops.getMotion(v->ml, &m);
  h->relative[0] = truncToInt(m.position[0] * 100.0 + 0.5);
  h->relative[1] = truncToInt(m.position[1] * 100.0 + 0.5);
  h->relative[2] = int32_t(toUnsigned32((2000.0 + m.position[2]) * 100.0 + 0.5));
  // 4-7. Motion, fine and coarse forms; angles and rates travel as (second, first, third).
  static const int kOrder[3] = {1, 0, 2};
  for (int i = 0; i < 3; ++i) {
    const int k = kOrder[i];
    h->fine[VUPD_VELOCITY][i] = vupdFineOf(VUPD_VELOCITY, v->velocity[i]);
    h->coarse[VUPD_VELOCITY][i] = vupdCoarseOf(VUPD_VELOCITY, v->velocity[i]);
    h->fine[VUPD_ACCELERATION][i] = vupdFineOf(VUPD_ACCELERATION, v->acceleration[i]);
    h->coarse[VUPD_ACCELERATION][i] = vupdCoarseOf(VUPD_ACCELERATION, v->acceleration[i]);
    h->fine[VUPD_ANGULAR_RATE][i] = vupdFineOf(VUPD_ANGULAR_RATE, v->angularRate[k]);
    h->coarse[VUPD_ANGULAR_RATE][i] = vupdCoarseOf(VUPD_ANGULAR_RATE, v->angularRate[k]);
    h->fine[VUPD_ATTITUDE][i] = vupdFineOf(VUPD_ATTITUDE, v->targetAttitude[k]);
    h->coarse[VUPD_ATTITUDE][i] = vupdCoarseOf(VUPD_ATTITUDE, v->targetAttitude[k]);
  }
  // 8. Named states of this crew position.
  const vehType* type = v->type;
  if (type && !soldier) {
    const int count = type->StateCount < VEH_MAX_STATES ? type->StateCount : VEH_MAX_STATES;
    for (int i = 0; i < count; ++i) {
      const int owner = type->States[i].CrewStation;
      if ((owner != 0 && owner != crew) || v->states[i] == 0) continue;
      if (i < 16)
        h->weaponBitsLow |= uint16_t(1u << i);
      else if (i < 32)
        h->weaponBitsHigh |= uint16_t(1u << (i - 16));
      else
        h->extraBits |= 1u << (i - 32);
    }
    if (type->StateCount >= 32) h->flags |= VUPD_EXTRA;
  }
  // 9. Stations fired since the last send.
  h->eventBits = ops.takeStationsFired(v->ml) & 0xffffu;
  // 11. A soldier's words carry his packed animation state instead of named states.
  if (soldier) {
    h->weaponBitsLow = uint16_t(v->infantryState & 0xffffu);
    h->weaponBitsHigh = uint16_t(v->infantryState >> 16);
    // The high word carries the soldier last offered ammunition.
    h->extraBits = uint32_t(fpFPSTakeResupplyTarget());
    if (h->extraBits != 0) h->flags |= VUPD_EXTRA;
  }
  // 10. Gun aims.
  if (soldier) {
    for (int j = 0; j < 2; ++j) {
      double a = 0, b = 0;
      ops.aim(v->ml, 0, j, &a, &b);
      putAim(v, h, j, j, aimByte(a), aimByte(b));
    }
  } else if (type) {
    for (int i = 0; i < VEH_MAX_POSITIONS; ++i) {
      if (crew != 0 && type->MultiCrew[i] != crew) continue;
      const int order = type->PositionOrder[i];
      if (order < 1 || order > VEH_MAX_GUNS) continue;
      double a = 0, b = 0;
      uint8_t first = 0, second = 0;
      switch (type->TurretType[i]) {
        case 1:
          ops.aim(v->ml, 1, i, &a, &b);
          first = aimByteKind1(a);
          second = aimByte(b);
          break;
        case 2:
          ops.aim(v->ml, 2, i, &a, &b);
          first = aimByte(a);
          second = aimByte(b);
          break;
        case 3:
          ops.aim(v->ml, 3, i, &a, &b);
          first = aimByte(a);
          second = aimByte(b);
          break;
        default:
          break;
      }
      putAim(v, h, i, order - 1, first, second);
    }
  }
  // 12. Riding.
  if (v->carrierId != 0) {
    h->flags |= VUPD_CARRIER;
    h->carrierHandle = uint32_t(v->carrierId);
    h->riderPosition = uint16_t(v->riderPosition);
    if (v->riderPosition == VEH_RIDER_STANDING) {
      h->flags |= VUPD_RIDER;
      for (int i = 0; i < 3; ++i) h->riderOffset[i] = int16_t(truncToInt(v->riderOffset[i] * 100.0));
      h->riderHeading = int8_t(truncToInt(v->riderHeading * 57.295780181884766 * 255.0 / 360.0));
    }
  }
  // 13. Aims, exit dialog, building, identity and stamps.
  if (h->turretMask) h->flags |= VUPD_TURRETS;
  h->exitRequest = uint32_t(vehIsExitDialogOpen());
  // The server hears of the exit control only while the player holds the exit dialog open.
  if (h->exitRequest) h->flags |= VUPD_EXIT;
  h->structureId = uint16_t(v->standingOn);
  if (type) h->spec = type->WeaponSpec;
  h->timeStamp = h->timeStampCopy = uint16_t(vehNow() & 0xffff);
  return true;
}

int vehPositionUpdateTick(void*) {
  const int32_t now = vehNow();
  if (gLastSend == 0) gLastSend = now;
  const int64_t d = int64_t(now) - (int64_t(gLastSend) + kSendGapMs);
  if (d > 10000000 || d <= -10000001) gLastSend = now;
  if (d <= 0) return 0;
  gLastSend = now;
  vehVehicle* v = nullptr;
  for (vehmainGetFirstVehicle(&v); v; v = v->next)
    if (v->ml && v->despawnTime == 0) break;
  if (!v) return 0;
  const VEH_PHYSICS_OPS& ops = vehPhysics();
  if (ops.crewPosition(v->ml) > 1) {
    v->sampleCount = 0;
  } else if (v->sampleCount > 0) {
    const double n = v->sampleCount;
    v->sampleCount = 0;
    for (int i = 0; i < 3; ++i) {
      v->velocity[i] = v->motionSums[i] / n;
      v->acceleration[i] = v->motionSums[3 + i] / n;
      v->angularRate[i] = v->motionSums[6 + i] / n;
    }
  }
  static VEHICLE_UPDATE_HEADER record;
  if (!vehFillOwnState(v, &record)) return 0;
  // The first three sends of a new physics model only count.
  if (ops.countSend(v->ml) < 3) return 0;
  static uint8_t buffer[VUPD_OWNSTATE_BYTES];
  std::memset(buffer, 0, sizeof buffer);
  const int bits = vupdEncodeOwnState(1, DorvBuffer(buffer), 0, &record);
  if (bits < 0) return 0;
  gSender(buffer, bits);
  // 16. The damage this vehicle's rounds did to terrain objects follows.
  vehSendObjectDamage(v);
  return 0;
}
