// The game main routine's frame driver: callbacks, the first frame's hand-over and frame-rate
// reset, stopping after the frame in progress, pending screenshots and the frame rate.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/archive.h"
#include "app/cfgstore.h"
#include "app/core/display.h"
#include "app/core/sys.h"
#include "app/gameloop.h"
#include "app/startup.h"
#include "app/sysmain.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "window_fakes.h"

using qx3test::FakeWindowSystem;

namespace {

std::vector<std::string> trace;
uint32_t now = 0;
uint32_t readNow() { return now; }

class MainRoutine : public ::testing::Test {
protected:
    void SetUp() override
    {
        trace.clear();
        gameloopResetForTests();
        sysmainResetForTests();
        gameloopSetClock(readNow);
        now = 5000;
    }
    void TearDown() override
    {
        gameloopResetForTests();
        sysmainResetForTests();
    }
};

int startupOnce()
{
    trace.push_back("startup");
    sysSetStartupCallback(nullptr);
    return 1;
}
int frameRecord()
{
    trace.push_back("frame");
    return 0;
}

TEST_F(MainRoutine, StartupCallbackRunsBeforeTheFrameCallbackAndMayRemoveItself)
{
    sysSetStartupCallback(startupOnce);
    sysSetFrameCallback(frameRecord);
    EXPECT_EQ(sysRunFrame(), 1);
    EXPECT_EQ(sysPumpFrame(), 0);
    EXPECT_EQ(trace, (std::vector<std::string>{"startup", "frame", "frame"}));
    EXPECT_EQ(piGetFrameCount(), 2);
}

TEST_F(MainRoutine, NoCallbacksStillMakeAFrame)
{
    EXPECT_EQ(sysRunFrame(), 1);
    EXPECT_EQ(piGetFrameCount(), 1);
}

// Fake stages keep the real frame callback away from the window and the game modules.
int stage() { return 1; }
int stageRecord()
{
    trace.push_back("stages");
    gameloopTick();
    return 1;
}
void finish() {}

TEST_F(MainRoutine, TheFirstFrameHandsOverToTheFrameLoopAndResetsTheFrameRate)
{
    const GameloopStages fakes = {stageRecord, stage, stage, stage, stage, finish};
    gameloopSetStages(&fakes);
    sysSetFrameCallback(frameRecord);
    sysSetStartupCallback(rnStartupFrame);
    gameloopTick();  // global time 0 at 5000
    now = 5750;
    sysRunFrame();

    // The start-up callback ran once and made the frame loop the frame callback, which ran in
    // the same frame.
    EXPECT_EQ(sysGetStartupCallback(), nullptr);
    EXPECT_EQ(sysGetFrameCallback(), &gameloopFrame);
    EXPECT_EQ(trace, (std::vector<std::string>{"stages"}));
    // The frame-rate count starts again after that frame.
    EXPECT_EQ(piGetFrameCount(), 0);
    uint32_t base = 1;
    sysGetFrameRateBase(&base);
    EXPECT_EQ(base, 750u);
    sysRunFrame();
    sysRunFrame();
    EXPECT_EQ(piGetFrameCount(), 2);
    EXPECT_EQ(sysGetStartupCallback(), nullptr);
    // sysGetFrameRate measures from the first frame.
    now = 6750;
    gameloopTick();
    EXPECT_FLOAT_EQ(sysGetFrameRate(), 2.0f);
    gameloopSetStages(nullptr);
}

int stopOnThird()
{
    trace.push_back("frame");
    if (trace.size() == 3)
        sysmainStop();
    return 1;
}

TEST_F(MainRoutine, StopDuringAFrameLetsItFinishAndBePresentedBeforeQuit)
{
    FakeWindowSystem ws;
    windowSetSystem(&ws);
    ASSERT_EQ(ddpCreateWnd(nullptr, nullptr, 640, 480, 32, 0, 0, 0), 1);
    int swapsBefore = ws.swaps;
    sysSetFrameCallback(stopOnThird);
    sysmainRunning = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(sysmainLoop(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(trace.size(), 3u);
    EXPECT_EQ(ws.swaps - swapsBefore, 3);
    EXPECT_NE(out.find("QX3OL Quit"), std::string::npos);
    EXPECT_EQ(sysmainRunning, 0);
    ddpDestroyWnd();
    windowSetSystem(nullptr);
}

int quitByWindow()
{
    trace.push_back("frame");
    if (trace.size() == 2)
        sysRequestQuit();  // what closing the window does
    return 1;
}

TEST_F(MainRoutine, AQuitRequestEndsTheLoopAfterThatFrame)
{
    sysSetFrameCallback(quitByWindow);
    sysmainRunning = 1;
    testing::internal::CaptureStdout();
    sysmainLoop();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(trace.size(), 2u);
    EXPECT_NE(out.find("QX3OL Quit"), std::string::npos);
    sysClearQuitRequest();
}

TEST_F(MainRoutine, EachFrameTakesOnePendingScreenshot)
{
    sysRequestScreenshot();
    sysRequestScreenshot();
    EXPECT_EQ(sysPendingScreenshots(), 2);
    sysRunFrame();
    EXPECT_EQ(sysPendingScreenshots(), 1);
    sysRunFrame();
    EXPECT_EQ(sysPendingScreenshots(), 0);
    sysRunFrame();
    EXPECT_EQ(sysPendingScreenshots(), 0);
}

TEST_F(MainRoutine, FrameRateIsFramesOverTheTimeSinceTheBase)
{
    gameloopTick();  // global time 0
    EXPECT_FLOAT_EQ(sysGetFrameRate(), 0.0f);  // no frame, no time
    for (int i = 0; i < 30; ++i)
        sysRunFrame();
    EXPECT_FLOAT_EQ(sysGetFrameRate(), 0.0f);  // no time has passed
    now += 500;
    gameloopTick();
    EXPECT_FLOAT_EQ(sysGetFrameRate(), 60.0f);
    EXPECT_EQ(sysGetFrameRateBase(nullptr), 0);
}

TEST_F(MainRoutine, TheArchiveKeyComesFromTheSettingsStoreBeforeMounting)
{
    // Settings files of this test only, in a sub-folder of the preferences folder.
    std::string folder = std::string(sysPrefsFolder()) + "sysmain.XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    cfgSetPrefsSubfolder(std::filesystem::path(folder).filename().c_str());
    cfgLoad();
    const std::string custom(64, 'a');
    struct Case {
        const char* stored;  // null: the key is absent
        int result;
        std::string key;
    };
    const Case cases[] = {
        {nullptr, 1, arcDefaultCipherKey()},
        {custom.c_str(), 1, custom},
        {"not a key", 0, arcDefaultCipherKey()},
        {"abcd", 0, arcDefaultCipherKey()},
        {"", 1, arcDefaultCipherKey()},
    };
    for (const Case& c : cases) {
        if (c.stored) {
            ASSERT_EQ(cfgSetString("archive.key", c.stored), 1);
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(sysmainApplyArchiveKey(), c.result) << (c.stored ? c.stored : "(absent)");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(arcGetCipherKey(), c.key);
        EXPECT_EQ(out.find("not a valid key") != std::string::npos, c.result == 0);
    }
    arcSetCipherKey(nullptr);
    cfgSetPrefsSubfolder(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

// The pacer of the screens around the world: the rest of a refresh period after each frame,
// 60 Hz when the display does not tell, and a fresh count after a frame that missed a period.
TEST(FramePacer, WaitsForTheNextRefresh)
{
    struct Step {
        uint64_t now;
        int hz;
        uint64_t wait;
    } steps[] = {
        {1000000, 0, 16666},   // the first frame: one period at 60 Hz
        {1010000, 0, 23332},   // 10 ms later: up to the second period's end (1 033 332)
        {1033332, 0, 16666},   // on time
        {1200000, 0, 16666},   // a long frame: the count starts again
        {1216666, 100, 10000}, // the display's own rate
    };
    SysFramePacer pacer;
    for (const Step& s : steps)
        EXPECT_EQ(pacer.waitAfter(s.now, s.hz), s.wait) << s.now;
}

// The cap of QX3_MAX_FPS: whole frames a second up to 1000; anything else is no cap.
TEST(FramePacer, ReadsTheFrameRateCap)
{
    const struct {
        const char* text;
        int cap;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"30", 30}, {"1000", 1000}, {"1001", 0},
                 {"-5", 0},    {"30fps", 0}, {"fast", 0}, {" 30", 30}, {"99999999999999999999", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(sysmainFrameRateCap(c.text), c.cap) << (c.text ? c.text : "(unset)");
}

// The world runs flat out or at the cap; the screens around it at the refresh, or the lower cap.
TEST(FramePacer, PacesTheWorldToTheCapAndTheScreensToTheLowerRate)
{
    const struct {
        bool world;
        int refresh, cap, rate;
    } cases[] = {{true, 60, 0, 0},   {true, 60, 30, 30},  {true, 60, 120, 120}, {false, 60, 0, 60},
                 {false, 0, 0, 60},  {false, 60, 30, 30}, {false, 75, 120, 75}, {false, 0, 100, 60}};
    for (const auto& c : cases)
        EXPECT_EQ(sysmainPacedRate(c.world, c.refresh, c.cap), c.rate)
            << "world " << c.world << ", refresh " << c.refresh << ", cap " << c.cap;
}
