// Where the player's eye is and where it looks: the crew position's eye node or a sight node,
// the view switches and their key handlers, field-of-view steps, head and camera shake, and the
// G-load squeeze of the view.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/cfg.h"
#include "app/gameloop.h"
#include "app/mathutil.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "pers/persprivate.h"
#include "pers/persvehicle.h"
#include "rn/rn.h"
#include "ui/input.h"
#include "veh/vehtype.h"

int persExternalFlag = 0;

namespace {

const float kPi = 3.14159265f;
const float kFovSteps[] = {2.5f, 5.0f, 10.0f, 15.0f, 30.0f, 45.0f, 60.0f, 75.0f, 90.0f};
const float kRangeScales[] = {1.0f, 0.75f, 0.5f, 0.25f};
const int kShakeMs = 1200;

int gRangeIndex = 0;
int gShakeStarted = 0;
bool gShakeEver = false;

persPersonaState& S() { return *persGetPersonaState(); }

// Sets the camera projection: the field of view and the near distance.
void setProjection(float fov, float nearDistance)
{
  engConfig.fieldOfView = fov;
  piSetProjection(piFloatToDword(fov), nearDistance, engConfig.fogEnd * 2.0f);
}

void showTree(OBJECT* node, bool show)
{
  if (!node) return;
  if (show) node->flags |= OBJECT_VISIBLE;
  else node->flags &= ~uint32_t(OBJECT_VISIBLE);
  for (OBJECT* c = node->child; c; c = c->sibling) showTree(c, show);
}

void showSight(OBJECT* node, bool show)
{
  if (!node) return;
  showTree(node, show);
  obUpdateLists(node, 0);
}

void setFlags2OverTree(OBJECT* node, uint32_t bits, bool set)
{
  for (; node; node = node->sibling) {
    if (set) node->flags2 |= bits;
    else node->flags2 &= ~bits;
    setFlags2OverTree(node->child, bits, set);
  }
}

bool isPerson() { return persVehicleCategoryIs(VEH_TYPE_PERSON) != 0; }
bool isFloater() { return persVehicleCategoryIs(VEH_TYPE_FLOATER) != 0; }

float nextLarger(float fov)
{
  for (float step : kFovSteps)
    if (step > fov + 1e-4f) return step;
  return fov;
}

float nextSmaller(float fov)
{
  for (int i = int(sizeof kFovSteps / sizeof kFovSteps[0]) - 1; i >= 0; i--)
    if (kFovSteps[i] < fov - 1e-4f) return kFovSteps[i];
  return fov;
}

// One sight key: the next zoom level of this sight, or back to the crew view after the last.
void stepSight(persSightNode& sight, persSightNode& other, int mode)
{
  persPersonaState& s = S();
  if (sight.zoom < sight.zoomCount) {
    if (persIsInternalView() && sight.node) {
      s.viewMode = mode;
      // The sight description's magnification over a base of 45 at the second step, 90 otherwise.
      persSightSetBaseFov(sight.zoom == 1 ? 45.0f : 90.0f);
      float fov = sight.fov[sight.zoom < 4 ? sight.zoom : 3];
      float magFov;
      if (mode == 2 ? persSightGetGunsightMag(&magFov) : persSightGetInstrumentMag(&magFov)) fov = magFov;
      setProjection(fov > 0.001f ? fov : s.internalFov, 0.1f);
      showSight(sight.node, true);
      showSight(other.node, false);
    }
    sight.zoom++;
  } else {
    persRestoreInternalFov();
  }
  other.zoom = 0;
}

}  // namespace

void persRestoreInternalFov()
{
  if (!persIsInternalView()) return;
  persPersonaState& s = S();
  const float fov = isPerson() ? 75.0f : s.internalFov;
  if (!s.eyeNode) {
    setProjection(fov, 0.1f);
    return;
  }
  s.instrument.zoom = s.gunsight.zoom = 0;
  s.viewMode = 0;
  setProjection(fov, 0.1f);
  showSight(s.instrument.node, false);
  showSight(s.gunsight.node, false);
}

