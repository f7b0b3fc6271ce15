// Object trees: joints prepared from their definitions and description texts, joint values, the
// per-frame matrix update of a tree, and the smaller tree operations.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "app/core/mathutil.h"
#include "memmac/mem.h"
#include "ob/obinternal.h"
#include "ogl/frustum.h"

namespace {

const float kDegToRad = 0.017453292f;

uint32_t kindOf(const OBJECT* r) { return r->flags & OBJECT_NOTOBJECT; }

piMATRIX identity()
{
  piMATRIX m;
  obMatrixIdentity(&m);
  return m;
}

piMATRIX translation(float x, float y, float z)
{
  piMATRIX m = identity();
  m.e[12] = x;
  m.e[13] = y;
  m.e[14] = z;
  return m;
}

piMATRIX rotX(float a) { return obMatrixRotation(0, a); }
piMATRIX rotY(float a) { return obMatrixRotation(1, a); }
piMATRIX rotZ(float a) { return obMatrixRotation(2, a); }

piMATRIX mul(const piMATRIX& a, const piMATRIX& b)
{
  piMATRIX r;
  obMatrixMultiply(&r, &a, &b);
  return r;
}

bool normalise(float v[3])
{
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(l > 0.0001f)) return false;
  for (int k = 0; k < 3; k++) v[k] /= l;
  return true;
}

void crossv(const float a[3], const float b[3], float out[3])
{
  float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  memcpy(out, r, sizeof r);
}

// Index of a name in the caller's table (first character, then the whole name), or -1.
int lookup(const char* name, const void* names, int count, int stride)
{
  if (!names || stride <= 0) return -1;
  for (int i = 0; i < count; i++) {
    const char* entry = static_cast<const char*>(names) + size_t(i) * size_t(stride);
    if (entry[0] == name[0] && strncmp(entry, name, size_t(stride)) == 0) return i;
  }
  return -1;
}

void prepareJoint(OBJECT* node, const void* names, int count, int stride)
{
  auto* dof = static_cast<OBDOF*>(node->dof);
  dof->id = dof->instance = 0;
  dof->toLocal = dof->fromLocal = identity();
  if (const OBDOFDEF* d = dof->definition) {
    const float* o = d->v;
    float s = obWorldScale();
    float u[3] = {d->v[3] - o[0], d->v[4] - o[1], d->v[5] - o[2]};
    float y[3] = {d->v[6] - o[0], d->v[7] - o[1], d->v[8] - o[2]};
    float w[3], v[3];
    bool ok = normalise(u);
    crossv(u, y, w);
    ok = normalise(w) && ok;
    crossv(w, u, v);
    ok = normalise(v) && ok;
    if (ok) {
      piMATRIX a = identity();
      const float* rows[3] = {u, v, w};
      for (int r = 0; r < 3; r++) {
        a.m[r][0] = rows[r][0];
        a.m[r][1] = rows[r][1];
        a.m[r][2] = -rows[r][2];
      }
      piMATRIX at = identity();
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) at.m[r][c] = a.m[c][r];
      float ox = o[0] * s, oy = o[1] * s, oz = -o[2] * s;
      dof->toLocal = mul(translation(-ox, -oy, -oz), at);
      dof->fromLocal = mul(a, translation(ox, oy, oz));
    }
  }
  if (node->text) {
    char name[256] = {};
    float first, second, third;
    int got = sscanf(node->text, "%255s\n%f,%f,%f", name, &first, &second, &third);
    if (got == 4) {
      dof->limitB = first;
      dof->neutral = second;
      dof->limitA = third;
    }
    if (got >= 1) {
      int index = lookup(name, names, count, stride);
      if (index > 0) {
        dof->id = uint16_t(index);
      } else {
        size_t n = strlen(name);
        size_t digits = 0;
        while (digits < 2 && digits < n && isdigit((unsigned char)name[n - 1 - digits])) digits++;
        if (digits) {
          int number = atoi(name + n - digits);
          dof->instance = uint16_t(number > 0 ? number - 1 : 0);
          name[n - digits] = 0;
          index = lookup(name, names, count, stride);
          dof->id = uint16_t(index > 0 ? index : 0);
        }
      }
    }
  }
  for (float f : dof->toLocal.e)
    if (std::isnan(f)) dof->toLocal = dof->fromLocal = identity();
  for (float f : dof->fromLocal.e)
    if (!std::isfinite(f)) dof->toLocal = dof->fromLocal = identity();
  if (const OBDOFDEF* d = dof->definition) {
    const uint32_t bits[6] = {OBDOF_XMOVE, OBDOF_YMOVE, OBDOF_ZMOVE, OBDOF_PITCH, OBDOF_ROLL, OBDOF_YAW};
    for (int axis = 0; axis < 6; axis++) {
      int base = axis < 3 ? 9 + axis : 21 + (axis - 3);
      float mn = d->v[base], mx = d->v[base + 3], cur = d->v[base + 6];
      if (std::fabs(mn - mx) > 0.001f || std::fabs(mn - cur) > 0.001f)
        dof->flags |= bits[axis] | (axis < 3 ? OBDOF_TRANSLATES : OBDOF_ROTATES);
    }
  }
}

