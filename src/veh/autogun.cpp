// Automatic guns: anti-aircraft and anti-tank positions of the world's buildings that pick enemy
// vehicles and soldiers, turn their model toward them, lead moving targets and fire in bursts
// through the ordinary weapon code. The gun types come from "vehicles\\autogun.txt".
#include "veh/autogun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/localplayer.h"
#include "app/core/file.h"
#include "app/core/mathutil.h"
#include "fx/fx.h"
#include "memmac/mem.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "gr2/gr2anim.h"
#include "veh/vehfx.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "veh/vehmodeldata.h"
#include "ml/ml.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"

namespace {

AUTOGUN_TYPE gTypes[AUTOGUN_TYPES];
WEAPON_SPEC gGroups[AUTOGUN_GROUPS][AUTOGUN_GROUP_ENTRIES];
AUTOGUN* gHead = nullptr;
int gOnline = 0;
constexpr double kPi = 3.14159265358979;
constexpr int kMaxProcessed = 32;

// The control-variable names the gun models' DOF texts use, by id (rows of 32 characters).
struct ControlNames {
  char names[182][32] = {};
  ControlNames() {
    std::strcpy(names[AI_LOCATE], "ailocate");
    std::strcpy(names[AI_ELEVATE], "aielevate");
    std::strcpy(names[AI_TRAVERSE], "aitraverse");
    std::strcpy(names[AI_VIEW], "aiview");
    std::strcpy(names[AI_FIRE], "aifire");
  }
};
const ControlNames kControls;

// A string field: leading blanks removed, cut at the first blank.
void copyWord(char* to, size_t size, const char* from) {
  while (*from == ' ' || *from == '\t') ++from;
  size_t n = 0;
  while (from[n] && from[n] != ' ' && from[n] != '\t' && from[n] != '\r' && from[n] != '\n' && n + 1 < size) ++n;
  std::memcpy(to, from, n);
  to[n] = '\0';
}

double wrapPi(double a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}

int random16() { return int(int16_t(std::rand() & 0xffff)); }
double randomUnit() { return double(std::rand()) / (double(RAND_MAX) + 1.0); }

bool isEnemy(const AUTOGUN* g, const vehVehicle* v) {
  if (!v->type || v->type->Type == VEH_TYPE_FLOATER) return false;
  if (v->country == 0) return true;
  return v->id >= 0 && vehSideOfCountry(uint32_t(g->country)) != v->side;
}

void gunPoint(const AUTOGUN* g, double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = g->position[i] + g->viewOffset[i];
}

// A node's box centre turned by its matrix into world axes (the drawing frame's vertical axis runs
// downward, so the third component comes out negated).
void turnedCentre(const OBJECT* at, double out[3]) {
  for (int j = 0; j < 3; ++j)
    out[j] = at->centre[0] * at->matrix.m[0][j] + at->centre[1] * at->matrix.m[1][j] + at->centre[2] * at->matrix.m[2][j];
  out[2] = -out[2];
}

bool isSoldier(const vehVehicle* v) { return v->type && v->type->Type == VEH_TYPE_PERSON; }

void targetPoint(const vehVehicle* v, double out[3]) {
  if (v->ml && !(v->flags & VEH_FLAG_MOTION_SEEN)) {
    VEH_PHYS_MOTION m{};
    vehPhysics().getMotion(v->ml, &m);
    for (int i = 0; i < 3; ++i) out[i] = m.position[i];
    return;
  }
  for (int i = 0; i < 3; ++i) out[i] = v->target[i];
}

}  // namespace

// ---- the gun file ------------------------------------------------------------------------------

