// Writes the demo data's bitmap fonts into a data folder (default "data/demo/Data"):
//   arial24.dat + arial24.dds                       wide font, line height 24, BGRA image with
//                                                   its whole chain of mip levels
//   fonts/verdana/verdana16.dat + verdana16.bmp     8-bit font, line height 16, 24-bit image
//   fonts/verdana/verdana24.dat + verdana24.bmp     8-bit font, line height 24
// The wide font renders only the name alphabet (glyphs below the first ideograph); the ideographs
// share glyph 0's cell, which keeps its image small. 8-bit glyphs are Latin-1 code points.
// Usage: fontgen [ttf file] [data folder]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dorv/names.h"
#include "support/tempdir.h"
#include "support/texfixture.h"

namespace {

constexpr int kWideGlyphs = 6827;
constexpr int kWideRendered = 64;  // the name alphabet; the ideographs fall back to glyph 0
constexpr int kNarrowGlyphs = 256;

struct Glyph {
  int32_t x = 0, y = 0, advance = 0;
  float u1 = 0, u2 = 0, v1 = 0, v2 = 0;
};

// A rendered font: coverage image (row 0 at the top) and one record per glyph.
struct Sheet {
  int width = 0, height = 0, lineHeight = 0;
  std::vector<uint8_t> coverage;
  std::vector<Glyph> glyphs;
};

bool write(const std::filesystem::path& p, const std::string& bytes)
{
  if (!qx3test::writeFile(p, bytes)) {
    fprintf(stderr, "fontgen: cannot write %s\n", p.c_str());
    return false;
  }
  return true;
}

// Renders the characters chars[i] (0: an empty cell) into cells of the line height packed in rows
// of `width` pixels; the image height is the next power of two that holds them.
bool render(FT_Face face, int pixels, const std::vector<unsigned>& chars, int width, Sheet& sheet)
{
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)))
    return false;
  int ascender = int(face->size->metrics.ascender >> 6);
  sheet.lineHeight = pixels;
  sheet.width = width;
  sheet.glyphs.assign(chars.size(), Glyph());
  // First pass: advances and cell positions.
  int x = 0, y = 0;
  for (size_t i = 0; i < chars.size(); i++) {
    int advance = 0;
    if (chars[i] && !FT_Load_Char(face, chars[i], FT_LOAD_DEFAULT))
      advance = int((face->glyph->advance.x + 32) >> 6);
    if (x + advance > width) {
      x = 0;
      y += pixels;
    }
    sheet.glyphs[i].x = x;
    sheet.glyphs[i].y = y;
    sheet.glyphs[i].advance = advance;
    x += advance;
  }
  sheet.height = 1;
  while (sheet.height < y + pixels)
    sheet.height *= 2;
  sheet.coverage.assign(size_t(sheet.width) * size_t(sheet.height), 0);
  // Second pass: draw each glyph clipped to its cell, texture coordinates with v = 0 at the bottom.
  for (size_t i = 0; i < chars.size(); i++) {
    Glyph& g = sheet.glyphs[i];
    g.u1 = float(g.x) / float(sheet.width);
    g.u2 = float(g.x + g.advance) / float(sheet.width);
    g.v2 = 1.0f - float(g.y) / float(sheet.height);
    g.v1 = 1.0f - float(g.y + pixels) / float(sheet.height);
    if (!g.advance || FT_Load_Char(face, chars[i], FT_LOAD_RENDER))
      continue;
    const FT_Bitmap& b = face->glyph->bitmap;
    int left = face->glyph->bitmap_left, top = ascender - face->glyph->bitmap_top;
    for (int r = 0; r < int(b.rows); r++)
      for (int c = 0; c < int(b.width); c++) {
        int px = left + c, py = top + r;
        if (px < 0 || px >= g.advance || py < 0 || py >= pixels)
          continue;
        sheet.coverage[size_t(g.y + py) * size_t(sheet.width) + size_t(g.x + px)] =
            b.buffer[r * b.pitch + c];
      }
  }
  return true;
}

