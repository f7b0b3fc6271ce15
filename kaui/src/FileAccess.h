// File access tables and text utilities of the toolkit. The toolkit never opens files itself:
// every file goes through a table of seven functions (kaui::FileOps) that the host installs.
// The text utilities convert between UTF-8 and the toolkit's wide strings (wchar_t elements
// holding UTF-16 code units: characters above U+FFFF as surrogate pairs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/utf8.h"  // vornUTF8toUTF32, vornUTF32toUTF8

namespace kaui {

// A file handle: a descriptor, a stream pointer or a buffer cursor, by table.
typedef intptr_t FileHandle;

struct FileOps {
    FileHandle (*openRead)(const char* path);
    FileHandle (*openWrite)(const char* path);
    int32_t (*read)(FileHandle h, void* buffer, int32_t count);
    int32_t (*write)(FileHandle h, const void* data, int32_t count);
    int32_t (*close)(FileHandle h);
    int32_t (*size)(const char* path);
    int32_t (*seek)(FileHandle h, int32_t offset);
};

// True when a handle returned by a table's open means failure: the POSIX table answers -1, the
// stdio and memory tables null.
inline bool FileHandleFailed(FileHandle h) { return h <= 0; }

// POSIX descriptors: open for writing neither creates nor truncates; seek is relative.
extern const FileOps PosixFileOps;
// stdio streams ("rb", "wb"); seek is relative.
extern const FileOps StdioFileOps;
// Named in-memory buffers registered with RegisterMemoryFile; read only; seek is absolute.
extern const FileOps MemoryFileOps;

// Copies the seven pointers into the current table (all null until the host installs one).
void SetFileOps(const FileOps* table);
// The current table.
const FileOps& CurrentFileOps();

// Registers a named in-memory file (replacing an earlier one of that name). The data is not
// copied: the caller keeps it alive until it unregisters the name.
void RegisterMemoryFile(const char* name, const void* data, int32_t length);
void UnregisterMemoryFile(const char* name);

// Holds the file table the message archive reads and writes through.
class FileAccessor {
public:
    explicit FileAccessor(const FileOps* table) : ops(table) {}
    const FileOps* ops;
};

// UTF-8 to wide text in the next of eight rotating buffers of 8192 elements.
const wchar_t* UTF8ToWide(const char* utf8);
// Wide text to UTF-8 in the next of eight rotating buffers of 8192 bytes.
const char* WideToUTF8(const wchar_t* wide);

// Copy at most n characters, stopping at a 0, then write a terminating 0 (target: n + 1
// elements). Widening zero-extends each byte; narrowing keeps the low 8 bits.
void CopyToWide(wchar_t* target, const char* source, int n);
void CopyToNarrow(char* target, const wchar_t* source, int n);

// Escapes double quote, apostrophe, less-than, greater-than and the ampersand (so escaped text
// can never form an entity or markup) into one static buffer of 8192 wide characters; longer
// input is cut.
const wchar_t* XMLEscape(const wchar_t* text);

}  // namespace kaui

