// The input-mapping engine: function registrations, the ten keymap slots, their compiled
// evaluation list, the states of the controls in use, and the per-frame evaluation that calls
// the handlers of the control functions.
#include "imap/src/imap.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "app/core/input.h"
#include "imap/src/imap_internal.h"

namespace {

// The first two bits are switches set from outside; the other two mark work put off until the next
// evaluation needs it, so several keymap or handler changes cost one rebuild.
constexpr uint8_t kFlagKeyInput = 0x01;
constexpr uint8_t kFlagAxisInput = 0x02;
constexpr uint8_t kFlagRecompile = 0x04;
constexpr uint8_t kFlagHandlersChanged = 0x08;

// Relative movements larger than this in one frame are taken as this (keeps the arithmetic of
// acceleration and integration far from overflow).
constexpr int32_t kMaxRelative = 1000000;

// One code may have several of these records. Lookups take the first match, while attaching a
// handler writes to every record of the code.
struct Registration {
    uint32_t functionCode = 0;
    int32_t registration = 0;
    // True for handlers from imapBindFunction, which imapUnbindAll clears; false for those from
    // imapSetFunctionHandler, which it leaves alone.
    bool bound = false;
    imapHandler handler = nullptr;
};

// Shared by every binding that uses the control, so a combination can influence the single-key
// bindings of its keys through the flags here.
struct KeyState {
    uint32_t code = 0;
    imapControlInfo info{};
    int32_t down = 0;
    int32_t value = 0;
    // Set when an event reached the control in the current round. evalAxis needs it, so an axis at
    // rest does not report its old position again.
    bool changed = false;
    // Set when a press arrives for a key already down, or when a combination breaks up around a
    // key still held. Both make the entries of that key start over.
    bool repeat = false;
    // Set while an active combination owns the key. Unlike changed and repeat it outlives the
    // frame, until a combination with this key reports its release.
    bool consumed = false;
};

// Held apart from the compiled entries because several bindings can drive one function: keys that
// step a value continue from where an axis left it.
struct FunctionValue {
    uint32_t functionCode = 0;
    int32_t value = 0;
};

// The key and value pointers lead into the containers of State, so an entry must not outlive them.
struct CompiledEntry {
    uint32_t id = 0;
    uint32_t functionCode = 0;
    int32_t value = 0;
    bool active = false;
    // For a per-second rate binding, the moment its keys went down.
    uint32_t timestamp = 0;
    imapHandler handler = nullptr;
    imapBinding data{};
    int keyCount = 0;
    KeyState* keyState[IMAP_MAX_KEYS] = {};
    FunctionValue* functionValue = nullptr;
    imapFunctionInfo functionInfo{};
    const imapCalibrationRecord* calibration = nullptr;
    // Requests one handler call at the next evaluation even if no input changed; set by
    // imapResetAxis.
    bool force = false;
    bool disabled = false;
};

// The bytes of a control-set file by default: the user data points at a file handle of the game's
// files.
int readFileHandle(void* user, int count, void* buffer) { return fileRead(*static_cast<int*>(user), buffer, count); }
int writeFileHandle(void* user, int count, const void* buffer)
{
    return fileWrite(*static_cast<int*>(user), buffer, count);
}

// compiled holds raw pointers into keyStates and functionValues. A std::map and a std::list keep
// their elements in place while others are added, which those pointers rely on.
struct State {
    std::list<Registration> registrations;  // newest first
    std::unique_ptr<imapKeymap> keymaps[IMAP_SLOTS];
    std::list<CompiledEntry> compiled;
    std::map<uint32_t, KeyState> keyStates;  // ascending by code
    std::list<FunctionValue> functionValues;
    // Releases held back to the next frame: a key or button let go in the frame that pressed it.
    std::vector<INPUT_EVENT> heldOver;
    imapReadCallback read = readFileHandle;
    imapWriteCallback write = writeFileHandle;
    imapKeyCallback key = nullptr;
    imapFunctionCallback function = nullptr;
    uint8_t flags = 0;
    bool initialised = false;
};

State g;
// Kept outside State, so imapShutdown does not reset it.
uint32_t (*clockNow)() = nullptr;

uint32_t nowMs()
{
    if (clockNow)
        return clockNow();
    using namespace std::chrono;
    // The cast keeps the low 32 bits, which wrap after about 49.7 days. Users of the time should
    // subtract unsigned values, which gives the right distance across one wrap.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Takes 64 bits so that callers can add two int32 values and clamp the sum without overflow on the
// way.
int32_t clamp1000(int64_t v) { return int32_t(std::clamp<int64_t>(v, -1000, 1000)); }

// Truncates a float product to int, with NaN and overflow kept inside int32.
int32_t truncToInt(double v)
{
    // Infinities also end here and give 0, not the nearest limit.
    if (!std::isfinite(v))
        return 0;
    return int32_t(std::clamp(v, -2147483647.0, 2147483647.0));
}

// Registrations are added at the front, so the newest one of a code decides which handler is used.
Registration* firstRegistration(uint32_t functionCode)
{
    for (Registration& r : g.registrations)
        if (r.functionCode == functionCode)
            return &r;
    return nullptr;
}

imapHandler handlerOf(uint32_t functionCode)
{
    Registration* r = firstRegistration(functionCode);
    return r ? r->handler : nullptr;
}

void fillControlInfo(KeyState& ks)
{
    // Without a key callback the info stays zero: the control then counts as a plain key, and
    // evalAxis ignores it because its axisKind is 0.
    ks.info = imapControlInfo{};
    if (!g.key)
        return;
    uint32_t code = ks.code;
    g.key(1, "english", "us", &code, nullptr, 0, &ks.info);
}

KeyState* ensureKeyState(uint32_t code)
{
    auto it = g.keyStates.find(code);
    if (it != g.keyStates.end())
        return &it->second;
    // The new state starts as not pressed. The returned pointer stays valid until keyStates is
    // cleared, since map nodes do not move.
    KeyState& ks = g.keyStates[code];
    ks.code = code;
    fillControlInfo(ks);
    return &ks;
}

FunctionValue* ensureFunctionValue(uint32_t functionCode, int kind)
{
    for (FunctionValue& fv : g.functionValues)
        if (fv.functionCode == functionCode)
            return &fv;
    // A one-sided axis (kind 2) rests at the bottom of the range, -1000; other kinds start at the
    // centre, 0.
    g.functionValues.push_back(FunctionValue{functionCode, kind == 2 ? -1000 : 0});
    return &g.functionValues.back();
}

imapFunctionInfo functionInfoOf(uint32_t functionCode)
{
    imapFunctionInfo info{};
    if (g.function) {
        uint32_t code = functionCode;
        g.function(1, "english", &code, nullptr, 0, &info);
    }
    return info;
}

void freeCompiled()
{
    g.heldOver.clear();
    // The entries go before the states and values they point to.
    g.compiled.clear();
    g.keyStates.clear();
    g.functionValues.clear();
}

// Compiles one keymap entry into the evaluation list.
void compileEntry(const imapKeymapEntry& e)
{
    const imapBinding& b = e.data;
    const int type = b.keymapType;
    const int count = imapBindingKeyCount(b);
    imapFunctionInfo info = functionInfoOf(e.functionCode);
    FunctionValue* fv = nullptr;
    if (type >= IMAP_TYPE_AXIS && type <= IMAP_TYPE_ABSOLUTE)
        fv = ensureFunctionValue(e.functionCode, info.kind);
    // Unused places stay null; readers stop at keyCount.
    KeyState* states[IMAP_MAX_KEYS] = {};
    for (int i = 0; i < count; ++i)
        states[i] = ensureKeyState(type == IMAP_TYPE_AXIS ? b.axis.code : b.keys[i]);
    // A binding without keys never enters the list and does not replace the same binding of an
    // earlier slot, but its function value already exists by now.
    if (count == 0)
        return;

    CompiledEntry c;
    c.id = e.id;
    c.functionCode = e.functionCode;
    c.handler = handlerOf(e.functionCode);
    c.data = b;
    c.data.numKeys = count;
    c.keyCount = count;
    c.functionValue = fv;
    c.functionInfo = info;
    if (type == IMAP_TYPE_AXIS)
        c.calibration = imapFindCalibration(b.axis.code);
    std::copy(states, states + IMAP_MAX_KEYS, c.keyState);

    // A binding of a later slot replaces the same binding of an earlier one.
    for (auto it = g.compiled.begin(); it != g.compiled.end(); ++it) {
        if (it->functionCode == c.functionCode && it->data.keymapType == type && it->id == c.id) {
            g.compiled.erase(it);
            break;
        }
    }
    // Most keys first; among equal counts the entry compiled last comes first.
    auto at = std::find_if(g.compiled.begin(), g.compiled.end(),
                           [&](const CompiledEntry& x) { return x.keyCount <= c.keyCount; });
    g.compiled.insert(at, c);
}

void compileIfNeeded()
{
    if (g.flags & kFlagRecompile)
        imapCompile();
}

// Swaps only the handler pointers. A full recompile would also release held keys and reset the
// function values.
void refreshHandlers()
{
    if (!(g.flags & kFlagHandlersChanged))
        return;
    for (CompiledEntry& c : g.compiled)
        c.handler = handlerOf(c.functionCode);
    g.flags &= uint8_t(~kFlagHandlersChanged);
}

bool allDown(const CompiledEntry& c)
{
    for (int i = 0; i < c.keyCount; ++i)
        if (c.keyState[i]->down != 1)
            return false;
    return true;
}

bool anyRepeat(const CompiledEntry& c)
{
    for (int i = 0; i < c.keyCount; ++i)
        if (c.keyState[i]->repeat)
            return true;
    return false;
}

// Evaluates a type-1 entry; true when it changed.
bool evalKeys(CompiledEntry& c)
{
    // A repeated press resets the entry first, so a key still held counts as newly pressed and its
    // handler gets 1 again.
    if (anyRepeat(c))
        c.active = false;
    bool down = allDown(c);
    // An idle entry changes when all its keys are down, an active one as soon as one is up. For
    // two keys A and B, pressing A gives nothing, pressing B gives 1, and letting go of either
    // gives 0.
    bool change = c.active ? !down : down;
    if (!change)
        return false;
    c.active = !c.active;
    c.value = c.active ? 1 : 0;
    return true;
}

bool evalAxis(CompiledEntry& c, imapHandlerInfo& hi)
{
    KeyState* ks = c.keyState[0];
    // An axis entry acts only in a round that brought an event for its control; without one its
    // last value stands.
    if (ks->info.axisKind == 0 || ks->code == 0 || !ks->changed)
        return false;
    const bool relative = ks->info.axisKind == 3;
    const int range = c.data.axis.flags & IMAP_AXIS_RANGE_MASK;
    int64_t v;
    if (relative) {
        v = std::clamp<int64_t>(ks->value, -kMaxRelative, kMaxRelative);
    } else {
        int64_t raw = std::clamp<int64_t>(ks->value, -1000, 1000);
        // A half axis is stretched over the full range. Upper half: raw 0 gives -1000, 500 gives
        // 0, 1000 gives 1000. Lower half: raw 0 gives -1000, -1000 gives 1000. The unused side
        // falls below -1000 and is cut by the clamp further down.
        v = range == IMAP_AXIS_UPPER ? 2 * raw - 1000 : range == IMAP_AXIS_LOWER ? -2 * raw - 1000 : raw;
    }
    v = imapApplyCalibration(c.calibration, relative, c.functionInfo.kind, int32_t(v), c.timestamp,
                             nowMs());
    if (c.data.axis.flags & IMAP_AXIS_INVERT)
        v = -v;
    // Applied after the binding's own invert flag, so the two cancel out when both are on. The
    // setting is read at each movement, so changing it needs no recompile.
    if (ks->code == INPUT_CODE_MOUSE_Y && cfgGetBoolDefault(IMAP_INVERT_MOUSE_SETTING, false))
        v = -v;
    if (relative) {
        // Handlers get the movement as it was before the half-axis reversal and the adding up
        // below.
        hi.relativeDelta = int32_t(v);
        // For a function that is not relative itself, movements add up to a position: at 300, a
        // movement of 50 gives 350. A relative function (kind 3) gets the movement alone.
        if (c.functionInfo.kind != 3) {
            if (range & 0x02)
                v = -v;
            v += c.value;
        }
    }
    c.value = clamp1000(v);
    if (c.functionValue)
        c.functionValue->value = c.value;
    c.active = true;
    return true;
}

bool evalDelta(CompiledEntry& c)
{
    // A repeat only marks the entry idle here. The next evaluation with the keys still down then
    // counts as a new press, so auto-repeat also steps the value.
    if (anyRepeat(c) || !allDown(c)) {
        c.active = false;
        return false;
    }
    FunctionValue* fv = c.functionValue;
    bool changed = false;
    if (c.data.delta.type == 1) {
        if (!c.active) {
            // The range from -1000 to 1000 is 2000 wide, so a rate of 0.25 moves the value by 500
            // per press: 0, then 500, then 1000, where it stays.
            fv->value = clamp1000(int64_t(fv->value) + truncToInt(double(c.data.delta.rate) * 2000.0));
            changed = true;
        }
    } else {
        // Per second: every evaluation while held adds the rate times the time since the keys
        // went down, so the change per frame grows the longer the keys are held.
        uint32_t now = nowMs();
        // The first evaluation of a hold starts the clock, so its elapsed time and its step are 0.
        if (!c.active)
            c.timestamp = now;
        const int32_t step = truncToInt(double(c.data.delta.rate) * 2000.0 * double(now - c.timestamp) / 1000.0);
        fv->value = clamp1000(int64_t(fv->value) + int64_t(step));
        changed = true;
    }
    c.active = true;
    c.value = fv->value;
    return changed;
}

bool evalAbsolute(CompiledEntry& c)
{
    FunctionValue* fv = c.functionValue;
    if (anyRepeat(c))
        c.active = false;
    if (allDown(c)) {
        c.active = true;
        // Maps 0..1 to -1000..1000: a percent of 0.75 gives 1500 - 1000 = 500. This reports a
        // change in every pass while the keys are held, so the position wins over an axis that
        // moved before it.
        c.value = fv->value = clamp1000(truncToInt(2000.0 * double(c.data.absolute.percent) - 1000.0));
        return true;
    }
    bool changed = false;
    // Needs the entry to be active, so the release position is set once when the keys go up and
    // not on every idle pass.
    if ((c.data.absolute.onrelease & 1) && c.active) {
        c.value = fv->value =
            clamp1000(truncToInt(2000.0 * double(c.data.absolute.releasePercent) - 1000.0));
        changed = true;
    }
    c.active = false;
    return changed;
}

void evaluate()
{
    // Read once, so a handler that flips a switch does not change which entry types are evaluated
    // in the rest of this pass.
    const bool keysOn = (g.flags & kFlagKeyInput) != 0;
    const bool axesOn = (g.flags & kFlagAxisInput) != 0;
    for (CompiledEntry& c : g.compiled) {
        if (c.disabled)
            continue;
        // Fresh for each entry and gone after the handler call, so a handler must copy what it
        // wants to keep.
        imapHandlerInfo hi{};
        bool changed = false;
        bool evaluated = true;
        switch (c.data.keymapType) {
        case IMAP_TYPE_KEYS:
            if (keysOn)
                changed = evalKeys(c);
            else
                evaluated = false;
            break;
        case IMAP_TYPE_AXIS:
            if (axesOn) {
                changed = evalAxis(c, hi);
                hi.sourceKind = c.keyState[0]->info.axisKind;
                hi.emulateJoystick = (c.data.axis.flags & IMAP_AXIS_EMULATE) ? 1 : 0;
            } else {
                evaluated = false;
            }
            break;
        case IMAP_TYPE_DELTA:
            if (keysOn && axesOn && c.functionValue) {
                changed = evalDelta(c);
                hi.sourceKind = 1;
            } else {
                evaluated = false;
            }
            break;
        case IMAP_TYPE_ABSOLUTE:
            if (keysOn && axesOn && c.functionValue) {
                changed = evalAbsolute(c);
                hi.sourceKind = 1;
            } else {
                evaluated = false;
            }
            break;
        default:
            evaluated = false;
            break;
        }
        if (evaluated && changed && c.data.keymapType != IMAP_TYPE_AXIS) {
            if (c.keyCount == 1) {
                // A key held by an active combination does not fire its own binding.
                if (c.keyState[0]->consumed)
                    changed = false;
            } else {
                for (int i = 0; i < c.keyCount; ++i) {
                    // Breaking the combination frees its keys. If A of Ctrl+A goes up, Ctrl is
                    // freed and marked as repeated, so its single binding, which comes later in
                    // the list, fires 1 again in this pass.
                    c.keyState[i]->consumed = c.active;
                    // Keys still held fire their single bindings again in this pass.
                    if (!c.active && c.keyState[i]->down == 1)
                        c.keyState[i]->repeat = true;
                }
            }
        }
        if (c.functionValue)
            c.functionValue->value = clamp1000(c.functionValue->value);
        c.value = clamp1000(c.value);
        // Taken even when the entry's input type is switched off, so a recentred axis is still
        // reported then.
        bool forced = c.force;
        c.force = false;
        // The loop is still walking the compiled list, so a handler must not cause imapCompile,
        // which frees it. imapSetKeymap only sets a flag and leaves the list in place.
        if ((changed || forced) && c.handler)
            c.handler(c.value, c.functionCode, &hi);
    }
}

void clearFrameFlags()
{
    for (auto& [code, ks] : g.keyStates) {
        ks.changed = false;
        ks.repeat = false;
    }
}

// The release pass: held keys go up and every entry of the evaluation list sees it once, while
// key input is still on. The frame flags of the previous frame are cleared first, so an
// auto-repeat flag cannot swallow the release and an axis movement is not applied a second time.
void releaseHeldKeys()
{
    // Every held key goes up below, so releases waiting for the next frame have nothing left to
    // do.
    g.heldOver.clear();
    refreshHandlers();
    clearFrameFlags();
    for (auto& [code, ks] : g.keyStates) {
        // Axes keep their position; only keys and buttons are let go.
        if (ks.info.analogue)
            continue;
        if (ks.down != 0)
            ks.changed = true;
        ks.value = 0;
        ks.down = 0;
    }
    evaluate();
    clearFrameFlags();
}

// Applies one event to its control's state; false when no binding uses the control.
void applyEvent(const INPUT_EVENT& e)
{
    auto it = g.keyStates.find(e.code);
    if (it == g.keyStates.end())
        return;
    KeyState& ks = it->second;
    const bool on = ks.info.analogue ? (g.flags & kFlagAxisInput) : (g.flags & kFlagKeyInput);
    if (!on)
        return;
    const int32_t state = int32_t(e.down);
    // Must be worked out before down is overwritten, as it compares the old state with the new
    // one.
    ks.repeat = ks.down == 1 && state == 1;
    ks.value = e.value;
    ks.down = state;
    ks.changed = true;
}

}  // namespace

// ---- shared with the calibration and file sources ------------------------------------------

imapKeyCallback imapKeyCallbackInUse() { return g.key; }
imapFunctionCallback imapFunctionCallbackInUse() { return g.function; }
imapReadCallback imapReadCallbackInUse() { return g.read; }
imapWriteCallback imapWriteCallbackInUse() { return g.write; }
void imapMarkRecompile() { g.flags |= kFlagRecompile; }

// ---- bindings -------------------------------------------------------------------------------

imapBinding imapBindingMake(int type)
{
    imapBinding b;
    // Clears both unions in full, so words the binding's type does not use are 0 and not leftover
    // memory.
    std::memset(&b, 0, sizeof b);
    b.keymapType = type;
    return b;
}

imapBinding imapBindingKeys(int type, const uint32_t* keys, int count)
{
    imapBinding b = imapBindingMake(type);
    // Keys beyond the fourth are dropped, and a negative count gives a binding without keys.
    count = std::clamp(count, 0, IMAP_MAX_KEYS);
    for (int i = 0; i < count; ++i)
        b.keys[i] = keys[i];
    b.numKeys = count;
    return b;
}

imapBinding imapBindingAxis(uint32_t code, uint8_t flags)
{
    imapBinding b = imapBindingMake(IMAP_TYPE_AXIS);
    b.numKeys = 1;
    b.axis.code = code;
    b.axis.flags = flags;
    return b;
}

int imapBindingKeyCount(const imapBinding& b)
{
    int n = std::clamp(b.numKeys, 0, IMAP_MAX_KEYS);
    return b.keymapType == IMAP_TYPE_AXIS ? std::min(n, 1) : n;
}

bool imapBindingEqual(const imapBinding& a, const imapBinding& b)
{
    // Compares the limited counts, so numKeys of 4 and 9 are equal for a key binding.
    if (a.keymapType != b.keymapType || imapBindingKeyCount(a) != imapBindingKeyCount(b))
        return false;
    const int n = imapBindingKeyCount(a);
    switch (a.keymapType) {
    case IMAP_TYPE_AXIS:
        return n == 0 || (a.axis.code == b.axis.code && a.axis.flags == b.axis.flags);
    case IMAP_TYPE_DELTA:
        if (a.delta.type != b.delta.type || a.delta.rate != b.delta.rate)
            return false;
        break;
    case IMAP_TYPE_ABSOLUTE:
        // releasePercent counts only when the release bit is set on both sides; otherwise it has
        // no effect and may differ.
        if (a.absolute.percent != b.absolute.percent ||
            (a.absolute.onrelease & 1) != (b.absolute.onrelease & 1) ||
            ((a.absolute.onrelease & 1) && a.absolute.releasePercent != b.absolute.releasePercent))
            return false;
        break;
    default:
        break;
    }
    // Order matters: the same two keys listed the other way round make a different binding.
    return std::equal(a.keys, a.keys + n, b.keys);
}

// ---- engine operations ------------------------------------------------------------------------

int imapInit()
{
    g.initialised = true;
    return 0;
}

void imapShutdown()
{
    if (!g.initialised)
        return;
    freeCompiled();
    g.registrations.clear();
    for (auto& k : g.keymaps)
        k.reset();
    imapClearCalibrations();
    // Also brings back the file-handle callbacks and clears both input switches, so keys and axes
    // stay off until switched on again.
    g = State{};
}

void imapSetCallbacks(imapReadCallback read, imapWriteCallback write, imapKeyCallback key,
                      imapFunctionCallback function)
{
    // Read and write fall back to the game's file functions. The key and function callbacks may be
    // null and are tested before each call.
    g.read = read ? read : readFileHandle;
    g.write = write ? write : writeFileHandle;
    g.key = key;
    g.function = function;
}

void imapRegisterFunction(uint32_t functionCode, int32_t registration)
{
    // The new record has no handler and hides older ones of the same code, so registering a code
    // again silences it until a handler is attached anew.
    g.registrations.push_front(Registration{functionCode, registration, false, nullptr});
    g.flags |= kFlagHandlersChanged;
}

static void attach(uint32_t functionCode, imapHandler handler, bool bound)
{
    // A code that was never registered matches nothing, so its handler is not kept; registration
    // has to come first.
    for (Registration& r : g.registrations) {
        if (r.functionCode == functionCode) {
            r.handler = handler;
            r.bound = bound;
        }
    }
    g.flags |= kFlagHandlersChanged;
}

void imapBindFunction(uint32_t functionCode, imapHandler handler) { attach(functionCode, handler, true); }

void imapSetFunctionHandler(uint32_t functionCode, imapHandler handler)
{
    attach(functionCode, handler, false);
}

void imapUnbindAll()
{
    // The registrations stay, so imapBindFunction can attach to them again.
    for (Registration& r : g.registrations)
        if (r.bound)
            r.handler = nullptr;
    g.flags |= kFlagHandlersChanged;
}

void imapSetAxisInput(int on)
{
    if (on)
        g.flags |= kFlagAxisInput;
    else
        g.flags &= uint8_t(~kFlagAxisInput);
}

void imapSetMouseInput(int on) { imapSetAxisInput(on); }

void imapSetKeyInput(int on)
{
    if (!on && (g.flags & kFlagKeyInput)) {
        compileIfNeeded();
        // Must run before the switch is cleared below, because evaluate skips key entries once it
        // is off and the handlers would miss the release.
        releaseHeldKeys();
    } else if (!on) {
        // With key input already off, the states are reset without calling handlers.
        for (auto& [code, ks] : g.keyStates) {
            if (!ks.info.analogue) {
                ks.value = 0;
                ks.down = 0;
            }
        }
    }
    if (on)
        g.flags |= kFlagKeyInput;
    else
        g.flags &= uint8_t(~kFlagKeyInput);
}

void imapResetAxis(uint32_t code)
{
    for (CompiledEntry& c : g.compiled) {
        if (c.data.keymapType == IMAP_TYPE_AXIS && c.data.axis.code == code && c.functionValue) {
            c.value = 0;
            c.functionValue->value = 0;
            // The handler hears of the new centre at the next evaluation, not from here.
            c.force = true;
        }
    }
}

int imapSetKeymap(const imapKeymap* keymap, int slot)
{
    if (slot < 0 || slot >= IMAP_SLOTS)
        return IMAP_ERR_SLOT;
    if (!g.keymaps[slot]) {
        g.keymaps[slot].reset(new (std::nothrow) imapKeymap);
        if (!g.keymaps[slot])
            return IMAP_ERR_ALLOC;
    }
    if (keymap) {
        // Passing a slot's own keymap skips the copy but still asks for a recompile.
        if (keymap != g.keymaps[slot].get())
            g.keymaps[slot]->entries = keymap->entries;
    } else {
        g.keymaps[slot]->entries.clear();
    }
    g.flags |= kFlagRecompile;
    return 0;
}

void imapEnableFunction(uint32_t functionCode, int on)
{
    // The mark sits on the compiled entries, so the next recompile enables them all again. A
    // disabled entry is skipped whole, release included.
    for (CompiledEntry& c : g.compiled)
        if (c.functionCode == functionCode)
            c.disabled = !on;
}

void imapEnableEntries(int keysOn, int othersOn)
{
    for (CompiledEntry& c : g.compiled)
        c.disabled = c.data.keymapType == IMAP_TYPE_KEYS ? !keysOn : !othersOn;
}

int imapGetBinding(uint32_t functionCode, int n, const imapBinding** out)
{
    compileIfNeeded();
    int seen = 0;
    for (const CompiledEntry& c : g.compiled) {
        if (c.functionCode != functionCode)
            continue;
        if (seen++ == n) {
            // Points into the evaluation list, so it is valid only until the next recompile or
            // shutdown.
            if (out)
                *out = &c.data;
            return 0;
        }
    }
    if (out)
        *out = nullptr;
    return IMAP_ERR_NO_BINDING;
}

int imapCallFunction(uint32_t functionCode, int value)
{
    imapHandler h = handlerOf(functionCode);
    // Looks the handler up directly, so a fresh binding works before the list is refreshed. The
    // handler gets null for its information here and must cope with that.
    return h ? h(value, functionCode, nullptr) : 0;
}

void imapCompile()
{
    // The states of the controls start afresh with the new list: what the old list's bindings
    // hold is let go first, so no function stays pressed by a key whose release the new list
    // would not see as one.
    if (g.flags & kFlagKeyInput)
        releaseHeldKeys();
    freeCompiled();
    // Cleared before building, since each entry looks up its current handler as it is compiled.
    g.flags &= uint8_t(~(kFlagRecompile | kFlagHandlersChanged));
    // Slots go in ascending order, which is what lets a later slot replace or precede the bindings
    // of an earlier one.
    for (auto& keymap : g.keymaps) {
        if (!keymap)
            continue;
        for (const imapKeymapEntry& e : keymap->entries) {
            try {
                compileEntry(e);
            } catch (const std::bad_alloc&) {
                // The entry is skipped.
            }
        }
    }
}

void imapProcessEvents(const INPUT_EVENT* events, int count)
{
    compileIfNeeded();
    refreshHandlers();
    if (!events || count < 0)
        count = 0;

    // Events by control in arrival order; the movements of a relative axis within one frame
    // add up to one movement.
    std::vector<INPUT_EVENT> sorted = std::move(g.heldOver);
    g.heldOver.clear();
    sorted.insert(sorted.end(), events, events + count);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const INPUT_EVENT& a, const INPUT_EVENT& b) { return a.code < b.code; });
    std::vector<INPUT_EVENT> merged;
    merged.reserve(sorted.size());
    // A key or button pressed in this frame is down for all of it: its release, and whatever
    // follows for it, wait for the next frame. A tap shorter than a slow frame then acts as a
    // press the frame sees, and the states its functions hold are down for one frame.
    uint32_t group = 0;
    bool first = true, pressedNow = false, deferring = false;
    int32_t state = 0;
    for (const INPUT_EVENT& e : sorted) {
        auto it = g.keyStates.find(e.code);
        const bool bound = it != g.keyStates.end();
        if (first || e.code != group) {
            first = false;
            group = e.code;
            pressedNow = deferring = false;
            // Starts from the state before this frame and then follows the events, so an
            // auto-repeat of a key already down is not taken for a new press.
            state = bound ? it->second.down : 0;
        }
        if (bound && !it->second.info.analogue && (g.flags & kFlagKeyInput)) {
            // For a key that is up, press, release, press lets the first press through and holds
            // back the other two. The next frame starts with the key down, so the release and then
            // the second press both pass.
            deferring = deferring || (pressedNow && e.down != 1);
            if (deferring) {
                g.heldOver.push_back(e);
                continue;
            }
            pressedNow = pressedNow || (e.down == 1 && state != 1);
            state = int32_t(e.down);
        }
        bool relative = bound && it->second.info.axisKind == 3;
        if (relative && !merged.empty() && merged.back().code == e.code) {
            // Sorting has put a control's events side by side, so movements of 5, 7 and -2 become
            // one event of 10.
            int64_t sum = int64_t(merged.back().value) + e.value;
            merged.back().value = int32_t(std::clamp<int64_t>(sum, -kMaxRelative, kMaxRelative));
            merged.back().down = e.down;
            continue;
        }
        merged.push_back(e);
    }

    // Each round applies at most one event per control, in arrival order, and evaluates: a
    // release and a new press of one key in one frame both reach the bindings, in order.
    std::vector<INPUT_EVENT> round;
    std::vector<INPUT_EVENT> rest;
    // Forces one evaluation even without events: held rate bindings must keep moving and recentred
    // axes must be reported.
    bool once = true;
    while (once || !merged.empty()) {
        once = false;
        round.clear();
        rest.clear();
        for (const INPUT_EVENT& e : merged) {
            // With A down, A up and B down waiting, the first round takes A down and B down, and
            // the second takes A up.
            if (!round.empty() && round.back().code == e.code)
                rest.push_back(e);
            else
                round.push_back(e);
        }
        // Needed before each round, or an axis that moved in the first would be added again in the
        // second.
        clearFrameFlags();
        for (const INPUT_EVENT& e : round)
            applyEvent(e);
        evaluate();
        merged.swap(rest);
    }
}

