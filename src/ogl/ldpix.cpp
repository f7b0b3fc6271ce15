// The texture loader: names to TEXTURE handles through DDS, BMP and PCX files with their alpha,
// reduced, mip-level and normal-map companions, and the pixel conversions behind it.
#include "ogl/ldpix.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/display.h"
#include "app/core/file.h"
#include "ogl/dds.h"
#include "ogl/texfile.h"

namespace {

// Nonzero asks ldpixLoadTextureFile to load textures at half size. It is shared by all loads, and
// a load can clear it.
int gReduction = 0;

#define LDPIX_NAME_MAX 255  // characters of a name the loader accepts

typedef int (*LOADER)(const char* file, uint32_t colour, int loaderFlags);

// The extension table, searched in order.
struct EXTENSION {
  // Three characters and the terminator.
  char ext[4];
  int32_t reserved;
  LOADER loader;
};
// The order is a priority: when both a .dds and a .bmp exist for a name, the .dds is taken. The
// row with a null loader ends the search.
const EXTENSION kExtensions[] = {
    {"dds", 0, ddsLoadTexture2D},
    {"bmp", 0, ldpixLoadBMP},
    {"pcx", 0, ldpixLoadPCX},
    {"", 0, nullptr},
};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Assembled byte by byte, so the pointer needs no alignment and the machine's byte order does not
// matter.
uint32_t bmpWord(const uint8_t* p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// At least 1, so the size comparisons in ldpixLoadTextureFile still have a lower bound when the
// setting is 0 or negative.
int smallestMip() { return engConfig.minMipSize > 0 ? engConfig.minMipSize : 1; }

// The name without its extension ("x/y.bmp" -> "x/y").
std::string stem(const std::string& file)
{
  size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

// The alpha companion of a name without extension, or "" when it does not exist.
std::string alphaCompanion(const std::string& stemName)
{
  std::string alpha = stemName + "_alpha.bmp";
  return fileExists(alpha.c_str()) ? alpha : std::string();
}

// Keeps the low 24 bits, which carry the colour, and replaces the top byte: 0x12345678 becomes
// 0x08345678.
uint32_t withAlphaCompanion(uint32_t colour) { return (colour & 0xFFFFFFu) | 0x08000000u; }

}  // namespace

// Checks the header, palette and pixel sizes against the bytes present before reading pixels. Rows
// stay in the order the file stores them. On failure *out is left empty, because it is reset first
// and filled after the last check.
bool ldpixDecodeBMP(const uint8_t* bytes, size_t size, bool alpha, LDPIXIMAGE* out, const char* file)
{
  *out = LDPIXIMAGE();
  if (!bytes || size < 14 || bytes[0] != 'B' || bytes[1] != 'M') {
    fprintf(stderr, "ldpix: %s is not a BMP file\n", file);
    return false;
  }
  const uint8_t* b = bytes + 14;
  size_t rest = size - 14;
  if (rest < 40) {
    fprintf(stderr, "ldpix: %s: BMP header is short\n", file);
    return false;
  }
  uint32_t headerSize = bmpWord(b);
  int32_t width = int32_t(bmpWord(b + 4)), height = int32_t(bmpWord(b + 8));
  // Planes times bits per plane: two 16-bit fields, whose product needs more than an int.
  uint32_t bits = uint32_t(le16(b + 12)) * uint32_t(le16(b + 14));
  uint64_t imageSize = bmpWord(b + 20);
  uint32_t coloursUsed = bmpWord(b + 32);
  // Bounding headerSize by rest keeps the later rest - start from wrapping. Requiring a positive
  // height also refuses BMPs stored top row first, which have a negative one.
  if (headerSize < 40 || headerSize > rest || width <= 0 || height <= 0 || width > 65536 ||
      height > 65536) {
    fprintf(stderr, "ldpix: %s: BMP header is unusable (%dx%d)\n", file, width, height);
    return false;
  }
  if (bits != 8 && bits != 24) {
    fprintf(stderr, "ldpix: %s: BMP depth %u is not 8 or 24 bits\n", file, unsigned(bits));
    return false;
  }
  if (alpha && bits != 8) {
    fprintf(stderr, "ldpix: %s: alpha image is not an 8-bit BMP\n", file);
    return false;
  }
  size_t rowBytes = bits == 8 ? size_t(width) : size_t(width) * 3;
  // Sizes in 64 bits: a 65536 x 65536 picture's bytes do not fit in 32.
  if (imageSize == 0)
    imageSize = uint64_t((rowBytes + 3) & ~size_t(3)) * uint64_t(height);
  // The row stride comes from the image size, not the width, so wider padding is accepted. A
  // 24-bit picture 5 wide and 10 high with no stated size has 15-byte rows padded to 16, so 160 /
  // 10 = 16.
  uint64_t pitch = imageSize / uint64_t(height);
  size_t start = headerSize;
  size_t paletteCount = 0;
  if (bits == 8) {
    // A count of 0 in the header means the full 256 colours.
    paletteCount = coloursUsed ? coloursUsed : 256;
    if (paletteCount > 256 || paletteCount * 4 > rest - start) {
      fprintf(stderr, "ldpix: %s: BMP palette of %zu colours does not fit\n", file, paletteCount);
      return false;
    }
    start += paletteCount * 4;
  }
  // The stride limit of INT32_MAX / 3 exists because an 8-bit row is expanded to three bytes per
  // pixel below and its new stride must fit an int. It also keeps the 64-bit product from
  // overflowing.
  if (pitch < rowBytes || pitch > uint64_t(INT32_MAX / 3) || pitch * uint64_t(height) > rest - start) {
    fprintf(stderr, "ldpix: %s: BMP pixels are truncated\n", file);
    return false;
  }
  out->width = width;
  out->height = height;
  out->bits = int(bits);
  const uint8_t* src = b + start;
  if (bits == 24) {
    // 24-bit rows are copied with their padding, so callers must step by pitch, not by width * 3.
    out->pitch = int(pitch);
    out->pixels.assign(src, src + pitch * size_t(height));
    return true;
  }
  const uint8_t* palette = b + headerSize;
  // Padding bytes are converted along with the pixels, so the stride triples as a whole: an 8-bit
  // picture 6 wide has a stride of 8 in the file and 24 here. Alpha images stay at one byte per
  // pixel.
  out->pitch = int(alpha ? pitch : pitch * 3);
  out->pixels.assign(size_t(out->pitch) * size_t(height), 0);
  for (size_t i = 0; i < pitch * size_t(height); i++) {
    size_t index = src[i];
    if (index >= paletteCount)
      continue;  // outside the palette: black
    const uint8_t* entry = palette + index * 4;
    // Palette entries are stored blue, green, red and a spare byte. An alpha image takes its value
    // from the red byte, which for a grey palette equals the other two.
    if (alpha)
      out->pixels[i] = entry[2];
    else
      memcpy(&out->pixels[i * 3], entry, 3);
  }
  return true;
}

namespace {

// Reads a BMP file (ldpixDecodeBMP on its bytes).
bool readBMP(const char* file, bool alpha, LDPIXIMAGE* out)
{
  std::vector<uint8_t> bytes;
  return oglReadWholeFile(file, &bytes) && ldpixDecodeBMP(bytes.data(), bytes.size(), alpha, out, file);
}


// Reads one pixel of a surface (8 to 32 bits) as a little-endian word.
uint32_t readPixel(const uint8_t* p, int bytes)
{
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++)
    v |= uint32_t(p[i]) << (8 * i);
  return v;
}

// Writes the low bytes of v, lowest first, the counterpart of readPixel. Bits above the pixel size
// are dropped.
void writePixel(uint8_t* p, int bytes, uint32_t v)
{
  for (int i = 0; i < bytes; i++)
    p[i] = uint8_t(v >> (8 * i));
}

// Rounds up to whole bytes, so a 15-bit surface uses 2 bytes per pixel.
int surfaceBytes(const piSURFACEDESC* s) { return (s->bitsPerPixel + 7) / 8; }

// Packs source bytes into one colour mask's bits (the mask's width and place found once).
struct Packer {
  int bits, shift;
  explicit Packer(uint32_t mask) : bits(piMaskBits(mask)), shift(piMaskShift(mask)) {}
  uint32_t operator()(uint32_t v) const
  {
    // A surface without this channel has a mask of no bits and adds nothing to the pixel.
    if (!bits)
      return 0;
    // Keeps the top bits of a byte: for a 6-bit field at bit 5, 200 becomes 200 >> 2 = 50, then 50
    // << 5 = 0x640. Fields of 8 bits or more take the byte unshortened.
    return (bits >= 8 ? v : v >> (8 - bits)) << shift;
  }
};

// Creates a texture from 3-byte pixels; the handle or -1.
int textureFromPixels(const uint8_t* pixels, int pitch, int width, int height, uint32_t colour,
                      int loaderFlags)
{
  int t = piCreateRawTexture(-1, 0, width, height, sysGetColorDepth(), LDPIX_ALPHA(colour),
                             loaderFlags);
  if (t < 0)
    return -1;
  piSURFACEDESC s;
  if (!piLockTextureMemorySurface(t, 0, &s)) {
    // The texture already exists at this point, so it has to be released or its handle would be
    // lost.
    piReleaseTexture(t);
    return -1;
  }
  ldpixCopyBitsToSurface(pixels, pitch, width, height, &s, LDPIX_KEY(colour));
  piUnlockTextureMemorySurface(t, 0);
  return t;
}

// Merges a file's alpha companion when there is one; false when it exists and fails.
bool mergeCompanion(const std::string& companion, int texture)
{
  // An empty name means there is no companion, which counts as success.
  return companion.empty() || ldpixLoadAlphaBMP(companion.c_str(), texture, 0);
}

// Negative handles are skipped, so the result of a failed loader can be passed in without a check.
void releaseAll(int a, int b = -1)
{
  if (a >= 0) piReleaseTexture(a);
  if (b >= 0) piReleaseTexture(b);
}

}  // namespace

void ldpixSetTextureReduction(int on) { gReduction = on; }
int ldpixGetTextureReduction() { return gReduction; }

// Converts 3-byte pixels to the surface's own format. Pixels that match the key become 0, colour
// and alpha alike; the others get full alpha. Bad arguments copy nothing but still return 1.
int ldpixCopyBitsToSurface(const uint8_t* pixels, int pitch, int width, int height,
                           piSURFACEDESC* surface, uint32_t key)
{
  if (!pixels || !surface || !surface->pixels || width <= 0 || height <= 0)
    return 1;
  // A stride of 0 stands for rows without padding, as ldpixLoadPCX passes it.
  if (pitch == 0)
    pitch = width * 3;
  int bytes = surfaceBytes(surface);
  const Packer r(surface->redMask), g(surface->greenMask), b(surface->blueMask);
  // The key goes through the same packing as the pixels, so they are compared at the surface's
  // precision: in a 5-bit channel 0xF8 and 0xFF both become 31 and match. The key's low byte is
  // compared with a pixel's first byte.
  uint32_t packedKey = r(key & 0xFF) | g((key >> 8) & 0xFF) | b((key >> 16) & 0xFF);
  // Only the area common to picture and surface is copied; the rest of a larger surface is not
  // touched.
  int w = width < surface->width ? width : surface->width;
  int h = height < surface->height ? height : surface->height;
  auto* dst = static_cast<uint8_t*>(surface->pixels);
  for (int y = 0; y < h; y++) {
    const uint8_t* s = pixels + size_t(y) * size_t(pitch);
    uint8_t* d = dst + size_t(y) * size_t(surface->pitch);
    for (int x = 0; x < w; x++, s += 3, d += bytes) {
      uint32_t v = r(s[0]) | g(s[1]) | b(s[2]);
      writePixel(d, bytes, v == packedKey ? 0 : v | surface->alphaMask);
    }
  }
  return 1;
}

void ldpixScaleSurface(int bitsPerPixel, int srcWidth, int srcHeight, int srcPitch,
                       const uint8_t* src, int dstWidth, int dstHeight, int dstPitch, uint8_t* dst)
{
  if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
    return;
  int bytes = (bitsPerPixel + 7) / 8;
  // Steps through the source in 16.16 fixed point, starting half a step in so that samples fall
  // mid-cell. From 256 to 128 the step is 2.0 and the start 1.0, giving columns 1, 3, 5 and so on.
  // The 64-bit shift keeps widths of 32768 and more from overflowing.
  uint32_t sx = uint32_t((int64_t(srcWidth) << 16) / dstWidth);
  uint32_t sy = uint32_t((int64_t(srcHeight) << 16) / dstHeight);
  uint32_t fy = sy / 2;
  for (int y = 0; y < dstHeight; y++, fy += sy) {
    int row = int(fy >> 16);
    if (row >= srcHeight)
      break;
    uint32_t fx = sx / 2;
    for (int x = 0; x < dstWidth; x++, fx += sx) {
      int col = int(fx >> 16);
      if (col >= srcWidth)
        break;
      uint8_t* d = dst + size_t(y) * size_t(dstPitch) + size_t(x) * size_t(bytes);
      const uint8_t* s = src + size_t(row) * size_t(srcPitch) + size_t(col) * size_t(bytes);
      // 16-bit surfaces are averaged; at other depths the sampled pixel is copied unchanged.
      if (bitsPerPixel == 16) {
        // Average the 2 x 2 block holding the sample (neighbours chosen by parity).
        int row2 = (row & 1) ? row - 1 : (row + 1 < srcHeight ? row + 1 : row);
        int col2 = (col & 1) ? col - 1 : (col + 1 < srcWidth ? col + 1 : col);
        const uint16_t masks[3] = {0xF800, 0x07E0, 0x001F};
        uint32_t p[4] = {readPixel(s, 2),
                         readPixel(src + size_t(row) * size_t(srcPitch) + size_t(col2) * 2, 2),
                         readPixel(src + size_t(row2) * size_t(srcPitch) + size_t(col) * 2, 2),
                         readPixel(src + size_t(row2) * size_t(srcPitch) + size_t(col2) * 2, 2)};
        uint32_t out = 0;
        // Each field is summed separately in 32 bits, as four times 0xF800 no longer fits in 16.
        // The final mask removes the fraction bits that the shift pushes into the field below:
        // blues 3, 2, 2 and 2 give 9 >> 2 = 2.
        for (uint16_t m : masks)
          out |= (((p[0] & m) + (p[1] & m) + (p[2] & m) + (p[3] & m)) >> 2) & m;
        writePixel(d, 2, out);
      } else {
        memcpy(d, s, size_t(bytes));
      }
    }
  }
}

// Copies between surfaces of equal size and depth without converting, and returns 0 for a
// mismatch. It goes row by row because the two strides may differ.
int ldpixCopySurface(const piSURFACEDESC* src, piSURFACEDESC* dst)
{
  if (!src || !dst || src->bitsPerPixel != dst->bitsPerPixel || src->width != dst->width ||
      src->height != dst->height || !src->pixels || !dst->pixels)
    return 0;
  size_t row = size_t(src->width) * size_t(surfaceBytes(src));
  for (int y = 0; y < src->height; y++)
    memcpy(static_cast<uint8_t*>(dst->pixels) + size_t(y) * size_t(dst->pitch),
           static_cast<const uint8_t*>(src->pixels) + size_t(y) * size_t(src->pitch), row);
  return 1;
}

// Adds PI_TEX_KEEPPIXELS to whatever flags the caller gave, then marks the new texture's record as
// coming from a BMP. The pixels are decoded before a texture is created, so a bad file leaves
// nothing to release.
int ldpixLoadBMP(const char* file, uint32_t colour, int loaderFlags)
{
  LDPIXIMAGE bmp;
  if (!file || !readBMP(file, false, &bmp))
    return -1;
  int t = textureFromPixels(bmp.pixels.data(), bmp.pitch, bmp.width, bmp.height, colour,
                            loaderFlags | PI_TEX_KEEPPIXELS);
  if (t >= 0)
    piGetTextureRecord(t)->kind = PI_TEXKIND_BMP;
  return t;
}

int ldpixLoadAlphaBMP(const char* file, int texture, int level)
{
  LDPIXIMAGE bmp;
  if (!file || !readBMP(file, true, &bmp))
    return 0;
  piSURFACEDESC s;
  if (!piLockTextureMemorySurface(texture, level, &s))
    return 0;
  // A smaller alpha image is accepted: it covers the first rows and columns, and the remaining
  // pixels keep the alpha they had. A larger one would write past the surface.
  if (bmp.width > s.width || bmp.height > s.height) {
    fprintf(stderr, "ldpix: alpha image %s (%dx%d) is larger than its texture (%dx%d)\n", file,
            bmp.width, bmp.height, s.width, s.height);
    piUnlockTextureMemorySurface(texture, level);
    return 0;
  }
  int bytes = surfaceBytes(&s);
  int bits = piMaskBits(s.alphaMask), shift = piMaskShift(s.alphaMask);
  for (int y = 0; y < bmp.height; y++) {
    const uint8_t* a = bmp.pixels.data() + size_t(y) * size_t(bmp.pitch);
    uint8_t* d = static_cast<uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch);
    for (int x = 0; x < bmp.width; x++, d += bytes) {
      // A surface without alpha bits is left unchanged, and the call still succeeds.
      if (!bits)
        continue;
      // Keeps the top bits of the alpha byte: with a 4-bit mask of 0xF000, 200 becomes 200 >> 4 =
      // 12, stored as 0xC000.
      uint32_t alpha = (uint32_t(a[x]) >> (8 - (bits > 8 ? 8 : bits))) << shift;
      // The old pixel is read back so that its colour bits survive; just the alpha field is
      // replaced.
      writePixel(d, bytes, (readPixel(d, bytes) & ~s.alphaMask) | (alpha & s.alphaMask));
    }
  }
  piUnlockTextureMemorySurface(texture, level);
  return 1;
}

