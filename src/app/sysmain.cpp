// The game main routine and the frame driver.
#include "app/sysmain.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/core/archive.h"
#include "app/core/cfg.h"
#include "app/core/display.h"
#include "app/core/file.h"
#include "app/gameloop.h"
#include "app/core/input.h"
#include "app/core/options.h"
#include "app/startup.h"
#include "app/core/sys.h"
#include "app/core/worldclock.h"
#include "app/worldlist.h"
#include "client/netcode2.h"
#include "fx/fx.h"
#include "ob/ob.h"
#include "ogl/ogl.h"
#include "ogl/pi.h"
#include "dorv/dorv.h"
#include "fx/snd.h"
#include "platform/sys/platform.h"
#include "pers/pers.h"
#include "rn/rn.h"
#include "rn/viewservice.h"
#include "sky/clutter_near.h"
#include "trn/trn.h"
#include "ui/ui.h"
#include "veh/autogun.h"
#include "veh/veh.h"
#include "weap/physics.h"
#include "weap/weap.h"

namespace {

SysFrameCallback startupCallback = nullptr;
SysFrameCallback frameCallback = nullptr;

uint64_t steadyMicroseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Every start-up failure ends here.
[[noreturn]] void failStartup()
{
    std::printf("App was not able to initialize!\n");
    std::fflush(stdout);
    std::exit(SYS_EXIT_FAILURE);
}

}  // namespace

void sysmainInstallViewer()
{
    static const RN_VIEW_SERVICE kView = {
        .eyeView = persComputeEyeView,
        .tiltView = [](piMATRIX* inOut) { persGetGLoadViewMatrix(inOut); },
        .shakeDone = [] { persAddCameraShake(-1.0f); },
        .placeRoundDrawer = [](const float eye[3], const float viewAxis[3]) { weapPlaceRoundDrawer(eye, viewAxis); },
        .groundHeight = trnGetGroundHeight,
        .status = splashShowStatus,
        .pump = splashPump,
    };
    rnViewServiceInstall(&kView);
}

void sysmainSurfaceResized(int width, int height)
{
    piSetViewport(0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f);
    uiSetScreenSize(width, height);
}

void sysmainPumpLine()
{
    if (rnLoadingScreenShown)
        rnLogoPump();
    if (rnOnline)
        dorvPump(0);
}

int sysmainApplyArchiveKey()
{
    const char* key = cfgGetStringDefault("archive.key", arcDefaultCipherKey());
    if (arcSetCipherKey(key))
        return 1;
    std::printf("[sysmainRun] \"archive.key\" is not a valid key; using the built-in key\n");
    arcSetCipherKey(nullptr);
    return 0;
}

// ---- the frame driver -----------------------------------------------------------------------

int sysSetStartupCallback(SysFrameCallback callback)
{
    startupCallback = callback;
    return 1;
}

int sysSetFrameCallback(SysFrameCallback callback)
{
    frameCallback = callback;
    return 1;
}

SysFrameCallback sysGetStartupCallback() { return startupCallback; }
SysFrameCallback sysGetFrameCallback() { return frameCallback; }

void sysResetFrameRate() { piResetFrameRate(); }
float sysGetFrameRate() { return piGetFrameRate(); }
int sysGetFrameRateBase(uint32_t* out) { return piGetFrameRateStart(out); }


int sysPumpFrame()
{
    piResetFrameStats();
    sysRunFrame();
    return 0;
}

int sysRunFrame()
{
    piResetFrameStats();
    piCountFrame();
    sysMakeCurrent();

    // The start-up callback (the first frame) hands over to the frame callback.
    if (startupCallback)
        startupCallback();
    if (frameCallback)
        frameCallback();

    if (piTakeFrameRateReset()) {
        std::memset(gameloopPeriodCounts, 0, sizeof gameloopPeriodCounts);
        std::memset(gameloopPeriodTicks, 0, sizeof gameloopPeriodTicks);
    }

    // A frame that drew nothing (a covering screen without a change) leaves the shown one.
    if (gameloopTakeSkippedDraw())
        return 1;
    // One pending screenshot per frame, read before the swap: afterwards the back buffer's
    // contents are undefined.
    if (sysPendingScreenshots() > 0)
        sysSaveScreenshotIfPending();
    sysFlushBuffer();
    return 1;
}

