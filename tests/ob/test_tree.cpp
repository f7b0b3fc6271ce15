// Joints and trees: the DOF text lookup, the joint value table, the matrix update and the mesh
// utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "memmac/mem.h"
#include "ob/ob.h"
#include "ogl/frustum.h"

namespace {

OBJECT* jointNode(const char* text, float limitA = 0, float neutral = 0, float limitB = 0)
{
  OBJECT* node = obNewKindObject(OBJECT_DOF);
  node->flags = OBJECT_DOF;
  auto* dof = static_cast<OBDOF*>(memAlloc(sizeof(OBDOF)));
  dof->definition = static_cast<OBDOFDEF*>(memAlloc(sizeof(OBDOFDEF)));
  dof->limitA = limitA;
  dof->neutral = neutral;
  dof->limitB = limitB;
  node->dof = dof;
  if (text) {
    node->text = static_cast<char*>(memAlloc(int(strlen(text) + 1)));
    strcpy(node->text, text);
  }
  return node;
}

OBDOF* state(OBJECT* node) { return static_cast<OBDOF*>(node->dof); }

TEST(Joints, NamesFromTheTextFindTheirTableEntry)
{
  obStoreInit();
  char table[8][16] = {"zero", "a", "b", "turret", "d", "gun", "f", "hatch"};
  struct Case {
    const char* text;
    int id, instance;
  } cases[] = {{"turret\n0,0,0", 3, 0}, {"gun2\n0,0,0", 5, 1}, {"hatch12\n1,2,3", 7, 11},
               {"zero\n0,0,0", 0, 0}, {"nothing\n0,0,0", 0, 0}};
  for (const Case& c : cases) {
    OBJECT* node = jointNode(c.text);
    obApplyDofText(node, table, 8, 16);
    EXPECT_EQ(state(node)->id, c.id) << c.text;
    EXPECT_EQ(state(node)->instance, c.instance) << c.text;
    obFreeObject(node);
  }
  OBJECT* node = jointNode("hatch12\n1,2,3");
  obApplyDofText(node, table, 8, 16);
  // The text's first number is limit B, the second neutral, the third limit A.
  EXPECT_FLOAT_EQ(state(node)->limitB, 1);
  EXPECT_FLOAT_EQ(state(node)->neutral, 2);
  EXPECT_FLOAT_EQ(state(node)->limitA, 3);
  // Equal min, max and current on every axis: never animated.
  EXPECT_EQ(state(node)->flags & (OBDOF_ROTATES | OBDOF_TRANSLATES), 0u);
  obFreeObject(node);
}

TEST(Joints, ValueTable)
{
  obStoreInit();
  struct Case {
    float a, neutral, b, p;
    int wrap, mode;
    float value;
  } cases[] = {
      {0, 45, 90, 90, 0, 0, -1},  // A < B: p mirrored to 0
      {0, 45, 90, 0, 0, 0, 1},
      {90, 45, 0, 90, 0, 0, 1},   // no mirroring
      {90, 45, 0, 90, 0, 1, 1},   // linear: (90 - 0) / (90 - 0)
      {0, 45, 90, 90, 0, 1, 0},   // linear: 1 - 90 / 90
      {5, 5, 5, 3, 0, 1, 0},      // linear with equal limits
      {360, 0, 0, 370, 1, 0, 10.0f / 360.0f},  // wrapped to 10, above neutral 0
      {0, 0, 360, 370, 1, 0, 350.0f / 360.0f},  // mirrored to -10, wrapped to 350
  };
  for (const Case& c : cases) {
    OBJECT* node = jointNode(nullptr, c.a, c.neutral, c.b);
    EXPECT_EQ(obSetDofValue(node, c.p, c.wrap, c.mode), 0);
    EXPECT_NEAR(state(node)->value, c.value, 1e-5) << c.a << " " << c.b << " " << c.p;
    obFreeObject(node);
  }
  OBJECT* frozen = jointNode(nullptr, 0, 0, 1);
  frozen->flags2 |= 0x04000000;
  state(frozen)->value = 0.25f;
  EXPECT_EQ(obSetDofValue(frozen, 1, 0, 1), 0);
  EXPECT_FLOAT_EQ(state(frozen)->value, 0.25f);
  EXPECT_EQ(obSetDofValue(nullptr, 1, 0, 0), 1);
  obFreeObject(frozen);
}

TEST(Joints, AnIdleJointPassesTheMatricesOn)
{
  obStoreInit();
  OBJECT* joint = jointNode(nullptr);
  OBDOFDEF& d = *state(joint)->definition;
  d.v[3] = 1;
  d.v[7] = 1;
  d.v[24] = 90;  // a pitch range, but id 0: not driven
  char table[1][8] = {"x"};
  obApplyDofText(joint, table, 1, 8);
  OBJECT* leaf = obNewObject();
  joint->child = leaf;
  piMATRIX world;
  obMatrixIdentity(&world);
  world.e[12] = 5;
  obUpdateTreeMatrices(joint, &world, &world, 0);
  EXPECT_FLOAT_EQ(leaf->matrix.e[12], 5);
  EXPECT_FLOAT_EQ(joint->matrix.e[12], 5);
  obFreeObject(leaf);
  obFreeObject(joint);
}

// A small model: a root record, a driven joint (turned a quarter about the vertical) with a record
// 3 units out and a bare joint below it, and a record 5 units ahead of the root.
struct Model {
  OBJECT* root;
  OBJECT* joint;
  OBJECT* arm;
  OBJECT* point;  // the bare joint a sound follows
  OBJECT* ahead;
  std::vector<OBJECT*> nodes() const { return {root, joint, arm, point, ahead}; }
};

OBJECT* record(OBJECT* parent, float x, float y)
{
  OBJECT* r = obNewObject();
  r->flags = OBJECT_VISIBLE | OBJECT_USEMATRIX;
  r->centre[0] = x;
  r->centre[1] = y;
  r->cornerMaxSq = 1.0f;
  if (parent) obAppendChild(parent, r);
  return r;
}

Model makeModel()
{
  Model m{};
  m.root = record(nullptr, 0, 0);
  obMatrixIdentity(&m.root->parentMatrix);  // nothing stands above the root
  m.joint = jointNode(nullptr);
  OBDOF* d = state(m.joint);
  obMatrixIdentity(&d->toLocal);
  obMatrixIdentity(&d->fromLocal);
  d->directMatrix = obMatrixRotation(2, 1.5707964f);
  d->id = 1;
  d->flags = OBDOF_DIRECT;
  m.joint->flags2 |= 0x2000;
  obAppendChild(m.root, m.joint);
  m.arm = record(m.joint, 3, 0);
  m.point = jointNode(nullptr);
  obAppendChild(m.joint, m.point);
  m.ahead = record(m.root, 0, 5);
  return m;
}

void freeModel(const Model& m)
{
  for (OBJECT* n : m.nodes()) obFreeObject(n);
}

piMATRIX placedAt(float x, float z, float heading)
{
  piMATRIX p = obMatrixRotation(2, heading);
  p.e[12] = x;
  p.e[14] = z;
  return p;
}

// The view from an eye at (x, 0, 0) along +z (or -z), 90 degrees wide and high.
void lookFrom(float x, bool forward = true)
{
  const float axes[3][4] = {{1, 0, 0, -x}, {0, 1, 0, 0}, {0, 0, forward ? 1.0f : -1.0f, 0}};
  memcpy(frustum.xAxis, axes[0], sizeof axes[0]);
  memcpy(frustum.yAxis, axes[1], sizeof axes[1]);
  memcpy(frustum.zAxis, axes[2], sizeof axes[2]);
  frustum.hx = frustum.hz = frustum.vz = -0.70710678f;
  frustum.vy = 0.70710678f;
}

bool sameMatrix(const piMATRIX& a, const piMATRIX& b)
{
  for (int i = 0; i < 16; i++)
    if (std::fabs(a.e[i] - b.e[i]) > 1e-5f) return false;
  return true;
}

// A model placed to wait takes its root's place at once, and the followed joint's on its way down
// from the root; the rest stands as the last pose left it until the model is asked for, a view
// takes it in where it stands now or where its records still stand, or a full pose comes: then
// every matrix is the full pose's.
TEST(Trees, AWaitingPoseIsTheFullPoseWhenItIsTaken)
{
  obStoreInit();
  const FRUSTUM saved = frustum;
  const piMATRIX before = placedAt(0, 50, 0), now = placedAt(500, 50, 0.7f);
  Model reference = makeModel();
  obUpdateTreeMatrices(reference.root, &now, &now, 0);
  Model stale = makeModel();
  obUpdateTreeMatrices(stale.root, &before, &before, 0);
  const int waitingBefore = obWaitingPoseCount();
  struct Case {
    const char* what;
    int (*take)(OBJECT* root);
    bool posed;
  } cases[] = {
      {"asked for", [](OBJECT* r) { return obPoseTree(r); }, true},
      {"seen where it stands now", [](OBJECT*) { lookFrom(500); return obPoseTreesInView(); }, true},
      {"seen where its records still stand", [](OBJECT*) { lookFrom(0); return obPoseTreesInView(); }, true},
      {"seen nowhere", [](OBJECT*) { lookFrom(0, false); return obPoseTreesInView(); }, false},
      {"posed in full", [](OBJECT* r) {
         const piMATRIX p = placedAt(500, 50, 0.7f);
         return obUpdateTreeMatrices(r, &p, &p, 0) + 1;
       }, true},
  };
  for (const Case& c : cases) {
    Model m = makeModel();
    obUpdateTreeMatrices(m.root, &before, &before, 0);
    OBJECT* keep[] = {m.point};
    obDeferTreeMatrices(m.root, &now, &now, keep, 1);
    ASSERT_TRUE(obTreePoseWaits(m.root)) << c.what;
    EXPECT_EQ(obWaitingPoseCount(), waitingBefore + 1) << c.what;
    EXPECT_TRUE(sameMatrix(m.root->matrix, reference.root->matrix)) << c.what;
    EXPECT_TRUE(sameMatrix(m.point->matrix, reference.point->matrix)) << c.what;
    EXPECT_TRUE(sameMatrix(m.joint->matrix, reference.joint->matrix)) << c.what;
    EXPECT_TRUE(sameMatrix(m.arm->matrix, stale.arm->matrix)) << c.what;
    EXPECT_TRUE(sameMatrix(m.ahead->matrix, stale.ahead->matrix)) << c.what;
    EXPECT_EQ(c.take(m.root), c.posed ? 1 : 0) << c.what;
    EXPECT_EQ(obTreePoseWaits(m.root), !c.posed) << c.what;
    // The root and the nodes on the way to the followed joint stand as the full pose has them
    // throughout; the others once the pose was taken.
    const std::vector<OBJECT*> got = m.nodes(), current = reference.nodes(), old = stale.nodes();
    for (size_t i = 0; i < got.size(); i++) {
      const bool kept = got[i] == m.root || got[i] == m.joint || got[i] == m.point;
      EXPECT_TRUE(sameMatrix(got[i]->matrix, (c.posed || kept ? current : old)[i]->matrix)) << c.what << ", node " << i;
    }
    freeModel(m);
    EXPECT_EQ(obWaitingPoseCount(), waitingBefore) << c.what << ": a freed root leaves nothing waiting";
  }
  freeModel(reference);
  freeModel(stale);
  frustum = saved;
}

TEST(MeshUtilities, BoundsPlanesAndReversal)
{
  obStoreInit();
  OBJECT* m = nullptr;
  obNewMesh(&m, "tri", 3, 1);
  m->flags = 0;
  const float p[3][3] = {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}};
  for (int i = 0; i < 3; i++) {
    m->vertices[i].x = p[i][0];
    m->vertices[i].y = p[i][1];
    m->vertices[i].z = p[i][2];
    m->vertices[i].nz = 1;
    m->indices[i] = uint16_t(i);
  }
  obComputeBounds(m);
  EXPECT_FLOAT_EQ(m->centre[0], 1);
  EXPECT_FLOAT_EQ(m->centre[1], 2);
  EXPECT_FLOAT_EQ(m->box[3], 1);
  EXPECT_FLOAT_EQ(m->cornerMaxSq, 5);
  obComputeFacePlanes(m);
  EXPECT_FLOAT_EQ(std::fabs(m->faceNormals[2]), 1);
  obReverseNormals(m);
  obReverseNormals(m);
  EXPECT_EQ(m->flags & OBJECT_REVERSENORMALS, 0u);
  EXPECT_EQ(m->indices[1], 1);
  m->indices[2] = 3;  // names a vertex the record does not hold
  EXPECT_EQ(obRebuildFacePlanes(m), 0);
  obFreeObject(m);