bool ldpixDecodePCX(const uint8_t* bytes, size_t size, LDPIXIMAGE* out, const char* file)
{
  *out = LDPIXIMAGE();
  // The header takes 128 bytes. Byte 3 is the bits per pixel of a plane and byte 65 the number of
  // planes, so 8 x 3 gives the 24 asked for.
  if (!bytes || size < 128 || bytes[1] != 5 || int(int8_t(bytes[3])) * int(bytes[65]) != 24) {
    fprintf(stderr, "ldpix: %s is not a version 5, 24-bit PCX file\n", file);
    return false;
  }
  // The corners are inclusive, hence the + 1: from 0 to 639 is 640 pixels.
  int width = int(int16_t(le16(&bytes[8]))) - int(int16_t(le16(&bytes[4]))) + 1;
  int height = int(int16_t(le16(&bytes[10]))) - int(int16_t(le16(&bytes[6]))) + 1;
  if (width <= 0 || height <= 0) {
    fprintf(stderr, "ldpix: %s: PCX size %dx%d is unusable\n", file, width, height);
    return false;
  }
  // Plane lines of odd width carry a pad byte.
  int line = width + (width & 1);
  // One byte of data decodes to at most 63 (a run byte and its value give 63), so a picture the
  // data cannot hold is refused before its memory is taken.
  if (uint64_t(line) * 3 * uint64_t(height) > uint64_t(size - 128) * 63) {
    fprintf(stderr, "ldpix: %s: PCX data ends before the picture does (%dx%d)\n", file, width, height);
    return false;
  }
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
  size_t at = 128;
  int run = 0;
  uint8_t value = 0;
  // The next decoded byte; false when the data ends first (a run may span planes and lines).
  auto next = [&](uint8_t* v) {
    // A loop rather than a single test, because the byte 192 starts a run of length 0 that yields
    // nothing and has to be passed over.
    while (run == 0) {
      if (at >= size)
        return false;
      uint8_t c = bytes[at++];
      // Bytes from 192 up carry a run length in their low six bits: 197 followed by 32 yields the
      // value 32 five times. Smaller bytes stand for themselves.
      if (c >= 192) {
        if (at >= size)
          return false;
        run = c & 63;
        value = bytes[at++];
      } else {
        run = 1;
        value = c;
      }
    }
    run--;
    *v = value;
    return true;
  };
  for (int y = 0; y < height; y++) {
    // The file's first line goes into the last row, so the picture ends up bottom row first, the
    // usual order of BMP rows.
    uint8_t* row = &pixels[size_t(height - 1 - y) * size_t(width) * 3];
    for (int plane = 0; plane < 3; plane++) {
      for (int x = 0; x < line; x++) {
        uint8_t v;
        if (!next(&v)) {
          fprintf(stderr, "ldpix: %s: PCX data ends before the picture does (line %d)\n", file, y);
          return false;
        }
        // The pad byte has to be decoded to keep the stream in step but is not stored. Plane 0
        // lands in the third byte of a pixel and plane 2 in the first, the byte order BMP pixels
        // have.
        if (x < width)
          row[size_t(x) * 3 + size_t(2 - plane)] = v;
      }
    }
  }
  out->width = width;
  out->height = height;
  out->bits = 24;
  out->pitch = width * 3;
  out->pixels = std::move(pixels);
  return true;
}

