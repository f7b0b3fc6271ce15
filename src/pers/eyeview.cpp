// Where the player's eye is and where it looks: the crew position's eye node or a sight node,
// the view switches and their key handlers, field-of-view steps, head and camera shake, and the
// G-load squeeze of the view.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "fx/fx.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "pers/persprivate.h"
#include "pers/persvehicle.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "trn/trn.h"
#include "veh/veh.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "ui/chat.h"
#include "ui/input.h"
#include "ui/ui.h"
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

// Sets the camera projection: the field of view and the near distance. The field of view scales
// the distance switches of the terrain's objects, so their levels of detail are chosen again now
// rather than at the next half-second pass.
void setProjection(float fov, float nearDistance)
{
  engConfig.fieldOfView = fov;
  piSetProjection(piFloatToDword(fov), nearDistance, engConfig.fogEnd * 2.0f);
  trncdDestroyBuilding(1);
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

// The camera angles (as the camera builds its rotation: about z, then y, then x) that look along
// a drawn eye frame: its rows are where its own axes point in the world, the view axis along its
// y axis turned by `tilt` about its x axis (-pi/2 looks ahead along +y with -z up, +pi/2 along -y).
void cameraAnglesOfFrame(const piMATRIX& frame, float tilt, float ang[3])
{
  piMATRIX rows = frame;
  for (int i = 0; i < 3; i++) {
    const float n = std::sqrt(rows.m[i][0] * rows.m[i][0] + rows.m[i][1] * rows.m[i][1] + rows.m[i][2] * rows.m[i][2]);
    for (int j = 0; j < 3; j++) rows.m[i][j] = n > 0.0f ? rows.m[i][j] / n : float(i == j);
    rows.m[i][3] = rows.m[3][i] = 0.0f;
  }
  rows.m[3][3] = 1.0f;
  // The camera's rotation is the transpose of this product.
  const piMATRIX base = obMatrixRotation(0, -tilt);
  piMATRIX t;
  obMatrixMultiply(&t, &base, &rows);
  const float s = std::min(std::max(-t.m[0][2], -1.0f), 1.0f);
  ang[1] = std::asin(s);
  ang[0] = std::atan2(t.m[1][2], t.m[2][2]);
  ang[2] = std::atan2(t.m[0][1], t.m[0][0]);
}

float determinant3(const piMATRIX& a)
{
  const float (*r)[4] = a.m;
  return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
         r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

// A crew eye's frame is turned over by its second axis alone (pointing back, its third still
// down): a mirror image in the vehicle's frame, which no camera turn matches, so that the eye
// pitched against the vehicle. Taken between the eye's joints and the drawn model's frame `root`,
// its third axis turned up as well makes it a turn (a half turn about its first axis, the second
// axis back); true when `frame` was such a mirror and is now a turn.
bool properCrewFrame(piMATRIX* frame, const piMATRIX& root)
{
  piMATRIX r = root;
  for (int i = 0; i < 3; i++) {
    const float n = std::sqrt(r.m[i][0] * r.m[i][0] + r.m[i][1] * r.m[i][1] + r.m[i][2] * r.m[i][2]);
    if (!(n > 0.0f)) return false;
    for (int j = 0; j < 3; j++) r.m[i][j] /= n;
    r.m[i][3] = r.m[3][i] = 0.0f;
  }
  r.m[3][3] = 1.0f;
  if (!(determinant3(*frame) < 0.0f) || !(determinant3(r) > 0.0f)) return false;
  // frame = eye x root: the eye's part in the vehicle's frame, its third axis turned, placed again.
  piMATRIX back = r, local;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) back.m[i][j] = r.m[j][i];
  piMATRIX rotation = *frame;
  for (int j = 0; j < 3; j++) rotation.m[3][j] = 0.0f;
  obMatrixMultiply(&local, &rotation, &back);
  for (int i = 0; i < 3; i++) local.m[i][2] = -local.m[i][2];
  piMATRIX turned;
  obMatrixMultiply(&turned, &local, &r);
  for (int j = 0; j < 3; j++) turned.m[3][j] = frame->m[3][j];
  *frame = turned;
  return true;
}

// The external camera's distance: the radius of the model's hit map (its object data), 50 m
// without one. (The model root is a group and carries no bounds of its own.)
float cameraDistance()
{
  const vehVehicle* v = persGetVehicle();
  const mlObjectData* data = v ? v->model : nullptr;
  const float scale = engConfig.worldScale > 0.0f ? engConfig.worldScale : 1.0f;
  if (!data || !(data->hitRadius > 0.0f) || !std::isfinite(data->hitRadius)) return 50.0f * scale;
  return data->hitRadius * scale;
}

// A camera point (the camera's frame) under the ground or inside a terrain object (a dock, a
// building) comes up to `margin` above the surface over it: from there the eye would see nothing
// but the black the screen overlay draws for an eye below the terrain. False when it was clear
// already: something stands under it (the ground, a hangar's floor under its roof). The terrain's
// segment test works in the drawing's frame, the camera's point negated, where down is +z.
bool liftAboveSurface(float point[3], float margin)
{
  const float at[3] = {-point[0], -point[1], -point[2]};
  float below[3] = {at[0], at[1], at[2] + 20000.0f};
  if (trncdIntersectSegment(at, below)) return false;
  const float above[3] = {at[0], at[1], at[2] - 20000.0f};
  float end[3] = {at[0], at[1], at[2]};
  if (!trncdIntersectSegment(above, end)) return false;
  point[2] = -end[2] + margin;
  return true;
}

// The death view keeps the wreck in sight: where a roof, a wall or a rise of the ground stands
// between the camera's point and the wreck (a tank killed in its hangar, the climb rising past the
// roof), the camera comes in to just short of it, on the wreck's side. The segment runs from the
// camera to the wreck, as the line of sight does, so each surface is met from the side it shows
// the camera; a surface close to the wreck (the ground it stands on) is not in the way. The
// terrain's segment test works in the drawing's frame, the camera's point negated.
void keepInSight(float point[3], const float target[3])
{
  constexpr float kBeside = 1.5f;  // metres around the wreck where a surface is its own ground
  constexpr float kShort = 1.0f;   // how far short of the surface in the way the camera stays
  const float start[3] = {-point[0], -point[1], -point[2]};
  float end[3] = {-target[0], -target[1], -target[2]};
  if (!trncdIntersectSegment(start, end)) return;
  const float hit[3] = {-end[0], -end[1], -end[2]};
  const float d[3] = {target[0] - hit[0], target[1] - hit[1], target[2] - hit[2]};
  const float left = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(left > kBeside)) return;
  const float in = std::min(kShort, 0.5f * left) / left;
  for (int j = 0; j < 3; j++) point[j] = hit[j] + in * d[j];
}