void imapDump()
{
    std::printf("imapDump\n{\n\tcompiledKeymap\n\t{\n");
    // Lists the entries in evaluation order as they stand; a pending recompile is not done first.
    for (const CompiledEntry& c : g.compiled) {
        char fname[128] = "";
        uint32_t code = c.functionCode;
        if (g.function)
            g.function(1, "ENGLISH", &code, fname, sizeof fname, nullptr);
        std::printf("\t\tfunctionCode: 0x%x, \"%s\", keymapType: %d, numKeys: %d\n", c.functionCode,
                    fname, c.data.keymapType, c.keyCount);
        std::printf("\t\tkeyState\n\t\t{\n");
        for (int i = 0; i < c.keyCount; ++i) {
            char kname[128] = "";
            uint32_t kc = c.keyState[i]->code;
            imapControlInfo info{};
            if (g.key)
                g.key(1, "English", "US", &kc, kname, sizeof kname, &info);
            std::printf("\t\t\tiac: 0x%x, \"%s\"\n", c.keyState[i]->code, kname);
        }
        std::printf("\t\t}\n");
    }
    std::printf("\t}\n}\n");
}

void imapKeymapDump(const imapKeymap* keymap)
{
    std::printf("KeymapDump\n{\n");
    if (keymap) {
        for (const imapKeymapEntry& e : keymap->entries) {
            char fname[128] = "";
            uint32_t code = e.functionCode;
            if (g.function)
                g.function(1, "english", &code, fname, sizeof fname, nullptr);
            std::printf("\tfunctionCode: 0x%x, \"%s\"\n\tid: 0x%x\n\tkeymapType: %d\n\t{\n",
                        e.functionCode, fname, e.id, e.data.keymapType);
            if (e.data.keymapType == IMAP_TYPE_DELTA)
                std::printf("\t\ttype: %d, rate: %f\n", e.data.delta.type, double(e.data.delta.rate));
            if (e.data.keymapType == IMAP_TYPE_ABSOLUTE)
                std::printf("\t\tpercent: %f, onrelease: %d, releasePercent: %f\n",
                            double(e.data.absolute.percent), e.data.absolute.onrelease & 1,
                            double(e.data.absolute.releasePercent));
            const int n = imapBindingKeyCount(e.data);
            for (int i = 0; i < n; ++i) {
                bool axis = e.data.keymapType == IMAP_TYPE_AXIS;
                uint32_t kc = axis ? e.data.axis.code : e.data.keys[i];
                char kname[128] = "";
                imapControlInfo info{};
                // The callback gets a copy, so the code printed below is the one stored in the
                // keymap.
                uint32_t lookup = kc;
                if (g.key)
                    g.key(1, "english", "us", &lookup, kname, sizeof kname, &info);
                if (axis) {
                    int range = e.data.axis.flags & 3;
                    // Prints the two range bits as a signed number: flags of 0x07 show
                    // axisRange=-1, invert=1, emulateJoystick=0.
                    std::printf("\t\tiac: 0x%x, \"%s\", axisRange=%d invert=%d emulateJoystick=%d\n", kc,
                                kname, range == 3 ? -1 : range, (e.data.axis.flags >> 2) & 1,
                                (e.data.axis.flags >> 3) & 1);
                } else {
                    std::printf("\t\tiac: 0x%x, \"%s\"\n", kc, kname);
                }
            }
            std::printf("\t}\n");
        }
    }
    std::printf("}\n");
}

// The function given must count milliseconds, as rate bindings divide the difference by 1000.
void imapSetClock(uint32_t (*now)()) { clockNow = now; }

int imapFunctionValue(uint32_t functionCode)
{
    // Does not compile pending keymaps, so a new analogue function has no value until the next
    // compile. A 0 can also be a real centre position.
    for (const FunctionValue& fv : g.functionValues)
        if (fv.functionCode == functionCode)
            return fv.value;
    return 0;
}
