// The frame loop driver: the frame clock and period ticks, the fixed stage order of a frame,
// input and the idle rule, projection and frame-rate measurement, and the draw-pass hooks.
#include "app/gameloop.h"

#include <sched.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/cfg.h"
#include "client/gamenet.h"
#include "app/core/mathutil.h"
#include "app/startup.h"
#include "app/core/sys.h"
#include "app/core/worldclock.h"
#include "app/core/display.h"
#include "base/log.h"
#include "dorv/dorv.h"
#include "fp/fp.h"
#include "fp/fpweapon.h"
#include "gr2/gr2anim.h"
#include "fx/fx.h"
#include "imap/src/imap.h"
#include "kaui/src/View.h"
#include "ml/ml.h"
#include "ml/mlstep.h"
#include "ob/ob.h"
#include "ogl/ogl.h"
#include "ogl/pi.h"
#include "pers/pers.h"
#include "rn/rn.h"
#include "sky/clutter_near.h"
#include "sky/sky.h"
#include "trn/trn.h"
#include "ui/input.h"
#include "ui/skypanels.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehphys.h"
#include "weap/weap.h"

namespace {

// Idle time after which the client reports itself away, and the spacing of the idle checks.
constexpr int kAfkAfterMs = 300000;
constexpr int kAfkBackMs = 1000;
constexpr int kIdleCheckMs = 5000;
// Spacing of the expiry sweep of server-tracked objects while offline.
constexpr int kExpirySweepMs = 2000;


GameloopIdle idle = {0, 0, 0};

// Frame-rate measurement: frame count and global time at the previous measurement.
int measuredFrameCount = 0;
int measuredTime = 0;
bool measureStarted = false;

int lastExpirySweep = 0;
int framesDrawn = 0;  // frames whose stages all ran and drew

// The covering screens are drawn only when their picture changed: the fingerprint of the last
// drawn picture, when it was drawn, and whether this frame's input or drawing happened.
constexpr int kScreenRedrawMs = 2000;  // a covering screen is drawn afresh at least this often
uint64_t screenFingerprint = 0;
bool screenKnown = false;
int screenDrawnAt = 0;
bool inputThisFrame = false;
bool drawSkipped = false;

GameloopStages stages = {};

// The frame loop's work around the object passes runs once the frame loop has started.
bool passesStarted = false;

}  // namespace

// ---- load-time initialisation ---------------------------------------------------------------

int gameloopInit()
{
    // Input set-up of the interface (the persona's HUD keys join it) and the first loading-screen
    // status.
    uiInputInit();
    persHUDBindKeys();
    rnlogoSetStatus("loading.gameloop");
    gameloopBuildSineTable();
    mathSeedRandom();
    obShadersInit();
    mlInitControlTables();
    persLoadSettings();

    rnlogoSetStatus("loading.weapons");
    weapInit();
    autogunInit();

    rnlogoSetStatus("loading.vehicles.init");
    // The vehicle physics model before the vehicle manager, which creates its models through the
    // operations: the ground surfaces, the game clock it steps by, the operations themselves.
    mlInit();
    mlSetClockSource(gameloopGetTime);
    vehSetPhysicsOps(mlPhysicsOps());
    std::printf("[gameloopInit] vehicle physics: %s\n",
                &vehPhysics() == mlPhysicsOps() ? "the vehicle model" : "none installed");
    vehmainInit();

    // The splash goes; the load time is stored.
    rnLogoFinish();
    piClearPrimitiveHistogram();

    passesStarted = true;

    clutterInit();
    persSightInit();
    persBombsightInit();
    // The blackout and redout screen effect is required: without it start-up stops.
    if (!persBlackoutInit()) return 1;

    rnlogoSetStatus("loading.fps");
    fpLoadWeaponData();

    rnLogoClearFlag();
    uiSetCursorVisible(1);
    // The physics world last: a library without double precision or trimeshes fails the start.
    if (!physicsInit()) return 1;
    return 0;
}

// ---- the frame clock ------------------------------------------------------------------------

int gameloopTick()
{
    uint32_t base = 0;
    piGetFrameRateStart(&base);
    gameloopAdvanceClock(base);
    return 0;
}

// ---- one frame ------------------------------------------------------------------------------

void gameloopSetStages(const GameloopStages* s)
{
    stages = s ? *s : GameloopStages{};
}

