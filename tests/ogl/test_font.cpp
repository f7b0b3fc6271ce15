// Bitmap fonts from glyph files and images made here.
#include <cwchar>
#include <string>
#include <vector>

#include "app/core/file.h"
#include "dorv/names.h"
#include "ogl/font.h"
#include "ogl/texcache.h"
#include "ogl_fixture.h"
#include "support/tempdir.h"
#include "support/texfixture.h"

namespace {

// A glyph file of n records; glyph i advances 8 + i % 5 pixels and spans the whole image.
std::string glyphFile(int n, int height)
{
  // Two 32-bit words, zero and the line height, come before the records. Each record is the raw
  // memory of a FONTGLYPH, so the file follows the layout this build gives the struct.
  std::string s;
  qx3test::put32(s, 0);
  qx3test::put32(s, uint32_t(height));
  for (int i = 0; i < n; i++) {
    // Advances cycle through 8 to 12, so glyph 7 advances 8 + 7 % 5 = 10. Neighbouring glyphs
    // differ, which lets a width check notice a wrong glyph.
    FONTGLYPH g{i % 8 * 8, 0, 8 + i % 5, 0.0f, 1.0f, 0.0f, 1.0f};
    s.append(reinterpret_cast<const char*>(&g), sizeof g);
  }
  return s;
}

// Writes a complete set of font files into a temporary folder and points the file layer at it.
// Tests call fontLoad themselves, so they can change files first. Font and texture cache state is
// global, hence the resets on both sides of each test.
class Fonts : public GLTest {
protected:
  void SetUp() override
  {
    GLTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before going on.
    if (IsSkipped())
      return;
    fontReset();
    texcacheReset();
    fileSetDataPrefix((dir.path() + "/").c_str());
    std::string white = qx3test::bmp24Solid(64, 32, 255, 255, 255);
    for (const char* n : {"verdana16", "verdana24"}) {
      // The 8-bit fonts are 16 high and the wide font 24, so a height tells which kind was used.
      dir.write(std::string("fonts/verdana/") + n + ".dat", glyphFile(FONT_8BIT_GLYPHS, 16));
      dir.write(std::string("fonts/verdana/") + n + ".bmp", white);
    }
    dir.write("arial24.dat", glyphFile(FONT_WIDE_GLYPHS, 24));
    dir.write("arial24.bmp", white);
    qx3test::DDSSpec d;
    d.width = 64;
    d.height = 32;
    // Every byte is 0xFF, so whichever part of the image a glyph samples is opaque white and the
    // vertex colour shows unchanged.
    dir.write("arial24.dds", qx3test::ddsFile(d, [](int, int, size_t n) { return std::string(n, char(0xFF)); }));
  }
  void TearDown() override
  {
    fontReset();
    texcacheReset();
    GLTest::TearDown();
  }
  qx3test::TempDir dir;
};

}  // namespace

TEST_F(Fonts, TwoLettersMakeTwelveVerticesOverTheirAdvances)
{
  ASSERT_EQ(fontLoad(), 1);
  EXPECT_EQ(fontGetHeight(0), 24);
  // The expected advances repeat glyphFile's formula on the glyph code, not on the character
  // itself.
  int a = 8 + int(nameGlyphCode('A')) % 5, b = 8 + int(nameGlyphCode('B')) % 5;
  EXPECT_EQ(fontGetTextWidth(L"AB", 0), a + b);
  EXPECT_EQ(fontGetTextWidth(L"AB", 1), 0);
  // Two characters need 12 vertices; the thirteenth is a guard that must keep its 0x5A fill.
  piLVERTEX v[13];
  memset(v, 0x5A, sizeof v);
  ASSERT_EQ(fontBuildTextQuads(L"AB", 0xFFFFFFFFu, 0, v, 12), 1);
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (int i = 0; i < 12; i++) {
    minX = std::min(minX, v[i].x);
    maxX = std::max(maxX, v[i].x);
    minY = std::min(minY, v[i].y);
    maxY = std::max(maxY, v[i].y);
    EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
    EXPECT_EQ(v[i].specular, 0xFF000000u);
  }
  EXPECT_EQ(minX, 0.0f);
  EXPECT_EQ(maxX, float(a + b));
  EXPECT_EQ(minY, 0.0f);
  EXPECT_EQ(maxY, 24.0f);
  EXPECT_EQ(v[12].color, 0x5A5A5A5Au);  // nothing past the count
  // A count too small for the string fills only what fits.
  memset(v, 0x5A, sizeof v);
  // Eight vertices hold one whole character of six. Vertices 6 and 7 stay untouched, and the call
  // still answers 1.
  ASSERT_EQ(fontBuildTextQuads(L"AB", 0xFFFFFFFFu, 0, v, 8), 1);
  EXPECT_EQ(v[6].color, 0x5A5A5A5Au);
  EXPECT_EQ(fontBuildTextQuads(nullptr, 0, 0, v, 12), 0);
  EXPECT_EQ(fontBuildTextQuads(L"AB", 0, 0, v, 0), 0);
}