int ldpixLoadPCX(const char* file, uint32_t colour, int loaderFlags)
{
  std::vector<uint8_t> bytes;
  LDPIXIMAGE pcx;
  if (!file || !oglReadWholeFile(file, &bytes) || !ldpixDecodePCX(bytes.data(), bytes.size(), &pcx, file))
    return -1;
  // The picture is decoded whole before a texture is made for it.
  int t = piCreateRawTexture(-1, 0, pcx.width, pcx.height, sysGetColorDepth(), LDPIX_ALPHA(colour), loaderFlags);
  if (t < 0)
    return -1;
  piGetTextureRecord(t)->kind = PI_TEXKIND_PCX;
  piSURFACEDESC s;
  if (!piLockTextureMemorySurface(t, 0, &s)) {
    piReleaseTexture(t);
    return -1;
  }
  ldpixCopyBitsToSurface(pcx.pixels.data(), 0, pcx.width, pcx.height, &s, LDPIX_KEY(colour));
  piUnlockTextureMemorySurface(t, 0);
  return t;
}

// Reuses a texture already loaded under the name, or else finds a file, loads it, merges its alpha
// companion, optionally halves it and fills in the mip levels. It returns a handle or -1, and the
// failure paths after loading release what this call created. Uploading the finished texture is
// left to the caller.
int ldpixLoadTextureFile(const char* name, uint32_t colour, int flags)
{
  if (!name)
    return -1;
  if (strlen(name) > LDPIX_NAME_MAX) {
    fprintf(stderr, "ldpix: texture name too long (%zu characters)\n", strlen(name));
    return -1;
  }
  // Names with these prefixes get no mip chain even when the caller asks for one. The comparison
  // uses the name as given and ignores case.
  bool mipmaps = !(strncasecmp(name, "ui\\", 3) == 0 || strncasecmp(name, "splashscreen", 12) == 0 ||
                   strncasecmp(name, "\\fonts\\", 7) == 0);
  int loaderFlags = ((flags & LDPIX_MIPMAPS) && mipmaps ? PI_TEX_MIPCHAIN : 0) |
                    ((flags & LDPIX_UNCOMPRESSED) ? PI_TEX_KEEPPIXELS : 0);
  std::string base = name;
  // Lower case and no extension make "Wall.BMP" and "wall" the same texture. The caller's
  // extension therefore does not decide which file is read; the table order does.
  for (char& c : base)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  base = stem(base);
  int found = piFindTexture(base.c_str());
  if (found >= 0 && piIsTextureValid(found, 0)) {
    // The caller receives a reference of its own, so a repeated load needs a release just as the
    // first one did.
    piAddRefTexture(found);
    return found;
  }
  const EXTENSION* row = kExtensions;
  std::string file;
  for (; row->loader; row++) {
    file = base + "." + row->ext;
    if (fileExists(file.c_str()))
      break;
  }
  if (!row->loader)
    return -1;
  std::string ext = row->ext;
  std::string companion = alphaCompanion(base);
  if (!companion.empty())
    colour = withAlphaCompanion(colour);
  // The DDS loader gets the caller's original flags, not loaderFlags, and its result is returned
  // directly. The naming, alpha merging, halving and level steps below apply to the other formats.
  if (row->loader == ddsLoadTexture2D)
    return ddsLoadTexture2D(file.c_str(), colour, flags);

  int t = row->loader(file.c_str(), colour, loaderFlags);
  if (!piIsTextureValid(t, 0)) {
    releaseAll(t);
    return -1;
  }
  // Stored without an extension, in the same form that the search at the top uses.
  piSetTextureName(t, base.c_str());
  int W = piGetTextureRecord(t)->width[0], H = piGetTextureRecord(t)->height[0];
  if (!companion.empty()) {
    if (!ldpixLoadAlphaBMP(companion.c_str(), t, 0)) {
      piReleaseTexture(t);
      return -1;
    }
    piGetTextureRecord(t)->alphaKind = 1;
  }
  int smallest = smallestMip();
  // This clears the shared setting, so later loads are not halved either until
  // ldpixSetTextureReduction is called again.
  if (W <= smallest || H <= smallest)
    gReduction = 0;

  bool reduced = false;
  bool hasAlpha = piGetTextureRecord(t)->alphaKind != 0;
  // With alpha, one edge above 256 is enough; without it, both edges must exceed 32. A 512 x 16
  // texture qualifies in the first case but not in the second.
  if (gReduction && (hasAlpha ? (W > 256 || H > 256) : (W > 32 && H > 32))) {
    reduced = true;
    if (W / 2 > smallest && H / 2 > smallest) {
      // A ready-made half-size picture, "wall_1.bmp" for "wall", is preferred over scaling the
      // full one.
      std::string half = base + "_1." + ext;
      int n;
      if (fileExists(half.c_str())) {
        std::string halfCompanion = alphaCompanion(stem(half));
        if (!halfCompanion.empty())
          colour = withAlphaCompanion(colour);
        n = row->loader(half.c_str(), colour, loaderFlags);
        if (!piIsTextureValid(n, 0)) {
          releaseAll(t, n);
          return -1;
        }
        if (!mergeCompanion(halfCompanion, n)) {
          releaseAll(t, n);
          return -1;
        }
      } else {
        n = piCreateRawTexture(-1, 0, W / 2, H / 2, sysGetColorDepth(), LDPIX_ALPHA(colour), loaderFlags);
        if (n < 0) {
          piReleaseTexture(t);
          return -1;
        }
        piSURFACEDESC from, to;
        if (piLockTextureMemorySurface(t, 0, &from) && piLockTextureMemorySurface(n, 0, &to))
          ldpixScaleSurface(from.bitsPerPixel, W, H, from.pitch, static_cast<uint8_t*>(from.pixels),
                            W / 2, H / 2, to.pitch, static_cast<uint8_t*>(to.pixels));
        piUnlockTextureMemorySurface(t, 0);
        piUnlockTextureMemorySurface(n, 0);
      }
      TEXTURE* old = piGetTextureRecord(t);
      TEXTURE* fresh = piGetTextureRecord(n);
      // The half-size texture takes the place of the full one, so its name and alpha kind must be
      // carried over before the old handle is released.
      memcpy(fresh->name, old->name, sizeof fresh->name);
      fresh->alphaKind = old->alphaKind;
      W = fresh->width[0];
      H = fresh->height[0];
      piReleaseTexture(t);
      t = n;
    }
  }

  if (!mipmaps || !(flags & LDPIX_MIPMAPS) || !engConfig.mipLevelFiles)
    return t;
  // w and h are the size of the level being filled; pw and ph are the size of the level before it.
  int w = W, h = H, pw = W, ph = H;
  for (int L = 1;; L++) {
    // Ends once both edges have reached the smallest size: 64 x 64 with a smallest size of 8 fills
    // 32, 16 and 8. Other shapes run until the texture's level count stops them.
    if (w == smallest && w == h)
      return t;
    if (L >= PI_TEXTURE_LEVELS || L >= piGetTextureRecord(t)->levelCount)
      return t;
    // An edge of 1 stays at 1 while the other goes on halving: 4 x 1, 2 x 1, 1 x 1.
    if (w >= 2) w /= 2;
    if (h >= 2) h /= 2;
    // After a reduction the "_1" picture corresponds to level 0, so level 1 looks for "_2" and so
    // on.
    std::string levelFile = base + "_" + std::to_string(reduced ? L + 1 : L) + "." + ext;
    if (fileExists(levelFile.c_str())) {
      std::string levelCompanion = alphaCompanion(stem(levelFile));
      if (!levelCompanion.empty())
        colour = withAlphaCompanion(colour);
      int lt = row->loader(levelFile.c_str(), colour, loaderFlags);
      if (!piIsTextureValid(lt, 0)) {
        releaseAll(t, lt);
        return -1;
      }
      if (!mergeCompanion(levelCompanion, lt)) {
        releaseAll(t, lt);
        return -1;
      }
      if (!levelCompanion.empty())
        piGetTextureRecord(t)->alphaKind = 1;
      piSURFACEDESC to, from;
      bool locked = piLockTextureMemorySurface(t, L, &to) && piLockTextureMemorySurface(lt, 0, &from);
      // The level file must have the exact size and depth of level L; a mismatch fails the whole
      // load rather than leaving the level unfilled.
      bool copied = locked && ldpixCopySurface(&from, &to);
      piUnlockTextureMemorySurface(t, L);
      piUnlockTextureMemorySurface(lt, 0);
      if (!copied) {
        fprintf(stderr, "ldpix: level file %s does not match level %d of %s\n", levelFile.c_str(),
                L, base.c_str());
        releaseAll(t, lt);
        return -1;
      }
      // The level's texture served just as a source for the copy.
      piReleaseTexture(lt);
    } else {
      // Without a file the level is scaled from the one before it, so a level that came from a
      // file also shapes the generated ones after it.
      piSURFACEDESC from, to;
      if (piLockTextureMemorySurface(t, L - 1, &from) && piLockTextureMemorySurface(t, L, &to)) {
        ldpixScaleSurface(from.bitsPerPixel, pw, ph, from.pitch, static_cast<uint8_t*>(from.pixels),
                          w, h, to.pitch, static_cast<uint8_t*>(to.pixels));
        piUnlockTextureMemorySurface(t, L - 1);
        piUnlockTextureMemorySurface(t, L);
      }
    }
    if (pw >= 2) pw /= 2;
    if (ph >= 2) ph /= 2;
  }
}

