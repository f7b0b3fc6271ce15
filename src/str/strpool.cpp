// The process-wide pool of interned texts: equal texts share one copy, so pooled names can be
// compared by pointer.
#include "str/str.h"

#include <cstring>

#include "base/base.h"
#include "memmac/mem.h"

namespace {

const char g_empty[1] = {'\0'};
char* g_pool[STRPOOL_MAX];
int g_count = 0;

} // namespace

const char* strpoolAdd(const char* text)
{
    if (!text || !*text)
        return g_empty;
    // Newest first: names loaded together tend to be looked up together.
    for (int i = g_count - 1; i >= 0; i--) {
        if (g_pool[i][0] == text[0] && strcmp(g_pool[i], text) == 0)
            return g_pool[i];
    }
    if (g_count >= STRPOOL_MAX)
        sysExitProgram("src/str/strpool", 56, "strpool exhausted");
    size_t len = strlen(text);
    if (len >= 0x7fffffff)
        sysExitProgram("src/str/strpool", 56, "strpool exhausted");
    char* copy = static_cast<char*>(memAlloc((int)len + 1));
    memcpy(copy, text, len + 1);
    g_pool[g_count++] = copy;
    return copy;
}

void strpoolClear()
{
    for (int i = 0; i < g_count; i++)
        g_pool[i] = static_cast<char*>(memFree(g_pool[i]));
    g_count = 0;
}

int strpoolCount()
{
    return g_count;
}
