// The game main routine and the frame driver: starting the game (data source, window, graphics
// layer, game modules), turning frames until the running flag drops, and the frame driver's
// callbacks, frame counter, frame-rate base and screenshots.
#pragma once

#include <cstdint>

// The running flag and the launcher request (sysmainRunning, sysmainStop, ...).
#include "app/core/sys.h"

// The frame driver's callbacks: no arguments, an int result that the driver ignores.
typedef int (*SysFrameCallback)();


// The game main routine: prepares the data source, opens the window, brings up the graphics
// layer and every game module, then runs frames while the running flag is set. Returns 0 after an
// orderly end; a start-up failure prints its line and "App was not able to initialize!" and ends
// the process with SYS_EXIT_FAILURE. Throws a C string when the window cannot be made.
int sysmainRun();
// Its start (sysmainStart: data source, window, graphics layer, game modules behind the loading
// screen) and its main loop (frames while the running flag is set, then sysmainQuit; 0).
void sysmainStart();
int sysmainLoop();
// Prints "QX3OL Quit", flushes standard output and shuts the input layer down.
void sysmainQuit();

// Store the two callbacks (null clears one); return 1.
int sysSetStartupCallback(SysFrameCallback callback);
int sysSetFrameCallback(SysFrameCallback callback);
SysFrameCallback sysGetStartupCallback();
SysFrameCallback sysGetFrameCallback();

// The frame-rate counter lives with the graphics layer's frame statistics (ogl/framerate.cpp);
// the frame driver counts into it. Asks for a frame-rate reset at the end of the next frame.
void sysResetFrameRate();
// Frames per second since the last frame-rate reset; 0.0 when no time has passed.
float sysGetFrameRate();
// Stores the frame-rate base (the global millisecond time at the last reset); returns 0.
int sysGetFrameRateBase(uint32_t* out);

// One main-loop iteration: the frame statistics are reset, then one frame runs; returns 0.
int sysPumpFrame();
// One frame: start-up and frame callbacks, frame-rate reset, pending screenshot (read before
// the swap), presentation; returns 1.
int sysRunFrame();
// First drawing set-up after the window exists: viewport, identity model-view, black clear.
// Returns the result of the OpenGL extension loader's initialisation (0 when it succeeded).
int sysInitGL(int width, int height);

// Paces the main loop to the display's refresh while no world is drawn (the launcher's, the
// offline, persona, loading and results screens), so that those screens do not spin, and every
// screen to the frame-rate cap when there is one. Times in microseconds of a steady clock.
struct SysFramePacer {
    uint64_t next = 0;  // when the next frame is due; 0 before the first
    int cap = 0;        // frames a second at most (sysmainFrameRateCap); 0: none
    // How long to wait after a frame that ended at `now` on a display refreshing `hz` times a
    // second (60 when not above 0). A frame that ran over a whole period starts the count anew.
    uint64_t waitAfter(uint64_t now, int hz);
};

// The frame-rate cap that the environment variable QX3_MAX_FPS asks for (its text, or null when
// it is unset): whole frames a second from 1 to 1000, or 0 for none (unset, empty or "0"). Any
// other text is reported on the output and gives no cap.
int sysmainFrameRateCap(const char* text);
// The rate the loop waits for after a frame: the cap with a world in view (0, flat out, without
// one); around the world the display's refresh (60 when not above 0), or the cap when lower.
int sysmainPacedRate(bool worldInView, int refreshHz, int cap);

// One turn of the main loop: one frame, then the wait for the next frame at the paced rate.
void sysmainLoopStep(SysFramePacer& pacer);

// Sets the archive cipher key from the settings key "archive.key" (the built-in key when the
// key is absent); 0 when the stored key is malformed (logged; the built-in key is used).
int sysmainApplyArchiveKey();

// Installs the renderer's view service (rn/viewservice.h): the persona's eye, view tilt and shake,
// the weapons' round drawer, the terrain's ground height, and the shell's loading screen. The
// main routine does it before the graphics layer starts; so do tests that start the interface.
void sysmainInstallViewer();
// The surface changed size after start-up: the viewport and the interface follow (shell service).
void sysmainSurfaceResized(int width, int height);
// Once per line a parser reads: the loading screen while it is shown and, online, the network
// (shell service).
void sysmainPumpLine();

// Test hook: forgets the frame driver's state (callbacks, counter, reset flag, base, running flag).
void sysmainResetForTests();
