// Window-pixel shapes, 3-D quads and icon strips, checked on the back buffer.
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/display.h"
#include "app/core/file.h"
#include "ogl/draw2d.h"
#include "ogl_fixture.h"
#include "support/tempdir.h"

namespace {

constexpr piRGBA kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kBlack = 0xFF000000u;

// Fixture for 2-D drawing: culling, depth test and lighting are off and the buffer is black, so a
// pixel holds exactly the colour drawn there. Image files are written to a temporary directory and
// loaded by bare name.
class Draw2D : public GLTest {
protected:
  void SetUp() override
  {
    GLTest::SetUp();
    // A skip in the base SetUp ends only that function; without this return the calls below would
    // run for a skipped test.
    if (IsSkipped())
      return;
    // The prefix is joined directly to file names, hence the trailing slash.
    fileSetDataPrefix((dir.path() + "/").c_str());
    piSetRenderState(PI_RS_CULLMODE, 0);
    piSetRenderState(PI_RS_ZENABLE, 0);
    piSetRenderState(PI_RS_LIGHTING, 0);
    piSetRenderState(PI_RS_FOGCOLOR, kBlack);
    piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  }
  // Window pixel (x, y) counted from the top left.
  static uint32_t at(int x, int y) { return pixel(x, 480 - 1 - y); }

  // A 32 x 16 strip: left half red, right half blue, the bottom-right 4 x 4 corner magenta.
  void writeStrip(const std::string& name, const std::string& uv)
  {
    std::vector<unsigned char> px(32 * 16 * 3);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 32; x++) {
        unsigned char* p = &px[size_t((y * 32 + x) * 3)];
        // Row 0 of the pixel block is the bottom of the image, so y < 4 picks the lowest rows.
        // Blue is already set for x >= 16; adding red there makes magenta.
        bool magenta = x >= 28 && y < 4;
        p[0] = x < 16 || magenta ? 255 : 0;
        p[1] = 0;
        p[2] = x >= 16 ? 255 : 0;
      }
    ASSERT_EQ(sysWriteBMP(px.data(), 32, 16, (dir.path() + "/" + name + ".bmp").c_str()), 1);
    // An empty uv string writes no .uv file at all, which is how a strip without rectangles is
    // made.
    if (!uv.empty())
      dir.write(name + ".uv", uv);
  }
  qx3test::TempDir dir;
};

// Each line begins with its own index, so a test can tell which line a rectangle was read from.
std::string lines(int n)
{
  std::string s;
  for (int i = 0; i < n; i++)
    s += std::to_string(i) + " 0.25 0.5 0.75\n";
  return s;
}

}  // namespace

TEST_F(Draw2D, ShapesLandOnTheirWindowPixels)
{
  drawFilledRect2D(10, 20, 60, 50, 0.5f, kRed);
  EXPECT_EQ(at(30, 30), kRed);
  EXPECT_EQ(at(70, 30), kBlack);
  EXPECT_EQ(at(30, 55), kBlack);
  // Half coordinates run through pixel centres, so 100.5 lands on pixel 100 and does not hang on
  // the rounding between two neighbours.
  drawRect2D(100.5f, 100.5f, 150.5f, 140.5f, 0.5f, kGreen);
  EXPECT_EQ(at(100, 120), kGreen);
  EXPECT_EQ(at(125, 100), kGreen);
  EXPECT_EQ(at(125, 120), kBlack);  // outline only
  drawLine2D(200.5f, 10.5f, 0.5f, kBlue, 300.5f, 10.5f);
  EXPECT_EQ(at(250, 10), kBlue);
  drawPoint2D(400.5f, 300.5f, 0.5f, kGreen);
  EXPECT_EQ(at(400, 300), kGreen);
  // The coloured shapes leave texturing off; whoever draws textured next has to enable it.
  EXPECT_FALSE(enabled(GL_TEXTURE_2D));
}

TEST_F(Draw2D, TexturedRectShowsTheImageTopRowFirst)
{
  int t = piCreateRawTexture(-1, 0, 4, 4, 32, 0, 0);
  ASSERT_GE(t, 0);
  piSURFACEDESC s{};
  ASSERT_EQ(piLockTextureMemorySurface(t, 0, &s), 1);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      // First row green, the rest white.
      uint32_t c = piColorToSurfacePixel(&s, y == 0 ? kGreen : 0xFFFFFFFFu);
      int bytes = s.bitsPerPixel / 8;
      memcpy(static_cast<unsigned char*>(s.pixels) + y * s.pitch + x * bytes, &c, size_t(bytes));
    }
  piUnlockTextureMemorySurface(t, 0);
  drawTexturedRect2D(t, 0, 0, 0, 40, 40, 0.5f, 0xFFFFFFFFu);
  // Four texture rows over 40 pixels give 10 each, so row 5 is the middle of the green one.
  EXPECT_EQ(at(20, 5), kGreen);
  EXPECT_EQ(at(20, 35), 0xFFFFFFFFu);
  // The filters of the settings come back afterwards.
  EXPECT_EQ(piGetTextureStageState(0, 19), uint32_t(engConfig.texMinFilter));
  EXPECT_EQ(piGetTextureStageState(0, 18), uint32_t(engConfig.texMagFilter));
  // The unflipped form shows the first row at the bottom.
  drawTexturedRect2DFiltered(t, 0, 50, 0, 40, 40, 0.5f, 0xFFFFFFFFu);
  EXPECT_EQ(at(70, 5), 0xFFFFFFFFu);
  EXPECT_EQ(at(70, 38), kGreen);
  // A pixel region: the white rows only.
  drawTextureRegion2D(t, 0, 100, 0, 0, 1, 3, 3, 0.5f, 30, 30, 0xFFFFFFFFu);
  EXPECT_EQ(at(115, 2), 0xFFFFFFFFu);
  EXPECT_EQ(at(115, 28), 0xFFFFFFFFu);
  // Invalid textures draw nothing.
  drawTexturedRect2D(-1, 0, 200, 0, 40, 40, 0.5f, 0xFFFFFFFFu);
  // Here the texture is valid but the second argument, 9, is not. Both refused calls aim at x =
  // 200, so the one check below covers them.
  drawTextureRegion2D(t, 9, 200, 0, 0, 0, 3, 3, 0.5f, 30, 30, 0xFFFFFFFFu);
  EXPECT_EQ(at(210, 10), kBlack);
  piReleaseTexture(t);
}

