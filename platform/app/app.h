// The application loop: stands in for the desktop's application object, its run loop and its
// timers. A delegate receives "did finish launching" once the loop runs and "will terminate"
// when the application ends; one-shot and repeating timers fire on the loop's thread. The loop
// reads a replaceable clock, so tests drive timers without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class PlatAppDelegate {
public:
    virtual ~PlatAppDelegate() = default;
    // Called once, on the loop, before any timer fires.
    virtual void applicationDidFinishLaunching() {}
    // Called once when the application ends through platAppTerminate.
    virtual void applicationWillTerminate() {}
};

// The loop's time and waiting. The real clock is the monotonic clock and sleeps; a test clock
// advances its own time in sleepUntil.
class PlatAppClock {
public:
    virtual ~PlatAppClock() = default;
    virtual uint64_t nowMicroseconds() = 0;
    virtual void sleepUntil(uint64_t microseconds) = 0;
};
// Installs a clock (not owned); null returns to the real one.
void platAppSetClock(PlatAppClock* clock);

// Runs the application: the delegate's launch handler, then timers in due order until
// termination is asked for, or until nothing is scheduled that could wake the loop (logged).
// Returns the exit status given to platAppTerminate (0 when the loop ran out of work).
int platAppRun(PlatAppDelegate* delegate);
// Asks the application to end: the loop stops after the handler running now, the delegate's
// terminate handler runs and platAppRun returns `status`. Outside a running loop it only records
// the status.
void platAppTerminate(int status = 0);
// 1 while platAppRun is running.
int platAppIsRunning();

// A timer firing `seconds` from now (at least 0), once or every `seconds`; the id (> 0).
int platTimerSchedule(double seconds, bool repeats, std::function<void()> handler);
// Stops a timer; unknown ids are ignored. A timer may invalidate itself from its handler.
void platTimerInvalidate(int id);
// 1 while the timer is scheduled.
int platTimerIsValid(int id);
// The number of scheduled timers.
int platTimerCount();
// Fires every timer due at the clock's current time (in due order, each once); the number fired.
int platAppFireDueTimers();

// The registration domain of the user defaults: values readers fall back on when the key is not
// stored.
void platRegisterDefault(const char* key, const char* value);
// The stored value, else the registered one; false when neither exists.
bool platDefaultsLookup(const char* key, std::string& out);

// An alert with a title, a message and one button. The stand-in prints "ALERT: title: message"
// on standard output; tests may install their own.
typedef void (*PlatAlertFunc)(const char* title, const char* message, const char* button);
void platSetAlertFunc(PlatAlertFunc func);
void platShowAlert(const char* title, const char* message, const char* button);

// Test hook: drops every timer, the delegate and the registered defaults.
void platAppResetForTests();