void applyDofList(OBJECT* first, const void* names, int count, int stride)
{
  for (OBJECT* s = first; s; s = s->sibling) {
    if (kindOf(s) == OBJECT_DOF && s->dof) prepareJoint(s, names, count, stride);
    if (s->child) applyDofList(s->child, names, count, stride);
  }
}

float jointValue(const OBDOF* dof, float mn, float mx, float cur)
{
  if (dof->flags & OBDOF_LINEAR) return mn + (mx - mn) * dof->value;
  return dof->value > 0 ? cur + dof->value * (mx - cur) : cur - dof->value * (mn - cur);
}

bool activeJoint(const OBJECT* n)
{
  if (kindOf(n) != OBJECT_DOF || !n->dof) return false;
  const auto* d = static_cast<const OBDOF*>(n->dof);
  return d->id && (d->flags & (OBDOF_DIRECT | OBDOF_ROTATES | OBDOF_TRANSLATES));
}

piMATRIX articulation(const OBDOF* dof)
{
  if (dof->flags & OBDOF_DIRECT) return mul(mul(dof->toLocal, dof->directMatrix), dof->fromLocal);
  const float* v = dof->definition ? dof->definition->v : nullptr;
  piMATRIX r = identity();
  if (v) {
    float angle[3] = {0, 0, 0};
    const uint32_t rotBits[3] = {OBDOF_PITCH, OBDOF_ROLL, OBDOF_YAW};
    for (int k = 0; k < 3; k++)
      if (dof->flags & rotBits[k])
        angle[k] = jointValue(dof, v[21 + k], v[24 + k], v[27 + k]) * -kDegToRad;
    bool any = false;
    if (dof->flags & OBDOF_PITCH) r = rotX(angle[0]), any = true;
    if (dof->flags & OBDOF_ROLL) r = any ? mul(rotY(angle[1]), r) : rotY(angle[1]), any = true;
    if (dof->flags & OBDOF_YAW) r = any ? mul(rotZ(angle[2]), r) : rotZ(angle[2]);
    const uint32_t moveBits[3] = {OBDOF_XMOVE, OBDOF_YMOVE, OBDOF_ZMOVE};
    float s = obWorldScale();
    for (int k = 0; k < 3; k++)
      if (dof->flags & moveBits[k]) r.e[12 + k] = jointValue(dof, v[9 + k], v[12 + k], v[15 + k]) * s;
  }
  return mul(mul(dof->toLocal, r), dof->fromLocal);
}

// What a node passes on to its children: the matrices it inherited, or a moving joint's own.
// Only a joint's are copies; the rest of the tree passes its parents' by address.
struct Passed {
  const piMATRIX* w;
  const piMATRIX* p;
  piMATRIX jointW, jointP;
};

