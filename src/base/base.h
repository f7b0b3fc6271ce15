// The base of every module: the one fatal stop, threads and mutexes, and the monotonic clocks.
// Nothing here calls into the game's modules, so any module may use it.
#pragma once

#include <pthread.h>

#include <cstdint>

// The version printed by the fatal stop.
#define SYS_VERSION_TEXT "1, 29, 3, 255"

// The exit status of the fatal stop and of a failed start-up.
#define SYS_EXIT_FAILURE 1

// Prints "Exited Program: file: %s, line: %d, App Version: %s" (and "Message string: %s" when a
// message is given) to standard output and ends the process with status SYS_EXIT_FAILURE.
[[noreturn]] void sysExitProgram(const char* file, int line, const char* message);

// ---- threads and mutexes --------------------------------------------------------------------

typedef void* (*SysThreadFunc)(void*);
// Starts a detached-by-nobody POSIX thread with default attributes; 0 when it could not start.
pthread_t sysThreadCreate(SysThreadFunc start, void* arg);

// A heap-allocated default (non-recursive) mutex; null when it could not be made.
pthread_mutex_t* sysMutexCreate();
// Destroys and frees the mutex; null is ignored. Returns 0.
int sysMutexDestroy(pthread_mutex_t* m);
// The POSIX result of lock, try-lock and unlock (0 on success; EINVAL for a null handle).
int sysMutexLock(pthread_mutex_t* m);
int sysMutexTryLock(pthread_mutex_t* m);
int sysMutexUnlock(pthread_mutex_t* m);

// ---- the process's memory ---------------------------------------------------------------------

// The C library's allocator thresholds, fixed for the process at start-up.
constexpr int kSysMapOwnBlockBytes = 128 * 1024;
// Fixes the allocator's thresholds: a block of kSysMapOwnBlockBytes or more is mapped on its own
// and goes back to the system when freed, and free space at the heap's top beyond that much is
// given back. Left to itself the allocator raises both thresholds to the largest mapped block
// freed so far (up to 32 MiB): from then on blocks of that size come from the heap, and the holes
// that vehicles, models and drawing buffers coming and going leave there stay resident, so the
// process's memory creeps upwards with every such churn however little stays live. Call first
// thing in main(). Returns 1 when both thresholds were set (0 under an allocator that has none).
int sysFixAllocatorThresholds();

// ---- clocks ---------------------------------------------------------------------------------

// Milliseconds of the monotonic clock, wrapping at 2^32: subtract readings as unsigned.
uint32_t sysGetMilliseconds();
// The low 31 bits of the monotonic microsecond clock.
uint32_t sysGetMicroseconds();
