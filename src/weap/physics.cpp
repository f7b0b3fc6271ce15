// The physics layer over ODE: the world, its three spaces and the terrain cells' spaces, the fixed
// step driven by the game clock, bodies with their contact filter and sweep test, and colliders
// made from object meshes.
#include "weap/physics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "ob/ob.h"
#include "trn/trn.h"

namespace {

// physicsCellKey divides by this and physicsGetCellSpace builds the cell's centre from it, so both
// must use the same value. Cell 0 runs from 0 to just under 12800, cell -1 from -12800 to just
// under 0.
constexpr double kCellSize = 12800.0;
constexpr int kMaxContacts = 8;
constexpr int kMaxSweepContacts = 16;
constexpr double kMaxBacklog = 0.5;  // seconds
constexpr double kMaxSpin = 31.41592788696289;  // 10 pi rad/s, as a single-precision value

// The three space handles are null until physicsInit and again after physicsShutdown. The cell
// spaces are children of staticSpace, and a body enters the set in its constructor whether or not
// the world has started.
struct PhysicsWorld {
  bool started = false;
  dWorldID world = nullptr;
  dJointGroupID contactGroup = nullptr;
  dSpaceID staticSpace = nullptr;
  dSpaceID objectSpace = nullptr;
  dSpaceID bodySpace = nullptr;
  std::map<std::pair<int32_t, int32_t>, dSpaceID> cells;
  std::set<physicsBody*> bodies;
  double stepSize = 0.005;
  double timeScale = 1.0;
  // The clock time in ms up to which steps have been taken. It lags the clock by the part of a
  // step still owed.
  int32_t physicsTime = 0;
  int32_t lastCallTime = 0;
  // Subtracted from x and y on the way into ODE and added back on the way out, which keeps ODE's
  // coordinates small. z is never shifted.
  double origin[2] = {0, 0};
};

PhysicsWorld g;

// ODE reads bounce, soft_erp and soft_cfm only when the matching mode flag is set, so a flag and
// its field must change together. The huge mu keeps contacts from sliding.
void fillSurface(dContact* c, float bounce) {
  c->surface.mode = dContactBounce | dContactSoftERP | dContactSoftCFM;
  c->surface.mu = DBL_MAX;
  c->surface.bounce = bounce;
  c->surface.bounce_vel = 0.1;
  c->surface.soft_erp = 0.2;
  c->surface.soft_cfm = 0.0008;
}

// Returns null for a geom without a body, which is how static geometry is recognised. The cast
// relies on the body's data pointer being the physicsBody that its constructor stored there.
physicsBody* bodyOfGeom(dGeomID geom) {
  dBodyID b = dGeomGetBody(geom);
  return b ? static_cast<physicsBody*>(dBodyGetData(b)) : nullptr;
}

// Cell spaces and object sub-spaces arrive here as a single geom, so they are opened until two
// plain geoms meet. The body's geom is passed on first, because ODE's contact normal points
// towards the first geom and must push the body out.
void nearCallback(void*, dGeomID a, dGeomID b) {
  if (dGeomIsSpace(a) || dGeomIsSpace(b)) {
    dSpaceCollide2(a, b, nullptr, &nearCallback);
    return;
  }
  physicsBody* ba = bodyOfGeom(a);
  physicsBody* bb = bodyOfGeom(b);
  // Goes on only when exactly one side has a body: two bodies do not collide with each other, and
  // two static geoms need no contact.
  if ((ba != nullptr) == (bb != nullptr)) return;
  if (ba) ba->CollideWithStatic(a, b);
  else bb->CollideWithStatic(b, a);
}

// The contacts of a ray with the geoms of a space (nested spaces included).
struct RayContacts {
  dContact list[kMaxSweepContacts];
  int count = 0;
};

void rayCallback(void* data, dGeomID a, dGeomID b) {
  if (dGeomIsSpace(a) || dGeomIsSpace(b)) {
    dSpaceCollide2(a, b, data, &rayCallback);
    return;
  }
  auto* found = static_cast<RayContacts*>(data);
  // dCollide must be asked for at least one contact, so a full list has to stop here. With 14
  // contacts held, room is 2.
  if (found->count >= kMaxSweepContacts) return;
  // Only static geometry stops a sweep.
  if (bodyOfGeom(a) || bodyOfGeom(b)) return;
  const int room = kMaxSweepContacts - found->count;
  // The stride is that of dContact, not dContactGeom, because each geom record is written inside a
  // larger dContact.
  const int n = dCollide(a, b, room, &found->list[found->count].geom, sizeof(dContact));
  found->count += n;
}

bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void toOdeRotation(dMatrix3 R, const float m[16]) {
  // Row-vector matrix to ODE's column-vector rotation: the transpose.
  for (int i = 0; i < 3; ++i) {
    // ODE stores three rows of four values, the fourth being padding. R[1], row 0 and column 1, is
    // taken from m[4].
    for (int j = 0; j < 3; ++j) R[i * 4 + j] = m[j * 4 + i];
    R[i * 4 + 3] = 0;
  }
}

void fromOdeRotation(float m[16], const dReal* R) {
  memset(m, 0, 16 * sizeof(float));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[j * 4 + i] = float(R[i * 4 + j]);
  m[15] = 1.0f;
}

// The body rotation applied to a vector.
void rotate(const dReal* R, const double v[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = R[i * 4] * v[0] + R[i * 4 + 1] * v[1] + R[i * 4 + 2] * v[2];
}

bool isPlainNode(const OBJECT* o) { return (o->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP)) == 0; }

}  // namespace

