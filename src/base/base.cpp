// The fatal stop, threads and mutexes, and the monotonic clocks.
#include "base/base.h"

#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/clock.h"

void sysExitProgram(const char* file, int line, const char* message)
{
    // A null file name is swapped for text, because printf's %s must not be given a null pointer.
    std::printf("Exited Program: file: %s, line: %d, App Version: %s\n", file ? file : "(null)", line,
                SYS_VERSION_TEXT);
    if (message)
        std::printf("Message string: %s\n", message);
    // Flushed here so the message is out before std::exit runs the exit handlers, whatever they
    // do.
    std::fflush(stdout);
    std::exit(SYS_EXIT_FAILURE);
}

pthread_t sysThreadCreate(SysThreadFunc start, void* arg)
{
    pthread_t id{};
    if (!start || pthread_create(&id, nullptr, start, arg) != 0)
        return 0;
    return id;
}

pthread_mutex_t* sysMutexCreate()
{
    auto* m = static_cast<pthread_mutex_t*>(std::malloc(sizeof(pthread_mutex_t)));
    if (!m)
        return nullptr;
    // A mutex that could not be initialised gives its memory back at once, since the caller gets
    // only null.
    if (pthread_mutex_init(m, nullptr) != 0) {
        std::free(m);
        return nullptr;
    }
    return m;
}

int sysMutexDestroy(pthread_mutex_t* m)
{
    if (m) {
        // No thread may hold or wait for the mutex here: destroying a locked one is undefined.
        pthread_mutex_destroy(m);
        std::free(m);
    }
    return 0;
}

int sysMutexLock(pthread_mutex_t* m)
{
    return m ? pthread_mutex_lock(m) : EINVAL;
}

int sysMutexTryLock(pthread_mutex_t* m)
{
    return m ? pthread_mutex_trylock(m) : EINVAL;
}

int sysMutexUnlock(pthread_mutex_t* m)
{
    return m ? pthread_mutex_unlock(m) : EINVAL;
}

uint64_t platMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying, so the seconds cannot overflow: 2 s and 5999 ns give 2000005.
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

int sysFixAllocatorThresholds()
{
    const int mapped = mallopt(M_MMAP_THRESHOLD, kSysMapOwnBlockBytes);
    const int trimmed = mallopt(M_TRIM_THRESHOLD, kSysMapOwnBlockBytes);
    return mapped == 1 && trimmed == 1 ? 1 : 0;
}

uint32_t sysGetMilliseconds()
{
    // Divided while still 64 bits wide: cutting first would wrap after about 71 minutes.
    return uint32_t(platMicroseconds() / 1000u);
}

uint32_t sysGetMicroseconds()
{
    // Fits a non-negative int; restarts from 0 about every 36 minutes.
    return uint32_t(platMicroseconds()) & 0x7FFFFFFFu;
}