int gameloopFrame()
{
    int (*poll)() = stages.pollNetwork ? stages.pollNetwork : gameloopPollNetwork;
    int (*simulate)() = stages.simulate ? stages.simulate : gameloopSimulate;
    int (*update)() = stages.updateWorld ? stages.updateWorld : gameloopUpdateWorld;
    int (*render)() = stages.render ? stages.render : gameloopRender;
    int (*post)() = stages.postRender ? stages.postRender : gameloopPostRender;
    void (*finish)() = stages.finish ? stages.finish : gameloopFinishFrame;

    // The three stages in order; a failing stage skips the ones after it.
    int ok = poll() && simulate() && update();
    // Drawing and the post-frame work only follow a complete update.
    if (ok)
        ok = render() && post();
    if (ok)
        ++framesDrawn;
    finish();
    return ok ? 1 : 0;
}

void gameloopFinishFrame()
{
    errinfoSendPending();
    stoSendJoules();
    uiPollTextures();
    // The counts of repeated log lines come out even when nothing else is written.
    logFlushRepeats();
    sched_yield();
}

// ---- network and input ----------------------------------------------------------------------

int gameloopPollNetwork()
{
    gameloopTick();
    if (rnOnline) {
        gameloopClientUpdate();
        netcode2Update();
        // Runs the receive handler of every complete incoming message.
        dorvPump(0);
    }
    gameloopInput();
    uiDebugKeys();
    return 1;
}

int gameloopIdleStep(GameloopIdle* st, int now, int hadInput, int afkTime, int afkSent,
                     int* markSent)
{
    if (markSent)
        *markSent = 0;
    if (!st)
        return 0;
    if (!st->started) {
        st->started = 1;
        st->lastInput = now;
        st->nextCheck = now;
    }
    if (hadInput)
        st->lastInput = now;
    int send = 0;
    if (now - st->nextCheck > 0) {
        if (afkTime == 0) {
            // Once sent, "/afk" waits for the chat host's answer instead of going out again
            // at every check.
            if (!afkSent && now - st->lastInput > kAfkAfterMs) {
                if (markSent)
                    *markSent = 1;
                send = 1;
            }
        } else if (afkSent && st->lastInput - afkTime > kAfkBackMs) {
            send = 1;
        }
        st->nextCheck = now + kIdleCheckMs;
    }
    return send;
}

int gameloopDropMouseEvents(INPUT_EVENT* events, int count)
{
    if (!events || count <= 0)
        return 0;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t code = events[i].code;
        bool mouse = (code >= 0x80000000u && code <= 0x80000002u) ||
                     (code >= 0x70000000u && code <= 0x70000004u) || code == 0x70001000u ||
                     code == 0x70001001u;
        if (!mouse)
            events[kept++] = events[i];
    }
    return kept;
}

int gameloopInput()
{
    INPUT_EVENT* events = nullptr;
    int count = 0;
    CHARACTER_EVENT* characters = nullptr;
    int characterCount = 0;
    sysGetInputEvents(&events, &count);
    sysGetCharacterEvents(&characters, &characterCount);
    INPUT_PLACE* places = nullptr;
    sysGetInputPlaces(&places);
    if (!events || count < 0)
        count = 0;
    if (count > SYS_MAX_INPUT_EVENTS)
        count = SYS_MAX_INPUT_EVENTS;
    if (!characters || characterCount < 0)
        characterCount = 0;
    if (characterCount > SYS_MAX_CHARACTER_EVENTS)
        characterCount = SYS_MAX_CHARACTER_EVENTS;

    // Away from the keyboard: "/afk" goes out as a chat line.
    int markSent = 0;
    inputThisFrame = count > 0 || characterCount > 0;
    if (gameloopIdleStep(&idle, gameloopTime, count > 0, uiGetAfkTime(), uiGetAfkSent() ? 1 : 0,
                         &markSent)) {
        if (markSent)
            uiSetAfkSent(true);
        gameloopSendChatText(0, "/afk");
    }

    uiHandleInput(events, count, characters, characterCount, places);

    // Keys typed into a text field do not reach the input mapping.
    bool keyFocus = uiHasKeyFocus();
    if (keyFocus || gameloopKeyBlock)
        imapSetKeyInput(0);
    imapSetMouseInput(gameloopMouseBlock ? 0 : 1);
    if (uiOwnsMouse())
        count = gameloopDropMouseEvents(events, count);
    imapProcessEvents(events, count);
    // A key-map reload asked for by a handler runs now that the engine is done with the events.
    qx3RunQueuedKeymapsReload();
    if (sysIsInGame() && !keyFocus && !gameloopKeyBlock)
        imapSetKeyInput(1);
    return 1;
}

