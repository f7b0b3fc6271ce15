// The frame clock: the one global millisecond time base every module reads, the period ticks
// and the sine table. It sits in the application core so that every layer may read it; the frame
// loop (app/gameloop.h) advances it once a frame with gameloopTick.
#pragma once

#include <cstdint>

// ---- the frame clock ------------------------------------------------------------------------

// The eight periods, in this order: 1000, 500, 333, 250, 200, 100, 50 and 10 ms.
enum {
    GAMELOOP_PERIOD_1000 = 0,
    GAMELOOP_PERIOD_500,
    GAMELOOP_PERIOD_333,
    GAMELOOP_PERIOD_250,
    GAMELOOP_PERIOD_200,
    GAMELOOP_PERIOD_100,
    GAMELOOP_PERIOD_50,
    GAMELOOP_PERIOD_10,
    GAMELOOP_PERIODS
};
extern const uint32_t gameloopPeriodMs[GAMELOOP_PERIODS];

// Milliseconds since the first frame-clock call: the time base of every module.
extern int gameloopTime;
// The same clock in 64 bits (does not wrap).
extern int64_t gameloopTime64;
// Whole seconds of the frame clock.
extern int gameloopSeconds;
// Whole periods between the frame-rate base and now, per period.
extern uint32_t gameloopPeriodCounts[GAMELOOP_PERIODS];
// Periods completed since the previous frame (usually 0 or 1); work at a fixed rate runs when
// the ticks of its period are not 0.
extern uint32_t gameloopPeriodTicks[GAMELOOP_PERIODS];
// Frames per second measured at the last 1000 ms boundary.
extern float gameloopFrameRate;

// The sine table: entry i = sin(i * 2pi / 32768); an angle in radians times gameloopSineScale is
// the index.
#define GAMELOOP_SINE_ENTRIES 32768
extern float gameloopSineTable[GAMELOOP_SINE_ENTRIES];
extern float gameloopSineScale;
// Fills the sine table and its scale (also done by gameloopInit).
void gameloopBuildSineTable();

// Where the frame clock reads milliseconds (null: sysGetMilliseconds). Tests install a
// controlled clock; the first gameloopTick after this call takes a new start time.
void gameloopSetClock(uint32_t (*now)());
// The global time as the world clock's time source reads it.
uint32_t gameloopGetTime();

// Advances the clock to the time source's reading: the 32- and 64-bit times and whole seconds,
// then the ticks of each period counted from `periodBase` (the frame-rate measurement's start).
void gameloopAdvanceClock(uint32_t periodBase);
// The switches of the script function enableimapinput (1 blocks that input of the input
// mapping): set by the interface, read by the frame loop's input step.
extern int gameloopKeyBlock;
extern int gameloopMouseBlock;
// Test hook: forgets the clock's source, start and times.
void gameloopResetClockForTests();
