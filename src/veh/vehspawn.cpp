// The player's vehicle as a mobile spawn point: the deploy and undeploy requests, the server's
// notices, the deployability rules with their message codes, the recheck while deployed, and the
// ammunition request.
#include "veh/vehspawn.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "app/core/chatsink.h"
#include "client/GameClient.h"
#include "client/classdata.h"
#include "client/comm.h"
#include "client/netmsg.h"
#include "client/strtservice.h"
#include "dorv/dorv.h"
#include "ml/ml.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "weap/weap.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "veh/vehmodeldata.h"
#include "veh/crewservice.h"
#include "app/core/localplayer.h"

namespace {

// Holds the answer of the latest vehCanDeployMobileSpawn call, which clears it on entry and sets
// it only after the last test passes. The frame step compares it with a fresh answer, so that 504
// and 505 appear on a change and not every frame.
bool gCanDeployHere = false;
std::string gLastKey;
std::wstring gLastText;
// Also set when a deployment is confirmed, so the first recheck comes a full interval after the
// confirmation.
int32_t gLastRecheck = 0;

void sendOnChat(const Waypoint& request) {
  GameClient* client = GameClient::Instance();
  if (!client) return;
  dorv_network_msg<Waypoint> message(request, 1, 0, ACTION_RECORD);
  message.send(client->GetChatConnection());
}
// Replaceable through vehSetAmmoRequestSender, where null brings this default back.
// vehResetMobileSpawn leaves it as it is.
VehAmmoRequestSender gAmmoSender = sendOnChat;

void sendToHost(STRT_VEHICLE_REPORT& report) {
  if (GameClient* client = GameClient::Instance()) strtSendVehicleReport(client->GetWorldConnection(), report);
}
VehContactSender gContactSender = sendToHost;
// Zero in either scan time means that no scan has run yet, and the next call then scans without
// waiting for the gap.
int32_t gLastContactScan = 0;
int32_t gLastSpawnScan = 0;
// Emptied at the start of the recording step of each contact scan and filled again when a facility
// is picked, so it never outlives a scan that found nothing.
sdm_lookup_id gNearestEnemyFacility{};
// Where the terrain holds that facility's record (cell and index); index -1: no record.
int gNearestEnemyCell[2] = {0, 0};
int gNearestEnemyIndex = -1;
std::map<uint64_t, int32_t> gReportedAt;  // seconds of game time, by facility key
// Kept in 64 bits so that adding the gap to a large clock value does not overflow.
int64_t gNextAmmoRequest = 0;

constexpr int kConfirmWaitMs = 5000;
// The comparison is a strict "greater than", so 60000 ms is the first age at which a deployed
// vehicle may be undeployed by the toggle. kRecheckMs works the same way: 5500 ms is the first age
// that passes.
constexpr int kDeployedMinimumMs = 59999;
constexpr int kRecheckMs = 5499;
constexpr int kAmmoRequestGapMs = 30000;
constexpr int kContactScanMs = 5431;
// This floor holds at either speed: a fast vehicle scans again from 1234 ms, a slow one from 3000
// ms.
constexpr int kSpawnScanMinMs = 1233;
constexpr int kSpawnScanMs = 3000;
constexpr int kSpawnScanFastMs = 1000;
// The side of a supercell. A world coordinate is the cell's index times this plus the offset
// inside the cell.
constexpr double kCellMetres = 12800.0;
constexpr int kContactRepeatSeconds = 60;
// The square of 400 m. Distances are compared squared here, which spares a square root per object.
constexpr double kContactRangeSq = 160000.0;

// A localised line in the chat, remembered as the last one shown.
void showKey(const char* key, bool alert, const wchar_t* text = nullptr) {
  // Kept for vehLastSpawnMessage; a null text is stored as an empty one, so the text of an earlier
  // message does not linger.
  gLastKey = key;
  gLastText = text ? text : L"";
  chatKeyLine(alert ? 0xff0000ffu : CHAT_WHITE, key, text);
}

// A message of the "mspawn" table; an alert unless it reports success or a change of place.
void showMessage(int code, const wchar_t* text = nullptr) {
  char key[32];
  // Code 23 gives "loc.mspawn.23". The longest int still fits the 32 characters with room to
  // spare.
  std::snprintf(key, sizeof key, "loc.%s.%d", "mspawn", code);
  showKey(key, code != 1 && code != 19 && code != 504 && code != 505, text);
}

// Action 2 asks for a deployment at the point, 1 repeats the point while deployed, and 0 undeploys
// with a zero point. The coordinates are narrowed to float for the record, and without a client
// nothing is sent.
void sendMobileSpawn(uint8_t action, const double point[3]) {
  CommMobileSpawn record;
  record.action = action;
  record.x = float(point[0]);
  record.y = float(point[1]);
  record.z = float(point[2]);
  if (GameClient* client = GameClient::Instance()) commSendMobileSpawn(record, client->GetWorldConnection());
}

// The index of a named state of the vehicle's type, or -1.
int stateIndex(const vehVehicle* v, const char* name) { return vehtypeFindStateIndex(v ? v->type : nullptr, name); }

// Writes the state word itself instead of calling vehSetState, so the crew-position rule there
// cannot keep the door open. A type without such a state is left untouched.
void closeBombBayDoor(vehVehicle* v) {
  const int door = stateIndex(v, "bombbaydoor");
  if (door >= 0) v->states[door] = 0;
}

// The model's mobile-spawn deploy object ("deploy"), or null.
OBJECT* deployObject(const vehVehicle* v) {
  // Starts as null so that a search which writes nothing yields null.
  OBJECT* found = nullptr;
  if (!v || !v->model || !v->model->root) return nullptr;
  obFindSubObject(&found, v->model->root, "deploy");
  return found;
}

// The world position of the model's deploy object: its offset in the model turned by the
// vehicle's heading (clockwise from north) and added to the physics position; false without the
// object.
bool deployPoint(const vehVehicle* v, double out[3]) {
  const OBJECT* object = deployObject(v);
  if (!object || !v->ml) return false;
  VEH_PHYS_MOTION m{};
  vehPhysics().getMotion(v->ml, &m);
  double sent[3];
  vehSentAttitude(m.attitude, sent);
  // With a heading of 90 degrees, an object 10 m ahead in the model (x 0, y 10) gives an offset of
  // 10 m east and 0 m north.
  const double h = sent[2], c = std::cos(h), s = std::sin(h);
  const double x = object->centre[0], y = object->centre[1];
  out[0] = m.position[0] + x * c + y * s;
  out[1] = m.position[1] - x * s + y * c;
  // The model's z runs downward while the position's z is an altitude, hence the subtraction: a
  // centre z of -2 lies 2 m above the vehicle's position.
  out[2] = m.position[2] - object->centre[2];
  return true;
}

// A facility near the player as the despawn status and the deploy check weigh it.
struct Facility {
  const StratDB::StratObject* object;
  double x, y;  // world position in the plane
  double distanceSq;
};

// The strategic facilities of the 3 x 3 supercells around a world position, with their distances.
std::vector<Facility> nearbyFacilities(double x, double y) {
  std::vector<Facility> out;
  // Rounded down and not cut toward zero: x = -100 belongs to cell -1, while a plain cast would
  // put it in cell 0 and shift the whole search square.
  const int cx = int(std::floor(x / 12800.0)), cy = int(std::floor(y / 12800.0));
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      std::vector<StratDB::StratObject*> list;
      StratDB::GetSupercellFacilities(list, cx + dx, cy + dy);
      for (const StratDB::StratObject* o : list) {
        if (!o) continue;
        const double fx = o->SupercellX() * 12800.0 + o->PosX(), fy = o->SupercellY() * 12800.0 + o->PosY();
        // The distance ignores height. The entry borrows the database's object pointer and does
        // not own it.
        out.push_back({o, fx, fy, (fx - x) * (fx - x) + (fy - y) * (fy - y)});
      }
    }
  return out;
}

