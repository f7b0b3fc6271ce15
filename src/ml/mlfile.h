// Inside the vehicle model: the text conventions that all its definition files share.
#pragma once

#include <cstddef>

#include "memmac/mem.h"

// Line buffer of the definition files: lines of at most 254 characters.
enum { ML_LINE_SIZE = 255, ML_PATH_SIZE = 128, ML_KEY_SIZE = 64, ML_VALUE_SIZE = 255 };
// The most sections a definition file may hold; a file with more is refused.
enum { ML_MAX_SECTIONS = 1024 };
// The bytes of count records of a size, or 0 when they would not fit the allocator.
int mlArrayBytes(int count, size_t size);
// True for a value that reads as a number but not a finite one ("nan", "inf", "1e999"): key
// lines with such values are refused with a log line.
bool mlValueIsNotFinite(const char* value);
// The whole number a value begins with, as atoi reads it but held to the int range (a file's
// "-2147483648" or "99999999999" leaves room for no arithmetic).
int mlValueInt(const char* value);
// The 0-based index of a 1-based value of 1..count; -1 for anything else.
int mlValueIndex(const char* value, int count);

// "directory\name" cut to ML_PATH_SIZE - 1 characters.
void mlJoinPath(char (&path)[ML_PATH_SIZE], const char* directory, const char* name);
// Reads the next line into buf (ML_LINE_SIZE bytes) with its terminator dropped; the rest of a
// longer line is skipped. False at the end of the file.
bool mlReadLine(int handle, char* buf);
// Copies at most size - 1 characters and terminates (null copies as "").
void mlCopyName(char* to, size_t size, const char* from);
template <size_t N> void mlCopyName(char (&to)[N], const char* from) { mlCopyName(to, N, from); }
// The index of a key in a table of 32-byte names whose entry 0 is "none" (case ignored); 0 when
// it is not there.
int mlKeyIndex(const char* key, const char (*table)[32], int count);

// What a section reader does with each line of the second pass.
struct mlSectionVisitor {
    virtual ~mlSectionVisitor() = default;
    // A "[" line: the next section (index counts from 0) with its name.
    virtual void section(int index, const char* name) = 0;
    // A key line inside section `index`, split into its key and single-token value.
    virtual void key(int index, const char* key, char* value) = 0;
};

// The two passes of a sectioned definition file: counts the "[" lines (*count), calls
// allocate(count) and then walks the file again. Returns false (count untouched) when the file
// cannot be opened either time or holds more than ML_MAX_SECTIONS sections (logged).
struct mlSectionFile {
    virtual ~mlSectionFile() = default;
    virtual void allocate(int count) = 0;
};
bool mlReadSectionFile(const char* path, mlSectionFile& target, mlSectionVisitor& visitor);

// A plain key file ("key value" lines, "#" comments, no sections): calls visit for each key line.
bool mlReadKeyFile(const char* path, mlSectionVisitor& visitor);

// The start of reading a list file named in a vehicle file (airfoils, engines): *out null, then a
// fresh list in reader.list filled by the two passes. False, with the list freed, when out or the
// name is missing or the file does not read; the caller finishes the list and stores it.
template <class List, class Reader>
bool mlReadListFile(List** out, const char* name, const char* directory, Reader& reader)
{
    if (!out)
        return false;
    *out = nullptr;
    if (!name || !name[0])
        return false;
    char path[ML_PATH_SIZE];
    mlJoinPath(path, directory, name);
    reader.list = static_cast<List*>(memAlloc(int(sizeof(List))));
    if (!mlReadSectionFile(path, reader, reader)) {
        memFree(reader.list);
        return false;
    }
    return true;
}
