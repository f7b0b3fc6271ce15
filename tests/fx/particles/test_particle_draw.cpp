// Drawing the visible particles: interleaving with the sorted pass by depth, glowing and lit colour,
// and the render states put back afterwards.
#include "../ogl/ogl_fixture.h"

#include "app/gameloop.h"
#include "app/core/mathutil.h"
#include "fx/fxparticle.h"
#include "fx/fxquad.h"
#include "ob/ob.h"
#include "ogl/frustum.h"
#include "trn/trn.h"

namespace {

class ParticleDraw : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(obLightInit(), 1);
    fxEffectsFree();
    gFxData.uv.push_back(piQUAT{0, 0, 1, 1});
    gameloopTime = 5000;
    piMATRIX m = identity();
    piSetProjectionMatrix(&m);
    piSetViewMatrix(&m);
    piSetWorldMatrix(&m);
    piSetRenderState(PI_RS_CULLMODE, 0);
    piSetRenderState(PI_RS_FOGCOLOR, 0xFF000000u);  // also the clear colour
    piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  }
  void TearDown() override {
    fxEffectsFree();
    obLightFree();
    GLTest::TearDown();
  }
  // A visible particle at render point (x, y, 0.5) with a given view depth.
  Particle* visibleAt(float x, float y, float depth, uint32_t flags) {
    Particle* p = gParticles.alloc();
    p->flags = flags;
    p->glow = -1;
    p->position = FLOAT64VECTOR{x, y, -0.5};
    p->keyTimes[0] = gameloopTime - 100;
    p->keyTimes[3] = gameloopTime + 900;
    p->sizeKeys[0] = p->sizeKeys[1] = 0.1f;
    p->alphaKeys[0] = p->alphaKeys[1] = 1.0f;
    p->viewDepth = depth;
    gParticles.visible.push_back(p);
    return p;
  }
  static int brightness(uint32_t rgba) { return int(rgba & 0xFF) + int(rgba >> 8 & 0xFF) + int(rgba >> 16 & 0xFF); }
};

TEST_F(ParticleDraw, CursorSplitsTheSortedPass) {
  visibleAt(-0.5f, 0.0f, 10.0f, FXP_GLOW);
  visibleAt(0.5f, 0.0f, 2.0f, FXP_GLOW);
  int cursor = 0;
  fxDrawParticlesFrom(20.0f, &cursor);  // an object farther than every particle: none yet
  EXPECT_EQ(cursor, 0);
  fxDrawParticlesFrom(5.0f, &cursor);
  EXPECT_EQ(cursor, 1);
  EXPECT_GT(brightness(pixel(160, 240)), 600);
  EXPECT_EQ(brightness(pixel(480, 240)), 0);
  fxDrawParticlesRest(&cursor);
  EXPECT_EQ(cursor, 2);
  EXPECT_GT(brightness(pixel(480, 240)), 600);
  fxDrawParticlesRest(&cursor);  // nothing left: stays put
  EXPECT_EQ(cursor, 2);
}

TEST_F(ParticleDraw, ObjectEyeDistanceAndParticleDepthAreOneMeasure) {
  // A camera 5 m back along the render y axis, looking along +y (right x, up -z): what the object
  // test stores as an object's eye distance and what the particle step stores as a particle's
  // depth must order them the same way, or the sorted pass draws particles on the wrong side.
  piMATRIX view = identity();
  view.m[0][0] = 1, view.m[1][0] = 0, view.m[2][0] = 0;
  view.m[0][1] = 0, view.m[1][1] = 0, view.m[2][1] = -1;
  view.m[0][2] = 0, view.m[1][2] = 1, view.m[2][2] = 0;
  view.m[3][2] = 5;
  piSetViewMatrix(&view);
  frustumSetView(&view);
  OBJECT object{};
  object.centre[1] = 10.0f;
  object.cornerMaxSq = 0.25f;
  ASSERT_EQ(frustumTestObjectPlanes(0, &object), 1);  // the depth only, no plane culls it
  EXPECT_FLOAT_EQ(object.eyeDistSq, 15.0f);
  // The particles' visibility test: the same view, no side planes, 1 km deep.
  MathFrustum volume{};
  for (int i = 0; i < 4; ++i)
    volume.xAxis[i] = view.m[i][0], volume.yAxis[i] = view.m[i][1], volume.zAxis[i] = view.m[i][2];
  volume.farDistance = 1000.0f;
  mathSetFrustum(volume);
  FLOAT64VECTOR origin{0, 0, 0};
  trnGetWorldOrigin(&origin);
  for (float y : {12.0f, 8.0f}) {  // one behind the object, one before it
    Particle* p = gParticles.alloc();
    ASSERT_NE(p, nullptr);
    p->position = FLOAT64VECTOR{origin.x, origin.y + y, origin.z};
    p->keyTimes[0] = gameloopTime - 100;
    p->keyTimes[3] = gameloopTime + 900;
    p->sizeKeys[0] = p->sizeKeys[1] = 0.1f;
    p->size = 0.1f;
    p->lastUpdate = gameloopTime;
  }
  gParticles.update();
  ASSERT_EQ(gParticles.visible.size(), 2u);
  EXPECT_FLOAT_EQ(gParticles.visible[0]->viewDepth, 17.0f);
  int cursor = 0;
  fxDrawParticlesFrom(object.eyeDistSq, &cursor);  // the sorted pass, just before the object
  EXPECT_EQ(cursor, 1);
  fxDrawParticlesRest(&cursor);
  EXPECT_EQ(cursor, 2);
  const piMATRIX none{};
  frustumSetView(&none);
  mathSetFrustum(MathFrustum{});
}

