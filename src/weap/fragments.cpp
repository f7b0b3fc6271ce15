// Fragments and shaped-charge jets: a burst becomes many short hit tests of temporary rounds,
// each resolved by the round step like any round.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/mathutil.h"
#include "client/vehcategory.h"
#include "ob/ob.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"
#include "weap/weapvehicles.h"

namespace {

// Each piece costs a full weapAmmoStep, so this bounds the work of one burst. Aimed bursts apply
// it before dividing pieces among targets, so their sum over all targets can still exceed it.
constexpr unsigned kMaxBurst = 4096;  // pieces of one burst
constexpr int kMaxPerTarget = 1024;   // aimed pieces per target

double unit() { return mathRandUnit(); }

// out must not be the same array as a or b: each component is written while the inputs are still
// being read.
void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// One temporary round swept from the point to point + velocity * seconds at time + seconds.
void sweep(weapAmmo* parent, weapAmmoType* type, const double point[3], const double velocity[3], double seconds,
           double time, uint32_t flags, int serial, void* target) {
  // The piece lives only for this call: it gets one step and its result is dropped, so nothing is
  // left in flight.
  weapAmmo piece{};
  piece.type = type;
  piece.flags = flags;
  piece.serial = serial;
  piece.target = target;
  piece.shooter = parent->shooter;
  for (int c = 0; c < 3; ++c) {
    piece.velocity[c] = velocity[c];
    // weapAmmoStep takes the segment's start as an argument but reads its end from position, so
    // the end must be set before the call.
    piece.position[c] = point[c] + velocity[c] * seconds;
  }
  // The step expects the time at the end of its interval. With time 10 and seconds 0.03, a hit
  // halfway along is dated 10.03 - 0.5 * 0.03 = 10.015.
  weapAmmoStep(&piece, point, seconds, time + seconds);
}

// The penetration constant of a piece of that mass, from the burst's base constant.
float pieceConstant(double mass, double base, double roundWeight, double fallback) {
  // A piece gets the base constant in proportion to its share of the round's weight: mass 0.01 of
  // a round of 10 gets a thousandth. The fallback avoids dividing by a weight of about zero.
  return static_cast<float>(roundWeight > 1e-7 ? mass * base / roundWeight : fallback);
}

// The pieces of one burst, truncated and capped (a type may ask for any number).
unsigned burstCount(double pieces, const char* typeName) {
  // Written as a negation so that NaN also yields no pieces. The cap is tested before the cast
  // because converting a double too large for unsigned is undefined.
  if (!(pieces > 0)) return 0u;
  if (pieces > double(kMaxBurst)) {
    printf("[weapAmmoFragments] %s: %.0f pieces capped at %u\n", typeName, pieces, kMaxBurst);
    return kMaxBurst;
  }
  return static_cast<unsigned>(pieces);
}

void classicFragments(weapAmmo* round, const double point[3], const double direction[3], double time) {
  const weapAmmoType* t = round->type;
  // numshrapnelpieces stays zero here, which ends the recursion: a piece that strikes a surface
  // calls weapAmmoFragments again, and that returns at once for such a type.
  weapAmmoType shrapnel{};
  weapCopyText(shrapnel.name, sizeof shrapnel.name, "shrapnel");
  shrapnel.diameter = shrapnel.weight = 0.001f;
  shrapnel.ricochetangle = 89.9999f;
  const double p0 = std::max(t->shrapnelpenetration != 0 ? double(t->shrapnelpenetration)
                                                          : 0.1 * t->penetrationconstant, 1e-8);
  // The count varies from burst to burst: 100 configured pieces and a draw of 0.25 give 75.
  const double pieces = t->numshrapnelpieces * (unit() + 0.5);
  const unsigned n = burstCount(pieces, t->name);
  // Both values are divisors below, so a zero count or a mass that is not positive must leave
  // here.
  if (n == 0 || !(t->totalshrapnelmass > 0)) return;
  // The speed at which the whole fragment mass carries 0.3 * explosive as kinetic energy;
  // explosive 15 and mass 1 give sqrt(9) = 3. It is the scale for the random extra speed, not the
  // full speed of a piece.
  const double vf = std::sqrt(2.0 * 0.3 * t->explosive / t->totalshrapnelmass);
  // Twice the even share, so that an even draw averages one share: mass 1 in 100 pieces gives 0.02
  // here and 0.01 on average.
  const double m2 = 2.0 * t->totalshrapnelmass / n;
  for (unsigned i = 0; i < n; ++i) {
    double r[3];
    for (double& c : r) c = 300.0 * (2.0 * unit() - 1.0);
    const double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double s = unit() * vf;
    double v[3];
    // r is not a unit vector: its own length counts as speed, and s lengthens it along the same
    // line. The direction is added unscaled; on an impact it is the round's velocity, so the
    // pieces inherit its motion.
    for (int c = 0; c < 3; ++c) v[c] = r[c] + (len > 0 ? s * r[c] / len : 0.0) + float(direction[c]);
    const double mass = unit() * m2;
    // The drawn mass acts only through this constant; the weight stays 0.001 for every piece.
    shrapnel.penetrationconstant = pieceConstant(mass, p0, t->weight, 1e-10);
    sweep(round, &shrapnel, point, v, 0.03, time, 0xe06u, static_cast<int>(i), nullptr);
  }
}

}  // namespace

