// Writers of small texture files (DDS, BMP, PCX) for tests and the demo-data tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx3test {

inline void put16(std::string& s, uint32_t v)
{
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v)
{
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
inline void set32(std::string& s, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// The description of a DDS file to write.
struct DDSSpec {
  uint32_t width = 4, height = 4, depth = 0;
  uint32_t mipCount = 0;       // the header's count (0: base only)
  std::string fourCC;          // "DXT1", "DXT3", "DXT5", ... or empty for an RGB layout
  uint32_t pfFlags = 0;        // 0: 4 (four-character code) or 0x41 / 0x40 by the masks
  uint32_t bitCount = 32;
  uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  uint32_t caps2 = 0;          // 0x200 | 0xFC00 for a cube map
  uint32_t headerFlags = 0x1007;
};

// Bytes of one surface in the format a DDSSpec describes.
inline size_t ddsSurfaceBytes(const DDSSpec& d, uint32_t w, uint32_t h)
{
  if (!d.fourCC.empty()) {
    size_t block = d.fourCC == "DXT1" ? 8 : 16;
    return size_t((w + 3) / 4) * size_t((h + 3) / 4) * block;
  }
  return size_t(w) * size_t(h) * (d.bitCount / 8);
}

// The header alone (128 bytes).
inline std::string ddsHeader(const DDSSpec& d)
{
  std::string s = "DDS ";
  s.resize(128, '\0');
  set32(s, 4, 124);
  set32(s, 8, d.headerFlags | (d.mipCount ? 0x20000u : 0u) | (d.depth ? 0x800000u : 0u));
  set32(s, 12, d.height);
  set32(s, 16, d.width);
  set32(s, 24, d.depth);
  set32(s, 28, d.mipCount);
  set32(s, 76, 32);
  uint32_t flags = d.pfFlags;
  if (!flags)
    flags = !d.fourCC.empty() ? 4u : (d.masks[3] ? 0x41u : 0x40u);
  set32(s, 80, flags);
  if (!d.fourCC.empty())
    set32(s, 84, uint32_t(uint8_t(d.fourCC[0])) | uint32_t(uint8_t(d.fourCC[1])) << 8 |
                     uint32_t(uint8_t(d.fourCC[2])) << 16 | uint32_t(uint8_t(d.fourCC[3])) << 24);
  set32(s, 88, d.bitCount);
  for (int i = 0; i < 4; i++)
    set32(s, 92 + 4 * size_t(i), d.masks[i]);
  set32(s, 108, 0x1000u | (d.mipCount > 1 ? 0x400008u : 0u));  // texture, and complex + mip map
  set32(s, 112, d.caps2);
  return s;
}

// A whole DDS file; `fill` gives each surface's bytes (face, level, byte size) — by default a
// pattern of the face and level numbers.
template <class Fill>
std::string ddsFile(const DDSSpec& d, Fill fill)
{
  std::string s = ddsHeader(d);
  int faces = (d.caps2 & 0x200) ? 6 : 1;
  uint32_t levels = d.mipCount ? d.mipCount : 1;
  for (int f = 0; f < faces; f++) {
    uint32_t w = d.width, h = d.height;
    for (uint32_t l = 0; l < levels; l++) {
      s += fill(f, int(l), ddsSurfaceBytes(d, w, h));
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
  return s;
}

inline std::string ddsFile(const DDSSpec& d)
{
  return ddsFile(d, [](int f, int l, size_t n) { return std::string(n, char(16 * f + l + 1)); });
}

// One DXT1 block of a single opaque 5:6:5 colour (c0 > c1 keeps the block opaque).
inline std::string dxt1Block(uint16_t colour)
{
  std::string b;
  put16(b, colour);
  put16(b, colour ? colour - 1 : 0);
  put32(b, 0);  // every texel index 0
  return b;
}

// A 24-bit BMP from rows of (b, g, r) bytes, bottom row first; pitch padded to 4.
inline std::string bmp24(int width, int height, const std::vector<uint8_t>& bgr,
                         bool zeroImageSize = false)
{
  int pitch = (width * 3 + 3) & ~3;
  std::string s = "BM";
  put32(s, uint32_t(54 + pitch * height));
  put32(s, 0);
  put32(s, 54);
  put32(s, 40);
  put32(s, uint32_t(width));
  put32(s, uint32_t(height));
  put16(s, 1);
  put16(s, 24);
  put32(s, 0);
  put32(s, zeroImageSize ? 0 : uint32_t(pitch * height));
  put32(s, 2835);
  put32(s, 2835);
  put32(s, 0);
  put32(s, 0);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width * 3; x++)
      s += char(bgr[size_t(y * width * 3 + x)]);
    s.append(size_t(pitch - width * 3), '\0');
  }
  return s;
}

// A 24-bit BMP of one colour.
inline std::string bmp24Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
  std::vector<uint8_t> px;
  for (int i = 0; i < width * height; i++) {
    px.push_back(b);
    px.push_back(g);
    px.push_back(r);
  }
  return bmp24(width, height, px);
}

// An 8-bit BMP with a palette of `palette` entries (b, g, r, 0) and one index a pixel.
inline std::string bmp8(int width, int height, const std::vector<uint32_t>& paletteBGR,
                        const std::vector<uint8_t>& indices, uint32_t coloursUsed)
{
  int pitch = (width + 3) & ~3;
  uint32_t offset = 54 + uint32_t(paletteBGR.size()) * 4;
  std::string s = "BM";
  put32(s, offset + uint32_t(pitch * height));
  put32(s, 0);
  put32(s, offset);
  put32(s, 40);
  put32(s, uint32_t(width));
  put32(s, uint32_t(height));
  put16(s, 1);
  put16(s, 8);
  put32(s, 0);
  put32(s, uint32_t(pitch * height));
  put32(s, 2835);
  put32(s, 2835);
  put32(s, coloursUsed);
  put32(s, 0);
  for (uint32_t c : paletteBGR)
    put32(s, c);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++)
      s += char(indices[size_t(y * width + x)]);
    s.append(size_t(pitch - width), '\0');
  }
  return s;
}

