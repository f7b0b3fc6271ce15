// Fuzzes the bit unpackers: every reader over a message of exactly the input's size, at positions
// and widths the input chooses, must stay inside the message and report -22 past its end. A message
// holds at most DORV_MAX_BITS: longer inputs are no message (and would only lengthen the walk).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dorv/bitpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 2 + size_t(DORV_MAX_BITS) / 8) return 0;
  const int width = data[0] % 70;
  const int step = 1 + data[1] % 13;
  // The message: a heap copy of exactly the rest of the input, so any over-read is caught.
  std::vector<uint8_t> message(data + 2, data + size);
  DorvBuffer buf(message.empty() ? nullptr : message.data(), int32_t(message.size() * 8));
  const int limit = buf.limit;
  for (int pos = -1; pos <= limit + 8; pos += step) {
    uint8_t u8;
    int8_t s8;
    uint16_t u16;
    int16_t s16;
    uint32_t u32;
    int32_t s32;
    uint64_t u64;
    int64_t s64;
    float f;
    uint8_t run[16];
    const int results[] = {
        dorvPackU8(0, buf, pos, &u8, width),   dorvPackInt8(0, buf, pos, &s8, width),
        dorvPackU16(0, buf, pos, &u16, width), dorvPackInt16(0, buf, pos, &s16, width),
        dorvPackU32(0, buf, pos, &u32, width), dorvPackInt32(0, buf, pos, &s32, width),
        dorvPackU64(0, buf, pos, &u64, width), dorvPackInt64(0, buf, pos, &s64, width),
        dorvPackRaw32(0, buf, pos, &f, width), dorvPackBytes(0, buf, pos, run, width % 17),
    };
    for (int r : results)
      if (r > limit || (r < 0 && r != -22)) std::abort();  // never past the message, only -22 as error
  }
  // Writing into the message is bounded the same way.
  for (int pos = 0; pos <= limit + 8; pos += step) {
    uint32_t v = 0xA5A5A5A5u;
    const int r = dorvPackU32(1, buf, pos, &v, width);
    if (r > limit || (r < 0 && r != -22)) std::abort();
  }
  return 0;
}
