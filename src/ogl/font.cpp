// Bitmap fonts: glyph files read whole, font images through the texture loader and cache.
#include "ogl/font.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "dorv/names.h"
#include "ogl/ldpix.h"
#include "ogl/texcache.h"

namespace {

// Holds one wide font and two 8-bit fonts, each as the raw bytes of its glyph file plus a texture,
// and turns strings into textured triangles. fontLoad or fontUseGlyphBytes has to fill a font
// first; until then the width and quad functions return 0. Text is laid out on a single line: the
// pen starts at x = 0 and moves right by each glyph's advance. fontReset drops this state without
// releasing the textures.
struct Font {
  std::vector<uint8_t> glyphFile;
  int glyphCount = 0;
  int texture = -1;
  piSURFACEDESC surface{};
  bool loaded = false;
};

Font wide;
Font narrow[2];
bool narrowLoaded = false;

const char* const kNarrowFiles[2][2] = {
    {"\\fonts\\verdana\\verdana16.dat", "\\fonts\\verdana\\verdana16.bmp"},
    {"\\fonts\\verdana\\verdana24.dat", "\\fonts\\verdana\\verdana24.bmp"}};

// Reads a glyph file of exactly `bytes` bytes; false (logged) when missing or of another size.
bool readGlyphFile(const char* name, int bytes, std::vector<uint8_t>& out)
{
  int f = fileOpen(name);
  if (f < 0) {
    printf("Font file %s not found\n", name);
    return false;
  }
  out.assign(size_t(bytes), 0);
  int got = fileRead(f, out.data(), bytes);
  fileClose(f);
  // A short read empties the buffer again, so lineHeight reports 0 instead of reading a partial
  // file.
  if (got != bytes) {
    printf("Font file %s is %d bytes, %d expected\n", name, got < 0 ? 0 : got, bytes);
    out.clear();
    return false;
  }
  return true;
}

FONTGLYPH glyph(const Font& font, int index)
{
  FONTGLYPH g;
  // Records follow an 8-byte header, so glyph 2 starts at 8 + 2 * 28 = 64. The bytes are copied
  // out because the buffer is not an array of FONTGLYPH. The index is not checked here; callers
  // keep it inside the table.
  memcpy(&g, font.glyphFile.data() + 8 + size_t(index) * FONT_GLYPH_BYTES, sizeof g);
  return g;
}

int lineHeight(const Font& font)
{
  int32_t h = 0;
  // The line height is the second 32-bit value of the header; a font without a glyph file has
  // height 0.
  if (font.glyphFile.size() >= 8)
    memcpy(&h, font.glyphFile.data() + 4, 4);
  return h;
}

// Loads a font image with texture reduction off and keeps its level-0 description.
bool loadImage(const char* name, Font& font)
{
  ldpixSetTextureReduction(0);
  font.texture = ldpixLoadTexture(name, 0x1000000u, LDPIX_UNCOMPRESSED);
  // Put back to the setting before the result is tested, so a failed load cannot leave reduction
  // off for other textures.
  ldpixSetTextureReduction(engConfig.textureReduction ? 1 : 0);
  // The lock serves only to fill in the surface description and is released at once.
  if (font.texture < 0 || !piLockTextureMemorySurface(font.texture, 0, &font.surface)) {
    printf("Font image %s could not be loaded\n", name);
    return false;
  }
  piUnlockTextureMemorySurface(font.texture, 0);
  return true;
}

bool loadNarrow()
{
  if (narrowLoaded)
    return true;
  narrow[0].texture = narrow[1].texture = -1;
  for (int i = 0; i < 2; i++) {
    if (!readGlyphFile(kNarrowFiles[i][0], FONT_8BIT_FILE_BYTES, narrow[i].glyphFile) ||
        !loadImage(kNarrowFiles[i][1], narrow[i]))
      return false;
    narrow[i].glyphCount = FONT_8BIT_GLYPHS;
    narrow[i].loaded = true;
  }
  // Set only after both fonts succeed, so a failure makes the next call read both again.
  narrowLoaded = true;
  return true;
}

// The six vertices of one glyph cell from x, of line height h.
void cell(const FONTGLYPH& g, float x, float h, piRGBA colour, piLVERTEX* v)
{
  // With x = 10 and an advance of 12 the cell spans 10 to 22, and the next one starts at 22.
  float x2 = x + float(g.advance);
  const float pos[6][4] = {{x, h, g.u1, g.v2},  {x2, h, g.u2, g.v2}, {x2, 0, g.u2, g.v1},
                           {x2, 0, g.u2, g.v1}, {x, 0, g.u1, g.v1},  {x, h, g.u1, g.v2}};
  for (int i = 0; i < 6; i++) {
    v[i].x = pos[i][0];
    v[i].y = pos[i][1];
    v[i].z = 0;
    v[i].color = colour;
    v[i].specular = 0xFF000000u;
    v[i].u = pos[i][2];
    v[i].v = pos[i][3];
  }
}

}  // namespace

