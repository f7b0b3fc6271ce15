// The application delegate's start-up on the application loop: the order of its steps, the
// offline start, the launch timer, the launch guard's handling of a window that cannot be made,
// and the choice of the interface language.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/delegate.h"
#include "app/gameloop.h"
#include "app/core/input.h"
#include "app/core/options.h"
#include "app/core/sys.h"
#include "app/sysmain.h"
#include "app/core/worldclock.h"
#include "client/Client.h"
#include "ogl/ogl.h"
#include "platform/app/app.h"
#include "support/stepclock.h"
#include "window_fakes.h"

namespace {

using qx3test::StepClock;

// Records the start-up steps instead of touching the machine; the launch steps and the
// launcher's state machine run for real.
class RecordingDelegate : public QX3AppDelegate {
public:
    // Names are appended as the steps begin, so the vector gives the order of the calls.
    std::vector<std::string> steps;
    // When false, sysmain only ends the application loop with status 0; when true, the real one
    // runs and tries to make a window.
    bool realSysmain = false;
    void closeInstaller() override { steps.push_back("closeInstaller"); }
    void silenceXmlErrors() override { steps.push_back("silenceXmlErrors"); }
    void changeToDataFolder() override { steps.push_back("changeToDataFolder"); }
    void loadSettings() override { steps.push_back("loadSettings"); }
    void parseOptions() override { steps.push_back("parseOptions"); }
    void setLanguage() override { steps.push_back("setLanguage"); }
    void setUpLauncher() override
    {
        // The name is recorded before the real step runs, so a step started from inside it appears
        // later in the list.
        steps.push_back("setUpLauncher");
        QX3AppDelegate::setUpLauncher();
    }
    void launchOffline() override
    {
        steps.push_back("launchOffline");
        QX3AppDelegate::launchOffline();
    }
    void launchGame() override
    {
        steps.push_back("launchGame");
        QX3AppDelegate::launchGame();
    }
    void sysmain() override
    {
        steps.push_back("sysmain");
        if (realSysmain)
            QX3AppDelegate::sysmain();
        else
            platAppTerminate(0);
    }
    void applicationWillTerminate() override { steps.push_back("willTerminate"); }
};

// Title, message and button are joined with bars. An empty message leaves two bars side by side,
// as in "Network Error||OK".
std::string lastAlert;
void recordAlert(const char* title, const char* message, const char* button)
{
    lastAlert = std::string(title) + "|" + message + "|" + button;
}

// Gives each test a reset application loop driven by a hand-moved clock, with alerts captured as
// text. The loop, the options, the arguments and the working directory belong to the whole
// process, so SetUp puts them in a known state and TearDown undoes what a test may have left.
class Delegate : public ::testing::Test {
protected:
    StepClock clock;
    std::string savedCwd;
    void SetUp() override
    {
        platAppResetForTests();
        platAppSetClock(&clock);
        platSetAlertFunc(recordAlert);
        lastAlert.clear();
        // An empty address makes the start wait in the launcher; tests that fill it in go straight
        // to the game.
        optServerIp[0] = '\0';
        char* argv[] = {const_cast<char*>("qx3ol"), nullptr};
        sysInitArgs(1, argv);
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer))
            savedCwd = buffer;
    }
    void TearDown() override
    {
        optServerIp[0] = '\0';
        platAppResetForTests();
        gameloopResetForTests();
        sysmainResetForTests();
        clockSetTimeSource(nullptr);
        // A failed return is reported, because later tests would otherwise run in the wrong
        // folder.
        if (!savedCwd.empty() && chdir(savedCwd.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << savedCwd;
    }
};

TEST_F(Delegate, PlainStartPreparesTheProcessThenWaitsInTheLauncherForPlayOffline)
{
    RecordingDelegate d;
    d.applicationDidFinishLaunching();
    const std::vector<std::string> prepared = {"silenceXmlErrors", "changeToDataFolder",
                                               "loadSettings", "parseOptions", "setLanguage",
                                               "setUpLauncher"};
    EXPECT_EQ(d.steps, prepared);
    // The launcher waits for a start button; nothing is launched yet.
    EXPECT_EQ(d.state, 1);
    EXPECT_EQ(d.authPort, 27015);
    EXPECT_EQ(launcherTarget, &d);
    EXPECT_EQ(d.launchTimer, 0);

    // "Play offline": the game starts 0.1 s later from the launch timer, and the application
    // ends with it.
    d.launchOffline();
    EXPECT_EQ(d.state, 6);
    EXPECT_NE(d.launchTimer, 0);
    // The clock counts microseconds. At 99999 the 0.1 s timer is not yet due and launchGame is
    // absent; one more makes 100000 and it fires.
    clock.now += 99999;
    platAppFireDueTimers();
    EXPECT_EQ(d.steps.back(), "launchGame");
    clock.now += 1;
    platAppFireDueTimers();
    // launchGame calls sysmain within the same timer call, so sysmain is already the last step
    // here.
    EXPECT_EQ(d.steps.back(), "sysmain");
    EXPECT_EQ(d.launchTimer, 0);
}

TEST_F(Delegate, AServerOnTheCommandLineStartsTheGameWithoutTheLauncher)
{
    std::strcpy(optServerIp, "127.0.0.1");
    RecordingDelegate d;
    // The run returns because the recorded sysmain asks the loop to terminate. The expected list
    // has no setUpLauncher: with a server given, the start calls launchOffline itself.
    platAppRun(&d);
    const std::vector<std::string> expected = {
        "silenceXmlErrors", "changeToDataFolder", "loadSettings", "parseOptions",
        "setLanguage", "launchOffline", "launchGame", "sysmain", "willTerminate"};
    EXPECT_EQ(d.steps, expected);
}

TEST_F(Delegate, CloseInstallerOnlyForTheFirstOfSeveralArguments)
{
    struct Case {
        std::vector<const char*> args;
        bool closes;
    };
    // The option counts only directly after the program name and in exactly this spelling. Behind
    // "-window 1", or in capitals, it is ignored.
    const Case cases[] = {
        {{"qx3ol", "-closeinstaller"}, true},
        {{"qx3ol", "-closeinstaller", "-window", "1"}, true},
        {{"qx3ol", "-window", "1", "-closeinstaller"}, false},
        {{"qx3ol"}, false},
        {{"qx3ol", "-CLOSEINSTALLER"}, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        // The array ends in a null pointer as a real argv does, while the count passed on leaves
        // that entry out.
        argv.push_back(nullptr);
        sysInitArgs(int(c.args.size()), argv.data());
        RecordingDelegate d;
        d.applicationDidFinishLaunching();
        // The emptiness test comes first so that steps[0] is never read from an empty vector.
        // Index 0 is checked because the installer must be closed before the other steps.
        EXPECT_EQ(!d.steps.empty() && d.steps[0] == "closeInstaller", c.closes) << c.args.size();
        // Each case starts the delegate anew, so the loop is reset in between and then given the
        // step clock again.
        platAppResetForTests();
        platAppSetClock(&clock);
    }
}

TEST_F(Delegate, LaunchOfflineActsOnlyWhileWaitingForAStartButton)
{
    // In each of these states the call must leave both the state and the timer list untouched.
    // State 1, tried below, is the one that moves on to 6.
    for (int state : {0, 2, 5, 6, 7}) {
        RecordingDelegate d;
        d.state = state;
        d.launchOffline();
        EXPECT_EQ(d.state, state);
        EXPECT_EQ(platTimerCount(), 0);
    }
    RecordingDelegate d;
    d.state = 1;
    d.launchOffline();
    EXPECT_EQ(d.state, 6);
    EXPECT_EQ(platTimerCount(), 1);
    // A second press finds state 6 and schedules nothing more.
    d.launchOffline();
    EXPECT_EQ(platTimerCount(), 1);
}

TEST_F(Delegate, AWindowThatCannotBeMadeEndsInAnAlertAndAFailureStatus)
{
    qx3test::FakeWindowSystem ws;
    // The failure travels the whole way: opening the window fails, the display layer throws its
    // text, the launch guard shows that text as the alert's title, and the loop returns the
    // failure status.
    ws.openFails = true;
    windowSetSystem(&ws);
    std::strcpy(optServerIp, "127.0.0.1");
    optWindow = 1;
    RecordingDelegate d;
    d.realSysmain = true;
    testing::internal::CaptureStdout();
    int status = platAppRun(&d);
    std::string out = testing::internal::GetCapturedStdout();
    // The fake is a local object, so it is detached before it goes out of scope.
    windowSetSystem(nullptr);
    optWindow = 0;
    EXPECT_EQ(status, SYS_EXIT_FAILURE);
    EXPECT_NE(out.find("QX3OL Started"), std::string::npos);
    EXPECT_EQ(lastAlert, "Unable To Allocate OpenGL Window Context||OK");
    EXPECT_EQ(d.steps.back(), "willTerminate");
}

// The launch guard: the client's network error is a "Network Error"; anything else the game
// throws is a bug and shows as one, with its text, never as a network error.
int throwNetworkError() { throw ClientNetError(410, "Failed to connect to chat"); }
int throwRuntimeError() { throw std::runtime_error("Out of memory for textures"); }
// An integer carries no text, so the guard falls back to "unknown exception".
int throwInteger() { throw 7; }
int returnNormally() { return 0; }

TEST_F(Delegate, LaunchGuardShowsANetworkErrorOnlyForTheClientsNetworkError)
{
    struct Case {
        // A plain function pointer can be compared, which lets the loop below pick out the runtime
        // error case.
        int (*run)();
        const char* alert;
        int status;
    };
    const Case cases[] = {
        {throwNetworkError, "Network Error||OK", SYS_EXIT_FAILURE},
        {throwRuntimeError, "Internal Error|Out of memory for textures|OK", SYS_EXIT_FAILURE},
        {throwInteger, "Internal Error|unknown exception|OK", SYS_EXIT_FAILURE},
        {returnNormally, "", 0},
    };
    for (const Case& c : cases) {
        lastAlert.clear();
        testing::internal::CaptureStderr();
        // The guard passes on the function's own return value when nothing is thrown, and
        // SYS_EXIT_FAILURE after any of the three exceptions.
        EXPECT_EQ(delegateLaunchGuard(c.run), c.status) << c.alert;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lastAlert, c.alert);
        // The exception's text must reach standard error as well as the alert.
        if (c.run == throwRuntimeError) {
            EXPECT_NE(err.find("Out of memory for textures"), std::string::npos) << err;
        }
    }
}

TEST_F(Delegate, LanguageIsTheFirstSupportedOfTheUsersLanguages)
{
    struct Case {
        std::vector<std::string> languages;
        // The index of the language in use, which is also the result when no entry in the list
        // matches.
        int current;
        int expected;
    };
    // The cases give English 0, Italian 1, French 2, German 3 and Spanish 4. For {"ja", "it"} with
    // 0 in use, "ja" matches nothing and "it" gives 1; for {"ja"} alone with 2 in use the result
    // stays 2.
    const Case cases[] = {
        {{"de", "en"}, 0, 3},
        {{"en", "de"}, 3, 0},
        {{"ja"}, 2, 2},             // none supported: the value stays
        {{}, 4, 4},
        {{"ja", "it"}, 0, 1},       // unsupported entries are skipped
        {{"FR"}, 0, 2},             // canonical form is lower case
        {{"es"}, 0, 4},
        {{"en-US", "fr"}, 0, 2},    // a regional form is not the language itself
        {{"de_DE"}, 1, 1},
        {{""}, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(delegateLanguageFor(c.languages, c.current), c.expected)
            << (c.languages.empty() ? "(none)" : c.languages[0]);
}

TEST_F(Delegate, InitializeRegistersTheLoginDefaults)
{
    QX3AppDelegate::initialize();
    std::string value = "x";
    // Registered defaults answer when nothing is stored (stored values would win).
    ASSERT_TRUE(platDefaultsLookup("QX3OL_RememberUserPassword", value));
    // Either spelling and either value is accepted, since a stored setting takes the place of the
    // registered default.
    EXPECT_TRUE(value == "0" || value == "false" || value == "1" || value == "true");
    EXPECT_TRUE(platDefaultsLookup("QX3OL_UserName", value));
    EXPECT_TRUE(platDefaultsLookup("QX3OL_UserPassword", value));
}

}  // namespace
