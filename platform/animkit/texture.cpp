// Copying texture images out of a loaded file: pixel layout conversion, S3TC block decoding and
// the wavelet-coded encoding.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/animkit/bytes.h"
#include "platform/animkit/kitlog.h"
#include "platform/animkit/texture.h"

namespace gr2 {

// Component arrays run red, green, blue, alpha, and shifts count from the low bit of a pixel read
// little-endian, so shift 0 is the first byte in memory. BGRA8888 therefore gives red shift 16 and
// blue shift 0. RGB888 has zero alpha bits, which marks the component as absent.
const TextureLayout RGB888 = {3, {0, 8, 16, 0}, {8, 8, 8, 0}};
const TextureLayout BGRA8888 = {4, {16, 8, 0, 24}, {8, 8, 8, 8}};
const TextureLayout RGBA8888 = {4, {0, 8, 16, 24}, {8, 8, 8, 8}};

namespace {

// Assembles the value byte by byte, so the result does not depend on host byte order and a 3-byte
// pixel never touches the byte after it.
uint32_t ReadPixel(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

void WritePixel(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Keeps every later shift in range: a pixel must fit the 32-bit value of ReadPixel and WritePixel,
// and each component must end at or below bit 32.
bool LayoutValid(const TextureLayout& l) {
  if (l.BytesPerPixel < 1 || l.BytesPerPixel > 4) return false;
  for (int c = 0; c < 4; ++c)
    if (l.BitsForComponent[c] < 0 || l.ShiftForComponent[c] < 0 || l.BitsForComponent[c] + l.ShiftForComponent[c] > 32)
      return false;
  return true;
}

// 5-bit and 6-bit colour expansion: floor(255 k / 31) and floor(255 k / 63).
struct Expansion {
  uint8_t Five[32], Six[64];
  constexpr Expansion() : Five(), Six() {
    // The division truncates, which differs from repeating the high bits: k = 16 gives 4080 / 31 =
    // 131, where bit repetition gives 132.
    for (int k = 0; k < 32; ++k) Five[k] = static_cast<uint8_t>(255 * k / 31);
    for (int k = 0; k < 64; ++k) Six[k] = static_cast<uint8_t>(255 * k / 63);
  }
};
constexpr Expansion kExpand;

// Channels are 32 bits wide so the weighted sums in ColourPalette cannot overflow. The B, G, R, A
// order matters to the brace initialisers.
struct Colour {
  uint32_t B, G, R, A;
};

Colour Expand565(uint16_t c) { return {kExpand.Five[c & 31], kExpand.Six[(c >> 5) & 63], kExpand.Five[c >> 11], 255}; }

// Palette of a colour block; `alpha` is the alpha of the opaque entries.
void ColourPalette(const uint8_t* block, uint32_t alpha, Colour palette[4]) {
  uint16_t c0 = Load16(block), c1 = Load16(block + 2);
  Colour a = Expand565(c0), b = Expand565(c1);
  a.A = b.A = alpha;
  palette[0] = a;
  palette[1] = b;
  // The order of the raw 16-bit endpoints selects the mode. A larger c0 gives four opaque colours;
  // otherwise, equality included, there are three colours and a transparent black.
  if (c1 < c0) {
    // Thirds between the endpoints, truncated: channels 255 and 0 give 170 here and 85 in the next
    // entry.
    palette[2] = {(2 * a.B + b.B) / 3, (2 * a.G + b.G) / 3, (2 * a.R + b.R) / 3, alpha};
    palette[3] = {(a.B + 2 * b.B) / 3, (a.G + 2 * b.G) / 3, (a.R + 2 * b.R) / 3, alpha};
  } else {
    palette[2] = {(a.B + b.B) / 2, (a.G + b.G) / 2, (a.R + b.R) / 2, alpha};
    palette[3] = {0, 0, 0, 0};
  }
}

// Alpha is passed apart from the colour because DXT3 and DXT5 take it from their own half of the
// block. The byte order written must match BGRA8888, which is how the result is read afterwards.
void PutTexel(uint8_t* image, int32_t width, int32_t x, int32_t y, const Colour& c, uint32_t alpha) {
  uint8_t* p = image + (int64_t(y) * width + x) * 4;
  p[0] = static_cast<uint8_t>(c.B);
  p[1] = static_cast<uint8_t>(c.G);
  p[2] = static_cast<uint8_t>(c.R);
  p[3] = static_cast<uint8_t>(alpha);
}

// Shared walk over 4x4 blocks stored row by row. colourAt is the offset of the 8-byte colour part,
// and alphaOf supplies each texel's alpha from the block, the texel number or the palette colour.
// Nothing is bounds-checked here, so the caller must ensure that (width / 4) * (height / 4) *
// blockBytes bytes are readable.
template <typename AlphaOf>
void DecodeBlocks(uint8_t* destination, const uint8_t* blocks, int32_t width, int32_t height, int blockBytes,
                  int colourAt, uint32_t paletteAlpha, AlphaOf alphaOf) {
  const int32_t across = width / 4, down = height / 4;
  for (int32_t by = 0; by < down; ++by)
    for (int32_t bx = 0; bx < across; ++bx) {
      const uint8_t* block = blocks + (int64_t(by) * across + bx) * blockBytes;
      Colour palette[4];
      ColourPalette(block + colourAt, paletteAlpha, palette);
      uint32_t indices = Load32(block + colourAt + 4);
      // Indices take two bits each, lowest first, in row order: texel 6 uses bits 12 and 13 and
      // lands in column 2, row 1 of the block.
      for (int i = 0; i < 16; ++i) {
        const Colour& c = palette[(indices >> (2 * i)) & 3];
        PutTexel(destination, width, bx * 4 + i % 4, by * 4 + i / 4, c, alphaOf(block, i, c));
      }
    }
}

// Reads the samples of decoded planes back into RGBA8888 pixels.
void PlanesToPixels(int16_t* const* planes, uint32_t planeCount, uint32_t W, uint32_t width, uint32_t height,
                    std::vector<uint8_t>& rgba) {
  // Prefilling with 255 leaves alpha opaque when only three planes are decoded.
  rgba.assign(uint64_t(width) * height * 4, 255);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c = 0; c < planeCount; ++c) {
        // Planes have rows of W samples but the output has rows of width pixels, so padding
        // columns and rows are dropped here.
        int v = planes[c][uint64_t(y) * W + x];
        // Decoded samples can fall outside a byte. Without the clamp, 260 would wrap to 4 instead
        // of becoming 255.
        rgba[(uint64_t(y) * width + x) * 4 + c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
}

// Decodes into 16-bit planes of the padded size, then crops to width by height. On failure it
// returns before rgba is touched.
bool DecodeWaveletImage(uint32_t width, uint32_t height, int32_t flags, uint32_t size, const uint8_t* bytes,
                        std::vector<uint8_t>& rgba) {
  uint32_t W = width, H = height;
  PadTextureSize(W, H);
  uint32_t count = (flags & 1) ? 4 : 3;
  // The stored blocks are checked before the planes' memory is taken.
  if (!TexturePlanesFit(bytes, size, count)) return false;
  std::vector<std::vector<int16_t>> storage(count, std::vector<int16_t>(uint64_t(W) * H));
  int16_t* planes[4];
  for (uint32_t c = 0; c < count; ++c) planes[c] = storage[c].data();
  uint32_t scratchSize = TextureScratchSize(bytes, size);
  // The scratch buffer is capped at 64 MiB whatever size the data asks for, and the decoder is
  // given the size really allocated rather than the one requested.
  std::vector<uint8_t> scratch(std::min<uint32_t>(scratchSize, 64u << 20));
  if (!DecompressTexturePlanes(planes, count, bytes, size, W, H, scratch.data(), uint32_t(scratch.size()))) return false;
  PlanesToPixels(planes, count, W, width, height, rgba);
  return true;
}

}  // namespace

// Strides are in bytes, and bytes beyond the pixels of a row are left alone. An invalid layout
// returns silently with the destination unchanged, so callers that report success must validate
// both layouts first.
void ConvertPixelLayout(int32_t width, int32_t height, const TextureLayout& s, int32_t sourceStride,
                        const void* sourcePixels, const TextureLayout& d, int32_t destStride, void* destPixels) {
  if (!LayoutValid(s) || !LayoutValid(d)) return;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = static_cast<const uint8_t*>(sourcePixels) + int64_t(y) * sourceStride;
    uint8_t* out = static_cast<uint8_t*>(destPixels) + int64_t(y) * destStride;
    for (int32_t x = 0; x < width; ++x, in += s.BytesPerPixel, out += d.BytesPerPixel) {
      uint64_t pixel = ReadPixel(in, s.BytesPerPixel), result = 0;
      for (int c = 0; c < 4; ++c) {
        int f = s.ShiftForComponent[c], g = s.BitsForComponent[c];
        int h = d.ShiftForComponent[c], m = d.BitsForComponent[c];
        // A component missing on either side stays zero in the result, so converting RGB888 to
        // RGBA8888 yields alpha 0, not 255.
        if (m == 0 || g == 0) continue;
        // The 64-bit shift keeps the mask well defined for a 32-bit component.
        uint64_t field = (pixel >> f) & ((uint64_t(1) << g) - 1);
        // Values are aligned on their high bits. Widening fills the low bits with zeros, so 5-bit
        // 31 becomes 8-bit 248; narrowing drops low bits, so 255 becomes 31.
        uint64_t placed = m >= g ? field << (h + m - g) : (field >> (g - m)) << h;
        result |= placed & (((uint64_t(1) << m) - 1) << h);
      }
      WritePixel(out, d.BytesPerPixel, static_cast<uint32_t>(result));
    }
  }
}

// The 8-byte block is all colour, so alpha comes from the palette: 255, or 0 for the transparent
// entry of the three-colour mode.
void DecodeDXT1Image(uint8_t* destination, const uint8_t* blocks, int32_t width, int32_t height) {
  DecodeBlocks(destination, blocks, width, height, 8, 0, 255,
               [](const uint8_t*, int, const Colour& c) { return c.A; });
}

void DecodeDXT3Image(uint8_t* destination, const uint8_t* blocks, int32_t width, int32_t height) {
  DecodeBlocks(destination, blocks, width, height, 16, 8, 0, [](const uint8_t* block, int i, const Colour&) {
    // The first eight bytes hold sixteen 4-bit alphas, lowest bits first. Multiplying by 17 maps 0
    // to 15 exactly onto 0 to 255, so 8 becomes 136. The palette's own alpha is ignored.
    return 17u * ((Load64(block) >> (4 * i)) & 15);
  });
}

void DecodeDXT5Image(uint8_t* destination, const uint8_t* blocks, int32_t width, int32_t height) {
  DecodeBlocks(destination, blocks, width, height, 16, 8, 0, [](const uint8_t* block, int i, const Colour&) {
    uint32_t a0 = block[0], a1 = block[1];
    uint32_t palette[8] = {a0, a1};
    // Endpoint order selects the alpha ramp. With a0 = 255 and a1 = 0 there are six steps between,
    // the first being 1530 / 7 = 218. Otherwise there are four steps, and the last two entries are
    // fixed at 0 and 255.
    if (a0 > a1) {
      for (uint32_t k = 1; k <= 6; ++k) palette[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    } else {
      for (uint32_t k = 1; k <= 4; ++k) palette[k + 1] = ((5 - k) * a0 + k * a1) / 5;
      palette[6] = 0;
      palette[7] = 255;
    }
    // Dropping the two endpoint bytes leaves 48 bits, three per texel; texel 15 uses bits 45 to
    // 47.
    uint64_t bits = Load64(block) >> 16;
    return palette[(bits >> (3 * i)) & 7];
  });
}

// Copies one mip level into the caller's pixels in the requested layout. Every check and any
// decoding come before the final ConvertPixelLayout, so a false return means pixels was not
// written.
bool GrannyCopyTextureImage(const Texture* texture, int32_t imageIndex, int32_t mipIndex, const TextureLayout& layout,
                            int32_t width, int32_t height, int32_t stride, void* pixels) {
  if (!texture) return false;
  const int32_t images = texture->Images.Count;
  if (imageIndex < 0 || imageIndex >= images || !texture->Images.Items) {
    GR2_LOG(LogError, LogTexture, "ImageIndex %d is out of range [0, %d)", imageIndex, images);
    return false;
  }
  const TextureImage& image = texture->Images.Items[imageIndex];
  const int32_t levels = image.MIPLevels.Count;
  if (mipIndex < 0 || mipIndex >= levels || !image.MIPLevels.Items) {
    GR2_LOG(LogError, LogTexture, "MIPIndex %d is out of range [0, %d)", mipIndex, levels);
    return false;
  }
  const MIPLevel& level = image.MIPLevels.Items[mipIndex];
  const int32_t textureWidth = texture->Width, textureHeight = texture->Height;
  // These limits keep the arithmetic below in range: the mip shift stays under 32, and a
  // four-byte-per-pixel buffer is at most 1 GiB.
  if (textureWidth <= 0 || textureHeight <= 0 || textureWidth > 16384 || textureHeight > 16384 || mipIndex > 30) {
    GR2_LOG(LogError, LogTexture, "Texture size %dx%d cannot be copied", textureWidth, textureHeight);
    return false;
  }
  // Each level halves the size, with a floor of 1: level 7 of a 256x64 texture is 2x1.
  const int32_t lw = std::max(textureWidth >> mipIndex, 1), lh = std::max(textureHeight >> mipIndex, 1);
  const int32_t encoding = texture->Encoding;
  const uint8_t* bytes = level.PixelBytes.Items;
  // A null pointer or non-positive count becomes zero bytes, so the size checks below see an empty
  // level.
  const int64_t available = level.PixelBytes.Count > 0 && bytes ? level.PixelBytes.Count : 0;
  if (encoding < 1 || encoding > 3) return false;
  if (width != lw || height != lh) {
    LogPlain(LogWarning, LogNotImplemented, "Automatic rescaling not supported");
    return false;
  }
  // A destination layout the conversion cannot write would leave the pixels unset.
  if (!LayoutValid(layout) || stride < lw * layout.BytesPerPixel || !pixels) {
    GR2_LOG(LogError, LogTexture, "Destination layout or stride cannot hold the image");
    return false;
  }
  switch (encoding) {
    case 1: {
      TextureLayout source = texture->Layout;
      int32_t levelStride = level.Stride;
      // The last row needs only its pixels, not a full stride: a 4x4 image at 3 bytes per pixel
      // with stride 16 needs 16 * 3 + 12 = 60 bytes.
      if (!LayoutValid(source) || levelStride < lw * source.BytesPerPixel ||
          int64_t(levelStride) * (lh - 1) + int64_t(lw) * source.BytesPerPixel > available) {
        GR2_LOG(LogError, LogTexture, "Texture pixels do not fit their level");
        return false;
      }
      ConvertPixelLayout(lw, lh, source, levelStride, bytes, layout, stride, pixels);
      return true;
    }
    case 2: {
      int32_t sub = texture->SubFormat;
      if (sub < 0 || sub > 3) {
        GR2_LOG(LogError, LogTexture, "Unrecognized S3 texture format (%d)", sub);
        return false;
      }
      // Subformats 0 and 1 both decode as DXT1 with 8-byte blocks; 2 is DXT3 and 3 is DXT5, with
      // 16-byte blocks.
      int blockBytes = sub <= 1 ? 8 : 16;
      if (int64_t(lw / 4) * (lh / 4) * blockBytes > available) {
        GR2_LOG(LogError, LogTexture, "Texture blocks do not fit their level");
        return false;
      }
      std::vector<uint8_t> scratch(uint64_t(lw) * lh * 4, 0);
      if (sub <= 1)
        DecodeDXT1Image(scratch.data(), bytes, lw, lh);
      else if (sub == 2)
        DecodeDXT3Image(scratch.data(), bytes, lw, lh);
      else
        DecodeDXT5Image(scratch.data(), bytes, lw, lh);
      ConvertPixelLayout(lw, lh, BGRA8888, lw * 4, scratch.data(), layout, stride, pixels);
      return true;
    }
    // Only encoding 3 reaches this case, since other values were rejected above.
    default: {
      // Bit 0 requests a fourth plane, set by either the subformat or a layout with alpha bits. It
      // must agree with the number of planes stored.
      int32_t flags = texture->SubFormat | (texture->Layout.BitsForComponent[3] > 0 ? 1 : 0);
      std::vector<uint8_t> rgba;
      if (!DecodeWaveletImage(uint32_t(lw), uint32_t(lh), flags, uint32_t(available), bytes, rgba)) return false;
      ConvertPixelLayout(lw, lh, RGBA8888, lw * 4, rgba.data(), layout, stride, pixels);
      return true;
    }
  }
}

// Splits tightly packed RGBA into one 16-bit plane per channel and compresses them with equal
// weights. The input is four bytes per pixel even when alpha is false; that byte is then skipped.
// Width and height must be at least 1, because the edge clamp subtracts 1 from unsigned values.
std::vector<uint8_t> EncodeWaveletTexture(const uint8_t* rgba, uint32_t width, uint32_t height, bool alpha,
                                          uint32_t targetBytes) {
  uint32_t W = width, H = height;
  PadTextureSize(W, H);
  uint32_t count = alpha ? 4 : 3;
  std::vector<std::vector<int16_t>> storage(count, std::vector<int16_t>(uint64_t(W) * H));
  int16_t* planes[4];
  float weights[4] = {1, 1, 1, 1};
  for (uint32_t c = 0; c < count; ++c) {
    planes[c] = storage[c].data();
    // Padding repeats the last column and row.
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x)
        planes[c][uint64_t(y) * W + x] = rgba[(uint64_t(std::min(y, height - 1)) * width + std::min(x, width - 1)) * 4 + c];
  }
  return CompressTexturePlanes(targetBytes, planes, weights, count, W, H);
}

}  // namespace gr2
