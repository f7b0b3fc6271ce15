// A 640x480 window with its GL context and the graphics layer brought up on it.
#pragma once

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/core/display.h"
#include "ogl/ogl.h"
#include "ogl/pi.h"

class GLTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "no display server";
    try {
      ddpCreateWnd(nullptr, nullptr, width(), 480, 32, 0, 1, 0);
    } catch (const char* text) {
      GTEST_SKIP() << text;
    }
    ASSERT_EQ(sysMakeCurrent(), 1);
    ASSERT_EQ(piInit(), 1);
  }
  // The surface width (480 rows high).
  virtual int width() const { return 640; }
  void TearDown() override
  {
    if (ddpHasWindow())
      ddpDestroyWnd();
  }

  // The colour (r, g, b, a) of one pixel of the back buffer, window coordinates bottom up.
  static uint32_t pixel(int x, int y)
  {
    unsigned char px[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16 | uint32_t(px[3]) << 24;
  }
  static bool enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }
};

inline piMATRIX identity()
{
  piMATRIX m;
  memset(&m, 0, sizeof m);
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  return m;
}