int sysInitGL(int width, int height)
{
    sysMakeCurrent();
    piSetViewport(0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return int(glewInit());
}

uint64_t SysFramePacer::waitAfter(uint64_t now, int hz)
{
    const uint64_t period = 1000000u / uint64_t(hz > 0 ? hz : 60);
    if (next == 0 || now >= next + period)
        next = now;  // the first frame, or one that missed a whole refresh
    next += period;
    return next > now ? next - now : 0;
}

// ---- the main routine -----------------------------------------------------------------------

int sysmainRun()
{
    sysmainStart();
    return sysmainLoop();
}

void sysmainStart()
{
    sysmainRunning = 1;
    for (int i = 0; i < 4; ++i)
        obWorldMatrix.m[i][i] = 1.0f;

    sysChdirToBundle();
    // The second channel's log goes to the state folder, not into the data folder.
    if (std::string state = platStateFolder(); !state.empty())
        netcode2SetLogPath((state + "/qx3net.log").c_str());
    else
        std::printf("[sysmain] no state folder: the second channel's log goes to the working folder\n");
    std::printf("QX3OL Started\n");
    std::fflush(stdout);
    obLensFlareReset();

    // Data from loose files under the data prefix, or from the mounted archives.
    fileSetSourceMode(optData ? 0 : 1);
    fileSetDataPrefix(".\\Data\\");
    if (!optData) {
        sysmainApplyArchiveKey();
        // A data folder without archives (the demo data) is read as loose files.
        if (arcMountFolder(nullptr) == 0)
            fileSetSourceMode(0);
    }

    // Settings the game forces for this run (the stored settings keep their values).
    engConfig.sound3DEnable = true;
    engConfig.radialClutter = false;

    sysSetFrameCallback(gameloopFrame);
    sysSetStartupCallback(rnStartupFrame);
    // Every module reads the one frame clock: the world clock too (the texture stamps read it
    // themselves).
    clockSetTimeSource(gameloopGetTime);

    // The window or full-screen context (throws a C string when it cannot be made).
    int fullScreen = optWindow ? 0 : 1;
    uint32_t displayMask = uint32_t(std::strtoul(optScreen, nullptr, 10));
    if (!ddpCreateWnd(nullptr, nullptr, optWidth, optHeight, optBpp, fullScreen, displayMask,
                      engConfig.refreshRate)) {
        std::printf("ddpCreateWnd failed!\n");
        failStartup();
    }
    sysInitGL(optWidth, optHeight);
    sysmainInstallViewer();

    if (!piInit()) {
        std::printf("piInit failed!\n");
        failStartup();
    }
    // The game server's connection parameters (no message of its own).
    if (!rnReadConnectionParams())
        failStartup();
    if (!rnmainInit()) {
        std::printf("rnmainInit failed!\n");
        failStartup();
    }
}

int sysmainFrameRateCap(const char* text)
{
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    const long fps = std::strtol(text, &end, 10);
    if (end == text || *end || fps < 0 || fps > 1000) {
        std::printf("[pacing] QX3_MAX_FPS \"%s\" is not a frame rate from 1 to 1000: the frame rate is not capped\n",
                    text);
        return 0;
    }
    return int(fps);
}

int sysmainPacedRate(bool worldInView, int refreshHz, int cap)
{
    if (worldInView)
        return cap;
    const int refresh = refreshHz > 0 ? refreshHz : 60;
    return cap > 0 && cap < refresh ? cap : refresh;
}

void sysmainLoopStep(SysFramePacer& pacer)
{
    sysPumpFrame();
    // In the world the loop runs flat out unless capped (the swap interval of "app.enablevsync"
    // paces it when the driver honours it); the screens around it wait for the next display refresh.
    const int hz = sysmainPacedRate(gameloopWorldInView(), sysGetRefreshRate(), pacer.cap);
    if (hz <= 0) {
        pacer.next = 0;
        return;
    }
    uint64_t wait = pacer.waitAfter(steadyMicroseconds(), hz);
    if (wait > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
}

int sysmainLoop()
{
    SysFramePacer pacer;
    // A cap lets several programs share a few cores (the program tests run side by side).
    pacer.cap = sysmainFrameRateCap(std::getenv("QX3_MAX_FPS"));
    if (pacer.cap > 0)
        std::printf("[pacing] at most %d frames a second (QX3_MAX_FPS)\n", pacer.cap);
    while (sysmainRunning)
        sysmainLoopStep(pacer);
    sysmainQuit();
    return 0;
}


void sysmainQuit()
{
    std::printf("QX3OL Quit\n");
    std::fflush(stdout);
    // The automatic guns and the vehicles first: their sounds and effects are in the effect
    // pools, their collision spaces in the physics space, their models in the GL context.
    autogunShutdown();
    vehmainShutdown();
    // The game's shutdown while the window still exists: the effects free their pools and
    // textures and stop their sound sources, then sound itself goes.
    fxShutdown();
    persBlackoutShutdown();  // the persona's screen effect's frame copy and program
    // The frame loop has no shutdown of its own: the near ground clutter (its atlas and models),
    // the weapons and the body world go here.
    nearClutterFree();
    weapShutdown();         // types and live rounds, their models freed while the GL context exists
    weapFreeWeaponLists();  // weapon records and spawn lists, after the types that point into them
    physicsShutdown();      // the body world last, once the rounds that own bodies are gone
    snShutdown();
    sysShutdown();
}

void sysmainResetForTests()
{
    startupCallback = nullptr;
    frameCallback = nullptr;
    piResetFrameRateForTests();
    sysmainRunning = 0;
}
