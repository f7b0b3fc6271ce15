// The frame clock: the global millisecond time, its 64-bit twin, the period ticks and the sine
// table.
#include "app/core/frameclock.h"

#include <cmath>
#include <cstring>

#include "app/core/sys.h"

// Turns readings of a millisecond source into the global times, then into ticks per period. An
// advance reads the source once, derives the 32-bit time from the start reading and the 64-bit
// time from the previous one, and counts periods from the caller's base. The times are plain
// globals, current only after an advance.
const uint32_t gameloopPeriodMs[GAMELOOP_PERIODS] = {1000, 500, 333, 250, 200, 100, 50, 10};

int gameloopTime = 0;
int64_t gameloopTime64 = 0;
int gameloopSeconds = 0;
uint32_t gameloopPeriodCounts[GAMELOOP_PERIODS];
uint32_t gameloopPeriodTicks[GAMELOOP_PERIODS];
float gameloopFrameRate = 0.0f;
float gameloopSineTable[GAMELOOP_SINE_ENTRIES];
float gameloopSineScale = 0.0f;
int gameloopKeyBlock = 0;
int gameloopMouseBlock = 0;

namespace {

uint32_t (*clockNow)() = nullptr;
bool clockStarted = false;
uint32_t startTime = 0;     // the clock's reading at the first tick
uint32_t lastRawTime = 0;   // the clock's reading at the previous tick (for the 64-bit time)

uint32_t readClock() { return clockNow ? clockNow() : sysGetMilliseconds(); }

}  // namespace

void gameloopSetClock(uint32_t (*now)())
{
    // The next advance takes its reading as the new start, so gameloopTime restarts at 0 while
    // gameloopTime64 carries on.
    clockNow = now;
    clockStarted = false;
}

uint32_t gameloopGetTime() { return uint32_t(gameloopTime); }

void gameloopBuildSineTable()
{
    // 32768 / 2pi: pi/2 times this is about 8192, where the table holds 1.
    gameloopSineScale = 5215.189f;
    const float step = 6.2831855f * (1.0f / 32768.0f);
    for (int i = 0; i < GAMELOOP_SINE_ENTRIES; ++i) {
        float angle = float(i) * step;
        gameloopSineTable[i] = float(std::sin(double(angle)));
    }
}

void gameloopAdvanceClock(uint32_t periodBase)
{
    uint32_t raw = readClock();
    if (!clockStarted) {
        clockStarted = true;
        startTime = raw;
        lastRawTime = raw;
    }
    gameloopTime = int(raw - startTime);
    // Unsigned subtraction keeps the step right when the 32-bit reading wraps between two
    // advances.
    gameloopTime64 += int64_t(uint32_t(raw - lastRawTime));
    lastRawTime = raw;
    gameloopSeconds = int(gameloopTime64 / 1000);

    uint32_t elapsed = uint32_t(gameloopTime) - periodBase;
    for (int p = 0; p < GAMELOOP_PERIODS; ++p) {
        uint32_t count = elapsed / gameloopPeriodMs[p];
        // With the 50 ms period, elapsed going from 1040 to 1056 moves the count from 20 to 21:
        // one tick.
        gameloopPeriodTicks[p] = count - gameloopPeriodCounts[p];
        gameloopPeriodCounts[p] = count;
    }
}

void gameloopResetClockForTests()
{
    clockNow = nullptr;
    clockStarted = false;
    startTime = lastRawTime = 0;
    gameloopTime = 0;
    gameloopTime64 = 0;
    gameloopSeconds = 0;
    std::memset(gameloopPeriodCounts, 0, sizeof gameloopPeriodCounts);
    std::memset(gameloopPeriodTicks, 0, sizeof gameloopPeriodTicks);
    gameloopFrameRate = 0.0f;
}
