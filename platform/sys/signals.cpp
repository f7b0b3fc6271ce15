// SIGTERM and SIGINT turned into a request the program's loops read.
#include "platform/sys/platform.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t gSignal = 0;

extern "C" void recordSignal(int signal)
{
    gSignal = signal;
}

} // namespace

void platCatchTermination()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action{};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and waits carry on: the loops look at the request between frames.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int platTerminationSignal()
{
    return int(gSignal);
}

void platClearTerminationSignal()
{
    gSignal = 0;
}