int autogunParseLine(const char* line, bool* inGuns, int* group, int* groupCount) {
  if (!line || line[0] == '#' || line[0] == '/' || std::strlen(line) < 2) return 0;
  if (!*inGuns) {
    if (std::strncmp(line, "autoguns", 8) == 0 && (line[8] == '\0' || line[8] == '\r' || line[8] == '\n')) {
      *inGuns = true;
      return 0;
    }
    int g = 0;
    if (std::sscanf(line, "group %d", &g) == 1) {
      // Groups outside 0..127 are ignored with their entries.
      *group = g >= 0 && g < AUTOGUN_GROUPS ? g : -1;
      *groupCount = 0;
      return 0;
    }
    if (*group < 0 || *groupCount >= AUTOGUN_GROUP_ENTRIES) return 0;
    const char* comma = std::strchr(line, ',');
    if (!comma) return 0;
    char a[64], b[64];
    copyWord(a, sizeof a, std::string(line, size_t(comma - line)).c_str());
    copyWord(b, sizeof b, comma + 1);
    const std::string text = std::string(a) + b + ".0";
    const WEAPON_SPEC spec = weapSpecFromString(text.c_str());
    if (spec.wCategory != 0 || spec.wClass != 0) gGroups[*group][(*groupCount)++] = spec;
    return 0;
  }
  // A gun entry: fields separated by commas, read up to the first missing one.
  std::string fields[20];
  int n = 0;
  const char* p = line;
  while (n < 20) {
    const char* comma = std::strchr(p, ',');
    fields[n++] = comma ? std::string(p, size_t(comma - p)) : std::string(p);
    if (!comma) break;
    p = comma + 1;
  }
  if (n < 2) return 0;
  const int type = std::atoi(fields[0].c_str()), country = std::atoi(fields[1].c_str());
  // Type and country numbers outside the tables are ignored.
  if (type < 1 || type >= AUTOGUN_TYPES || country < 1 || country >= AUTOGUN_COUNTRIES) return 0;
  AUTOGUN_ENTRY& e = gTypes[type].entries[country];
  e = AUTOGUN_ENTRY{};
  e.present = 1;
  const double d2r = 0.0174533;
  auto f = [&](int i) { return i < n ? std::atof(fields[i].c_str()) : 0.0; };
  auto word = [&](int i, char* to, size_t size) {
    if (i < n) copyWord(to, size, fields[i].c_str());
  };
  word(2, e.model, sizeof e.model);
  word(3, e.weapon, sizeof e.weapon);
  word(4, e.ammoList, sizeof e.ammoList);
  e.maxSpread = float(f(5) * d2r);
  e.minSpread = float(f(6) * d2r);
  e.tightenTime = float(f(7));
  e.crossingFactor = float(f(8));
  e.aimErrorFactor = float(f(9));
  e.searchMargin = float(f(10) * d2r);
  e.range = float(f(11));
  for (int k = 0; k < 3; ++k) {
    const int g = n > 12 + k ? std::atoi(fields[12 + k].c_str()) : -1;
    e.groups[k] = g >= 0 && g < AUTOGUN_GROUPS ? g : -1;
  }
  e.continuous = n > 15 && std::atoi(fields[15].c_str()) == 1;
  word(16, e.fireSound, sizeof e.fireSound);
  word(17, e.reloadSound, sizeof e.reloadSound);
  e.elevationRate = float(n > 18 ? f(18) * d2r : -1.0);
  e.traverseRate = float(n > 19 ? f(19) * d2r : -1.0);
  return 1;
}

int autogunReadText(const char* text) {
  std::memset(static_cast<void*>(gTypes), 0, sizeof gTypes);
  std::memset(static_cast<void*>(gGroups), 0, sizeof gGroups);
  for (int i = 0; i < AUTOGUN_TYPES; ++i) gTypes[i].index = i;
  if (!text) return 0;
  bool inGuns = false;
  int group = -1, groupCount = 0, entries = 0;
  const char* p = text;
  while (*p) {
    const char* end = std::strchr(p, '\n');
    std::string line = end ? std::string(p, size_t(end - p)) : std::string(p);
    if (line.size() > 1022) line.resize(1022);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    entries += autogunParseLine(line.c_str(), &inGuns, &group, &groupCount);
    if (!end) break;
    p = end + 1;
  }
  return entries;
}

const AUTOGUN_TYPE* autogunGetType(int index) { return index >= 0 && index < AUTOGUN_TYPES ? &gTypes[index] : nullptr; }

const WEAPON_SPEC* autogunGetGroup(int group) { return group >= 0 && group < AUTOGUN_GROUPS ? gGroups[group] : nullptr; }

int autogunArmPlacedEmplacements() {
  int made = 0;
  trnCDTerrainObject* r = nullptr;
  trnCDTerrainObject::GetList(&r);
  for (; r; r = r->next) {
    // An emplacement is a strategic building of the automatic-gun kind (4) that is standing.
    const bool emplacement = ((r->objectId >> 16) & 0xff) == CLASS_BUILDING && (r->objectId >> 24) == 4;
    if (emplacement && !r->autogun && r->damageState != 255) made += autogunCreate(r);
  }
  return made;
}

int autogunInit() {
  std::string text;
  const int handle = fileOpen("vehicles\\autogun.txt");
  if (handle >= 0) {
    char buffer[1024];
    while (fileGets(handle, buffer, int(sizeof buffer)) > 0) {
      text += buffer;
      if (text.empty() || text.back() != '\n') text += '\n';
    }
    fileClose(handle);
  } else {
    std::printf("[autogunInit] no vehicles\\autogun.txt: no automatic guns\n");
  }
  const int entries = autogunReadText(handle >= 0 ? text.c_str() : nullptr);
  gOnline = rnOnline != 0 ? 1 : 0;
  if (handle >= 0)
    std::printf("[autogunInit] vehicles\\autogun.txt: %d gun entries; the guns %s\n", entries,
                gOnline ? "run (online)" : "stand still (offline)");
  // The start-up places the first cells' objects before the gun file is read: their emplacements
  // get their guns now.
  autogunArmPlacedEmplacements();
  return 1;
}

void autogunSetOnline(int on) { gOnline = on; }

