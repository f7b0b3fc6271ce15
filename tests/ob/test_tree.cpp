// Joints and trees: the DOF text lookup, the joint value table, the matrix update and the mesh
// utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "memmac/mem.h"
#include "ob/ob.h"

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