// How far the death view's climb may rise over the wreck: a roof over it (a tank killed in its
// hangar) keeps the camera `kUnderRoof` below the roof's height over the wreck, so that no part of
// the roof (sloping down to its eaves) comes below the camera, where the view looking down at the
// wreck would see its shaded underside as a dark band. Infinity under the open sky. The segment
// comes down from high above onto the wreck, as the terrain's test stops it on a surface facing
// up; it works in the drawing's frame, the camera's point negated.
float climbCeiling(const float wreck[3])
{
  constexpr float kUnderRoof = 2.0f;
  const float above[3] = {-wreck[0], -wreck[1], -wreck[2] - 20000.0f};
  float end[3] = {-wreck[0], -wreck[1], -wreck[2] - 0.5f};
  if (!trncdIntersectSegment(above, end)) return INFINITY;
  return std::max(-end[2] - wreck[2] - kUnderRoof, 1.0f);
}

// A camera point 1.5 near distances above the ground under it. The ground's height is looked up in
// the drawing's frame, the camera's point negated (its z down).
void keepAboveGround(float camera[3])
{
  float ground[3] = {0, 0, 0}, nearDistance = 1.0f;
  int triangle = 0;
  rnGetSkyLevel(&nearDistance);
  const float at[3] = {-camera[0], -camera[1], -camera[2]};
  if (trnGetGroundPoint(ground, &triangle, at)) camera[2] = std::max(camera[2], -ground[2] + 1.5f * nearDistance);
}

// The rubber band's spring: the camera's offset from its ideal point follows the reference.
struct RubberBand {
  double lastRef[3] = {0, 0, 0}, lastVel[3] = {0, 0, 0}, offset[3] = {0, 0, 0}, vel[3] = {0, 0, 0};
  float lastIdeal[3] = {0, 0, 0};
  int lastTime = 0;
  bool started = false;
  void reset() { *this = RubberBand{}; }
  void step(const float ref[3], const float ideal[3], int now) {
    if (!started) {
      reset();
      started = true;
      lastTime = now;
      for (int j = 0; j < 3; j++) lastRef[j] = ref[j], lastIdeal[j] = ideal[j];
      return;
    }
    const double dt = double(now - lastTime) / 1000.0;
    // The camera first keeps its place relative to the reference.
    for (int j = 0; j < 3; j++) offset[j] -= double(ideal[j] - lastIdeal[j]) - (double(ref[j]) - lastRef[j]);
    if (dt > 0.0) {
      double refVel[3], a[3];
      bool wild = dt > 2.0;
      for (int j = 0; j < 3; j++) {
        refVel[j] = (double(ref[j]) - lastRef[j]) / dt;
        a[j] = refVel[j] - lastVel[j];
        if (std::fabs(offset[j]) > 100.0) wild = true;
      }
      if (wild) {
        for (int j = 0; j < 3; j++) offset[j] = vel[j] = 0.0, refVel[j] = 0.0;
      } else {
        for (int j = 0; j < 3; j++) {
          vel[j] -= 200.0 * a[j] * dt + 100.0 * offset[j] * dt;
          vel[j] -= 10.0 * vel[j] * dt;
          offset[j] = std::min(std::max(offset[j] + vel[j] * dt, -101.0), 101.0);
        }
      }
      for (int j = 0; j < 3; j++) lastVel[j] = refVel[j];
      lastTime = now;
    }
    for (int j = 0; j < 3; j++) lastRef[j] = ref[j], lastIdeal[j] = ideal[j];
  }
};
RubberBand gRubber;
bool gLiftLogged = false;  // the lift is logged once a run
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
      s.sightFov = fov > 0.001f ? fov : s.internalFov;
      setProjection(s.sightFov, 0.1f);
      showSight(sight.node, true);
      showSight(other.node, false);
      std::printf("[persona] %s sight, zoom step %d of %d\n", mode == 2 ? "gun" : "instrument", sight.zoom + 1,
                  sight.zoomCount);
    }
    sight.zoom++;
  } else {
    persRestoreInternalFov();
  }
  other.zoom = 0;
}

