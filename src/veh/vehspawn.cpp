// The player's vehicle as a mobile spawn point: the deploy and undeploy requests, the server's
// notices, the deployability rules with their message codes, the recheck while deployed, and the
// ammunition request.
#include "veh/vehspawn.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "client/GameClient.h"
#include "client/classdata.h"
#include "client/comm.h"
#include "pers/pers.h"
#include "trn/trn.h"
#include "ui/ui.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"

namespace {

bool gCanDeployHere = false;
std::string gLastKey;
std::wstring gLastText;
int32_t gLastRecheck = 0;
int64_t gNextAmmoRequest = 0;

constexpr int kConfirmWaitMs = 5000;
constexpr int kDeployedMinimumMs = 59999;
constexpr int kRecheckMs = 5499;
constexpr int kAmmoRequestGapMs = 30000;

// A localised line in the chat, remembered as the last one shown.
void showKey(const char* key, bool alert, const wchar_t* text = nullptr) {
  gLastKey = key;
  gLastText = text ? text : L"";
  uiChatPrintLocArgs(0, 0, alert ? int(0xff0000ffu) : int(0xffffffffu), key, text);
}

// A message of the "mspawn" table; an alert unless it reports success or a change of place.
void showMessage(int code, const wchar_t* text = nullptr) {
  char key[32];
  std::snprintf(key, sizeof key, "loc.%s.%d", "mspawn", code);
  showKey(key, code != 1 && code != 19 && code != 504 && code != 505, text);
}

void sendMobileSpawn(uint8_t action, const double point[3]) {
  CommMobileSpawn record;
  record.action = action;
  record.x = float(point[0]);
  record.y = float(point[1]);
  record.z = float(point[2]);
  if (GameClient* client = GameClient::Instance()) commSendMobileSpawn(record, client->GetWorldConnection());
}

// The index of a named state of the vehicle's type, or -1.
int stateIndex(const vehVehicle* v, const char* name) {
  if (!v || !v->type) return -1;
  for (int i = 0; i < v->type->StateCount && i < VEH_MAX_STATES; ++i)
    if (std::strcmp(v->type->States[i].Name, name) == 0) return i;
  return -1;
}

void closeBombBayDoor(vehVehicle* v) {
  const int door = stateIndex(v, "bombbaydoor");
  if (door >= 0) v->states[door] = 0;
}

// The world position of the model's deploy object; false without one (the vehicle models are not
// built by this manager, so there is none yet).
bool deployPoint(const vehVehicle* v, double out[3]) {
  if (!v || !v->model) return false;
  std::memset(out, 0, 3 * sizeof(double));
  return false;
}

double speedSquared(const vehVehicle* v) {
  VEH_PHYS_MOTION m{};
  vehPhysics().getMotion(v->ml, &m);
  return m.velocity[0] * m.velocity[0] + m.velocity[1] * m.velocity[1] + m.velocity[2] * m.velocity[2];
}

}  // namespace

int vehCanDeployMobileSpawn(vehVehicle* v, bool viewOnly) {
  gCanDeployHere = false;
  if (!v || !v->ml) return 2;
  double point[3];
  if (!v->model || !deployPoint(v, point)) return 3;
  if (persIsCrewIncapacitated()) return 7;
  const int category = v->type ? v->type->Type : 0;
  if (category == VEH_TYPE_GROUND) {
    if (v->carrierId != 0 && v->riderPosition >= VEH_RIDER_DECK) return 16;
    if (!viewOnly && speedSquared(v) >= 1.0) return 16;
  } else if (category == VEH_TYPE_AIR && speedSquared(v) < 10.0) {
    return 17;
  }
  GameClient* client = GameClient::Instance();
  if (!client) return 10;
  sdm_lookup_id target = client->GetClassData()->currentMission.target;
  if (!StratDB::Find(&target)) return 10;
  gCanDeployHere = true;
  return 1;
}

// The interface's questions are weak, so that the interface's tests can answer for the vehicle
// manager.
__attribute__((weak)) bool vehIsDeployedMobileSpawn() {
  const vehVehicle* v = vehOwnVehicle();
  return v && v->type && v->type->Type == VEH_TYPE_GROUND && v->mobileSpawnState == VEH_MSPAWN_DEPLOYED;
}