// Identity matrices make the corners clip coordinates: the quad spans columns 160 to 480 and rows
// 120 to 360, with the pixel at (20, 20) well outside.
TEST_F(Draw2D, ThreeDQuadCoversItsCorners)
{
  piMATRIX m = identity();
  piSetProjectionMatrix(&m);
  piSetViewMatrix(&m);
  piSetWorldMatrix(&m);
  piVECTOR c[4] = {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}};
  piDisableTexturing();
  drawQuad(c, kGreen);
  EXPECT_EQ(pixel(320, 240), kGreen);
  EXPECT_EQ(pixel(20, 20), kBlack);
  piVECTOR a{-1, -0.897917f, 0.5f}, b{1, -0.897917f, 0.5f};  // through row 24's centre
  drawLine(&a, &b, kRed);
  EXPECT_EQ(pixel(320, 24), kRed);
}

TEST_F(Draw2D, IconStripDrawsItsRectangles)
{
  // Each line is one rectangle as left, top or bottom, right and the other edge in fractions of
  // the image; these two split the 32-pixel strip into 16-pixel halves.
  writeStrip("icons", "0 0 0.5 1\n0.5 0 1 1\n");
  drawIcon* icon = drawIconCreate("icons");
  ASSERT_NE(icon, nullptr);
  ASSERT_GE(drawIconGetTexture(icon), 0);
  ASSERT_EQ(icon->count, 2);
  // Nearest filtering keeps red and blue from mixing where the halves meet.
  piSetTextureStageState(0, 19, GL_NEAREST);
  piSetTextureStageState(0, 18, GL_NEAREST);
  drawIconDraw(icon, 0, 100, 200);
  drawIconDraw(icon, 1, 200, 200);
  // x is the icon's left edge and the icon extends upwards from y: row 190 is covered when drawn
  // at 200.
  EXPECT_EQ(at(104, 190), kRed);
  EXPECT_EQ(at(204, 190), kBlue);
  EXPECT_EQ(at(120, 190), kBlack);  // 16 pixels wide
  drawIconDraw(icon, 2, 300, 200);  // out of range: nothing
  drawIconDraw(icon, -1, 300, 200);
  EXPECT_EQ(at(304, 190), kBlack);
  float r[4];
  drawIconGetRect(icon, 1, &r[0], &r[1], &r[2], &r[3]);
  EXPECT_FLOAT_EQ(r[0], 0.5f);
  EXPECT_FLOAT_EQ(r[2], 1.0f);
  // An index past the end sets all four values to 0, so the caller never reads leftovers.
  drawIconGetRect(icon, 2, &r[0], &r[1], &r[2], &r[3]);
  EXPECT_EQ(r[0] + r[1] + r[2] + r[3], 0.0f);
  drawIconFree(icon);
  drawIconFree(nullptr);
}

// Reading stops at the first line that does not hold four numbers; earlier rectangles are kept and
// later good lines are not looked at. Four good lines, a short one and three more good ones give
// 4.
TEST_F(Draw2D, UvFilesAreReadUpToTheirFirstBadLine)
{
  struct Case {
    const char* what;
    std::string text;
    int count;
  } cases[] = {
      {"seventy lines grow the block once", lines(70), 70},
      {"a fifth line of three numbers", lines(4) + "1 2 3\n" + lines(3), 4},
      {"text", "not numbers\n", 0},
      {"empty", "", 0},
      {"over-long line", std::string(600, '7') + "\n" + lines(2), 0},
  };
  for (const Case& c : cases) {
    dir.write("case.uv", c.text);
    float(*rects)[4] = nullptr;
    // Starts at -1 so that a count of 0 must come from the loader, also when the file is missing.
    int count = -1;
    drawIconLoadUV("case.uv", &rects, &count);
    EXPECT_EQ(count, c.count) << c.what;
    if (c.count == 70) {
      // The last rectangle is checked because it is stored after the block has grown.
      EXPECT_FLOAT_EQ(rects[69][0], 69.0f);
    }
    // The block belongs to the caller and is released with free, which also accepts the null of an
    // empty result.
    free(rects);
  }
  float(*rects)[4] = nullptr;
  int count = -1;
  drawIconLoadUV("missing.uv", &rects, &count);
  EXPECT_EQ(count, 0);
  free(rects);
}

// Creation returns an object even when the .uv file or the image itself is missing. Failure shows
// as count 0 or a negative texture, drawing then does nothing, and the object must still be freed.
TEST_F(Draw2D, IconWithoutUvFileDrawsNothing)
{
  writeStrip("bare", "");
  drawIcon* icon = drawIconCreate("bare");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->count, 0);
  drawIconDraw(icon, 0, 100, 200);
  EXPECT_EQ(at(104, 190), kBlack);
  drawIconFree(icon);
  drawIcon* none = drawIconCreate("no_such_icons");
  ASSERT_NE(none, nullptr);
  EXPECT_LT(drawIconGetTexture(none), 0);
  drawIconDraw(none, 0, 100, 200);
  drawIconFree(none);
}