// ---- guns ----------------------------------------------------------------------------------------

int autogunGetFirst(AUTOGUN** out) {
  if (out) *out = gHead;
  return 1;
}

int autogunCount() {
  int n = 0;
  for (AUTOGUN* g = gHead; g; g = g->next) ++n;
  return n;
}

namespace {

void unlinkGun(AUTOGUN* g) {
  if (g->prev) g->prev->next = g->next; else if (gHead == g) gHead = g->next;
  if (g->next) g->next->prev = g->prev;
  g->prev = g->next = nullptr;
}

}  // namespace

const void* autogunControlNames() { return &kControls; }

void autogunLink(AUTOGUN* g) {
  g->prev = nullptr;
  g->next = gHead;
  if (gHead) gHead->prev = g;
  gHead = g;
}

void autogunUnlink(AUTOGUN* g) { unlinkGun(g); }

int autogunLoadAmmoList(weapWeapon* w, const char* list) {
  // The ammunition list file of the gun's first slot, read as the vehicles' mounts read theirs.
  if (list && list[0]) mlReadAmmoFile(w, list, 0);
  return w->beltLength[0];
}

void autogunForgetVehicle(const vehVehicle* vehicle) {
  for (AUTOGUN* g = gHead; g; g = g->next) {
    if (g->target == vehicle) g->target = nullptr;
    if (g->prevTarget == vehicle) g->prevTarget = nullptr;
    for (vehVehicle*& c : g->candidates)
      if (c == vehicle) c = nullptr;
  }
}

// ---- the per-frame gun -----------------------------------------------------------------------------

int autogunEngage(const AUTOGUN* g, const vehVehicle* v, double* distance, bool searching) {
  const AUTOGUN_ENTRY& e = g->type->entries[g->country];
  double base[3], from[3];
  targetPoint(v, base);
  gunPoint(g, from);
  const OBJECT* root = v->model ? v->model->root : nullptr;
  if (isSoldier(v) && root) {
    double c[3];
    turnedCentre(root, c);
    for (int i = 0; i < 3; ++i) base[i] += c[i];
  }
  // The player's own vehicle is looked for at its base and the eight corners of its box (not
  // turned); every other vehicle at its base alone.
  double points[9][3];
  int count = 1;
  for (int i = 0; i < 3; ++i) points[0][i] = base[i];
  if (v == localPlayer().vehicle && v->model) {
    const float* box = v->model->box;
    for (int k = 0; k < 8; ++k, ++count) {
      points[count][0] = base[0] + box[(k & 1) ? 3 : 0];
      points[count][1] = base[1] + box[(k & 2) ? 4 : 1];
      points[count][2] = base[2] - box[(k & 4) ? 5 : 2];
    }
  }
  // The line of sight runs to the middle of a vehicle's height over its base: a ground vehicle's
  // origin may lie at or under the ground it stands on, and a low line to it grazes the ground.
  double sight[9][3];
  std::memcpy(sight, points, sizeof sight);
  if (!isSoldier(v) && v->model && count == 1)
    sight[0][2] += std::max(0.0, (double(v->model->lowerExtent) + double(v->model->upperExtent)) / 2);
  const bool air = v->type && v->type->Type == VEH_TYPE_AIR;
  const double margin = searching ? e.searchMargin : 0.0;
  for (int p = 0; p < count; ++p) {
    const double dx = points[p][0] - from[0], dy = points[p][1] - from[1], dz = points[p][2] - from[2];
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance) *distance = d;
    if (d > e.range) return 0;
    // A point at the view point itself has no direction: level.
    const double elevation = d > 0 ? std::asin(dz / d) : 0.0;
    if (elevation < g->minElevation - margin || elevation > g->maxElevation + margin) continue;
    if (g->halfArc <= 3.1241393f && d > 0) {
      const double dot = (dx * std::sin(g->centre) + dy * std::cos(g->centre)) / d;
      if (std::acos(dot < -1 ? -1 : dot > 1 ? 1 : dot) > g->halfArc + margin) continue;
    }
    if (air || autogunLineOfSight(from, sight[p])) return 1;
  }
  return 0;
}

bool autogunLineOfSight(const double from[3], const double to[3]) {
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  const double ox = o ? o->x : 0, oy = o ? o->y : 0, oz = o ? o->z : 0;
  // The segment stops a quarter of a metre short of the point, so that the surface the target
  // stands on does not hide it.
  const double dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double k = length > 0.25 ? (length - 0.25) / length : 0.0;
  const float start[3] = {float(from[0] - ox), float(from[1] - oy), float(oz - from[2])};
  float end[3] = {float(from[0] + k * dx - ox), float(from[1] + k * dy - oy), float(oz - (from[2] + k * dz))};
  return trncdIntersectSegment(start, end) == 0;
}