// The facility test of the deploy check: 23 a disabled sub-kind 7 object, 10 beyond 1350 m, 11
// an enemy one within 400 m, else 1.
int facilityTest(const StratDB::StratObject* o, int side, double distanceSq) {
  if (o->SubType() == 7 && !(o->stratFlags & 1u)) return 23;
  if (distanceSq > 1822500.0) return 10;
  if (o->Side() == side || distanceSq > 160000.0) return 1;
  return 11;
}

// Whether the vehicle may ask for ammunition: a ground vehicle the player drives.
bool vehAmmoRequestsAllowed(const vehVehicle* v) { return v && v->ml && v->type && v->type->Type == VEH_TYPE_GROUND; }

// Reads the physics model without a test, so callers must have checked v and v->ml first. The
// result is in squared metres per second.
double speedSquared(const vehVehicle* v) {
  VEH_PHYS_MOTION m{};
  vehPhysics().getMotion(v->ml, &m);
  return m.velocity[0] * m.velocity[0] + m.velocity[1] * m.velocity[1] + m.velocity[2] * m.velocity[2];
}

}  // namespace

// The ground under a world position (x, y, altitude): true with its point when terrain is there.
namespace {

// Works relative to the world origin, since the terrain takes floats, and turns the result back to
// world axes. When no ground is found, out stays unwritten.
bool terrainGround(const double position[3], double out[3]) {
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  const double ox = o ? o->x : 0, oy = o ? o->y : 0, oz = o ? o->z : 0;
  // Render axes: x and y from the world origin, z downward from it.
  const float at[3] = {float(position[0] - ox), float(position[1] - oy), float(oz - position[2])};
  float hit[3] = {0, 0, 0};
  int triangle = 0;
  if (!trnGetGroundPoint(hit, &triangle, at)) return false;
  out[0] = hit[0] + ox;
  out[1] = hit[1] + oy;
  out[2] = oz - hit[2];
  return true;
}

// The probe behind vehGroundHeight; vehSetGroundProbe swaps it, and null restores the terrain
// look-up.
VehGroundProbe gGroundProbe = terrainGround;

}  // namespace

bool vehGroundHeight(const double position[3], double out[3]) { return gGroundProbe(position, out); }

// Unlike vehGroundHeight, this drop also stops on objects standing on the terrain, and it does not
// go through the replaceable probe. On a miss neither out nor onObject is written.
bool vehObjectGroundHeight(const double position[3], double out[3], bool* onObject) {
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  const double ox = o ? o->x : 0, oy = o ? o->y : 0, oz = o ? o->z : 0;
  float at[3] = {float(position[0] - ox), float(position[1] - oy), float(oz - position[2])};
  // The render z grows downward, so adding 10000 ends the ray 10 km below the start.
  const float end[3] = {at[0], at[1], at[2] + 10000.0f};
  // Every terrain object along the drop (not only the player's neighbourhood), vehicles left out.
  trnCDTerrainObject* record = nullptr;
  // The cast moves the start point to the hit, which is why at is not const and is read back below
  // as the result.
  if (!trncdRayCast(at, end, nullptr, nullptr, nullptr, nullptr, &record, 1, 1, 0)) return false;
  if (onObject) *onObject = record != nullptr;
  out[0] = at[0] + ox;
  out[1] = at[1] + oy;
  out[2] = oz - at[2];
  return true;
}

