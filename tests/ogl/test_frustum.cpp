// The view frustum's sphere and object tests, and the plain surfaces of the interface.
#include <cmath>

#include "ob/ob.h"
#include "ogl/frustum.h"
#include "ogl_fixture.h"

namespace {

using Frustum = GLTest;

// A camera at the origin looking along +z, a 90-degree view on the 640x480 surface, far 5000.
void lookAlongZ()
{
  piMATRIX view = identity();
  frustumSetView(&view);
  piSetRenderState(PI_RS_FOGEND, piFloatToDword(5000.0f));
  // Goes last because the projection call also updates the frustum, and most tests check it
  // without calling frustumUpdate. Angles and distances that share a DWORD parameter travel as
  // float bits.
  piSetProjection(piFloatToDword(90.0f), 1.0f, 5000.0f);
}

TEST_F(Frustum, DistancesFollowTheFogEnd)
{
  lookAlongZ();
  // The near distance is 0, not the 1 handed to the projection.
  EXPECT_EQ(piGetNearDistance(), 0.0f);
  EXPECT_EQ(piGetFarDistance(), 5000.0f);
  // The side planes make 45 degrees with the view direction horizontally.
  EXPECT_NEAR(frustum.hx, frustum.hz, 1e-6);
  // Half of the 90-degree view is 45 degrees, so both components have the size sin 45 = 0.7071.
  EXPECT_NEAR(frustum.hx, -0.70710678f, 1e-6);
}

TEST_F(Frustum, SphereBehindTheEye)
{
  lookAlongZ();
  // The eye plane decides here: radius 11 reaches past it by 1 and radius 9 falls 1 short. The
  // side planes are only 10 * 0.7071 = 7.07 away and would let both through.
  float behind[3] = {0, 0, -10};
  EXPECT_EQ(frustumTestSphere(behind, 11), 1);
  EXPECT_EQ(frustumTestSphere(behind, 9), 0);
}

TEST_F(Frustum, SphereAgainstTheSidePlanes)
{
  lookAlongZ();
  // At z 100 the view reaches 100 sideways and, by 480 / 640, 75 up and down. A centre at x 120 is
  // 20 * 0.7071 = 14.1 outside the side plane, so radius 1 is hidden and radius 20 is visible.
  struct Case {
    float x, y, z, r;
    int visible;
  } cases[] = {
      {0, 0, 100, 1, 1},      {90, 0, 100, 1, 1},    {120, 0, 100, 1, 0},  {120, 0, 100, 20, 1},
      {-120, 0, 100, 1, 0},   {0, 70, 100, 1, 1},    {0, 80, 100, 1, 0},   {0, -80, 100, 1, 0},
      {0, 0, 1e7f, 1, 1},  // no far test for spheres
  };
  for (const Case& c : cases) {
    float centre[3] = {c.x, c.y, c.z};
    EXPECT_EQ(frustumTestSphere(centre, c.r), c.visible) << c.x << "," << c.y << "," << c.z;
  }
}

// An object on the view axis with everything else zero: no flags, no box. The radius is stored
// squared.
OBJECT object(float z, float radius)
{
  OBJECT o;
  memset(&o, 0, sizeof o);
  o.centre[2] = z;
  o.cornerMaxSq = radius * radius;
  return o;
}

TEST_F(Frustum, LargeObjectsAreNeverCulledByDistance)
{
  lookAlongZ();
  // Both distant objects lie wholly past the far distance of 5000, the big one from 6000 on and
  // the small one from 7500, so only their size separates them.
  OBJECT big = object(8000, 2000), small = object(8000, 500), near = object(100, 10);
  EXPECT_EQ(frustumTestObject(&big), 1);
  // The field receives the distance itself, not its square.
  EXPECT_EQ(big.eyeDistSq, 8000.0f);
  EXPECT_EQ(frustumTestObject(&small), 0);
  EXPECT_EQ(frustumTestObject(&near), 1);
  // The plane test has no size exception.
  EXPECT_EQ(frustumTestObjectPlanes(1, &big), 0);
  // The first argument selects planes by bits. Bit 1 alone refuses the big object; bits 2 and 4
  // accept it, as it sits on the view axis.
  EXPECT_EQ(frustumTestObjectPlanes(2 | 4, &big), 1);
}

TEST_F(Frustum, ObjectsWithTheirOwnTransformAndBoxes)
{
  lookAlongZ();
  // The corner radius is left at 0, so the reach has to come from the box set below.
  OBJECT o = object(0, 0);
  o.box[0] = o.box[1] = o.box[2] = -1;
  o.box[3] = o.box[4] = o.box[5] = 1;  // half-extent (1, 1, 1): r2 = 3
  o.matrix = identity();
  o.matrix.m[3][2] = -1.5f;
  o.flags = OBJECT_USEMATRIX;
  EXPECT_EQ(frustumTestObject(&o), 1);  // r = 1.5 (fast root of 3 is 1.75 - within reach)
  // Now 2.0 behind the eye, which is more than the 1.75 reach.
  o.matrix.m[3][2] = -2.0f;
  EXPECT_EQ(frustumTestObject(&o), 0);
  // The matrix still holds -2, but without the flag it is ignored and the centre stays at the eye.
  o.flags = 0;  // the local centre is used directly
  EXPECT_EQ(frustumTestObject(&o), 1);
}


TEST(FrustumMath, PlaneFromThreePoints)
{
  // The normal is (p1 - p0) x (p2 - p0) = (0, 0, 1), and the last term is minus its dot product
  // with p0, -5. Swapping p1 and p2 would turn the plane round.
  float p0[3] = {0, 0, 5}, p1[3] = {1, 0, 5}, p2[3] = {0, 1, 5}, plane[4];
  mathPlaneFromPoints(p0, p1, p2, plane);
  EXPECT_EQ(plane[0], 0.0f);
  EXPECT_EQ(plane[1], 0.0f);
  EXPECT_EQ(plane[2], 1.0f);
  EXPECT_EQ(plane[3], -5.0f);
}

TEST_F(Frustum, UnchangedUpdateRecomputesOnlyTheDistances)
{
  lookAlongZ();
  // The counter rises when the planes are rebuilt. A new fog end moves just the far distance; a
  // new view angle rebuilds them once.
  int before = frustum.planeUpdates;
  piSetRenderState(PI_RS_FOGEND, piFloatToDword(3000.0f));
  frustumUpdate();
  frustumUpdate();
  EXPECT_EQ(frustum.planeUpdates, before);
  EXPECT_EQ(piGetFarDistance(), 3000.0f);
  piSetProjection(piFloatToDword(60.0f), 1.0f, 5000.0f);
  EXPECT_EQ(frustum.planeUpdates, before + 1);
}

// ---- surfaces -----------------------------------------------------------------------------------

TEST(Surfaces, CopyTakesTheSmallerPixelCount)
{
  piSURFACEDESC want{};
  want.width = 4;
  want.height = 4;
  piSURFACEDESC *a = nullptr, *b = nullptr;
  ASSERT_EQ(piCreateSurface(&want, &a), 1);
  want.width = 2;
  want.height = 8;
  ASSERT_EQ(piCreateSurface(&want, &b), 1);
  // Given only a size, a surface is made 24-bit without alpha, so a row is 4 * 3 = 12 bytes.
  EXPECT_EQ(a->pitch, 12);
  EXPECT_EQ(a->bitsPerPixel, 24);
  EXPECT_EQ(a->alphaMask, 0u);
  memset(b->pixels, 0xAB, 2 * 8 * 3);
  ASSERT_EQ(piCopySurfacePixels(a, b), 1);
  auto* p = static_cast<unsigned char*>(a->pixels);
  EXPECT_EQ(p[15], 0xAB);
  EXPECT_EQ(p[16], 0);
  piSURFACEDESC copy{};
  ASSERT_EQ(piCopySurfaceDesc(&copy, b), 1);
  EXPECT_EQ(copy.width, 2);
  // The copied description points at b's own pixels, so it must not be freed or used after b goes.
  EXPECT_EQ(copy.pixels, b->pixels);
  piFreeSurface(a);
  piFreeSurface(b);
  piFreeSurface(nullptr);
}

TEST(Surfaces, ColourToPixelByMasks)
{
  piSURFACEDESC s{};
  s.redMask = 0x00FF0000;
  s.greenMask = 0x0000FF00;
  s.blueMask = 0x000000FF;
  // Red is the lowest byte of a piRGBA, so the channels are moved to where the masks say, not
  // copied as a whole.
  piRGBA colour = 0x80112233;  // r 0x33, g 0x22, b 0x11, a 0x80
  EXPECT_EQ(piColorToSurfacePixel(&s, colour), 0x00332211u);  // 24-bit: no alpha
  s.alphaMask = 0xFF000000;
  EXPECT_EQ(piColorToSurfacePixel(&s, colour), 0x80332211u);
  piSURFACEDESC s565{};
  s565.redMask = 0xF800;
  s565.greenMask = 0x07E0;
  s565.blueMask = 0x001F;
  EXPECT_EQ(piColorToSurfacePixel(&s565, 0xFFFFFFFFu), 0xFFFFu);
  // Mask 0x07E0 covers bits 5 to 10: shift 5, width 6. An empty mask has shift 0.
  EXPECT_EQ(piMaskShift(0x07E0), 5);
  EXPECT_EQ(piMaskBits(0x07E0), 6);
  EXPECT_EQ(piMaskShift(0), 0);
}

TEST(Surfaces, HooksAndConstants)
{
  EXPECT_EQ(piGetMaxVertexCount(), 65535);
  EXPECT_EQ(piDelay(), 1);
  EXPECT_EQ(piPostInit(), 1);
  EXPECT_EQ(piEndScene(), 1);
  // Both start at 5, so a sum of 0 shows that the call wrote to them.
  int total = 5, free = 5;
  EXPECT_EQ(piGetTextureMemory(&total, &free), 1);
  EXPECT_EQ(total + free, 0);
  uint32_t ms = 0;
  EXPECT_EQ(piGetMilliseconds(&ms), 0);
}

}  // namespace