int fontLoad()
{
  if (wide.loaded)
    return 1;
  if (!loadNarrow())
    return 0;
  if (!readGlyphFile("arial24.dat", FONT_WIDE_FILE_BYTES, wide.glyphFile))
    return 0;
  // The wide font draws from its compressed image only: it is read and uploaded once, through
  // the texture cache, without going through the image loader first.
  wide.texture = texcacheLoad("arial24.dds", TEXCACHE_FLIP);
  if (!piGetTexture(wide.texture)) {
    printf("Font image arial24.dds could not be loaded\n");
    wide.texture = -1;
    return 0;
  }
  wide.glyphCount = FONT_WIDE_GLYPHS;
  // Set last, after the narrow fonts and the wide image, so a load that failed part way is tried
  // again by the next call.
  wide.loaded = true;
  return 1;
}

int fontGetHeight(int font) { return lineHeight(wide); }

int fontGetTexture(int font) { return wide.texture; }

int fontGetTextWidth(const wchar_t* text, int font)
{
  if (font != 0 || !text || !wide.loaded)
    return 0;
  // Advances come from the glyph file: summed wide and held inside the int range.
  int64_t width = 0;
  for (const wchar_t* c = text; *c; c++) {
    unsigned index = nameGlyphCode(unsigned(*c) & 0xFFFF);
    // Characters without a glyph add nothing. Clamping at each step keeps the 64-bit sum from
    // overflowing on long text or extreme advances.
    if (index < FONT_WIDE_GLYPHS)
      width = std::clamp<int64_t>(width + glyph(wide, int(index)).advance, INT32_MIN, INT32_MAX);
  }
  return int(width);
}

int fontBuildTextQuads(const wchar_t* text, piRGBA colour, int font, piLVERTEX* vertices, int vertexCount)
{
  if (!text || !vertices || vertexCount <= 0 || !wide.loaded)
    return 0;
  float h = float(lineHeight(wide));
  float x = 0;
  int filled = 0;
  // filled advances in the loop header, so a character without a glyph still uses up its six
  // vertices, which are left unwritten. Character i therefore always starts at vertex 6 * i.
  for (const wchar_t* c = text; *c && filled + 6 <= vertexCount; c++, filled += 6) {
    unsigned index = nameGlyphCode(unsigned(*c) & 0xFFFF);
    if (index >= FONT_WIDE_GLYPHS)
      continue;
    FONTGLYPH g = glyph(wide, int(index));
    cell(g, x, h, colour, vertices + filled);
    x += float(g.advance);
  }
  return 1;
}

int fontTextQuads(const wchar_t* text, piRGBA colour, int font, piLVERTEX* vertices, int vertexCount)
{
  if (!text || !vertices || vertexCount <= 0)
    return 0;
  // Whole characters only: five characters with room for 20 vertices give min(5, 3) * 6 = 18.
  const int count = int(std::min<size_t>(std::wcslen(text), size_t(vertexCount / 6))) * 6;
  // Cleared first so that the vertices of skipped characters all lie on one point and draw
  // nothing.
  std::fill(vertices, vertices + count, piLVERTEX{});
  return fontBuildTextQuads(text, colour, font, vertices, vertexCount) ? count : 0;
}

int fontBuild8BitTextQuads(const char* text, piRGBA colour, int font, FONTCHAR8* chars, int charCount)
{
  if (!text || !chars || font < 0 || font > 1 || !narrow[font].loaded)
    return 0;
  const Font& f = narrow[font];
  float h = float(lineHeight(f));
  float x = 0;
  for (int i = 0; text[i] && i < charCount; i++) {
    // Through unsigned char, bytes above 127 become 128 to 255 and stay inside the 256 records,
    // instead of turning into negative indexes.
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n' || byte == '\r')
      continue;
    FONTGLYPH g = glyph(f, byte);
    cell(g, x, h, colour, chars[i].v);
    chars[i].texture = f.texture;
    x += float(g.advance);
  }
  return 1;
}

int fontUseGlyphBytes(int font, const uint8_t* bytes, size_t size)
{
  if (font < -1 || font > 1 || !bytes)
    return 0;
  Font& f = font < 0 ? wide : narrow[font];
  size_t expected = font < 0 ? FONT_WIDE_FILE_BYTES : FONT_8BIT_FILE_BYTES;
  // The exact size is what lets glyph() read any record of the font without a bounds check.
  if (size != expected)
    return 0;
  f.glyphFile.assign(bytes, bytes + size);
  f.glyphCount = font < 0 ? FONT_WIDE_GLYPHS : FONT_8BIT_GLYPHS;
  f.loaded = true;
  return 1;
}

void fontReset()
{
  wide = Font();
  narrow[0] = Font();
  narrow[1] = Font();
  narrowLoaded = false;
}
