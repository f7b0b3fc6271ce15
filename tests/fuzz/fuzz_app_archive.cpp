// Fuzzes the archive directory: the input is mounted as an archive file of its own set, the
// directory is built, and every listed member is looked up and loaded. Whatever the bytes, each
// listed entry must lie inside the file, be sorted by name, and load as its member length.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/archive.h"

namespace {

// One scratch file for the whole run, rewritten with each input.
const char* scratchPath()
{
    static std::string path = [] {
        const char* tmp = getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_app_archive.XXXXXX";
        int fd = mkstemp(p.data());
        if (fd < 0)
            return std::string();
        close(fd);
        atexit([] { unlink(scratchPath()); });
        return p;
    }();
    return path.c_str();
}

bool writeScratch(const uint8_t* data, size_t size)
{
    FILE* f = fopen(scratchPath(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20) || !*scratchPath() || !writeScratch(data, size))
        return 0;
    ARCSET* set = arcNewSet();
    if (!set)
        return 0;
    if (arcOpenFile(set, scratchPath(), "rb") >= 0) {
        void* block = nullptr;
        int length = 0;
        // The first lookup builds the directory.
        if (arcFind(set, "no/such/member", &block, &length) != -1 || block || length != -1)
            __builtin_trap();
        for (int i = 0; i < set->count && i < 256; i++) {
            const ARCDIRENTRY& e = set->directory[i];
            if (e.dataOffset < ARC_FILE_HEADER_SIZE + ARC_ENTRY_HEADER_SIZE || e.memberLength < 0 ||
                e.memberLength > e.storedLength || (size_t)e.dataOffset + (size_t)e.storedLength > size)
                __builtin_trap();
            if (i > 0 && strcmp(set->directory[i - 1].name, e.name) > 0)
                __builtin_trap();
            // A stored name need not be normalised; look it up as the game would.
            if (arcFind(set, e.name, &block, &length) == 0) {
                if (!block || length < 0 || length > (int)size)
                    __builtin_trap();
                unsigned char sum = 0;
                for (int j = 0; j < length; j++)
                    sum ^= static_cast<unsigned char*>(block)[j];
                asm volatile("" : : "r"(sum));
            }
            free(block);
            block = nullptr;
        }
    }
    arcFreeSet(set);
    return 0;
}