  OBJECT* point = nullptr;
  obNewMesh(&point, "pt", 4, 1);
  for (int i = 0; i < 4; i++) point->vertices[i].x = 7;
  obComputeBounds(point);
  EXPECT_FLOAT_EQ(point->centre[0], 7);
  EXPECT_FLOAT_EQ(point->cornerMinSq, 0);
  obFreeObject(point);
}

TEST(Primitives, SphereSizesAndLimits)
{
  obStoreInit();
  const float centre[3] = {0, 0, 0};
  OBJECT* r = obNewObject();
  ASSERT_EQ(obGenSphere("s", 2, centre, 1, 0xFFFFFFFF, r), 1);
  EXPECT_EQ(r->vertexCount, 15);
  EXPECT_EQ(r->faceCount, 16);
  obFreeObject(r);
  OBJECT* big = obNewObject();
  EXPECT_EQ(obGenSphere("s", 1, centre, 1, 0, big), 0);
  EXPECT_EQ(obGenSphere("s", 181, centre, 1, 0, big), 0);
  obFreeObject(big);
  piLVERTEX* grid = nullptr;
  EXPECT_EQ(obMakeQuadGrid(6, 6, 2, 2, 0, 0, 1, 1, &grid), 150);
  EXPECT_FLOAT_EQ(grid[149].x, 2);
  memFree(grid);
}

}  // namespace