double autogunTurn(double current, double wanted, double rate, double dt, bool wrap) {
  if (rate < 0) return wanted;
  double d = wanted - current;
  if (wrap) d = wrapPi(d);
  const double step = rate * dt;
  if (std::fabs(d) <= step) current += d;
  else current += d > 0 ? step : -step;
  return wrap ? wrapPi(current) : current;
}

double autogunClampHeading(const AUTOGUN* g, double heading) {
  if (g->halfArc > 3.1241393f) return heading;
  if (g->centre > g->leftLimit) {
    if (heading < g->leftLimit) return g->leftLimit;
    if (heading > g->rightLimit) return g->rightLimit;
    return heading;
  }
  // The arc wraps across +-pi: the forbidden sector lies between rightLimit and leftLimit.
  if (heading > g->rightLimit && heading < g->leftLimit)
    return wrapPi(heading - g->centre) > 0 ? g->rightLimit : g->leftLimit;
  return heading;
}

void autogunLead(AUTOGUN* g, const double aim[3], const double target[3], const double targetVelocity[3],
                 const double targetAcceleration[3]) {
  const weapAmmoType* ammo = g->weapon ? g->weapon->beltAmmo[0][0] : nullptr;
  const double len = std::sqrt(aim[0] * aim[0] + aim[1] * aim[1] + aim[2] * aim[2]);
  g->lastLead = vehNow();
  if (!ammo || len <= 0) return;
  double from[3];
  gunPoint(g, from);
  double rp[3] = {from[0], from[1], from[2]};
  double rv[3];
  for (int i = 0; i < 3; ++i) rv[i] = aim[i] / len * ammo->velocity;
  double tp[3] = {target[0], target[1], target[2]};
  double tv[3] = {targetVelocity[0], targetVelocity[1], targetVelocity[2]};
  // The stored acceleration's first and third components run the other way (as the dead
  // reckoning reads them).
  double ta[3] = {0, 0, 0};
  if (targetAcceleration) {
    ta[0] = -targetAcceleration[0];
    ta[1] = targetAcceleration[1];
    ta[2] = -targetAcceleration[2];
  }
  double best = 1e19, offset[3] = {0, 0, 0}, prevDrag[3] = {0, 0, 0};
  // A lifetime of 0 is a round that arrives at once; longer flights are simulated for at most
  // 30 s.
  const double lifetime = ammo->lifetime > 30 ? 30.0 : ammo->lifetime;
  for (double t = 0; t < lifetime; t += 0.05) {
    const double speed = std::sqrt(rv[0] * rv[0] + rv[1] * rv[1] + rv[2] * rv[2]);
    double drag[3] = {0, 0, 0};
    if (ammo->bc > 0) {
      double c = 340, rho = 1.2;
      mathSpeedOfSound(&c, rp[2]);
      mathAirDensity(&rho, rp[2]);
      const double mach = speed / c;
      const int i = int(mach / 0.005);
      const double cd = i >= WEAP_DRAG_ENTRIES - 1 ? weapDragTable[WEAP_DRAG_ENTRIES - 1]
                                                   : weapDragTable[i] + (weapDragTable[i + 1] - weapDragTable[i]) *
                                                                            (mach / 0.005 - i);
      const double k = rho * cd * speed / (1790.0 * ammo->bc);
      for (int a = 0; a < 3; ++a) drag[a] = (k * rv[a] + prevDrag[a]) * 0.5;
    }
    const double old[3] = {rv[0], rv[1], rv[2]};
    for (int a = 0; a < 3; ++a) rv[a] -= drag[a] * 0.05;
    rv[2] -= 0.49;
    const bool slowed = std::fabs(rv[0]) < std::fabs(old[0]) || std::fabs(rv[1]) < std::fabs(old[1]);
    for (int a = 0; a < 3; ++a) rp[a] += slowed ? old[a] * 0.05 - drag[a] * 0.5 * 0.0025 : rv[a] * 0.05;
    std::memcpy(prevDrag, drag, sizeof drag);
    autogunStepTarget(tv, ta, 0.05);
    for (int a = 0; a < 3; ++a) tp[a] += tv[a] * 0.05;
    const double dx = tp[0] - rp[0], dy = tp[1] - rp[1], dz = tp[2] - rp[2];
    const double d = dx * dx + dy * dy + dz * dz;
    if (d < best) {
      best = d;
      offset[0] = dx;
      offset[1] = dy;
      offset[2] = dz;
    }
  }
  double lead[3];
  for (int a = 0; a < 3; ++a) lead[a] = g->lead[a] + offset[a];
  const double along = (lead[0] * aim[0] + lead[1] * aim[1] + lead[2] * aim[2]) / (len * len);
  for (int a = 0; a < 3; ++a) g->lead[a] = float(lead[a] - along * aim[a]);
}

