// Segment tests against object faces: boxes built in the store, hits in chain order, the 'only'
// restriction, flags that keep a record out, broken segments, and lens flares hidden by a box.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ob/ob.h"
#include "ogl/ogl_fixture.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

void setVertex(OBJECT* r, int i, float x, float y, float z)
{
  r->vertices[i].x = x;
  r->vertices[i].y = y;
  r->vertices[i].z = z;
}

// A collidable axis-aligned box of half size h around c, its faces looking outwards (24 vertices,
// so the in-front test takes the box corners).
OBJECT* makeBox(const char* name, const float c[3], float h, uint32_t flags = OBJECT_COLLISION)
{
  OBJECT* r = nullptr;
  if (!obNewMesh(&r, name, 24, 12)) return nullptr;
  r->flags = flags;
  int v = 0, f = 0;
  for (int axis = 0; axis < 3; axis++)
    for (int sign = -1; sign <= 1; sign += 2) {
      // u x w points along the face's outward normal.
      int u = (axis + 1) % 3, w = (axis + 2) % 3;
      if (sign < 0) std::swap(u, w);
      const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int i = 0; i < 4; i++) {
        float p[3];
        p[axis] = c[axis] + sign * h;
        p[u] = c[u] + corner[i][0] * h;
        p[w] = c[w] + corner[i][1] * h;
        setVertex(r, v + i, p[0], p[1], p[2]);
      }
      const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
      for (int i = 0; i < 6; i++) r->indices[f * 3 + i] = uint16_t(v + quad[i]);
      v += 4;
      f += 2;
    }
  obComputeBounds(r);
  obComputeFacePlanes(r);
  return r;
}

// One collidable triangle in the plane z = 0 facing -z (3 vertices: the in-front test takes them).
OBJECT* makeTriangle(const char* name)
{
  OBJECT* r = nullptr;
  if (!obNewMesh(&r, name, 3, 1)) return nullptr;
  r->flags = OBJECT_COLLISION;
  setVertex(r, 0, 0, 0, 0);
  setVertex(r, 1, 0, 2, 0);
  setVertex(r, 2, 2, 0, 0);
  for (int i = 0; i < 3; i++) r->indices[i] = uint16_t(i);
  obComputeBounds(r);
  obComputeFacePlanes(r);
  return r;
}

class SegmentTest : public ::testing::Test {
protected:
  void SetUp() override { obStoreInit(); }
  void TearDown() override
  {
    for (OBJECT* o : made) obFreeObject(o);
  }
  OBJECT* keep(OBJECT* o)
  {
    made.push_back(o);
    return o;
  }
  std::vector<OBJECT*> made;
};

TEST_F(SegmentTest, ASegmentThroughABoxStopsOnItsNearFace)
{
  const float c[3] = {10, 0, 0};
  OBJECT* box = keep(makeBox("box", c, 1));
  ASSERT_NE(box, nullptr);
  const struct {
    float start[3], end[3];
    bool hits;
    float hit[3];
  } cases[] = {
      {{0, 0.3f, 0.2f}, {20, 0.3f, 0.2f}, true, {9, 0.3f, 0.2f}},  // straight through: the near face
      {{20, 0.5f, 0}, {0, 0.5f, 0}, true, {11, 0.5f, 0}},         // from the other side
      {{10.3f, 0.2f, -5}, {10.3f, 0.2f, 0}, true, {10.3f, 0.2f, -1}},  // ends inside the box
      {{0, 0, 0}, {8, 0, 0}, false, {}},                   // stops short
      {{0, 3, 0}, {20, 3, 0}, false, {}},                  // passes beside it
      {{12, 0, 0}, {30, 0, 0}, false, {}},                 // starts past it
      {{10, 0, 0}, {10, 0, 5}, false, {}},                 // leaves from inside: back faces only
  };
  for (const auto& t : cases) {
    float end[3] = {t.end[0], t.end[1], t.end[2]};
    EXPECT_EQ(t.hits ? 1 : 0, obSegmentHitsObjects(nullptr, t.start, end)) << t.start[0] << " " << t.start[2];
    for (int k = 0; k < 3; k++) EXPECT_NEAR(t.hits ? t.hit[k] : t.end[k], end[k], 1e-4f) << k;
  }
  SEGMENT_QUERY q{};
  const float s[3] = {0, 0.3f, 0.2f}, e[3] = {20, 0.3f, 0.2f};
  memcpy(q.start, s, sizeof s);
  memcpy(q.end, e, sizeof e);
  ASSERT_EQ(1, obSegmentIntersectObjects(&q));
  EXPECT_EQ(box, q.hit);
  EXPECT_FLOAT_EQ(-1.0f, q.hitNormal[0]);
  EXPECT_FLOAT_EQ(-1.0f, q.cosine);
  EXPECT_GE(q.face, 0);
  EXPECT_LT(q.face, 12);
}

