// File tables (POSIX, stdio, in-memory) and the toolkit's text utilities.
#include "kaui/src/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "base/utf8.h"
#include "kaui/src/Layout.h"

namespace kaui {

namespace {

// Three interchangeable tables of file functions live here, next to text helpers that return their
// results in static buffers. SetFileOps copies a table into gCurrent and CurrentFileOps hands out
// that copy. The tables differ in ways a caller must allow for: a failed open gives -1 from POSIX
// but 0 from the others, and seek is relative except in the memory table. Memory files sit in one
// shared map, and opening one allocates a cursor that its close function frees. Changing the table
// or a memory file also calls ForgetLayoutDefinitions.
FileOps gCurrent = {};

// ---- POSIX table ----

FileHandle posixOpenRead(const char* path) { return path ? ::open(path, O_RDONLY) : -1; }
// Without O_CREAT or O_TRUNC, writing 3 bytes to a 10-byte file leaves its last 7 bytes in place.
FileHandle posixOpenWrite(const char* path) { return path ? ::open(path, O_WRONLY) : -1; }
// May return fewer bytes than asked; 0 means end of file and -1 an error, so callers loop until
// they have enough.
int32_t posixRead(FileHandle h, void* buf, int32_t n) {
    if (h < 0 || n < 0) return -1;
    return int32_t(::read(int(h), buf, size_t(n)));
}
int32_t posixWrite(FileHandle h, const void* data, int32_t n) {
    if (h < 0 || n < 0) return -1;
    return int32_t(::write(int(h), data, size_t(n)));
}
int32_t posixClose(FileHandle h) { return h < 0 ? -1 : ::close(int(h)); }
// Shared by the POSIX and stdio tables. A missing file gives 0, the same as an empty one, whereas
// memSize gives -1; larger sizes are capped at INT32_MAX.
int32_t statSize(const char* path) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return 0;
    return st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
}
int32_t posixSeek(FileHandle h, int32_t offset) {
    if (h < 0) return -1;
    return int32_t(::lseek(int(h), offset, SEEK_CUR));
}

// ---- stdio table ----

FileHandle stdioOpenRead(const char* path) {
    return path ? FileHandle(std::fopen(path, "rb")) : 0;
}
FileHandle stdioOpenWrite(const char* path) {
    return path ? FileHandle(std::fopen(path, "wb")) : 0;
}
int32_t stdioRead(FileHandle h, void* buf, int32_t n) {
    if (!h || n < 0) return -1;
    return int32_t(std::fread(buf, 1, size_t(n), reinterpret_cast<FILE*>(h)));
}
int32_t stdioWrite(FileHandle h, const void* data, int32_t n) {
    if (!h || n < 0) return -1;
    return int32_t(std::fwrite(data, 1, size_t(n), reinterpret_cast<FILE*>(h)));
}
int32_t stdioClose(FileHandle h) { return h ? std::fclose(reinterpret_cast<FILE*>(h)) : -1; }
// Returns 0 on success as fseek does, not the new position that posixSeek and memSeek return.
int32_t stdioSeek(FileHandle h, int32_t offset) {
    return h ? std::fseek(reinterpret_cast<FILE*>(h), offset, SEEK_CUR) : -1;
}

// ---- in-memory table ----

struct memio {
    // Borrowed from whoever registered the file; closing a cursor never frees it.
    const unsigned char* data;
    int32_t length;
    int32_t position;
};

// A function-local static is built on first use, so files can be registered even during static
// initialisation.
std::map<std::string, memio>& memoryFiles() {
    static std::map<std::string, memio> files;
    return files;
}

FileHandle memOpenRead(const char* path) {
    if (!path) return 0;
    auto it = memoryFiles().find(path);
    if (it == memoryFiles().end()) return 0;
    // Each open gets its own copy of the entry, so readers of one file advance independently.
    // Registering the name again does not redirect an open cursor, which still reads the old data.
    memio* cursor = new memio{it->second.data, it->second.length, 0};
    return FileHandle(cursor);
}
FileHandle memOpenWrite(const char*) { return 0; }
int32_t memRead(FileHandle h, void* buf, int32_t n) {
    memio* m = reinterpret_cast<memio*>(h);
    if (!m || n < 0) return -1;
    // With length 10 and position 8, a request for 4 gives 2, and the next call gives 0 for end of
    // file.
    int32_t count = std::min(n, m->length - m->position);
    if (count <= 0) return 0;
    std::memcpy(buf, m->data + m->position, size_t(count));
    m->position += count;
    return count;
}
int32_t memWrite(FileHandle, const void*, int32_t) { return -1; }
int32_t memClose(FileHandle h) {
    memio* m = reinterpret_cast<memio*>(h);
    if (!m) return -1;
    delete m;
    return 0;
}
int32_t memSize(const char* path) {
    if (!path) return -1;
    auto it = memoryFiles().find(path);
    return it == memoryFiles().end() ? -1 : it->second.length;
}
int32_t memSeek(FileHandle h, int32_t offset) {
    memio* m = reinterpret_cast<memio*>(h);
    if (!m) return -1;
    // Offsets outside the file are pulled to its ends: with length 10, 15 becomes 10 and -3
    // becomes 0.
    m->position = std::clamp(offset, 0, m->length);
    return m->position;
}

}  // namespace

