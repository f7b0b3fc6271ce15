// Unaligned loads and stores of the reader's packed structures, and byte-order helpers.
#pragma once
#include <cstdint>
#include <cstring>

namespace gr2 {

inline uint32_t Load32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t Load16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint64_t Load64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Store16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Store64(void* p, uint64_t v) { std::memcpy(p, &v, 8); }

template <typename T>
inline T* LoadPtr(const void* p) {
  T* v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
inline void StorePtr(void* p, T* v) {
  std::memcpy(p, &v, sizeof v);
}

// v rounded up to a multiple of four.
inline uint32_t Align4(uint64_t v) { return static_cast<uint32_t>((v + 3) & ~uint64_t(3)); }

inline uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint16_t Swap16(uint16_t v) { return __builtin_bswap16(v); }

// Reverses every whole 32-bit word (or 16-bit unit) of a byte range in place.
inline void ReverseWords(void* p, uint64_t bytes) {
  uint8_t* b = static_cast<uint8_t*>(p);
  for (uint64_t i = 0; i + 4 <= bytes; i += 4) Store32(b + i, Swap32(Load32(b + i)));
}
inline void ReverseHalves(void* p, uint64_t bytes) {
  uint8_t* b = static_cast<uint8_t*>(p);
  for (uint64_t i = 0; i + 2 <= bytes; i += 2) Store16(b + i, Swap16(Load16(b + i)));
}

}  // namespace gr2
