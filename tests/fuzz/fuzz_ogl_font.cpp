// Fuzzes the bitmap fonts' glyph files: the input (repeated to the file's size) becomes the
// wide font's and an 8-bit font's glyph file, and its tail the text measured and laid out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ogl/font.h"

namespace {
// Fills `out` (its size kept) with the input over and over (zeros for an empty input): copies
// that double each time, not a byte at a time.
void Repeat(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
  const size_t length = out.size();
  if (!size || !length) {
    std::fill(out.begin(), out.end(), uint8_t(0));
    return;
  }
  size_t have = size < length ? size : length;
  std::memcpy(out.data(), data, have);
  while (have < length) {
    const size_t n = have < length - have ? have : length - have;
    std::memcpy(out.data() + have, out.data(), n);
    have += n;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 16))
    return 0;
  // The glyph files are made in buffers kept from input to input, and the fonts keep their
  // copies' storage: every input sets both fonts it uses whole, and a fresh block of this size
  // each time would cost the sanitizer's allocator more than the font code does.
  static std::vector<uint8_t> wide(FONT_WIDE_FILE_BYTES), narrow(FONT_8BIT_FILE_BYTES);
  Repeat(data, size, wide);
  Repeat(data, size, narrow);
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
  return 0;
}
