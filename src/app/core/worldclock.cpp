// The world clock: time of day advanced by the frame clock at an adjustable rate.
#include "app/core/worldclock.h"

#include <cmath>

#include "app/core/sys.h"

namespace {

uint32_t gSecondOfDay = 43200;
int gDayOfYear = 1;
int gDayOfMonth = 1;
float gRate = 1.0f;
float gFraction = 0.0f;
uint32_t gLastFrameTime = 0;
int gTimeJump = 0;
uint32_t (*gNow)() = nullptr;

uint32_t frameNow()
{
    return gNow ? gNow() : sysGetMilliseconds();
}

} // namespace

int clockInit()
{
    gSecondOfDay = 43200;
    gDayOfYear = 1;
    gDayOfMonth = 1;
    gFraction = 0.0f;
    gRate = 1.0f;
    return 0;
}

int clockTick()
{
    uint32_t t = frameNow();
    if (gLastFrameTime == 0) {
        gLastFrameTime = t;
        return 0;
    }
    // Unsigned difference: correct across a wrap of the millisecond clock.
    uint32_t elapsed = t - gLastFrameTime;
    gLastFrameTime = t;
    gFraction += float(elapsed) * gRate;
    if (gFraction > 1000.0f) {
        float whole = std::floor(gFraction / 1000.0f);
        // A huge rate cannot push more than a few years into one frame.
        const float maxWhole = 1.0e9f;
        gSecondOfDay += uint32_t(whole < maxWhole ? whole : maxWhole);
        gFraction -= 1000.0f * whole;
    }
    if (gSecondOfDay > 86399) {
        // Days set from outside carry no range check; 64-bit sums cannot overflow here.
        int64_t days = gSecondOfDay / 86400;
        gSecondOfDay %= 86400;
        gDayOfYear = int((int64_t(gDayOfYear) + days - 1) % 365 + 1);
        gDayOfMonth = int((int64_t(gDayOfMonth) + days - 1) % 28 + 1);
    }
    if (gTimeJump > 0)
        --gTimeJump;
    return 0;
}

int clockGetSecondOfDay(uint32_t* out)
{
    if (out)
        *out = gSecondOfDay;
    return 0;
}

int clockGetDayOfYear(int* out)
{
    if (out)
        *out = gDayOfYear;
    return 0;
}

int clockGetDayOfMonth(int* out)
{
    if (out)
        *out = gDayOfMonth;
    return 0;
}

int clockGetRate(float* out)
{
    if (out)
        *out = gRate;
    return 0;
}

int clockSetSecondOfDay(uint32_t second)
{
    gSecondOfDay = second;
    gTimeJump = 2;
    return 0;
}

int clockSetDayOfYear(int day)
{
    gDayOfYear = day;
    return 0;
}

int clockSetDayOfMonth(int day)
{
    gDayOfMonth = day;
    return 0;
}

int clockSetRate(float rate)
{
    gRate = rate;
    return 0;
}

bool clockTimeJumpPending()
{
    return gTimeJump > 0;
}

void clockSetTimeSource(uint32_t (*now)())
{
    gNow = now;
}
