// The input layer: pumps the window's events into the frame's input and character queues, keeps
// the key state table, handles the display shortcuts, and polls, scales and calibrates up to
// four joysticks.
#include "app/core/input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "app/core/display.h"
#include "app/core/options.h"
#include "app/core/lessonsink.h"
#include "app/core/sys.h"
#include "platform/display/window.h"
#include "platform/sys/platform.h"

namespace {

// Desktop virtual key code -> game key code.
constexpr std::pair<int, int> kMacToGame[] = {
    {0, 60},   {1, 61},   {2, 62},   {3, 63},   {4, 65},   {5, 64},   {6, 76},   {7, 77},
    {8, 78},   {9, 79},   {11, 80},  {12, 39},  {13, 40},  {14, 41},  {15, 42},  {16, 44},
    {17, 43},  {18, 18},  {19, 19},  {20, 20},  {21, 21},  {22, 23},  {23, 22},  {24, 29},
    {25, 26},  {26, 24},  {27, 28},  {28, 25},  {29, 27},  {30, 50},  {31, 47},  {32, 45},
    {33, 49},  {34, 46},  {35, 48},  {36, 71},  {37, 68},  {38, 66},  {39, 70},  {40, 67},
    {41, 69},  {42, 51},  {43, 83},  {44, 85},  {45, 81},  {46, 82},  {47, 84},  {48, 38},
    {49, 94},  {50, 17},  {51, 30},  {52, 71},  {53, 1},   {54, 103}, {55, 104}, {56, 75},
    {57, 59},  {58, 93},  {59, 92},  {60, 86},  {61, 95},  {62, 96},  {65, 101}, {67, 36},
    {69, 58},  {71, 34},  {75, 35},  {76, 91},  {78, 37},  {81, 102}, {82, 100}, {83, 88},
    {84, 89},  {85, 90},  {86, 72},  {87, 73},  {88, 74},  {89, 55},  {91, 56},  {92, 57},
    {96, 6},   {97, 7},   {98, 8},   {99, 4},   {100, 9},  {101, 10}, {103, 12}, {105, 14},
    {107, 15}, {109, 11}, {111, 13}, {113, 16}, {114, 31}, {115, 32}, {116, 33}, {117, 52},
    {118, 5},  {119, 53}, {120, 3},  {121, 54}, {122, 2},  {123, 97}, {124, 99}, {125, 98},
    {126, 87},
};

// The modifier keys reported through flag changes: flag, desktop key code, game code.
struct ModifierKey {
    uint32_t flag;
    int macKey;
    uint32_t code;
};
// The codes repeat what kMacToGame gives for the same keys, so a modifier has one game code
// whichever event reports it.
constexpr ModifierKey kModifiers[] = {
    {PLAT_MOD_CAPS_LOCK, 57, 59},     {PLAT_MOD_COMMAND, 54, 103},
    {PLAT_MOD_LEFT_SHIFT, 56, 75},    {PLAT_MOD_LEFT_OPTION, 58, 93},
    {PLAT_MOD_LEFT_CONTROL, 59, 92},  {PLAT_MOD_RIGHT_SHIFT, 60, 86},
    {PLAT_MOD_RIGHT_OPTION, 61, 95},  {PLAT_MOD_RIGHT_CONTROL, 62, 96},
};

constexpr int kMacKeyF = 3;
constexpr int kMacKeyH = 4;
constexpr int kMacKeyQ = 12;
constexpr int kMacKeyReturn = 36;
constexpr int kMacKeyTab = 48;
// One table serves all the joysticks; elements that no longer fit are not polled.
constexpr int kMaxElements = 256;
constexpr uint32_t kSkipDevice = 0x06A30006u;

// An element of an unrecognised usage stays ELEMENT_NONE: it keeps its place in the table, but
// polling passes over it.
enum ElementKind { ELEMENT_NONE = 0, ELEMENT_AXIS = 1, ELEMENT_BUTTON = 2, ELEMENT_HAT = 3 };

struct Element {
    int handle = 0;
    int index = 0;       // element index within the device
    int kind = ELEMENT_NONE;
    int axis = 0;        // 0..5: X, Y, Z, Rx, Ry, Rz
    uint32_t code = 0;   // axes and hats: the slot's base code; buttons: the full code
    int slot = 0;        // 0..3
    bool skip = false;
    int last = 0;        // buttons: last value; hats: active direction or -1
    int minimum = 0;     // axes: calibrated range; hats: the element's range
    int maximum = 0;
};

// total is summed afresh in each poll; previous holds the last clamped totals, so that only
// changes are queued.
struct Slot {
    bool used = false;
    int handle = 0;
    uint32_t id = 0;
    int total[6] = {};
    int previous[6] = {};
};

struct InputState {
    bool initialised = false;
    bool everChecked = false;
    uint32_t lastCheck = 0;
    INPUT_EVENT events[SYS_MAX_INPUT_EVENTS] = {};
    // Runs parallel to events: entry i is the pointer place of event i, and its last field is 1
    // only when a place was found.
    INPUT_PLACE places[SYS_MAX_INPUT_EVENTS] = {};
    int eventCount = 0;
    CHARACTER_EVENT characters[SYS_MAX_CHARACTER_EVENTS] = {};
    int characterCount = 0;
    unsigned char keyState[128] = {};
    uint32_t gameKey[128] = {};
    uint32_t flags = 0;
    int scrollPrevious = 0;  // the wheel direction of the previous frame: +1, -1 or 0
    bool front = true;
    Slot slots[SYS_JOYSTICK_SLOTS];
    Element elements[kMaxElements];
    int elementCount = 0;
    bool quitRequested = false;
    // Stays set once a signal was handled; sysClearQuitRequest leaves it alone.
    bool signalTaken = false;
};

InputState gInput;

void appendCharacter(uint16_t character, uint32_t code, uint32_t down)
{
    if (gInput.characterCount >= SYS_MAX_CHARACTER_EVENTS)
        return;
    gInput.characters[gInput.characterCount++] = CHARACTER_EVENT{character, code, down};
}

void setKeyState(int macKey, bool down)
{
    // 128 sets the high bit for a held key and 127 leaves it clear, so a reader must test that bit
    // and not compare with 0.
    if (macKey >= 0 && macKey < 128)
        gInput.keyState[macKey] = down ? 128 : 127;
}

// The shortcuts that drive the display and the application while Command (or Alt) is held.
void handleShortcut(const PlatEvent& e)
{
    // Command is tested first, so Command+Option+Return does not toggle the full screen. A
    // shortcut key is not swallowed: the caller still queues it as input.
    if (e.modifiers & PLAT_MOD_COMMAND) {
        if (e.macKey == kMacKeyF)
            sysToggleFullScreen();
        else if (e.macKey == kMacKeyH || e.macKey == kMacKeyTab)
            sysSuspendDisplay();
        else if (e.macKey == kMacKeyQ) {
            std::printf("[input] Super+Q: the program quits\n");
            sysRequestQuit();
        }
    } else if ((e.modifiers & PLAT_MOD_OPTION) && e.macKey == kMacKeyReturn) {
        // The usual full-screen toggle of Linux desktops.
        sysToggleFullScreen();
    }
}

// Takes every waiting window event into the frame's queues.
void pumpEvents()
{
    WindowSystem& ws = windowSystem();
    int dx = 0, dy = 0;
    int scroll = 0;
    PlatEvent e;
    // SIGTERM or SIGINT: the program quits as when its window is closed (once).
    if (int signal = platTerminationSignal(); signal && !gInput.signalTaken) {
        gInput.signalTaken = true;
        std::printf("[input] signal %d: the program quits\n", signal);
        sysRequestQuit();
    }
    while (ws.pollEvent(e)) {
        switch (e.type) {
        case PLAT_EVENT_MOUSE_DOWN:
        case PLAT_EVENT_MOUSE_UP: {
            // Control with a click counts as button 1 whichever button was pressed; a negative
            // button number counts as button 0.
            uint32_t code = (e.modifiers & PLAT_MOD_CONTROL)
                                ? INPUT_CODE_MOUSE_BUTTON + 1
                                : INPUT_CODE_MOUSE_BUTTON + uint32_t(std::max(0, e.button));
            int x = 0, y = 0;
            // The order matters: only when the event was stored does eventCount - 1 name its
            // entry. With a full queue the place would otherwise land on an earlier event.
            if (sysQueueInputEvent(code, 1, e.type == PLAT_EVENT_MOUSE_DOWN ? 1 : 0) && macMousePlaceOf(e, &x, &y))
                gInput.places[gInput.eventCount - 1] = INPUT_PLACE{x, y, 1};
            break;
        }
        case PLAT_EVENT_MOUSE_MOVED:
            // Movement is summed over the whole pump, so a frame queues at most one event for each
            // mouse axis.
            dx += e.dx;
            dy += e.dy;
            break;
        case PLAT_EVENT_KEY_DOWN:
        case PLAT_EVENT_KEY_UP: {
            bool down = e.type == PLAT_EVENT_KEY_DOWN;
            // Without the repeat test, holding Command+F would toggle the full screen again and
            // again.
            if (down && !e.repeat)
                handleShortcut(e);
            uint32_t code = sysGameKeyForMacKey(e.macKey);
            // Auto-repeat changes neither the key table nor the event queue. A key without a game
            // code, such as 10, still updates the table, but its code 0 is refused by the queue.
            if (e.macKey >= 0 && e.macKey < 128 && !e.repeat) {
                setKeyState(e.macKey, down);
                sysQueueInputEvent(code, 1, down ? 1 : 0);
            }
            // Repeats do reach this queue, so a held key goes on typing text.
            if (e.character)
                appendCharacter(e.character, code, down ? 1 : 0);
            break;
        }
        case PLAT_EVENT_FLAGS_CHANGED:
            for (const ModifierKey& m : kModifiers) {
                // The event carries the whole modifier state, so comparing it with the last one
                // finds the keys that changed. Shift going down while Control stays held queues
                // Shift alone.
                bool was = (gInput.flags & m.flag) != 0;
                bool now = (e.modifiers & m.flag) != 0;
                if (was != now) {
                    setKeyState(m.macKey, now);
                    sysQueueInputEvent(m.code, 1, now ? 1 : 0);
                }
            }
            gInput.flags = e.modifiers;
            break;
        case PLAT_EVENT_SCROLL:
            // A purely sideways scroll is not a vertical one.
            if (e.scrollY == 0.0f)
                break;
            // Only the direction counts, not the distance. Several scrolls in one frame queue a
            // press each, and the last direction is the one remembered.
            scroll = e.scrollY > 0.0f ? 1 : -1;
            sysQueueInputEvent(scroll > 0 ? INPUT_CODE_WHEEL_UP : INPUT_CODE_WHEEL_DOWN, 1, 1);
            break;
        case PLAT_EVENT_ACTIVATED:
            gInput.front = true;
            if (sysIsSuspended())
                sysResumeDisplay();
            break;
        case PLAT_EVENT_DEACTIVATED:
            gInput.front = false;
            // Leaving a full-screen game for another program suspends it.
            if (ddpHasWindow() && !optWindow && !sysIsSuspended())
                sysSuspendDisplay();
            break;
        case PLAT_EVENT_CLOSE:
            std::printf("[input] the window was closed (or the program told to end): the program quits\n");
            sysRequestQuit();
            break;
        case PLAT_EVENT_RESIZED:
            sysSurfaceChanged();
            break;
        default:
            break;
        }
    }

    // The wheel is released in the first frame that does not scroll the same way.
    if (gInput.scrollPrevious != 0 && gInput.scrollPrevious != scroll)
        sysQueueInputEvent(gInput.scrollPrevious > 0 ? INPUT_CODE_WHEEL_UP : INPUT_CODE_WHEEL_DOWN,
                           1, 0);
    // Scrolling up in one frame and not at all in the next gives a wheel-up press, then a wheel-up
    // release. Scrolling up in both frames gives no release between them.
    gInput.scrollPrevious = scroll;
    if (dx != 0)
        sysQueueInputEvent(INPUT_CODE_MOUSE_X, 2 * dx, 0);
    if (dy != 0)
        sysQueueInputEvent(INPUT_CODE_MOUSE_Y, 2 * dy, 0);
}

// The axis of a generic-desktop usage: X, Y, Z, Rx, Ry, Rz; the slider counts as Z and the dial
// as Ry; -1 for anything else.
int axisOfUsage(int usage)
{
    // The six usages are consecutive in axis order, so 0x32 gives 2, the Z axis.
    if (usage >= 0x30 && usage <= 0x35)
        return usage - 0x30;
    if (usage == 0x36)
        return 2;
    if (usage == 0x37)
        return 4;
    return -1;
}

int calibration(uint32_t id, int element, const char* end)
{
    char key[64];
    // Device 5, element 2 and "min" make the key "5-2-min". The id is printed signed, so one above
    // 0x7FFFFFFF appears negative in the key. A missing key reads as 0.
    std::snprintf(key, sizeof key, "%d-%d-%s", int(id), element, end);
    return platDefaultsGetInt(key, 0);
}

// The defaults key remembering which device had a slot, and a device's identity in it: SDL's
// GUID and the device name.
std::string deviceKey(int slot) { return "joy" + std::to_string(slot + 1) + ".device"; }
std::string deviceIdentity(const PlatJoystickInfo& info) { return info.guid + " " + info.name; }

// Assigns the attached joysticks to the slots and fills the element table.
void setupJoysticks()
{
    JoystickSource& src = joystickSource();
    // The old slots and elements are dropped before the source is started, so a failed start
    // leaves no stale handles to poll.
    gInput.elementCount = 0;
    for (Slot& s : gInput.slots)
        s = Slot{};
    if (!src.start())
        return;
    std::vector<PlatJoystickInfo> found = src.list();
    // The cut to four keeps the index j inside placed, and guarantees that every remaining device
    // finds a slot below.
    if (found.size() > SYS_JOYSTICK_SLOTS)
        found.resize(SYS_JOYSTICK_SLOTS);
    // The same devices get the same order whatever ports they are plugged into.
    std::stable_sort(found.begin(), found.end(), [](const PlatJoystickInfo& a, const PlatJoystickInfo& b) {
        return std::tie(a.id, a.guid, a.name) < std::tie(b.id, b.guid, b.name);
    });

    // Joysticks chosen for a slot in the launcher's settings take it; the rest fill the gaps.
    int slotOf[SYS_JOYSTICK_SLOTS] = {-1, -1, -1, -1};
    bool placed[SYS_JOYSTICK_SLOTS] = {};
    for (int k = 0; k < SYS_JOYSTICK_SLOTS; ++k) {
        char key[16];  // room for any int, so the optimiser sees no truncation
        std::snprintf(key, sizeof key, "joy%d", k + 1);
        // Asking for the key first tells a slot with no choice from one whose stored id is 0.
        if (!platDefaultsHasKey(key))
            continue;
        uint32_t wanted = uint32_t(platDefaultsGetInt(key, 0));
        for (size_t j = 0; j < found.size(); ++j) {
            // Two devices of the same model may share an id. Skipping placed ones lets joy1 and
            // joy2 name the same id and still get a device each.
            if (!placed[j] && found[j].id == wanted) {
                slotOf[k] = int(j);
                placed[j] = true;
                break;
            }
        }
    }
    // A device seen before (by its GUID and name) gets the slot it had, so its bindings follow it.
    for (int k = 0; k < SYS_JOYSTICK_SLOTS; ++k) {
        std::string remembered;
        if (slotOf[k] >= 0 || !platDefaultsGetString(deviceKey(k).c_str(), remembered) || remembered.empty())
            continue;
        for (size_t j = 0; j < found.size(); ++j) {
            // A device without a GUID is not matched here, since its name alone would have to
            // identify it; it goes on to the free slots.
            if (!placed[j] && !found[j].guid.empty() && deviceIdentity(found[j]) == remembered) {
                slotOf[k] = int(j);
                placed[j] = true;
                break;
            }
        }
    }
    for (size_t j = 0; j < found.size(); ++j) {
        if (placed[j])
            continue;
        // The lowest free slot is taken: if the settings put device 0 in slot 2, device 1 goes to
        // slot 0.
        for (int k = 0; k < SYS_JOYSTICK_SLOTS; ++k) {
            if (slotOf[k] < 0) {
                slotOf[k] = int(j);
                placed[j] = true;
                break;
            }
        }
    }

    for (int k = 0; k < SYS_JOYSTICK_SLOTS; ++k) {
        if (slotOf[k] < 0)
            continue;
        const PlatJoystickInfo& info = found[size_t(slotOf[k])];
        int handle = src.open(info.index);
        // A device that fails to open leaves its slot unused; the others keep their slot numbers
        // and thus their event codes.
        if (handle <= 0)
            continue;
        // Written only after a successful open, so a failed device does not replace what the slot
        // remembers.
        if (!info.guid.empty())
            platDefaultsSetString(deviceKey(k).c_str(), deviceIdentity(info).c_str());
        Slot& slot = gInput.slots[k];
        slot.used = true;
        slot.handle = handle;
        slot.id = info.id;
        // Event codes count joysticks from 1, while slots count from 0.
        uint32_t j = uint32_t(k + 1);
        std::vector<PlatJoystickElement> els = src.elements(handle);
        for (size_t i = 0; i < els.size() && gInput.elementCount < kMaxElements; ++i) {
            const PlatJoystickElement& pe = els[i];
            Element& el = gInput.elements[gInput.elementCount++];
            el = Element{};
            el.handle = handle;
            // The position in the source's list is what value() is later asked for, and it is also
            // part of the calibration key, so unrecognised elements must be counted too.
            el.index = int(i);
            el.slot = k;
            int axis = pe.usagePage == 1 ? axisOfUsage(pe.usage) : -1;
            if (axis >= 0) {
                el.kind = ELEMENT_AXIS;
                el.axis = axis;
                el.code = 0x80000000u + (j << 24);
                // Without stored calibration both ends are 0, and polling widens the range as the
                // stick moves.
                el.minimum = calibration(info.id, int(i), "min");
                el.maximum = calibration(info.id, int(i), "max");
            } else if (pe.usagePage == 1 && pe.usage == 0x39) {
                el.kind = ELEMENT_HAT;
                // Eight codes are set aside per joystick, one per direction: the second joystick
                // starts at INPUT_CODE_HAT + 8.
                el.code = INPUT_CODE_HAT + 8 * (j - 1);
                el.minimum = pe.minimum;
                el.maximum = pe.maximum;
                el.last = -1;
            } else if (pe.usagePage == 9 && pe.usage >= 1) {
                el.kind = ELEMENT_BUTTON;
                // Button usages start at 1, codes at 0: the first button of the first joystick is
                // 0x71000000.
                el.code = 0x70000000u + (j << 24) + uint32_t(pe.usage - 1);
                el.skip = info.id == kSkipDevice && pe.usage >= 11 && pe.usage <= 14;
            }
        }
    }
}

// Reads every element once and queues what changed.
void pollJoysticks()
{
    JoystickSource& src = joystickSource();
    bool any = false;
    for (Slot& s : gInput.slots) {
        // Totals are added to below, so they must start from 0 in each poll.
        std::fill(std::begin(s.total), std::end(s.total), 0);
        any = any || s.used;
    }
    if (!any)
        return;
    src.update();
    // Lasts for this poll only: a joystick that was passed over is tried again in the next frame.
    bool gone[SYS_JOYSTICK_SLOTS] = {};
    for (int k = 0; k < SYS_JOYSTICK_SLOTS; ++k)
        gone[k] = gInput.slots[k].used && !src.attached(gInput.slots[k].handle);

    for (int n = 0; n < gInput.elementCount; ++n) {
        Element& el = gInput.elements[n];
        // The elements of an unplugged joystick are passed over; the others keep working.
        if (el.kind == ELEMENT_NONE || gone[el.slot])
            continue;
        int v = 0;
        if (!src.value(el.handle, el.index, v)) {
            // One failed read drops the rest of the joystick for this poll, so its partly summed
            // axes are not queued.
            gone[el.slot] = true;
            continue;
        }
        switch (el.kind) {
        case ELEMENT_AXIS: {
            // The reading widens the range before it is scaled, so v always lies within it.
            el.minimum = std::min(el.minimum, v);
            el.maximum = std::max(el.maximum, v);
            int range = el.maximum - el.minimum;
            int centre = (el.maximum + el.minimum) / 2;
            // Maps the range to -1000..1000. With -32768..32767 the centre is 0, and a reading of
            // 16384 gives 500. A range below 11 gives 0, which also avoids dividing by zero.
            double scale = std::abs(range) < 11 ? 0.0 : 2000.0 / double(range);
            int value = int(double(v - centre) * scale);
            if (el.axis == 1 || el.axis == 2)
                value = -value;
            // Added, not assigned, because several elements can share an axis: a slider counts as
            // Z beside a real Z axis.
            gInput.slots[el.slot].total[el.axis] += value;
            break;
        }
        case ELEMENT_BUTTON:
            if (v != el.last && !el.skip)
                sysQueueInputEvent(el.code, 1, uint32_t(v));
            // Updated for skipped buttons as well, though they queue nothing.
            el.last = v;
            break;
        case ELEMENT_HAT:
            // A value outside the element's range means no direction. With a range of 0..7, going
            // from 2 to 3 releases code + 2 and presses code + 3; a following 8 releases code + 3.
            if (v < el.minimum || v > el.maximum) {
                if (el.last >= 0)
                    sysQueueInputEvent(el.code + uint32_t(el.last), 1, 0);
                el.last = -1;
            } else if (v - el.minimum != el.last) {
                if (el.last >= 0)
                    sysQueueInputEvent(el.code + uint32_t(el.last), 1, 0);
                el.last = v - el.minimum;
                sysQueueInputEvent(el.code + uint32_t(el.last), 1, 1);
            }
            break;
        default:
            break;
        }
    }

    for (int k = 0; k < SYS_JOYSTICK_SLOTS; ++k) {
        Slot& s = gInput.slots[k];
        if (!s.used || gone[k])
            continue;
        uint32_t base = 0x80000000u + (uint32_t(k + 1) << 24);
        for (int a = 0; a < 6; ++a) {
            // A Z axis at 800 and a slider at 700 add up to 1500, which is queued as 1000.
            int total = std::clamp(s.total[a], -1000, 1000);
            // A stick held still queues nothing. A joystick that is gone skips this loop, so its
            // previous values stay as they were.
            if (total != s.previous[a])
                sysQueueInputEvent(base + uint32_t(a), total, 0);
            s.previous[a] = total;
        }
    }
}

} // namespace