const FileOps PosixFileOps = {
    .openRead = posixOpenRead,
    .openWrite = posixOpenWrite,
    .read = posixRead,
    .write = posixWrite,
    .close = posixClose,
    .size = statSize,
    .seek = posixSeek,
};
const FileOps StdioFileOps = {
    .openRead = stdioOpenRead,
    .openWrite = stdioOpenWrite,
    .read = stdioRead,
    .write = stdioWrite,
    .close = stdioClose,
    .size = statSize,
    .seek = stdioSeek,
};
const FileOps MemoryFileOps = {
    .openRead = memOpenRead,
    .openWrite = memOpenWrite,
    .read = memRead,
    .write = memWrite,
    .close = memClose,
    .size = memSize,
    .seek = memSeek,
};

void SetFileOps(const FileOps* table) {
    // Null clears all seven pointers, so users of the table must test them before calling.
    gCurrent = table ? *table : FileOps{};
    ForgetLayoutDefinitions();
}
const FileOps& CurrentFileOps() { return gCurrent; }

void RegisterMemoryFile(const char* name, const void* data, int32_t length) {
    // Null data is accepted only for an empty file.
    if (!name || length < 0 || (!data && length > 0)) return;
    memoryFiles()[name] = memio{static_cast<const unsigned char*>(data), length, 0};
    ForgetLayoutDefinitions(name);
}

void UnregisterMemoryFile(const char* name) {
    if (!name) return;
    memoryFiles().erase(name);
    ForgetLayoutDefinitions(name);
}

// ---- text utilities ----

namespace {
constexpr int kTextBufferSize = 8192;
constexpr int kRotating = 8;

// The next of the rotating result buffers of a character type, emptied: a caller may hold a few
// converted texts at once.
template <class C>
C* nextBuffer() {
    // Each character type has its own set of buffers and counter. The ninth conversion of a type
    // overwrites the first result, so text needed longer must be copied.
    static C buffers[kRotating][kTextBufferSize];
    static unsigned counter = 0;
    C* out = buffers[counter % kRotating];
    ++counter;
    out[0] = 0;
    return out;
}
}  // namespace

const wchar_t* UTF8ToWide(const char* utf8) {
    wchar_t* out = nextBuffer<wchar_t>();
    // The capacity is passed in bytes, not in elements.
    if (utf8) vornUTF8toUTF32(utf8, out, sizeof(wchar_t) * kTextBufferSize);
    return out;
}

const char* WideToUTF8(const wchar_t* wide) {
    char* out = nextBuffer<char>();
    if (wide) vornUTF32toUTF8(wide, out, sizeof(char) * kTextBufferSize);
    return out;
}

void CopyToWide(wchar_t* target, const char* source, int n) {
    int i = 0;
    // Going through unsigned char keeps byte 0xE9 as 0x00E9 where char is signed, instead of a
    // sign-extended value.
    for (; i < n && source[i]; ++i) target[i] = wchar_t(static_cast<unsigned char>(source[i]));
    target[i] = 0;
}

void CopyToNarrow(char* target, const wchar_t* source, int n) {
    int i = 0;
    for (; i < n && source[i]; ++i) target[i] = char(uint32_t(source[i]) & 0xFF);
    target[i] = 0;
}

const wchar_t* XMLEscape(const wchar_t* text) {
    static wchar_t buffer[kTextBufferSize];
    int out = 0;
    for (const wchar_t* p = text; p && *p; ++p) {
        // The longest replacement has five characters, so one started at 8179 ends at 8184 and the
        // terminator still fits. Testing before each character means an entity is never cut in
        // half.
        if (out > 8179) break;
        const wchar_t* rep = nullptr;
        switch (*p) {
            case L'"': rep = L"&#34;"; break;
            case L'\'': rep = L"&#39;"; break;
            case L'<': rep = L"&lt;"; break;
            case L'>': rep = L"&gt;"; break;
            case L'&': rep = L"&amp;"; break;
            default: break;
        }
        if (rep) {
            while (*rep) buffer[out++] = *rep++;
        } else {
            buffer[out++] = *p;
        }
    }
    buffer[out] = 0;
    return buffer;
}

}  // namespace kaui