// ---- the world ----------------------------------------------------------------------------------

int physicsInit() {
  // A repeated call succeeds and leaves the running world and its settings untouched.
  if (g.started) return 1;
  dInitODE2(0);
  // The arrays and pointers in this code treat dReal as double, and object colliders need
  // trimeshes. On failure ODE is closed again and started stays false, so a later call begins
  // afresh.
  if (!dCheckConfiguration("ODE_double_precision") || !dCheckConfiguration("ODE_EXT_trimesh")) {
    printf("[physicsInit] the ODE library lacks double precision or trimesh support (%s)\n", dGetConfiguration());
    dCloseODE();
    return 0;
  }
  // The stepper's constraint order is drawn from ODE's own generator: a fixed seed lets two
  // clients given the same throw simulate the same path.
  dRandSetSeed(0);
  g.world = dWorldCreate();
  dWorldSetGravity(g.world, 0, 0, -9.8);
  g.contactGroup = dJointGroupCreate(0);
  g.staticSpace = dHashSpaceCreate(nullptr);
  dGeomSetCategoryBits(reinterpret_cast<dGeomID>(g.staticSpace), 1);
  g.objectSpace = dSimpleSpaceCreate(nullptr);
  dGeomSetCategoryBits(reinterpret_cast<dGeomID>(g.objectSpace), 2);
  g.bodySpace = dSimpleSpaceCreate(nullptr);
  // The geoms in these spaces belong to their collider sets, which outlive the world at exit.
  for (dSpaceID space : {g.staticSpace, g.objectSpace, g.bodySpace}) dSpaceSetCleanup(space, 0);
  g.stepSize = 0.005;
  g.timeScale = 1.0;
  g.physicsTime = g.lastCallTime = 0;
  g.origin[0] = g.origin[1] = 0;
  dWorldSetContactMaxCorrectingVel(g.world, 100);
  dWorldSetContactSurfaceLayer(g.world, 0.01);
  // ODE copies these defaults into a body when it is created, so they must be set before the first
  // body. A body slower than both thresholds for 5 steps goes to sleep, and Enabled() then keeps
  // it out of collision, PreStep and PostStep.
  dWorldSetAutoDisableFlag(g.world, 1);
  dWorldSetAutoDisableLinearThreshold(g.world, 0.1);
  dWorldSetAutoDisableAngularThreshold(g.world, 0.1);
  dWorldSetAutoDisableSteps(g.world, 5);
  g.started = true;
  return 1;
}

// Bodies go first, since their destructors need the world and bodySpace and remove themselves from
// the set, which ends the loop. They are deleted here, so they must come from new and pointers to
// them end with this call. Cell spaces go before their parent staticSpace.
void physicsShutdown() {
  if (!g.started) return;
  while (!g.bodies.empty()) delete *g.bodies.begin();
  for (auto& cell : g.cells) dSpaceDestroy(cell.second);
  g.cells.clear();
  dSpaceDestroy(g.staticSpace);
  dSpaceDestroy(g.bodySpace);
  dSpaceDestroy(g.objectSpace);
  dJointGroupDestroy(g.contactGroup);
  dWorldDestroy(g.world);
  dCloseODE();
  g = PhysicsWorld{};
}

// The comparison is written negated so that NaN is refused too. A refused value leaves the current
// step size in place. The smallest step allowed gives about 5000 steps for a full backlog.
int physicsSetStepSize(double seconds) {
  // Below 0.1 ms a frame's half-second backlog would take thousands of steps.
  if (!(seconds >= 0.0001) || !std::isfinite(seconds)) {
    printf("[physicsSetStepSize] %g refused: the step must be finite and at least 0.0001 s\n", seconds);
    return 0;
  }
  g.stepSize = seconds;
  return 1;
}

// physicsStep divides by the scale when it advances physicsTime, so zero must never be stored.
int physicsSetTimeScale(double factor) {
  if (!(factor > 0) || !std::isfinite(factor)) {
    printf("[physicsSetTimeScale] %g refused: the scale must be positive and finite\n", factor);
    return 0;
  }
  g.timeScale = factor;
  return 1;
}

// Bodies and geoms already placed keep their ODE coordinates. A body at ODE x 10 reads as 1010
// under origin 1000 and as 2010 once the origin becomes 2000.
void physicsSetOrigin(const double xy[2]) {
  if (xy == nullptr || !std::isfinite(xy[0]) || !std::isfinite(xy[1])) return;
  g.origin[0] = xy[0];
  g.origin[1] = xy[1];
}

dSpaceID physicsGetStaticSpace() { return g.staticSpace; }
dSpaceID physicsGetSpace() { return g.objectSpace; }
dSpaceID physicsGetBodySpace() { return g.bodySpace; }
dWorldID physicsGetWorld() { return g.world; }
int physicsCellSpaceCount() { return int(g.cells.size()); }
int physicsBodyCount() { return int(g.bodies.size()); }
int32_t physicsGetTime() { return g.physicsTime; }