void vehSetGroundProbe(VehGroundProbe probe) { gGroundProbe = probe ? probe : terrainGround; }

// The return value doubles as the number of the "mspawn" message: 1 means allowed, anything else
// is the reason of the first test that failed. The order of the tests therefore decides what the
// player is told. With viewOnly a ground vehicle's speed is not tested, so the place can be judged
// while driving.
int vehCanDeployMobileSpawn(vehVehicle* v, bool viewOnly) {
  gCanDeployHere = false;
  if (!v || !v->ml) return 2;
  double point[3];
  if (!v->model || !deployPoint(v, point)) return 3;
  if (localPlayer().deathView || vehIsHulkShown(v)) return 25;
  if (crewService().crewIncapacitated()) return 7;
  const int category = v->type ? v->type->Type : 0;
  if (category == VEH_TYPE_GROUND) {
    // A carried ground vehicle is refused only from the deck rider position upward; lower rider
    // positions go on to the speed test.
    if (v->carrierId != 0 && v->riderPosition >= VEH_RIDER_DECK) return 16;
    // The limit is 1 m/s, squared.
    if (!viewOnly && speedSquared(v) >= 1.0) return 16;
  } else if (category == VEH_TYPE_AIR && speedSquared(v) < 10.0) {
    // An aircraft is refused for being too slow, not too fast: below the root of 10, about 3.2
    // m/s. Categories other than ground and air have no speed rule.
    return 17;
  }
  GameClient* client = GameClient::Instance();
  if (!client) return 10;
  sdm_lookup_id target = client->GetClassData()->currentMission.target;
  const StratDB::StratObject* t = StratDB::Find(&target);
  if (!t) return 10;
  VEH_PHYS_MOTION m{};
  vehPhysics().getMotion(v->ml, &m);
  auto distanceSq = [&](const StratDB::StratObject* o) {
    const double fx = o->SupercellX() * 12800.0 + o->PosX(), fy = o->SupercellY() * 12800.0 + o->PosY();
    return (fx - m.position[0]) * (fx - m.position[0]) + (fy - m.position[1]) * (fy - m.position[1]);
  };
  const int side = int(v->side);
  // Stays for a mission target of a kind that neither branch below handles, including type 1 with
  // sub-kind 5.
  int result = 24;
  if (t->StratType() == 2) {
    // A target of type 2 is judged itself; one of type 1 is judged through the facilities linked
    // to it.
    result = facilityTest(t, side, distanceSq(t));
  } else if (t->StratType() == 1 && t->SubType() != 5) {
    // The answer when no linked facility passes, also when there are no links at all. A 23 from a
    // linked facility does not replace it.
    result = 10;
    for (const StratDB::StratObject* f : StratDB::GetLinked(t)) {
      if (!f) continue;
      const int r = facilityTest(f, side, distanceSq(f));
      // One enemy facility too close overrules facilities that passed before it, so the loop stops
      // there: results of 10, 1, 11 give 11, while 23, 1, 10 give 1.
      if (r == 11) {
        result = 11;
        break;
      }
      if (r == 1) result = 1;
    }
  }
  if (result != 1) return result;
  // 5. The nearest enemy facility of the contact scan must not lie within 400 m of the vehicle.
  if (vehRecordedEnemyFacilityNear(side, m.position[0], m.position[1])) return 11;
  gCanDeployHere = true;
  return 1;
}

// The interface's questions about the player's own vehicle (the local player's record).
bool vehIsDeployedMobileSpawn() {
  // Asks for a ground vehicle as well as the state, which vehIsMobileSpawnDeployed further down
  // does not.
  const vehVehicle* v = localPlayer().vehicle;
  return v && v->type && v->type->Type == VEH_TYPE_GROUND && v->mobileSpawnState == VEH_MSPAWN_DEPLOYED;
}

int vehIsMobileSpawnReady() {
  const vehVehicle* v = localPlayer().vehicle;
  if (!vehIsDeployedMobileSpawn()) return 0;
  // A deployed vehicle counts as ready while it is carried, or while its door state is not zero. A
  // type without the door state gets -1 here, which must not be used as an index.
  const int door = stateIndex(v, "bombbaydoor");
  return v->carrierId != 0 || (door >= 0 && v->states[door] != 0) ? 1 : 0;
}

void vehUndeployMobileSpawn() {
  vehVehicle* v = localPlayer().vehicle;
  if (!v) return;
  // Crew positions above 1 may not undeploy. A vehicle without a physics model passes this test.
  if (v->ml && vehPhysics().crewPosition(v->ml) > 1) return;
  const double zero[3] = {0, 0, 0};
  sendMobileSpawn(0, zero);
  // Set after the request goes out and kept until a notice arrives: vehProcessMobileSpawnUpdate
  // then moves it to undeployed.
  v->mobileSpawnState = VEH_MSPAWN_UNDEPLOYING;
  closeBombBayDoor(v);
}

