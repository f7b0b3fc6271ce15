// The application loop and its timers, on a clock the test drives.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/app/app.h"
#include "support/stepclock.h"
#include "platform/sys/platform.h"
#include "platform_test_util.h"

namespace {

using qx3test::StepClock;

// Checks the application loop, its timers, the registered defaults, the alert hook and termination
// by signal, on a clock that stands under the test's control. The fixture resets the application
// and then installs its StepClock. A Recorder logs the launch and terminate calls, and its
// onLaunch schedules timers from inside platAppRun. The tests then compare the order of the log,
// the clock readings at each firing and the status that the loop returned. Some tests leave the
// loop out and fire the due timers by hand.
class Recorder : public PlatAppDelegate {
public:
    std::vector<std::string>* log;
    std::function<void()> onLaunch;
    explicit Recorder(std::vector<std::string>* l) : log(l) {}
    void applicationDidFinishLaunching() override
    {
        log->push_back("launched");
        if (onLaunch)
            onLaunch();
    }
    void applicationWillTerminate() override { log->push_back("terminate"); }
};

class AppLoop : public ::testing::Test {
protected:
    StepClock clock;
    std::vector<std::string> log;
    void SetUp() override
    {
        // The reset comes first and the clock after it, the order the signal test repeats for each
        // of its passes.
        platAppResetForTests();
        platAppSetClock(&clock);
    }
    void TearDown() override { platAppResetForTests(); }
    // Milliseconds since the clock's start.
    uint64_t ms() const { return (clock.now - 1000000) / 1000; }
};

TEST_F(AppLoop, OneShotTimerFiresOnceAfterItsDelayThenTheLoopRunsOutOfWork)
{
    Recorder d(&log);
    std::vector<uint64_t> firedAt;
    d.onLaunch = [&] {
        // Delays are in seconds and the clock counts microseconds: 0.1 moves it by 100000, which
        // ms() gives as 100.
        platTimerSchedule(0.1, false, [&] { firedAt.push_back(ms()); });
    };
    EXPECT_EQ(platAppRun(&d), 0);
    EXPECT_EQ(firedAt, (std::vector<uint64_t>{100}));
    // Running out of work is not a termination: no terminate handler.
    EXPECT_EQ(log, (std::vector<std::string>{"launched"}));
    EXPECT_EQ(platTimerCount(), 0);
}

TEST_F(AppLoop, RepeatingTimerFiresEveryPeriodUntilItInvalidatesItself)
{
    Recorder d(&log);
    std::vector<uint64_t> firedAt;
    int id = 0;
    d.onLaunch = [&] {
        // The handler takes id by reference because the number is known only once
        // platTimerSchedule has returned. Invalidating on the fourth firing is also what lets
        // platAppRun return, as a live repeating timer is work still to do.
        id = platTimerSchedule(0.1, true, [&] {
            firedAt.push_back(ms());
            if (firedAt.size() == 4)
                platTimerInvalidate(id);
        });
    };
    platAppRun(&d);
    EXPECT_EQ(firedAt, (std::vector<uint64_t>{100, 200, 300, 400}));
    EXPECT_FALSE(platTimerIsValid(id));
}

TEST_F(AppLoop, TimersFireInDueOrderWhateverTheirScheduleOrder)
{
    Recorder d(&log);
    d.onLaunch = [&] {
        // Scheduled as c, a, b but due at 300, 100 and 200 ms, so the log shows whether due time
        // decides.
        platTimerSchedule(0.3, false, [&] { log.push_back("c"); });
        platTimerSchedule(0.1, false, [&] { log.push_back("a"); });
        platTimerSchedule(0.2, false, [&] { log.push_back("b"); });
    };
    platAppRun(&d);
    EXPECT_EQ(log, (std::vector<std::string>{"launched", "a", "b", "c"}));
}

TEST_F(AppLoop, TerminateFromAHandlerEndsTheLoopRunsTheTerminateHandlerAndGivesTheStatus)
{
    Recorder d(&log);
    d.onLaunch = [&] {
        platTimerSchedule(0.1, true, [&] { log.push_back("tick"); });
        // Due at 250 ms, between the second tick at 200 and the third at 300, so exactly two ticks
        // come before "quit". The repeating timer is still valid then, and only the terminate call
        // ends the loop.
        platTimerSchedule(0.25, false, [&] {
            log.push_back("quit");
            platAppTerminate(3);
        });
    };
    EXPECT_EQ(platAppRun(&d), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"launched", "tick", "tick", "quit", "terminate"}));
    EXPECT_FALSE(platAppIsRunning());
}

TEST_F(AppLoop, TerminateDuringLaunchFiresNoTimer)
{
    Recorder d(&log);
    d.onLaunch = [&] {
        // Due at once, so nothing but the terminate call that follows keeps it from firing.
        platTimerSchedule(0.0, false, [&] { log.push_back("fired"); });
        platAppTerminate(0);
    };
    EXPECT_EQ(platAppRun(&d), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"launched", "terminate"}));
}

