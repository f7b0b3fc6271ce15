// Bit-level packers of the network library: every field of every message is written and read
// through these, most significant bit first, back to back with no gaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

namespace dorvdetail {

// The common read of one field of 1-32 bits, inlined into the caller: when the eight bytes from
// the field's first byte lie inside the buffer, one unaligned big-endian load and one shift give
// its bits. False for anything else (a bad place, a field near the buffer's end), which the
// packers' out-of-line paths read or refuse.
inline bool readFieldFast(const DorvBuffer& buf, int pos, int width, uint32_t& word) {
  if (__builtin_expect(buf.bytes == nullptr || pos < 0 || pos > buf.limit - width ||
                           (pos >> 3) + 8 > ((buf.limit + 7) >> 3),
                       0))
    return false;
  uint64_t window;
  std::memcpy(&window, buf.bytes + (pos >> 3), 8);
  window = __builtin_bswap64(window);
  word = uint32_t((window << (pos & 7)) >> (64 - width));
  return true;
}

// The packers' out-of-line paths: writes, and reads the fast path leaves.
int packU8(int direction, DorvBuffer buf, int pos, uint8_t* value, int width);
int packInt8(int direction, DorvBuffer buf, int pos, int8_t* value, int width);
int packU16(int direction, DorvBuffer buf, int pos, uint16_t* value, int width);
int packInt16(int direction, DorvBuffer buf, int pos, int16_t* value, int width);
int packU32(int direction, DorvBuffer buf, int pos, uint32_t* value, int width);
int packInt32(int direction, DorvBuffer buf, int pos, int32_t* value, int width);

// A read of an unsigned field into T, or of a signed one sign-extended from bit width-1; false when
// the fast path does not apply.
template <typename T, bool Signed>
inline bool readInline(int direction, const DorvBuffer& buf, int& pos, T* value, int width) {
  constexpr int full = int(sizeof(T) * 8);
  if (direction == 1 || value == nullptr) return false;
  const int w = (width <= 0 || width > full) ? full : width;
  uint32_t word;
  if (!readFieldFast(buf, pos, w, word)) return false;
  if (Signed && w < 32 && (word & (uint32_t(1) << (w - 1)))) word |= ~uint32_t(0) << w;
  *value = T(word);
  pos += w;
  return true;
}

// A packer: the inlined read when it applies, else the out-of-line path.
template <typename T, bool Signed, int (*OutOfLine)(int, DorvBuffer, int, T*, int)>
inline int pack(int direction, DorvBuffer buf, int pos, T* value, int width) {
  return readInline<T, Signed>(direction, buf, pos, value, width) ? pos : OutOfLine(direction, buf, pos, value, width);
}

}  // namespace dorvdetail

// Packers: direction 1 writes *value into the buffer, any other value reads it. Each returns the bit
// position after the field, or -22 (error code 22) when the field would lie outside the buffer, the
// position is negative or a pointer is null. A width of 0 (or above the type's size) is the full size.
// Reads are inlined into the caller (a position record is read a field at a time).
inline int dorvPackU8(int direction, DorvBuffer buf, int pos, uint8_t* value, int width) {
  return dorvdetail::pack<uint8_t, false, dorvdetail::packU8>(direction, buf, pos, value, width);
}
inline int dorvPackInt8(int direction, DorvBuffer buf, int pos, int8_t* value, int width) {
  return dorvdetail::pack<int8_t, true, dorvdetail::packInt8>(direction, buf, pos, value, width);
}
inline int dorvPackU16(int direction, DorvBuffer buf, int pos, uint16_t* value, int width) {
  return dorvdetail::pack<uint16_t, false, dorvdetail::packU16>(direction, buf, pos, value, width);
}
inline int dorvPackInt16(int direction, DorvBuffer buf, int pos, int16_t* value, int width) {
  return dorvdetail::pack<int16_t, true, dorvdetail::packInt16>(direction, buf, pos, value, width);
}
inline int dorvPackU32(int direction, DorvBuffer buf, int pos, uint32_t* value, int width) {
  return dorvdetail::pack<uint32_t, false, dorvdetail::packU32>(direction, buf, pos, value, width);
}
inline int dorvPackInt32(int direction, DorvBuffer buf, int pos, int32_t* value, int width) {
  return dorvdetail::pack<int32_t, true, dorvdetail::packInt32>(direction, buf, pos, value, width);
}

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
