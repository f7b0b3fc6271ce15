// The game window, its two OpenGL contexts (window and full screen, sharing objects), the event
// pump and the joysticks, over the platform's windowing layer. Everything is reached through two
// replaceable services: WindowSystem (window, contexts, display modes, events) and JoystickSource
// (joystick devices). The real ones sit on SDL; tests install fakes with windowSetSystem and
// joystickSetSource. No windowing-library type appears here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/display.h"

// ---- geometry ---------------------------------------------------------------------------------

struct PlatRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The two OpenGL contexts of the game window.
enum PlatContext {
    PLAT_CONTEXT_WINDOW = 0,
    PLAT_CONTEXT_FULLSCREEN = 1,
};

// What the window and its contexts are made with.
struct PlatWindowConfig {
    int width = 640;
    int height = 480;
    int depthBits = 24;   // depth-buffer size asked for (the colour depth; at most 24 is kept)
    int stencilBits = 8;
    int display = 0;      // display index the window opens on
    bool centred = true;  // centre on the display (else x, y below are used)
    int x = 0;
    int y = 0;
    bool visible = true;  // shown at once (tests may keep it hidden)
    const char* title = "QX3OL";
};

// ---- events -----------------------------------------------------------------------------------

// Modifier flags in the desktop's classic numbering (device-independent and per-side bits), as
// the input layer expects them.
enum : uint32_t {
    PLAT_MOD_LEFT_CONTROL = 0x1,
    PLAT_MOD_LEFT_SHIFT = 0x2,
    PLAT_MOD_RIGHT_SHIFT = 0x4,
    PLAT_MOD_LEFT_COMMAND = 0x8,
    PLAT_MOD_RIGHT_COMMAND = 0x10,
    PLAT_MOD_LEFT_OPTION = 0x20,
    PLAT_MOD_RIGHT_OPTION = 0x40,
    PLAT_MOD_RIGHT_CONTROL = 0x2000,
    PLAT_MOD_CAPS_LOCK = 0x10000,
    PLAT_MOD_SHIFT = 0x20000,
    PLAT_MOD_CONTROL = 0x40000,
    PLAT_MOD_OPTION = 0x80000,  // Alt
    PLAT_MOD_COMMAND = 0x100000, // the Super (logo) key
};

enum PlatEventType {
    PLAT_EVENT_NONE = 0,
    PLAT_EVENT_MOUSE_DOWN,     // button
    PLAT_EVENT_MOUSE_UP,       // button
    PLAT_EVENT_MOUSE_MOVED,    // dx, dy (pixels, y grows downwards)
    PLAT_EVENT_KEY_DOWN,       // macKey, repeat, character
    PLAT_EVENT_KEY_UP,         // macKey, character
    PLAT_EVENT_FLAGS_CHANGED,  // modifiers hold the new state (a modifier key went down or up)
    PLAT_EVENT_SCROLL,         // scrollY (> 0 away from the user), scrollX
    PLAT_EVENT_ACTIVATED,      // the window got the keyboard focus back
    PLAT_EVENT_DEACTIVATED,    // the window lost the keyboard focus
    PLAT_EVENT_CLOSE,          // the user asked to close the window (or to quit)
    PLAT_EVENT_RESIZED,        // the window's size changed (read the drawable's size again)
};

// One event of the window in the program's own terms.
struct PlatEvent {
    PlatEventType type = PLAT_EVENT_NONE;
    uint32_t modifiers = 0;   // PLAT_MOD_ flags at the time of the event
    int button = 0;           // 0 left, 1 right, 2 middle, 3 and up the others
    int dx = 0;
    int dy = 0;
    float scrollX = 0.0f;
    float scrollY = 0.0f;
    int macKey = -1;          // the desktop virtual key code of the key's position; -1 none
    bool repeat = false;      // a key-down produced by holding the key
    uint16_t character = 0;   // the first UTF-16 unit of the text the key typed; 0 none
    // A button's place when it went down or up: pixels from the window's top left (as
    // mouseInWindow gives the pointer's) and on the desktop (as mouseGlobal); `placed` false for
    // an event without one.
    bool placed = false;
    int windowX = 0, windowY = 0, globalX = 0, globalY = 0;
};

// The desktop virtual key code of a key position given as its USB HID keyboard usage id, or -1
// when the position has none. The one translation table of the input layer.
int platMacKeyForUsage(int usbUsage);