void autogunStepTarget(double velocity[3], double acceleration[3], double dt) {
  const double length = std::sqrt(acceleration[0] * acceleration[0] + acceleration[1] * acceleration[1] +
                                  acceleration[2] * acceleration[2]);
  if (length == 0) return;
  // Heading (from north, clockwise) and pitch of a vector; components below 1e-16 count as 0.
  auto direction = [](const double v[3], double* heading, double* pitch) {
    double c[3];
    for (int a = 0; a < 3; ++a) c[a] = std::fabs(v[a]) < 1e-16 ? 0.0 : v[a];
    *heading = std::atan2(c[0], c[1]);
    *pitch = std::atan2(c[2], std::sqrt(c[0] * c[0] + c[1] * c[1]));
  };
  double h0, p0, h1, p1, h, p;
  direction(velocity, &h0, &p0);
  for (int a = 0; a < 3; ++a) velocity[a] += acceleration[a] * dt;
  direction(velocity, &h1, &p1);
  // The acceleration keeps its length and turns by as much as the velocity's direction did.
  direction(acceleration, &h, &p);
  h += h1 - h0;
  p += p1 - p0;
  acceleration[0] = length * std::cos(p) * std::sin(h);
  acceleration[1] = length * std::cos(p) * std::cos(h);
  acceleration[2] = length * std::sin(p);
}

namespace {

void scanTargets(AUTOGUN* g, int32_t now) {
  const AUTOGUN_ENTRY& e = g->type->entries[g->country];
  vehVehicle* before[AUTOGUN_CANDIDATES];
  std::memcpy(before, g->candidates, sizeof before);
  std::memset(g->candidates, 0, sizeof g->candidates);
  double dist[AUTOGUN_CANDIDATES];
  int grp[AUTOGUN_CANDIDATES], vis[AUTOGUN_CANDIDATES];
  for (int i = 0; i < AUTOGUN_CANDIDATES; ++i) {
    dist[i] = 1e8;
    grp[i] = 100;
    vis[i] = 0;
  }
  vehVehicle* v = nullptr;
  for (vehmainGetFirstVehicle(&v); v; v = v->next) {
    if (!v->model || !isEnemy(g, v)) continue;
    int matched = -1;
    for (int j = 0; j < 3 && matched < 0; ++j) {
      const WEAPON_SPEC* group = autogunGetGroup(e.groups[j]);
      if (!group) continue;
      for (int k = 0; k < AUTOGUN_GROUP_ENTRIES; ++k)
        if ((group[k].wCategory || group[k].wClass) && group[k].wCategory == v->type->WeaponSpec.wCategory &&
            group[k].wClass == v->type->WeaponSpec.wClass) {
          matched = j;
          break;
        }
    }
    if (matched < 0) continue;
    if (autogunIgnoresTarget(v)) continue;
    double d = 0;
    int visible = autogunEngage(g, v, &d, true);
    if (!visible) {
      bool was = false;
      for (vehVehicle* c : before) was = was || c == v;
      if (!was || d > 1.5 * e.range) continue;
    }
    // Insert from the bottom: nearer, a preferred group, or visible over hidden moves up.
    int at = AUTOGUN_CANDIDATES;
    while (at > 0) {
      const int s = at - 1;
      const bool beats = dist[s] > d || grp[s] > matched || (!vis[s] && visible);
      if (!beats) break;
      --at;
    }
    if (at >= AUTOGUN_CANDIDATES) continue;
    for (int s = AUTOGUN_CANDIDATES - 1; s > at; --s) {
      g->candidates[s] = g->candidates[s - 1];
      dist[s] = dist[s - 1];
      grp[s] = grp[s - 1];
      vis[s] = vis[s - 1];
    }
    g->candidates[at] = v;
    dist[at] = d;
    grp[at] = matched;
    vis[at] = visible;
  }
  g->nextScan = now + 10000 + random16() % 500;
}

void checkTarget(AUTOGUN* g, int32_t now) {
  g->prevTarget = g->target;
  g->target = nullptr;
  g->engaged = 0;
  for (vehVehicle* c : g->candidates) {
    if (!c) continue;
    if (autogunEngage(g, c, nullptr, false)) {
      g->target = c;
      g->engaged = 1;
      break;
    }
    g->target = c;
  }
  g->nextCheck = now + 1000 + random16() % 100;
  // The log tells each change of the gun's mind: a target it engages, or one it holds its fire at
  // because the target is out of its sight.
  if (g->target && (g->target != g->toldTarget || g->engaged != g->toldEngaged)) {
    double at[3];
    targetPoint(g->target, at);
    std::printf("[autogunUpdate] the gun at %.1f %.1f %.1f %s vehicle %d at %.1f %.1f %.1f\n", g->position[0],
                g->position[1], g->position[2], g->engaged ? "engages" : "holds its fire: out of sight is",
                int(g->target->id), at[0], at[1], at[2]);
    std::fflush(stdout);
    g->toldShot = 0;
  }
  g->toldTarget = g->target;
  g->toldEngaged = g->engaged;
}

void fireStep(AUTOGUN* g, int32_t now) {
  weapWeapon* w = g->weapon;
  const AUTOGUN_ENTRY& e = g->type->entries[g->country];
  if (!w || !w->type) return;
  if (w->roundsLoaded[0] >= 0 && w->roundsLoaded[0] <= w->type->NumRoundsInClip)
    w->roundsLoaded[0] = int16_t(w->roundsLoaded[0] + w->type->NumRoundsInClip);
  const bool wasReloading = weapIsReloading(w, now / 1000.0);
  if (g->fire) {
    const double dt = g->lastUpdate ? (now - g->lastUpdate) / 1000.0 : 0.0;
    const WorldPosition_m at{g->position[0], g->position[1], g->position[2]};
    const double zero[3] = {0, 0, 0};
    const vehVehicle* own = localPlayer().vehicle;
    const bool hostile = !own || own->side != vehSideOfCountry(uint32_t(g->country));
    const bool air = g->target && g->target->type && g->target->type->Type == VEH_TYPE_AIR;
    // The next-fire time comes back only when a round left.
    double force[3] = {0, 0, 0}, next = std::nan("");
    weapWeaponUpdate(force, w, &at, zero, g->mount, dt, now / 1000.0, hostile ? 1 : 0,
                     g->target && !g->target->ml ? 1 : 0, air ? 57894u : 57350u, g->fireDof, &at, &next, nullptr);
    const bool fired = !std::isnan(next);
    if (fired && g->target && !g->toldShot) {
      g->toldShot = 1;
      std::printf("[autogunUpdate] the gun at %.1f %.1f %.1f fires at vehicle %d\n", g->position[0], g->position[1],
                  g->position[2], int(g->target->id));
      std::fflush(stdout);
    }
    if (fired && e.fireSound[0]) {
      if (w->type->FireType == 1) {
        fxSoundPlayAt(e.fireSound, 25.0f, 500.0f, 3, at.x, at.y, at.z);
      } else if (g->fireSound <= 0) {
        const int slot = fxSoundAlloc();
        if (slot > 0) {
          fxSoundSetName(slot, e.fireSound);
          fxSoundSetPlayMode(slot, 203);
          fxSoundSetPriority(slot, 2);
          fxSoundSetPosition(slot, at.x, at.y, at.z);
          fxSoundSetPositionMode(slot, -101);
          fxSoundSetRefDistance(slot, 25.0f);
          fxSoundSetMaxDistance(slot, 500.0f);
          g->fireSound = fxSoundStart(slot) ? slot : 0;
        }
      }
    }
  } else if (g->fireSound > 0) {
    fxSoundSetMaxPlayTime(g->fireSound, 1);
    g->fireSound = 0;
  }
  if (!wasReloading && weapIsReloading(w, now / 1000.0)) {
    if (g->fireSound > 0) fxSoundSetMaxPlayTime(g->fireSound, 1);
    g->fireSound = 0;
    if (e.reloadSound[0]) fxSoundPlayAt(e.reloadSound, 5.0f, 40.0f, 3, g->position[0], g->position[1], g->position[2]);
  }
}

}  // namespace

