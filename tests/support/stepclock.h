// A clock for the application loop that moves only when the loop waits for its next timer, so
// timers fire at exact times without the test sleeping.
#pragma once

#include <cstdint>

#include "platform/app/app.h"

namespace qx3test {

class StepClock : public PlatAppClock {
public:
    uint64_t now = 1000000;  // microseconds
    uint64_t nowMicroseconds() override { return now; }
    void sleepUntil(uint64_t t) override
    {
        if (t > now)
            now = t;
    }
};

}  // namespace qx3test