TEST_F(Fonts, TextDrawsOntoTheScreen)
{
  ASSERT_EQ(fontLoad(), 1);
  piSetRenderState(PI_RS_CULLMODE, 0);
  piSetRenderState(PI_RS_ZENABLE, 0);
  piSetRenderState(PI_RS_LIGHTING, 0);
  // piClear takes no colour argument; the last check expects this opaque black where no text was
  // drawn.
  piSetRenderState(PI_RS_FOGCOLOR, 0xFF000000u);
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  piLVERTEX v[18];
  ASSERT_EQ(fontBuildTextQuads(L"Hi!", 0xFF00FF00u, 0, v, 18), 1);
  ASSERT_EQ(piSetTexture(fontGetTexture(0), 0), 1);
  piDrawPrimitive(GL_TRIANGLES, 2, v, 18);
  // Rows count from the bottom, so 480 - 12 is the middle of the 24-pixel line at the top. Every
  // advance is at least 8, which puts x 4 in the first letter; three advances reach 36 at most,
  // which leaves x 200 empty.
  EXPECT_EQ(pixel(4, 480 - 12), 0xFF00FF00u);
  EXPECT_EQ(pixel(200, 480 - 12), 0xFF000000u);
}

TEST_F(Fonts, EightBitTextSkipsLineBreaks)
{
  ASSERT_EQ(fontLoad(), 1);
  FONTCHAR8 c[3];
  memset(c, 0x5A, sizeof c);
  ASSERT_EQ(fontBuild8BitTextQuads("A\nB", 0xFFFFFFFFu, 1, c, 3), 1);
  // The line break uses up an array entry without writing it, so B lands in c[2], and whoever
  // draws the array must pass over c[1].
  EXPECT_EQ(c[1].texture, 0x5A5A5A5A);
  EXPECT_GE(c[0].texture, 0);
  // Here the character code itself is the glyph index: 65 % 5 is 0, so B starts at x 8.
  EXPECT_EQ(c[2].v[0].x, float(8 + 'A' % 5));  // B starts where A ended
  // Vertex 0 is on the bottom edge, and 16 is the height of one line: the break did not move B
  // down.
  EXPECT_EQ(c[2].v[0].y, 16.0f);
  EXPECT_EQ(fontBuild8BitTextQuads(nullptr, 0, 0, c, 3), 0);
  EXPECT_EQ(fontBuild8BitTextQuads("A", 0, 2, c, 3), 0);
}

TEST_F(Fonts, SecondLoadReadsNothing)
{
  ASSERT_EQ(fontLoad(), 1);
  // Four bytes could not pass as a glyph file, so success shows that the loaded fonts were kept.
  dir.write("arial24.dat", "gone");
  EXPECT_EQ(fontLoad(), 1);
}