// A horizontal direction's compass bearing in degrees (0..360, clockwise from north).
float compassOf(float east, float north)
{
  const float d = std::atan2(east, north) * 180.0f / kPi;
  return d < 0.0f ? d + 360.0f : d;
}

// The vehicle body's compass heading (its forward axis, the body matrix's second row); false for a
// soldier or without a physics model.
bool bodyHeading(float* heading)
{
  const mlVEHICLE* model = persGetLocalMLModel();
  if (!model || isPerson()) return false;
  *heading = compassOf(model->bodyMatrix[4], model->bodyMatrix[5]);
  return true;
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
  s.sightFov = 0.0f;
  setProjection(fov, 0.1f);
  showSight(s.instrument.node, false);
  showSight(s.gunsight.node, false);
}

void persSelectCrewView(int pressed)
{
  if (!pressed) return;
  persPersonaState& s = S();
  const bool wasOutside = persExternalFlag != 0;
  if (wasOutside) std::printf("[persSelectCrewView] back to the crew view\n");
  persExternalFlag = 0;
  OBJECT* root = persGetVehicleModel();
  if (root && (root->flags2 & 0x400)) setFlags2OverTree(root, 0x20, true);
  if (root && persGetLocalMLModel()) mlSelectCrewPositionView(root, localPlayer().crewPosition + 1);
  s.viewMode = 0;
  persRestoreInternalFov();
  // Where the crew eye now looks: the camera's view axis (its rotation's third column).
  float body = 0.0f;
  if (wasOutside && bodyHeading(&body)) {
    piVECTOR angles{0, 0, 0};
    persComputeEyeView(nullptr, &angles);
    const float a[3] = {angles.x, angles.y, angles.z};
    piMATRIX camera;
    obMatrixIdentity(&camera);
    rnBuildRotation(&camera, a);
    std::printf("[persSelectCrewView] the crew eye looks toward %.0f deg, %.0f deg up; the body faces %.0f deg\n",
                compassOf(camera.m[0][2], camera.m[1][2]), -std::asin(std::min(std::max(camera.m[2][2], -1.0f), 1.0f)) * 180.0f / kPi,
                body);
  }
}

void persEnterExternalView(int pressed)
{
  if (!pressed) return;
  persPersonaState& s = S();
  const bool wasInside = !persExternalFlag;
  if (wasInside) std::printf("[persEnterExternalView] external view, camera locked\n");
  persExternalFlag = 1;
  s.externalMode = 0;
  setProjection(s.externalFov, 1.0f);
  OBJECT* root = persGetVehicleModel();
  if (root && (root->flags2 & 0x400)) setFlags2OverTree(root, 0x20, false);
  if (root) mlShowExterior(root);
  // The outside model shows gear, flaps and engines as the vehicle has them now.
  vehanimInit(persGetVehicle());
  // Where the drawn model faces (its forward axis, the drawing matrix's second row).
  float body = 0.0f;
  if (wasInside && root && bodyHeading(&body))
    std::printf("[persEnterExternalView] the model faces %.0f deg; the body faces %.0f deg\n",
                compassOf(root->matrix.e[4], root->matrix.e[5]), body);
}