float autogunSpreadStep(const AUTOGUN_ENTRY& e, float dt) {
  // No tightening time: the spread goes from one end to the other at once.
  if (!(e.tightenTime > 0)) return e.maxSpread - e.minSpread;
  return (e.maxSpread - e.minSpread) / e.tightenTime * dt;
}

bool autogunIgnoresTarget(const vehVehicle* v) {
  if (isSoldier(v)) {
    // A dead or dying soldier: the local one by his own state, others by their model's animation.
    if (v == fpFPSLocalSoldier()) return fpFPSIsDead() != 0;
    int death = 0;
    return v->model && v->model->root && gr2AnimIsDying(v->model->root, &death) != 0;
  }
  if (v->anim.stateFlags & VEH_ANIM_TANKFIRE) return true;
  // A burning fuel fire on any engine.
  if (const VEH_FX_SLOT* fx = vehfxSlot(v))
    for (uint8_t on : fx->fuelFireOn)
      if (on) return true;
  return false;
}

float autogunSpreadTerms(const AUTOGUN* g, const AUTOGUN_ENTRY& e, const double L[3], const double vel[3], float step) {
  float add = 0;
  const double length = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
  if (length <= 0) return 0;
  if (e.crossingFactor > 0.0001f) {
    // The direction across the line of sight in the plane of the line and the motion.
    const double c[3] = {L[1] * vel[2] - L[2] * vel[1], L[2] * vel[0] - L[0] * vel[2], L[0] * vel[1] - L[1] * vel[0]};
    double w[3] = {L[1] * c[2] - L[2] * c[1], L[2] * c[0] - L[0] * c[2], L[0] * c[1] - L[1] * c[0]};
    if (std::fabs(w[0]) <= 0.001 && std::fabs(w[1]) <= 0.001 && std::fabs(w[2]) <= 0.001) {
      w[0] = w[1] = 0;
      w[2] = 1;
    }
    const double wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    const double across = std::fabs((vel[0] * w[0] + vel[1] * w[1] + vel[2] * w[2]) / wl);
    add += float(across / e.crossingFactor) * step;
  }
  if (e.aimErrorFactor > 0.0001f) {
    // The gun's aim: north turned up by the elevation and round by the heading.
    const double ce = std::cos(g->elevation);
    const double aim[3] = {std::sin(g->heading) * ce, std::cos(g->heading) * ce, std::sin(g->elevation)};
    double d = (aim[0] * L[0] + aim[1] * L[1] + aim[2] * L[2]) / length;
    d = d > 1 ? 1 : d < -1 ? -1 : d;
    add += float(std::acos(d) / (e.aimErrorFactor * 0.0174533)) * step;
  }
  return add;
}

