// The DDS file layout shared by the texture loaders and the texture library's image reader: the
// 4-byte magic, the 124-byte little-endian surface description, and the byte sizes of the
// surfaces that follow it. Pure parsing: nothing here touches GL or files.
#pragma once

#include <cstddef>
#include <cstdint>

#define DDS_HEADER_SIZE 124            // bytes of the surface description after the magic
#define DDS_FILE_HEADER_SIZE 128       // magic + description
#define DDS_MAX_MIP_SURFACES 15        // mip surfaces read after the base: a 32768 texture's chain

// Flags of the description and of its pixel format.
enum {
  DDS_FLAG_DEPTH = 0x800000,           // the depth field is valid
  DDS_PF_ALPHAPIXELS = 0x1,
  DDS_PF_ALPHA = 0x2,
  DDS_PF_FOURCC = 0x4,
  DDS_PF_RGB = 0x40,
  DDS_PF_LUMINANCE = 0x20000,
  DDS_PF_BUMPLUMINANCE = 0x40000,
  DDS_PF_BUMPDUDV = 0x80000,
  DDS_CAPS2_CUBEMAP = 0x200,
  DDS_CAPS2_VOLUME = 0x200000,
};

// The description fields the readers use, by their offsets in the 124 bytes.
struct DDSHEADER {
  uint32_t size;          // 0: 124
  uint32_t flags;         // 4
  uint32_t height;        // 8
  uint32_t width;         // 12
  uint32_t depth;         // 20
  uint32_t mipMapCount;   // 24
  uint32_t pfSize;        // 72: 32
  uint32_t pfFlags;       // 76
  uint32_t fourCC;        // 80
  uint32_t bitCount;      // 84
  uint32_t redMask, greenMask, blueMask, alphaMask;  // 88, 92, 96, 100
  uint32_t caps2;         // 108
};

// The four-character code of a text such as "DXT1" (first character in the low byte).
constexpr uint32_t ddsFourCC(const char (&code)[5])
{
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
         uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

// Reads the magic and the description from the first `size` bytes; false when there are fewer
// than 128 bytes or the magic is not "DDS ".
bool ddsParseHeader(const uint8_t* bytes, size_t size, DDSHEADER* out);

// Byte size of one surface of w x h x d pixels: for block formats (blockBytes 8 or 16) 4 x 4
// blocks, an edge of 0 counting as 4; otherwise w x h x d x bytesPerPixel. Edges below 1 count
// as 1 for uncompressed surfaces. 0 when the size would not fit in 31 bits.
size_t ddsSurfaceSize(uint32_t w, uint32_t h, uint32_t d, int blockBytes, int bytesPerPixel);

// Halves an edge of a mip chain, never below 1.
inline uint32_t ddsHalf(uint32_t edge) { return edge > 1 ? edge / 2 : 1; }

// The DXT flavour of a four-character code: 1, 3 or 5; 0 for other codes.
int ddsDXTKind(uint32_t fourCC);

// Flips one DXT surface (kind 1, 3 or 5) of w x h texels vertically in place, by 4 x 4 blocks.
// Heights 1 (nothing to do), 2, 4 and multiples of 4 are handled; false for other heights.
bool ddsFlipDXT(uint8_t* data, size_t size, int kind, uint32_t w, uint32_t h);

// Flips an uncompressed surface of `rows` rows of `rowBytes` bytes (per slice) vertically.
void ddsFlipRows(uint8_t* data, size_t rowBytes, uint32_t rows, uint32_t slices);
