// Vectors whose storage is kept from one use to the next (decoder models, read buffers). A vector
// refilled within its old capacity leaves storage past its elements that belongs to no element;
// under the address checker that storage is marked unusable, so a read past a vector's elements
// is still reported, as it was when every use had storage of its own.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define GR2_ADDRESS_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GR2_ADDRESS_CHECKS 1
#endif
#endif

#ifdef GR2_ADDRESS_CHECKS
#include <sanitizer/asan_interface.h>
#endif

namespace gr2 {

// Makes the whole storage of a kept vector usable again, before it is refilled.
template <typename T>
inline void ReclaimSpare(std::vector<T>& v) {
#ifdef GR2_ADDRESS_CHECKS
  if (v.capacity()) ASAN_UNPOISON_MEMORY_REGION(v.data(), v.capacity() * sizeof(T));
#else
  (void)v;
#endif
}

// Marks the storage past a kept vector's elements unusable, once it is refilled.
template <typename T>
inline void HideSpare(std::vector<T>& v) {
#ifdef GR2_ADDRESS_CHECKS
  if (v.capacity() > v.size()) ASAN_POISON_MEMORY_REGION(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
#else
  (void)v;
#endif
}

// Refills a kept vector with n copies of value. `dirty`: the elements from there on still hold the
// value (from the last refill, untouched since), so only the ones before it and any new ones are
// written.
template <typename T>
inline void RefillKept(std::vector<T>& v, std::size_t n, const T& value, std::size_t dirty = SIZE_MAX) {
  ReclaimSpare(v);
  if (dirty >= v.size()) {
    v.assign(n, value);
  } else {
    if (v.size() > n) v.resize(n);
    std::fill_n(v.begin(), std::min(dirty, v.size()), value);
    v.resize(n, value);
  }
  HideSpare(v);
}

}  // namespace gr2
