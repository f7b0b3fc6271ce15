// Bit-level packers: fields most significant bit first, no gaps, bounded by the buffer's limit.
#include "dorv/bitpack.h"

#include <cstring>

#include "dorv/dorv.h"

namespace {

__attribute__((noinline, cold)) int fail() {
  dorvSetError(DORV_EINVAL);
  return -DORV_EINVAL;
}

// Loads the (up to) eight bytes from byte `first` as a big-endian word; bytes past `capBytes` read 0.
inline uint64_t loadWindow(const uint8_t* bytes, int first, int capBytes) {
  if (__builtin_expect(first + 8 <= capBytes, 1)) {
    uint64_t w;
    std::memcpy(&w, bytes + first, 8);
    return __builtin_bswap64(w);
  }
  uint64_t w = 0;
  for (int i = 0; i < 8; ++i) {
    w <<= 8;
    if (first + i < capBytes) w |= bytes[first + i];
  }
  return w;
}

// True when a field of `width` bits at `pos` lies inside the buffer.
inline bool fits(const DorvBuffer& buf, int pos, int width) {
  return buf.bytes != nullptr && pos >= 0 && width >= 0 && pos <= buf.limit - width;
}

int clampWidth(int width, int full) { return (width <= 0 || width > full) ? full : width; }

// The read of one field of 1-32 bits, inlined into every reader: one bounds check, one
// unaligned 8-byte load (the field and its shift fit in the five bytes it needs), one shift.
// -22 when the width or the field's place is bad.
__attribute__((always_inline)) inline int readField(const DorvBuffer& buf, int pos, uint32_t& word, int width) {
  if (__builtin_expect(unsigned(width - 1) > 31u || !fits(buf, pos, width), 0)) return -DORV_EINVAL;
  if (dorvdetail::readFieldFast(buf, pos, width, word)) return pos + width;
  const uint64_t window = loadWindow(buf.bytes, pos >> 3, (buf.limit + 7) >> 3);
  word = uint32_t((window << (pos & 7)) >> (64 - width));
  return pos + width;
}

}  // namespace

namespace {

// The write of one field of 1-32 bits (the writers' common tail, kept out of line so the readers
// that share a packer with it need no stack frame).
__attribute__((noinline)) int writeField(DorvBuffer buf, int pos, uint32_t value, int width) {
  if (unsigned(width - 1) > 31u || !fits(buf, pos, width)) return fail();
  const int nbits = ((width + 7) / 8) * 8;  // the field and zero bits up to whole bytes
  const int first = pos >> 3, shift = pos & 7;
  const int capBytes = (buf.limit + 7) / 8;
  const uint64_t top = uint64_t(width == 32 ? value : (value << (32 - width))) << 32;
  const uint64_t mask = (~uint64_t(0) << (64 - nbits)) >> shift;
  const uint64_t window = (loadWindow(buf.bytes, first, capBytes) & ~mask) | ((top & (~uint64_t(0) << (64 - nbits))) >> shift);
  const int touched = (shift + nbits + 7) / 8;
  for (int i = 0; i < touched && first + i < capBytes; ++i) buf.bytes[first + i] = uint8_t(window >> (56 - 8 * i));
  return pos + width;
}

}  // namespace

int dorvWriteBits(DorvBuffer buf, int pos, const uint32_t* word, int width) {
  if (word == nullptr) return fail();
  return writeField(buf, pos, *word, width);
}

int dorvReadBits(DorvBuffer buf, int pos, uint32_t* word, int width) {
  if (word == nullptr) return fail();
  uint32_t w = 0;
  const int r = readField(buf, pos, w, width);
  if (r < 0) return fail();
  *word = w;
  return r;
}

namespace {

// Packs an unsigned value of up to 32 bits held in a wider or narrower memory type.
template <typename T>
int packUnsigned(int direction, DorvBuffer buf, int pos, T* value, int width, int full) {
  if (value == nullptr) return fail();
  width = clampWidth(width, full);
  if (direction == 1) return writeField(buf, pos, uint32_t(*value), width);
  uint32_t w = 0;
  const int r = readField(buf, pos, w, width);
  if (r < 0) return fail();
  *value = T(w);
  return r;
}

// Signed forms: reading sign-extends from bit width-1.
template <typename T>
int packSigned(int direction, DorvBuffer buf, int pos, T* value, int width, int full) {
  if (value == nullptr) return fail();
  width = clampWidth(width, full);
  if (direction == 1) return writeField(buf, pos, uint32_t(int32_t(*value)), width);
  uint32_t w = 0;
  const int r = readField(buf, pos, w, width);
  if (r < 0) return fail();
  if (width < 32 && (w & (uint32_t(1) << (width - 1)))) w |= ~uint32_t(0) << width;
  *value = T(int32_t(w));
  return r;
}

}  // namespace

