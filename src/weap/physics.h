// The physics layer: one process-wide rigid-body world over ODE (double precision, trimesh) for
// thrown and bouncing rounds and the hulks of destroyed vehicles. Bodies collide only with static
// geometry (terrain cells, buildings, vehicle meshes), never with each other; a sweep test keeps
// fast bodies from tunnelling through thin walls. Physics positions are world metres less the
// horizontal physics origin, z up.
#pragma once

#include <ode/ode.h>

#include <cstdint>
#include <vector>

#include "app/core/mathutil.h"

struct OBJECT;
struct piMATRIX;

// A set of ODE geoms sharing one space and the same category and collide bits.
class physicsColliderGeom {
 public:
  struct geomMesh {
    dGeomID geom;
    dTriMeshDataID data;  // null for primitive shapes
  };

  explicit physicsColliderGeom(dSpaceID space);
  ~physicsColliderGeom();
  physicsColliderGeom(const physicsColliderGeom&) = delete;
  physicsColliderGeom& operator=(const physicsColliderGeom&) = delete;

  void SetCategoryBits(uint32_t bits);
  void SetCollideBits(uint32_t bits);
  void SetBody(dBodyID body);
  void SetOffsetPosition(double x, double y, double z);
  void SetOffsetRotation(const dMatrix3 rotation);
  // Places every geom by an object matrix (drawing coordinates, row-vector convention).
  void SetTransform(const piMATRIX* matrix);
  // One trimesh of the object's draw positions and triangles; inTransform puts it inside a
  // transform geom (placed by SetTransform), else straight into the set's space. False when the
  // object has no triangles.
  bool AddObjectMesh(OBJECT* object, bool inTransform);
  void AddBox(double lx, double ly, double lz);
  void AddCapsule(double radius, double length);
  void AddCylinder(double radius, double length);
  void AddSphere(double radius);
  // Destroys every geom and its trimesh data.
  void Clear();

  std::vector<geomMesh> geoms;
  // The trimeshes' vertex and index copies, owned by the set.
  std::vector<std::vector<float>> vertexArrays;
  std::vector<std::vector<dTriIndex>> indexArrays;
  dSpaceID space;
  int32_t categoryBits = -1;
  int32_t collideBits = -1;

 private:
  void addGeom(dGeomID geom, dTriMeshDataID data);
};

// A rigid body of the physics world with its collision shapes.
class physicsBody {
 public:
  physicsBody();
  virtual ~physicsBody();
  physicsBody(const physicsBody&) = delete;
  physicsBody& operator=(const physicsBody&) = delete;

  // Mass, centre of mass and inertia (all inertia terms 0: a box of the object chain's bounds, or
  // without a chain a sphere of radius 1).
  void SetMass(double mass, const double centre[3], double I11, double I22, double I33, double I12, double I13,
               double I23, OBJECT* objectChain);
  void SetWorldPosition(const WorldPosition_m& position);
  void SetPosition(const double position[3]);
  void GetPosition(double out[3]) const;
  void GetWorldPosition(double out[3]) const;
  void SetLinearVel(const double v[3]);
  void SetAngularVel(const double v[3]);
  void GetLinearVel(double out[3]) const;
  void GetAngularVel(double out[3]) const;
  void AddForce(const double f[3]);
  void AddTorque(const double t[3]);
  double GetMass() const;
  void SetBounce(float bounce);
  float GetBounce() const;
  void SetAttitude(const double a[3]);
  void GetAttitude(double out[3]) const;
  void SetQuaternion(const double q[4]);
  // One box, or one capsule, of the object chain's bounds, attached at the chain's centre.
  void SetBoxGeom(OBJECT* objectChain);
  void SetCapsuleGeom(OBJECT* objectChain);
  // One trimesh per plain node of an object tree; turns the sweep test off.
  void SetGeomsFromObject(OBJECT* tree);

  // Fills a contact's surface and joins it to the body for the current step; true to accept it.
  virtual bool handleContact(dContact* contact);

  // ---- used by the layer's step ----
  void CollideWithStatic(dGeomID bodyGeom, dGeomID other);
  void PreStep();
  void PostStep();
  bool Enabled() const;

  std::vector<dContact> contacts;  // accepted in the current step
  dBodyID body = nullptr;
  physicsColliderGeom* colliders = nullptr;
  dMass mass{};
  double force[3] = {0, 0, 0};
  double torque[3] = {0, 0, 0};
  float bounce = 0.5f;
  bool sweep = true;
  double reference[3] = {0, 0, 0};
  bool touched = false;
  double sweepStart[3] = {0, 0, 0};
  double centreOffset[3] = {0, 0, 0};

 protected:
  // The default surface of a contact and its joint to the static environment.
  void joinContact(dContact* contact);

 private:
  void sweepTest();
  void attachShape(OBJECT* objectChain, bool capsule);
};

// World set-up: 1, or 0 (with a log line) when ODE lacks double precision or trimesh support.
int physicsInit();
// Steps the world up to the game time in ms while any body exists.
void physicsStep(int32_t nowMs);
// Deletes every body and the world.
void physicsShutdown();
// Settings refuse values that are not positive and finite; 1 when taken.
int physicsSetStepSize(double seconds);
int physicsSetTimeScale(double factor);
void physicsSetOrigin(const double xy[2]);
dSpaceID physicsGetStaticSpace();
dSpaceID physicsGetSpace();
dSpaceID physicsGetBodySpace();
// The quadtree space of the terrain cell holding a world position (x, y), made on first use.
dSpaceID physicsGetCellSpace(const double position[2]);
// The cell key of a coordinate: floor(v / 12800).
int32_t physicsCellKey(double v);
// Number of cell spaces, of live bodies, and the time up to which the world was stepped.
int physicsCellSpaceCount();
int physicsBodyCount();
int32_t physicsGetTime();
dWorldID physicsGetWorld();

// Object colliders: trimeshes of an object tree in a space; the space used.
dSpaceID physicsAddObjectGeoms(OBJECT* object, dSpaceID space, uint32_t categoryBits, uint32_t collideBits,
                               int followSiblings, int skipHidden, int ownSubSpace);
void physicsAddObjectMesh(OBJECT* object, dSpaceID space, uint32_t categoryBits, uint32_t collideBits);
void physicsRemoveObjectGeoms(OBJECT* tree);
// One record's collider: destroyed and its `geoms` field cleared (the object store's free of a
// record that has one).
void physicsFreeObjectGeoms(OBJECT* object);
// The bounds (min x, y, z, max x, y, z) of an object chain, model coordinates.
void physicsObjectBounds(OBJECT* chain, float out[6]);
// A unit quaternion (w, x, y, z) for a turn about an axis.
void physicsQuatFromAxisAngle(double out[4], const double axis[3], double angle);
