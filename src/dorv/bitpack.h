// Bit-level packers of the network library: every field of every message is written and read
// through these, most significant bit first, back to back with no gaps.
#pragma once

#include <cstddef>
#include <cstdint>

struct ACTION_OBJECT;

// The largest bit position any field may end at (1586 bytes).
constexpr int DORV_MAX_BITS = 12688;

// A bit stream's bytes and the number of bits that may be read or written in it. Readers refuse
// fields that end beyond `limit`; writers refuse them too and never touch a byte past the limit.
struct DorvBuffer {
  uint8_t* bytes = nullptr;
  int32_t limit = 0;  // in bits, at most DORV_MAX_BITS

  DorvBuffer() = default;
  DorvBuffer(uint8_t* data, int32_t limitBits)
      : bytes(data), limit(limitBits < 0 ? 0 : (limitBits > DORV_MAX_BITS ? DORV_MAX_BITS : limitBits)) {}
  // A whole byte array: its size bounds the stream.
  template <size_t N>
  DorvBuffer(uint8_t (&data)[N]) : DorvBuffer(data, N * 8 > DORV_MAX_BITS ? DORV_MAX_BITS : int32_t(N * 8)) {}
  // A run of n bytes.
  static DorvBuffer ofBytes(void* data, size_t n) {
    return DorvBuffer(static_cast<uint8_t*>(data), n * 8 > DORV_MAX_BITS ? DORV_MAX_BITS : int32_t(n * 8));
  }
};

// Packers: direction 1 writes *value into the buffer, any other value reads it. Each returns the bit
// position after the field, or -22 (error code 22) when the field would lie outside the buffer, the
// position is negative or a pointer is null. A width of 0 (or above the type's size) is the full size.
int dorvPackU8(int direction, DorvBuffer buf, int pos, uint8_t* value, int width);
int dorvPackInt8(int direction, DorvBuffer buf, int pos, int8_t* value, int width);
int dorvPackU16(int direction, DorvBuffer buf, int pos, uint16_t* value, int width);
int dorvPackInt16(int direction, DorvBuffer buf, int pos, int16_t* value, int width);
int dorvPackU32(int direction, DorvBuffer buf, int pos, uint32_t* value, int width);
int dorvPackInt32(int direction, DorvBuffer buf, int pos, int32_t* value, int width);
// Any 32-bit word (floats travel as their IEEE bits); the width is always 32.
int dorvPackRaw32(int direction, DorvBuffer buf, int pos, void* value, int width);
// 64-bit values: the high part (width - 32 bits, when the width is above 32) first, then the low part.
int dorvPackU64(int direction, DorvBuffer buf, int pos, uint64_t* value, int width);
int dorvPackInt64(int direction, DorvBuffer buf, int pos, int64_t* value, int width);
// A run of `count` bytes.
int dorvPackBytes(int direction, DorvBuffer buf, int pos, void* value, int count);
// A time in whole seconds of the library clock, sent as seconds from now (0: none or past); uses and
// advances the action's buffer and position. Returns the new position or -22.
int dorvPackTime(ACTION_OBJECT* action, int direction, uint32_t* time, int width);

// Whole bytes that hold `bits` bits; a negative argument (an error) is returned unchanged.
int dorvBitsToBytes(int bits);

// The word primitives under the packers: the low `width` (1-32) bits of *word.
int dorvWriteBits(DorvBuffer buf, int pos, const uint32_t* word, int width);
int dorvReadBits(DorvBuffer buf, int pos, uint32_t* word, int width);