void weapJetDirections(const double a[3], double out[5][3]) {
  static const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
  double p1[3], p2[3];
  if (a[0] < 0.001) {
    cross(Y, a, p1);
    cross(Z, a, p2);
  } else if (a[1] < 0.001) {
    cross(X, a, p1);
    cross(Z, a, p2);
  } else {
    cross(X, a, p1);
    cross(Y, a, p2);
  }
  // A sideways offset of |a| * tan 30° tilts a jet 30 degrees off the axis and makes it longer
  // than a. Axis (-1, 0, 0) gives offsets of 0.577 along z and y, so one jet is (-1, 0, 0.577).
  const double scale = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * std::tan(30.0f * 0.017453292f);
  for (double* p : {p1, p2}) {
    WorldPosition_m w{p[0], p[1], p[2]};
    mathNormalizeWorldPos(&w);
    p[0] = w.x * scale;
    p[1] = w.y * scale;
    p[2] = w.z * scale;
  }
  for (int c = 0; c < 3; ++c) {
    out[0][c] = a[c];
    out[1][c] = a[c] + p1[c];
    out[2][c] = a[c] - p1[c];
    out[3][c] = a[c] + p2[c];
    out[4][c] = a[c] - p2[c];
  }
}

int weapShapedChargeJets(weapAmmo* round, const double point[3], const double direction[3], double time) {
  const weapAmmoType* t = round->type;
  // shapedchargepenmm is copied below but numshrapnelpieces stays zero. weapAmmoFragments checks
  // that count first, so a jet that strikes something does not form jets of its own.
  weapAmmoType jet{};
  weapCopyText(jet.name, sizeof jet.name, "shaped charge jet");
  jet.kind = t->kind;
  jet.diameter = t->diameter;
  jet.explosive = t->explosive;
  jet.shapedchargepenmm = t->shapedchargepenmm;
  weapCopyText(jet.explosionsoundnear, sizeof jet.explosionsoundnear, t->explosionsoundnear);
  weapCopyText(jet.explosionsoundfar, sizeof jet.explosionsoundfar, t->explosionsoundfar);
  jet.weight = 0.1f * t->weight;
  const double pen = t->shapedchargepenmm;
  jet.penetrationconstant = static_cast<float>(std::max(pen / 63096.0, 1e-8));
  jet.ricochetangle = 89.9999f;
  double axis[3] = {direction[0], direction[1], direction[2]};
  // A placed charge ignores the direction passed in and uses its stored axis, turned by the object
  // it sits on. The matrix translation is left out because this is a direction, and z changes sign
  // between drawing and world coordinates.
  if ((round->flags & WEAP_ROUND_PLACED) && round->attachedObject) {
    const float* m = round->attachedObject->matrix.e;
    const float* a = round->localAxis;
    for (int c = 0; c < 3; ++c) axis[c] = a[0] * m[c] + a[1] * m[4 + c] + a[2] * m[8 + c];
    axis[2] = -axis[2];
  }
  double jets[5][3];
  weapJetDirections(axis, jets);
  const float seconds = static_cast<float>(pen) / 100.0f;
  for (auto& j : jets) {
    weapAmmo piece{};
    piece.type = &jet;
    piece.flags = 0x100606u;
    piece.serial = round->serial;
    piece.shooter = round->shooter;
    // The end is set directly and the velocity stays zero. Penetration scales both length and
    // duration: 400 gives an end at 40000 * j after 4 seconds.
    for (int c = 0; c < 3; ++c) piece.position[c] = point[c] + j[c] * 100.0 * pen;
    weapAmmoStep(&piece, point, seconds, time + seconds);
  }
  return 0;
}

