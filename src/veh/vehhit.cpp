// Hits: rounds fired on this client are recorded against the struck vehicle's damage zones and
// reported a quarter second later (at most 15 zones a report); a report about the player's own
// vehicle is applied to its physics model and kept, newest last.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/GameClient.h"
#include "app/core/localplayer.h"
#include "client/comm.h"
#include "client/poscodec.h"
#include "client/sto.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "veh/vehmodeldata.h"
#include "fp/fpsoldier.h"
#include "veh/crewservice.h"

namespace {

std::vector<VEHICLE_HIT> gStoredHits;
// The kept hits are bounded: a long life under fire keeps the newest 256.
constexpr size_t kMaxStoredHits = 256;
constexpr uint32_t kReportGapMs = 249;
constexpr int kMaxReportZones = 15;
constexpr int kLoggedReports = 32;

bool hasPendingZones(const vehVehicle* v) {
  for (int z = 1; z <= 127; ++z)
    if (v->zoneHitCount[z]) return true;
  return false;
}

// The 16-bit code of an accumulated energy.
uint16_t energyCode(float energy) {
  double e = energy;
  if (!(e > 0)) return 0;
  if (e > 4e12) return uint16_t(std::min(65535.0, std::trunc(std::pow(4e12, 0.3846153846153846))));
  return uint16_t(std::min(65535.0, std::trunc(std::pow(e, 0.38461539149284363))));
}

}  // namespace

double vehHitEnergyOfCode(uint16_t code) { return std::pow(double(code), 2.5999999046325684); }

uint16_t vehHitCodeOfEnergy(float energy) { return energyCode(energy); }

int vehRecordHit(vehVehicle* v, int zone, double energy, int key) {
  if (!v || !vehIsLiveVehicle(v) || !v->type) return 0;
  const vehVehicle* own = localPlayer().vehicle;
  const bool friendly = own && own != v && v->side == own->side;
  if (friendly && !(v->id < 0 && !(v->relations & VEH_REL_HULK) && v->crashed)) return 0;
  if (zone < 1 || zone > 128) return 0;
  v->hitPending = 1;
  const int i = zone - 1;
  v->zoneHit[zone] = v->type->ZoneHasComponent[i];
  if (v->ml || v->type->Type == VEH_TYPE_PERSON) v->zoneHit[zone] = 1;
  if (energy < v->type->ZoneMinEnergy[i]) {
    // A round that glanced off leaves less than the zone takes: a hit without energy. The first
    // of a run are logged.
    static int logged = 0;
    if (logged < kLoggedReports) {
      ++logged;
      std::printf("[vehhit] vehicle %d zone %d: %.1f J, under the zone's %.0f J, is a hit without energy\n",
                  int(v->id), zone, energy, double(v->type->ZoneMinEnergy[i]));
    }
    v->zoneHit[zone] = 0;
    energy = 0;
  }
  v->zoneEnergy[zone] += float(energy);
  if (key != v->zoneHitKey[zone] || key == 0) {
    ++v->zoneHitCount[zone];
    v->zoneHitKey[zone] = key;
  }
  if (v->hitFirstTime == 0) v->hitFirstTime = vehNow() != 0 ? vehNow() : 1;
  return 0;
}

int vehSendHitReport(vehVehicle* v) {
  VEHICLE_HIT hit;
  hit.value = vehNow();
  const vehVehicle* own = localPlayer().vehicle;
  hit.value2 = own ? uint32_t(own->id) : 0;
  hit.value3 = uint32_t(v->id);
  int n = 0;
  for (int z = 1; z <= 127 && n < kMaxReportZones; ++z) {
    if (!v->zoneHitCount[z]) continue;
    hit.part[n] = uint8_t(z | (v->zoneHit[z] ? 0x80 : 0));
    hit.amount[n] = energyCode(v->zoneEnergy[z]);
    hit.hits[n] = uint8_t(v->zoneHitCount[z] & 0xff);
    v->zoneHitCount[z] = 0;
    v->zoneEnergy[z] = 0;
    ++n;
  }
  hit.count = uint32_t(n);
  if (own && own->id == v->id && own->stoId == v->stoId && (!v->ml || vehPhysics().crewPosition(v->ml) == 0)) {
    vehProcessVehicleHit(hit);
  } else if (GameClient* client = GameClient::Instance()) {
    commSendVehicleHit(client->GetWorldConnection(), hit);
    // The first reports of a run name their zones, as sent: number (component zones with a c),
    // hits, energy code.
    static int logged = 0;
    if (logged < kLoggedReports) {
      char zones[16 * 24] = "";
      size_t at = 0;
      for (int i = 0; i < n && at < sizeof zones; ++i)
        at += size_t(std::snprintf(zones + at, sizeof zones - at, " %d%sx%d/%u", hit.part[i] & 0x7f,
                                   (hit.part[i] & 0x80) ? "c" : "", int(hit.hits[i]), unsigned(hit.amount[i])));
      std::printf("[vehhit] hit report on vehicle %d sent, zones%s%s\n", int(v->id), zones,
                  ++logged == kLoggedReports ? " (further reports are not logged)" : "");
    }
  }
  return 0;
}

