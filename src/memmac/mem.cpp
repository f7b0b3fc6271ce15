// Zero-filled allocation that stops the program rather than fail.
#include "memmac/mem.h"

#include <cstdlib>

#include "base/base.h"

void* memAlloc(int size)
{
    if (size == 0)
        return nullptr;
    void* p = size > 0 ? std::calloc(size_t(size), 1) : nullptr;
    if (!p)
        sysExitProgram("src/memmac/mem", 45, "Out of Memory!");
    return p;
}

void* memFree(void* p)
{
    std::free(p);
    return nullptr;
}
