// The input layer: everything the user does with keyboard, mouse and up to four joysticks
// becomes one flat queue of input events per frame in a single numbering of codes, plus a queue
// of typed characters. Keys are known by the desktop virtual key codes of their positions and
// reach the rest of the game as game key codes (1 to 104).
#pragma once

#include <cstdint>

// One input event. Codes: game key codes 1..104; 0x70000000 + n mouse button n (0 left, 1 right;
// any click with Control held is 0x70000001); 0x70001000 / 0x70001001 wheel up / down;
// 0x80000000 / 0x80000001 mouse x / y (value 2 x the frame's delta); 0x8J000000 + axis joystick J
// axis (-1000..1000); 0x7J000000 + (usage - 1) joystick J button; 0x60000000 + 8 (J - 1) + d
// joystick J hat direction d.
struct INPUT_EVENT {
    uint32_t code;
    int32_t value;
    uint32_t down;
};

// Where a mouse button event of the frame happened: the pointer's place then, in the terms of
// macGetMousePosition (pixels from the drawn surface's top left); `placed` 0 for other events.
struct INPUT_PLACE {
    int32_t x;
    int32_t y;
    uint32_t placed;
};

// One typed character: the first UTF-16 unit of the key's text, the key's game code (0 for text
// without a key), and whether the key went down.
struct CHARACTER_EVENT {
    uint16_t character;
    uint32_t code;
    uint32_t down;
};

// What the input mapping passes to the handler of a game function with the value.
struct imapHandlerInfo {
    int32_t sourceKind;       // type 2: the control's axis kind; types 3 and 4: 1; type 1: 0
    int32_t relativeDelta;    // type 2 on a relative control: the scaled movement; else 0
    int32_t emulateJoystick;  // type 2: the binding's emulate flag; else 0
};

// A game function's handler: (value, function code, information or null); keys deliver 1 and 0,
// everything else the value -1000..1000. The result is ignored.
typedef int (*imapHandler)(int value, uint32_t functionCode, const imapHandlerInfo* info);

#define SYS_MAX_INPUT_EVENTS 256
#define SYS_MAX_CHARACTER_EVENTS 256
#define SYS_JOYSTICK_SLOTS 4

enum : uint32_t {
    INPUT_CODE_MOUSE_BUTTON = 0x70000000u,
    INPUT_CODE_WHEEL_UP = 0x70001000u,
    INPUT_CODE_WHEEL_DOWN = 0x70001001u,
    INPUT_CODE_MOUSE_X = 0x80000000u,
    INPUT_CODE_MOUSE_Y = 0x80000001u,
    INPUT_CODE_HAT = 0x60000000u,
};

// The frame's input events: empties both queues, pumps the window's events and polls the
// joysticks (or, before the layer is initialised, initialises it at most once a second).
// Returns 1.
int sysGetInputEvents(INPUT_EVENT** events, int* count);
// The frame's typed characters (filled by sysGetInputEvents). Returns 1.
int sysGetCharacterEvents(CHARACTER_EVENT** characters, int* count);
// The places of the frame's input events, one for each (filled by sysGetInputEvents). Returns 1.
int sysGetInputPlaces(INPUT_PLACE** places);
// Tells the running lesson of the event (a key event to the lesson sink: code, down, value) and
// appends it; 0 when the code is 0 or the queue is full, else 1.
int sysQueueInputEvent(uint32_t code, int32_t value, uint32_t down);
// Initialises the input layer when it is not (key tables, joysticks); returns 1.
int sysCheckKeyboard();
// Copies the first length bytes of the key state table (128 per desktop key code while down,
// 127 while up) when the game window has the focus, else zeros; returns 1.
int sysGetKeyState(int length, unsigned char* bytes);
// 1: a keyboard is always assumed.
int sysHasKeyboard();
// 1 when a joystick in one of the slots is still attached.
int sysHasJoysticks();
// 0: no other controllers are listed.
int sysHasOtherControllers();
// Releases the joystick devices and returns the layer to its uninitialised state, so that the
// next sysCheckKeyboard finds the controllers again; nothing when nothing is held.
void sysShutdown();

// The game key code of a desktop virtual key code; 0 when the key has none.
uint32_t sysGameKeyForMacKey(int macKey);

// ---- quitting -----------------------------------------------------------------------------
// Closing the window (or the quit shortcut) asks the program to quit: the request flag is set and
// the main loop's running flag cleared (sysmainStop), so the loop ends after the frame in progress.

// 1 after a quit request, until sysClearQuitRequest.
int sysQuitRequested();
void sysClearQuitRequest();
// Makes a quit request (what closing the window does).
void sysRequestQuit();