// -1.0 gives -1, 12799 gives 0 and 12800 gives 1. Values beyond the int32 range are clamped before
// the cast, which would otherwise be undefined, and NaN fails the first test and gives INT32_MIN.
int32_t physicsCellKey(double v) {
  // Floored: truncation would give cell 0 twice the width of every other cell.
  const double k = std::floor(v / kCellSize);
  if (!(k > -2147483648.0)) return INT32_MIN;
  if (!(k < 2147483647.0)) return INT32_MAX;
  return int32_t(k);
}

// Makes the cell's space on first request. Key (-1, 0) gets its centre at (-6400, 6400).
// physicsStep may destroy an empty cell space after a long pause, so callers should ask again
// rather than keep the handle.
dSpaceID physicsGetCellSpace(const double position[2]) {
  if (!g.started || position == nullptr) return nullptr;
  const auto key = std::make_pair(physicsCellKey(position[0]), physicsCellKey(position[1]));
  auto found = g.cells.find(key);
  if (found != g.cells.end()) return found->second;
  const dVector3 centre = {key.first * kCellSize + kCellSize / 2, key.second * kCellSize + kCellSize / 2, 0, 0};
  const dVector3 extents = {kCellSize, kCellSize, kCellSize, 0};
  dSpaceID space = dQuadTreeSpaceCreate(g.staticSpace, centre, extents, 4);
  dSpaceSetCleanup(space, 0);
  g.cells[key] = space;
  return space;
}

// Turns the clock time since physicsTime into whole fixed steps and leaves the remainder for the
// next call. Each step collides the bodies with the static and object spaces, lets PreStep hand
// over forces, integrates, and lets PostStep damp the result.
void physicsStep(int32_t nowMs) {
  if (!g.started) return;
  // An empty cell space goes, one per call, after a pause of more than 5 s.
  if (nowMs - g.lastCallTime > 5000) {
    for (auto it = g.cells.begin(); it != g.cells.end(); ++it) {
      if (dSpaceGetNumGeoms(it->second) == 0) {
        dSpaceDestroy(it->second);
        g.cells.erase(it);
        // The erase has made the iterator invalid, so the loop has to end here.
        break;
      }
    }
  }
  g.lastCallTime = nowMs;
  // physicsTime stands still while there are no bodies. When the first body appears after a longer
  // gap, the backlog test below drops that gap instead of simulating it.
  if (g.bodies.empty()) return;
  // At scale 2 a gap of 20 ms counts as 0.04 s, which is 8 steps of 5 ms. A gap of 600 ms at scale
  // 1 exceeds the backlog, so no step is taken and physicsTime jumps to the present.
  double elapsed = double(nowMs - g.physicsTime) / 1000.0 * g.timeScale;
  if (elapsed > kMaxBacklog) {
    g.physicsTime = nowMs;
    elapsed = 0;
  }
  // At most the backlog's worth of steps, whatever the step size.
  long n = elapsed > 0 ? long(elapsed / g.stepSize + 1e-9) : 0;  // 20 ms are 4 steps of 5 ms
  const long most = long(kMaxBacklog / g.stepSize) + 1;
  if (n > most) n = most;
  for (long i = 0; i < n; ++i) {
    // A sleeping body keeps the contacts of its last active step, because the collision pass would
    // not fill them again.
    for (physicsBody* b : g.bodies)
      if (b->Enabled()) b->contacts.clear();
    dSpaceCollide2(reinterpret_cast<dGeomID>(g.staticSpace), reinterpret_cast<dGeomID>(g.bodySpace), nullptr,
                   &nearCallback);
    dSpaceCollide2(reinterpret_cast<dGeomID>(g.objectSpace), reinterpret_cast<dGeomID>(g.bodySpace), nullptr,
                   &nearCallback);
    // Runs after both collision passes because it reads the touched flag they set. These loops
    // walk the set itself, so nothing called from them may delete a body, whose destructor erases
    // its entry.
    for (physicsBody* b : g.bodies) b->PreStep();
    dWorldQuickStep(g.world, g.stepSize);
    for (physicsBody* b : g.bodies) b->PostStep();
    // The contact joints describe this step's positions only; left in the group they would go on
    // holding bodies in the next step.
    dJointGroupEmpty(g.contactGroup);
  }
  // Only the steps taken are booked, converted back to clock time. A gap of 23 ms gives 4 steps of
  // 5 ms, books 20 ms and leaves 3 ms owed.
  g.physicsTime += int32_t(double(n) * g.stepSize * 1000.0 / g.timeScale);
}

// ---- collider sets --------------------------------------------------------------------------------

physicsColliderGeom::physicsColliderGeom(dSpaceID s) : space(s) {}

physicsColliderGeom::~physicsColliderGeom() { Clear(); }

// Bits set earlier also reach geoms added later; -1 stands for not set and leaves ODE's default.
// data is null for shapes other than meshes.
void physicsColliderGeom::addGeom(dGeomID geom, dTriMeshDataID data) {
  if (categoryBits != -1) dGeomSetCategoryBits(geom, uint32_t(categoryBits));
  if (collideBits != -1) dGeomSetCollideBits(geom, uint32_t(collideBits));
  geoms.push_back(geomMesh{geom, data});
}

