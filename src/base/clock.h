// The monotonic microsecond clock every clock of the game reads.
#pragma once

#include <cstdint>

// Microseconds of a monotonic clock (never goes back, unaffected by changes of the wall time).
uint64_t platMicroseconds();
