// Sight ballistics and fire control: ballistic tables integrated with the drag table, the range
// knob turned into elevation, sight tilt and range readout, the torpedo intercept, the high-angle
// launch table and the gun convergence distance.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "fp/fpsoldier.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "pers/persprivate.h"
#include "pers/sightprivate.h"
#include "rn/rn.h"
#include "ui/input.h"
#include "weap/weap.h"

namespace {

const double kDt = 0.008;
const double kGravityStep = 0.0784;  // 9.8 x dt
const double kDegrees = 57.29578;
const float kMaxTableRange = 7990.0f;
// A shot is followed for at most ten simulated minutes.
const long kMaxSteps = long(600.0 / kDt);

persFireControl gFc;

// The drag coefficient at a Mach number (the drag table in steps of 0.005).
double dragCoefficient(double mach)
{
  const double m = mach / 0.005;
  if (!(m >= 0.0)) return weapDragTable[0];
  const double fl = std::floor(m);
  if (fl + 1.0 > double(WEAP_DRAG_ENTRIES - 1)) return weapDragTable[WEAP_DRAG_ENTRIES - 1];
  const int i = int(fl);
  return weapDragTable[i] + (m - fl) * (weapDragTable[i + 1] - weapDragTable[i]);
}

}  // namespace

double persDragFactor(double rho, double c, double speed, double bc)
{
  if (!(bc > 0.0) || !(c > 0.0)) return 0.0;
  return rho * dragCoefficient(speed / c) * speed / (bc * 1790.0);
}

namespace {

double dragFactor(double rho, double c, double speed, double bc) { return persDragFactor(rho, c, speed, bc); }

double length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The mean of a step's drag acceleration k * v and the step before's (its own on the first step);
// the step's is kept in prevA for the next.
void meanAcceleration(double k, const double v[3], double prevA[3], bool& first, double mean[3])
{
  for (int j = 0; j < 3; j++) {
    const double a = k * v[j];
    mean[j] = first ? a : 0.5 * (a + prevA[j]);
    prevA[j] = a;
  }
  first = false;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a shot's path is integrated from: the round's muzzle velocity and ballistic coefficient and
// the drag table. A table kept for later calls is keyed by these values, never by the record's
// address (a record freed and another loaded in its place would otherwise get the old one's table).
struct ShotInputs {
  float velocity, bc;
  float drag[WEAP_DRAG_ENTRIES];
  bool matches(const weapAmmoType* ammo) const {
    return sameBits(velocity, ammo->velocity) && sameBits(bc, ammo->bc) &&
           std::memcmp(drag, weapDragTable, sizeof drag) == 0;
  }
  void take(const weapAmmoType* ammo) {
    velocity = ammo->velocity;
    bc = ammo->bc;
    std::memcpy(drag, weapDragTable, sizeof drag);
  }
};

// The high-angle table: distances of launches at 35 .. 88 degrees, for the shot it was built for
// (none before the first).
std::unique_ptr<ShotInputs> gHighAngleShot;
float gHighAngle[54];

void buildHighAngle(const weapAmmoType* ammo)
{
  const bool drags = double(ammo->bc) > 0.0;
  for (int k = 0; k < 54; k++) {
    const double angle = (35.0 + k) / kDegrees;
    double p[3] = {0, 0, 0};
    double v[3] = {0, ammo->velocity * std::cos(angle), ammo->velocity * std::sin(angle)};
    double prevA[3] = {0, 0, 0};
    bool first = true;
    gHighAngle[k] = 0.0f;
    for (long step = 0; step < kMaxSteps; step++) {
      double k2 = -0.0;  // the factor of a shot without drag, which needs no air
      if (drags) {
        double rho = 0, c = 0;
        mathAirDensity(&rho, std::max(p[2], 0.0));
        mathSpeedOfSound(&c, std::max(p[2], 0.0));
        k2 = -dragFactor(rho, c, length3(v), ammo->bc);
      }
      double mean[3];
      meanAcceleration(k2, v, prevA, first, mean);
      for (int j = 0; j < 3; j++) p[j] += v[j] * kDt + 0.5 * mean[j] * kDt * kDt;
      for (int j = 0; j < 3; j++) v[j] += mean[j] * kDt;
      v[2] -= kGravityStep;
      if (p[2] < 0.0) {
        gHighAngle[k] = float(p[1]);
        break;
      }
      // A height that is no number stays so: the shot never lands and the distance stays 0.
      if (std::isnan(p[2])) break;
    }
  }
  if (!gHighAngleShot) gHighAngleShot = std::make_unique<ShotInputs>();
  gHighAngleShot->take(ammo);
}

}  // namespace

persFireControl& persFireControlState() { return gFc; }

float persTableElevation(const persBallisticTable& t, float range)
{
  if (!(range > 0.0f)) range = 0.0f;
  range = std::min(range, kMaxTableRange);
  const int i = int(range / 10.0f);
  const float e = t.elevation[i] + (range - 10.0f * float(i)) / 10.0f * (t.elevation[i + 1] - t.elevation[i]);
  return e;
}

namespace {

// A shot's path integrated step by step into its table, and resumable. Each entry is written by
// the step that first reaches its mark, whatever range was asked, and the integration stops at the
// first mark past the range: so the table of a range is the table of the same shot integrated
// further, cut after the last mark within the range. One path serves every range asked of its
// shot and is integrated only as far as the farthest (the gun sight asks for the elevation of
// each range the knob passes), and keeps the last table it handed out, which serves again while
// the same marks are asked for.
struct ShotPath {
  ShotInputs shot;
  persBallisticTable table;  // the entries written so far (those before `entry`)
  persBallisticTable last;   // the table last handed out: `lastReached` entries, the rest held
  double rho = 0, c = 0;
  double p[3] = {0, 0, 0}, v[3] = {0, 0, 0}, prevA[3] = {0, 0, 0};
  double time = 0, prevDist = 0, prevZ = 0, prevTime = 0, mark = 0;
  bool first = true;
  bool ended = false;  // the position stopped being a number: no further mark is reached
  long step = 0;
  int entry = 0;
  int lastReached = -1;  // none handed out yet