// The first collidable record of the active chain that the segment crosses is reported, however
// far; 'only' restricts the test to one record; flags keep records out.
TEST_F(SegmentTest, ChainOrderOnlyAndFlags)
{
  const float nearC[3] = {5, 0, 0}, farC[3] = {15, 0, 0};
  OBJECT* nearBox = keep(makeBox("near", nearC, 1));
  OBJECT* farBox = keep(makeBox("far", farC, 1));  // activated last: first in the chain
  const float s[3] = {0, 0.3f, 0.2f};
  float end[3] = {20, 0.3f, 0.2f};
  ASSERT_EQ(1, obSegmentHitsObjects(nullptr, s, end));
  EXPECT_FLOAT_EQ(14.0f, end[0]);
  end[0] = 20;
  ASSERT_EQ(1, obSegmentHitsObjects(nearBox, s, end));
  EXPECT_FLOAT_EQ(4.0f, end[0]);
  end[0] = 20;
  OBJECT* beside = keep(makeBox("beside", farC, 1));
  beside->centre[1] += 50;  // its box no longer meets the segment
  EXPECT_EQ(0, obSegmentHitsObjects(beside, s, end));
  EXPECT_FLOAT_EQ(20.0f, end[0]);

  const uint32_t keptOut[] = {0, OBJECT_COLLISION | OBJECT_TERRAIN};
  for (uint32_t flags : keptOut) {
    nearBox->flags = farBox->flags = flags;
    end[0] = 20;
    EXPECT_EQ(0, obSegmentHitsObjects(nullptr, s, end)) << flags;
    EXPECT_FLOAT_EQ(20.0f, end[0]);
  }
  nearBox->flags = OBJECT_COLLISION;
  obStoreObject(nearBox);  // stored records leave the active chain
  EXPECT_EQ(0, obSegmentHitsObjects(nullptr, s, end));
}

// A start on a face plane, facing it, hits at the start even outside the triangle; a segment from
// behind the face passes through it.
TEST_F(SegmentTest, OnePlaneStartsAndBackFaces)
{
  OBJECT* tri = keep(makeTriangle("tri"));
  ASSERT_NE(tri, nullptr);
  ASSERT_LT(tri->faceNormalsOwn[2], 0.0f);  // faces -z
  const struct {
    float start[3], end[3];
    int hits;
    float hit[3];
  } cases[] = {
      {{5, 5, 0}, {5, 5, 1}, 1, {5, 5, 0}},           // on the plane, far outside the triangle
      {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, 1, {0.5f, 0.5f, 0}},
      {{0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}, 0, {}},     // from behind
      {{3, 3, -1}, {3, 3, 1}, 0, {}},                 // crosses the plane outside the triangle
      {{0.5f, 0.5f, -2}, {0.5f, 0.5f, -1}, 0, {}},    // ends before the plane
  };
  for (const auto& t : cases) {
    SEGMENT_QUERY q{};
    memcpy(q.start, t.start, sizeof t.start);
    memcpy(q.end, t.end, sizeof t.end);
    EXPECT_EQ(t.hits, obSegmentIntersectFaces(tri, &q)) << t.start[0] << " " << t.start[2];
    for (int k = 0; k < 3 && t.hits; k++) EXPECT_NEAR(t.hit[k], q.hitPoint[k], 1e-5f);
  }
}