// ---- the window system -----------------------------------------------------------------------

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Display index whose OpenGL display mask (displayProvider()) equals mask, else -1.
    virtual int displayForMask(uint32_t mask) = 0;
    // The display's rectangle in desktop coordinates; false when it cannot be read.
    virtual bool displayBounds(int display, PlatRect& out) = 0;
    // The display's current (desktop) mode; false when it cannot be read.
    virtual bool displayCurrentMode(int display, DisplayModeInfo& out) = 0;

    // Makes the window and its window context (made current) and initialises the GL entry points
    // once per process. False with a reason in error when any of it fails.
    virtual bool open(const PlatWindowConfig& config, std::string& error) = 0;
    // Makes the full-screen context, sharing objects with the window context when share is true.
    virtual bool createFullScreenContext(bool share) = 0;
    virtual bool isOpen() = 0;
    // Destroys both contexts and the window.
    virtual void close() = 0;

    // Full screen on the display in the given mode (the display switches to it). False when the
    // window does not really cover the mode afterwards (the switch did not take).
    virtual bool enterFullScreen(int display, const DisplayModeInfo& mode) = 0;
    // Back to a window; the display returns to its desktop mode.
    virtual bool leaveFullScreen() = 0;
    // Shows, restores and raises the window, or hides it.
    virtual void showWindow(bool show) = 0;
    // Minimises the window (it stays in the desktop's task list, so the user can come back).
    virtual void minimizeWindow() = 0;
    // Moves and sizes the window (desktop coordinates).
    virtual void setWindowRect(const PlatRect& rect) = 0;
    // Draws the window without (true) or with the desktop's frame and title bar.
    virtual void setBorderless(bool borderless) = 0;

    virtual bool makeCurrent(PlatContext context) = 0;
    // Presents the back buffer of the current context.
    virtual void swap() = 0;
    // 0 off, 1 wait for vertical blank; false when the context refused or does not exist.
    virtual bool setSwapInterval(PlatContext context, int interval) = 0;
    // The drawable's size in pixels as the display server really has it.
    virtual void drawableSize(int& width, int& height) = 0;

    // The mouse relative to the window's top-left corner; false without a window.
    virtual bool mouseInWindow(int& x, int& y) = 0;
    // The mouse in desktop coordinates.
    virtual bool mouseGlobal(int& x, int& y) = 0;
    virtual void showCursor(bool show) = 0;
    // Holds the pointer in the window and reports only its movements (true), or frees it.
    virtual void setRelativeMouse(bool relative) = 0;

    // Takes the next waiting event without blocking; false when none waits.
    virtual bool pollEvent(PlatEvent& out) = 0;
};

// The window system in use: the one set last, else the SDL-backed one.
WindowSystem& windowSystem();
// Installs a window system (not owned); null returns to the SDL-backed one.
void windowSetSystem(WindowSystem* system);

// ---- joysticks --------------------------------------------------------------------------------

// One attached joystick as the device list reports it.
struct PlatJoystickInfo {
    int index = 0;          // device index in the list
    uint32_t id = 0;        // vendor id << 16 | product id
    std::string guid;       // 32 hex digits
    std::string name;
};

// One input element of an opened joystick. Elements are numbered per device: the axes first,
// then the buttons, then the hats; that number is the element index of the calibration keys.
struct PlatJoystickElement {
    int kind = 0;           // 1 axis, 2 button, 3 hat, 0 none
    int usagePage = 0;      // 1 generic desktop, 9 button
    int usage = 0;          // axes 0x30..0x37, hat 0x39, buttons 1..n
    int minimum = 0;        // hats: 0..7 (a value outside is centred); axes: the raw range
    int maximum = 0;
};

class JoystickSource {
public:
    virtual ~JoystickSource() = default;
    // Brings the joystick service up; false when it cannot (then there are no joysticks).
    virtual bool start() = 0;
    // The attached joysticks, in device order.
    virtual std::vector<PlatJoystickInfo> list() = 0;
    // Opens device index; a handle > 0, or 0 on failure.
    virtual int open(int index) = 0;
    virtual void closeAll() = 0;
    // True while the opened device is still attached.
    virtual bool attached(int handle) = 0;
    // The device's elements in element-index order.
    virtual std::vector<PlatJoystickElement> elements(int handle) = 0;
    // Latches the devices' current state (once per frame, before reading values).
    virtual void update() = 0;
    // The element's current value (axes raw, buttons 0/1, hats 0..7 or 8 when centred); false
    // when the device or element is gone.
    virtual bool value(int handle, int element, int& out) = 0;
};

// The joystick source in use: the one set last, else the SDL-backed one.
JoystickSource& joystickSource();
// Installs a joystick source (not owned); null returns to the SDL-backed one.
void joystickSetSource(JoystickSource* source);

// ---- test hooks -------------------------------------------------------------------------------
// Post synthetic events into the real window system's queue; its pollEvent then reads and
// translates them exactly like device input. Key positions are USB HID usage ids; mouse buttons
// are numbered 1 left, 2 middle, 3 right, 4 and 5 extra. False when the event could not be posted.

bool platInjectKey(int usbUsage, bool down, bool repeat = false);
bool platInjectText(const char* utf8);
bool platInjectMouseButton(int button, bool down);
bool platInjectMouseMotion(int dx, int dy);
bool platInjectWheel(int x, int y);
bool platInjectCloseRequest();
bool platInjectFocus(bool gained);