void physicsColliderGeom::SetCategoryBits(uint32_t bits) {
  categoryBits = int32_t(bits);
  for (geomMesh& m : geoms) dGeomSetCategoryBits(m.geom, bits);
}

void physicsColliderGeom::SetCollideBits(uint32_t bits) {
  collideBits = int32_t(bits);
  for (geomMesh& m : geoms) dGeomSetCollideBits(m.geom, bits);
}

// Attaches only the geoms already in the set, so shapes are added before this call.
void physicsColliderGeom::SetBody(dBodyID body) {
  for (geomMesh& m : geoms) dGeomSetBody(m.geom, body);
}

// ODE allows an offset only on a geom that has a body, so SetBody must come first; otherwise the
// call changes nothing.
void physicsColliderGeom::SetOffsetPosition(double x, double y, double z) {
  for (geomMesh& m : geoms)
    if (dGeomGetBody(m.geom)) dGeomSetOffsetPosition(m.geom, x, y, z);
}

void physicsColliderGeom::SetOffsetRotation(const dMatrix3 rotation) {
  for (geomMesh& m : geoms)
    if (dGeomGetBody(m.geom)) dGeomSetOffsetRotation(m.geom, rotation);
}

// Serves the static case: geoms attached to a body are skipped, because the body places them.
void physicsColliderGeom::SetTransform(const piMATRIX* matrix) {
  if (matrix == nullptr) return;
  const float* m = matrix->e;
  FLOAT64VECTOR o{};
  trnGetWorldOrigin(&o);
  // With m[12] at 50, a world origin of 1000 and a physics origin of 900, x becomes 150. z changes
  // sign because the drawing axis points down.
  const double x = m[12] + o.x - g.origin[0], y = m[13] + o.y - g.origin[1], z = -(m[14] + o.z);
  // The meshes hold their vertices with z turned up (AddObjectMesh), so the object's rotation
  // reaches them conjugated by that flip: a proper rotation, as ODE needs.
  dMatrix3 R = {m[0], m[4], -m[8], 0, m[1], m[5], -m[9], 0, -m[2], -m[6], m[10], 0};
  for (geomMesh& g2 : geoms) {
    if (dGeomGetBody(g2.geom)) continue;
    dGeomSetPosition(g2.geom, x, y, z);
    dGeomSetRotation(g2.geom, R);
  }
}

// Adds nothing and returns false when the object has no usable positions or triangles. The
// vertices are copied because their z must be flipped and because the copy has to last as long as
// the geom.
bool physicsColliderGeom::AddObjectMesh(OBJECT* object, bool inTransform) {
  if (object == nullptr || object->vertexCount == 0 || object->faceCount == 0 || object->indices == nullptr)
    return false;
  OBSTREAM p = obGetPositions(object);
  if (p.ptr == nullptr || p.stride < int(3 * sizeof(float))) return false;
  std::vector<float> vertices(size_t(object->vertexCount) * 3);
  for (int i = 0; i < object->vertexCount; ++i) {
    const float* v = reinterpret_cast<const float*>(static_cast<const char*>(p.ptr) + size_t(i) * p.stride);
    vertices[size_t(i) * 3] = v[0];
    vertices[size_t(i) * 3 + 1] = v[1];
    vertices[size_t(i) * 3 + 2] = -v[2];  // drawing z points down, physics z up
  }
  std::vector<dTriIndex> indices;
  indices.reserve(size_t(object->faceCount) * 3);
  for (int f = 0; f < object->faceCount; ++f) {
    const uint16_t* t = &object->indices[f * 3];
    // A triangle naming a vertex the object lacks is left out.
    if (t[0] >= object->vertexCount || t[1] >= object->vertexCount || t[2] >= object->vertexCount) continue;
    // The flip of z mirrors the mesh: the triangles' order turns so their faces stay outward.
    indices.insert(indices.end(), {t[0], t[2], t[1]});
  }
  if (indices.empty()) return false;
  // ODE keeps pointers to the vertex and index data instead of copying it. The arrays therefore
  // move into the set first and the pointers are taken from there; moving a vector keeps its
  // buffer, so later additions do not disturb them.
  vertexArrays.push_back(std::move(vertices));
  indexArrays.push_back(std::move(indices));
  const std::vector<float>& vs = vertexArrays.back();
  const std::vector<dTriIndex>& is = indexArrays.back();
  dTriMeshDataID data = dGeomTriMeshDataCreate();
  dGeomTriMeshDataBuildSingle(data, vs.data(), 3 * sizeof(float), int(vs.size() / 3), is.data(), int(is.size()),
                              3 * sizeof(dTriIndex));
  // ODE 0.16 places a static trimesh itself (transform geoms are deprecated there): a mesh "in a
  // transform" is the same mesh, placed by SetTransform.
  (void)inTransform;
  dGeomID mesh = dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
  // Lets code that holds a contact find the object that was hit. The geom holds a bare pointer, so
  // it must be destroyed before the object.
  dGeomSetData(mesh, object);
  addGeom(mesh, data);
  return true;
}

