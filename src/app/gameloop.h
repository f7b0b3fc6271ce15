// The frame loop driver: the game's frame callback and its load-time initialisation. Each frame
// advances the one global millisecond clock and the period ticks, polls the network, pumps
// input, runs the simulation and the world update, draws, and sends what the frame accumulated.
#pragma once

#include <cstdint>

#include "app/core/frameclock.h"
#include "app/core/input.h"

// ---- entry points ---------------------------------------------------------------------------

// Load-time initialisation, called by the renderer's start-up after the world is loaded; 0.
int gameloopInit();
// The frame callback: 1 when every stage succeeded, else 0.
int gameloopFrame();
// The frame clock, first step of every frame; 0.
int gameloopTick();

// The stages of one frame.
int gameloopPollNetwork();      // clock, network when online, input; 1
int gameloopInput();            // this frame's input to the interface and the input mapping; 1
int gameloopSimulate();         // 0 when the infantry frame fails
int gameloopUpdateWorld();      // 1
int gameloopRender();           // 1 when the world was drawn completely
// False while a screen covers the whole window and the player is not in the world (the offline
// menu, the persona choice, the loading and the results screens): the world is not drawn then,
// and the main loop waits for the display's refresh between frames.
bool gameloopWorldInView();
// While a screen covers the world: whether its picture differs from the one on show (a pass that
// draws nothing compares the interface's fingerprint; input, a pending screenshot or two seconds
// without a drawn frame count as a change too). Remembers the new picture.
bool gameloopScreenChanged();
// True once after a frame that drew nothing because nothing changed: that frame is not shown.
bool gameloopTakeSkippedDraw();
// The frame's buffer clears, by the engine's two clear switches.
void gameloopClearBuffers();
int gameloopSetProjection();    // 1
int gameloopMeasureFrameRate(); // 1
int gameloopPostRender();       // 0 when ending the scene fails
// What runs after every frame, successful or not: the pending reports go out and the thread
// yields.
void gameloopFinishFrame();

// Restores the camera projection after a caller changed it (same as gameloopSetProjection).
void gameloopSetCameraProjection();

// The frame loop's work around the object drawer's passes (the scene service's drawPass): called
// with the pass kind (1-4) and 1 before and 0 after it; nothing before gameloopInit has run; 1.
int gameloopDrawPass(int kind, int before);
// Its work around the sorted world pass and the sorted cockpit pass; 1.
int gameloopSortedPassHook(int before);
int gameloopCockpitPassHook(int before);

// ---- seams --------------------------------------------------------------------------------

// The stages gameloopFrame runs. Tests replace them to check the order and the stop at the
// first failure; null (or a null member) uses the real stage.
struct GameloopStages {
    int (*pollNetwork)();
    int (*simulate)();
    int (*updateWorld)();
    int (*render)();
    int (*postRender)();
    void (*finish)();
};
void gameloopSetStages(const GameloopStages* stages);

// Idle tracking of the input step: the last input and the next idle check (global times).
struct GameloopIdle {
    int started;     // 0 until the first input step
    int lastInput;
    int nextCheck;
};
// The away-from-keyboard rule for one input step at global time `now`; `hadInput` tells whether
// the frame brought input events; `afkTime` and `afkSent` are the interface's away state.
// Returns 1 when "/afk" must be sent and sets *markSent when the away-sent switch must be set.
int gameloopIdleStep(GameloopIdle* idle, int now, int hadInput, int afkTime, int afkSent,
                     int* markSent);
// Keeps the events whose codes are not mouse axes, mouse buttons or the wheel, in order; the new
// count.
int gameloopDropMouseEvents(INPUT_EVENT* events, int count);


// Test hook: forgets the clock, the idle tracking and the measurement state.
void gameloopResetForTests();
