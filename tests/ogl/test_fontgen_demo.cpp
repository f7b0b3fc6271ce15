// The demo data's generated fonts load through the font loader and draw visible text.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/file.h"
#include "ogl/font.h"
#include "ogl/image.h"
#include "ogl/texcache.h"
#include "ogl_fixture.h"

namespace {

class DemoFonts : public GLTest {
protected:
  void SetUp() override
  {
    GLTest::SetUp();
    if (IsSkipped())
      return;
    const char* data = std::getenv("QX3_DATA_DIR");
    if (!data)
      GTEST_SKIP() << "no demo data folder";
    fontReset();
    texcacheReset();
    fileSetDataPrefix((std::string(data) + "/Data/").c_str());
    piSetRenderState(PI_RS_CULLMODE, 0);
    piSetRenderState(PI_RS_ZENABLE, 0);
    piSetRenderState(PI_RS_LIGHTING, 0);
    piSetRenderState(PI_RS_FOGCOLOR, 0xFF000000u);
  }
  void TearDown() override
  {
    fontReset();
    texcacheReset();
    GLTest::TearDown();
  }
  // Lit pixels (any colour channel above 64) in the top rows x [0, w) of the back buffer.
  static int litPixels(int w, int rows)
  {
    std::vector<unsigned char> px(size_t(w) * size_t(rows) * 4);
    glReadPixels(0, 480 - rows, w, rows, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int lit = 0;
    for (size_t i = 0; i < px.size(); i += 4)
      lit += px[i] > 64 || px[i + 1] > 64 || px[i + 2] > 64;
    return lit;
  }
};

}  // namespace

TEST_F(DemoFonts, WideTextDrawsGlyphsNotBlocks)
{
  ASSERT_EQ(fontLoad(), 1);
  EXPECT_EQ(fontGetHeight(0), 24);
  int width = fontGetTextWidth(L"Hello", 0);
  EXPECT_GT(width, 30);
  EXPECT_LT(width, 120);
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  EXPECT_EQ(litPixels(width, 24), 0);
  piLVERTEX v[30];
  ASSERT_EQ(fontBuildTextQuads(L"Hello", 0xFFFFFFFFu, 0, v, 30), 1);
  ASSERT_EQ(piSetTexture(fontGetTexture(0), 0), 1);
  piDrawPrimitive(GL_TRIANGLES, 2, v, 30);
  // Glyph strokes cover part of the cells: some pixels lit, most of the cells still dark.
  int lit = litPixels(width, 24);
  EXPECT_GT(lit, width * 24 / 20);
  EXPECT_LT(lit, width * 24 / 2);
}

TEST_F(DemoFonts, EightBitFontsHaveLatinGlyphs)
{
  ASSERT_EQ(fontLoad(), 1);
  for (int font : {0, 1}) {
    FONTCHAR8 c[3];
    ASSERT_EQ(fontBuild8BitTextQuads("AbZ", 0xFFFFFFFFu, font, c, 3), 1);
    float end = c[2].v[1].x;
    EXPECT_GT(end, font ? 30.0f : 20.0f);
    EXPECT_GT(c[0].v[0].y, c[0].v[2].y);
    piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
    ASSERT_EQ(piSetTexture(c[0].texture, 0), 1);
    for (const FONTCHAR8& ch : c)
      piDrawPrimitive(GL_TRIANGLES, 2, const_cast<piLVERTEX*>(ch.v), 6);
    int h = int(c[0].v[0].y);
    int lit = litPixels(int(end), h);
    EXPECT_GT(lit, int(end) * h / 20) << "font " << font;
    EXPECT_LT(lit, int(end) * h / 2) << "font " << font;
  }
}

TEST_F(DemoFonts, WideFontImageShipsItsWholeMipChain)
{
  // Stored levels are uploaded as they are: none is made while the program starts.
  ogl::Image* image = texcacheLoadImage("arial24.dds", 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getNumMipmapLevels(), ogl::Image::levelCount(image->s(), image->t(), 1));
}