// One node of a tree update: its matrices from the world and parent matrices it inherits (w, p)
// and the tree's placement g; what its children inherit goes to out. A level of detail takes its
// range visibility here. Whether the update goes on below the node.
bool placeNode(OBJECT* n, const piMATRIX& w, const piMATRIX& p, const piMATRIX& g, Passed& out)
{
  const bool active = activeJoint(n);
  out.w = &w;
  out.p = &p;
  if (active) {
    out.jointP = mul(articulation(static_cast<OBDOF*>(n->dof)), p);
    out.jointW = mul(out.jointP, g);
    out.w = &out.jointW;
    out.p = &out.jointP;
  }
  const uint32_t kind = kindOf(n);
  if (kind == 0) {
    for (OBJECT* l = n; l; l = l->lodNext) {
      l->matrix = w;
      l->parentMatrix = p;
    }
  } else {
    n->matrix = kind == OBJECT_DOF && active && (n->flags2 & 0x2000) ? out.jointW : w;
    for (OBJECT* l = n; l; l = l->lodNext) l->parentMatrix = p;
  }
  bool descend = !(n->flags2 & 0x40000);
  if (kind == OBJECT_LOD) {
    n->flags |= OBJECT_USEMATRIX;
    float centre[3] = {g.e[12], g.e[13], g.e[14]};
    obUpdateRangeVisibility(n, centre, 0, nullptr);
    if ((n->flags & OBJECT_SKIPDRAWING) && !(n->flags2 & (0x80 | 0x10000))) descend = false;
  }
  return descend;
}

void updateNode(OBJECT* node, const piMATRIX& w, const piMATRIX& p, const piMATRIX& g, bool siblings)
{
  for (OBJECT* n = node; n; n = siblings ? n->sibling : nullptr) {
    // The walk waits on memory more than it computes: the next nodes are asked for early.
    __builtin_prefetch(n->sibling);
    __builtin_prefetch(n->child);
    Passed out;
    if (placeNode(n, w, p, g, out) && n->child) updateNode(n->child, *out.w, *out.p, g, true);
  }
}

template <class F> void forTree(OBJECT* r, F fn)
{
  for (OBJECT* s = r; s; s = s->sibling) {
    for (OBJECT* l = s; l; l = l->lodNext) fn(l);
    if (s->child) forTree(s->child, fn);
  }
}

OBJECT* findBelow(OBJECT* first, bool (*match)(OBJECT*, const void*), const void* arg)
{
  for (OBJECT* s = first; s; s = s->sibling) {
    if (match(s, arg)) return s;
    if (OBJECT* f = findBelow(s->child, match, arg)) return f;
  }
  return nullptr;
}

struct DofKey {
  int id, instance;
};
bool matchDof(OBJECT* r, const void* arg)
{
  const auto* k = static_cast<const DofKey*>(arg);
  if (kindOf(r) != OBJECT_DOF || !r->dof) return false;
  const auto* d = static_cast<const OBDOF*>(r->dof);
  return d->id == k->id && (k->instance < 0 || d->instance == k->instance);
}

void transformPoint(const piMATRIX& m, float* p, bool withTranslation)
{
  float x = p[0], y = p[1], z = p[2];
  float t = withTranslation ? 1.0f : 0.0f;
  p[0] = x * m.e[0] + y * m.e[4] + z * m.e[8] + t * m.e[12];
  p[1] = x * m.e[1] + y * m.e[5] + z * m.e[9] + t * m.e[13];
  p[2] = x * m.e[2] + y * m.e[6] + z * m.e[10] + t * m.e[14];
}

}  // namespace

int obApplyDofText(OBJECT* root, const void* names, int count, int stride)
{
  if (root) applyDofList(root, names, count, stride);
  return 0;
}

int obPrepareJointFrames(OBJECT* first, int depth)
{
  int prepared = 0;
  if (depth > 64) return 0;  // a malformed tree that loops
  for (OBJECT* s = first; s; s = s->sibling) {
    // A state left as the reader made it has a zero frame; one prepared before keeps its ids.
    if (kindOf(s) == OBJECT_DOF && s->dof && static_cast<OBDOF*>(s->dof)->fromLocal.m[3][3] == 0) {
      prepareJoint(s, nullptr, 0, 0);
      ++prepared;
    }
    if (s->child) prepared += obPrepareJointFrames(s->child, depth + 1);
  }
  return prepared;
}