void autogunDrawAimOffset(AUTOGUN* g, const AUTOGUN_ENTRY& e, const double L[3], int32_t now) {
  double r[3] = {randomUnit() - 0.5, randomUnit() - 0.5, randomUnit() - 0.5};
  double rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  if (rl < 1e-9) {
    r[0] = 1;
    rl = 1;
  }
  for (double& c : r) c /= rl;
  const double distance = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
  double radius = 0;
  if (g->freshTarget) {
    // Across the line of sight and upward, at the widest spread.
    double c[3] = {L[1] * r[2] - L[2] * r[1], L[2] * r[0] - L[0] * r[2], L[0] * r[1] - L[1] * r[0]};
    const double cl = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (cl > 1e-9)
      for (int i = 0; i < 3; ++i) r[i] = c[i] / cl;
    if (r[2] < 0)
      for (double& v : r) v = -v;
    radius = distance * std::sin(e.maxSpread);
  } else {
    radius = distance * std::sin(g->spread) * randomUnit();
  }
  for (int i = 0; i < 3; ++i) g->aimOffset[i] = float(radius * r[i]);
  g->nextOffsetTime = now + 500 + random16() % 1000;
  if (e.continuous) g->freshTarget = 0;
  // The target's own aim point: a soldier's body, or one of a vehicle's damage zones.
  const vehVehicle* t = g->target;
  if (!t || !t->model || !t->model->root) return;
  const OBJECT* at = t->model->root;
  if (t->type && t->type->Type != VEH_TYPE_PERSON) {
    // The zones are the parts of the hit map's outer skin (of the hit map itself without one).
    const OBJECT* map = t->model->outside ? t->model->outside : t->model->hitmap;
    int zones = 0;
    for (const OBJECT* z = map ? map->child : nullptr; z; z = z->sibling) ++zones;
    if (zones == 0) return;
    int pick = int(randomUnit() * zones);
    for (at = map->child; pick > 0 && at->sibling; --pick) at = at->sibling;
  }
  double c[3];
  turnedCentre(at, c);
  g->aimOffset[0] += float(c[0]);
  g->aimOffset[1] += float(c[1]);
  g->aimOffset[2] += float(c[2]);
}

void autogunPoseModel(AUTOGUN* g) {
  if (!g || !g->model) return;
  const float traverse[3] = {0, 0, g->heading - g->centre}, elevate[3] = {-g->elevation, 0, 0};
  std::vector<OBJECT*> stack{g->model};
  while (!stack.empty()) {
    OBJECT* n = stack.back();
    stack.pop_back();
    for (OBJECT* k = n->child; k; k = k->sibling) stack.push_back(k);
    if ((n->flags & OBJECT_NOTOBJECT) != OBJECT_DOF || !n->dof) continue;
    OBDOF* dof = static_cast<OBDOF*>(n->dof);
    if (dof->id != AI_TRAVERSE && dof->id != AI_ELEVATE) continue;
    mathEulerToPiMatrix(dof->directMatrix.e, 0, dof->id == AI_TRAVERSE ? traverse : elevate);
    dof->flags |= OBDOF_DIRECT;
  }
  const float turn[3] = {0, 0, g->centre};
  piMATRIX m{};
  vehPlacementMatrix(&m, turn, g->position);
  obUpdateTreeMatrices(g->model, &m, &m, 0);
}