uint32_t sysGameKeyForMacKey(int macKey)
{
    // A linear search; keys missing from the table give 0, which sysQueueInputEvent takes as no
    // key.
    for (const auto& [mac, game] : kMacToGame)
        if (mac == macKey)
            return uint32_t(game);
    return 0;
}

int sysQueueInputEvent(uint32_t code, int32_t value, uint32_t down)
{
    if (code == 0)
        return 0;
    if (gInput.eventCount >= SYS_MAX_INPUT_EVENTS)
        return 0;
    // Posted after both checks, so lessons hear only of events that entered the queue.
    lessonPost(TUT_EVENT_KEY, {code, down, value});
    // The array is reused from frame to frame, so an old place must be wiped before the pump may
    // fill in a new one.
    gInput.places[gInput.eventCount] = INPUT_PLACE{0, 0, 0};
    gInput.events[gInput.eventCount++] = INPUT_EVENT{code, value, down};
    return 1;
}

int sysGetInputEvents(INPUT_EVENT** events, int* count)
{
    // Starts a new frame: whatever was queued since the last call is dropped, and the arrays
    // handed out earlier are overwritten.
    gInput.eventCount = 0;
    gInput.characterCount = 0;
    if (gInput.initialised) {
        pumpEvents();
        pollJoysticks();
    } else {
        uint32_t now = sysGetMilliseconds();
        // Before set-up the call returns no events; it only sets the input up, and the next call
        // pumps. The first attempt is immediate, later ones wait 1000 ms. The unsigned difference
        // holds when the clock wraps.
        if (!gInput.everChecked || now - gInput.lastCheck >= 1000) {
            gInput.everChecked = true;
            gInput.lastCheck = now;
            sysCheckKeyboard();
        }
    }
    if (events)
        *events = gInput.events;
    if (count)
        *count = gInput.eventCount;
    return 1;
}