void physicsColliderGeom::AddBox(double lx, double ly, double lz) { addGeom(dCreateBox(space, lx, ly, lz), nullptr); }
void physicsColliderGeom::AddCapsule(double radius, double length) {
  addGeom(dCreateCapsule(space, radius, length), nullptr);
}
void physicsColliderGeom::AddCylinder(double radius, double length) {
  addGeom(dCreateCylinder(space, radius, length), nullptr);
}
void physicsColliderGeom::AddSphere(double radius) { addGeom(dCreateSphere(space, radius), nullptr); }

// The geom goes before the mesh data it uses, and the data before the arrays it points into. The
// category and collide bits stay and apply to the next geoms added.
void physicsColliderGeom::Clear() {
  for (geomMesh& m : geoms) {
    dGeomDestroy(m.geom);
    if (m.data) dGeomTriMeshDataDestroy(m.data);
  }
  geoms.clear();
  vertexArrays.clear();
  indexArrays.clear();
}

// ---- bodies ----------------------------------------------------------------------------------------

physicsBody::physicsBody() {
  // A body made before physicsInit is registered but gets no ODE body, and it does not gain one
  // later.
  g.bodies.insert(this);
  if (g.started) {
    body = dBodyCreate(g.world);
    dBodySetData(body, this);
    dBodySetFiniteRotationMode(body, 1);
    colliders = new physicsColliderGeom(g.bodySpace);
    // A placeholder mass, so that the body can be stepped before SetMass is called.
    dMassSetSphereTotal(&mass, 1.0, 1.0);
    dBodySetMass(body, &mass);
  }
}

// Leaves the set first so that no step can reach it, then destroys the geoms before the body they
// are attached to.
physicsBody::~physicsBody() {
  g.bodies.erase(this);
  delete colliders;
  if (body) dBodyDestroy(body);
}

bool physicsBody::Enabled() const { return body && dBodyIsEnabled(body); }

// Picks the inertia from the first source available: the given tensor, a box around the object
// chain, or a sphere of radius 1. A mass that is zero, negative or not finite leaves everything as
// it was.
void physicsBody::SetMass(double m, const double centre[3], double I11, double I22, double I33, double I12,
                          double I13, double I23, OBJECT* objectChain) {
  if (!body || !(m > 0) || !std::isfinite(m)) return;
  double offset[3] = {0, 0, 0};
  dMass dm;
  if (I11 != 0 || I22 != 0 || I33 != 0) {
    // The tensor is taken as that of a unit mass and scaled by dMassAdjust: I11 of 0.5 with a mass
    // of 10 becomes 5.
    dMassSetParameters(&dm, 1.0, 0, 0, 0, I11, I22, I33, I12, I13, I23);
    dMassAdjust(&dm, m);
    if (centre) memcpy(offset, centre, sizeof offset);
    if (!dMassCheck(&dm)) dMassSetSphereTotal(&dm, m, 1.0);
  } else if (objectChain) {
    float b[6];
    physicsObjectBounds(objectChain, b);
    // A flat object would give a box side of zero and a degenerate inertia, so each side has a
    // floor.
    const double sx = std::max(1e-3, double(b[3] - b[0])), sy = std::max(1e-3, double(b[4] - b[1])),
                 sz = std::max(1e-3, double(b[5] - b[2]));
    dMassSetBoxTotal(&dm, m, sx, sy, sz);
    offset[0] = (b[0] + b[3]) / 2.0;
    offset[1] = (b[1] + b[4]) / 2.0;
    offset[2] = -(b[2] + b[5]) / 2.0;
  } else {
    dMassSetSphereTotal(&dm, m, 1.0);
  }
  // Small and negative offsets are dropped.
  for (double& c : offset)
    if (!(c >= 0.001)) c = 0;
  // SetWorldPosition and attachShape read this offset when they are called, so the mass should be
  // set before placing the body or giving it a box or capsule.
  memcpy(centreOffset, offset, sizeof offset);
  mass = dm;
  dBodySetMass(body, &mass);
}

// ODE's position is the centre of mass, while p is the object's own origin. With an offset of 2
// along y, no rotation and a zero physics origin, p.y of 100 places the body at 102. The offset
// turns with the body, so the attitude should be set first.
void physicsBody::SetWorldPosition(const WorldPosition_m& p) {
  if (!body) return;
  double off[3];
  rotate(dBodyGetRotation(body), centreOffset, off);
  const double at[3] = {p.x + off[0] - g.origin[0], p.y + off[1] - g.origin[1], p.z + off[2]};
  if (!finite3(at)) return;
  dBodySetPosition(body, at[0], at[1], at[2]);
  // Moves the sweep's start along, so that the jump is not tested as a flight through whatever
  // lies between.
  memcpy(sweepStart, at, sizeof at);
}

// Places the centre of mass itself, without the offset that SetWorldPosition adds.
void physicsBody::SetPosition(const double position[3]) {
  if (!body || !finite3(position)) return;
  const double at[3] = {position[0] - g.origin[0], position[1] - g.origin[1], position[2]};
  dBodySetPosition(body, at[0], at[1], at[2]);
  memcpy(sweepStart, at, sizeof at);
}

void physicsBody::GetPosition(double out[3]) const {
  if (!body) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const dReal* p = dBodyGetPosition(body);
  out[0] = p[0] + g.origin[0];
  out[1] = p[1] + g.origin[1];
  out[2] = p[2];
}

