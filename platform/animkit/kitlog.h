// Log and allocation services of the animation-file reader. Every message of the reader goes
// through one callback as (level, category, text); the text begins with "file(line): ".
#pragma once
#include <cstddef>
#include <cstdint>

namespace gr2 {

enum LogLevel : int { LogIgnored = 0, LogNote = 1, LogWarning = 2, LogError = 3 };

enum LogCategory : int {
  LogNotImplemented = 1,
  LogMemory = 5,
  LogFileReading = 17,
  LogCompressor = 20,
  LogTexture = 27,
  LogDataType = 34,
  LogHash = 38,
  LogCurve = 53,
};

using LogCallback = void (*)(LogLevel level, LogCategory category, const char* text, void* user);

// Installs the log callback (null: messages are dropped). Returns the previous one.
LogCallback SetLogCallback(LogCallback callback, void* user);

// Formats a message and hands it to the callback; used through GR2_LOG.
void LogMessage(LogLevel level, LogCategory category, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Same, but without the "file(line): " prefix.
void LogPlain(LogLevel level, LogCategory category, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Aligned allocation (null on failure) and its release; alignment is rounded up to a power of two.
void* Allocate(std::size_t size, std::size_t alignment);
void Deallocate(void* memory);

// Test hook: the next `count` allocations after `skip` successful ones fail (0, 0 disables).
void SetAllocationFailure(int skip, int count);

}  // namespace gr2

#define GR2_LOG(level, category, ...) ::gr2::LogMessage(level, category, __FILE__, __LINE__, __VA_ARGS__)