TEST_F(SegmentTest, BrokenSegmentsAndRecordsHitNothing)
{
  const float c[3] = {10, 0, 0};
  OBJECT* box = keep(makeBox("box", c, 1));
  const float s[3] = {0, 0.3f, 0.2f};
  float end[3] = {20, 0.3f, 0.2f};
  EXPECT_EQ(0, obSegmentHitsObjects(nullptr, nullptr, end));
  EXPECT_EQ(0, obSegmentHitsObjects(nullptr, s, nullptr));
  EXPECT_EQ(0, obSegmentIntersectObjects(nullptr));
  EXPECT_EQ(0, obSegmentIntersectFaces(nullptr, nullptr));
  EXPECT_EQ(0, obSegmentIntersectFaces(box, nullptr));

  const float broken[][2][3] = {
      {{10, 0, 0}, {10, 0, 0}},          // zero length, inside the box
      {{9, 0, 0}, {9, 0, 0}},            // zero length, on a face
      {{kNaN, 0, 0}, {20, 0, 0}},
      {{0, 0, 0}, {20, kNaN, 0}},
      {{-kInf, 0, 0}, {kInf, 0, 0}},
  };
  for (const auto& b : broken) {
    float e[3] = {b[1][0], b[1][1], b[1][2]};
    EXPECT_EQ(0, obSegmentHitsObjects(nullptr, b[0], e)) << b[0][0] << " " << b[1][1];
    SEGMENT_QUERY q{};
    memcpy(q.start, b[0], sizeof q.start);
    memcpy(q.end, b[1], sizeof q.end);
    EXPECT_EQ(0, obSegmentIntersectFaces(box, &q));
  }

  // Faces naming vertices the record lacks are passed over; a record without edge planes is not
  // tested at all.
  for (int i = 0; i < 36; i++) box->indices[i] = uint16_t(box->indices[i] + 100);
  EXPECT_EQ(0, obSegmentHitsObjects(nullptr, s, end));
  for (int i = 0; i < 36; i++) box->indices[i] = uint16_t(box->indices[i] - 100);
  ASSERT_EQ(1, obSegmentHitsObjects(nullptr, s, end));
  float* planes = box->faceDataOwn;
  box->faceDataOwn = nullptr;
  end[0] = 20;
  EXPECT_EQ(0, obSegmentHitsObjects(nullptr, s, end));
  box->faceDataOwn = planes;
}

class LensFlareTest : public GLTest {
protected:
  void SetUp() override
  {
    GLTest::SetUp();
    if (IsSkipped()) return;
    obStoreInit();
    obLightInit();  // the flare bitmaps may be missing here: the elements then draw untextured
    piMATRIX identity;
    memset(&identity, 0, sizeof identity);
    for (int k = 0; k < 4; k++) identity.m[k][k] = 1.0f;
    piSetViewMatrix(&identity);  // the camera looks along +z
  }
  void TearDown() override
  {
    if (box) obFreeObject(box);
    obLightFree();
    GLTest::TearDown();
  }
  OBJECT* box = nullptr;
};

// A bright light on the view axis gets its elements; a box between the eye and the light hides it.
TEST_F(LensFlareTest, ALightBehindABoxIsSkipped)
{
  const float eye[3] = {0, 0, 0};
  obSetEyePosition(eye);
  piLIGHT light;
  memset(&light, 0, sizeof light);
  obLightSetName(&light, "flaring");
  light.flags = int(LITE_ON | LITE_LENSFLARES | LITE_LFBRIGHT);
  light.light.type = PI_LIGHT_POINT;
  light.light.position[2] = 100.0f;
  light.light.diffuse[0] = light.light.diffuse[1] = light.light.diffuse[2] = 1.0f;
  ASSERT_EQ(1, obLightAdd(&light, nullptr));

  int before = obLensFlareElementsDrawn();
  EXPECT_EQ(1, obLensFlareDraw());
  EXPECT_EQ(7, obLensFlareElementsDrawn() - before);

  const float c[3] = {0.3f, 0.2f, 50};
  box = makeBox("wall", c, 5);
  ASSERT_NE(box, nullptr);
  before = obLensFlareElementsDrawn();
  EXPECT_EQ(1, obLensFlareDraw());
  EXPECT_EQ(0, obLensFlareElementsDrawn() - before);

  box->flags = 0;  // no longer collidable: the light shows again
  before = obLensFlareElementsDrawn();
  EXPECT_EQ(1, obLensFlareDraw());
  EXPECT_EQ(7, obLensFlareElementsDrawn() - before);
}

// A light added before the sky's (a world-list light) leaves slots 0 and 1 to the sun and the
// moon, whose readers take them from there; later lights fill the free slots after them.
TEST_F(LensFlareTest, TheSunAndTheMoonKeepSlotsZeroAndOneWhenAnotherLightComesFirst)
{
  const char* order[] = {"lamp", "sun", "moon", "flash"};
  for (const char* name : order) {
    piLIGHT light;
    memset(&light, 0, sizeof light);
    obLightSetName(&light, name);
    light.flags = int(LITE_ON);
    light.light.type = PI_LIGHT_POINT;
    ASSERT_EQ(1, obLightAdd(&light, nullptr)) << name;
  }
  const struct {
    const char* name;
    int slot;
  } expected[] = {{"sun", 0}, {"moon", 1}, {"lamp", 2}, {"flash", 3}};
  for (const auto& e : expected) {
    const piLIGHT* light = obLightFind(e.name);
    ASSERT_NE(light, nullptr) << e.name;
    EXPECT_EQ(e.slot, obLightSlot(light)) << e.name;
    EXPECT_EQ(light, obLightAt(e.slot)) << e.name;
  }
  piLIGHT* table = nullptr;
  EXPECT_EQ(4, obLightGetAll(&table));
}

}  // namespace