void physicsBody::GetWorldPosition(double out[3]) const {
  GetPosition(out);
  if (!body) return;
  double off[3];
  rotate(dBodyGetRotation(body), centreOffset, off);
  for (int c = 0; c < 3; ++c) out[c] -= off[c];
}

void physicsBody::SetLinearVel(const double v[3]) {
  if (body && finite3(v)) dBodySetLinearVel(body, v[0], v[1], v[2]);
}
void physicsBody::SetAngularVel(const double v[3]) {
  if (body && finite3(v)) dBodySetAngularVel(body, v[0], v[1], v[2]);
}
void physicsBody::GetLinearVel(double out[3]) const {
  const dReal* v = body ? dBodyGetLinearVel(body) : nullptr;
  for (int c = 0; c < 3; ++c) out[c] = v ? v[c] : 0;
}
void physicsBody::GetAngularVel(double out[3]) const {
  const dReal* v = body ? dBodyGetAngularVel(body) : nullptr;
  for (int c = 0; c < 3; ++c) out[c] = v ? v[c] : 0;
}
// Sums up until PreStep hands the total to ODE and clears it, so a force acts for one step. While
// the body sleeps the sum is kept.
void physicsBody::AddForce(const double f[3]) {
  for (int c = 0; c < 3; ++c) force[c] += f[c];
}
void physicsBody::AddTorque(const double t[3]) {
  for (int c = 0; c < 3; ++c) torque[c] += t[c];
}
double physicsBody::GetMass() const { return mass.mass; }
void physicsBody::SetBounce(float b) { bounce = b; }
float physicsBody::GetBounce() const { return bounce; }

// Swaps the first two angles and negates the third; GetAttitude undoes exactly this with the same
// order code, so the two must change together. The turn is about the centre of mass.
void physicsBody::SetAttitude(const double a[3]) {
  if (!body) return;
  const float angles[3] = {float(a[1]), float(a[0]), float(-a[2])};
  float m[16];
  mathEulerToMatrix(m, 21, angles);
  dMatrix3 R;
  toOdeRotation(R, m);
  dBodySetRotation(body, R);
}

void physicsBody::GetAttitude(double out[3]) const {
  out[0] = out[1] = out[2] = 0;
  if (!body) return;
  float m[16], e[3];
  fromOdeRotation(m, dBodyGetRotation(body));
  mathMatrixToEuler(e, m, 21);
  out[0] = e[1];
  out[1] = e[0];
  out[2] = -e[2];
}

// Scales to unit length, so (0, 0, 0, 2) is stored as (0, 0, 0, 1). A zero or non-finite
// quaternion leaves the rotation alone.
void physicsBody::SetQuaternion(const double q[4]) {
  if (!body) return;
  const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(len > 0) || !std::isfinite(len)) return;
  const dQuaternion u = {q[0] / len, q[1] / len, q[2] / len, q[3] / len};
  dBodySetQuaternion(body, u);
}

// The axis need not have unit length, since ODE normalises it. A zero axis gives the identity
// rotation, with the scalar part first.
void physicsQuatFromAxisAngle(double out[4], const double axis[3], double angle) {
  dQuaternion q;
  const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (!(len > 0)) {
    out[0] = 1;
    out[1] = out[2] = out[3] = 0;
    return;
  }
  dQFromAxisAndAngle(q, axis[0], axis[1], axis[2], angle);
  for (int c = 0; c < 4; ++c) out[c] = q[c];
}

// Joins the boxes along the lodNext chain, in drawing coordinates with z down. A centre of 5 with
// a box from -1 to 2 covers 4 to 7. An empty chain gives inverted bounds, 10000 to -10000, and the
// guard ends a chain that loops.
void physicsObjectBounds(OBJECT* chain, float out[6]) {
  float lo[3] = {10000, 10000, 10000}, hi[3] = {-10000, -10000, -10000};
  int guard = 0;
  for (OBJECT* o = chain; o && guard < 64; o = o->lodNext, ++guard) {
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], o->centre[c] + o->box[c]);
      hi[c] = std::max(hi[c], o->centre[c] + o->box[3 + c]);
    }
  }
  for (int c = 0; c < 3; ++c) {
    out[c] = lo[c];
    out[3 + c] = hi[c];
  }
}

void physicsBody::attachShape(OBJECT* chain, bool capsule) {
  if (!body || !colliders || chain == nullptr) return;
  float b[6];
  physicsObjectBounds(chain, b);
  const double sx = std::max(0.01, double(b[3] - b[0])), sy = std::max(0.01, double(b[4] - b[1])),
               sz = std::max(0.01, double(b[5] - b[2]));
  colliders->Clear();
  if (capsule) {
    // The radius is half the mean of the two widths. Sides of 0.2, 0.2 and 1.0 give radius 0.1 and
    // a straight part of 0.8.
    const double r = (sx + sy) / 4.0;
    double length = sz - 2.0 * r;
    if (length < 0.1) length = 0.01;
    colliders->AddCapsule(r, length);
  } else {
    colliders->AddBox(sx, sy, sz);
  }
  // Must come before the offset, which is ignored for geoms without a body. The offset is measured
  // from the centre of mass: bounds from 0 to 4 with a centre offset of 1 give 1.
  colliders->SetBody(body);
  colliders->SetOffsetPosition((b[0] + b[3]) / 2.0 - centreOffset[0], (b[1] + b[4]) / 2.0 - centreOffset[1],
                               -(b[2] + b[5]) / 2.0 - centreOffset[2]);
}