// Loads the texture and uploads level 0 unless LDPIX_DEFER is set, then looks for a normal map and
// attaches it. A missing or unreadable normal map does not fail the call.
int ldpixLoadTexture(const char* name, uint32_t colour, int flags)
{
  int t = ldpixLoadTextureFile(name, colour, flags);
  if (t >= 0 && !(flags & LDPIX_DEFER))
    piUploadTexture(t, 0);
  if (!piIsTextureValid(t, 0))
    return t;
  // The normal map: the name up to its first '.', then "_normal.dds" (64 characters at most).
  std::string normal = name;
  size_t dot = normal.find('.');
  if (dot != std::string::npos)
    normal.resize(dot);
  normal += "_normal.dds";
  TEXTURE* record = piGetTextureRecord(t);
  // A normalMap of 0 or more means one is attached already, as can happen with a reused texture;
  // loading it again would take another reference.
  if (normal.size() >= 64 || record->normalMap >= 0 || !fileExists(normal.c_str()))
    return t;
  // Calls the file loader rather than this function, so no normal map is sought for the normal map
  // itself.
  int n = ldpixLoadTextureFile(normal.c_str(), colour, flags);
  if (piIsTextureValid(n, 0)) {
    piGetTextureRecord(t)->normalMap = n;
    if (!(flags & LDPIX_DEFER))
      piUploadTexture(n, 0);
  }
  return t;
}