// The spawn place has to be handed over before the vehicle is requested. False means that the type
// is unknown, and in that case neither step is done.
bool vehPlaceFromSpawn(const CrewPosition& spawn) {
  vehType* type = vehTypeGetBySpec(spawn.spawn.spec);
  if (type == nullptr) return false;
  if (spawn.explicitPosition != 0)
    mlSetSpawnPosition(spawn.explicitPosition, spawn.position[0], spawn.position[1], spawn.position[2]);
  else
    mlSetSpawnObject(spawn.spawn.key.x >> 4, spawn.spawn.key.y >> 4, spawn.spawn.key.id, 1);
  vehcommRequestVehicle(vehTypeRequestWord(type), &spawn.spawn);
  return true;
}

// Takes the server's notices and also the failed local checks of this file, which share the
// message codes. Code 1 means deployed and any other code ends as undeployed with the door closed.
void vehProcessMobileSpawnUpdate(uint8_t code) {
  showMessage(code);
  vehVehicle* v = localPlayer().vehicle;
  if (!v) return;
  if (code == 1) {
    v->mobileSpawnState = VEH_MSPAWN_DEPLOYED;
    // The server's consent is checked against the local rules once more. If they fail, the call
    // below repeats this function with the failing code, which is never 1, so it goes one level
    // deep. The undeploy request comes after it, leaving the vehicle in the undeploying state.
    const int check = vehCanDeployMobileSpawn(v, false);
    if (check == 1) {
      // Starts both clocks: the minimum time deployed and the wait for the first recheck.
      v->deployTime = gLastRecheck = vehNow();
    } else if (v->mobileSpawnState == VEH_MSPAWN_DEPLOYED) {
      vehProcessMobileSpawnUpdate(uint8_t(check));
      vehUndeployMobileSpawn();
    }
    return;
  }
  closeBombBayDoor(v);
  v->mobileSpawnState = VEH_MSPAWN_UNDEPLOYED;
}

// Returns 0 only when a deploy request was sent; a refusal, a wait or an undeployment gives -1.
int vehToggleMobileSpawn() {
  vehVehicle* v = localPlayer().vehicle;
  if (!v) return -1;
  const int32_t now = vehNow();
  switch (v->mobileSpawnState) {
    case VEH_MSPAWN_DEPLOYING:
      // Until the wait is over a second press only shows 502; after it, the press gives up the
      // unanswered request.
      if (now - v->deployRequestTime > kConfirmWaitMs)
        vehUndeployMobileSpawn();
      else
        showMessage(502);
      return -1;
    case VEH_MSPAWN_DEPLOYED:
      if (now - v->deployTime > kDeployedMinimumMs) {
        vehUndeployMobileSpawn();
      } else {
        wchar_t seconds[16];
        // The whole seconds left: after 12500 ms it shows 60 - 12 = 48. In the last moment, at
        // 59999 ms, it still shows 1 and never 0.
        std::swprintf(seconds, 16, L"%d", 60 - (now - v->deployTime) / 1000);
        showMessage(503, seconds);
      }
      return -1;
    case VEH_MSPAWN_NONE:
    case VEH_MSPAWN_UNDEPLOYED:
    case VEH_MSPAWN_UNDEPLOYING:
      // Shown before the check, so a refusal's message follows this one.
      showMessage(501);
      break;
    default:
      break;
  }
  const int check = vehCanDeployMobileSpawn(v, false);
  if (check != 1) {
    // A refusal takes the path of a server notice, which shows the reason, closes the door and
    // sets the undeployed state.
    vehProcessMobileSpawnUpdate(uint8_t(check));
    return -1;
  }
  double point[3];
  // The check has found this point already but does not hand it out, so it is worked out again.
  if (!deployPoint(v, point)) return -1;
  sendMobileSpawn(2, point);
  v->mobileSpawnState = VEH_MSPAWN_DEPLOYING;
  v->deployRequestTime = now;
  return 0;
}

void vehMobileSpawnFrame() {
  vehVehicle* v = localPlayer().vehicle;
  if (!v || !v->ml) return;
  const int crew = vehPhysics().crewPosition(v->ml);
  // The first two crew positions alone run the timeouts and rechecks, so other crew members do not
  // send requests for the same vehicle.
  if (crew != 0 && crew != 1) return;
  const int32_t now = vehNow();
  if (v->mobileSpawnState == VEH_MSPAWN_DEPLOYING && now - v->deployRequestTime > kConfirmWaitMs) {
    // The order matters: this sets the undeployed state, and the undeploy call then replaces it
    // with undeploying and tells the server.
    vehProcessMobileSpawnUpdate(20);
    vehUndeployMobileSpawn();
    return;
  }
  if (v->mobileSpawnState == VEH_MSPAWN_DEPLOYED) {
    if (now - gLastRecheck > kRecheckMs) {
      gLastRecheck = now;
      const int check = vehCanDeployMobileSpawn(v, false);
      double point[3];
      if (check != 1) {
        vehProcessMobileSpawnUpdate(uint8_t(check));
        vehUndeployMobileSpawn();
      } else if (deployPoint(v, point)) {
        // Each recheck that passes sends the point again, which keeps the server's position
        // current.
        sendMobileSpawn(1, point);
      }
    }
    return;
  }
  // No hints while a request is under way: the deploying, deployed and undeploying states do not
  // reach the check.
  if (v->model && (v->mobileSpawnState == VEH_MSPAWN_NONE || v->mobileSpawnState == VEH_MSPAWN_UNDEPLOYED)) {
    // Must be read first, because the check overwrites the flag.
    const bool before = gCanDeployHere;
    const bool now1 = vehCanDeployMobileSpawn(v, true) == 1;
    if (now1 != before) showMessage(now1 ? 504 : 505);
  }
}