namespace dorvdetail {

int packU8(int direction, DorvBuffer buf, int pos, uint8_t* value, int width) {
  return packUnsigned(direction, buf, pos, value, width, 8);
}
int packInt8(int direction, DorvBuffer buf, int pos, int8_t* value, int width) {
  return packSigned(direction, buf, pos, value, width, 8);
}
int packU16(int direction, DorvBuffer buf, int pos, uint16_t* value, int width) {
  return packUnsigned(direction, buf, pos, value, width, 16);
}
int packInt16(int direction, DorvBuffer buf, int pos, int16_t* value, int width) {
  return packSigned(direction, buf, pos, value, width, 16);
}
int packU32(int direction, DorvBuffer buf, int pos, uint32_t* value, int width) {
  return packUnsigned(direction, buf, pos, value, width, 32);
}
int packInt32(int direction, DorvBuffer buf, int pos, int32_t* value, int width) {
  return packSigned(direction, buf, pos, value, width, 32);
}

}  // namespace dorvdetail

int dorvPackRaw32(int direction, DorvBuffer buf, int pos, void* value, int width) {
  if (value == nullptr) return fail();
  uint32_t w;
  if (direction == 1) {
    std::memcpy(&w, value, 4);
    return dorvWriteBits(buf, pos, &w, 32);
  }
  int r = dorvReadBits(buf, pos, &w, 32);
  if (r >= 0) std::memcpy(value, &w, 4);
  return r;
}

int dorvPackU64(int direction, DorvBuffer buf, int pos, uint64_t* value, int width) {
  if (value == nullptr) return fail();
  if (width <= 0 || width > 64) width = 64;
  const int highBits = width > 32 ? width - 32 : 0;
  const int lowBits = width > 32 ? 32 : width;
  if (!fits(buf, pos, width)) return fail();  // checked whole, so a failure leaves the buffer untouched
  if (direction == 1) {
    uint32_t high = uint32_t(*value >> 32), low = uint32_t(*value);
    if (highBits) pos = dorvWriteBits(buf, pos, &high, highBits);
    return dorvWriteBits(buf, pos, &low, lowBits);
  }
  // The whole field fits, so neither half's read can fail.
  uint32_t high = 0, low = 0;
  if (highBits) pos = readField(buf, pos, high, highBits);
  pos = readField(buf, pos, low, lowBits);
  *value = (uint64_t(high) << 32) | low;
  return pos;
}

int dorvPackInt64(int direction, DorvBuffer buf, int pos, int64_t* value, int width) {
  return dorvPackU64(direction, buf, pos, reinterpret_cast<uint64_t*>(value), width);
}

int dorvPackBytes(int direction, DorvBuffer buf, int pos, void* value, int count) {
  if (count < 0 || count > DORV_MAX_BITS / 8 || !fits(buf, pos, count * 8)) return fail();
  if (count == 0) return pos;
  if (value == nullptr) return fail();
  uint8_t* v = static_cast<uint8_t*>(value);
  if ((pos & 7) == 0) {
    if (direction == 1)
      std::memcpy(buf.bytes + pos / 8, v, size_t(count));
    else
      std::memcpy(v, buf.bytes + pos / 8, size_t(count));
    return pos + 8 * count;
  }
  // Unaligned: byte i of the run straddles bytes i and i + 1 of the buffer from the run's first
  // byte. The run ends inside the buffer, so byte `count` of it is still the buffer's. Writes keep
  // the bits before the run's first bit and after its last, as eight-bit fields one by one would.
  uint8_t* at = buf.bytes + (pos >> 3);
  const int shift = pos & 7;
  if (direction == 1) {
    const uint8_t keepHigh = uint8_t(0xFF << (8 - shift));
    for (int i = 0; i < count; ++i) {
      at[i] = uint8_t((at[i] & keepHigh) | (v[i] >> shift));
      at[i + 1] = uint8_t((at[i + 1] & ~keepHigh) | (v[i] << (8 - shift)));
    }
  } else {
    for (int i = 0; i < count; ++i) v[i] = uint8_t(at[i] << shift | at[i + 1] >> (8 - shift));
  }
  return pos + 8 * count;
}

int dorvPackTime(ACTION_OBJECT* action, int direction, uint32_t* time, int width) {
  if (action == nullptr || time == nullptr) return fail();
  const uint32_t now = dorvClockSeconds();
  uint32_t v = 0;
  int r;
  if (direction == 1) {
    v = *time < now ? 0 : *time - now + 1;
    r = dorvPackU32(1, action->buffer, action->position, &v, width);
  } else {
    r = dorvPackU32(0, action->buffer, action->position, &v, width);
    if (r >= 0) *time = v == 0 ? 0 : v + now;
  }
  if (r >= 0) action->position = r;
  return r;
}

int dorvBitsToBytes(int bits) { return bits < 0 ? bits : (bits + 7) / 8; }