void physicsBody::SetBoxGeom(OBJECT* chain) { attachShape(chain, false); }
void physicsBody::SetCapsuleGeom(OBJECT* chain) { attachShape(chain, true); }

// Walks the tree with its own stack, limited to 4096 nodes in case links loop. Nodes that are not
// plain add no mesh, but their children are still visited.
void physicsBody::SetGeomsFromObject(OBJECT* tree) {
  if (!body || !colliders) return;
  colliders->Clear();
  std::vector<OBJECT*> stack{tree};
  int guard = 0;
  while (!stack.empty() && guard++ < 4096) {
    OBJECT* o = stack.back();
    stack.pop_back();
    if (o == nullptr) continue;
    if (isPlainNode(o)) colliders->AddObjectMesh(o, false);
    if (o->lodNext) stack.push_back(o->lodNext);
    // The root's siblings are separate objects and stay out of this body.
    if (o->sibling && o != tree) stack.push_back(o->sibling);
    if (o->child) stack.push_back(o->child);
  }
  colliders->SetBody(body);
  // The meshes already hold their vertices with z turned up: no flip in the offset.
  const dMatrix3 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  colliders->SetOffsetRotation(identity);
  // Turns off both the ray test in PreStep and the filter for walls behind the body in
  // CollideWithStatic.
  sweep = false;
}

void physicsBody::joinContact(dContact* c) {
  fillSurface(c, bounce);
  dJointID j = dJointCreateContact(g.world, g.contactGroup, c);
  // The null second body ties the contact to the fixed world, so only this body is pushed.
  dJointAttach(j, body, nullptr);
}

// The result tells the caller whether the contact counts: CollideWithStatic then records it, and
// sweepTest puts the body back.
bool physicsBody::handleContact(dContact* contact) {
  joinContact(contact);
  return true;
}

void physicsBody::CollideWithStatic(dGeomID bodyGeom, dGeomID other) {
  if (!Enabled()) return;
  dContact list[kMaxContacts];
  memset(static_cast<void*>(list), 0, sizeof list);
  const int n = dCollide(bodyGeom, other, kMaxContacts, &list[0].geom, sizeof(dContact));
  for (int i = 0; i < n; ++i) {
    dContactGeom& cg = list[i].geom;
    if (cg.depth < 1e-6) continue;
    if (sweep) {
      // A contact whose normal points away from where the body came from is a wall behind it.
      double d = 0;
      // For a floor at z 0 with its normal up and a reference at z 2, d is -2 and the contact
      // stays. With the reference at z -1, d is 1 and it is dropped.
      for (int c = 0; c < 3; ++c) d += (cg.pos[c] + cg.depth * cg.normal[c] - reference[c]) * cg.normal[c];
      if (d > 0) continue;
    }
    if (handleContact(&list[i])) contacts.push_back(list[i]);
  }
  // Counts raw contacts, including those filtered out above. Each touching geom pair adds a little
  // spin damping, which PreStep applies in this same step.
  if (n > 0) {
    touched = true;
    double w[3];
    GetAngularVel(w);
    for (int c = 0; c < 3; ++c) torque[c] += -0.01 * w[c];
  }
}

// Catches thin surfaces that a fast body jumps over between steps: at 900 m/s it covers 4.5 m in 5
// ms. A ray runs from where the last step began to the present position, and the nearest static
// hit is used.
void physicsBody::sweepTest() {
  const dReal* p = dBodyGetPosition(body);
  const double d[3] = {p[0] - sweepStart[0], p[1] - sweepStart[1], p[2] - sweepStart[2]};
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(length > 0)) return;
  dGeomID ray = dCreateRay(nullptr, length);
  dGeomRaySet(ray, sweepStart[0], sweepStart[1], sweepStart[2], d[0], d[1], d[2]);
  RayContacts found;
  dSpaceCollide2(ray, reinterpret_cast<dGeomID>(g.staticSpace), &found, &rayCallback);
  dSpaceCollide2(ray, reinterpret_cast<dGeomID>(g.objectSpace), &found, &rayCallback);
  dGeomDestroy(ray);
  int best = -1;
  // A squared distance, so hits more than about 316 units from the start are ignored.
  double bestD2 = 100000.0;
  for (int i = 0; i < found.count; ++i) {
    const dReal* q = found.list[i].geom.pos;
    const double d2 = (q[0] - sweepStart[0]) * (q[0] - sweepStart[0]) + (q[1] - sweepStart[1]) * (q[1] - sweepStart[1]) +
                      (q[2] - sweepStart[2]) * (q[2] - sweepStart[2]);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = i;
    }
  }
  if (best < 0) return;
  dContact& c = found.list[best];
  double along = 0;
  for (int k = 0; k < 3; ++k) along += (c.geom.pos[k] - sweepStart[k]) * c.geom.normal[k];
  // The normal must face back towards the start, or the joint would push the body on through the
  // surface.
  if (along > 0) {
    for (int k = 0; k < 3; ++k) c.geom.normal[k] = -c.geom.normal[k];
  }
  // The body's own contact handler decides (water lets a round through); an accepted contact puts
  // the body back where the step began, held by the contact's joint.
  const dVector3 back = {sweepStart[0], sweepStart[1], sweepStart[2], 0};
  if (!handleContact(&c)) return;
  dBodySetPosition(body, back[0], back[1], back[2]);
  touched = true;
}

