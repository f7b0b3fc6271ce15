/*
 * Stands in for the game around the input mapping engine: two fixed tables answer its name
 * lookups, a string takes the place of a file, and a shared log keeps handler calls. Both lookup
 * callbacks work in two directions, 1 from code to name and 0 from name to code. startEngine ties
 * it together by installing the callbacks, then registering and binding the table's functions, and
 * empties the log last.
 */
#include "fakes.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace imaptest {

std::vector<Call> calls;

namespace {

struct Control {
    uint32_t code;
    const char* name;
    imapControlInfo info;
};
const Control kControls[] = {
    {kA, "A", {0, 1, 0, 0}},           {kS, "S", {0, 1, 0, 0}},
    {kD, "D", {0, 1, 0, 0}},           {kX, "X", {0, 1, 0, 0}},
    {kCtrl, "Left Ctrl", {0, 1, 0, 0}}, {kSpace, "Space", {0, 1, 0, 0}},
    {kMouseX, "x", {0, 2, 1, 3}},      {kMouseY, "y", {0, 2, 1, 3}},
    {kMouse1, "1", {0, 2, 0, 0}},      {kWheelUp, "wheelup", {0, 2, 0, 0}},
    {kJoy1X, "x", {1, 3, 1, 1}},       {kJoy1Z, "z", {1, 3, 1, 1}},
    {kJoy2Button3, "3", {2, 3, 0, 0}},
};

struct Function {
    uint32_t code;
    const char* name;
    int kind;
};
const Function kFunctions[] = {
    {kFire, "Fire", 0},         {kCopy, "Copy", 0},        {kCtrlFn, "Control", 0},
    {kPitch, "Elevator", 1},    {kThrottle, "Throttle", 2}, {kLookX, "Mouse Look X", 3},
    {kGas, "Gas", 1},           {kFlaps, "Flaps & <Slats>", 1},
};

}  // namespace

int keyCallback(int direction, const char*, const char*, uint32_t* code, char* name, int capacity,
                imapControlInfo* info)
{
    for (const Control& c : kControls) {
        if (direction == 1 && c.code == *code) {
            if (name && capacity > 0)
                std::snprintf(name, size_t(capacity), "%s", c.name);
            if (info)
                *info = c.info;
            return 0;
        }
        // The name "x" fits a key, a mouse axis and a joystick axis once case is ignored, so the
        // caller's info must settle it. The stick number counts for kind 3 alone.
        if (direction == 0 && name && strcasecmp(c.name, name) == 0 && info &&
            info->deviceKind == c.info.deviceKind && info->analogue == c.info.analogue &&
            (c.info.deviceKind != 3 || info->deviceIndex == c.info.deviceIndex)) {
            *code = c.code;
            return 0;
        }
    }
    // An unknown name is no error: the code becomes 0 and the call still returns 0.
    if (direction == 0)
        *code = 0;
    else if (info)
        *info = imapControlInfo{};
    return 0;
}

int functionCallback(int direction, const char*, uint32_t* code, char* name, int capacity,
                     imapFunctionInfo* info)
{
    for (const Function& f : kFunctions) {
        if (direction == 1 && f.code == *code) {
            if (name && capacity > 0)
                std::snprintf(name, size_t(capacity), "%s", f.name);
            if (info)
                *info = imapFunctionInfo{f.kind != 0, f.kind};
            return 0;
        }
        if (direction == 0 && name && strcasecmp(f.name, name) == 0) {
            *code = f.code;
            return 0;
        }
    }
    if (direction == 0)
        *code = 0;
    return 0;
}

int readBuffer(void* user, int count, void* out)
{
    Buffer& b = *static_cast<Buffer*>(user);
    // A short count marks the end, then 0. The subtraction is unsigned, so b.at must not pass the
    // size: reset it when the bytes are replaced.
    size_t n = std::min(size_t(count), b.bytes.size() - b.at);
    std::memcpy(out, b.bytes.data() + b.at, n);
    b.at += n;
    return int(n);
}

int writeBuffer(void* user, int count, const void* data)
{
    static_cast<Buffer*>(user)->bytes.append(static_cast<const char*>(data), size_t(count));
    return count;
}

int record(int value, uint32_t function, const imapHandlerInfo* info)
{
    calls.push_back(Call{value, function, info ? *info : imapHandlerInfo{}});
    return 0;
}

void startEngine()
{
    imapShutdown();
    imapInit();
    imapSetCallbacks(readBuffer, writeBuffer, keyCallback, functionCallback);
    for (const Function& f : kFunctions) {
        imapRegisterFunction(f.code, f.kind != 0);
        imapBindFunction(f.code, record);
    }
    // Drops a fake clock that an earlier test may have installed.
    imapSetClock(nullptr);
    calls.clear();
}

}  // namespace imaptest
