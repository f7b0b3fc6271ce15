// A frame drawn through the draw calls, the matrices and projection, and the draw statistics.
#include <cmath>

#include "ogl_fixture.h"

namespace {

using Drawing = GLTest;

// Vertex for both format 1 (transformed by the matrices) and format 2 (window pixels); the same
// struct serves both and the format number passed to the draw call decides how x and y are read.
piLVERTEX lv(float x, float y, float z, piRGBA colour)
{
  return piLVERTEX{x, y, z, 0, colour, 0xFF000000u, 0.0f, 0.0f};
}

TEST_F(Drawing, FrameClearsAndDrawsATriangle)
{
  // Colour words keep red in the low byte and alpha in the high one, so 0xFF0000FF is opaque red.
  piRGBA red = 0xFF0000FFu;
  // Culling is off so that the winding of the test shapes does not matter.
  piSetRenderState(PI_RS_CULLMODE, 0);
  piSetRenderState(PI_RS_FOGCOLOR, 0xFF402010u);  // also the clear colour
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  EXPECT_EQ(pixel(5, 5), 0xFF402010u);
  piMATRIX m = identity();
  piSetProjectionMatrix(&m);
  piSetViewMatrix(&m);
  piSetWorldMatrix(&m);
  piLVERTEX tri[3] = {lv(-0.5f, -0.5f, 0.5f, red), lv(0.5f, -0.5f, 0.5f, red), lv(0.0f, 0.5f, 0.5f, red)};
  ASSERT_EQ(piDrawPrimitive(GL_TRIANGLES, 1, tri, 3), 1);
  // pixel() counts rows from the bottom. Row 200 is clip y -0.17, where the triangle still reaches
  // about 0.33 to each side of the centre column.
  EXPECT_EQ(pixel(320, 200), red);
  EXPECT_EQ(pixel(5, 5), 0xFF402010u);
  // The same in window pixels (format 2): origin top left.
  piRGBA green = 0xFF00FF00u;
  piLVERTEX win[3] = {lv(10, 10, 0.5f, green), lv(60, 10, 0.5f, green), lv(10, 60, 0.5f, green)};
  ASSERT_EQ(piDrawPrimitive(GL_TRIANGLES, 2, win, 3), 1);
  // The triangle's long edge is x + y = 70, so a point near (15, 15) from the top left lies
  // inside. The next check reads the same distance from the bottom, where the colour would show if
  // y were not flipped.
  EXPECT_EQ(pixel(15, 480 - 15), green);
  EXPECT_EQ(pixel(15, 15), 0xFF402010u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  piPresent();
}

// The unified quad fills the lower left quarter and the strided one the upper right. Nothing is
// cleared in between, so the last two checks see both draws in one picture.
TEST_F(Drawing, IndexedAndStridedDrawsGiveTheSamePicture)
{
  piSetRenderState(PI_RS_CULLMODE, 0);
  piMATRIX m = identity();
  piSetProjectionMatrix(&m);
  piSetViewMatrix(&m);
  piSetWorldMatrix(&m);
  piRGBA blue = 0xFFFF0000u;
  piUNIFIED_VERTEX quad[4] = {
      {-1, -1, 0.5f, 0, 0, 1, blue, 0, 0, 0}, {0, -1, 0.5f, 0, 0, 1, blue, 0, 1, 0},
      {0, 0, 0.5f, 0, 0, 1, blue, 0, 1, 1},   {-1, 0, 0.5f, 0, 0, 1, blue, 0, 0, 1}};
  // Two triangles share the diagonal from corner 0 to corner 2; the same indices serve both draws.
  piINDICES idx[6] = {0, 1, 2, 2, 3, 0};
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  ASSERT_EQ(piDrawIndexedPrimitive(GL_TRIANGLES, 3, quad, 4, idx, 6), 1);
  EXPECT_EQ(pixel(100, 100), blue);
  EXPECT_EQ(pixel(500, 400), 0xFF000000u);

  piRGBA yellow = 0xFF00FFFFu;
  float pos[4][3] = {{0, 0, 0.5f}, {1, 0, 0.5f}, {1, 1, 0.5f}, {0, 1, 0.5f}};
  piRGBA col[4] = {yellow, yellow, yellow, yellow};
  // Zeroed first, so the streams that are not supplied stay null; each stream given carries its
  // own stride in bytes, 12 for three floats and 4 for one colour.
  piStridedVertexConstPtr st{};
  st.position = {pos, 12};
  st.diffuse = {col, 4};
  ASSERT_EQ(piDrawIndexedPrimitiveStrided(GL_TRIANGLES, 1, &st, 4, idx, 6), 1);
  EXPECT_EQ(pixel(500, 400), yellow);
  EXPECT_EQ(pixel(100, 100), blue);
}

// A format 2 draw ends with depth testing on in both GL and the cache, whatever was set before.
// Code that wants it off must set it again after such a draw. The matrix mode is also back at
// GL_MODELVIEW, which later matrix calls may count on.
TEST_F(Drawing, WindowPixelDrawLeavesDepthTestOn)
{
  piSetRenderState(PI_RS_ZENABLE, 0);
  piLVERTEX p = lv(5, 5, 0, 0xFFFFFFFFu);
  piDrawPrimitive(GL_POINTS, 2, &p, 1);
  EXPECT_TRUE(enabled(GL_DEPTH_TEST));
  EXPECT_EQ(piGetRenderState(PI_RS_ZENABLE), 1u);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

// Counts follow the GL mode: a strip of 7 vertices is 7 - 2 = 5 triangles, 6 line-list indices are
// 3 lines, 6 line-strip indices are 5. Histogram 0 holds plain draws and histogram 1 indexed ones,
// with the primitive count of a call as the bin.
TEST_F(Drawing, StatisticsCountPrimitivesByMode)
{
  piResetFrameStats();
  piClearPrimitiveHistogram();
  piLVERTEX v[8];
  for (int i = 0; i < 8; i++)
    v[i] = lv(float(i) / 8.0f, float(i % 2) / 8.0f, 0.5f, 0xFFFFFFFFu);
  piDrawPrimitive(GL_TRIANGLE_STRIP, 1, v, 7);
  int points, lines, triangles, vertices;
  piGetPrimitiveStats(&points, &lines, &triangles, &vertices);
  EXPECT_EQ(triangles, 5);
  EXPECT_EQ(vertices, 7);
  EXPECT_EQ(piGetPrimitiveHistogram(0)[5], 1);
  piINDICES idx[6] = {0, 1, 2, 3, 4, 5};
  piDrawIndexedPrimitive(GL_LINES, 1, v, 8, idx, 6);
  piDrawIndexedPrimitive(GL_LINE_STRIP, 1, v, 8, idx, 6);
  piDrawPrimitive(GL_POINTS, 1, v, 4);
  // By the fan formula this would be 0 - 2 = -2 triangles, which must not be used as an index. The
  // call still counts as a draw, which makes the plain total below 3: strip, points and fan.
  piDrawPrimitive(GL_TRIANGLE_FAN, 1, v, 0);  // an empty fan: no negative histogram bin
  piGetPrimitiveStats(&points, &lines, &triangles, &vertices);
  EXPECT_EQ(lines, 3 + 5);
  EXPECT_EQ(points, 4);
  EXPECT_EQ(piGetPrimitiveHistogram(1)[3], 1);
  EXPECT_EQ(piGetPrimitiveHistogram(1)[5], 1);
  int plain, indexed;
  piGetDrawCallStats(&plain, &indexed);
  EXPECT_EQ(plain, 3);
  EXPECT_EQ(indexed, 2);
  // An unknown format also returns 1, so only the unchanged draw count shows that it was dropped.
  EXPECT_EQ(piDrawPrimitive(GL_TRIANGLES, 6, v, 3), 1);  // no such format: nothing drawn
  piGetDrawCallStats(&plain, &indexed);
  EXPECT_EQ(plain, 3);
  piResetFrameStats();
  piGetPrimitiveStats(&points, &lines, &triangles, &vertices);
  EXPECT_EQ(points + lines + triangles + vertices, 0);
  EXPECT_EQ(piGetPrimitiveHistogram(0)[5], 1);  // histograms are cleared separately
}

// The totals run across frames: a frame's reset leaves them, lines and points add no triangles
// and an empty fan none (not a negative count).
TEST_F(Drawing, DrawTotalsOutliveTheFramesReset)
{
  // Earlier draws may already be in the totals, so the test compares differences from here.
  long long triangles0 = 0, calls0 = 0;
  piGetDrawTotals(&triangles0, &calls0);
  piLVERTEX v[8];
  for (int i = 0; i < 8; i++)
    v[i] = lv(float(i) / 8.0f, float(i % 2) / 8.0f, 0.5f, 0xFFFFFFFFu);
  piDrawPrimitive(GL_TRIANGLE_STRIP, 1, v, 7);
  piResetFrameStats();
  piINDICES idx[6] = {0, 1, 2, 3, 4, 5};
  piDrawIndexedPrimitive(GL_TRIANGLES, 1, v, 8, idx, 6);
  piDrawPrimitive(GL_LINES, 1, v, 4);
  piDrawPrimitive(GL_TRIANGLE_FAN, 1, v, 0);
  piResetFrameStats();
  long long triangles = 0, calls = 0;
  piGetDrawTotals(&triangles, &calls);
  // The strip of 7 gives 5 triangles and the 6 indices give 2.
  EXPECT_EQ(triangles - triangles0, 5 + 2);
  // Four calls: strip, indexed triangles, lines and the empty fan, which counts as a call though
  // it adds no triangle.
  EXPECT_EQ(calls - calls0, 4);
}

// The two translations of order are told apart by the numbers: world first gives (1 + 5) * 2 = 12,
// view first would give 1 * 2 + 5 = 7.
TEST_F(Drawing, ModelViewIsViewAfterWorld)
{
  piMATRIX world = identity(), view = identity();
  // Vectors are rows, so the translation sits in row 3 of the matrix.
  world.m[3][0] = 5.0f;  // translate x by 5
  view.m[0][0] = 2.0f;   // then scale x by 2
  piSetWorldMatrix(&world);
  piSetViewMatrix(&view);
  GLfloat mv[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  // GL takes the row-vector arrays as column-major: a point (1,0,0) becomes (1+5)*2.
  float x = mv[0] * 1 + mv[12];
  EXPECT_EQ(x, 12.0f);
  // The world matrix is kept apart from the combined one, so the getter returns it without the
  // view's scale.
  EXPECT_EQ(piGetWorldMatrix()->m[3][0], 5.0f);
}

// Each kind of matrix has its own stack. Popping the view must also reload GL's modelview, not
// just the stored copy, which is why element 13 (m[3][1]) is read back from GL.
TEST_F(Drawing, PushAndPopRestoreEachKind)
{
  piMATRIX a = identity(), b = identity();
  a.m[3][1] = 3.0f;
  b.m[3][1] = 7.0f;
  piSetViewMatrix(&a);
  piPushMatrix(PI_MATRIX_VIEW);
  piSetViewMatrix(&b);
  EXPECT_EQ(piGetViewMatrix()->m[3][1], 7.0f);
  piPopMatrix(PI_MATRIX_VIEW);
  EXPECT_EQ(piGetViewMatrix()->m[3][1], 3.0f);
  GLfloat mv[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  EXPECT_EQ(mv[13], 3.0f);
  piSetBaseViewMatrix(&a);
  piPushMatrix(PI_MATRIX_BASEVIEW);
  piSetBaseViewMatrix(&b);
  piPopMatrix(PI_MATRIX_BASEVIEW);
  EXPECT_EQ(piGetBaseViewMatrix()->m[3][1], 3.0f);
  piPopMatrix(PI_MATRIX_WORLD);  // nothing pushed: ignored
  piPushMatrix(9);               // no such kind: ignored
  piLockViewMatrix(1);
  // A set under the lock is dropped, not kept for later: the view stays at 3.
  piSetViewMatrix(&b);
  EXPECT_EQ(piGetViewMatrix()->m[3][1], 3.0f);
  piLockViewMatrix(0);
}

// The edges are left, top, right, bottom in window pixels from the top, so rows 20 to 70 are
// cleared. The call returns 0, unlike the draw calls.
TEST_F(Drawing, ClearRectClearsOnlyTheRectangle)
{
  glClearColor(0, 0, 0, 1);
  piClear(PI_CLEAR_COLOR);
  // A second clear colour, set directly in GL, tells the rectangle's clear from the full one
  // before it.
  glClearColor(1, 1, 1, 1);
  EXPECT_EQ(piClearRect(10, 20, 110, 70, PI_CLEAR_COLOR), 0);
  EXPECT_EQ(pixel(50, 480 - 40), 0xFFFFFFFFu);  // inside (top-down 40)
  EXPECT_EQ(pixel(50, 480 - 80), 0xFF000000u);  // below it
  EXPECT_EQ(pixel(200, 480 - 40), 0xFF000000u);
  // A scissor left on would confine later clears and draws to this rectangle.
  EXPECT_FALSE(enabled(GL_SCISSOR_TEST));
}

TEST_F(Drawing, ProjectFollowsTheMatrices)
{
  piMATRIX m = identity();
  piSetProjectionMatrix(&m);
  piSetViewMatrix(&m);
  piSetWorldMatrix(&m);
  double x, y, z;
  ASSERT_NE(piProject(0, 0, 0, &x, &y, &z), 0);
  // With identity matrices the origin is the middle of clip space: 640 / 2, 480 / 2 and halfway
  // through the 0 to 1 depth range.
  EXPECT_DOUBLE_EQ(x, 320.0);
  EXPECT_DOUBLE_EQ(y, 240.0);
  EXPECT_DOUBLE_EQ(z, 0.5);
}

TEST_F(Drawing, LookAtWithoutRollTurnsHalfAroundX)
{
  piVECTOR eye{0, 0, 0}, target{0, 0, -1}, up{0, 1, 0};
  piMATRIX out;
  // A null roll adds a half turn about x after the look-at; a given roll array takes its place,
  // and the one below leaves y unflipped.
  piLookAt(&out, &eye, &target, &up, nullptr);
  // The look-at is identity here; the half turn about x flips y and z.
  EXPECT_NEAR(out.m[0][0], 1.0f, 1e-6);
  EXPECT_NEAR(out.m[1][1], -1.0f, 1e-6);
  EXPECT_NEAR(out.m[2][2], -1.0f, 1e-6);
  float roll[4] = {0, 0, 1, 0};
  piLookAt(&out, &eye, &target, &up, roll);
  EXPECT_NEAR(out.m[1][1], 1.0f, 1e-6);
}

// ---- projection ---------------------------------------------------------------------------------

const float kDeg = 3.14159265f / 180.0f;

// At 90 degrees the half-angle tangent is 1, so m[0][0] is 1 and m[1][1] is 4/3 because the window
// is that much wider than high. The far plane is fixed at 100000. With n = 2, a point at z = 2
// gives (2 * 1.00004 - 4.00008) / 2 = -1, GL's near limit.
TEST_F(Drawing, NinetyDegreesOnFourByThree)
{
  piSetProjection(piFloatToDword(90.0f), 2.0f, 5000.0f);
  const piMATRIX& p = *piGetProjectionMatrix();
  EXPECT_NEAR(piGetHorizontalViewAngle(), 90.0f * kDeg, 1e-5);
  EXPECT_NEAR(p.m[0][0], 1.0f, 1e-6);
  EXPECT_NEAR(p.m[1][1], 1.3333334f, 1e-6);
  float n = 2.0f;  // n' = n
  EXPECT_NEAR(p.m[2][2], (n + 100000.0f) / (100000.0f - n), 1e-6);
  EXPECT_NEAR(p.m[3][2], -200000.0f * n / (100000.0f - n), 1e-4);
  // w takes +z, so points in front of the viewer have positive z.
  EXPECT_EQ(p.m[2][3], 1.0f);
  EXPECT_EQ(p.m[3][3], 0.0f);
  EXPECT_EQ(piGetFieldOfView(), 90.0f);
  GLfloat gl[16];
  glGetFloatv(GL_PROJECTION_MATRIX, gl);
  EXPECT_EQ(gl[0], p.e[0]);
  EXPECT_EQ(gl[14], p.e[14]);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

// Compared byte for byte, so even a rounding difference caused by the far argument would show.
TEST_F(Drawing, FarArgumentChangesNothing)
{
  piSetProjection(piFloatToDword(75.0f), 1.0f, 100.0f);
  piMATRIX a = *piGetProjectionMatrix();
  piSetProjection(piFloatToDword(75.0f), 1.0f, 1e7f);
  EXPECT_EQ(memcmp(&a, piGetProjectionMatrix(), sizeof a), 0);
}

// 140 degrees is 2.4434612 radians. The clamp comes before the matrix is built, so both scales
// follow from a half angle of 70 degrees and not 85.
TEST_F(Drawing, WideFieldIsClampedTo140Degrees)
{
  piSetProjection(piFloatToDword(170.0f), 1.0f, 1000.0f);
  EXPECT_EQ(piGetHorizontalViewAngle(), 2.4434612f);
  const piMATRIX& p = *piGetProjectionMatrix();
  EXPECT_NEAR(p.m[0][0], 1.0f / tanf(70.0f * kDeg), 1e-5);
  EXPECT_NEAR(p.m[1][1], 1.0f / (tanf(70.0f * kDeg) / (640.0f / 480.0f)), 1e-5);
}

// A 16:10 surface.
class WideDrawing : public GLTest {
protected:
  int width() const override { return 768; }
};

// 768 / 480 = 1.6 is 1.2 times as wide as 4:3. The half-angle tangent grows from 1 to 1.2, so the
// view widens to 2 * atan(1.2), about 100.4 degrees.
TEST_F(WideDrawing, NinetyDegreesOnSixteenByTen)
{
  piSetProjection(piFloatToDword(90.0f), 3.0f, 5000.0f);
  EXPECT_NEAR(piGetHorizontalViewAngle() / kDeg, 100.4f, 0.05f);
  const piMATRIX& p = *piGetProjectionMatrix();
  EXPECT_NEAR(p.m[0][0], 1.0f / 1.2f, 1e-5);
  EXPECT_NEAR(p.m[1][1], 1.3333334f, 1e-5);  // the height of the 4:3 view is kept
  // The near distance shrinks by the same 1.2, here from 3 to 2.5.
  float n = 3.0f / 1.2f;
  EXPECT_NEAR(p.m[3][2], -200000.0f * n / (100000.0f - n), 1e-3);
}

}  // namespace