void physicsBody::PreStep() {
  if (!Enabled()) return;
  if (!touched && sweep) sweepTest();
  // The reference stays at the last position where nothing was touched, so that the filter knows
  // from which side the body came.
  if (!touched) {
    const dReal* p = dBodyGetPosition(body);
    for (int c = 0; c < 3; ++c) reference[c] = p[c];
  }
  touched = false;
  dBodyAddForce(body, force[0], force[1], force[2]);
  dBodyAddTorque(body, torque[0], torque[1], torque[2]);
  force[0] = force[1] = force[2] = 0;
  torque[0] = torque[1] = torque[2] = 0;
  const dReal* p = dBodyGetPosition(body);
  // Taken after a sweep may have put the body back, so that the next ray starts on the near side
  // of the surface.
  for (int c = 0; c < 3; ++c) sweepStart[c] = p[c];
}

void physicsBody::PostStep() {
  if (!Enabled()) return;
  double w[3];
  GetAngularVel(w);
  const double spin = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  // Scales all three components alike, which keeps the axis: at twice the limit each is halved.
  if (spin > kMaxSpin) {
    for (double& c : w) c *= kMaxSpin / spin;
    dBodySetAngularVel(body, w[0], w[1], w[2]);
  }
  double v[3];
  GetLinearVel(v);
  // Air drag, which acts in the next step through PreStep: 10 m/s adds a force of -1, whatever the
  // mass.
  for (int c = 0; c < 3; ++c) force[c] += -0.1 * v[c];
}

// ---- object colliders -----------------------------------------------------------------------------

void physicsAddObjectMesh(OBJECT* object, dSpaceID space, uint32_t categoryBits, uint32_t collideBits) {
  // An object that already has colliders is left alone, so repeated calls neither double its mesh
  // nor move it.
  if (object == nullptr || object->geoms != nullptr || object->vertexCount == 0) return;
  auto* set = new physicsColliderGeom(space);
  if (!set->AddObjectMesh(object, true)) {
    delete set;
    return;
  }
  set->SetTransform(&object->matrix);
  set->SetCategoryBits(categoryBits);
  set->SetCollideBits(collideBits);
  // The object now owns the set through this pointer; physicsFreeObjectGeoms deletes it.
  object->geoms = set;
}

namespace {


void removeCollider(OBJECT* object) { physicsFreeObjectGeoms(object); }

// The depth limit counts levels of nesting, not siblings. A lodNext object is visited without its
// siblings, a child with all of them.
void addObjectGeoms(OBJECT* object, dSpaceID space, uint32_t cat, uint32_t col, bool siblings, bool skipHidden,
                    int depth) {
  for (OBJECT* o = object; o && depth < 64; o = siblings ? o->sibling : nullptr) {
    const bool hidden = (o->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP)) != 0 || !(o->flags & 1u) ||
                        (o->flags2 & 0x4000000u) != 0;
    // A hidden object loses a collider it had from an earlier pass, yet the walk still goes on to
    // its children.
    if (skipHidden && hidden) removeCollider(o);
    else physicsAddObjectMesh(o, space, cat, col);
    if (o->lodNext) addObjectGeoms(o->lodNext, space, cat, col, false, skipHidden, depth + 1);
    if (o->child) addObjectGeoms(o->child, space, cat, col, true, skipHidden, depth + 1);
  }
}

void removeTree(OBJECT* object, bool siblings, int depth) {
  for (OBJECT* o = object; o && depth < 64; o = siblings ? o->sibling : nullptr) {
    removeCollider(o);
    if (o->lodNext) removeTree(o->lodNext, false, depth + 1);
    if (o->child) removeTree(o->child, true, depth + 1);
  }
}

}  // namespace

// Returns the space that received the geoms, either the one passed in or the new sub-space.
// Cleanup is off for the sub-space, so destroying it does not free the colliders.
dSpaceID physicsAddObjectGeoms(OBJECT* object, dSpaceID space, uint32_t categoryBits, uint32_t collideBits,
                               int followSiblings, int skipHidden, int ownSubSpace) {
  if (object == nullptr || space == nullptr) return space;
  if (ownSubSpace) {
    space = dSimpleSpaceCreate(space);
    dSpaceSetCleanup(space, 0);
  }
  addObjectGeoms(object, space, categoryBits, collideBits, followSiblings != 0, skipHidden != 0, 0);
  return space;
}

// Does not follow the root's siblings, so colliders added with followSiblings need one call for
// each of them.
void physicsRemoveObjectGeoms(OBJECT* tree) { removeTree(tree, false, 0); }

// Clearing the pointer makes a second call harmless and lets physicsAddObjectMesh build a new
// collider later.
void physicsFreeObjectGeoms(OBJECT* object) {
  if (object == nullptr) return;
  delete static_cast<physicsColliderGeom*>(object->geoms);
  object->geoms = nullptr;
}
