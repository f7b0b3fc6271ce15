/*
 * Formats printf-style messages into a stack buffer and passes them to one process-wide callback,
 * and hands out aligned heap blocks. Both halves keep their state in file-level variables: the
 * callback with its user pointer, and two counters that make chosen allocations fail. A block from
 * Allocate must go back through Deallocate, which finds the malloc pointer from an offset stored
 * just before the block.
 */
#include "platform/animkit/kitlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gr2 {

namespace {
LogCallback gCallback = nullptr;
void* gUser = nullptr;
int gFailSkip = 0;
int gFailCount = 0;

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void Deliver(LogLevel level, LogCategory category, const char* text) {
  if (gCallback) gCallback(level, category, text, gUser);
}
}  // namespace

LogCallback SetLogCallback(LogCallback callback, void* user) {
  LogCallback old = gCallback;
  gCallback = callback;
  gUser = user;
  return old;
}

void LogMessage(LogLevel level, LogCategory category, const char* file, int line, const char* format, ...) {
  if (!gCallback) return;
  char text[1024];
  int used = std::snprintf(text, sizeof text, "%s(%d): ", BaseName(file), line);
  // A prefix that failed or was cut off is overwritten by the message, which also keeps the
  // remaining size below from wrapping.
  if (used < 0 || used >= static_cast<int>(sizeof text)) used = 0;
  va_list args;
  va_start(args, format);
  std::vsnprintf(text + used, sizeof text - used, format, args);
  va_end(args);
  Deliver(level, category, text);
}

void LogPlain(LogLevel level, LogCategory category, const char* format, ...) {
  if (!gCallback) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Deliver(level, category, text);
}

void SetAllocationFailure(int skip, int count) {
  gFailSkip = skip;
  gFailCount = count;
}

// Blocks carry their offset to the raw allocation in the 8 bytes before the aligned start.
void* Allocate(std::size_t size, std::size_t alignment) {
  // The skip counter runs down only while failures are pending: skip 2, count 1 lets two calls
  // pass and fails the third.
  if (gFailCount > 0) {
    if (gFailSkip > 0) {
      --gFailSkip;
    } else {
      --gFailCount;
      return nullptr;
    }
  }
  std::size_t align = 16;
  while (align < alignment && align < (std::size_t(1) << 20)) align <<= 1;
  if (size > (std::size_t(1) << 40)) return nullptr;
  // The extra bytes cover the stored offset plus the worst-case rounding.
  unsigned char* raw = static_cast<unsigned char*>(std::malloc(size + align + sizeof(std::size_t)));
  if (!raw) return nullptr;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(std::size_t);
  // With align 64 and raw at 0x1010, start goes from 0x1018 to 0x1040, so the offset is 48.
  start = (start + align - 1) & ~(std::uintptr_t(align) - 1);
  std::size_t offset = start - reinterpret_cast<std::uintptr_t>(raw);
  std::memcpy(reinterpret_cast<unsigned char*>(start) - sizeof(std::size_t), &offset, sizeof offset);
  return reinterpret_cast<void*>(start);
}

void Deallocate(void* memory) {
  if (!memory) return;
  std::size_t offset;
  std::memcpy(&offset, static_cast<unsigned char*>(memory) - sizeof(std::size_t), sizeof offset);
  std::free(static_cast<unsigned char*>(memory) - offset);
}

}  // namespace gr2