int sysGetInputPlaces(INPUT_PLACE** places)
{
    // Indexed like the events of the last sysGetInputEvents, whose count applies here too.
    if (places)
        *places = gInput.places;
    return 1;
}

int sysGetCharacterEvents(CHARACTER_EVENT** characters, int* count)
{
    // sysGetInputEvents fills this queue, so it has to be called first in the frame. The pointer
    // leads to the internal array and must not be freed.
    if (characters)
        *characters = gInput.characters;
    if (count)
        *count = gInput.characterCount;
    return 1;
}

int sysCheckKeyboard()
{
    if (gInput.initialised)
        return 1;
    // Marks all the keys as up.
    std::memset(gInput.keyState, 127, sizeof gInput.keyState);
    for (int k = 0; k < 128; ++k)
        gInput.gameKey[k] = sysGameKeyForMacKey(k);
    // With no flags known, a modifier already held, or Caps Lock already on, is queued as a press
    // at the next flag change.
    gInput.flags = 0;
    gInput.scrollPrevious = 0;
    // Its outcome is not checked: without joysticks the keyboard and mouse work all the same.
    setupJoysticks();
    gInput.initialised = true;
    return 1;
}

int sysGetKeyState(int length, unsigned char* bytes)
{
    if (!bytes || length <= 0)
        return 1;
    int n = std::min(length, 128);
    // While another program is in front the keys read as 0, so a key held when the focus left does
    // not seem stuck. Zero has the high bit clear, just as 127 does.
    if (gInput.front && gInput.initialised)
        std::memcpy(bytes, gInput.keyState, size_t(n));
    else
        std::memset(bytes, 0, size_t(n));
    // Asking for 256 bytes gives 128 key states followed by 128 zeros.
    if (length > n)
        std::memset(bytes + n, 0, size_t(length - n));
    return 1;
}

int sysHasKeyboard()
{
    return 1;
}

int sysHasJoysticks()
{
    JoystickSource& src = joystickSource();
    // Asks the source anew, so a joystick unplugged since set-up no longer counts, though its slot
    // stays in use.
    for (const Slot& s : gInput.slots)
        if (s.used && src.attached(s.handle))
            return 1;
    return 0;
}

int sysHasOtherControllers()
{
    return 0;
}

void sysShutdown()
{
    if (!gInput.initialised)
        return;
    joystickSource().closeAll();
    for (Slot& s : gInput.slots)
        s = Slot{};
    gInput.elementCount = 0;
    gInput.initialised = false;
    // Lets the next sysGetInputEvents set everything up again at once, without the 1000 ms wait. A
    // pending quit request survives the shutdown.
    gInput.everChecked = false;
}

int sysQuitRequested()
{
    return gInput.quitRequested ? 1 : 0;
}

void sysClearQuitRequest()
{
    gInput.quitRequested = false;
}

void sysRequestQuit()
{
    // The flag is set before sysmainStop runs, so code reached from there already sees the
    // request.
    gInput.quitRequested = true;
    sysmainStop();
}