// An 8-bit grey alpha image of one value (palette entry i = grey i).
inline std::string alphaBmp(int width, int height, uint8_t value)
{
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < 256; i++)
    palette.push_back(i | i << 8 | i << 16);
  return bmp8(width, height, palette, std::vector<uint8_t>(size_t(width * height), value), 0);
}

// A version 5, 24-bit PCX of rows of (r, g, b) bytes, top row first; run-length coded, plane
// lines padded to even length.
inline std::string pcx24(int width, int height, const std::vector<uint8_t>& rgb)
{
  std::string s(128, '\0');
  s[0] = 10;
  s[1] = 5;
  s[2] = 1;
  s[3] = 8;
  s[8] = char((width - 1) & 0xFF);
  s[9] = char((width - 1) >> 8);
  s[10] = char((height - 1) & 0xFF);
  s[11] = char((height - 1) >> 8);
  s[65] = 3;
  int line = width + (width & 1);
  s[66] = char(line & 0xFF);
  s[67] = char(line >> 8);
  for (int y = 0; y < height; y++)
    for (int p = 0; p < 3; p++) {
      std::vector<uint8_t> plane;
      for (int x = 0; x < line; x++)
        plane.push_back(x < width ? rgb[size_t((y * width + x) * 3 + p)] : 0);
      for (size_t i = 0; i < plane.size();) {
        size_t n = 1;
        while (i + n < plane.size() && plane[i + n] == plane[i] && n < 63)
          n++;
        if (n > 1 || plane[i] >= 192) {
          s += char(192 + n);
          s += char(plane[i]);
        } else {
          s += char(plane[i]);
        }
        i += n;
      }
    }
  return s;
}

}  // namespace qx3test