TEST_F(ParticleDraw, GlowEndsIntoLitHalfOpacity) {
  Particle* p = visibleAt(0.0f, 0.0f, 1.0f, FXP_GLOW);
  p->glow = 50;  // started 100 ms ago: no longer glowing
  const float dim[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  fxSetParticleLight(dim);
  int cursor = 0;
  fxDrawParticlesRest(&cursor);
  const int lit = brightness(pixel(320, 240));
  EXPECT_GT(lit, 0);
  EXPECT_LT(lit, 150);  // 0.2 of white at half opacity
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  p->glow = 500;
  cursor = 0;
  fxDrawParticlesRest(&cursor);
  EXPECT_GT(brightness(pixel(320, 240)), 600);
}

TEST_F(ParticleDraw, StatesAreRestored) {
  piSetRenderState(PI_RS_LIGHTING, 1);
  piSetRenderState(PI_RS_ZWRITEENABLE, 1);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 0);
  visibleAt(0.0f, 0.0f, 1.0f, 0);
  visibleAt(0.1f, 0.0f, 0.5f, FXP_GLOW);
  int cursor = 0;
  fxDrawParticlesRest(&cursor);
  EXPECT_EQ(piGetRenderState(PI_RS_LIGHTING), 1u);
  EXPECT_EQ(piGetRenderState(PI_RS_ZWRITEENABLE), 1u);
  EXPECT_EQ(piGetRenderState(PI_RS_ALPHABLENDENABLE), 0u);
  // A cursor past the end or below zero draws nothing.
  cursor = 7;
  fxDrawParticlesFrom(0.0f, &cursor);
  EXPECT_EQ(cursor, 7);
  cursor = -1;
  fxDrawParticlesRest(&cursor);
  EXPECT_EQ(cursor, -1);
  fxDrawParticlesRest(nullptr);
}

// A stretched particle that would look no longer than a pixel on screen becomes a square for good,
// unless it must always stretch; with noflip a downward axis is turned up.
TEST_F(ParticleDraw, StretchCollapsesOnScreen) {
  struct Case {
    uint32_t flags;
    float velocity[3];
    bool staysStretched;
  } cases[] = {
      {FXP_STRETCH, {0.02f, 0.0f, 0.0f}, false},
      {FXP_STRETCH | FXP_STRETCHALWAYS, {0.02f, 0.0f, 0.0f}, true},
      {FXP_STRETCH, {5.0f, 0.0f, 0.0f}, true},
  };
  const float P[3] = {0.0f, 0.0f, 5.0f};
  for (const Case& c : cases) {
    Particle p;
    p.flags = c.flags;
    p.size = 0.1f;
    p.stretch = 0.1f;
    std::copy(c.velocity, c.velocity + 3, p.velocity);
    float out[4][3];
    p.getcorners(P, out);
    EXPECT_EQ((p.flags & FXP_STRETCH) != 0, c.staysStretched) << c.velocity[0];
  }
  Particle down;
  down.flags = FXP_STRETCH | FXP_NOFLIP | FXP_STRETCHALWAYS;
  down.size = 0.1f;
  down.stretch = 1.0f;
  down.velocity[1] = 0.1f;
  down.velocity[2] = 3.0f;  // falling: z points down
  float out[4][3];
  down.getcorners(P, out);
  // The corners D + W and D - W lie on the axis's upward side.
  EXPECT_LT(out[2][2] + out[3][2], 0.0f);
}

// 1024 triangles fill one batch; a change of blending or depth offset starts another.
TEST_F(ParticleDraw, QuadBatches) {
  ASSERT_EQ(fxQuadInit(), 1);
  auto quadAt = [](float distance, uint32_t flags) {
    const int q = fxQuadAlloc();
    fxQuadSetKeyTime0(q, float(gameloopTime));
    fxQuadSetKeyTime3(q, float(gameloopTime + 1000));
    fxQuadSetPosition(q, 0, distance, -0.5);
    fxQuadSetExtent(q, 0.1f);
    fxQuadSetSize(q, 1.0f);
    fxQuadSetFlags(q, flags);
    fxQuadStart(q);
  };
  struct Case {
    int plain, additive, flat;
    int calls;
  } cases[] = {{512, 0, 0, 1}, {513, 0, 0, 2}, {3, 2, 0, 2}, {1, 1, 1, 3}, {0, 0, 0, 0}};
  piSetRenderState(PI_RS_DESTBLEND, 0x303);
  for (const Case& c : cases) {
    // Farthest first: the plain quads, then the additive ones, then the flat ones.
    for (int i = 0; i < c.plain; ++i) quadAt(30.0f, 0);
    for (int i = 0; i < c.additive; ++i) quadAt(20.0f, 0x40);
    for (int i = 0; i < c.flat; ++i) quadAt(10.0f, 0x400000);
    EXPECT_EQ(fxQuadDrawAll(), 1);
    EXPECT_EQ(fxQuadDrawnCount(), c.plain + c.additive + c.flat);
    EXPECT_EQ(fxQuadDrawCallCount(), c.calls) << c.plain << " " << c.additive << " " << c.flat;
    EXPECT_EQ(piGetRenderState(PI_RS_DESTBLEND), 0x303u);
    fxQuadKillAll();
  }
  fxQuadShutdown();
}

}  // namespace