  // Starts the path of a shot again (the tables' entries are written before they are read).
  void start(const weapAmmoType* ammo)
  {
    shot.take(ammo);
    mathAirDensity(&rho, 0.0);
    mathSpeedOfSound(&c, 0.0);
    for (int j = 0; j < 3; j++) p[j] = v[j] = prevA[j] = 0.0;
    v[1] = ammo->velocity;
    time = prevDist = prevZ = prevTime = mark = 0.0;
    first = true;
    ended = false;
    step = 0;
    entry = 0;
    lastReached = -1;
  }

  // Integrates on until the first mark past maxRange (or the end of the shot's ten minutes, or
  // of the table). The state is worked on in local copies and stored back once: the steps are
  // the same operations in the same order as one written on the members.
  void extend(float maxRange)
  {
    if (ended || step >= kMaxSteps || !(mark <= maxRange) || entry >= PERS_TABLE_ENTRIES) return;
    // The drag factor of a speed: none without a positive ballistic coefficient and speed of
    // sound; the drag table is the shot's own (equal to the global table whenever it is used).
    const bool drags = double(shot.bc) > 0.0 && c > 0.0;
    const double rhoL = rho, cL = c, bcScale = double(shot.bc) * 1790.0;
    const float* drag = shot.drag;
    double p0 = p[0], p1 = p[1], p2 = p[2], v0 = v[0], v1 = v[1], v2 = v[2];
    double a0 = prevA[0], a1 = prevA[1], a2 = prevA[2];
    double timeL = time, prevDistL = prevDist, prevZL = prevZ, prevTimeL = prevTime, markL = mark;
    bool firstL = first;
    long stepL = step;
    int entryL = entry;
    const double range = maxRange;
    for (; stepL < kMaxSteps && markL <= range && entryL < PERS_TABLE_ENTRIES; stepL++) {
      const double s = std::sqrt(v0 * v0 + v1 * v1 + v2 * v2);
      double k = 0.0;
      if (drags) {
        // The drag coefficient at the Mach number (the drag table in steps of 0.005).
        const double m = s / cL / 0.005;
        double cd;
        if (!(m >= 0.0)) {
          cd = drag[0];
        } else {
          const double fl = std::floor(m);
          if (fl + 1.0 > double(WEAP_DRAG_ENTRIES - 1)) {
            cd = drag[WEAP_DRAG_ENTRIES - 1];
          } else {
            const int i = int(fl);
            cd = drag[i] + (m - fl) * (drag[i + 1] - drag[i]);
          }
        }
        k = rhoL * cd * s / bcScale;
      }
      // The mean of the step's drag acceleration and the step before's (its own on the first).
      const double n0 = k * v0, n1 = k * v1, n2 = k * v2;
      const double mean0 = firstL ? n0 : 0.5 * (n0 + a0);
      const double mean1 = firstL ? n1 : 0.5 * (n1 + a1);
      const double mean2 = firstL ? n2 : 0.5 * (n2 + a2);
      a0 = n0;
      a1 = n1;
      a2 = n2;
      firstL = false;
      const double old0 = v0, old1 = v1, old2 = v2;
      v0 -= mean0 * kDt;
      v1 -= mean1 * kDt;
      v2 -= mean2 * kDt;
      v2 -= kGravityStep;
      if (std::fabs(v0) < std::fabs(old0) || std::fabs(v1) < std::fabs(old1)) {
        p0 += old0 * kDt + 0.5 * mean0 * kDt * kDt;
        p1 += old1 * kDt + 0.5 * mean1 * kDt * kDt;
        p2 += old2 * kDt + 0.5 * mean2 * kDt * kDt;
      } else {
        p0 += v0 * kDt;
        p1 += v1 * kDt;
        p2 += v2 * kDt;
      }
      timeL += kDt;
      const double dist = std::sqrt(p0 * p0 + p1 * p1 + p2 * p2);
      // A position that is no number stays so and reaches no further mark: the entries are done.
      if (std::isnan(dist)) {
        ended = true;
        break;
      }
      if (dist >= markL) {
        float t = 0.0f, drop = 0.0f, elevation = 0.0f;
        if (prevDistL >= 0.00001) {
          const double f = (markL - prevDistL) / (dist - prevDistL);
          t = float(prevTimeL + f * kDt);
          drop = float(-(prevZL + f * (p2 - prevZL)));
          elevation = float(std::atan2(double(drop), dist) * kDegrees);
        }
        table.time[entryL] = t;
        table.drop[entryL] = drop;
        table.elevation[entryL] = elevation;
        entryL++;
        markL += 10.0;
      }
      prevDistL = dist;
      prevZL = p2;
      prevTimeL = timeL;
    }
    p[0] = p0, p[1] = p1, p[2] = p2;
    v[0] = v0, v[1] = v1, v[2] = v2;
    prevA[0] = a0, prevA[1] = a1, prevA[2] = a2;
    time = timeL, prevDist = prevDistL, prevZ = prevZL, prevTime = prevTimeL, mark = markL;
    first = firstL;
    step = stepL;
    entry = entryL;
  }

