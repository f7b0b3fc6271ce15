// The world clock under an injected frame clock.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core/worldclock.h"

namespace {

uint32_t gWorldClockNow;
uint32_t worldClockNow()
{
    return gWorldClockNow;
}

class WorldClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        clockSetTimeSource(worldClockNow);
        // Make the clock's remembered frame time non-zero, then start from a clean state.
        gWorldClockNow = 1000;
        clockTick();
        clockTick();
        clockInit();
    }
    void TearDown() override { clockSetTimeSource(nullptr); }
    // Advances the frame clock by ms and ticks once.
    void tickAfter(uint32_t ms)
    {
        gWorldClockNow += ms;
        clockTick();
    }
    static uint32_t second()
    {
        uint32_t s = 0;
        clockGetSecondOfDay(&s);
        return s;
    }
    static int dayOfYear()
    {
        int d = 0;
        clockGetDayOfYear(&d);
        return d;
    }
    static int dayOfMonth()
    {
        int d = 0;
        clockGetDayOfMonth(&d);
        return d;
    }
};

} // namespace

TEST_F(WorldClock, StartsAtNoonOnDayOne)
{
    float rate = 0;
    clockGetRate(&rate);
    EXPECT_EQ(second(), 43200u);
    EXPECT_EQ(dayOfYear(), 1);
    EXPECT_EQ(dayOfMonth(), 1);
    EXPECT_EQ(rate, 1.0f);
    EXPECT_EQ(clockGetSecondOfDay(nullptr), 0);  // null outputs are accepted
}

TEST_F(WorldClock, FractionCarriesBetweenTicks)
{
    tickAfter(1500);
    EXPECT_EQ(second(), 43201u);  // 1500 ms: one second, 500 left over
    tickAfter(499);
    EXPECT_EQ(second(), 43201u);  // exactly 999
    tickAfter(1);
    EXPECT_EQ(second(), 43201u);  // exactly 1000 is not yet counted
    tickAfter(1);
    EXPECT_EQ(second(), 43202u);
}

TEST_F(WorldClock, RateScalesGameTime)
{
    clockSetRate(60.0f);
    tickAfter(1000);
    EXPECT_EQ(second(), 43260u);
    clockSetRate(0.0f);
    tickAfter(100000);
    EXPECT_EQ(second(), 43260u);
    clockSetRate(-5.0f);
    tickAfter(100000);
    EXPECT_EQ(second(), 43260u);  // a negative rate adds nothing
}

TEST_F(WorldClock, MidnightAdvancesTheDays)
{
    struct Case {
        uint32_t startSecond;
        int startYear, startMonth;
        uint32_t advanceMs;
        uint32_t second;
        int year, month;
    } cases[] = {
        {86399, 1, 1, 2001, 1, 2, 2},
        {86399, 365, 28, 2001, 1, 1, 1},
        {0, 364, 27, 3u * 86400u * 1000u + 1u, 0, 2, 2},
        {86000, 10, 10, 500u * 1000u + 1u, 100, 11, 11},
    };
    for (const Case& c : cases) {
        clockInit();  // clears the fraction
        clockSetSecondOfDay(c.startSecond);
        clockSetDayOfYear(c.startYear);
        clockSetDayOfMonth(c.startMonth);
        tickAfter(c.advanceMs);
        EXPECT_EQ(second(), c.second) << c.startSecond << "+" << c.advanceMs;
        EXPECT_EQ(dayOfYear(), c.year) << c.startSecond << "+" << c.advanceMs;
        EXPECT_EQ(dayOfMonth(), c.month) << c.startSecond << "+" << c.advanceMs;
    }
}

TEST_F(WorldClock, AWrapOfTheFrameClockStillCountsTheElapsedTime)
{
    gWorldClockNow = 0xFFFFFC18u;  // 1000 ms before the wrap
    clockTick();
    clockInit();
    tickAfter(3000);  // wraps to 2000
    EXPECT_EQ(gWorldClockNow, 2000u);
    EXPECT_EQ(second(), 43203u);
}

TEST_F(WorldClock, TimeJumpLastsTwoTicks)
{
    EXPECT_FALSE(clockTimeJumpPending());
    clockSetSecondOfDay(3600);
    EXPECT_TRUE(clockTimeJumpPending());
    tickAfter(10);
    EXPECT_TRUE(clockTimeJumpPending());
    tickAfter(10);
    EXPECT_FALSE(clockTimeJumpPending());
    EXPECT_EQ(second(), 3600u);
}

TEST_F(WorldClock, HostileValuesFromOutsideDoNotBreakTheArithmetic)
{
    clockSetDayOfYear(2147483647);
    clockSetDayOfMonth(-2147483647 - 1);
    clockSetSecondOfDay(0xFFFFFFF0u);
    clockSetRate(1e30f);
    tickAfter(1000);
    EXPECT_LT(second(), 86400u);
}

// A fresh process: the clock has never ticked, so its remembered frame time is still 0.
TEST(WorldClockDeathTest, FirstTicksOfTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        clockSetTimeSource(worldClockNow);
        uint32_t s = 0;
        gWorldClockNow = 5000;
        clockTick();  // only remembers the frame time
        clockGetSecondOfDay(&s);
        bool ok = s == 43200;
        gWorldClockNow += 1500;
        clockTick();
        clockGetSecondOfDay(&s);
        ok = ok && s == 43201;
        gWorldClockNow += 500;  // the 500 left over make exactly 1000: not yet a second
        clockTick();
        clockGetSecondOfDay(&s);
        ok = ok && s == 43201;
        gWorldClockNow += 1;
        clockTick();
        clockGetSecondOfDay(&s);
        ok = ok && s == 43202;
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}
