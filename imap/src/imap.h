// The input-mapping library: turns the frame's input events (keys, mouse buttons and axes, the
// wheel, joystick buttons, axes and hats, head-tracker axes) into values of bindable control
// functions and calls the handler the game attached to each function. It knows nothing of the
// game: control and function names and the file access behind the control-set files reach it
// through callbacks. One process-wide state, main thread only. Results: 0 success, negative
// error codes (-1 no such binding, -5 allocation failure, -6 not found, -10 slot out of range).
#pragma once

#include <cstdint>

#include "app/core/input.h"

struct INPUT_EVENT;  // one input event {code, value, down} of the input layer

enum {
    IMAP_ERR_NO_BINDING = -1,
    IMAP_ERR_ALLOC = -5,
    IMAP_ERR_NOT_FOUND = -6,
    IMAP_ERR_SLOT = -10,
};

// Keymap types of a binding.
enum {
    IMAP_TYPE_KEYS = 1,      // one key or a combination of up to four keys
    IMAP_TYPE_AXIS = 2,      // an axis control
    IMAP_TYPE_DELTA = 3,     // keys that move the function's value by a rate
    IMAP_TYPE_ABSOLUTE = 4,  // keys that set the function's value to a position
};

// Axis flags of a type-2 binding: bits 0-1 the half axis as a signed 2-bit value (0 whole axis,
// +1 upper half, -1 lower half), bit 2 invert, bit 3 emulate joystick.
enum : uint8_t {
    IMAP_AXIS_UPPER = 0x01,
    IMAP_AXIS_LOWER = 0x03,
    IMAP_AXIS_RANGE_MASK = 0x03,
    IMAP_AXIS_INVERT = 0x04,
    IMAP_AXIS_EMULATE = 0x08,
};

// The setting "invert mouse" (default off): on, moving the mouse up acts as moving it down for
// every control bound to the mouse's vertical axis, on top of each binding's own invert flag.
#define IMAP_INVERT_MOUSE_SETTING "app.invertmouse"

// Ids with bit 31 set mark bindings the user may not edit.
constexpr uint32_t IMAP_ID_FIXED = 0x80000000u;
// Bindings hold at most this many keys.
constexpr int IMAP_MAX_KEYS = 4;
// Keymap slots of the engine.
constexpr int IMAP_SLOTS = 10;

// The data block of one binding: what keymap operations copy and imapGetBinding exposes.
struct imapBinding {
    int32_t numKeys;
    int32_t keymapType;
    union {
        uint32_t keys[4];  // types 1, 3, 4: the control codes of the keys
        struct {
            uint32_t code;  // type 2: the axis control
            uint8_t flags;  // IMAP_AXIS_*
        } axis;
    };
    union {
        uint32_t param[3];
        struct {
            int32_t type;  // 1 per key press, 2 per second
            float rate;    // fraction of the full range
        } delta;           // type 3
        struct {
            float percent;         // 0..1 of the range
            uint8_t onrelease;     // bit 0: move to releasePercent when released
            float releasePercent;  // 0..1
        } absolute;  // type 4
    };
};
static_assert(sizeof(imapBinding) == 36, "nine 32-bit words");

// A zero-filled binding of a type.
imapBinding imapBindingMake(int type);
// A binding of up to four keys (type 1, 3 or 4).
imapBinding imapBindingKeys(int type, const uint32_t* keys, int count);
// A type-2 binding of an axis with its flags.
imapBinding imapBindingAxis(uint32_t code, uint8_t flags);
// Whether two data blocks describe the same binding (the words their type uses).
bool imapBindingEqual(const imapBinding& a, const imapBinding& b);
// The number of keys a binding really uses: numKeys limited to 0..4 (type 2: 0 or 1).
int imapBindingKeyCount(const imapBinding& b);

// What the key callback tells about a control.
struct imapControlInfo {
    int32_t deviceIndex;  // joystick number 1..4; 0 for keyboard and mouse
    int32_t deviceKind;   // 1 keyboard, 2 mouse, 3 joystick
    int32_t analogue;     // 1 for axes (the axis-input switch applies instead of the key switch)
    int32_t axisKind;     // 0 not an axis, 1 absolute axis, 3 relative axis
};

// What the function callback tells about a function.
struct imapFunctionInfo {
    int32_t registration;  // the registration value (the game's analogue flag)
    int32_t kind;          // 0 button, 1 centred axis, 2 one-sided axis, 3 relative axis
};

// The handlers' information and type (imapHandlerInfo, imapHandler) are the input layer's
// (app/core/input.h): the modules whose handlers the mapping calls declare them without the mapping.

// Callbacks. read/write move bytes of a control-set file (user data: the caller's handle); read
// returns the bytes read (0 or less ends the file). Without them (null, or none given) the user
// data points at a file handle of the game's files (app/core/file.h); the library's tests read
// and write memory through their own. The key callback turns a code into its name
// and control information (direction 1) or a name into a code (direction 0, using the device
// kind, device index and analogue flag given in *info). The function callback turns a function
// code into its name and information (direction 1) or a name into a code (direction 0).
typedef int (*imapReadCallback)(void* user, int count, void* buffer);
typedef int (*imapWriteCallback)(void* user, int count, const void* buffer);
typedef int (*imapKeyCallback)(int direction, const char* language, const char* keyboard,
                               uint32_t* code, char* name, int capacity, imapControlInfo* info);