  // The table of the shot up to maxRange (0 .. 8000 m): the entries whose marks lie within it;
  // entries the shot did not reach keep the last value reached.
  void tableTo(persBallisticTable* t, float maxRange)
  {
    extend(maxRange);
    const int reached = std::min(entry, marksWithin(maxRange));
    if (reached != lastReached) {
      const size_t bytes = sizeof(float) * size_t(reached);
      std::memcpy(last.time, table.time, bytes);
      std::memcpy(last.drop, table.drop, bytes);
      std::memcpy(last.elevation, table.elevation, bytes);
      holdFrom(last.time, reached);
      holdFrom(last.drop, reached);
      holdFrom(last.elevation, reached);
      lastReached = reached;
    }
    std::memcpy(t, &last, sizeof *t);
  }

  // How many marks (0, 10, 20 .. m) lie within a range: 10 * i <= range.
  static int marksWithin(float maxRange)
  {
    const double range = maxRange;
    if (!(range >= 0.0)) return 0;
    if (range >= 10.0 * (PERS_TABLE_ENTRIES - 1)) return PERS_TABLE_ENTRIES;
    int i = int(range / 10.0);
    while (i < PERS_TABLE_ENTRIES && 10.0 * i <= range) i++;
    while (i > 0 && !(10.0 * (i - 1) <= range)) i--;
    return i;
  }

