// What the section decompression fuzz targets share: the first 6 bytes of the input give the
// expanded size and the block ends, the rest are the stored bytes, decompressed as `kind`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/animkit/grannyfile.h"

inline int fuzzDecompress(int kind, const uint8_t* data, size_t size)
{
  if (size < 6 || size > (1u << 20)) return 0;
  uint32_t expanded = (data[0] | data[1] << 8) & 0x7FFF;
  uint32_t halfEnd = (data[2] | data[3] << 8) % (expanded + 1);
  uint32_t wordEnd = (data[4] | data[5] << 8) % (halfEnd + 1);
  std::vector<uint8_t> stored(data + 6, data + size);
  uint32_t dataSize = static_cast<uint32_t>(stored.size());
  stored.resize(stored.size() + gr2::CompressionPadding(kind), 0);
  std::vector<uint8_t> out((expanded + 3) & ~3u);
  gr2::DecompressData(kind, data[0] & 0x80 ? false : (data[1] & 1), dataSize, stored.data(), wordEnd, halfEnd,
                      expanded, out.data());
  return 0;
}