// ---- simulation and world update ------------------------------------------------------------

int gameloopSimulate()
{
    gameloopStrategicQueue();
    clockTick();
    if (!fpFPSFrame())
        return 0;
    physicsStep(gameloopTime);
    vehmainUpdate();
    persPersonaUpdate();
    weapAmmoUpdate();
    // Sends the player's own vehicle state when it is due.
    vehPositionUpdateTick(nullptr);
    persSightUpdate();
    cloudsUpdate();
    return 1;
}

int gameloopUpdateWorld()
{
    // The cells around the start point build once the first frame is on the screen; the ground
    // clutter then takes its spots on the new ground.
    if (framesDrawn > 0 && trnWindowBuildHeld()) {
        trnReleaseWindowBuild();
        nearClutterReset();
    }
    worldUpdate();
    fxMirrorUpdate();
    obShadersUpdate();

    // The frame's buffer clears, by the engine's two clear switches.
    // A covering screen clears when it draws (gameloopRender).
    if (gameloopWorldInView())
        gameloopClearBuffers();

    // After the terrain's cell work: the sky's light, water, radial clutter and one grass holder.
    if (trnUpdate())
        skyUpdate();
    mlRefreshCollisionCandidates();
    mlUpdateControls();
    autogunUpdate();
    rnCameraFrame();
    obmainUpdate();
    nearClutterUpdate();
    skyPanelsFromEnvironment();
    trnSkyUpdate();
    persSpawnEyeSprites();
    fxUpdate();
    obProcessDeferred();
    return 1;
}

// ---- drawing --------------------------------------------------------------------------------

int gameloopSetProjection()
{
    float nearDistance = 0.05f;
    if (engConfig.projectionMode != 2)
        rnGetSkyLevel(&nearDistance);
    float farDistance = piDwordToFloat(piFloatToDword(engConfig.fogEnd));
    piSetProjection(piFloatToDword(engConfig.fieldOfView), nearDistance, farDistance);
    return 1;
}

void gameloopSetCameraProjection() { gameloopSetProjection(); }

namespace {
// The interface's screens that cover the whole window before the player is in the world: the
// offline menu, the persona choice, the loading and the results screens.
const char* const kCoveringScreens[] = {"offline", "persona", "loading", "missionresults"};
}  // namespace

bool gameloopWorldInView()
{
    if (sysIsInGame())
        return true;
    for (const char* id : kCoveringScreens)
        if (kaui::View* view = uiFindView(id))
            if (view->IsVisible() && !view->IsClosing())
                return false;
    return true;
}

void gameloopClearBuffers()
{
    int clear = (engConfig.clearColor ? PI_CLEAR_COLOR : 0) | (engConfig.clearDepth ? PI_CLEAR_DEPTH : 0);
    if (clear)
        piClear(clear);
}

bool gameloopScreenChanged()
{
    uint64_t fingerprint = 0;
    const bool followed = uiDrawFingerprint(&fingerprint);
    const bool changed = !followed || !screenKnown || fingerprint != screenFingerprint || inputThisFrame ||
                         sysPendingScreenshots() > 0 || gameloopTime - screenDrawnAt >= kScreenRedrawMs ||
                         gameloopTime - screenDrawnAt < 0;
    screenFingerprint = fingerprint;
    screenKnown = true;
    if (changed)
        screenDrawnAt = gameloopTime;
    return changed;
}

bool gameloopTakeSkippedDraw()
{
    const bool skipped = drawSkipped;
    drawSkipped = false;
    return skipped;
}

