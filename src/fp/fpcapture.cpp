// Capturing a strategic object by standing at it: the server's table-contact reply, the timed
// progress drawn by the capture view's script, the capture-complete report, the 1 m rule; the use
// target the interface names; the ground under the soldier; the carried velocity and ride shake.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/frameclock.h"
#include "client/comm.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/vehicle.h"
#include "fp/fplocal.h"
#include "veh/crewservice.h"
#include "veh/screensservice.h"
#include "app/core/localplayer.h"

using namespace fplocal;

namespace {

struct Capture {
  bool held = false;
  FULL_OBJ_ID target{};
  double origin[3] = {0, 0, 0};
  int start = 0;
  void* view = nullptr;
  uint32_t words[7] = {};
};
Capture capture;

struct UseTarget {
  OBJECT* object = nullptr;
  double origin[3] = {0, 0, 0};
};
UseTarget useTarget;

struct RideShake {
  int start = 0, duration = 0;
  float amplitude = 0.0f;
};
RideShake shake;

// The facility the soldier uses and where he stood when he took the first.
struct FacilityTarget {
  StratDB::StratObject* object = nullptr;
  double origin[3] = {0, 0, 0};
};
FacilityTarget facility;

// The game time of the last capture or facility target taken; long ago at first.
constexpr int32_t kNeverUsed = -1000000;
int32_t lastUseTime = kNeverUsed;

bool regroundPending = false;


// Squared horizontal-and-vertical distance of the body from a point; a large value without one.
double distanceSquaredFrom(const double* p) {
  const fpFPSBody* body = fpFPSLocalBody();
  if (!body || !body->position) return 1e30;
  double s = 0.0;
  for (int i = 0; i < 3; ++i) s += (body->position[i] - p[i]) * (body->position[i] - p[i]);
  return s;
}

double randomUnit() { return double(std::rand()) / (double(RAND_MAX) + 1.0); }

}  // namespace

// ---- the table-contact reply and the progress --------------------------------------------------------

void fpFPSSetTableContact(const CLIENT_TABLE_CONTACT& reply) {
  fpFPSTableContactWords(reply, capture.words);
  trooper().captureRequestSent = 0;
  popupSetMode(int(capture.words[6]));
  popupSetOption(int(capture.words[5]));
  // The capture display names the object the reply is about, as the strategic database names it
  // (an object it does not hold, or one without a name, leaves the name as it was).
  const StratDB::StratObject* object = StratDB::Find(reply.object);
  popupSetCaptureTarget(object ? object->Name() : nullptr);
}

void fpFPSUpdateCaptureProgress(double progress) {
  if (!capture.view) return;
  const std::string script =
      fpFPSCaptureProgressScript(progress, popupGetCaptureTarget(), capture.words[5], capture.words[6]);
  fpCaptureViewRun(capture.view, script.c_str());
}

void fpFPSCloseCapture() {
  if (capture.view) fpCaptureViewClose(capture.view);
  capture.view = nullptr;
  capture.held = false;
  capture.start = 0;
}

int fpFPSIsAtCaptureSpot() { return capture.held && distanceSquaredFrom(capture.origin) <= 1.0 ? 1 : 0; }

void fpFPSCaptureFrame() {
  if (!capture.held) return;
  fpFPSTrooperState& t = trooper();
  if (!fpFPSIsAtCaptureSpot() || localPlayer().deathView || (t.stateFlags & FPS_ST_DEAD)) {
    fpFPSCloseCapture();
    return;
  }
  if (t.captureRequestSent) return;
  const uint32_t* w = capture.words;
  const double seconds = double(w[4] & 0xffff);
  // An untimed reply, or one of no capture time, is complete at once.
  const double progress = (w[0] != 0 && seconds > 0.0) ? (gameloopTime - capture.start) / (seconds * 1000.0) : 1.0;
  if (w[0] != 0 && progress < 1.0) {
    fpFPSUpdateCaptureProgress(progress);
    return;
  }
  fpFPSUpdateCaptureProgress(1.0);
  if (w[0] == 0) return;  // untimed: shown full, no report
  fpCaptureSendReport(capture.target, w[3]);
  t.captureRequestSent = 1;
}

int fpFPSHasCaptureTarget() { return capture.held ? 1 : 0; }

void fpFPSSetCaptureTarget(const FULL_OBJ_ID& object, const char* name) {
  if (capture.held && std::memcmp(&capture.target, &object, sizeof object) == 0) return;
  lastUseTime = gameloopTime;
  std::printf("[fpFPSSetCaptureTarget] the soldier begins to capture %s (object %u)\n", name ? name : "",
              unsigned(object.id));
  const fpFPSBody* body = fpFPSLocalBody();
  if (body && body->position)
    for (int i = 0; i < 3; ++i) capture.origin[i] = body->position[i];
  capture.target = object;
  capture.held = true;
  capture.start = gameloopTime;
  fpFPSBeginCapture();
}

void fpFPSBeginCapture() {
  if (!capture.held) return;
  // The popup switches: mode 0, and the option the target's id word (id, class and type bytes)
  // until the server's reply sets both.
  popupSetMode(0);
  popupSetOption(int(uint32_t(capture.target.id) | uint32_t(capture.target.cls) << 16 |
                     uint32_t(capture.target.type) << 24));
  const fpFPSBody* body = fpFPSLocalBody();
  if (body && body->position)
    for (int i = 0; i < 3; ++i) capture.origin[i] = body->position[i];
  capture.start = gameloopTime;
  fpCaptureSendStart(capture.target);
  trooper().captureRequestSent = 1;
  if (!capture.view) capture.view = fpCaptureViewOpen();
}