int obSetDofValue(OBJECT* node, float p, int wrap, int mode)
{
  if (!node) return 1;
  if (kindOf(node) != OBJECT_DOF || !node->dof || (node->flags2 & 0x04000000)) return 0;
  auto* dof = static_cast<OBDOF*>(node->dof);
  float a = dof->limitA, b = dof->limitB, n = dof->neutral;
  if (mode == 1) {
    dof->flags |= OBDOF_LINEAR;
    if (a == b) dof->value = 0;
    else if (a < b) dof->value = 1 - (p - a) / (b - a);
    else dof->value = (p - b) / (a - b);
    return 0;
  }
  dof->flags &= ~OBDOF_LINEAR;
  float lower = a < b ? a : b, upper = a < b ? b : a;
  if (a < b) p = a + b - p;
  float e;
  if (wrap && upper > lower) {
    float t = (p - lower) / (upper - lower);
    t -= std::floor(t);
    e = t * (upper - lower) + lower;
  } else {
    e = std::min(std::max(p, lower), upper);
  }
  if (e > n) dof->value = std::fabs(upper - n) < 0.0001f ? 1.0f : (e - n) / (upper - n);
  else dof->value = std::fabs(lower - n) < 0.0001f ? 0.0f : (e - n) / (n - lower);
  return 0;
}

int obUpdateTreeMatrices(OBJECT* root, const piMATRIX* world, const piMATRIX* placement, int siblings)
{
  if (!root || !world || !placement) return 0;
  // A full pose supersedes one that waits.
  if (root->posePending) obForgetPose(root);
  updateNode(root, *world, root->parentMatrix, *placement, siblings != 0);
  return 0;
}

// ---- trees placed now and posed when needed -----------------------------------------------------

namespace {

// A tree whose matrices below the root wait: the matrices its pose will take, and a sphere (drawing
// frame) about the root that holds every record the drawer could file, measured at the tree's last
// full pose with room for its joints to move since. A tree with a record the drawer never culls is
// posed for every draw. The paths lead from the root to the nodes kept up to date.
struct WaitingPose {
  piMATRIX world, placement;
  float posedCentre[3];
  float radius;
  bool neverCulled;
  std::vector<std::vector<OBJECT*>> paths;
};

std::unordered_map<const OBJECT*, WaitingPose> gWaiting;

// How far the sphere reaches beyond the records' farthest point at the last pose: joints turn
// parts about points inside the model and slide them within their limits.
constexpr float kReachFactor = 1.25f;
constexpr float kReachSlack = 2.0f;  // metres

// The sphere about `centre` that holds the records the drawer may file, walked as the update walks
// the tree (a level out of range and the hit trees are not descended).
void measureReach(const OBJECT* first, const float centre[3], bool siblings, WaitingPose& pose, int depth)
{
  if (depth > 64) return;
  for (const OBJECT* n = first; n; n = siblings ? n->sibling : nullptr) {
    for (const OBJECT* l = n; l; l = l->lodNext) {
      if (!obIsGeometry(l)) continue;
      if (l->flags2 & 0x200000) pose.neverCulled = true;
      float c[3];
      const float* own = l->centre;
      if (l->flags & OBJECT_USEMATRIX) {
        const piMATRIX& m = l->matrix;
        for (int j = 0; j < 3; j++) c[j] = own[0] * m.m[0][j] + own[1] * m.m[1][j] + own[2] * m.m[2][j] + m.m[3][j];
      } else {
        memcpy(c, own, sizeof c);
      }
      float r2 = l->cornerMaxSq;
      if (!(r2 > 0.0f)) {
        const float hx = (l->box[3] - l->box[0]) * 0.5f, hy = (l->box[4] - l->box[1]) * 0.5f,
                    hz = (l->box[5] - l->box[2]) * 0.5f;
        r2 = hx * hx + hy * hy + hz * hz;
      }
      const float dx = c[0] - centre[0], dy = c[1] - centre[1], dz = c[2] - centre[2];
      const float reach = std::sqrt(dx * dx + dy * dy + dz * dz) + std::sqrt(r2);
      if (std::isfinite(reach)) pose.radius = std::max(pose.radius, reach);
      else pose.neverCulled = true;  // no sphere holds it: posed for every draw
    }
    bool descend = !(n->flags2 & 0x40000);
    if (kindOf(n) == OBJECT_LOD && (n->flags & OBJECT_SKIPDRAWING) && !(n->flags2 & (0x80 | 0x10000))) descend = false;
    if (descend && n->child) measureReach(n->child, centre, true, pose, depth + 1);
  }
}

// The path from a node's first child down to a node below it (depth first), appended to `path`.
bool findPath(OBJECT* from, const OBJECT* target, std::vector<OBJECT*>& path, int depth)
{
  if (depth > 64) return false;
  for (OBJECT* c = from->child; c; c = c->sibling) {
    path.push_back(c);
    if (c == target || findPath(c, target, path, depth + 1)) return true;
    path.pop_back();
  }
  return false;
}

// Whether a path still leads from the root through the tree's links to its last node.
bool pathHolds(const OBJECT* root, const std::vector<OBJECT*>& path)
{
  if (path.empty() || path[0] != root) return false;
  for (size_t i = 1; i < path.size(); i++) {
    const OBJECT* c = path[i - 1]->child;
    while (c && c != path[i]) c = c->sibling;
    if (!c) return false;
  }
  return true;
}

// The nodes of a path below the root take their matrices as the update would give them, from what
// the root passes on; the walk stops where the update would not descend.
void poseAlong(const std::vector<OBJECT*>& path, piMATRIX w, piMATRIX p, const piMATRIX& g)
{
  for (size_t i = 1; i < path.size(); i++) {
    Passed out;
    if (!placeNode(path[i], w, p, g, out)) return;
    w = *out.w;
    p = *out.p;
  }
}

}  // namespace