// Works from the list alone. It returns 2 without a vehicle type, 3 when no friendly facility is
// near, 4 when the vehicle may not despawn yet and 1 when it may. The match can be set with 4 too,
// for example for an aircraft near its facility that has not landed.
int vehDespawnStatusAt(const vehVehicle* v, const VEH_DESPAWN_FACILITY* list, int count, bool landed, int* match) {
  if (match) *match = -1;
  if (!v || !v->type) return 2;
  const int category = v->type->Type;
  const WEAPON_SPEC spec = v->type->WeaponSpec;
  const bool infantry = category == VEH_TYPE_PERSON, ground = category == VEH_TYPE_GROUND;
  const bool air = category == VEH_TYPE_AIR, sea = category == VEH_TYPE_SEA;
  int nearest = -1, best = -1, nearestLoc = -1;
  bool friendlyNear = false, served = false;
  for (int i = 0; i < count; ++i) {
    const VEH_DESPAWN_FACILITY& f = list[i];
    if (f.subKind != 4 && (f.subKind < 7 || f.subKind > 10)) continue;
    // The nearest facility is tracked before the side test, since an enemy one matters for status
    // 3 below; the rest of the loop sees friendly ones alone.
    if (nearest < 0 || f.distanceSq < list[nearest].distanceSq) nearest = i;
    if (f.side != int(v->side)) continue;
    bool isNear = false, isServed = false, isMatch = false;
    const double d = f.distanceSq;
    switch (f.subKind) {
      case 4:
        if (d <= 250000.0 && spec.wCategory == 2 && (spec.wClass == 6 || spec.wClass == 7))
          isNear = isServed = isMatch = true;
        // Noted for every vehicle, though only a soldier uses it after the loop.
        if (d <= 250000.0 && (nearestLoc < 0 || d < list[nearestLoc].distanceSq)) nearestLoc = i;
        break;
      case 7:
      case 9:
        isNear = d <= 250000.0;
        isServed = isMatch = isNear && (ground || infantry);
        break;
      case 8:
        // The reach grows with the sub-kind: 500 m for 4, 7 and 9, 1000 m here and 5000 m for 10.
        isNear = d <= 1000000.0;
        isServed = isNear && (infantry || air);
        isMatch = isNear && (air || (spec.wCategory == 4 && spec.wClass == 14));
        break;
      case 10:
        isNear = d <= 25000000.0;
        isServed = isNear && (infantry || sea);
        isMatch = isNear && sea;
        break;
      default:
        break;
    }
    friendlyNear = friendlyNear || isNear;
    if (isMatch && (best < 0 || d < list[best].distanceSq)) {
      best = i;
      // Taken from the same facility as best, so being served at one facility never counts for
      // another.
      served = isServed;
    }
  }
  // A nearest facility that is friendly but out of reach passes both tests and normally ends as 4.
  // This also lets a soldier through who is near a sub-kind 4 facility, which is not counted as
  // near for him in the loop.
  if (!friendlyNear && nearest >= 0 && list[nearest].side != int(v->side)) return 3;
  if (!friendlyNear && nearest < 0) return 3;
  // A soldier far from his match walks into the nearer friendly sub-kind 4 facility.
  if (infantry && nearestLoc >= 0 && (best < 0 || list[best].distanceSq > 2500.0) &&
      (best < 0 || list[nearestLoc].distanceSq < list[best].distanceSq)) {
    // Far means more than 50 m (2500 squared). With a match at 100 m and a sub-kind 4 facility at
    // 40 m, the latter is taken; with the match at 45 m, the match stays.
    best = nearestLoc;
    served = true;
  }
  if (match) *match = best;
  return landed && served && best >= 0 ? 1 : 4;
}

int vehGetDespawnStatus(sdm_lookup_id* facility) {
  if (facility) *facility = sdm_lookup_id{};
  const vehVehicle* v = localPlayer().vehicle;
  if (!v || !v->ml || !v->type || crewService().crewIncapacitated()) return 2;
  VEH_PHYS_MOTION m{};
  vehPhysics().getMotion(v->ml, &m);
  std::vector<VEH_DESPAWN_FACILITY> list;
  const std::vector<Facility> near = nearbyFacilities(m.position[0], m.position[1]);
  // One entry per facility in the same order, so the match index serves both lists. Leaving an
  // entry out here would return the wrong facility.
  for (const Facility& f : near) list.push_back({f.object->SubType(), f.object->Side(), f.distanceSq});
  // Landed: an aircraft below 25 m above the ground and slower than 25 m/s (or with no ground
  // found under it); a soldier riding an aircraft is not; everything else is.
  bool landed = true;
  if (v->type->Type == VEH_TYPE_AIR) {
    double ground[3] = {0, 0, 0};
    const double speed = std::sqrt(m.velocity[0] * m.velocity[0] + m.velocity[1] * m.velocity[1] +
                                   m.velocity[2] * m.velocity[2]);
    // If no ground is found, landed keeps its initial true.
    if (vehGroundHeight(m.position, ground)) landed = m.position[2] - ground[2] < 25.0 && speed < 25.0;
  } else if (v->type->Type == VEH_TYPE_PERSON && v->carrierId != 0) {
    landed = vehGetVehicleCategory(v->carrierId) != VEH_TYPE_AIR;
  }
  int match = -1;
  const int status = vehDespawnStatusAt(v, list.data(), int(list.size()), landed, &match);
  // The caller gets a facility only with status 1; otherwise the key stays empty.
  if (status == 1 && facility && match >= 0) *facility = near[size_t(match)].object->FullObjID();
  return status;
}