int vehFlushHits(vehVehicle* v) {
  if (!v) return 0;
  const uint32_t now = uint32_t(vehNow());
  const uint32_t r = uint32_t(v->hitReportTime), f = uint32_t(v->hitFirstTime), c = uint32_t(v->hitCheckTime);
  const bool send = (c - r <= kReportGapMs && now - r > kReportGapMs && f != 0) || v->hitSendNow == 1 ||
                    (f != 0 && now - f > kReportGapMs);
  v->hitCheckTime = int32_t(now);
  if (!send) return 0;
  if (v->id < 0) {
    // A mirror reports its damage to its server-tracked object.
    auto* object = dynamic_cast<VehicleSTO*>(stoFind(uint32_t(-v->stoId)));
    if (object) {
      for (int z = 1; z <= 127; ++z) {
        if (!v->zoneHitCount[z]) continue;
        object->AddJoules(int64_t(std::llround(double(v->zoneEnergy[z]))));
        v->zoneHitCount[z] = 0;
        v->zoneEnergy[z] = 0;
      }
    }
  } else {
    vehSendHitReport(v);
  }
  v->hitSendNow = 0;
  v->hitReportTime = int32_t(now);
  if (hasPendingZones(v))
    v->hitSendNow = 1;
  else
    v->hitFirstTime = 0;
  return 0;
}

void vehProcessVehicleHit(const VEHICLE_HIT& hit) {
  vehVehicle* v = vehmainFindVehicle(int32_t(hit.value3));
  if (!v || !v->ml) return;
  const VEH_PHYSICS_OPS& ops = vehPhysics();
  for (int i = 0; i < VEHICLE_HIT::kSlots; ++i) {
    const int zone = hit.part[i] & 0x7f;
    if (zone > 127) continue;
    v->zoneHit[zone] = 1;
    ops.zoneDamage(v->ml, zone, vehHitEnergyOfCode(hit.amount[i]), hit.hits[i]);
  }
  ops.markHit(v->ml);
  int zones = 0;
  for (int i = 0; i < VEHICLE_HIT::kSlots; ++i) zones += hit.hits[i] != 0;
  std::printf("[vehhit] vehicle %d hit on %d zones\n", int(v->id), zones);
  if (gStoredHits.size() >= kMaxStoredHits) gStoredHits.erase(gStoredHits.begin());
  gStoredHits.push_back(hit);
  // Hits on the player's current vehicle sound at its struck hit boxes.
  if (v == localPlayer().vehicle && v->model && v->type) {
    for (int i = 0; i < VEHICLE_HIT::kSlots; ++i) {
      const int zone = hit.part[i] & 0x7f;
      if (zone < 1 || zone > VEH_MAX_ZONES || !hit.hits[i]) continue;
      OBJECT* box = nullptr;
      if (v->model->hitmap) obFindSubObject(&box, v->model->hitmap, v->type->ZoneNames[zone - 1]);
      crewService().addHitSounds(box ? box : v->model->root, hit.hits[i], float(vehHitEnergyOfCode(hit.amount[i])));
    }
  }
}

int vehReportComponentHit(const int hitZones[4]) {
  if (!hitZones) return 0;
  uint32_t shooter = 0;
  if (!vehFindComponentShooter(hitZones, &shooter)) return 0;
  if (GameClient* client = GameClient::Instance()) commSendHitAck(client->GetWorldConnection(), shooter);
  return 1;
}

