// What the effect tests that need graphics share: a GL window, an empty temporary data folder and
// the light table, the camera at the render origin looking along +y.
#pragma once

#include <cstring>

#include "../ogl/tex_fixture.h"
#include "app/gameloop.h"
#include "fx/fxinternal.h"
#include "ob/ob.h"
#include "rn/rn.h"

class FxGLTest : public TexTest {
 protected:
  void SetUp() override
  {
    TexTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_EQ(obLightInit(), 1);
    gameloopTime = 1000;
    rnCamera = RNCAMERA{};
    const float axes[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    std::memcpy(rnCamera.axes, axes, sizeof axes);
  }
  void TearDown() override
  {
    obLightFree();
    TexTest::TearDown();
  }
  // The atlas picture and a rectangle list.
  void writeAtlas(const std::string& uv)
  {
    data.write("fx/fx.bmp", qx3test::bmp24Solid(16, 16, 200, 120, 40));
    data.write("fx/fx.uv", uv);
  }
};

// The same with the effect lights' pool (and its two table lights) up.
class FxLightsTest : public FxGLTest {
 protected:
  void SetUp() override
  {
    FxGLTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_EQ(fxLightsInit(), 1);
  }
  void TearDown() override
  {
    fxLightsShutdown();
    FxGLTest::TearDown();
  }
};