TEST_F(AppLoop, TimerScheduledByAHandlerWaitsForItsOwnDueTime)
{
    Recorder d(&log);
    std::vector<uint64_t> firedAt;
    d.onLaunch = [&] {
        platTimerSchedule(0.1, false, [&] {
            firedAt.push_back(ms());
            // No delay on top of 100 ms makes it due at 100 ms, so both firings read the same
            // time.
            platTimerSchedule(0.0, false, [&] { firedAt.push_back(ms()); });
        });
    };
    platAppRun(&d);
    EXPECT_EQ(firedAt, (std::vector<uint64_t>{100, 100}));
}

TEST_F(AppLoop, RepeatingTimerThatFellBehindDoesNotFireABurst)
{
    int count = 0;
    platTimerSchedule(0.1, true, [&] { ++count; });
    // Ten periods of 0.1 s have passed, yet the first call fires once and the second not at all:
    // the missed periods are dropped, not made up. One more period of 100000 microseconds then
    // brings the second firing.
    clock.now += 1000000;  // one second late
    EXPECT_EQ(platAppFireDueTimers(), 1);
    EXPECT_EQ(platAppFireDueTimers(), 0);
    clock.now += 100000;
    EXPECT_EQ(platAppFireDueTimers(), 1);
    EXPECT_EQ(count, 2);
}

TEST_F(AppLoop, HostileDelaysAreClampedAndUnknownIdsIgnored)
{
    int fired = 0;
    int negative = platTimerSchedule(-5.0, false, [&] { ++fired; });
    int huge = platTimerSchedule(1.0e300, false, [&] { ++fired; });
    EXPECT_GT(negative, 0);
    EXPECT_NE(negative, huge);
    EXPECT_EQ(platAppFireDueTimers(), 1);  // the negative delay is due at once
    EXPECT_TRUE(platTimerIsValid(huge));
    // Neither number belongs to a timer here. The one-shot with the negative delay went when it
    // fired, so invalidating the huge one leaves a count of 0.
    platTimerInvalidate(12345);
    platTimerInvalidate(0);
    platTimerInvalidate(huge);
    EXPECT_EQ(platTimerCount(), 0);
    // A repeating timer of no period still moves forward.
    platTimerSchedule(0.0, true, [&] { ++fired; });
    // The second call sees the same clock reading and fires nothing, so the next due time lies
    // after now even with a period of 0.
    EXPECT_EQ(platAppFireDueTimers(), 1);
    EXPECT_EQ(platAppFireDueTimers(), 0);
}

TEST_F(AppLoop, RegisteredDefaultsAnswerUntilAValueIsStored)
{
    TempDir dir;
    platDefaultsUseFile(dir.path() + "/test.defaults");
    platRegisterDefault("QX3OL_UserName", "");
    // Starts with a text of its own to show that a registered empty default counts as found and
    // overwrites the output.
    std::string value = "unchanged";
    EXPECT_TRUE(platDefaultsLookup("QX3OL_UserName", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(platDefaultsLookup("NotRegistered", value));
    EXPECT_FALSE(platDefaultsLookup(nullptr, value));
    ASSERT_TRUE(platDefaultsSetString("QX3OL_UserName", "pilot"));
    EXPECT_TRUE(platDefaultsLookup("QX3OL_UserName", value));
    EXPECT_EQ(value, "pilot");
    platDefaultsUseFile("");
}

TEST_F(AppLoop, AlertsGoToTheInstalledFunction)
{
    // Static, so that the lambda can reach it without a capture and still convert to a plain
    // function pointer.
    static std::string seen;
    platSetAlertFunc([](const char* title, const char* message, const char* button) {
        seen = std::string(title) + "|" + message + "|" + button;
    });
    // The null message has to arrive as an empty string, since the installed function appends it
    // to a std::string.
    platShowAlert("Network Error", nullptr, "OK");
    EXPECT_EQ(seen, "Network Error||OK");
}

// SIGTERM and SIGINT end a running application as platAppTerminate(0) does: the terminate
// handler runs (where the settings are saved) and the status is 0, not a kill by the signal.
TEST_F(AppLoop, ATerminationSignalEndsTheLoopInOrderWithStatusZero)
{
    platCatchTermination();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        log.clear();
        // The second signal needs the same fresh start as the first: no log, no old timers, the
        // test's clock and no signal on record.
        platAppResetForTests();
        platAppSetClock(&clock);
        platClearTerminationSignal();
        Recorder d(&log);
        int ticks = 0;
        d.onLaunch = [&] {
            platTimerSchedule(0.1, true, [&] {
                // Raised inside the third tick. The handler returns normally, and the loop must
                // notice the signal before the fourth tick, which keeps ticks at 3.
                if (++ticks == 3)
                    std::raise(signal);
            });
        };
        EXPECT_EQ(platAppRun(&d), 0);
        EXPECT_EQ(platTerminationSignal(), signal);
        EXPECT_EQ(ticks, 3);
        EXPECT_EQ(log, (std::vector<std::string>{"launched", "terminate"}));
    }
    // Keeps the recorded SIGINT from reaching whatever runs next in this process.
    platClearTerminationSignal();
}

}  // namespace