typedef int (*imapFunctionCallback)(int direction, const char* language, uint32_t* code,
                                    char* name, int capacity, imapFunctionInfo* info);

// A keymap: bindings sorted by function code, type and id.
struct imapKeymap;

// ---- engine ---------------------------------------------------------------------------------

int imapInit();
// Frees everything and returns the state to its zero-filled start.
void imapShutdown();
void imapSetCallbacks(imapReadCallback read, imapWriteCallback write, imapKeyCallback key,
                      imapFunctionCallback function);
// Registers a function code with a value kept for the game (never used by the engine).
void imapRegisterFunction(uint32_t functionCode, int32_t registration);
// Attaches a handler to every registration of the code; imapUnbindAll clears it again.
void imapBindFunction(uint32_t functionCode, imapHandler handler);
// Attaches a permanent handler, kept by imapUnbindAll.
void imapSetFunctionHandler(uint32_t functionCode, imapHandler handler);
void imapUnbindAll();
// Switches the axis input (analogue controls) of the mapping.
void imapSetAxisInput(int on);
// The frame loop's name of the same switch.
void imapSetMouseInput(int on);
// Switches key input; switching off releases every held key (their handlers see the release).
void imapSetKeyInput(int on);
// Recentres the function values driven by an axis control.
void imapResetAxis(uint32_t code);
// Copies a keymap into slot 0..9 (null empties it); -10 for a bad slot.
int imapSetKeymap(const imapKeymap* keymap, int slot);
void imapEnableFunction(uint32_t functionCode, int on);
void imapEnableEntries(int keysOn, int othersOn);
// The n-th compiled binding of a function (evaluation order): 0 and *out, or -1 and null.
int imapGetBinding(uint32_t functionCode, int n, const imapBinding** out);
// Calls the function's handler directly; its result, 0 without a handler.
int imapCallFunction(uint32_t functionCode, int value);
// Builds the evaluation list from the ten slots (done lazily when needed).
void imapCompile();
// Sorts and evaluates the frame's input events. A key or button is down for the whole frame that
// pressed it: a release in that frame (and what follows it) is evaluated at the next call.
void imapProcessEvents(const INPUT_EVENT* events, int count);
// Diagnostic listings on standard output.
void imapDump();
void imapKeymapDump(const imapKeymap* keymap);

// ---- calibration ----------------------------------------------------------------------------

// Sets a control's calibration: type 1 sensitivity (one value), type 2 response curve (dead
// zone, bend x, bend y, saturation). Values outside 0..1 are clamped; a curve whose saturation is
// not above its dead zone, or any value that is not a finite number, is refused (-1) and the old
// calibration stays. 0 when stored.
int imapSetCalibration(uint32_t code, int type, int count, const float* values);
void imapClearCalibrations();
// The response table of a control's type-2 calibration (1001 entries), or null.
const int32_t* imapGetResponseTable(uint32_t code);
// Builds a response table (1001 entries) for the four curve values; false when refused.
bool imapBuildResponseTable(const float values[4], int32_t table[1001]);

// ---- keymaps ----------------------------------------------------------------------------------

imapKeymap* imapKeymapCreate();
void imapKeymapFree(imapKeymap* keymap);
void imapKeymapClear(imapKeymap* keymap);
// Adds (or replaces) the binding of (function, id, type); 0 or -5.
int imapKeymapAdd(imapKeymap* keymap, uint32_t functionCode, uint32_t id, const imapBinding& b);
// Adds with the first free id at or above *id for the function and type; writes the id back.
int imapKeymapAddUnique(imapKeymap* keymap, uint32_t functionCode, uint32_t* id,
                        const imapBinding& b);
int imapKeymapRemove(imapKeymap* keymap, uint32_t functionCode, uint32_t id, int type);
// 0 and a copy of the binding (when out is given), or -6.
int imapKeymapFind(const imapKeymap* keymap, uint32_t functionCode, uint32_t id, int type,
                   imapBinding* out);
int imapKeymapCopy(imapKeymap* destination, const imapKeymap* source);
// Number of bindings and the i-th in order (function code, id, data); false past the end.
int imapKeymapCount(const imapKeymap* keymap);
bool imapKeymapGetEntry(const imapKeymap* keymap, int i, uint32_t* functionCode, uint32_t* id,
                     imapBinding* b);
// Reads a control-set document through the read callback into the emptied keymap; 0.
int imapKeymapRead(imapKeymap* keymap, void* user);
// Writes the keymap as a control-set document through the write callback; 0, or -1 when a write
// fell short (nothing more is written).
int imapKeymapWrite(const imapKeymap* keymap, void* user);

// ---- test hooks -------------------------------------------------------------------------------

// Where "now" (milliseconds) comes from; null returns to the system clock.
void imapSetClock(uint32_t (*now)());
// The current value of an analogue function, or 0 when it has none.
int imapFunctionValue(uint32_t functionCode);

