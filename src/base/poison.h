// Pools of records: in the AddressSanitizer build a record put back on its pool's free list is
// marked unreadable, and marked readable again when the pool hands it out, so that a pointer kept
// to a freed record stops the program where it is read or written instead of reading the blank
// record the pool left behind. In every other build these do nothing.
//
// A free list linked through fields of the records themselves keeps those fields readable: name
// them (pointers to members) and only the rest of the record is marked.
#pragma once

#include <algorithm>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define BASE_POISON_RECORDS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BASE_POISON_RECORDS 1
#endif
#endif

#ifdef BASE_POISON_RECORDS
#include <sanitizer/asan_interface.h>
#endif

// Marks size bytes from start unreadable (a freed record) or readable (one handed out).
inline void basePoisonBytes(const void* start, size_t size)
{
#ifdef BASE_POISON_RECORDS
  ASAN_POISON_MEMORY_REGION(start, size);
#else
  (void)start, (void)size;
#endif
}

inline void baseUnpoisonBytes(const void* start, size_t size)
{
#ifdef BASE_POISON_RECORDS
  ASAN_UNPOISON_MEMORY_REGION(start, size);
#else
  (void)start, (void)size;
#endif
}

// A freed record: all of it unreadable but the named link fields of its free list.
template <class T, class... Links>
void basePoisonRecord(const T* record, Links T::*... links)
{
#ifdef BASE_POISON_RECORDS
  struct Kept {
    size_t from, to;
  };
  Kept kept[sizeof...(Links) + 1] = {
      {size_t(reinterpret_cast<const char*>(&(record->*links)) - reinterpret_cast<const char*>(record)),
       size_t(reinterpret_cast<const char*>(&(record->*links)) - reinterpret_cast<const char*>(record)) +
           sizeof(record->*links)}...,
      {sizeof(T), sizeof(T)}};
  std::sort(kept, kept + sizeof...(Links), [](const Kept& a, const Kept& b) { return a.from < b.from; });
  const char* base = reinterpret_cast<const char*>(record);
  size_t at = 0;
  for (const Kept& k : kept) {
    if (k.from > at) basePoisonBytes(base + at, k.from - at);
    at = std::max(at, k.to);
  }
#else
  (void)record;
  ((void)links, ...);
#endif
}

// A record handed out (or about to be reset by its pool): all of it readable.
template <class T>
void baseUnpoisonRecord(const T* record)
{
  baseUnpoisonBytes(record, sizeof(T));
}

// A run of freed records, every byte of them unreadable.
template <class T>
void basePoisonRecords(const T* first, size_t count)
{
  basePoisonBytes(first, count * sizeof(T));
}

// A run of records, readable again before the pool resets or releases them all.
template <class T>
void baseUnpoisonRecords(const T* first, size_t count)
{
  baseUnpoisonBytes(first, count * sizeof(T));
}
