// Fuzzes the control-set reader: any bytes read as a control set give bindings that the writer
// can write and the engine can compile and evaluate.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "app/core/input.h"
#include "imap/src/imap.h"

namespace {

// A cursor over the input: `at` counts the bytes already handed out and stays at or below `size`.
struct Source {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Gives what is left when less than `count` remains, so the end of the input shows as a short read
// and then as 0.
int readSource(void* user, int count, void* out)
{
    Source& s = *static_cast<Source*>(user);
    size_t n = std::min(size_t(count), s.size - s.at);
    std::memcpy(out, s.data + s.at, n);
    s.at += n;
    return int(n);
}

// Drops the bytes and adds their number to the size_t behind `user`; it reports every write as
// complete.
int writeSink(void* user, int count, const void*)
{
    *static_cast<size_t*>(user) += size_t(count);
    return count;
}

// Names: single letters are keys 1..26, "x"/"y" mouse axes for analogue mouse controls, numbers
// buttons; functions are "f" followed by a number.
int keyNames(int direction, const char*, const char*, uint32_t* code, char* name, int capacity,
             imapControlInfo* info)
{
    // Direction 1 turns a code into a name; any other value turns a name into a code.
    if (direction == 1) {
        if (info)
            *info = imapControlInfo{0, *code >= 0x80000000u ? 2 : 1, *code >= 0x80000000u, *code >= 0x80000000u ? 3 : 0};
        if (name && capacity > 1) {
            name[0] = *code >= 1 && *code <= 26 ? char('a' + *code - 1) : 'x';
            name[1] = 0;
        }
        return 0;
    }
    *code = 0;
    // With an analogue control "y" gives 0x80000001 and any other letter 0x80000000; otherwise "c"
    // gives 3. Longer or other names leave 0.
    if (name && name[0] >= 'a' && name[0] <= 'z' && name[1] == 0)
        *code = info && info->analogue ? 0x80000000u + (name[0] == 'y') : uint32_t(name[0] - 'a' + 1);
    return 0;
}

int functionNames(int direction, const char*, uint32_t* code, char* name, int capacity, imapFunctionInfo* info)
{
    if (direction == 1) {
        // The remainder spreads the second field over 0 to 3 by function number: "f6" gives 2.
        if (info)
            *info = imapFunctionInfo{1, int32_t(*code % 4)};
        if (name && capacity > 0)
            std::snprintf(name, size_t(capacity), "f%u", *code);
        return 0;
    }
    *code = name && name[0] == 'f' ? uint32_t(std::strtoul(name + 1, nullptr, 10)) : 0;
    return 0;
}

int noop(int, uint32_t, const imapHandlerInfo*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    imapInit();
    // Set before the read, since the names in the input become codes through these callbacks.
    imapSetCallbacks(readSource, writeSink, keyNames, functionNames);
    imapKeymap* map = imapKeymapCreate();
    Source s{data, size, 0};
    imapKeymapRead(map, &s);
    size_t written = 0;
    imapKeymapWrite(map, &written);
    // Each function the input names gets a handler, so that events have something to call.
    for (int i = 0; i < imapKeymapCount(map); ++i) {
        uint32_t f = 0;
        imapKeymapGetEntry(map, i, &f, nullptr, nullptr);
        imapRegisterFunction(f, 1);
        imapBindFunction(f, noop);
    }
    imapSetKeymap(map, 0);
    imapSetKeyInput(1);
    imapSetAxisInput(1);
    // Codes as keyNames gives them: 1 is "a", 2 is "b", 0x80000000 the "x" axis.
    INPUT_EVENT events[4] = {{1, 1, 1}, {0x80000000u, 50, 0}, {2, 1, 1}, {1, 1, 0}};
    imapProcessEvents(events, 4);
    imapSetKeyInput(0);
    imapKeymapFree(map);
    imapShutdown();
    return 0;
}
