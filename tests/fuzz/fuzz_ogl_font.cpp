// Fuzzes the bitmap fonts' glyph files: the input (repeated to the file's size) becomes the
// wide font's and an 8-bit font's glyph file, and its tail the text measured and laid out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ogl/font.h"

namespace {
// The input over and over to `length` bytes (zeros for an empty input): copies that double each
// time, not a byte at a time, so the fill costs little next to the font code.
std::vector<uint8_t> Repeat(const uint8_t* data, size_t size, size_t length)
{
  std::vector<uint8_t> out(length, 0);
  if (!size || !length)
    return out;
  size_t have = size < length ? size : length;
  std::memcpy(out.data(), data, have);
  while (have < length) {
    const size_t n = have < length - have ? have : length - have;
    std::memcpy(out.data() + have, out.data(), n);
    have += n;
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 16))
    return 0;
  fontReset();
  std::vector<uint8_t> wide = Repeat(data, size, FONT_WIDE_FILE_BYTES);
  std::vector<uint8_t> narrow = Repeat(data, size, FONT_8BIT_FILE_BYTES);
  if (!fontUseGlyphBytes(-1, wide.data(), wide.size()) || !fontUseGlyphBytes(0, narrow.data(), narrow.size()))
    __builtin_trap();
  // Text from the last bytes of the input: wide characters two bytes each, and the bytes as they are.
  size_t n = size < 64 ? size : 64;
  std::wstring text;
  std::string bytes;
  for (size_t i = size - n; i + 1 < size; i += 2)
    text += wchar_t(data[i] | data[i + 1] << 8);
  for (size_t i = size - n; i < size; i++)
    bytes += char(data[i] ? data[i] : 'x');
  (void)fontGetTextWidth(text.c_str(), 0);
  (void)fontGetHeight(0);
  std::vector<piLVERTEX> vertices(text.size() * 6 + 6);
  fontBuildTextQuads(text.c_str(), 0xFFFFFFFFu, 0, vertices.data(), int(vertices.size()));
  std::vector<FONTCHAR8> chars(bytes.size() + 1);
  fontBuild8BitTextQuads(bytes.c_str(), 0xFFFFFFFFu, 0, chars.data(), int(chars.size()));
  fontReset();
  return 0;
}