__attribute__((weak)) bool vehCanPlaceSTO() {
  const vehVehicle* v = vehOwnVehicle();
  if (!vehIsDeployedMobileSpawn()) return false;
  const int door = stateIndex(v, "bombbaydoor");
  return v->carrierId != 0 || (door >= 0 && v->states[door] != 0);
}

__attribute__((weak)) void vehUndeployMobileSpawn() {
  vehVehicle* v = vehOwnVehicle();
  if (!v) return;
  if (v->ml && vehPhysics().crewPosition(v->ml) > 1) return;
  const double zero[3] = {0, 0, 0};
  sendMobileSpawn(0, zero);
  v->mobileSpawnState = VEH_MSPAWN_UNDEPLOYING;
  closeBombBayDoor(v);
}

void vehProcessMobileSpawnUpdate(uint8_t code) {
  showMessage(code);
  vehVehicle* v = vehOwnVehicle();
  if (!v) return;
  if (code == 1) {
    v->mobileSpawnState = VEH_MSPAWN_DEPLOYED;
    const int check = vehCanDeployMobileSpawn(v, false);
    if (check == 1) {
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

int vehToggleMobileSpawn() {
  vehVehicle* v = vehOwnVehicle();
  if (!v) return -1;
  const int32_t now = vehNow();
  switch (v->mobileSpawnState) {
    case VEH_MSPAWN_DEPLOYING:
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
        std::swprintf(seconds, 16, L"%d", 60 - (now - v->deployTime) / 1000);
        showMessage(503, seconds);
      }
      return -1;
    case VEH_MSPAWN_NONE:
    case VEH_MSPAWN_UNDEPLOYED:
    case VEH_MSPAWN_UNDEPLOYING:
      showMessage(501);
      break;
    default:
      break;
  }
  const int check = vehCanDeployMobileSpawn(v, false);
  if (check != 1) {
    vehProcessMobileSpawnUpdate(uint8_t(check));
    return -1;
  }
  double point[3];
  if (!deployPoint(v, point)) return -1;
  sendMobileSpawn(2, point);
  v->mobileSpawnState = VEH_MSPAWN_DEPLOYING;
  v->deployRequestTime = now;
  return 0;
}

void vehMobileSpawnFrame() {
  vehVehicle* v = vehOwnVehicle();
  if (!v || !v->ml) return;
  const int crew = vehPhysics().crewPosition(v->ml);
  if (crew != 0 && crew != 1) return;
  const int32_t now = vehNow();
  if (v->mobileSpawnState == VEH_MSPAWN_DEPLOYING && now - v->deployRequestTime > kConfirmWaitMs) {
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
        sendMobileSpawn(1, point);
      }
    }
    return;
  }
  if (v->model && (v->mobileSpawnState == VEH_MSPAWN_NONE || v->mobileSpawnState == VEH_MSPAWN_UNDEPLOYED)) {
    const bool before = gCanDeployHere;
    const bool now1 = vehCanDeployMobileSpawn(v, true) == 1;
    if (now1 != before) showMessage(now1 ? 504 : 505);
  }
}

int vehGetDespawnStatus(sdm_lookup_id* facility) {
  if (facility) *facility = sdm_lookup_id{};
  // Without the strategic facility search every exit reports "no vehicle" unless the player has
  // a working vehicle, which then counts as not near a friendly facility.
  const vehVehicle* v = vehOwnVehicle();
  if (!v || !v->ml || persIsCrewIncapacitated()) return 2;
  return 3;
}

int vehRequestAmmo() {
  const int64_t now = vehNow();
  if (now < gNextAmmoRequest) {
    showKey("request.ammo.toosoon", false);
    return 0;
  }
  const vehVehicle* v = vehOwnVehicle();
  const int category = v && v->type ? v->type->Type : 0;
  if (category != VEH_TYPE_GROUND && category != VEH_TYPE_PERSON) {
    showKey("request.ammo.onlyground", false);
  } else if (category == VEH_TYPE_PERSON) {
    showKey("request.ammo.ok", false);
  } else {
    showKey("request.ammo.na", false);
  }
  gNextAmmoRequest = now + kAmmoRequestGapMs;
  return 0;
}

const char* vehLastSpawnMessage(std::wstring* text) {
  if (text) *text = gLastText;
  return gLastKey.c_str();
}

void vehResetMobileSpawn() {
  gLastKey.clear();
  gLastText.clear();
  gCanDeployHere = false;
  gLastRecheck = 0;
  gNextAmmoRequest = 0;
}
