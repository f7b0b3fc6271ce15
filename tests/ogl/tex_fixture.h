// A GL window with the graphics layer up, a temporary data folder, and empty texture caches.
#pragma once

#include <string>
#include <vector>

#include "ogl/dds.h"
#include "ogl/texcache.h"
#include "ogl/texture2d.h"
#include "ogl_fixture.h"
#include "support/data_dir.h"
#include "support/texfixture.h"

class TexTest : public GLTest {
protected:
  void SetUp() override
  {
    GLTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    // A window made earlier in this process took its GL names with it.
    ddsResetCaches();
    texcacheReset();
  }

  // Texel (x, y) of a level of the GL texture `name` bound to `target`, as r | g << 8 | b << 16 | a << 24.
  static uint32_t texel(unsigned name, int x, int y, int level = 0, unsigned target = GL_TEXTURE_2D,
                        unsigned face = GL_TEXTURE_2D)
  {
    glBindTexture(target, name);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(face, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(face, level, GL_TEXTURE_HEIGHT, &h);
    if (x >= w || y >= h)
      return 0xDEADBEEF;
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(face, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // Texel of a texture handle's level.
  static uint32_t texelOf(int handle, int x, int y, int level = 0)
  {
    const TEXTURE* t = piGetTextureRecord(handle);
    return t ? texel(t->glName, x, y, level) : 0xDEADBEEF;
  }

  qx3test::DataDir data;
};