void obForgetPose(OBJECT* root)
{
  if (!root) return;
  gWaiting.erase(root);
  root->posePending = 0;
}

int obDeferTreeMatrices(OBJECT* root, const piMATRIX* world, const piMATRIX* placement, OBJECT* const* keep,
                        int keepCount)
{
  if (!root || !world || !placement) return 0;
  if (activeJoint(root)) return obUpdateTreeMatrices(root, world, placement, 0);
  auto found = gWaiting.find(root);
  if (!root->posePending || found == gWaiting.end()) {
    // The tree stands as its last pose left it: the sphere is measured about the root there.
    WaitingPose fresh{};
    for (int k = 0; k < 3; k++) fresh.posedCentre[k] = root->matrix.m[3][k];
    measureReach(root, fresh.posedCentre, false, fresh, 0);
    fresh.radius = fresh.radius * kReachFactor + kReachSlack * obWorldScale();
    found = gWaiting.insert_or_assign(root, std::move(fresh)).first;
    root->posePending = 1;
  }
  WaitingPose& pose = found->second;
  pose.world = *world;
  pose.placement = *placement;
  Passed out;
  placeNode(root, *world, root->parentMatrix, *placement, out);
  const piMATRIX w = *out.w, p = *out.p;
  for (int i = 0; keep && i < keepCount; i++) {
    OBJECT* node = keep[i];
    if (!node || node == root) continue;
    std::vector<OBJECT*>* path = nullptr;
    for (auto& known : pose.paths)
      if (known.back() == node) path = &known;
    if (path && !pathHolds(root, *path)) path->clear();
    if (!path || path->empty()) {
      std::vector<OBJECT*> route{root};
      if (!findPath(root, node, route, 0)) continue;  // not below this root (any more)
      if (!path) path = &pose.paths.emplace_back();
      *path = std::move(route);
    }
    poseAlong(*path, w, p, *placement);
  }
  return 0;
}

int obPoseTree(OBJECT* root)
{
  if (!root || !root->posePending) return 0;
  auto found = gWaiting.find(root);
  if (found == gWaiting.end()) {
    root->posePending = 0;
    return 0;
  }
  const piMATRIX world = found->second.world, placement = found->second.placement;
  obUpdateTreeMatrices(root, &world, &placement, 0);
  return 1;
}