// ---- the use target ---------------------------------------------------------------------------------

void fpFPSSetUseTarget(OBJECT* object) {
  if (!object) return;
  const fpFPSBody* body = fpFPSLocalBody();
  if (!useTarget.object && body && body->position)
    for (int i = 0; i < 3; ++i) useTarget.origin[i] = body->position[i];
  useTarget.object = object;
  screensService().setContextTarget(object->name, true);
}

int fpFPSIsAtUseSpot() { return useTarget.object && distanceSquaredFrom(useTarget.origin) <= 1.0 ? 1 : 0; }

void fpFPSCheckUseTarget() {
  if (facility.object && distanceSquaredFrom(facility.origin) > 1.0) facility.object = nullptr;
  if (!useTarget.object || fpFPSIsAtUseSpot()) return;
  useTarget.object = nullptr;
  screensService().setContextTarget(nullptr, false);
}

void fpFPSSetCaptureTarget(StratDB::StratObject* object) {
  if (object) fpFPSSetCaptureTarget(object->FullObjID(), object->Name());
}

void fpFPSSetFacilityTarget(StratDB::StratObject* object) {
  if (!object) return;
  const fpFPSBody* body = fpFPSLocalBody();
  if (!facility.object && body && body->position)
    for (int i = 0; i < 3; ++i) facility.origin[i] = body->position[i];
  if (object != facility.object)
    std::printf("[fpFPSSetFacilityTarget] the soldier uses %s\n", object->Name() ? object->Name() : "");
  facility.object = object;
  lastUseTime = gameloopTime;
}

StratDB::StratObject* fpFPSGetFacilityTarget() { return facility.object; }

int32_t fpFPSGetLastUseTime() { return lastUseTime; }

// ---- the ground under the soldier ------------------------------------------------------------------------

namespace {
constexpr uint32_t kBridgeClass = 0x05010000;
uint32_t classOf(const OBJECT* o) { return o ? uint32_t(o->userWord) : 0; }
int kindOf(const OBJECT* o) { return int((classOf(o) >> 16) & 0xff); }
int stateOf(const OBJECT* o) { return o ? int(o->modelTag) : 0; }
}  // namespace

void fpFPSSetGroundContact(int surface, OBJECT* object) {
  fpFPSTrooperData& d = fpFPSTrooper;
  const fpFPSBody* body = fpFPSLocalBody();
  uint32_t key = 0;
  d.groundSurface = surface;
  OBJECT* old = static_cast<OBJECT*>(d.groundObject);
  if (!object) {
    d.groundObject = nullptr;
    d.groundObjectState = 0;
  } else if (object == old) {
    if (body && kindOf(object) == 3) key = classOf(object);
    if ((classOf(object) & 0xffff0000u) == kBridgeClass && stateOf(object) != d.groundObjectState) d.groundChanged = 1;
    d.groundObjectState = stateOf(object);
  } else {
    if (old) {
      if (body && kindOf(old) == 3) key = classOf(old);
      if ((classOf(old) & 0xffff0000u) == kBridgeClass && stateOf(old) == 0 && d.groundObjectState != 0)
        d.groundChanged = 1;
    }
    d.groundObject = object;
    d.groundObjectState = stateOf(object);
  }
  if (body && body->vehicle && body->vehicle->standingOn != key) body->vehicle->standingOn = key;
  // A bridge section that changes under the soldier: the next body update drops him from above
  // onto whatever is there now (never a nested update from inside the physics step).
  if (d.groundChanged) regroundPending = true;
}

int fpFPSTakeRegroundRequest() {
  const bool pending = regroundPending;
  regroundPending = false;
  fpFPSTrooper.groundChanged = 0;
  return pending ? 1 : 0;
}

int fpFPSIsOnBridge() {
  return (classOf(static_cast<const OBJECT*>(fpFPSTrooper.groundObject)) & 0xffff0000u) == kBridgeClass ? 1 : 0;
}

int fpFPSGetBridgeRepairAmount(float* hit) {
  if (!hit) return 0;
  hit[0] = fpFPSTrooper.bridgeRepairAmount;
  return 1;
}

void fpFPSSetCarriedVelocity(const double v[3]) {
  for (int i = 0; i < 3; ++i) fpFPSTrooper.carriedVelocity[i] = v[i];
}

void fpFPSRideShake() {
  const double* c = fpFPSTrooper.carriedVelocity;
  const double v = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  const double h = std::min(v, 100.0) / 100.0;
  const int now = gameloopTime;
  if (now - (shake.start + shake.duration) > 0) {
    shake.amplitude = float(0.01 * h * randomUnit());
    int next = now + 10000 + int(randomUnit() * 5000.0);
    if (v > 30.0 && h > 0.0) next -= int(9000.0 / h);
    shake.start = next;
    shake.duration = 250 + int(randomUnit() * 500.0);
  }
  if (now >= shake.start && now - shake.start <= shake.duration)
    crewService().cameraShake(shake.amplitude);
  else if (v * v > 100.0)
    crewService().cameraShake(0.00075f);
}