TEST_F(Fonts, BadFontFilesFailTheLoad)
{
  // Each case spoils one file of an otherwise complete set, so the failure comes from that file.
  struct Case {
    const char* file;
    std::string text;
  } cases[] = {
      {"arial24.dat", glyphFile(10, 24)},                          // short
      {"fonts/verdana/verdana24.dat", glyphFile(255, 16)},        // short
      {"arial24.dds", "DDS short"},
  };
  for (const Case& c : cases) {
    qx3test::TempDir bad;
    for (const char* f : {"fonts/verdana/verdana16.dat", "fonts/verdana/verdana24.dat", "arial24.dat"}) {
      int n = std::string(f).find("arial") != std::string::npos ? FONT_WIDE_GLYPHS : FONT_8BIT_GLYPHS;
      bad.write(f, glyphFile(n, 16));
    }
    std::string white = qx3test::bmp24Solid(64, 32, 255, 255, 255);
    bad.write("fonts/verdana/verdana16.bmp", white);
    bad.write("fonts/verdana/verdana24.bmp", white);
    bad.write("arial24.bmp", white);
    qx3test::DDSSpec d;
    d.width = 64;
    d.height = 32;
    bad.write("arial24.dds", qx3test::ddsFile(d));
    // Written last, so that it replaces the good file of the same name.
    bad.write(c.file, c.text);
    fileSetDataPrefix((bad.path() + "/").c_str());
    // Without this reset an earlier successful load would answer 1 without reading the new folder.
    fontReset();
    texcacheReset();
    EXPECT_EQ(fontLoad(), 0) << c.file;
  }
  qx3test::TempDir empty;
  fileSetDataPrefix((empty.path() + "/").c_str());
  fontReset();
  EXPECT_EQ(fontLoad(), 0);
}

// A glyph file is outside input: advances that would overflow the width of a line are held at
// the largest width instead of wrapping.
TEST(FontGlyphs, HugeAdvancesDoNotOverflowTheWidth)
{
  // No fixture runs for this test, so it clears the global fonts itself at both ends.
  fontReset();
  std::string file;
  qx3test::put32(file, 0);
  qx3test::put32(file, 24);
  for (int i = 0; i < FONT_WIDE_GLYPHS; i++) {
    // Even glyphs get the largest advance and odd ones the smallest, so plain sums could overflow
    // either way.
    FONTGLYPH g{0, 0, i % 2 ? INT32_MIN : INT32_MAX, 0.0f, 1.0f, 0.0f, 1.0f};
    file.append(reinterpret_cast<const char*>(&g), sizeof g);
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_EQ(fontUseGlyphBytes(-1, bytes, file.size() - 1), 0);  // not the wide font's size
  ASSERT_EQ(fontUseGlyphBytes(-1, bytes, file.size()), 1);
  std::wstring text;
  unsigned big = 0;
  // Collects the first four characters with an even glyph code, each advancing INT32_MAX. Their
  // true sum, 8589934588, is far beyond 32 bits.
  for (unsigned c = 'A'; c < 'z' && text.size() < 4; c++)
    if (nameGlyphCode(c) < FONT_WIDE_GLYPHS && nameGlyphCode(c) % 2 == 0)
      text += wchar_t(c), big++;
  ASSERT_EQ(big, 4u);
  EXPECT_EQ(fontGetTextWidth(text.c_str(), 0), INT32_MAX);
  fontReset();
}

// The quads' vertex count, which a caller draws: six a character, as many whole characters as the
// array holds, nothing for an empty or missing text or array.
TEST(FontGlyphs, TextQuadsCountSixVerticesAWholeCharacter)
{
  fontReset();
  const std::string file = glyphFile(FONT_WIDE_GLYPHS, 24);
  ASSERT_EQ(fontUseGlyphBytes(-1, reinterpret_cast<const uint8_t*>(file.data()), file.size()), 1);
  static piLVERTEX v[800];
  const std::wstring longest(127, L'a');
  // Capacity is cut down to whole characters: 29 vertices hold four, giving 24, and 5 hold none.
  // The longest text needs 127 * 6 = 762 of the 800.
  const struct {
    const wchar_t* text;
    int capacity;
    int count;
  } cases[] = {{L"Baker", 800, 30}, {longest.c_str(), 800, 762}, {L"Baker", 29, 24},
               {L"Baker", 5, 0},    {L"", 800, 0},                {nullptr, 800, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(fontTextQuads(c.text, 0xFFFFFFFFu, 0, v, c.capacity), c.count)
        << (c.text ? std::wcslen(c.text) : 0) << " characters into " << c.capacity;
    // The last vertex counted closes its character's quad.
    if (c.count > 0) {
      // The last vertex of a quad lies on the bottom edge, at the font height of 24.
      EXPECT_EQ(v[c.count - 1].y, 24.0f);
    }
  }
  EXPECT_EQ(fontTextQuads(L"Baker", 0xFFFFFFFFu, 0, nullptr, 30), 0);
  fontReset();
}