int gameloopRender()
{
    gameloopSetProjection();
    int result = 1;
    // Nothing of the world is drawn behind a screen that covers it.
    const bool covered = !gameloopWorldInView();
    if (!sysIsSuspended() && !covered) {
        piBeginScene();
        int skyDrew = trnSkyDraw();
        trnSkyDrawStars();
        trnSkyGlareUpdate();
        trnSkyGlareSample();
        result = skyDrew && trnDraw(1);
        // The radial clutter over the ground just drawn, before the objects.
        if (result)
            skyDrawClutter();
        result = result && obDrawObjects(1);

        persDrawScreenEffects();
        if (engConfig.postRenderFilter)
            piApplyPostFilter();
        fpFPSDrawOverlays();
        persDrawScreenOverlays();
        fpFPSUpdateSightView();
        popupFrame();
    }
    if (result && !covered && !obLensFlareDraw())
        result = 0;
    uiPulse();
    persHUDNameMapKey(gameloopTime);
    if (!covered) {
        screenKnown = false;  // the next covering screen starts with a drawn frame
        uiDraw();
        // The places of the HUD's panels as drawn, logged when they change.
        persHUDLogLayout(gameloopTime);
    } else if (gameloopScreenChanged()) {
        gameloopClearBuffers();
        uiDraw();
    } else {
        // Nothing on the screen changed: the frame on show stays, nothing is drawn or swapped.
        drawSkipped = true;
    }
    gameloopMeasureFrameRate();
    return result ? 1 : 0;
}

int gameloopMeasureFrameRate()
{
    int frames = piGetFrameCount();
    if (!measureStarted) {
        measureStarted = true;
        measuredFrameCount = frames;
        measuredTime = gameloopTime;
    }
    if (gameloopPeriodTicks[GAMELOOP_PERIOD_1000] != 0) {
        // Frames since the previous measurement over the time since it. A frame-rate reset
        // clears the frame counter, so a count that went back starts from 0.
        int sinceCount = frames >= measuredFrameCount ? frames - measuredFrameCount : frames;
        int sinceTime = gameloopTime - measuredTime;
        if (sinceTime > 0)
            gameloopFrameRate = float(sinceCount) * 1000.0f / float(sinceTime);
        measuredFrameCount = frames;
        measuredTime = gameloopTime;
    }
    piResetFrameStats();
    return 1;
}

int gameloopPostRender()
{
    vehmainPostRender();

    // The world origin, and with it the terrain's window of cells, follows the eye: the player's,
    // or with no player in the world the spawn view's (after a vehicle far from the start point
    // the cells there load again, for the start view).
    piVECTOR eye = {0.0f, 0.0f, 0.0f};
    piVECTOR angles = {0.0f, 0.0f, 0.0f};
    persComputeEyeView(&eye, &angles);
    rnSpawnViewViewer(&eye.x, &eye.y);
    trnRequestOriginShift(&eye.x);
    trnApplyOriginShift(0);

    if (!piEndScene())
        return 0;
    uiSoundUpdate();
    persReadoutReset();
    uiUpdate();

    if (!rnOnline) {
        dorvClockUpdate();
        if (gameloopTime - lastExpirySweep > kExpirySweepMs) {
            lastExpirySweep = gameloopTime;
            stoExpire();
        }
    }
    return 1;
}

// ---- draw-pass hooks ------------------------------------------------------------------------

int gameloopSortedPassHook(int before)
{
    if (before) {
        // The clouds with the sky, behind everything blended that follows.
        cloudsDraw();
        treesDraw();
        gr2AnimDrawCorpses();  // the soldiers' bodies lying in the world
        grassDraw();
        nearClutterDraw();
        vehtagDraw();
        fxDrawClutter();
        weapTracerDraw();
    } else {
        // The sun glare right after the sorted objects: how much of the sun the world hid, then
        // the overlay.
        trnSkyGlareMeasure();
        trnSkyGlareDraw();
        fxDrawSpritePass(0);
        mlDrawFastEngineParts();
    }
    return 1;
}

int gameloopCockpitPassHook(int before)
{
    if (!before) {
        fxDrawSpritePass(1);
        persDrawSightNodes();
    }
    return 1;
}

int gameloopDrawPass(int kind, int before)
{
    if (!passesStarted) return 1;
    if (kind == 2) return gameloopSortedPassHook(before);
    if (kind == 4) return gameloopCockpitPassHook(before);
    return 1;
}

void gameloopResetForTests()
{
    gameloopResetClockForTests();
    idle = {0, 0, 0};
    measuredFrameCount = 0;
    measuredTime = 0;
    measureStarted = false;
    lastExpirySweep = 0;
    stages = {};
    gameloopKeyBlock = 0;
    gameloopMouseBlock = 0;
    passesStarted = false;
}