int weapAimedShare(unsigned pieces, double radius, double dist, int cap, float maxMassMult, double* massFactor) {
  const double theta = std::atan2(radius, dist);
  // The target's cone covers (1 - cos theta) / 2 of the full sphere. Radius 5 at distance 5 is 45
  // degrees, or 0.146 of the sphere, so 1000 pieces give 146.
  const double share = pieces * (1.0 - std::cos(theta)) / 2.0;
  unsigned n = share > 0 ? static_cast<unsigned>(share) : 0u;
  double f = 1.0;
  if (cap > 0 && n > unsigned(cap)) {
    // Pieces over the cap are not tested; their mass goes to the rest, up to maxMassMult. 146
    // pieces with a cap of 75 become 75 pieces, each 1.95 times as heavy.
    f = std::min(double(n) / cap, double(maxMassMult));
    n = static_cast<unsigned>(cap);
  }
  if (massFactor) *massFactor = f;
  return static_cast<int>(n);
}

int weapAimedFragments(weapAmmo* round, const double point[3], double time, const WeapShrapTarget* targets,
                       int count) {
  const weapAmmoType* t = round->type;
  const double span = double(t->nhe_max_pieces) - t->nhe_min_pieces;
  const double total = t->nhe_min_pieces + unit() * span;
  const unsigned n = burstCount(total, t->name);
  if (n == 0 || !(t->totalshrapnelmass > 0)) return 0;
  weapAmmoType shrapnel{};
  weapCopyText(shrapnel.name, sizeof shrapnel.name, "shrapnel");
  shrapnel.diameter = t->nhe_diameter;
  shrapnel.ricochetangle = t->nhe_ric_angle;
  const double p0 = std::max(t->shrapnelpenetration != 0 ? double(t->shrapnelpenetration)
                                                          : 0.1 * t->penetrationconstant, double(t->nhe_min_pen_const));
  const double mp = t->totalshrapnelmass / n;
  const double vf = std::sqrt(2.0 * t->explosive * t->nhe_energy_mult / t->totalshrapnelmass);
  // Zero selects the default of 75, while a negative value ends up at kMaxPerTarget, not at zero.
  int cap = t->nhe_max_per_veh != 0 ? t->nhe_max_per_veh : 75;
  if (cap < 0 || cap > kMaxPerTarget) {
    printf("[weapAmmoFragments] %s: %d pieces a target capped at %d\n", t->name, cap, kMaxPerTarget);
    cap = kMaxPerTarget;
  }
  int tested = 0;
  // Each target takes its share of the whole burst independently, so targets one behind the other
  // do not reduce each other's count.
  for (int k = 0; k < count; ++k) {
    const WeapShrapTarget& target = targets[k];
    double d[3];
    for (int c = 0; c < 3; ++c) d[c] = target.position[c] - point[c];
    const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (d2 > target.rangeSquared) continue;
    const float dist = static_cast<float>(std::sqrt(d2));
    // A burst exactly at the target's centre has no direction to aim along, and dist is a divisor
    // below.
    if (!(dist > 0)) continue;
    double f = 1.0;
    const int pieces = weapAimedShare(n, target.radius, dist, cap, t->nhe_max_mass_mult, &f);
    if (pieces == 0) continue;
    const double theta = std::atan2(target.radius, double(dist));
    // A frame round the direction to the target: w along it, e1 and e2 across it.
    double w[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
    double helper[3] = {0, 0, 1};
    // A direction close to the z axis would make the cross product nearly vanish and l1 with it,
    // so the x axis serves as helper there.
    if (std::fabs(w[2]) > 0.9) helper[0] = 1, helper[2] = 0;
    double e1[3], e2[3];
    cross(w, helper, e1);
    const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    for (double& c : e1) c /= l1;
    cross(w, e1, e2);
    for (int i = 0; i < pieces; ++i) {
      // a is the tilt away from the target's centre, within the cone that gave the share, and b
      // the turn round it. An even draw of a crowds pieces toward the centre.
      const double a = unit() * theta, b = (2.0 * unit() - 1.0) * M_PI;
      double g[3];
      for (int c = 0; c < 3; ++c)
        g[c] = w[c] * std::cos(a) + (e1[c] * std::cos(b) + e2[c] * std::sin(b)) * std::sin(a);
      const double s = unit() * vf + t->nhe_add_speed;
      // The reach is measured to the target's centre: at speed 300 and a timeout of 0.1, a target
      // 35 away is skipped. Skipped pieces are not counted in the result.
      if (dist > s * t->nhe_timeout) continue;  // it cannot arrive in time
      double v[3] = {g[0] * s, g[1] * s, g[2] * s};
      const double mass = std::max(unit() * 2.0 * mp * f, double(t->nhe_weight));
      // Unlike in classicFragments, the drawn mass sets the weight too, so it also counts in the
      // impact energy.
      shrapnel.weight = static_cast<float>(mass);
      shrapnel.penetrationconstant = pieceConstant(mass, p0, t->weight, p0);
      sweep(round, &shrapnel, point, v, t->nhe_timeout, time, 0x800e06u, i, target.target);
      ++tested;
    }
  }
  return tested;
}

int weapAmmoFragments(weapAmmo* round, const double point[3], const double direction[3], double time, int enabled) {
  if (round == nullptr || round->type == nullptr) return 0;
  const weapAmmoType* t = round->type;
  if (!(round->flags & WEAP_ROUND_DAMAGING) || (round->flags & WEAP_ROUND_GHOST) || t->numshrapnelpieces == 0)
    return 0;
  // This comes before the test of enabled, so a shaped charge forms its jets even when the caller
  // turns fragments off.
  if (t->shapedchargepenmm > 0) return weapShapedChargeJets(round, point, direction, time);
  if (!enabled) return 0;
  if (t->use_new_he) {
    // Every live vehicle with model data is a target.
    std::vector<WeapShrapTarget> targets;
    for (vehVehicle* v = weapFirstVehicle(); v; v = weapNextVehicle(v)) {
      WEAP_VEHICLE_VIEW view{};
      if (!weapViewVehicle(v, &view)) continue;
      const WeapHitGeometry g = weapHitGeometry(view);
      if (g.root == nullptr) continue;
      WeapShrapTarget target{};
      memcpy(target.position, view.position, sizeof target.position);
      // The radius is the model's bounding radius less 1, but at least 1. The shooter's own
      // vehicle is not left out of the list.
      target.radius = std::max(1.0, double(weapBoundingRadius(g)) - 1.0);
      if (view.category == VEH_TYPE_PERSON) {
        // A person is a smaller target, centred above his position: a bounding radius of 2 becomes
        // 1, then 0.5, and the centre rises by 0.5.
        target.radius /= 2;
        target.position[2] += target.radius;
      }
      target.target = v;
      // Squared, to match the comparison in weapAimedFragments: 100 m.
      target.rangeSquared = 10000.0f;
      targets.push_back(target);
    }
    // Then every automatic gun, within 25 m.
    int guard = 0;
    // The guard ends the walk if the gun list should loop.
    for (AUTOGUN* gun = weapFirstGun(); gun && guard < 4096; gun = weapNextGun(gun), ++guard) {
      WEAP_GUN_VIEW view{};
      weapViewGun(gun, &view);
      WeapShrapTarget target{};
      memcpy(target.position, view.position, sizeof target.position);
      target.radius = 5.0;
      target.target = gun;
      target.rangeSquared = 625.0f;
      targets.push_back(target);
    }
    weapAimedFragments(round, point, time, targets.data(), int(targets.size()));
    return 0;
  }
  classicFragments(round, point, direction, time);
  return 0;
}