int ldpixLockTexture(int texture, int level, piSURFACEDESC* out)
{
  return piLockTextureMemorySurface(texture, level, out) ? 1 : 0;
}

// Unlocking also uploads the level, so changes made to the memory copy reach GL. An upload result
// of -1 is the failure case and becomes 0.
int ldpixUnlockTexture(int texture, int level)
{
  piUnlockTextureMemorySurface(texture, level);
  return piUploadTexture(texture, level) == -1 ? 0 : 1;
}

void ldpixFillSurfaceRect(piSURFACEDESC* surface, uint32_t colour, int x0, int y0, int x1, int y1)
{
  if (!surface || !surface->pixels)
    return;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  // The right and bottom edges are exclusive. A rectangle wholly outside ends up with x0 >= x1 or
  // y0 >= y1 and fills nothing: 300 to 400 on a surface 256 wide becomes 300 to 256.
  if (x1 > surface->width) x1 = surface->width;
  if (y1 > surface->height) y1 = surface->height;
  int bytes = surfaceBytes(surface);
  // 0xAARRGGBB read as the converter's byte order lands red, green, blue, alpha in memory order.
  uint32_t pixel = piColorToSurfacePixel(surface, colour);
  for (int y = y0; y < y1; y++) {
    uint8_t* d = static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
    for (int x = x0; x < x1; x++)
      writePixel(d + size_t(x) * size_t(bytes), bytes, pixel);
  }
}

void ldpixClearSurface(piSURFACEDESC* surface, uint32_t colour)
{
  if (surface)
    ldpixFillSurfaceRect(surface, colour, 0, 0, surface->width, surface->height);
}

int ldpixClearTexture(int texture, int level, uint32_t colour)
{
  piSURFACEDESC s;
  if (!ldpixLockTexture(texture, level, &s))
    return 0;
  ldpixClearSurface(&s, colour);
  // The unlock uploads the cleared level, so its result is also the result of the clear.
  return ldpixUnlockTexture(texture, level);
}