  // Entries from `from` on hold the one before (zero when there is none), copied in doubling
  // runs.
  static void holdFrom(float* e, int from)
  {
    if (from <= 0) {
      std::memset(e, 0, sizeof(float) * PERS_TABLE_ENTRIES);
      return;
    }
    int held = 1;  // entries from - held .. from - 1 all hold the value
    for (int i = from; i < PERS_TABLE_ENTRIES;) {
      const int n = std::min(held, PERS_TABLE_ENTRIES - i);
      std::memcpy(e + i, e + i - n, sizeof(float) * size_t(n));
      i += n;
      held += n;
    }
  }
};

// The paths of the last few shots asked for: a sight program may name several rounds, each on
// several lines, and the gun sight asks for the elevation of the same round each frame. Any
// difference in a bit of the ammunition or the drag table is another shot.
constexpr int kKeptPaths = 4;

}  // namespace

int persSightBuildTable(persBallisticTable* t, const weapAmmoType* ammo, float maxRange)
{
  if (!t) return 0;
  if (!ammo) {
    std::memset(t, 0, sizeof *t);
    return 1;
  }
  maxRange = std::min(std::max(maxRange, 0.0f), 8000.0f);
  thread_local std::unique_ptr<ShotPath> paths[kKeptPaths];
  thread_local int nextPath = 0;
  ShotPath* path = nullptr;
  for (std::unique_ptr<ShotPath>& kept : paths)
    if (kept && kept->shot.matches(ammo)) path = kept.get();
  if (!path) {
    std::unique_ptr<ShotPath>& slot = paths[nextPath];
    nextPath = (nextPath + 1) % kKeptPaths;
    if (!slot) slot.reset(new ShotPath);
    slot->start(ammo);
    path = slot.get();
  }
  path->tableTo(t, maxRange);
  return 1;
}

float persHighAngleElevation(const weapAmmoType* ammo, float range)
{
  if (!ammo) return 35.0f;
  if (!gHighAngleShot || !gHighAngleShot->matches(ammo)) buildHighAngle(ammo);
  for (int i = 0; i <= 52; i++) {
    const float c = gHighAngle[i], b = gHighAngle[i + 1];
    if (c == b || c <= 0.0f || b <= 0.0f) return 35.0f;
    if (b < range && range < c) return (35.0f + float(i)) + (c - range) / (c - b);
  }
  return 35.0f;
}

int persGunsightElevation(float* out, const char* name, float range)
{
  weapAmmoType* ammo = nullptr;
  if (!name || vehFindAmmo(&ammo, name) != 0 || !ammo) return 0;
  float e;
  if (ammo->kind == WEAP_AMMO_MORTAR) {
    e = persHighAngleElevation(ammo, range) * 0.017453f;
  } else {
    if (!(range > 0.0f)) range = 0.0f;
    range = std::min(range, 7900.0f);
    persBallisticTable table;
    persSightBuildTable(&table, ammo, range + 100.0f);
    e = persTableElevation(table, range) * 0.017453f;
  }
  if (std::isnan(e)) return 0;
  if (out) *out = e;
  return 1;
}

float persKnobRange()
{
  const persBallisticTable* t = persSightFirstGunsightTable();
  if (!t) return 0.0f;
  const float knob = persKnobAngle(gFc);
  for (int i = 0; i < PERS_TABLE_ENTRIES; i++)
    if (t->elevation[i] > knob) return 10.0f * float(i);
  return 0.0f;
}

// The local player's record carries the knob's range for the fire directors, whether the sight is
// drawn or not: it is written wherever the knob, its span or the sight's table changes.
void persPublishSightRange() { localPlayerSetSightRange(persKnobRange()); }

void persSightSetRangeKnob(float value)
{
  gFc.rangeKnob = std::min(std::max(value, 0.0f), 1.0f);
  persPublishSightRange();
}
float persGetRangeKnob() { return gFc.rangeKnob; }
void persSetSightSway(float value) { persSightSetRangeKnob(value); }

void persSightUpdate()
{
  const int now = gameloopTime;
  const float dt = gFc.ticked ? std::max(float(now - gFc.lastTick) / 1000.0f, 0.0f) : 0.0f;
  gFc.ticked = true;
  gFc.lastTick = now;
  auto step = [dt](float& knob, int rate, float speed, float lo, float hi) {
    knob = std::min(std::max(knob + float(rate) * dt * speed, lo), hi);
  };
  step(gFc.rangeKnob, gFc.rangeRate, 0.2f, 0.0f, 1.0f);
  step(gFc.targetSpeed, gFc.speedRate, 0.2f, 0.0f, 1.0f);
  step(gFc.targetAngle, gFc.angleRate, 0.2f, -1.0f, 1.0f);
  step(gFc.torpedoDepth, gFc.depthRate, 0.4f, 0.0f, 1.0f);
  weapSetTorpedoDepth(gFc.torpedoDepth * 9.0f + 1.0f);
  persSightApplyTilt(persKnobAngle(gFc));
  persPublishSightRange();
  if (gFc.readoutRequested) persReadoutSetRange(localPlayer().crew.sightRange);
}

float persGetBearing()
{
  mlVEHICLE* model = persGetLocalMLModel();
  if (!model) return 0.0f;
  const WorldPosition_m ahead = {0.0, 1.0, 0.0};
  WorldPosition_m f;
  mathUnrotateByAttitude(&f, &ahead, &model->attitude);
  // The camera looks along minus its third axis, in drawing axes (x and y of the physics negated).
  const double view[3] = {-rnCamera.axes[2][0], -rnCamera.axes[2][1], -rnCamera.axes[2][2]};
  const double fwd[3] = {-f.x, -f.y, f.z};
  const double lv = length3(view), lf = length3(fwd);
  if (lv <= 0.0 || lf <= 0.0) return 0.0f;
  double dot = (view[0] * fwd[0] + view[1] * fwd[1] + view[2] * fwd[2]) / (lv * lf);
  dot = std::min(std::max(dot, -1.0), 1.0);
  const double angle = std::acos(dot);
  return float(view[0] * fwd[1] - fwd[0] * view[1] < 0.0 ? -angle : angle);
}

int persMarkBearing(int, uint32_t, const imapHandlerInfo*)
{
  gFc.markedBearing = persGetBearing();
  gFc.solutionTime = 0.0f;
  return 0;
}

int persRequestSolution(int pressed, uint32_t, const imapHandlerInfo*)
{
  if (pressed) gFc.solutionRequest = 1;
  return 0;
}

int persOnFireControlKey(int pressed, uint32_t code, const imapHandlerInfo*)
{
  const int held = pressed ? 1 : 0;
  switch (code) {
    case IMAP_HOLD_GUNSIGHT_RANGE_INC:
    case IMAP_HOLD_GUNSIGHT_RANGE_DEC: {
      // An infantry body's range keys set its weapon's range.
      OBJECT* root = persGetVehicleModel();
      if (root && (root->flags2 & (1u << 21))) return fpFPSControlInput(pressed, code, 0);
      gFc.rangeRate = held * (code == IMAP_HOLD_GUNSIGHT_RANGE_INC ? 1 : -1);
      break;
    }
    case IMAP_TARGET_SPEED_INC: gFc.speedRate = held; break;
    case IMAP_TARGET_SPEED_DEC: gFc.speedRate = -held; break;
    case IMAP_TARGET_ANGLE_OFF_INC: gFc.angleRate = held; break;
    case IMAP_TARGET_ANGLE_OFF_DEC: gFc.angleRate = -held; break;
    case IMAP_TORPEDO_DEPTH_INCREASE: gFc.depthRate = held; break;
    case IMAP_TORPEDO_DEPTH_DECREASE: gFc.depthRate = -held; break;
    default: return 0;
  }
  gFc.solutionTime = 0.0f;
  return 0;
}

void persSetConvergence(float metres)
{
  if (std::isnan(metres)) return;
  localPlayerSetConvergence(std::min(std::max(metres, 0.0f), 800.0f));
}
float persGetConvergence() { return localPlayer().crew.convergence; }

int persAimAtConvergence(piMATRIX* out, OBJECT* mount, OBJECT* sight, float range)
{
  if (!out || !mount || !sight || !mount->dof || !sight->dof) return 0;
  if (range <= 0.001f) range = 400.0f;
  // The point `range` along the sight's forward axis, in the mount's frame.
  const OBDOF* sd = static_cast<const OBDOF*>(sight->dof);
  const OBDOF* md = static_cast<const OBDOF*>(mount->dof);
  piMATRIX s, m;
  obMatrixMultiply(&s, &sd->fromLocal, &sight->matrix);
  obMatrixMultiply(&m, &md->fromLocal, &mount->matrix);
  const float p[3] = {range * s.e[4] + s.e[12], range * s.e[5] + s.e[13], range * s.e[6] + s.e[14]};
  const float d[3] = {p[0] - m.e[12], p[1] - m.e[13], p[2] - m.e[14]};
  float q[3];
  for (int i = 0; i < 3; i++) q[i] = d[0] * m.e[i * 4] + d[1] * m.e[i * 4 + 1] + d[2] * m.e[i * 4 + 2];
  const float angles[3] = {-std::atan2(q[2], q[1]), 0.0f, std::atan2(q[0], q[1])};
  obMatrixIdentity(out);
  mathEulerToMatrix(out->e, 21, angles);
  return 1;
}

void persTorpedoSolve(float B, float A, float R, float S, float T, float* time, float* gyro)
{
  float t = -1.0f;
  float g = gyro ? *gyro : 0.0f;
  const double theta = 3.14159265358979 - std::fabs(B) - std::fabs(A);
  const double st = std::sin(theta);
  const double f = double(T) * T - double(S) * S;
  // No triangle (sin theta = 0) or a target as fast as the torpedo: no solution.
  if (std::fabs(st) > 1e-6 && std::fabs(f) > 1e-6) {
    const double o = std::fabs(R * std::sin(B) / st);
    const double p = 2.0 * S * (o - std::fabs(std::sin(A) * R / st) * std::cos(theta));
    const double D = p * p + 4.0 * f * R * R;
    if (D > 0.0) {
      const double r1 = (-p - std::sqrt(D)) / (2.0 * f);
      const double r2 = (std::sqrt(D) - p) / (2.0 * f);
      const double root = (r1 < 0.0 || (r2 >= 0.0 && r2 <= r1)) ? r2 : r1;
      if (root > 0.0) {
        const double x = st * (o - S * root) / (T * root);
        if (x >= -1.0 && x <= 1.0) {
          const double lead = std::asin(x);
          t = float(root);
          g = float(std::fabs(B) - lead);
          if (A * B < 0.0f) g = -g;
        }
      }
    }
  }
  if (time) *time = t;
  if (gyro) *gyro = g;
}