void persSelectCrewView(int pressed)
{
  if (!pressed) return;
  persPersonaState& s = S();
  persExternalFlag = 0;
  OBJECT* root = persGetVehicleModel();
  if (root && (root->flags2 & 0x400)) setFlags2OverTree(root, 0x20, true);
  if (root && persGetLocalMLModel()) mlSelectCrewPositionView(root, s.crewPosition + 1);
  s.viewMode = 0;
  persRestoreInternalFov();
}

void persEnterExternalView(int pressed)
{
  if (!pressed) return;
  persPersonaState& s = S();
  persExternalFlag = 1;
  s.externalMode = 0;
  setProjection(s.externalFov, 1.0f);
  OBJECT* root = persGetVehicleModel();
  if (root && (root->flags2 & 0x400)) setFlags2OverTree(root, 0x20, false);
  if (root) mlShowExteriorModel(root);
}

void persOnToggleView(int pressed)
{
  if (!pressed || (rnOnline && !isFloater())) return;
  if (persIsInternalView()) persEnterExternalView(1);
  else persSelectCrewView(1);
}

void persOnGunsightView(int pressed)
{
  if (!pressed) return;
  persPersonaState& s = S();
  stepSight(s.gunsight, s.instrument, 2);
}

void persOnInstrumentView(int pressed)
{
  if (!pressed) return;
  persPersonaState& s = S();
  stepSight(s.instrument, s.gunsight, 1);
}

void persOnChangeFov(int pressed, uint32_t code)
{
  if (!pressed) return;
  persPersonaState& s = S();
  bool changed = false;
  if (code == IMAP_TMP_CHANGE_FOV_DOWN) {
    s.externalFov = nextLarger(s.externalFov);
    s.internalFov = nextLarger(s.internalFov);
    changed = true;
  } else if (code == IMAP_TMP_CHANGE_FOV_UP) {
    s.externalFov = nextSmaller(s.externalFov);
    s.internalFov = nextSmaller(s.internalFov);
    changed = true;
  } else if (code == IMAP_TMP_CHANGE_FOV && (isFloater() || !persIsInternalView())) {
    s.externalFov = s.externalFov >= 90.0f ? kFovSteps[0] : nextLarger(s.externalFov);
    changed = true;
  }
  if (changed) setProjection(s.externalFov, 1.0f);
  if (!isFloater() && persIsInternalView()) gRangeIndex = (gRangeIndex + 1) % 4;
}

void persSetFieldOfView(float degrees)
{
  S().viewMode = 0;
  setProjection(degrees, 0.1f);
}

float persGetViewRangeScale() { return kRangeScales[gRangeIndex & 3]; }
int persInDeathView() { return S().deathView; }

int persViewHandler(int value, uint32_t code, const imapHandlerInfo*)
{
  const int pressed = value == 1;
  persPersonaState& s = S();
  switch (code) {
    case IMAP_MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS: persOnToggleView(pressed); break;
    case PERS_KEY_EXTERNAL_VIEW: persEnterExternalView(pressed); break;
    case PERS_KEY_INTERNAL_VIEW: persSelectCrewView(pressed); break;
    case IMAP_TMP_INSTRUMENT_VIEW: persOnInstrumentView(pressed); break;
    case IMAP_TMP_GUNSIGHT_VIEW: persOnGunsightView(pressed); break;
    case IMAP_TMP_CHANGE_FOV:
    case IMAP_TMP_CHANGE_FOV_UP:
    case IMAP_TMP_CHANGE_FOV_DOWN: persOnChangeFov(pressed, code); break;
    // The external camera modes act on press and release alike.
    case IMAP_MOM_EXTERNAL_LOCKED: s.externalMode = 0; break;
    case IMAP_MOM_EXTERNAL_RUBBERBAND: s.externalMode = 1; break;
    case IMAP_MOM_EXTERNAL_FIXED: s.externalMode = 2; break;
    default: break;
  }
  return 0;
}

void persShakeHead()
{
  const int now = gameloopTime;
  if (gShakeEver && now - gShakeStarted <= kShakeMs) return;
  gShakeEver = true;
  gShakeStarted = now;
  S().headShakeStart = now;
}

void persAddCameraShake(float amount)
{
  persPersonaState& s = S();
  if (amount < 0.0f) s.cameraShake = 0.0f;
  else if (amount > s.cameraShake) s.cameraShake = amount;
}