// Refused requests start the waiting time as well; the one exit that leaves it alone is the answer
// that it is too soon. The return value is 0 in each case.
int vehRequestAmmo() {
  const int64_t now = vehNow();
  if (now < gNextAmmoRequest) {
    showKey("request.ammo.toosoon", false);
    return 0;
  }
  const vehVehicle* v = localPlayer().vehicle;
  const int category = v && v->type ? v->type->Type : 0;
  if (category != VEH_TYPE_GROUND && category != VEH_TYPE_PERSON) {
    showKey("request.ammo.onlyground", false);
  } else if (category == VEH_TYPE_PERSON || vehAmmoRequestsAllowed(v)) {
    // The request is a waypoint of kind 12 from the player to himself on the chat connection.
    GameClient* client = GameClient::Instance();
    const uint64_t self = client ? client->GetClassData()->personas.handle : 0;
    const Waypoint request(0, self, self, 12, 0, int32_t(v->position[0]), int32_t(v->position[1]), 0, "");
    gAmmoSender(request);
    showKey("request.ammo.ok", false);
  } else {
    showKey("request.ammo.na", false);
  }
  gNextAmmoRequest = now + kAmmoRequestGapMs;
  return 0;
}

// These four accept null and answer 0 for it. They look at the state alone, whatever the vehicle's
// type.
int vehIsMobileSpawnDeployed(vehVehicle* v) { return v && v->mobileSpawnState == VEH_MSPAWN_DEPLOYED; }
int vehIsMobileSpawnUndeployed(vehVehicle* v) { return v && v->mobileSpawnState == VEH_MSPAWN_UNDEPLOYED; }
int vehIsMobileSpawnDeploying(vehVehicle* v) { return v && v->mobileSpawnState == VEH_MSPAWN_DEPLOYING; }
int vehIsMobileSpawnUndeploying(vehVehicle* v) { return v && v->mobileSpawnState == VEH_MSPAWN_UNDEPLOYING; }

// Returns how much was resupplied: for a soldier the number of weapons that took something, for a
// vehicle what its physics model reports, or 0 without one.
int vehResupplyWeapons(vehVehicle* v) {
  if (!v || !v->type) return 0;
  // A soldier's weapons are his loadout's; a vehicle's guns are its physics model's mounts.
  if (v->type->Type != VEH_TYPE_PERSON) {
    const float fraction = v->type->Type == VEH_TYPE_AIR ? 1.0f : 0.0f;
    return v->ml ? vehPhysics().resupplyMounts(v->ml, fraction) : 0;
  }
  int took = 0;
  for (auto& station : v->weapons)
    for (weapWeapon& w : station) {
      if (!w.type) continue;
      if (weapResupplyWeapon(&w, 0.0f, 0) > 0) ++took;
    }
  return took;
}

// For a soldier, a single round loaded or in reserve in one of a weapon's four slots is enough.
int vehHasAmmunition(vehVehicle* v) {
  if (!v || !v->type) return 0;
  if (v->type->Type != VEH_TYPE_PERSON) return v->ml ? vehPhysics().mountsHaveAmmunition(v->ml) : 0;
  for (auto& station : v->weapons)
    for (const weapWeapon& w : station) {
      if (!w.type) continue;
      for (int s = 0; s < 4; ++s)
        if (w.roundsLoaded[s] != 0 || w.roundsReserve[s] != 0) return 1;
    }
  return 0;
}

// The returned pointer belongs to the stored key and is good only until the next message or reset
// changes it.
const char* vehLastSpawnMessage(std::wstring* text) {
  if (text) *text = gLastText;
  return gLastKey.c_str();
}

void vehSetAmmoRequestSender(VehAmmoRequestSender sender) { gAmmoSender = sender ? sender : sendOnChat; }

// After this, the next frame check that passes announces 504 again.
void vehClearCanDeploy() { gCanDeployHere = false; }

// Zero means not reported, and vehPickContact uses it as a filter: sub-kinds 2 and 3 count for
// aircraft alone, 1 and 5 for any vehicle.
int vehFacilityReportKind(int subKind, int category) {
  const bool air = category == VEH_TYPE_AIR;
  switch (subKind) {
    case 1: return 4;
    case 2: return air ? 2 : 0;
    case 3: return air ? 8 : 0;
    case 5: return 9;
    default: return 0;
  }
}

// Returns the index of the nearest candidate that is standing, reportable, hostile and within
// range, or -1. Of two at the same distance the earlier one stays.
int vehPickContact(const VEH_CONTACT_CANDIDATE* list, int count, int side, int category, double rangeSq) {
  int best = -1;
  for (int i = 0; list && i < count; ++i) {
    const VEH_CONTACT_CANDIDATE& c = list[i];
    if (c.destroyed || vehFacilityReportKind(c.subKind, category) == 0) continue;
    if (c.country < 1 || c.country > 9 || c.side == side) continue;
    if (c.distanceSq > rangeSq) continue;
    if (best < 0 || c.distanceSq < list[best].distanceSq) best = i;
  }
  return best;
}

