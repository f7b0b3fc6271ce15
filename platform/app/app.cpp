// The application loop and its timers. Everything runs on the thread that called platAppRun.
#include "platform/app/app.h"

#include <time.h>

#include <cstdio>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/sys/platform.h"

namespace {

class RealClock : public PlatAppClock {
public:
    uint64_t nowMicroseconds() override { return platMicroseconds(); }
    void sleepUntil(uint64_t microseconds) override
    {
        uint64_t now = platMicroseconds();
        if (microseconds <= now)
            return;
        uint64_t wait = microseconds - now;
        timespec ts;
        ts.tv_sec = time_t(wait / 1000000u);
        ts.tv_nsec = long(wait % 1000000u) * 1000;
        nanosleep(&ts, nullptr);
    }
};

struct Timer {
    uint64_t due = 0;         // microseconds of the loop's clock
    uint64_t interval = 0;    // microseconds; 0 for a one-shot timer
    std::function<void()> handler;
};

RealClock realClock;
PlatAppClock* clock_ = &realClock;
std::map<int, Timer> timers;
int nextTimerId = 1;
bool running = false;
bool terminateAsked = false;
int exitStatus = 0;
std::map<std::string, std::string> registeredDefaults;
PlatAlertFunc alertFunc = nullptr;

uint64_t toMicroseconds(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    if (seconds > 1.0e9)  // beyond 30 years: as good as never
        seconds = 1.0e9;
    return uint64_t(seconds * 1.0e6 + 0.5);
}

// The id of the scheduled timer due first (ties: the lower id), or 0 when none is scheduled.
int firstDue()
{
    int best = 0;
    uint64_t bestDue = 0;
    for (auto& [id, t] : timers) {
        if (best == 0 || t.due < bestDue) {
            best = id;
            bestDue = t.due;
        }
    }
    return best;
}

// Runs one timer's handler; a repeating timer is moved to its next due time first, so the
// handler may invalidate it.
void fire(int id)
{
    auto it = timers.find(id);
    if (it == timers.end())
        return;
    std::function<void()> handler = it->second.handler;
    if (it->second.interval > 0) {
        uint64_t now = clock_->nowMicroseconds();
        uint64_t next = it->second.due + it->second.interval;
        // A loop that fell behind does not fire a burst of catch-up calls.
        it->second.due = next > now ? next : now + it->second.interval;
    } else {
        timers.erase(it);
    }
    if (handler)
        handler();
}

}  // namespace

void platAppSetClock(PlatAppClock* clock) { clock_ = clock ? clock : &realClock; }

int platAppRun(PlatAppDelegate* delegate)
{
    running = true;
    terminateAsked = false;
    exitStatus = 0;
    if (delegate)
        delegate->applicationDidFinishLaunching();
    while (!terminateAsked) {
        // SIGTERM or SIGINT ends the application as its own Quit does.
        if (int signal = platTerminationSignal()) {
            std::printf("[app] signal %d: the application ends\n", signal);
            std::fflush(stdout);
            platAppTerminate(0);
            break;
        }
        int id = firstDue();
        if (id == 0) {
            std::printf("[app] nothing left to run: the application ends\n");
            std::fflush(stdout);
            break;
        }
        uint64_t due = timers[id].due;
        if (clock_->nowMicroseconds() < due)
            clock_->sleepUntil(due);
        platAppFireDueTimers();
    }
    if (terminateAsked && delegate)
        delegate->applicationWillTerminate();
    running = false;
    return exitStatus;
}

void platAppTerminate(int status)
{
    exitStatus = status;
    terminateAsked = true;
}

int platAppIsRunning() { return running ? 1 : 0; }

int platTimerSchedule(double seconds, bool repeats, std::function<void()> handler)
{
    Timer t;
    t.interval = repeats ? toMicroseconds(seconds) : 0;
    if (repeats && t.interval == 0)
        t.interval = 1;  // a repeating timer always moves forward
    t.due = clock_->nowMicroseconds() + toMicroseconds(seconds);
    t.handler = std::move(handler);
    int id = nextTimerId++;
    if (nextTimerId <= 0)
        nextTimerId = 1;
    timers[id] = std::move(t);
    return id;
}

void platTimerInvalidate(int id) { timers.erase(id); }

int platTimerIsValid(int id) { return timers.count(id) ? 1 : 0; }

int platTimerCount() { return int(timers.size()); }

int platAppFireDueTimers()
{
    uint64_t now = clock_->nowMicroseconds();
    // Collect first: handlers may schedule or invalidate timers, and a timer scheduled by a
    // handler waits for the next pass.
    std::vector<std::pair<uint64_t, int>> due;
    for (auto& [id, t] : timers)
        if (t.due <= now)
            due.emplace_back(t.due, id);
    std::sort(due.begin(), due.end());
    int fired = 0;
    for (auto& [when, id] : due) {
        if (terminateAsked)
            break;
        if (!timers.count(id))
            continue;
        fire(id);
        ++fired;
    }
    return fired;
}

void platRegisterDefault(const char* key, const char* value)
{
    if (!key || !value)
        return;
    registeredDefaults[key] = value;
}

bool platDefaultsLookup(const char* key, std::string& out)
{
    if (!key)
        return false;
    if (platDefaultsGetString(key, out))
        return true;
    auto it = registeredDefaults.find(key);
    if (it == registeredDefaults.end())
        return false;
    out = it->second;
    return true;
}

void platSetAlertFunc(PlatAlertFunc func) { alertFunc = func; }

void platShowAlert(const char* title, const char* message, const char* button)
{
    if (alertFunc) {
        alertFunc(title ? title : "", message ? message : "", button ? button : "");
        return;
    }
    std::printf("ALERT: %s: %s\n", title ? title : "", message ? message : "");
    std::fflush(stdout);
}

void platAppResetForTests()
{
    timers.clear();
    nextTimerId = 1;
    running = false;
    terminateAsked = false;
    exitStatus = 0;
    registeredDefaults.clear();
    alertFunc = nullptr;
    clock_ = &realClock;
}
