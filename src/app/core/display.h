// The game's drawing surface: the OpenGL window and the full-screen context that shares its
// objects, switching between them, suspending and restoring the display, presenting frames, the
// swap interval, screenshots, and the surface size, colour depth and mouse position that the rest
// of the program reads. All state is process-wide.
#pragma once

#include <cstdint>

struct PlatEvent;

// The screenshot folder inside the user's documents folder.
#define SYS_SCREENSHOT_FOLDER "QX3OL Screenshots"

// Creates the window (centred on the display of the OpenGL display mask, else the first display)
// and both contexts, then shows the surface full screen or in the window and applies the swap
// interval. The first two arguments are ignored. Returns 1; throws a C string ("Unable To
// Allocate OpenGL Window Context" or "Unable To Allocate Fullscreen OpenGL Context") on failure.
int ddpCreateWnd(void* unused1, void* unused2, int width, int height, int bitsPerPixel,
                 int fullScreen, uint32_t displayMask, int refreshRate);
// Destroys the window and its contexts (shutdown and tests); the state returns to its start.
void ddpDestroyWnd();
// 1 while a window exists.
int ddpHasWindow();

// Switches to full screen (the best mode for the requested size) or to the window. Switching to
// the window is refused when the two contexts do not share objects. When full screen cannot be
// entered, the game shows in the window instead (one log line says so).
void sysSetFullScreen(int fullScreen);
// sysSetFullScreen with the window flag: full screen from the window and back.
void sysToggleFullScreen();
// Leaves full screen, puts the window away and marks the display suspended.
void sysSuspendDisplay();
// Clears the suspended flag and shows the surface again as it was (full screen or window).
void sysResumeDisplay();
// 1 while the display is suspended; nothing is drawn then.
int sysIsSuspended();

// Makes the frame's context (window or full screen) current; 1 on success.
int sysMakeCurrent();
// Presents the frame on the current context; returns 1.
int sysFlushBuffer();
// Sets the swap interval of both contexts from "app.enablevsync".
void sysSetSwapInterval();

// Reads the drawable's size again (the window system reported a size change); when it changed,
// the option variables width and height and the shell (its service's surfaceResized) follow.
void sysSurfaceChanged();
// The refresh rate of the mode the surface shows in, 60 when the display does not tell.
int sysGetRefreshRate();

// The surface size in pixels (truncated): the drawable's real size, read after every switch and
// size change. The colour depth in bits per pixel.
int macGetScreenWidth();
int macGetScreenHeight();
int sysGetColorDepth();
// The mouse in surface coordinates, origin top left (truncated).
void macGetMousePosition(int* x, int* y);
// The place of a mouse button event in the same terms; false when the event carries none.
bool macMousePlaceOf(const PlatEvent& e, int* x, int* y);

void sysShowCursor();
void sysHideCursor();

// Adds one pending screenshot; the frame driver takes one per frame while any are pending.
void sysRequestScreenshot();
int sysPendingScreenshots();
// Takes one screenshot when any is pending and counts it off; 1 when one was written.
int sysSaveScreenshotIfPending();
// Reads the frame and writes it as "<documents>/QX3OL Screenshots/<local time>.bmp" (a "-2",
// "-3", ... before ".bmp" when that name is taken). 1 on success, 0 when the pixel buffer could
// not be had or the file not written.
int sysSaveScreenshot();
// Writes 24-bit pixels (rows bottom first, each pixel r, g, b, no row padding) as an uncompressed
// BMP file. 1 on success, 0 for a bad size, a failed allocation or a file that cannot be opened.
int sysWriteBMP(const unsigned char* pixels, int width, int height, const char* path);
