// The texture loader: turns a texture name into a TEXTURE handle. Texture files are found by
// base name ("dds", "bmp", "pcx" tried in that order, the caller's extension ignored); an
// already loaded name is reused; BMP and PCX are read here (DDS files go to ogl/dds.h), with
// an optional "_alpha.bmp" companion, optional texture reduction, mip levels from per-level files
// or by resampling, and an optional "_normal.dds" normal map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ogl/pi.h"

// Load flags of ldpixLoadTexture and ldpixLoadTextureFile.
enum {
  LDPIX_MIPMAPS = 1,       // build and fill the mip chain
  LDPIX_UNCOMPRESSED = 2,  // keep the texture uncompressed
  LDPIX_DEFER = 4,         // do not upload now
  LDPIX_FLIP_DDS = 16,     // DDS files only: flip vertically
};

// Colour word: bits 0-23 the colour key (low byte = first stored byte of a 3-byte source pixel),
// bits 24-31 the alpha kind (0 none, 1 one-bit, other values full alpha).
#define LDPIX_KEY(colour) ((colour) & 0xFFFFFFu)
#define LDPIX_ALPHA(colour) (int((colour) >> 24))

// A texture handle or a negative value; uploads level 0 unless LDPIX_DEFER, and attaches the
// name's "_normal.dds" companion when it exists.
int ldpixLoadTexture(const char* name, uint32_t colour, int flags);
// A texture handle or -1, not uploaded.
int ldpixLoadTextureFile(const char* name, uint32_t colour, int flags);
// The reduction switch (0 off), from "app.texturereduction" and around full-size loads.
void ldpixSetTextureReduction(int on);
int ldpixGetTextureReduction();

// A picture decoded from a BMP or PCX file: 3-byte pixels (BMP: 24-bit, or an 8-bit palette
// expanded; PCX: rows bottom first) or, for BMP alpha images, the palette's red bytes.
struct LDPIXIMAGE {
  int width = 0, height = 0, bits = 0;
  int pitch = 0;  // bytes a row of `pixels`
  std::vector<uint8_t> pixels;
};

// The pure decoders behind the loaders (no GL); false (logged, `name` naming the file) for
// anything unusable. `alpha` asks for an 8-bit BMP turned into red-byte values.
bool ldpixDecodeBMP(const uint8_t* bytes, size_t size, bool alpha, LDPIXIMAGE* out, const char* name);
bool ldpixDecodePCX(const uint8_t* bytes, size_t size, LDPIXIMAGE* out, const char* name);

// Loaders of one file. loaderFlags are piCreateRawTexture flags (2 mip chain, 4 uncompressed).
int ldpixLoadBMP(const char* file, uint32_t colour, int loaderFlags);
int ldpixLoadPCX(const char* file, uint32_t colour, int loaderFlags);
// Merges an 8-bit BMP into the alpha channel of a texture level; 1, or 0 (not 8-bit, unreadable,
// or larger than the level).
int ldpixLoadAlphaBMP(const char* file, int texture, int level);

// Packs 3-byte source pixels into a locked surface (pitch 0 = width x 3); a pixel equal to the
// key becomes 0, any other gets the alpha mask. Writes at most the surface's size. Returns 1.
int ldpixCopyBitsToSurface(const uint8_t* pixels, int pitch, int width, int height,
                           piSURFACEDESC* surface, uint32_t key);
// Point-sampled (16-bit: 2 x 2 averaged) resampling of one surface into another.
void ldpixScaleSurface(int bitsPerPixel, int srcWidth, int srcHeight, int srcPitch,
                       const uint8_t* src, int dstWidth, int dstHeight, int dstPitch, uint8_t* dst);
// Copies equal-sized surfaces of the same depth row by row; 1, or 0 when they differ.
int ldpixCopySurface(const piSURFACEDESC* src, piSURFACEDESC* dst);

// Surface fill operations (colours 0xAARRGGBB).
int ldpixLockTexture(int texture, int level, piSURFACEDESC* out);
int ldpixUnlockTexture(int texture, int level);
void ldpixFillSurfaceRect(piSURFACEDESC* surface, uint32_t colour, int x0, int y0, int x1, int y1);
void ldpixClearSurface(piSURFACEDESC* surface, uint32_t colour);
int ldpixClearTexture(int texture, int level, uint32_t colour);