bool obTreePoseWaits(const OBJECT* root) { return root && root->posePending && gWaiting.count(root); }

int obWaitingPoseCount() { return int(gWaiting.size()); }

int obPoseTreesInView()
{
  static std::vector<OBJECT*> due;
  due.clear();
  for (const auto& [root, pose] : gWaiting) {
    const float now[3] = {pose.world.m[3][0], pose.world.m[3][1], pose.world.m[3][2]};
    if (pose.neverCulled || frustumTestSphere(now, pose.radius) || frustumTestSphere(pose.posedCentre, pose.radius))
      due.push_back(const_cast<OBJECT*>(root));
  }
  for (OBJECT* root : due) obPoseTree(root);
  return int(due.size());
}

int obSetTreePosition(OBJECT* root, const float position[3], const float angles[3])
{
  if (!root || !position || !angles) return 0;
  obMatrixIdentity(&root->parentMatrix);
  piMATRIX m = identity();
  mathEulerToMatrix(m.e, 21, angles);
  m.e[12] = position[0];
  m.e[13] = position[1];
  m.e[14] = position[2];
  return obUpdateTreeMatrices(root, &m, &m, 0);
}

int obTransformTree(OBJECT* tree, const piMATRIX* matrix)
{
  if (tree && matrix) forTree(tree, [&](OBJECT* o) { o->matrix = mul(*matrix, o->matrix); });
  return 1;
}

void obSetTreeMatrix(OBJECT* tree, const piMATRIX* matrix)
{
  if (tree && matrix) forTree(tree, [&](OBJECT* o) { o->matrix = *matrix; });
}

int obBakeMatrix(OBJECT* node, const piMATRIX* matrix)
{
  if (!node || !matrix || (obIsGeometry(node) && !node->vertexCount)) return 0;
  const piMATRIX& m = *matrix;
  if (node->flags & OBJECT_USEMATRIX) {
    for (OBJECT* l = node; l; l = l->lodNext) l->matrix = m;
    return 1;
  }
  for (OBJECT* l = node; l; l = l->lodNext) {
    l->matrix = m;
    l->centre[0] = m.e[12];
    l->centre[1] = m.e[13];
    l->centre[2] = m.e[14];
    for (int i = 0; l->vertices && i < l->vertexCount; i++) {
      transformPoint(m, &l->vertices[i].x, true);
      transformPoint(m, &l->vertices[i].nx, false);
    }
    obCopyVertices(l);
    obMakeFaceNormalsOwn(l);
    obMakeFaceDataOwn(l);
    for (int f = 0; f < l->faceCount; f++) {
      if (l->faceNormals && l->faceNormalsOwn) {
        memcpy(l->faceNormalsOwn + 3 * f, l->faceNormals + 3 * f, 12);
        transformPoint(m, l->faceNormalsOwn + 3 * f, false);
      }
      if (l->faceData && l->faceDataOwn)
        for (int k = 0; k < 3; k++) {
          memcpy(l->faceDataOwn + 9 * f + 3 * k, l->faceData + 9 * f + 3 * k, 12);
          transformPoint(m, l->faceDataOwn + 9 * f + 3 * k, false);
        }
    }
    obComputeBounds(l);
  }
  float centre[3];
  obComputeChainBounds(node, centre, node->lodBox, nullptr, nullptr);
  memcpy(node->lodCentre, centre, sizeof centre);
  fltShareChainCentre(node);
  return 1;
}

int obBakePlacement(OBJECT* node, const float position[3], const float angles[3])
{
  if (!position || !angles) return 0;
  piMATRIX m = mul(mul(rotZ(angles[2]), rotY(angles[1])), rotX(angles[0]));
  m.e[12] = position[0];
  m.e[13] = position[1];
  m.e[14] = position[2];
  obBakeMatrix(node, &m);
  return 1;
}

int obHideTree(OBJECT* tree)
{
  if (!tree) return 0;
  obClearFlags(tree, OBJECT_VISIBLE);
  obUpdateLists(tree, 0);
  return 0;
}