void persComputeEyeView(piVECTOR* position, piVECTOR* angles)
{
  persPersonaState& s = S();
  float eye[3] = {0, 0, 0}, ang[3] = {0, 0, 0};
  OBJECT* source = nullptr;
  OBJECT* frame = nullptr;
  if (s.eyeNode && s.vehicle) {
    source = s.eyeNode;
    frame = s.eyeNode;
    if (!isPerson()) {
      OBJECT* sight = s.viewMode == 1 ? s.instrument.node : s.viewMode == 2 ? s.gunsight.node : nullptr;
      if (sight) {
        source = sight;
        frame = sight;
        while (frame && (frame->flags & OBJECT_NOTOBJECT)) frame = frame->child;
      }
    }
  }
  if (source && frame && source->dof) {
    const OBDOF* dof = static_cast<const OBDOF*>(source->dof);
    piMATRIX m;
    obMatrixMultiply(&m, &dof->fromLocal, &frame->matrix);
    eye[0] = -m.e[12];
    eye[1] = -m.e[13];
    eye[2] = -m.e[14];
    if (persGetLocalMLModel()) {
      mathMatrixToEuler(ang, m.e, 0);
      ang[1] = -ang[1];
      ang[2] = -ang[2];
    }
    ang[0] += s.viewMode == 0 ? -kPi / 2 : kPi / 2;
    while (ang[0] > kPi) ang[0] -= 2 * kPi;
    while (ang[0] < -kPi) ang[0] += 2 * kPi;
  }
  // Head shake: a roll swing over 1200 ms.
  const int elapsed = gameloopTime - s.headShakeStart;
  if (gShakeEver && elapsed >= 0 && elapsed < kShakeMs)
    ang[2] += 0.1f * std::sin(2.0f * kPi * float(elapsed) / float(kShakeMs));
  if (s.cameraShake > 0.0f)
    for (float& a : ang) a += s.cameraShake * float(std::rand()) / (float(RAND_MAX) + 1.0f);
  if (position) *position = piVECTOR{eye[0], eye[1], eye[2]};
  if (angles) *angles = piVECTOR{ang[0], ang[1], ang[2]};
}

int persGetGLoadViewMatrix(piMATRIX* out)
{
  if (!out) return 0;
  obMatrixIdentity(out);
  mlVEHICLE* model = persGetLocalMLModel();
  double p[3], v[3], acc[3];
  if (!S().headNode || !persGetVehicle() || !model || !persIsInternalView()) return 0;
  if (mlGetMotion(model, p, v, acc) != 0) return 0;
  persGLoadMatrix(out, float(acc[0]), float(acc[1]), float(acc[2]));
  return 0;
}

void persGLoadMatrix(piMATRIX* out, float ax, float ay, float az)
{
  // R x S x inverse(R), where R turns the apparent gravity onto the x axis and S scales x: the
  // same as scaling along the gravity's direction n, I + (s - 1) n n^T.
  const float a[3] = {-ax, ay, az - 9.8f};
  const float len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const float n[3] = {len > 0.0f ? a[0] / len : 1.0f, len > 0.0f ? a[1] / len : 0.0f,
                      len > 0.0f ? a[2] / len : 0.0f};
  const float scale = 0.995f + 0.002f * len / 9.8f;
  obMatrixIdentity(out);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) out->e[i * 4 + j] += (scale - 1.0f) * n[i] * n[j];
}

// Head motion needs the physics module's head model; without it the eye nodes keep their pose.
void persUpdateHeadMotion() { S().lookTime = gameloopTime; }

void persDeathViewTick()
{
  persPersonaState& s = S();
  if (persIsInternalView()) persEnterExternalView(1);
  persExternalFlag = 1;
  if (!s.deathView) setProjection(90.0f, 1.0f);
  s.externalMode = 2;
  s.deathView = 1;
}

void persShiftFixedCamera(float x, float y, float z)
{
  persPersonaState& s = S();
  s.fixedPoint[0] -= x;
  s.fixedPoint[1] -= y;
  s.fixedPoint[2] -= z;
}
