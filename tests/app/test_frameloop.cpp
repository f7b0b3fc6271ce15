// The frame loop driver: the frame clock's period ticks against a controlled clock, the idle
// rule, the mouse filter, the stage order with its stop at the first failure, and the measured
// frame rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/gameloop.h"
#include "app/sysmain.h"

namespace {

uint32_t fakeNow = 0;
uint32_t readFake() { return fakeNow; }

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        gameloopResetForTests();
        sysmainResetForTests();
        gameloopSetClock(readFake);
    }
    void TearDown() override
    {
        gameloopResetForTests();
        sysmainResetForTests();
    }
    // Starts the clock at `start` (global time 0) and ticks once.
    void startAt(uint32_t start)
    {
        fakeNow = start;
        gameloopTick();
    }
    // Moves to global time t and ticks.
    void tickAt(uint32_t start, uint32_t t)
    {
        fakeNow = start + t;
        gameloopTick();
    }
};

TEST_F(FrameLoop, PeriodTicksCountWholePeriodsSinceTheBaseNotPerFrame)
{
    struct Case {
        uint32_t from, to;   // global times of two frames
        int period;
        uint32_t count, ticks;
    };
    const Case cases[] = {
        // A frame of 2.5 s gives 2 or 3 ticks of the 1000 ms period, by where the boundaries fall.
        {0, 2500, GAMELOOP_PERIOD_1000, 2, 2},
        {600, 3100, GAMELOOP_PERIOD_1000, 3, 3},
        // The 333 ms period: three have completed by 999 ms, the fourth completes at 1332 ms.
        {998, 999, GAMELOOP_PERIOD_333, 3, 1},
        {999, 1000, GAMELOOP_PERIOD_333, 3, 0},
        {1331, 1332, GAMELOOP_PERIOD_333, 4, 1},
        {0, 9, GAMELOOP_PERIOD_10, 0, 0},
        {9, 10, GAMELOOP_PERIOD_10, 1, 1},
        {40, 95, GAMELOOP_PERIOD_50, 1, 1},
        {95, 99, GAMELOOP_PERIOD_100, 0, 0},
        {199, 401, GAMELOOP_PERIOD_200, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        gameloopResetForTests();
        gameloopSetClock(readFake);
        startAt(7000);
        tickAt(7000, c.from);
        tickAt(7000, c.to);
        EXPECT_EQ(gameloopTime, int(c.to));
        EXPECT_EQ(gameloopPeriodCounts[c.period], c.count);
        EXPECT_EQ(gameloopPeriodTicks[c.period], c.ticks);
    }
}

TEST_F(FrameLoop, EveryPeriodTicksInOneFrameThatCrossesAllTheirBoundaries)
{
    startAt(0);
    tickAt(0, 1000);
    const uint32_t expected[GAMELOOP_PERIODS] = {1, 2, 3, 4, 5, 10, 20, 100};
    for (int p = 0; p < GAMELOOP_PERIODS; ++p) {
        EXPECT_EQ(gameloopPeriodTicks[p], expected[p]) << gameloopPeriodMs[p];
        EXPECT_EQ(gameloopPeriodCounts[p], expected[p]) << gameloopPeriodMs[p];
    }
}

TEST_F(FrameLoop, GlobalTimeIsMeasuredFromTheFirstTickAcrossTheClockWrap)
{
    startAt(0xFFFFFF00u);
    EXPECT_EQ(gameloopTime, 0);
    tickAt(0xFFFFFF00u, 0x200);  // the millisecond clock wrapped to 0x100
    EXPECT_EQ(gameloopTime, 0x200);
    EXPECT_EQ(gameloopTime64, 0x200);
    EXPECT_EQ(gameloopSeconds, 0);
    tickAt(0xFFFFFF00u, 2600);
    EXPECT_EQ(gameloopSeconds, 2);
    EXPECT_EQ(gameloopGetTime(), 2600u);
}

// The frame-rate reset at the end of a frame: counting starts again from that frame's time.
int requestReset()
{
    sysResetFrameRate();
    return 1;
}

TEST_F(FrameLoop, AFrameRateResetRestartsTheCountsFromItsTime)
{
    startAt(100);
    tickAt(100, 1700);
    EXPECT_EQ(gameloopPeriodCounts[GAMELOOP_PERIOD_1000], 1u);
    sysSetFrameCallback(requestReset);
    sysRunFrame();
    uint32_t base = 99;
    sysGetFrameRateBase(&base);
    EXPECT_EQ(base, 1700u);
    for (int p = 0; p < GAMELOOP_PERIODS; ++p) {
        EXPECT_EQ(gameloopPeriodCounts[p], 0u);
        EXPECT_EQ(gameloopPeriodTicks[p], 0u);
    }
    // 1700 + 999: no 1000 ms period yet since the base; at 2700 the first.
    tickAt(100, 2699);
    EXPECT_EQ(gameloopPeriodTicks[GAMELOOP_PERIOD_1000], 0u);
    tickAt(100, 2700);
    EXPECT_EQ(gameloopPeriodTicks[GAMELOOP_PERIOD_1000], 1u);
    EXPECT_EQ(gameloopPeriodCounts[GAMELOOP_PERIOD_333], 3u);
}

// ---- the idle rule --------------------------------------------------------------------------

// Drives the idle rule from one input step per second. `inputAt` lists the seconds with input;
// `afkTime` (ms, 0 none) is the away time the interface reports from second `afkFrom` on.
std::vector<int> afkSends(int seconds, const std::vector<int>& inputAt, int afkTime = 0,
                          int afkFrom = -1)
{
    GameloopIdle idle = {0, 0, 0};
    int afkSent = 0;
    std::vector<int> sends;
    for (int s = 0; s <= seconds; ++s) {
        bool input = std::find(inputAt.begin(), inputAt.end(), s) != inputAt.end();
        int away = (afkFrom >= 0 && s >= afkFrom) ? afkTime : 0;
        int mark = 0;
        if (gameloopIdleStep(&idle, s * 1000, input, away, afkSent, &mark))
            sends.push_back(s);
        if (mark)
            afkSent = 1;
    }
    return sends;
}

TEST_F(FrameLoop, InputEveryFourMinutesNeverSendsAfk)
{
    EXPECT_TRUE(afkSends(1200, {0, 240, 480, 720, 960, 1200}).empty());
}

TEST_F(FrameLoop, FiveMinutesWithoutInputSendAfkOnceAtTheNextCheck)
{
    // Checks come at most 5 s (plus one step) apart; the first after 300 s without input sends.
    std::vector<int> sends = afkSends(900, {0});
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_GT(sends[0], 300);
    EXPECT_LE(sends[0], 306);
}

TEST_F(FrameLoop, InputMoreThanASecondAfterTheAwayTimeSendsAfkAgain)
{
    // The chat host reports the player away from 310 s on (away time 305 s); input comes at 400 s.
    std::vector<int> sends = afkSends(420, {0, 400}, 305000, 310);
    ASSERT_GE(sends.size(), 2u);
    EXPECT_LE(sends[0], 306);
    // Nothing while the player stays away; the first check after the input sends the toggle.
    EXPECT_GE(sends[1], 400);
    EXPECT_LE(sends[1], 406);
}

TEST_F(FrameLoop, InputWithinASecondOfTheAwayTimeDoesNotSendAgain)
{
    std::vector<int> sends = afkSends(420, {0, 306}, 305500, 310);
    EXPECT_EQ(sends.size(), 1u);
}

TEST_F(FrameLoop, IdleStepToleratesMissingArguments)
{
    int mark = 7;
    EXPECT_EQ(gameloopIdleStep(nullptr, 1000, 0, 0, 0, &mark), 0);
    EXPECT_EQ(mark, 0);
    GameloopIdle idle = {0, 0, 0};
    EXPECT_EQ(gameloopIdleStep(&idle, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(gameloopIdleStep(&idle, 400000, 0, 0, 0, nullptr), 1);
}

// ---- the mouse filter ------------------------------------------------------------------------

TEST_F(FrameLoop, MouseEventsAreDroppedAndTheRestKeepTheirOrder)
{
    INPUT_EVENT events[] = {
        {5, 1, 1},                   // a key
        {0x80000000u, 4, 0},         // mouse x
        {0x80000002u, 1, 0},         // third mouse axis
        {0x80000003u, 1, 0},         // not a mouse axis
        {0x70000000u, 1, 1},         // left button
        {0x70000004u, 1, 1},         // fifth button
        {0x70000005u, 1, 1},         // beyond the mouse buttons
        {0x70001000u, 1, 1},         // wheel up
        {0x70001001u, 1, 1},         // wheel down
        {0x70001002u, 1, 1},         // not the wheel
        {0x71000000u, 1, 1},         // joystick 1 button
        {9, 0, 0},                   // a key
    };
    int kept = gameloopDropMouseEvents(events, 12);
    ASSERT_EQ(kept, 6);
    const uint32_t codes[] = {5, 0x80000003u, 0x70000005u, 0x70001002u, 0x71000000u, 9};
    for (int i = 0; i < kept; ++i)
        EXPECT_EQ(events[i].code, codes[i]) << i;
    EXPECT_EQ(gameloopDropMouseEvents(nullptr, 4), 0);
    EXPECT_EQ(gameloopDropMouseEvents(events, -1), 0);
}

// ---- the stage order ------------------------------------------------------------------------

std::vector<std::string> calls;
int results[5];

int fakePoll() { calls.push_back("network"); return results[0]; }
int fakeSimulate() { calls.push_back("simulate"); return results[1]; }
int fakeUpdate() { calls.push_back("world"); return results[2]; }
int fakeRender() { calls.push_back("render"); return results[3]; }
int fakePost() { calls.push_back("post"); return results[4]; }
void fakeFinish() { calls.push_back("finish"); }

TEST_F(FrameLoop, StagesRunInOrderAndStopAtTheFirstFailure)
{
    const GameloopStages fakes = {fakePoll, fakeSimulate, fakeUpdate, fakeRender, fakePost,
                                  fakeFinish};
    struct Case {
        int results[5];
        std::vector<std::string> calls;
        int frame;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 1}, {"network", "simulate", "world", "render", "post", "finish"}, 1},
        {{0, 1, 1, 1, 1}, {"network", "finish"}, 0},
        {{1, 0, 1, 1, 1}, {"network", "simulate", "finish"}, 0},
        {{1, 1, 0, 1, 1}, {"network", "simulate", "world", "finish"}, 0},
        {{1, 1, 1, 0, 1}, {"network", "simulate", "world", "render", "finish"}, 0},
        {{1, 1, 1, 1, 0}, {"network", "simulate", "world", "render", "post", "finish"}, 0},
        // Any non-zero result counts as success.
        {{2, -1, 7, 1, 1}, {"network", "simulate", "world", "render", "post", "finish"}, 1},
    };
    gameloopSetStages(&fakes);
    for (const Case& c : cases) {
        calls.clear();
        std::copy(std::begin(c.results), std::end(c.results), results);
        EXPECT_EQ(gameloopFrame(), c.frame);
        EXPECT_EQ(calls, c.calls);
    }
    gameloopSetStages(nullptr);
}

// ---- the measured frame rate ----------------------------------------------------------------

uint32_t frameStep = 50;
int advanceAndMeasure()
{
    fakeNow += frameStep;
    gameloopTick();
    gameloopMeasureFrameRate();
    return 1;
}

TEST_F(FrameLoop, FrameRateIsFramesSinceTheLastMeasurementOverItsTime)
{
    startAt(1000);
    sysSetFrameCallback(advanceAndMeasure);
    // 50 ms frames: 20 frames per second, measured at each 1000 ms boundary.
    frameStep = 50;
    for (int i = 0; i < 45; ++i)
        sysRunFrame();
    EXPECT_FLOAT_EQ(gameloopFrameRate, 20.0f);
    // Slower frames change the next measurement: 125 ms frames give 8 per second.
    frameStep = 125;
    for (int i = 0; i < 24; ++i)
        sysRunFrame();
    EXPECT_FLOAT_EQ(gameloopFrameRate, 8.0f);
}

// ---- the sine table -------------------------------------------------------------------------

TEST_F(FrameLoop, SineTableCoversOneFullPeriod)
{
    gameloopBuildSineTable();
    EXPECT_FLOAT_EQ(gameloopSineScale, 5215.189f);
    EXPECT_FLOAT_EQ(gameloopSineTable[0], 0.0f);
    EXPECT_NEAR(gameloopSineTable[8192], 1.0f, 1e-6);
    EXPECT_NEAR(gameloopSineTable[16384], 0.0f, 1e-6);
    EXPECT_NEAR(gameloopSineTable[24576], -1.0f, 1e-6);
    // An angle in radians times the scale is the index.
    int index = int(0.5f * gameloopSineScale);
    EXPECT_NEAR(gameloopSineTable[index], std::sin(0.5), 2e-4);
}

}  // namespace