void persOnToggleView(int pressed)
{
  if (!pressed) return;
  // Online a crew sees the world only from its seats (a floater excepted): the key tells so.
  if (rnOnline && !isFloater()) {
    std::printf("[persOnToggleView] the outside view is for offline play; online the crew stays in its seat\n");
    std::fflush(stdout);
    uiChatPrintfWide(L"%ls", uiLocalize("hud.notice.outside.offline"));
    return;
  }
  // A soldier's own third-person model shows while the view is outside him.
  const bool internal = persIsInternalView();
  if (isPerson()) {
    if (internal) fpFPSSetThirdPerson(persGetLocalMLModel());
    else fpFPSClearThirdPerson(persGetLocalMLModel());
  }
  if (internal) persEnterExternalView(1);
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
  const bool inSight = persIsInternalView() && s.viewMode != 0 && s.sightFov > 0.0f;
  bool changed = false;
  if (inSight && (code == IMAP_TMP_CHANGE_FOV_UP || code == IMAP_TMP_CHANGE_FOV_DOWN)) {
    // In a sight the keys magnify the view inside its window, which keeps its size: in a step
    // narrower, out a step wider, but never wider than the sight's own field.
    const float was = engConfig.fieldOfView;
    const float fov = code == IMAP_TMP_CHANGE_FOV_UP ? nextSmaller(was) : std::min(nextLarger(was), s.sightFov);
    setProjection(fov, 0.1f);
    std::printf("[persona] sight field of view %.1f -> %.1f deg\n", double(was), double(fov));
  } else if (code == IMAP_TMP_CHANGE_FOV_DOWN) {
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
  // A sight keeps its own field of view.
  if (changed && !inSight) {
    setProjection(s.externalFov, 1.0f);
    std::printf("[persona] field of view %.1f deg\n", double(s.externalFov));
  }
  if (!isFloater() && persIsInternalView()) {
    gRangeIndex = (gRangeIndex + 1) % 4;
    trnSkySetViewRangeScale(kRangeScales[gRangeIndex]);
    trnSkyUpdate();
    trncdDestroyBuilding(1);
  }
}

void persSetFieldOfView(float degrees)
{
  S().viewMode = 0;
  S().sightFov = 0.0f;
  setProjection(degrees, 0.1f);
}

float persGetViewRangeScale() { return kRangeScales[gRangeIndex & 3]; }

void persOnExternalLocked(int) { S().externalMode = 0; }
void persOnExternalRubberband(int) { S().externalMode = 1; }
void persOnExternalFixed(int)
{
  persPersonaState& s = S();
  s.externalMode = 2;
  if (!s.fixedPointTaken) persOnSetFixedCamera(1);
}
void persOnSetFixedCamera(int)
{
  persPersonaState& s = S();
  float ref[3], att[3];
  persGetCameraReference(ref, att);
  s.fixedPoint[0] = ref[0];
  s.fixedPoint[1] = ref[1];
  s.fixedPoint[2] = ref[2] + 1.0f;
  s.fixedPointTaken = 1;
}

int persViewHandler(int value, uint32_t code, const imapHandlerInfo*)
{
  const int pressed = value == 1;
  switch (code) {
    case IMAP_MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS: persOnToggleView(pressed); break;
    case PERS_KEY_EXTERNAL_VIEW: persEnterExternalView(pressed); break;
    case PERS_KEY_INTERNAL_VIEW: persSelectCrewView(pressed); break;
    case IMAP_TMP_INSTRUMENT_VIEW: persOnInstrumentView(pressed); break;
    case IMAP_TMP_GUNSIGHT_VIEW: persOnGunsightView(pressed); break;
    case IMAP_TMP_CHANGE_FOV:
    case IMAP_TMP_CHANGE_FOV_UP:
    case IMAP_TMP_CHANGE_FOV_DOWN: persOnChangeFov(pressed, code); break;
    // The zoom keys step the field of view as the mouse wheel does, one step a press.
    case IMAP_HOLD_ZOOMIN: persOnChangeFov(pressed, IMAP_TMP_CHANGE_FOV_UP); break;
    case IMAP_HOLD_ZOOMOUT: persOnChangeFov(pressed, IMAP_TMP_CHANGE_FOV_DOWN); break;
    // The external camera modes act on press and release alike.
    case IMAP_MOM_EXTERNAL_LOCKED: persOnExternalLocked(pressed); break;
    case IMAP_MOM_EXTERNAL_RUBBERBAND: persOnExternalRubberband(pressed); break;
    case IMAP_MOM_EXTERNAL_FIXED: persOnExternalFixed(pressed); break;
    case IMAP_MOM_SET_FIXED_CAMERA: persOnSetFixedCamera(pressed); break;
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
  if (!persIsInternalView()) {
    persComputeExternalView(position, angles);
    return;
  }
  float eye[3] = {0, 0, 0}, ang[3] = {0, 0, 0};
  OBJECT* source = nullptr;
  OBJECT* frame = nullptr;
  if (s.eyeNode && localPlayer().vehicle) {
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
    // Without a physics model the frame is not placed: the view stays level.
    if (!persGetLocalMLModel()) obMatrixIdentity(&m);
    // A crew eye's frame made a turn looks along its second axis's back, as a sight's does.
    const OBJECT* root = persGetVehicleModel();
    const bool turned = s.viewMode == 0 && root && properCrewFrame(&m, root->matrix);
    cameraAnglesOfFrame(m, s.viewMode == 0 && !turned ? -kPi / 2 : kPi / 2, ang);
  } else if (localPlayer().vehicle && isPerson()) {
    // A soldier's eye: the infantry view's eye matrix (relative to the body) placed by his model.
    piMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    OBJECT* root = persGetVehicleModel();
    if (root && obIsObject(root) && fpFPSGetEyeMatrix(persGetLocalMLModel(), m.e) == 1) {
      m.e[14] = -m.e[14];
      obMatrixMultiply(&m, &m, &root->matrix);
      mathMatrixToEuler(ang, m.e, 0);
      // The heading read off the placed frame is the one his body and first-person arms are drawn
      // at; a rider's frame is turned half round about its long axis, so his heading and tilt
      // change sign.
      if (fpFPSIsRiding(root)) {
        ang[0] = -ang[0];
        ang[1] = -ang[1];
        ang[2] = -ang[2];
      }
      eye[0] = -m.e[12];
      eye[1] = -m.e[13];
      eye[2] = -m.e[14];
      ang[0] -= kPi / 2;
    }
  } else if (const mlVEHICLE* model = localPlayer().vehicle ? persGetLocalMLModel() : nullptr) {
    // No eye node: the model's frame as it is drawn (mlPlaceObject), at the physics position.
    const AttitudeVector& drawn = model->exportedAttitude;
    const float turn[3] = {float(-drawn.a1), float(-drawn.a0), float(drawn.a2)};
    piMATRIX frame;
    obMatrixIdentity(&frame);
    mathEulerToMatrix(frame.e, 0, turn);
    cameraAnglesOfFrame(frame, -kPi / 2, ang);
    FLOAT64VECTOR origin{0, 0, 0};
    trnGetWorldOrigin(&origin);
    const float scale = engConfig.worldScale > 0.0f ? engConfig.worldScale : 1.0f;
    eye[0] = float(origin.x - model->position.x * scale);
    eye[1] = float(origin.y - model->position.y * scale);
    eye[2] = float(origin.z + model->position.z * scale);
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

namespace {

// A DOF node's joint set to a rotation (Euler order 0) and a translation.
void setDofMatrix(OBJECT* node, const float angles[3], const float translation[3])
{
  OBDOF* d = static_cast<OBDOF*>(node->dof);
  obMatrixIdentity(&d->directMatrix);
  if (angles[0] != 0.0f || angles[1] != 0.0f || angles[2] != 0.0f) mathEulerToMatrix(d->directMatrix.e, 0, angles);
  for (int j = 0; j < 3; j++) d->directMatrix.e[12 + j] = translation ? translation[j] : 0.0f;
  d->flags |= OBDOF_DIRECT;
}

bool hasDof(const OBJECT* node) { return node && (node->flags & OBJECT_NOTOBJECT) == OBJECT_DOF && node->dof; }

}  // namespace

void persUpdateHeadMotion()
{
  persPersonaState& s = S();
  mlVEHICLE* model = localPlayer().vehicle ? persGetLocalMLModel() : nullptr;
  const int now = gameloopTime;
  const double dt = std::min(std::max(double(now - s.lookTime) / 1000.0, 0.0), 10.0);
  s.lookTime = now;
  if (!model || !hasDof(s.eyeNode) || !hasDof(s.headTurnNode) || !hasDof(s.headNode)) return;
  const float scale = engConfig.worldScale > 0.0f ? engConfig.worldScale : 1.0f;

  // The head turns about the head-turn joint's pivot: where it sits off the model's reference
  // point, and how it is turned, decide what the head feels.
  OBDOF* turn = static_cast<OBDOF*>(s.headTurnNode->dof);
  const double pivot[3] = {turn->fromLocal.e[12] / scale, turn->fromLocal.e[13] / scale, turn->fromLocal.e[14] / scale};
  double offset[3] = {0, 0, 0}, r[3] = {0, 0, 0};
  mlHeadMotion(offset, r, model, pivot, (turn->flags & OBDOF_DIRECT) ? turn->directMatrix.e : nullptr);
  if (engConfig.fieldOfView >= 45.0f) r[0] = r[1] = r[2] = 0.0;

  const float headAngles[3] = {float(-r[1] / 2), float(r[0] / 2), float(r[2] / 2)};
  const float headMove[3] = {float(offset[0]) * scale, float(offset[1]) * scale, float(-offset[2]) * scale};
  setDofMatrix(s.headNode, headAngles, headMove);

  // The look turn, each triple smoothed: the head-turn joint over 0.05 s, the eye over 0.03 s.
  double look[2][3] = {{0, 0, 0}, {0, 0, 0}};
  if (s.viewMode == 0) mlGetViewTurn(look[0], look[1]);
  const double lag[2] = {0.05, 0.03};
  for (int k = 0; k < 2; k++)
    for (int j = 0; j < 3; j++) {
      double& f = s.lookFilter[k][j];
      f = (f * lag[k] + dt * look[k][j]) / (dt + lag[k]);
      if (!std::isfinite(f)) f = 0.0;
    }
  const double* p = s.lookFilter[0];
  const double* q = s.lookFilter[1];
  // A joint's positive turn about the drawing's vertical (downward) axis turns it to the left; the
  // look turn counts to the right.
  const float lookAngles[3] = {float(-p[1]), float(-p[0]), float(p[2])};
  const float tiltAngles[3] = {float(-r[1]), float(r[0]), float(r[2])};
  piMATRIX first, second, product;
  obMatrixIdentity(&first);
  obMatrixIdentity(&second);
  mathEulerToMatrix(first.e, 0, lookAngles);
  mathEulerToMatrix(second.e, 0, tiltAngles);
  obMatrixMultiply(&product, &first, &second);
  turn->directMatrix = product;
  turn->flags |= OBDOF_DIRECT;
  const float eyeAngles[3] = {float(-q[1]), float(-q[0]), float(q[2])};
  setDofMatrix(s.eyeNode, eyeAngles, nullptr);
}

constexpr float kDeathClimbSeconds = 4.0f;
constexpr float kDeathClimbHeight = 12.0f;  // how far the death view climbs above its start

void persDeathViewTick()
{
  persPersonaState& s = S();
  if (persIsInternalView()) persEnterExternalView(1);
  persExternalFlag = 1;
  setProjection(90.0f, 1.0f);
  s.externalMode = 2;
  const bool first = !localPlayer().deathView;
  localPlayerSetDeathView(true);
  float ref[3], att[3];
  persGetCameraReference(ref, att);
  mlVEHICLE* model = persGetLocalMLModel();
  if (first) {
    s.deathClimb = 0;
    double p[3] = {0, 0, 0}, v[3] = {0, 0, 0}, a[3] = {0, 0, 0};
    if (model) mlGetMotion(model, p, v, a);
    // Where the vehicle will be 1.5 s later, in the camera's axes.
    float point[3] = {ref[0] - 1.5f * float(v[0]), ref[1] - 1.5f * float(v[1]), ref[2] + 1.5f * float(v[2])};
    // A crash into the ground (an aircraft's dive) would be far under the ground by then: lifted
    // onto the ground there, the camera would look back along the ground at a wreck a hundred
    // metres off, or down onto its own patch of grass. It watches the wreck where it lies
    // instead, climbing over it as over a wreck standing still.
    float under[3] = {point[0], point[1], point[2]};
    const bool crashed = model && liftAboveSurface(under, 1.0f);
    if (crashed)
      for (int j = 0; j < 3; j++) point[j] = ref[j];
    float side = cameraDistance();
    if (std::rand() & 1) side = -side;
    s.deathClimbStep = std::fabs(side);
    const float ahead[3] = {point[0], point[1], point[2]};
    if (model) {
      // The side chosen at random; where that side's point lies inside something standing there
      // (a hangar's wall, a dock), the other side, so the camera is not lifted onto a roof that
      // hides the wreck.
      for (int attempt = 0; attempt < 2; ++attempt) {
        const float off[3] = {side, 0.0f, std::fabs(side)};
        for (int j = 0; j < 3; j++)
          point[j] = ahead[j] + off[0] * model->bodyMatrix[j] + off[1] * model->bodyMatrix[4 + j] +
                     off[2] * model->bodyMatrix[8 + j];
        float probe[3] = {point[0], point[1], point[2]};
        if (!liftAboveSurface(probe, 1.0f)) break;
        side = -side;
      }
      const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      if (speed < 40.0 || crashed) s.deathClimb = 1;
    }
    liftAboveSurface(point, 1.0f);
    for (int j = 0; j < 3; j++) s.fixedPoint[j] = point[j];
    s.fixedPointTaken = 1;
  }
  const float seconds = localPlayer().vehicle ? float(gameloopTime - vehGetStateStamp(localPlayer().vehicle, PERS_STATE_DESTROYED)) / 1000.0f : 0.0f;
  // The climb lasts as long as the wreck is meant to stay in the world (the vehicle manager takes
  // it away 4 s after its destruction); where the wreck stays longer (online, until the player
  // leaves), the camera holds where the climb ended instead of drifting away from it for ever.
  // The climb rises a step a frame up to a ceiling above the camera's distance, so that on a slow
  // machine (few frames in those seconds) it still clears what stands around the wreck.
  if (s.deathClimb && (seconds <= kDeathClimbSeconds || s.deathClimbStep < cameraDistance() + kDeathClimbHeight)) {
    if (s.deathClimbStep < cameraDistance() + kDeathClimbHeight) s.deathClimbStep += 0.1f;
    const float t = std::min(std::max(seconds, 0.0f), kDeathClimbSeconds);
    // Under a roof the whole climb is drawn in toward the wreck, so that the camera keeps looking
    // down at it as steeply as in the open.
    const float scale = std::min(1.0f, climbCeiling(ref) / s.deathClimbStep);
    s.fixedPoint[0] = ref[0] + scale * t * 0.2f * s.deathClimbStep;
    s.fixedPoint[1] = ref[1] + scale * t * 0.2f * s.deathClimbStep;
    s.fixedPoint[2] = ref[2] + scale * s.deathClimbStep;
  }
  keepInSight(s.fixedPoint, ref);
  // A fast crash's point ahead of the wreck (where it would have been 1.5 s later) lies deep under
  // the ground when it dived in, and the line to a wreck buried in the ground meets the ground
  // short of it: the camera comes up above the ground, each frame as the climb moves it (from
  // under the ground the eye sees the sky through it).
  keepAboveGround(s.fixedPoint);
}

void persGetCameraReference(float position[3], float angles[3])
{
  for (int j = 0; j < 3; j++) position[j] = angles[j] = 0.0f;
  vehVehicle* v = persGetVehicle();
  if (!v) return;
  FLOAT64VECTOR origin{0, 0, 0};
  trnGetWorldOrigin(&origin);
  const float scale = engConfig.worldScale > 0.0f ? engConfig.worldScale : 1.0f;
  const mlVEHICLE* model = persGetLocalMLModel();
  double p[3];
  if (model) {
    float eye[3] = {0, 0, 0};
    if (persIsInternalView() && mlGetEyePoint(model, eye) == 0) {
      p[0] = eye[0];
      p[1] = eye[1];
      p[2] = eye[2];
    } else {
      p[0] = model->position.x;
      p[1] = model->position.y;
      p[2] = model->position.z;
    }
    angles[0] = float(model->attitude.a0);
    angles[1] = float(model->attitude.a1);
    angles[2] = float(model->attitude.a2);
  } else {
    vehGetPosition(v, p);
  }
  position[0] = float(-(p[0] * scale - origin.x));
  position[1] = float(-(p[1] * scale - origin.y));
  position[2] = float(p[2] * scale - origin.z);
}

void persSetEyeView(const float camera[3], const float target[3], float angles[3])
{
  const float dx = target[0] - camera[0], dy = target[1] - camera[1], dz = target[2] - camera[2];
  const float h = std::atan2(dx, -dy);
  const float p = std::atan2(dz, std::sqrt(dx * dx + dy * dy));
  const float a1[3] = {0.0f, 0.0f, h}, a2[3] = {-p, 0.0f, 0.0f}, a3[3] = {-kPi / 2, 0.0f, 0.0f};
  piMATRIX m1, m2, m3, t, r;
  obMatrixIdentity(&m1);
  obMatrixIdentity(&m2);
  obMatrixIdentity(&m3);
  mathEulerToMatrix(m1.e, 21, a1);
  mathEulerToMatrix(m2.e, 0, a2);
  mathEulerToMatrix(m3.e, 21, a3);
  obMatrixMultiply(&t, &m1, &m2);
  obMatrixMultiply(&r, &t, &m3);
  mathMatrixToEuler(angles, r.e, 21);
}

void persComputeExternalView(piVECTOR* position, piVECTOR* angles)
{
  persPersonaState& s = S();
  float ref[3], att[3];
  persGetCameraReference(ref, att);
  const float scale = engConfig.worldScale > 0.0f ? engConfig.worldScale : 1.0f;
  float camera[3] = {ref[0], ref[1], ref[2]};
  const float orbit[3] = {s.orbit[1], 0.0f, s.orbit[0]};
  piMATRIX rot;
  obMatrixIdentity(&rot);
  mathEulerToMatrix(rot.e, 21, orbit);
  auto rotate = [&rot](const float in[3], float out[3]) {
    for (int j = 0; j < 3; j++) out[j] = in[0] * rot.e[j] + in[1] * rot.e[4 + j] + in[2] * rot.e[8 + j];
  };
  if (s.externalMode == 2) {
    for (int j = 0; j < 3; j++) camera[j] = s.fixedPoint[j];
  } else if (s.externalMode == 1) {
    const float ideal0[3] = {0.0f, -20.0f * scale, 0.0f};
    float ideal[3];
    rotate(ideal0, ideal);
    for (int j = 0; j < 3; j++) ideal[j] = ref[j] - ideal[j];
    gRubber.step(ref, ideal, gameloopTime);
    for (int j = 0; j < 3; j++) camera[j] = ideal[j] + float(gRubber.offset[j]);
  } else {
    // Locked: behind the vehicle as it faces (the drawn model's forward axis, turned by the
    // orbit's yaw), twice its radius away and above it by half its radius, so that every time the
    // view is chosen the whole vehicle shows ahead of the camera, whichever way it has turned.
    const float d = cameraDistance();
    const OBJECT* root = persGetVehicleModel();
    float ahead[2] = {0.0f, 1.0f};
    if (root) {
      const float fx = root->matrix.e[4], fy = root->matrix.e[5], n = std::sqrt(fx * fx + fy * fy);
      if (n > 1e-4f) ahead[0] = fx / n, ahead[1] = fy / n;
    }
    const float c = std::cos(s.orbit[0]), sn = std::sin(s.orbit[0]);
    const float turned[2] = {ahead[0] * c - ahead[1] * sn, ahead[0] * sn + ahead[1] * c};
    // The eye is the negated drawing position: behind in the drawing is ahead here.
    camera[0] = ref[0] + 2.0f * d * turned[0];
    camera[1] = ref[1] + 2.0f * d * turned[1];
    camera[2] = ref[2] + 0.5f * d + 1.5f * scale;
  }
  if (s.externalMode != 2) {
    keepAboveGround(camera);
    // Nor inside what stands on the ground (the launch's dock at the pond's edge).
    float nearDistance = 1.0f;
    rnGetSkyLevel(&nearDistance);
    if (liftAboveSurface(camera, 1.5f * nearDistance) && !gLiftLogged) {
      gLiftLogged = true;
      std::printf("[persComputeExternalView] the camera was inside the ground or an object: lifted above it\n");
    }
  }
  float ang[3];
  persSetEyeView(camera, ref, ang);
  if (s.cameraShake > 0.0f)
    for (float& a : ang) a += s.cameraShake * float(std::rand()) / (float(RAND_MAX) + 1.0f);
  if (position) *position = piVECTOR{camera[0], camera[1], camera[2]};
  if (angles) *angles = piVECTOR{ang[0], ang[1], ang[2]};
}

namespace {

// A full-screen black rectangle at a depth with an opacity.
void drawBlackScreen(float depth, float alpha)
{
  persPushScreenMatrices();
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0, 0, 0, alpha);
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, depth);
  glVertex3f(1, -1, depth);
  glVertex3f(1, 1, depth);
  glVertex3f(-1, 1, depth);
  glEnd();
  glPopAttrib();
  persPopScreenMatrices();
}

float randomUnit() { return float(std::rand()) / (float(RAND_MAX) + 1.0f); }

}  // namespace

void persDrawScreenOverlays()
{
  persPersonaState& s = S();
  // Smoke in the crew compartment darkens the view past 0.8.
  if (persIsInternalView() && localPlayer().vehicle && s.eyeSmoke > 0.8f)
    drawBlackScreen(0.008f, std::min((s.eyeSmoke - 0.8f) * 4.0f, 1.0f));
  // An eye below the terrain sees black: nothing under it, but ground from above. The eye in the
  // drawing's frame (the camera's position negated), where down is +z.
  if (!persGetLocalMLModel() || isFloater()) return;
  const float eye[3] = {-rnCamera.position[0], -rnCamera.position[1], -rnCamera.position[2]};
  float down[3] = {eye[0], eye[1], eye[2] + 30000.0f};
  if (trncdIntersectSegment(eye, down)) return;
  const float above[3] = {eye[0], eye[1], eye[2] - 10000.0f};
  float end[3] = {eye[0], eye[1], eye[2] + 30000.0f};
  if (!trncdIntersectSegment(above, end)) return;
  drawBlackScreen(0.0f, 1.0f);
}

float persEyeSmokeStep(float dt)
{
  persPersonaState& s = S();
  vehVehicle* v = localPlayer().vehicle;
  if (!v) return s.eyeSmoke = 0.0f;
  dt = std::isfinite(dt) ? std::min(std::max(dt, 0.0f), 10.0f) : 0.0f;
  // A burning vehicle fills with smoke over 8 s.
  float amount = 0.0f;
  if (v->anim.stateFlags & VEH_ANIM_TANKFIRE)
    amount = std::min(std::max(float(gameloopTime - v->anim.tankFireStart), 0.0f) / 1000.0f * 0.125f, 1.0f);
  // The dust the vehicle's own gunfire raised; it thins by 0.01 a second; what the eye sees of it
  // falls at once and rises slowly.
  s.eyeDust = std::min(s.eyeDust + vehfxTakeDust(v), 1.0f);
  if (s.eyeDust > 0.0f) {
    s.eyeDust = std::max(s.eyeDust - 0.01f * dt, 0.0f);
    s.eyeDustShown = s.eyeDust < s.eyeDustShown ? s.eyeDust : std::min(s.eyeDustShown + 0.1f * dt, s.eyeDust);
    if (s.viewMode != 2) amount = std::min(amount + std::min(s.eyeDustShown, 0.5f), 1.0f);
  }
  return s.eyeSmoke = amount;
}

void persSpawnEyeSprites()
{
  static int lastTime = 0;
  const float dt = float(gameloopTime - lastTime) / 1000.0f;
  lastTime = gameloopTime;
  if (!persIsInternalView() || !localPlayer().vehicle) return;
  const float amount = persEyeSmokeStep(dt);
  if (amount <= 0.01f) return;
  // Just in front of the eye, along the view.
  const float* f = rnCamera.axes[2];
  piVECTOR at{-rnCamera.position[0] + 0.06f * f[0], -rnCamera.position[1] + 0.06f * f[1],
              -rnCamera.position[2] + 0.06f * f[2]};
  const int now = gameloopTime;
  auto sprite = [&](int cell, float intensity) {
    FLOAT64VECTOR world;
    fxRenderToWorld(&world, &at);
    const float spin[3] = {2.0f * kPi * randomUnit(), 2.0f * randomUnit() - 1.0f, 0.0f};
    fxAddSprite(&world, nullptr, 0.0f, intensity, intensity, intensity, intensity, 0.5f, 0.5f, 0.5f, 0.5f, now,
                now + 50, now + 50, now + 50, cell, spin, 5378, nullptr);
  };
  if (amount > 0.5f) {
    sprite(11, (amount - 0.5f) * 2.0f);
    at.x += 0.001f * f[0];
    at.y += 0.001f * f[1];
    at.z += 0.001f * f[2];
  }
  sprite(12, amount);
}

void persShiftFixedCamera(float x, float y, float z)
{
  persPersonaState& s = S();
  s.fixedPoint[0] -= x;
  s.fixedPoint[1] -= y;
  s.fixedPoint[2] -= z;
}
