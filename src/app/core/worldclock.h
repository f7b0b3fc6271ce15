// The world clock: the time of day of the game world, advanced by the frame clock at an
// adjustable rate, with a day of the year (1..365) and a day of a 28-day month.
#pragma once

#include <cstdint>

// The last second of the clock's day (the second of the day runs from 0 to it).
constexpr uint32_t CLOCK_LAST_SECOND_OF_DAY = 86399;

// Second of the day 43200 (noon), day 1 of year and month, rate 1, no fraction. The last frame
// time is kept. Returns 0.
int clockInit();
// Advances the clock to the frame clock's current time. Returns 0.
int clockTick();
// Each stores the value when `out` is not null; returns 0.
int clockGetSecondOfDay(uint32_t* out);
int clockGetDayOfYear(int* out);
int clockGetDayOfMonth(int* out);
int clockGetRate(float* out);
// Sets the second of the day and marks a time jump for the next two ticks.
int clockSetSecondOfDay(uint32_t second);
// Store the value as given.
int clockSetDayOfYear(int day);
int clockSetDayOfMonth(int day);
int clockSetRate(float rate);
// True while a time jump set from outside is still pending (the sky refreshes at once).
bool clockTimeJumpPending();

// Where the clock reads the frame clock's millisecond time; null restores the default, the
// shell's millisecond clock.
void clockSetTimeSource(uint32_t (*now)());