void autogunStep(AUTOGUN* g, int32_t now) {
  const AUTOGUN_ENTRY& e = g->type->entries[g->country];
  if (now > g->nextScan) scanTargets(g, now);
  if (now - g->nextCheck > 1000) checkTarget(g, now);
  if (g->target != g->prevTarget) std::memset(g->aimOffset, 0, sizeof g->aimOffset);
  double tp[3] = {0, 0, 0};
  if (g->target) targetPoint(g->target, tp);
  // Fire in bursts (or continuously) while the target is engaged.
  if (!g->target || !g->engaged) {
    g->fire = 0;
  } else {
    if (now >= g->burstCycleEnd) {
      g->burstStop = now + int32_t((0.125 + 0.375 * randomUnit()) * 1000);
      g->burstCycleEnd = now + int32_t((1 + randomUnit()) * 1000);
    }
    g->fire = e.continuous || now < g->burstStop;
  }
  // The spread closes while the target is engaged and opens otherwise.
  const float dt = g->lastUpdate ? float(now - g->lastUpdate) / 1000.0f : 0.0f;
  if (g->spread < 1e-5f) {
    g->spread = e.maxSpread;
    g->freshTarget = 1;
  }
  const float step = autogunSpreadStep(e, dt);
  g->spread += g->engaged ? -step : step;
  double from[3];
  gunPoint(g, from);
  // The target's motion: the physics model's for the player's own vehicle.
  double vel[3] = {0, 0, 0}, acc[3] = {0, 0, 0};
  const vehVehicle* own = localPlayer().vehicle;
  if (g->target) {
    for (int i = 0; i < 3; ++i) {
      vel[i] = g->target->velocity[i];
      acc[i] = g->target->acceleration[i];
    }
    if (g->target == own && own->ml) {
      VEH_PHYS_MOTION m{};
      vehPhysics().getMotion(own->ml, &m);
      for (int i = 0; i < 3; ++i) {
        vel[i] = m.velocity[i];
        acc[i] = m.acceleration[i];
      }
    }
    const double line[3] = {tp[0] - from[0], tp[1] - from[1], tp[2] - from[2]};
    g->spread += autogunSpreadTerms(g, e, line, vel, step);
  }
  g->spread = g->spread < e.minSpread ? e.minSpread : g->spread > e.maxSpread ? e.maxSpread : g->spread;
  // The aim offset holds while a burst is fired; otherwise it is drawn anew from time to time.
  if (g->target) {
    const double line[3] = {tp[0] - from[0], tp[1] - from[1], tp[2] - from[2]};
    if (!e.continuous && g->fire) g->freshTarget = 0;
    else if (now >= g->nextOffsetTime) autogunDrawAimOffset(g, e, line, now);
  }
  // Aim with the lead and turn toward it.
  double wantHeading = g->centre, wantElevation = 0;
  if (g->target) {
    double a[3];
    for (int i = 0; i < 3; ++i) a[i] = tp[i] + g->aimOffset[i] + g->lead[i] - from[i];
    // The player's own ground vehicle is led every frame, others four times a second.
    const bool ownGround = g->target == own && own->type && own->type->Type != VEH_TYPE_AIR;
    if (ownGround || now - g->lastLead > 250) {
      autogunLead(g, a, tp, vel, acc);
      for (int i = 0; i < 3; ++i) a[i] = tp[i] + g->aimOffset[i] + g->lead[i] - from[i];
    }
    wantHeading = std::atan2(a[0], a[1]);
    wantElevation = std::atan2(a[2], std::sqrt(a[0] * a[0] + a[1] * a[1]));
  }
  g->heading = float(autogunClampHeading(g, autogunTurn(g->heading, wantHeading, e.traverseRate, dt, true)));
  double el = autogunTurn(g->elevation, wantElevation, e.elevationRate, dt, false);
  el = el < -kPi / 2 ? -kPi / 2 : el > kPi / 2 ? kPi / 2 : el;
  el = el < g->minElevation ? g->minElevation : el > g->maxElevation ? g->maxElevation : el;
  g->elevation = float(el);
  autogunPoseModel(g);
  fireStep(g, now);
  g->lastUpdate = now;
}

int autogunUpdate() {
  if (!gOnline) return 1;
  const int32_t now = vehNow();
  // Nearest first: one insertion pass a frame.
  const float cx = -rnCamera.position[0], cy = -rnCamera.position[1];
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  for (AUTOGUN* g = gHead; g; g = g->next) {
    const float dx = float(g->position[0] - (o ? o->x : 0)) - cx, dy = float(g->position[1] - (o ? o->y : 0)) - cy;
    g->viewDistance = dx * dx + dy * dy;
  }
  for (AUTOGUN* g = gHead; g && g->next;) {
    AUTOGUN* n = g->next;
    if (g->viewDistance <= n->viewDistance) {
      g = n;
      continue;
    }
    // The nearer one moves before the farther one, which goes on down the list.
    unlinkGun(n);
    n->prev = g->prev;
    n->next = g;
    if (g->prev) g->prev->next = n; else gHead = n;
    g->prev = n;
  }
  int processed = 0;
  for (AUTOGUN* g = gHead; g; g = g->next) {
    if (g->disabled) continue;
    if (processed >= kMaxProcessed) {
      if (g->shown && g->model) obHideTree(g->model);
      g->shown = 0;
      continue;
    }
    ++processed;
    if (!g->shown && g->model) obShowTree(g->model);
    g->shown = 1;
    autogunStep(g, now);
  }
  return 1;
}

void autogunShutdown() {
  while (gHead) {
    void* g = gHead;
    autogunDestroy(&g);
  }
}