void vehSetContactSender(VehContactSender sender) { gContactSender = sender ? sender : sendToHost; }

sdm_lookup_id vehNearestEnemyFacility() { return gNearestEnemyFacility; }

bool vehRecordedEnemyFacilityNear(int side, double x, double y) {
  if (gNearestEnemyIndex < 0) return false;
  // The record is a few seconds old: the building may have gone with its cell, or been destroyed,
  // and its side may have changed hands since.
  const trnCDTerrainObject* r = trncdFindRecordById(gNearestEnemyCell[0], gNearestEnemyCell[1], gNearestEnemyIndex);
  // The index may by now lead to another object, so its id is compared with the recorded one
  // before the record is believed.
  if (!r || !r->active || uint16_t(r->objectId & 0xffff) != gNearestEnemyFacility.id || r->damageState == 255)
    return false;
  const StratDB::StratObject* o = StratDB::Find(&gNearestEnemyFacility);
  if (!o || o->Side() == side) return false;
  const double dx = o->SupercellX() * 12800.0 + o->PosX() - x, dy = o->SupercellY() * 12800.0 + o->PosY() - y;
  return dx * dx + dy * dy <= kContactRangeSq;
}

// Returns 1 only when a report was sent. The facility is recorded before the tests for reporting,
// so the deployability check gets its data even when nothing is reported.
int vehFacilityContactStep(vehVehicle* v) {
  if (!v || !v->ml || !v->type || !vehOnline()) return 0;
  const int32_t now = vehNow();
  if (gLastContactScan != 0 && now - gLastContactScan < kContactScanMs) return 0;
  gLastContactScan = now;
  VEH_PHYS_MOTION m{};
  vehPhysics().getMotion(v->ml, &m);
  // 1. The range: 400 m, or the weapon-table entry's range when that is larger. Without an entry,
  // or for a floater, the scan still records the nearest enemy facility but nothing is reported.
  const WEAPON* entry = weapFindWeapon(&v->spec);
  double rangeSq = kContactRangeSq;
  if (entry && double(entry->column8Squared) > rangeSq) rangeSq = double(entry->column8Squared);
  const bool report = entry && v->type->Type != VEH_TYPE_FLOATER;
  // 2. The strategic buildings of the loaded cells.
  std::vector<VEH_CONTACT_CANDIDATE> candidates;
  std::vector<trnCDTerrainObject*> records;
  trnCDTerrainObject* record = nullptr;
  trnCDTerrainObject::GetList(&record);
  for (; record; record = record->next) {
    const StratDB::StratObject* o = trnCDTerrainObject::StratObj(record);
    if (!o || o->StratType() != 3) continue;
    const double x = o->SupercellX() * 12800.0 + o->PosX(), y = o->SupercellY() * 12800.0 + o->PosY();
    const double dx = x - m.position[0], dy = y - m.position[1];
    candidates.push_back({o->SubType(), o->Side(), o->Country(), record->damageState == 255, dx * dx + dy * dy});
    // Kept in step with the candidates, so that the picked index finds its record.
    records.push_back(record);
  }
  const int pick = vehPickContact(candidates.data(), int(candidates.size()), int(v->side), v->type->Type, rangeSq);
  // 3. The nearest enemy facility, for the deployability check.
  gNearestEnemyFacility = sdm_lookup_id{};
  gNearestEnemyIndex = -1;
  if (pick < 0) return 0;
  const trnCDTerrainObject* r = records[size_t(pick)];
  const StratDB::StratObject* o = trnCDTerrainObject::StratObj(records[size_t(pick)]);
  if (!o) return 0;
  sdm_lookup_id key{};
  // A cell has 16 squares of 800 m on a side, so the square fits the low four bits below the cell.
  // Cell 5 with an offset of 4100 gives 5 | 80 = 85, and shifting right by 4 gives the cell back.
  key.x = int16_t((o->PosX() / 800) | (r->cellX << 4));
  key.y = int16_t((o->PosY() / 800) | (r->cellY << 4));
  key.id = uint16_t(r->objectId & 0xffff);
  key.cls = uint8_t(r->objectId >> 16);
  key.type = uint8_t(r->objectId >> 24);
  gNearestEnemyFacility = key;
  gNearestEnemyCell[0] = r->cellX;
  gNearestEnemyCell[1] = r->cellY;
  gNearestEnemyIndex = r->objectIndex;
  if (!report) return 0;
  // 4. Each object at most once a minute.
  const uint64_t id = uint64_t(uint16_t(r->cellX)) << 32 | uint64_t(uint16_t(r->cellY)) << 16 | key.id;
  const int32_t seconds = now / 1000;
  auto it = gReportedAt.find(id);
  // The time is stored only when a report goes out, so staying near a facility does not push back
  // its next report.
  if (it != gReportedAt.end() && seconds - it->second < kContactRepeatSeconds) return 0;
  gReportedAt[id] = seconds;
  STRT_VEHICLE_REPORT out;
  out.first = key;
  out.second = v->spawnId;
  out.value = v->spawnVehicleId;
  out.spec = v->spec;
  const double metres = std::sqrt(candidates[size_t(pick)].distanceSq);
  const double speed = std::sqrt(m.velocity[0] * m.velocity[0] + m.velocity[1] * m.velocity[1] + m.velocity[2] * m.velocity[2]);
  // Converting a double outside the range of the target type is undefined, so large values stop at
  // the maximum, and negative ones or NaN become 0.
  auto saturate = [](double value) { return value >= 4294967295.0 ? 0xffffffffu : value > 0 ? uint32_t(value) : 0u; };
  out.distance = saturate(metres);
  // The camera's heading in whole degrees.
  int degrees = int(std::floor(double(rnCamera.angles[2]) * 180.0 / M_PI)) % 360;
  // The remainder keeps the sign: -0.5 radians is -28.6 degrees, rounded down to -29, and becomes
  // 331.
  if (degrees < 0) degrees += 360;
  out.heading = uint32_t(degrees);
  out.altitude = saturate(m.position[2]);
  out.speed = saturate(speed);
  std::printf("[vehFacilityContact] facility %d of cell %d, %d at %u m\n", int(key.id), r->cellX, r->cellY, out.distance);
  gContactSender(out);
  return 1;
}

