// Bitmap fonts for text inside the 3-D scene: a font image holding every glyph and a glyph file
// (".dat") with each glyph's advance and texture rectangle. One wide font ("arial24", 6827
// glyphs, indexed through the name glyph table) and two 8-bit fonts ("verdana16", "verdana24").
#pragma once

#include <cstddef>
#include <cstdint>

#include "ogl/pi.h"

#define FONT_WIDE_GLYPHS 6827
#define FONT_8BIT_GLYPHS 256
#define FONT_GLYPH_BYTES 28
#define FONT_WIDE_FILE_BYTES (8 + FONT_GLYPH_BYTES * FONT_WIDE_GLYPHS)  // 191164
#define FONT_8BIT_FILE_BYTES (8 + FONT_GLYPH_BYTES * FONT_8BIT_GLYPHS)  // 7176

// One glyph record of a ".dat" file (little-endian).
struct FONTGLYPH {
  int32_t x, y;      // position in the font image (not used for drawing)
  int32_t advance;   // pixel width of the cell
  float u1, u2;      // left, right
  float v1, v2;      // v2 at the line's top edge (y = height), v1 at y = 0
};
static_assert(sizeof(FONTGLYPH) == FONT_GLYPH_BYTES, "glyph records are 28 bytes");

// One character of 8-bit text: two triangles and the font's texture.
struct FONTCHAR8 {
  piLVERTEX v[6];
  int32_t texture;
};

// 1 when the fonts are loaded (at once when they already are), 0 on any failure.
int fontLoad();
int fontGetHeight(int font);
// Sum of the advances of the string's glyphs for font 0; 0 for other fonts.
int fontGetTextWidth(const wchar_t* text, int font);
int fontGetTexture(int font);
// Six vertices a character into vertices (at most vertexCount of them); 0 for null or 0 count.
int fontBuildTextQuads(const wchar_t* text, piRGBA colour, int font, piLVERTEX* vertices, int vertexCount);
// The same quads, returning how many vertices hold them: six a character, as many whole
// characters as fit; a character without a glyph leaves its six on one point (drawn as nothing).
int fontTextQuads(const wchar_t* text, piRGBA colour, int font, piLVERTEX* vertices, int vertexCount);
// One record a byte of text (CR and LF records left untouched); 0 for null arguments.
int fontBuild8BitTextQuads(const char* text, piRGBA colour, int font, FONTCHAR8* chars, int charCount);
// Forgets the loaded fonts (a new GL context starts without them).
void fontReset();
// Takes a glyph file already in memory for the wide font (-1) or 8-bit font 0 or 1, without its
// image (tests and fuzzing); 0 when its size is not that font's file size.
int fontUseGlyphBytes(int font, const uint8_t* bytes, size_t size);
