// The texture library's images and its DDS reader.
#include "ogl/image.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ogl/ddsformat.h"
#include "ogl/texfile.h"

namespace ogl {

namespace {

bool isDXT1(unsigned f) { return f == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || f == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; }
bool isDXT35(unsigned f) { return f == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT || f == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; }

// The 0 for other formats doubles as the "not block compressed" answer in flipSurface and
// readDDSImageBytes.
int dxtKindOf(unsigned f)
{
  if (isDXT1(f)) return 1;
  if (f == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) return 3;
  if (f == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) return 5;
  return 0;
}

// Clearing the lowest set bit leaves 0 when just one bit was set: 64 & 63 is 0, but 6 & 5 is 4.
// The x > 0 test keeps 0 itself from passing.
bool powerOfTwo(int x) { return x > 0 && (x & (x - 1)) == 0; }

// The most pixel bytes an image read from a file may hold (offsets are 32-bit, GL sizes int).
constexpr uint64_t kMaxImageBytes = 0x7FFFFFFF;

// One row of the uncompressed RGB table: bits, masks r g b a -> internal, pixel format, type.
struct RGBROW {
  uint32_t bits, r, g, b, a;
  unsigned internal, format, type;
};

// describe() needs the bit count and all four masks to match a row exactly. Rows with a 0 among
// their GL values are layouts it recognises but still refuses.
const RGBROW kRGBRows[] = {
    {8, 0xE0, 0x1C, 0x3, 0, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE_3_3_2},
    {16, 0xF800, 0x7E0, 0x1F, 0, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, GL_RGBA, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {16, 0x7C00, 0x3E0, 0x1F, 0, GL_RGB, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {16, 0xF00, 0xF0, 0xF, 0xF000, GL_RGBA, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
    {16, 0xF00, 0xF0, 0xF, 0, GL_RGB, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
    {16, 0xE0, 0x1C, 0x3, 0xFF00, 0, 0, 0},
    {24, 0xFF0000, 0xFF00, 0xFF, 0, GL_RGB, GL_BGR, GL_UNSIGNED_BYTE},
    {24, 0xFF, 0xFF00, 0xFF0000, 0, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, GL_RGB, GL_BGRA, GL_UNSIGNED_BYTE},
    {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    {32, 0xFF, 0xFF00, 0xFF0000, 0, GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE},
    {32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, GL_RGBA, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {32, 0xFFFF, 0xFFFF0000, 0, 0, GL_RGBA, 0, GL_UNSIGNED_SHORT},
};

// The GL description of a DDS pixel format; false when refused.
bool describe(const DDSHEADER& h, unsigned* internal, unsigned* format, unsigned* type)
{
  *type = GL_UNSIGNED_BYTE;
  uint32_t f = h.pfFlags;
  // Tested before the other flags, so a bump-map format is refused even when its RGB or luminance
  // flag is set too.
  if (f & (DDS_PF_BUMPDUDV | DDS_PF_BUMPLUMINANCE))
    return false;
  if (f & DDS_PF_RGB) {
    for (const RGBROW& row : kRGBRows) {
      if (row.bits == h.bitCount && row.r == h.redMask && row.g == h.greenMask &&
          row.b == h.blueMask && row.a == h.alphaMask) {
        if (!row.internal || !row.format || !row.type)
          return false;
        *internal = row.internal;
        *format = row.format;
        *type = row.type;
        return true;
      }
    }
    return false;
  }
  if (f & DDS_PF_LUMINANCE) {
    if (f & DDS_PF_ALPHAPIXELS) {
      // Both values share one byte here, so the pixel format is GL_LUMINANCE4_ALPHA4, which
      // pixelSizeInBits counts as 8 bits; GL_LUMINANCE_ALPHA with bytes would count as 16.
      if (h.bitCount == 8) {
        *internal = GL_LUMINANCE_ALPHA;
        *format = GL_LUMINANCE4_ALPHA4;
      } else {
        *internal = *format = GL_LUMINANCE_ALPHA;
        *type = h.bitCount == 32 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
      }
    } else {
      *internal = *format = GL_LUMINANCE;
      *type = h.bitCount == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
    }
    return true;
  }
  if (f & DDS_PF_ALPHA) {
    *internal = *format = GL_ALPHA;
    return true;
  }
  if (f & DDS_PF_FOURCC) {
    // These codes are plain numbers, not four characters. With GL_RED a pixel holds one component,
    // so code 114 takes 4 bytes per pixel and code 116 takes 16.
    switch (h.fourCC) {
      case 36:
      case 110: *internal = *format = GL_RGBA; *type = GL_UNSIGNED_SHORT; return true;
      case 111: *internal = GL_RGB; *format = GL_RED; *type = GL_HALF_FLOAT; return true;
      case 113: *internal = *format = GL_RGBA; *type = GL_HALF_FLOAT; return true;
      case 114: *internal = GL_RGB; *format = GL_RED; *type = GL_FLOAT; return true;
      case 116: *internal = *format = GL_RGBA; *type = GL_FLOAT; return true;
      default: break;
    }
    // DXT data gets the same internal and pixel format, since dxtKindOf and the size functions
    // look at the pixel format. readDDSImageBytes may still turn the RGB variant into the RGBA
    // one.
    if (h.fourCC == ddsFourCC("DXT1")) {
      *internal = *format = (f & DDS_PF_ALPHAPIXELS) ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                                                    : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
      return true;
    }
    if (h.fourCC == ddsFourCC("DXT3")) {
      *internal = *format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
      return true;
    }
    if (h.fourCC == ddsFourCC("DXT5")) {
      *internal = *format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
      return true;
    }
  }
  return false;
}

// Flips one flat surface (one level, `slices` slices) of the image's format in place.
void flipSurface(unsigned char* p, size_t available, int s, int t, int slices, unsigned format,
                 unsigned type, int packing)
{
  int kind = dxtKindOf(format);
  if (kind) {
    // Compressed surfaces leave through this branch either way; one with an edge that is not a
    // power of two, such as 100, keeps its row order.
    if (powerOfTwo(s) && powerOfTwo(t))
      ddsFlipDXT(p, available, kind, uint32_t(s), uint32_t(t));
    return;
  }
  size_t row = Image::rowSizeInBytes(s, format, type, packing);
  // Rows are swapped only when the whole surface lies within the bytes left, so a level offset
  // near the end of the buffer cannot cause writes beyond it.
  if (row * size_t(t) * size_t(slices) <= available)
    ddsFlipRows(p, row, uint32_t(t), uint32_t(slices));
}

}  // namespace

Image::~Image() { deallocate(); }

// Frees the pixels in the way allocationMode_ names; with NO_DELETE the pointer is just dropped.
// Clearing data_ makes a second call do nothing.
void Image::deallocate()
{
  if (!data_) return;
  if (allocationMode_ == USE_NEW_DELETE) delete[] data_;
  else if (allocationMode_ == USE_MALLOC_FREE) free(data_);
  data_ = nullptr;
}

void Image::set(int s, int t, int r, unsigned internalFormat, unsigned pixelFormat, unsigned type,
                unsigned char* data, int allocationMode, int packing)
{
  // The offsets belong to the old layout, so setMipmapOffsets has to be called after set(), not
  // before it.
  mipmaps_.clear();
  // The old buffer must go before allocationMode_ is overwritten, since that field tells how to
  // free it. Passing the present pointer keeps the buffer and changes just its description.
  if (data != data_)
    deallocate();
  s_ = s;
  t_ = t;
  r_ = r;
  internalFormat_ = internalFormat;
  pixelFormat_ = pixelFormat;
  dataType_ = type;
  data_ = data;
  allocationMode_ = allocationMode;
  packing_ = packing;
  ++modifiedCount_;
}

unsigned Image::getMipmapOffset(unsigned level) const
{
  // Level 1 is entry 0. Testing for level 0 first keeps level - 1 from wrapping around.
  if (level == 0 || level - 1 >= mipmaps_.size())
    return 0;
  return mipmaps_[level - 1];
}

unsigned char* Image::data(int column, int row, int slice)
{
  if (!data_)
    return nullptr;
  size_t rowBytes = getRowSizeInBytes();
  // The indices are not checked against the image size. Multiplying by the bits before dividing by
  // 8 finds the byte that holds a 4-bit pixel: column 3 gives byte 1.
  return data_ + size_t(slice) * rowBytes * size_t(t_) + size_t(row) * rowBytes +
         size_t(column) * pixelSizeInBits(pixelFormat_, dataType_) / 8;
}

unsigned Image::componentCount(unsigned f)
{
  switch (f) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return 3;
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return 4;
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_INTENSITY: return 1;
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE4_ALPHA4: return 2;
    case GL_RGB:
    case GL_BGR: return 3;
    case GL_RGBA:
    case GL_BGRA: return 4;
    // An unknown format counts no components, so its rows come out as 0 bytes.
    default: return 0;
  }
}

bool Image::isCompressed(unsigned f)
{
  return isDXT1(f) || isDXT35(f) || (f >= GL_COMPRESSED_ALPHA && f <= GL_COMPRESSED_INTENSITY) ||
         f == GL_COMPRESSED_RGB || f == GL_COMPRESSED_RGBA;
}

unsigned Image::pixelSizeInBits(unsigned f, unsigned type)
{
  if (isDXT1(f)) return 4;
  if (isDXT35(f)) return 8;
  if (isCompressed(f)) return 0;
  switch (f) {
    case GL_LUMINANCE4: return 4;
    case GL_LUMINANCE8: case GL_ALPHA8: case GL_INTENSITY8: case GL_LUMINANCE4_ALPHA4: return 8;
    case GL_LUMINANCE16: case GL_ALPHA16: case GL_LUMINANCE8_ALPHA8: return 16;
    case GL_RGB8: return 24;
    case GL_RGBA8: return 32;
    default: break;
  }
  // A packed type holds the whole pixel, so it must be handled before components are multiplied
  // in: GL_BGRA with 1_5_5_5_REV is 16 bits, but with GL_UNSIGNED_SHORT it is 4 x 16 = 64.
  switch (type) {
    case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV: return 8;
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: return 16;
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV: return 32;
    default: break;
  }
  unsigned bits;
  switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: bits = 8; break;
    case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_HALF_FLOAT: bits = 16; break;
    case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: bits = 32; break;
    default: bits = 0; break;
  }
  return componentCount(f) * bits;
}

unsigned Image::rowSizeInBytes(int width, unsigned f, unsigned type, int packing)
{
  if (packing < 1) packing = 1;
  // Rounds up to a multiple of packing. Five 24-bit pixels at packing 4 are 120 bits; with a
  // 32-bit unit that is (120 + 31) / 32 = 4 units, or 16 bytes.
  uint64_t bits = uint64_t(width < 0 ? 0 : width) * pixelSizeInBits(f, type);
  uint64_t unit = 8 * uint64_t(packing);
  return unsigned(uint64_t(packing) * ((bits + unit - 1) / unit));
}

int Image::nearestPowerOfTwo(int x, float bias)
{
  if (x <= 0) return 1;
  if (powerOfTwo(x)) return x;
  // Rounds in the exponent: with bias 0.5, 100 gives floor(6.64 + 0.5) = 7 and so 128, while 90
  // gives floor(6.49 + 0.5) = 6 and so 64.
  float p = floorf(log2f(float(x)) + bias);
  return 1 << int(p);
}

int Image::levelCount(int s, int t, int r)
{
  int m = s > t ? s : t;
  if (r > m) m = r;
  if (m < 1) return 1;
  // Level 0 plus the halvings of the largest edge down to 1: 640 gives floor(9.32) + 1 = 10.
  return int(floor(log2(double(m)))) + 1;
}

uint64_t Image::levelSizeInBytes(int s, int t, int r) const
{
  // DXT levels are whole 4 x 4 blocks, so edges that are not multiples of 4 round up.
  uint64_t depth = uint64_t(r > 0 ? r : 1);
  if (isDXT1(pixelFormat_) || isDXT35(pixelFormat_)) {
    uint64_t across = s > 0 ? (uint64_t(s) + 3) / 4 : 1, down = t > 0 ? (uint64_t(t) + 3) / 4 : 1;
    // A 10 x 6 DXT1 level has 3 x 2 blocks of 8 bytes, 48 in all. A 0 edge counts as one block,
    // whereas an uncompressed level of height or depth 0 has size 0.
    return (across ? across : 1) * (down ? down : 1) * depth * (isDXT1(pixelFormat_) ? 8u : 16u);
  }
  return uint64_t(rowSizeInBytes(s, pixelFormat_, dataType_, packing_)) * uint64_t(t > 0 ? t : 0) *
         uint64_t(r > 0 ? r : 0);
}

uint64_t Image::totalSizeInBytes() const
{
  if (mipmaps_.empty())
    return levelSizeInBytes(s_, t_, r_);
  int s = s_, t = t_, r = r_;
  uint64_t largest = 0;
  // The data ends at the largest offset plus the last level's size, so the edges are halved once
  // per offset, which needs one offset per stored level. An 8 x 8 DXT1 image with offsets 32, 40
  // and 48 ends in a 1 x 1 level of one 8-byte block, 56 bytes in total.
  for (unsigned off : mipmaps_) {
    if (off > largest) largest = off;
    s = s > 1 ? s / 2 : 1;
    t = t > 1 ? t / 2 : 1;
    r = r > 1 ? r / 2 : 1;
  }
  return largest + levelSizeInBytes(s, t, r);
}

void Image::flipRows()
{
  if (!data_)
    return;
  // A volume with stored levels is left as it is, and its modified count does not change.
  if (!mipmaps_.empty() && r_ > 1)
    return;
  size_t total = totalSizeInBytes();
  if (mipmaps_.empty()) {
    flipSurface(data_, total, s_, t_, r_, pixelFormat_, dataType_, packing_);
  } else {
    flipSurface(data_, total, s_, t_, 1, pixelFormat_, dataType_, packing_);
    int s = s_, t = t_;
    for (unsigned off : mipmaps_) {
      // Offset 0 is where level 0 starts, so a 0 here cannot be a further level and ends the walk.
      if (off == 0) break;
      s = s > 1 ? s / 2 : 1;
      t = t > 1 ? t / 2 : 1;
      if (off < total)
        flipSurface(data_ + off, total - off, s, t, 1, pixelFormat_, dataType_, packing_);
    }
  }
  dirty();
}

Image* readDDSImageBytes(const unsigned char* bytes, size_t size, const char* path)
{
  DDSHEADER h;
  if (!ddsParseHeader(bytes, size, &h))
    return nullptr;
  if (h.size != DDS_HEADER_SIZE && h.pfSize != 32)
    return nullptr;
  // The depth as the file gives it (unsigned: a huge value must not turn negative).
  const uint32_t fileDepth = (h.depth != 0 && (h.flags & DDS_FLAG_DEPTH)) ? h.depth : 1;
  unsigned internal = 0, format = 0, type = 0;
  if (!describe(h, &internal, &format, &type))
    return nullptr;
  if (h.width == 0 || h.height == 0 || h.width > 65536 || h.height > 65536 || fileDepth > 65536) {
    fprintf(stderr, "dds: %s has an unusable size %ux%ux%u\n", path, h.width, h.height, fileDepth);
    return nullptr;
  }
  const int depth = int(fileDepth);
  int s = int(h.width), t = int(h.height);
  bool dxt = dxtKindOf(format) != 0;
  int dxtBlock = isDXT1(format) ? 8 : 16;
  // Size of one level: uncompressed rows of packing 1, or 4 x 4 blocks (a 0 edge counts as 4),
  // times the level's depth (a volume's levels halve in depth too).
  auto levelSize = [&](int w, int hgt, int d) -> uint64_t {
    uint64_t slices = uint64_t(d > 1 ? d : 1);
    if (dxt) {
      // The loop below shifts edges down to 0, so a 0 edge has to count as one block here and as
      // one texel in the uncompressed case.
      uint64_t bw = w == 0 ? 1 : (uint64_t(w) + 3) / 4, bh = hgt == 0 ? 1 : (uint64_t(hgt) + 3) / 4;
      return uint64_t(dxtBlock) * bw * bh * slices;
    }
    return uint64_t(Image::rowSizeInBytes(w > 1 ? w : 1, format, type, 1)) * uint64_t(hgt > 1 ? hgt : 1) *
           slices;
  };
  Image::MipmapDataType offsets;
  if (h.mipMapCount > 1) {
    // The larger edge limits how many levels can follow level 0: 256 x 64 allows 8. A header that
    // claims more is cut to that number.
    double l = std::max(log2(double(s)), log2(double(t)));
    size_t n = l > 0 ? size_t(floor(l)) : 0;
    offsets.assign(n, 0);
    int w = s, hgt = t, d = depth;
    uint64_t sum = 0;
    size_t used = 0;
    for (uint32_t i = 1; i < h.mipMapCount && (w || hgt) && i - 1 < n; i++) {
      // Adding the size before halving the edges gives the start of the next level. A 16 x 16 DXT1
      // file with five levels gets the offsets 128, 160, 168 and 176.
      sum += levelSize(w, hgt, d);
      if (sum > kMaxImageBytes) {
        fprintf(stderr, "dds: %s is too large (%ux%u with levels)\n", path, h.width, h.height);
        return nullptr;
      }
      offsets[i - 1] = unsigned(sum);
      used = i;
      w >>= 1;
      hgt >>= 1;
      d = d > 1 ? d / 2 : 1;
    }
    // Drops entries the loop did not reach; totalSizeInBytes would take them for stored levels.
    offsets.resize(used);
  }
  Image* image = new Image;
  // Set without pixels first, so that totalSizeInBytes can tell how many bytes the file must hold
  // before a buffer is allocated.
  image->set(s, t, depth, internal, format, type, nullptr, Image::USE_NEW_DELETE, 1);
  image->setMipmapOffsets(offsets);
  uint64_t total = image->totalSizeInBytes();
  if (total == 0 || total > kMaxImageBytes || total > size - DDS_FILE_HEADER_SIZE) {
    fprintf(stderr, "dds: %s is truncated or empty (%llu bytes of pixels needed, %zu present)\n",
            path, (unsigned long long)total, size - DDS_FILE_HEADER_SIZE);
    // No reference has been taken yet, so the image is deleted directly rather than through
    // unref().
    delete image;
    return nullptr;
  }
  unsigned char* data = new unsigned char[size_t(total)];
  memcpy(data, bytes + DDS_FILE_HEADER_SIZE, size_t(total));
  // DXT1 without the alpha flag uses one-bit alpha when any block of level 0 says so.
  if (format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT) {
    size_t blocks = size_t(std::min<uint64_t>(levelSize(s, t, depth), total)) / 8;
    for (size_t b = 0; b < blocks; b++) {
      const unsigned char* p = data + b * 8;
      unsigned c0 = p[0] | p[1] << 8, c1 = p[2] | p[3] << 8;
      // A first colour not above the second selects the DXT1 mode with a transparent entry, so one
      // such block settles it. Both DXT1 variants use 8-byte blocks, so the offsets and the total
      // stay valid.
      if (c0 <= c1) {
        internal = format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        break;
      }
    }
  }
  image->set(s, t, depth, internal, format, type, data, Image::USE_NEW_DELETE, 1);
  // The second set() has cleared the offsets, so they are stored again.
  image->setMipmapOffsets(offsets);
  image->setFileName(path ? path : "");
  return image;
}

Image* readDDSImage(const char* path)
{
  std::vector<uint8_t> bytes;
  if (!path || !oglReadWholeFile(path, &bytes))
    return nullptr;
  return readDDSImageBytes(bytes.data(), bytes.size(), path);
}

}  // namespace ogl