// Looks at the 3 x 3 cells around the point and leaves out objects whose top id byte is 5. With no
// candidate the key is empty.
sdm_lookup_id vehPickNearestSpawn(const VEH_SPAWN_CANDIDATE* list, int count, double x, double y) {
  const int cx = int(std::floor(x / kCellMetres)), cy = int(std::floor(y / kCellMetres));
  const VEH_SPAWN_CANDIDATE* best = nullptr;
  double bestSq = 0;
  for (int i = 0; list && i < count; ++i) {
    const VEH_SPAWN_CANDIDATE& c = list[i];
    if (std::abs(c.cellX - cx) > 1 || std::abs(c.cellY - cy) > 1 || (c.objectId >> 24) == 5u) continue;
    const double dx = c.x - x, dy = c.y - y, d = dx * dx + dy * dy;
    if (!best || d < bestSq) best = &c, bestSq = d;
  }
  sdm_lookup_id key{};
  if (!best) return key;
  // Measured from the record's own cell, so the square number is right for neighbouring cells too.
  const double inX = best->x - best->cellX * kCellMetres, inY = best->y - best->cellY * kCellMetres;
  key.x = int16_t(int(inX / 800) | (best->cellX << 4));
  key.y = int16_t(int(inY / 800) | (best->cellY << 4));
  key.id = uint16_t(best->objectId & 0xffff);
  key.cls = uint8_t(best->objectId >> 16);
  key.type = uint8_t(best->objectId >> 24);
  return key;
}

int vehNearestSpawnStep(vehVehicle* v) {
  if (!v || !v->ml || !vehOnline()) return 0;
  const int32_t now = vehNow();
  VEH_PHYS_MOTION m{};
  vehPhysics().getMotion(v->ml, &m);
  // The carrier's speed stands for a rider's.
  const double* w = m.velocity;
  // A carrier that is not found leaves the rider's own velocity in use.
  if (const vehVehicle* carrier = v->carrierId != 0 ? vehmainFindVehicle(v->carrierId) : nullptr) w = carrier->velocity;
  // Fast means above 10 m/s.
  const bool fast = w[0] * w[0] + w[1] * w[1] + w[2] * w[2] > 100.0;
  const int32_t since = now - gLastSpawnScan;
  if (gLastSpawnScan != 0 && (since <= kSpawnScanMinMs || since < (fast ? kSpawnScanFastMs : kSpawnScanMs))) return 0;
  // A clock of 0 is stored as 1, because 0 stands for no scan yet.
  gLastSpawnScan = now != 0 ? now : 1;
  // The spawn buildings of the loaded cells (the placed records that carry spawn points).
  std::vector<VEH_SPAWN_CANDIDATE> candidates;
  // The records' midpoints count from the world origin, so it is added to get world positions that
  // compare with the vehicle's.
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  trnCDTerrainObject* record = nullptr;
  trnCDTerrainObject::GetList(&record);
  for (; record; record = record->next)
    if (record->spawnCount > 0)
      candidates.push_back({record->midpoint[0] + (o ? o->x : 0), record->midpoint[1] + (o ? o->y : 0), record->cellX,
                            record->cellY, record->objectId});
  const sdm_lookup_id key =
      vehPickNearestSpawn(candidates.data(), int(candidates.size()), m.position[0], m.position[1]);
  uint32_t words[2];
  // Copies the first eight bytes of the key as two words, so its layout must match what the
  // physics model expects. An empty key is passed on as well, which replaces an earlier spawn.
  std::memcpy(words, &key, sizeof words);
  vehPhysics().setNearestSpawn(v->ml, words);
  return 1;
}

// Returns the scans, messages and waiting times to their starting values and puts the default
// contact sender back. The ground probe is left alone, and the recorded cell needs no clearing
// because index -1 already marks it as unused.
void vehResetMobileSpawn() {
  gLastSpawnScan = 0;
  gLastContactScan = 0;
  gNearestEnemyFacility = sdm_lookup_id{};
  gNearestEnemyIndex = -1;
  gReportedAt.clear();
  gContactSender = sendToHost;
  gLastKey.clear();
  gLastText.clear();
  gCanDeployHere = false;
  gLastRecheck = 0;
  gNextAmmoRequest = 0;
}