// The glyph file: an unused word, the line height, then the records of `count` glyphs; glyphs past
// those rendered repeat glyph 0.
std::string glyphFile(const Sheet& sheet, int count)
{
  std::string s;
  qx3test::put32(s, 0);
  qx3test::put32(s, uint32_t(sheet.lineHeight));
  for (int i = 0; i < count; i++) {
    const Glyph& g = sheet.glyphs[size_t(i) < sheet.glyphs.size() ? size_t(i) : 0];
    qx3test::put32(s, uint32_t(g.x));
    qx3test::put32(s, uint32_t(g.y));
    qx3test::put32(s, uint32_t(g.advance));
    for (float f : {g.u1, g.u2, g.v1, g.v2}) {
      uint32_t bits;
      memcpy(&bits, &f, 4);
      qx3test::put32(s, bits);
    }
  }
  return s;
}

// White text on black (the loader's black key makes the background transparent), bottom row first.
std::string sheetBMP(const Sheet& sheet)
{
  std::vector<uint8_t> bgr;
  for (int y = sheet.height - 1; y >= 0; y--)
    for (int x = 0; x < sheet.width; x++)
      bgr.insert(bgr.end(), 3, sheet.coverage[size_t(y) * size_t(sheet.width) + size_t(x)]);
  return qx3test::bmp24(sheet.width, sheet.height, bgr);
}

// The coverage image halved: each pixel the rounded mean of the (up to) 2 x 2 pixels it covers;
// an edge of 1 stays 1.
std::vector<uint8_t> halve(const std::vector<uint8_t>& src, int width, int height, int& w, int& h)
{
  w = width > 1 ? width / 2 : 1;
  h = height > 1 ? height / 2 : 1;
  std::vector<uint8_t> dst(size_t(w) * size_t(h));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned sum = 0, n = 0;
      for (int sy = y * 2; sy < std::min(y * 2 + 2, height); sy++)
        for (int sx = x * 2; sx < std::min(x * 2 + 2, width); sx++, n++)
          sum += src[size_t(sy) * size_t(width) + size_t(sx)];
      dst[size_t(y) * size_t(w) + size_t(x)] = uint8_t((sum + n / 2) / n);
    }
  return dst;
}

// Uncompressed BGRA, top row first, colour and alpha both the coverage, followed by every mip
// level down to 1 x 1: the program uploads the levels as stored instead of making them at each
// start.
std::string sheetDDS(const Sheet& sheet)
{
  std::vector<std::vector<uint8_t>> levels{sheet.coverage};
  for (int w = sheet.width, h = sheet.height; w > 1 || h > 1;) {
    int nw = 0, nh = 0;
    levels.push_back(halve(levels.back(), w, h, nw, nh));
    w = nw;
    h = nh;
  }
  qx3test::DDSSpec d;
  d.width = uint32_t(sheet.width);
  d.height = uint32_t(sheet.height);
  d.mipCount = uint32_t(levels.size());
  return qx3test::ddsFile(d, [&](int, int level, size_t) {
    std::string s;
    for (uint8_t c : levels[size_t(level)])
      s.append(4, char(c));
    return s;
  });
}

}  // namespace

int main(int argc, char** argv)
{
  const char* ttf = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::filesystem::path root = argc > 2 ? argv[2] : "data/demo/Data";
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, ttf, 0, &face)) {
    fprintf(stderr, "fontgen: cannot open %s\n", ttf);
    return 1;
  }
  bool ok = true;
  // Glyph 0 (characters the name table does not cover) draws as '?'.
  std::vector<unsigned> wideChars(kWideRendered);
  for (int i = 0; i < kWideRendered; i++)
    wideChars[size_t(i)] = i ? nameGlyphChar(unsigned(i)) : '?';
  Sheet wide;
  ok = ok && render(face, 24, wideChars, 256, wide);
  ok = ok && write(root / "arial24.dat", glyphFile(wide, kWideGlyphs));
  ok = ok && write(root / "arial24.dds", sheetDDS(wide));
  std::vector<unsigned> latin(kNarrowGlyphs);
  for (int i = 0; i < kNarrowGlyphs; i++)
    latin[size_t(i)] = (i >= 0x20 && i < 0x7F) || i >= 0xA0 ? unsigned(i) : 0;
  for (int pixels : {16, 24}) {
    Sheet narrow;
    std::string base = "fonts/verdana/verdana" + std::to_string(pixels);
    ok = ok && render(face, pixels, latin, pixels == 16 ? 256 : 512, narrow);
    ok = ok && write(root / (base + ".dat"), glyphFile(narrow, kNarrowGlyphs));
    ok = ok && write(root / (base + ".bmp"), sheetBMP(narrow));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (!ok) {
    fprintf(stderr, "fontgen: failed\n");
    return 1;
  }
  return 0;
}