int vehApplyHit(float damage, trnCDTerrainObject* object, vehVehicle* v, weapAmmo* round) {
  if (!object || object->objectIndex == 0) return 0;
  if (!v) v = localPlayer().vehicle;
  if (!v || !v->type) return 0;
  // Less than the object's threshold (its model's building value) does it no harm; the infantry's
  // repairs (negative amounts) always count.
  if (damage >= 0 && damage < float(object->buildingValue)) return 0;
  const bool infantry = v->type->Type == VEH_TYPE_PERSON;
  const uint32_t cls = object->objectId;
  // Objects of class 0x501xxxx (bridges) belong to no side; the others to their country's.
  const bool sideless = cls >= 0x5010000u && cls <= 0x501ffffu;
  // An infantryman's placed charge on a bridge does what the infantry's data says it does there.
  if (sideless && infantry && damage >= 0 && round && round->type && round->type->kind == 6) {
    float amount = damage;
    if (fpFPSGetBridgeRepairAmount(&amount)) damage = amount;
  }
  const uint32_t side = sideless ? 0 : vehSideOfCountry(uint32_t(object->country));
  // Some objects only infantry can damage: those of a strategic entry of kind 7, and (of another
  // side) those of class 0x702xxxx.
  if (!infantry) {
    const StratDB::StratObject* so = trnCDTerrainObject::StratObj(object);
    if (so && so->StratType() == 7) return 0;
    if ((cls >> 16) == 0x702u) return 0;
  } else if ((cls >> 16) == 0x702u && !sideless && side == v->side) {
    return 0;
  }
  // The same object (cell and index) sums; a seventeenth object before a send is dropped.
  int i = 0;
  for (; i < v->damagedCount; ++i)
    if (v->damagedCellX[i] == object->cellX && v->damagedCellY[i] == object->cellY &&
        v->damagedObject[i] == object->objectIndex)
      break;
  if (i == v->damagedCount) {
    if (v->damagedCount >= VEH_MAX_DAMAGED_OBJECTS) return 0;
    v->damagedCellX[i] = object->cellX;
    v->damagedCellY[i] = object->cellY;
    v->damagedObject[i] = object->objectIndex;
    v->objectDamage[i] = 0;
    ++v->damagedCount;
    std::printf("[vehApplyHit] vehicle %d damages object %d of cell %d %d\n", int(v->id), int(object->objectIndex),
                int(object->cellX), int(object->cellY));
  }
  v->objectDamage[i] += damage;
  return 0;
}

int vehSendObjectDamage(vehVehicle* v) {
  if (!v || v->damagedCount == 0) return 0;
  VUPD_STRAT_HITS hits;
  hits.count = uint8_t(v->damagedCount);
  for (int i = 0; i < v->damagedCount; ++i) {
    VUPD_STRAT_HIT& h = hits.hits[i];
    h.scx16 = int16_t(v->damagedCellX[i] * 16);
    h.scy16 = int16_t(v->damagedCellY[i] * 16);
    h.id = uint16_t(v->damagedObject[i]);
    double d = std::trunc(double(v->objectDamage[i]));
    if (d > 2100000000.0) d = 2100000000.0;
    if (d < -2100000000.0) d = -2100000000.0;
    h.amount = int32_t(d);
  }
  v->damagedCount = 0;
  std::memset(v->objectDamage, 0, sizeof v->objectDamage);
  if (GameClient* client = GameClient::Instance()) commSendStratHits(client->GetWorldConnection(), hits);
  return 1;
}

int vehFindComponentShooter(const int zones[4], uint32_t* shooter) {
  for (auto it = gStoredHits.rbegin(); it != gStoredHits.rend(); ++it)
    for (int i = 0; i < VEHICLE_HIT::kSlots; ++i)
      for (int k = 0; k < 4; ++k)
        if (zones[k] != 0 && (it->part[i] & 0x7f) == zones[k]) {
          if (shooter) *shooter = it->value2;
          return 1;
        }
  return 0;
}

size_t vehStoredHitCount() { return gStoredHits.size(); }

const VEHICLE_HIT* vehStoredHit(size_t index) { return index < gStoredHits.size() ? &gStoredHits[index] : nullptr; }

void vehClearStoredHits() { gStoredHits.clear(); }

int vehtypeFindDamageZone(int* zone, const char* name, int typeIndex) {
  const vehType* t = typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(typeIndex)) : nullptr;
  if (!zone || !t || !name || !name[0]) return 0;
  *zone = 0;
  for (int i = 0; i < VEH_MAX_ZONES; ++i)
    if (std::strncmp(t->ZoneNames[i], name, sizeof t->ZoneNames[i]) == 0) {
      *zone = i + 1;
      break;
    }
  return 0;
}

int vehGetZoneValue(double* out, const vehVehicle* v, int zone) {
  if (!out) return 0;
  *out = 0;
  if (!v || !v->type) return 0;
  if (vehIsHulkShown(v)) {
    *out = 1e6;
  } else if (zone >= 1 && zone <= v->type->ZoneCount && zone <= VEH_MAX_ZONES) {
    *out = v->type->ZoneArmor[zone - 1];
  }
  return 0;
}
