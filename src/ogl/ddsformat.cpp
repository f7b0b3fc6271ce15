// The DDS file layout: header parsing, surface sizes and vertical flips (no GL, no files).
#include "ogl/ddsformat.h"

#include <cstring>
#include <vector>

namespace {

// Turns the raw bytes of a DDS file into a struct of fields, works out how many bytes a surface
// takes, and turns surfaces upside down in place. ddsParseHeader assembles its fields with le32,
// so the result does not depend on the host's byte order. ddsFlipDXT exchanges whole rows of
// blocks and has flipBlockRows reverse the texel rows inside each block, while ddsFlipRows does
// the uncompressed case. No state is kept between calls.
uint32_t le32(const uint8_t* p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reverses the four rows of a 4 x 4 block's colour indices and of its alpha.
void flipBlockRows(uint8_t* block, int kind, int rows)
{
  // Kinds 3 and 5 put 8 bytes of alpha before the colour half. That half starts with two 16-bit
  // end points, so its indices begin 4 bytes in.
  uint8_t* colour = block + (kind == 1 ? 0 : 8);
  uint8_t* idx = colour + 4;  // one byte per row
  if (rows == 2) {
    std::swap(idx[0], idx[1]);
  } else {
    std::swap(idx[0], idx[3]);
    std::swap(idx[1], idx[2]);
  }
  if (kind == 3) {
    // Explicit alpha: 2 bytes a row.
    uint16_t r[4];
    memcpy(r, block, 8);
    if (rows == 2) {
      std::swap(r[0], r[1]);
    } else {
      std::swap(r[0], r[3]);
      std::swap(r[1], r[2]);
    }
    memcpy(block, r, 8);
  } else if (kind == 5) {
    // Interpolated alpha: 48 bits of 3-bit indices after the two end points, 12 bits a row.
    uint64_t bits = 0;
    // A 12-bit row does not end on a byte boundary: row 1 is the high half of block[3] plus
    // block[4]. Joining the six bytes into one integer lets whole rows be exchanged.
    for (int i = 0; i < 6; i++)
      bits |= uint64_t(block[2 + i]) << (8 * i);
    uint64_t row[4];
    for (int i = 0; i < 4; i++)
      row[i] = (bits >> (12 * i)) & 0xFFF;
    if (rows == 2) {
      std::swap(row[0], row[1]);
    } else {
      std::swap(row[0], row[3]);
      std::swap(row[1], row[2]);
    }
    bits = row[0] | row[1] << 12 | row[2] << 24 | row[3] << 36;
    for (int i = 0; i < 6; i++)
      block[2 + i] = uint8_t(bits >> (8 * i));
  }
}

}  // namespace

bool ddsParseHeader(const uint8_t* bytes, size_t size, DDSHEADER* out)
{
  // Tested before anything is stored, so a failed call leaves out unchanged.
  if (!bytes || !out || size < DDS_FILE_HEADER_SIZE || memcmp(bytes, "DDS ", 4) != 0)
    return false;
  const uint8_t* h = bytes + 4;
  out->size = le32(h + 0);
  out->flags = le32(h + 4);
  out->height = le32(h + 8);
  out->width = le32(h + 12);
  out->depth = le32(h + 20);
  out->mipMapCount = le32(h + 24);
  out->pfSize = le32(h + 72);
  out->pfFlags = le32(h + 76);
  out->fourCC = le32(h + 80);
  out->bitCount = le32(h + 84);
  out->redMask = le32(h + 88);
  out->greenMask = le32(h + 92);
  out->blueMask = le32(h + 96);
  out->alphaMask = le32(h + 100);
  out->caps2 = le32(h + 108);
  return true;
}

size_t ddsSurfaceSize(uint32_t w, uint32_t h, uint32_t d, int blockBytes, int bytesPerPixel)
{
  // Each factor is at most 32 bits; the product is refused as soon as it passes 31 bits, so no
  // step can wrap.
  uint64_t factors[4];
  if (blockBytes > 0) {
    // Widened to 64 bits before the + 3, which could wrap for an edge near 2^32. A 5 x 5 DXT1
    // surface gives 2 x 2 blocks x 8 = 32 bytes.
    factors[0] = w == 0 ? 1 : (uint64_t(w) + 3) / 4;
    factors[1] = h == 0 ? 1 : (uint64_t(h) + 3) / 4;
    factors[2] = uint64_t(blockBytes);
  } else {
    factors[0] = w ? w : 1;
    factors[1] = h ? h : 1;
    factors[2] = uint64_t(bytesPerPixel > 0 ? bytesPerPixel : 1);
  }
  factors[3] = d ? d : 1;
  uint64_t size = 1;
  for (uint64_t f : factors) {
    size *= f;
    if (size > 0x7FFFFFFFu)
      return 0;
  }
  return size_t(size);
}

int ddsDXTKind(uint32_t fourCC)
{
  if (fourCC == ddsFourCC("DXT1")) return 1;
  if (fourCC == ddsFourCC("DXT3")) return 3;
  if (fourCC == ddsFourCC("DXT5")) return 5;
  return 0;
}

bool ddsFlipDXT(uint8_t* data, size_t size, int kind, uint32_t w, uint32_t h)
{
  if (kind != 1 && kind != 3 && kind != 5)
    return false;
  if (h <= 1)
    return true;
  size_t blockBytes = kind == 1 ? 8 : 16;
  size_t across = (size_t(w) + 3) / 4;
  if (across == 0) across = 1;
  size_t rowBytes = across * blockBytes;
  // One row of blocks holds the whole surface, so only the insides of its blocks change; for
  // height 2 just their upper two rows swap.
  if (h == 2 || h == 4) {
    if (rowBytes > size)
      return false;
    for (size_t b = 0; b < across; b++)
      flipBlockRows(data + b * blockBytes, kind, int(h));
    return true;
  }
  if (h % 4 != 0)
    return false;
  size_t blockRows = h / 4;
  if (rowBytes * blockRows > size)
    return false;
  std::vector<uint8_t> tmp(rowBytes);
  // For height 12 there are 3 block rows: 0 and 2 change places and 1 stays. The loop after this
  // one then reverses the texels in every block, the middle row's included.
  for (size_t k = 0; k < blockRows / 2; k++) {
    uint8_t* a = data + k * rowBytes;
    uint8_t* b = data + (blockRows - 1 - k) * rowBytes;
    memcpy(tmp.data(), a, rowBytes);
    memcpy(a, b, rowBytes);
    memcpy(b, tmp.data(), rowBytes);
  }
  for (size_t k = 0; k < blockRows; k++)
    for (size_t b = 0; b < across; b++)
      flipBlockRows(data + k * rowBytes + b * blockBytes, kind, 4);
  return true;
}

// The caller must see to it that data holds rowBytes x rows bytes for each slice. Slices keep
// their order, and a count of 0 is taken as one.
void ddsFlipRows(uint8_t* data, size_t rowBytes, uint32_t rows, uint32_t slices)
{
  if (!data || rowBytes == 0 || rows < 2)
    return;
  std::vector<uint8_t> tmp(rowBytes);
  for (uint32_t s = 0; s < (slices ? slices : 1); s++) {
    uint8_t* base = data + size_t(s) * rowBytes * rows;
    for (uint32_t y = 0; y < rows / 2; y++) {
      uint8_t* a = base + size_t(y) * rowBytes;
      uint8_t* b = base + size_t(rows - 1 - y) * rowBytes;
      memcpy(tmp.data(), a, rowBytes);
      memcpy(a, b, rowBytes);
      memcpy(b, tmp.data(), rowBytes);
    }
  }
}