int obShowTree(OBJECT* tree)
{
  if (!tree) return 0;
  obSetFlags(tree, OBJECT_VISIBLE);
  obUpdateLists(tree, 0);
  return 0;
}

int obFindSubObject(OBJECT** out, OBJECT* node, const char* name)
{
  if (!out) return 0;
  *out = nullptr;
  if (!node || !name) return 0;
  if (strncmp(node->name, name, sizeof node->name) == 0) {
    *out = node;
    return 0;
  }
  *out = findBelow(node->child, [](OBJECT* r, const void* a) {
    return strncmp(r->name, static_cast<const char*>(a), sizeof r->name) == 0;
  }, name);
  return 0;
}

int obFindDof(OBJECT** out, OBJECT* node, int id) { return obFindDofPair(out, node, id, -1); }

int obFindDofPair(OBJECT** out, OBJECT* node, int id, int instance)
{
  if (!out) return 0;
  *out = nullptr;
  if (!node) return 0;
  DofKey key = {id, instance};
  if (matchDof(node, &key)) *out = node;
  else *out = findBelow(node->child, matchDof, &key);
  return 0;
}

int obJointFrame(const OBJECT* node, float scale, float point[3], float frame[16])
{
  if (!node || !point || !frame) return 1;
  // The joint's origin is stored in the file's units with the vertical axis up; the drawing frame
  // has it down.
  float o[3] = {0, 0, 0};
  if ((node->flags & OBJECT_NOTOBJECT) == OBJECT_DOF && node->dof)
    if (const OBDOFDEF* d = static_cast<const OBDOF*>(node->dof)->definition)
      for (int k = 0; k < 3; ++k) o[k] = (k == 2 ? -d->v[k] : d->v[k]) * scale;
  const float* M = node->matrix.e;
  for (int k = 0; k < 3; ++k) point[k] = o[0] * M[k] + o[1] * M[4 + k] + o[2] * M[8 + k] + M[12 + k];
  mathFlipMatrixZ(frame, M);
  frame[12] = frame[13] = frame[14] = 0;
  for (int k = 0; k < 3; ++k) {
    const double len = std::sqrt(double(frame[4 * k]) * frame[4 * k] + double(frame[4 * k + 1]) * frame[4 * k + 1] +
                                 double(frame[4 * k + 2]) * frame[4 * k + 2]);
    if (len > 0)
      for (int c = 0; c < 3; ++c) frame[4 * k + c] = float(frame[4 * k + c] / len);
  }
  return 0;
}

static void freeDepthFirst(OBJECT* r)
{
  while (r) {
    OBJECT* sibling = r->sibling;
    if (r->child) freeDepthFirst(r->child);
    for (OBJECT* l = r->lodNext; l;) {
      OBJECT* n = l->lodNext;
      if (l->child) freeDepthFirst(l->child);
      obFreeObject(l);
      l = n;
    }
    obFreeObject(r);
    r = sibling;
  }
}

void obMgrEndInstance(ModelInstance* instance)
{
  if (!instance) return;
  if (instance->model) instance->model->instances.erase(instance);
  delete instance;
}

int obMgrFreeInstance(OBJECT* root)
{
  if (!root) return 0;
  if (root->instance) {
    obMgrEndInstance(root->instance);
    root->instance = nullptr;
  }
  // The root's own siblings belong to other trees.
  OBJECT* sibling = root->sibling;
  root->sibling = nullptr;
  freeDepthFirst(root);
  (void)sibling;
  return 0;
}

int obAppendChild(OBJECT* parent, OBJECT* record)
{
  if (!parent || !record) return 0;
  if (!parent->child) {
    parent->child = record;
    return 0;
  }
  OBJECT* last = parent->child;
  while (last->sibling) last = last->sibling;
  last->sibling = record;
  return 0;
}

int obMarkCockpitTree(OBJECT* node)
{
  if (!node) return 0;
  node->flags2 |= 0x20;
  if (node->child) forTree(node->child, [](OBJECT* o) { o->flags2 |= 0x20; });
  return 0;
}

int obOffsetObjectStub() { return 0; }
int obOrientObjectStub() { return 0; }
