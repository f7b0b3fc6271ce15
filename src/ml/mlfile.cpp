// The definition files of the vehicle model: text read line by line through the file interface.
// A "#" line is a comment, a "[" line opens the next section, any other line is a key and a
// single-token value. A section file is read once and walked twice: once to count the sections,
// once to fill the records allocated for them.
#include "ml/mlfile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "app/file.h"
#include "app/mathutil.h"

void mlJoinPath(char (&path)[ML_PATH_SIZE], const char* directory, const char* name)
{
    std::snprintf(path, sizeof path, "%s\\%s", directory ? directory : "", name ? name : "");
}

namespace {

// One line from `gets` (called as gets(buf, size) with fileGets' results); the rest of a line
// longer than the buffer is dropped.
template <typename Gets>
bool readLine(char* buf, Gets gets)
{
    const int n = gets(buf, ML_LINE_SIZE);
    if (n <= 0) {
        buf[0] = '\0';
        return false;
    }
    // fileGets gives the length + 1 for a line its terminator ended and the length for a buffer
    // that filled first; only in that case is the rest of the line dropped (a line of 253
    // characters is whole, and the line after it stays).
    if (n == ML_LINE_SIZE - 1 && std::strlen(buf) == size_t(n)) {
        char rest[ML_LINE_SIZE];
        int m;
        while ((m = gets(rest, ML_LINE_SIZE)) == ML_LINE_SIZE - 1 && std::strlen(rest) == size_t(m)) {
        }
    }
    buf[strcspn(buf, "\r\n")] = '\0';
    return true;
}

} // namespace

bool mlReadLine(int handle, char* buf)
{
    return readLine(buf, [handle](char* to, int size) { return fileGets(handle, to, size); });
}

void mlCopyName(char* to, size_t size, const char* from)
{
    if (size == 0)
        return;
    std::snprintf(to, size, "%s", from ? from : "");
}

int mlArrayBytes(int count, size_t size)
{
    if (count <= 0 || size == 0 || size_t(count) > size_t(std::numeric_limits<int>::max()) / size)
        return 0;
    return int(size_t(count) * size);
}

bool mlValueIsNotFinite(const char* value)
{
    if (!value || !value[0])
        return false;
    char* end = nullptr;
    const double d = std::strtod(value, &end);
    return end && *end == '\0' && end != value && !std::isfinite(d);
}

int mlValueInt(const char* value)
{
    if (!value)
        return 0;
    const long long v = std::strtoll(value, nullptr, 10);
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

int mlValueIndex(const char* value, int count)
{
    const int v = mlValueInt(value);
    return v >= 1 && v <= count ? v - 1 : -1;
}

int mlKeyIndex(const char* key, const char (*table)[32], int count)
{
    int index = 0;
    strKeywordIndex(&index, key, &table[0][0], 32, count);
    return index;
}

namespace {

// Walks the text of one file: sections up to `limit` (-1: no limit) and their key lines.
void walk(const std::string& text, int limit, mlSectionVisitor* visitor, int* sections)
{
    int position = 0;
    const auto gets = [&](char* to, int size) {
        return fileGetsText(text.data(), int(text.size()), &position, to, size);
    };
    char line[ML_LINE_SIZE];
    int current = -1;
    while (readLine(line, gets)) {
        if (line[0] == '#')
            continue;
        if (line[0] == '[') {
            ++current;
            if (limit >= 0 && current >= limit)
                break;  // a section beyond the counted number ends the reading
            if (visitor) {
                char name[ML_LINE_SIZE];
                mlCopyName(name, sizeof name, line + 1);
                name[strcspn(name, "]")] = '\0';
                visitor->section(current, name);
            }
            continue;
        }
        if (!visitor || current < 0)  // key lines before the first section
            continue;
        char key[ML_KEY_SIZE], value[ML_VALUE_SIZE];
        if (!strSplitKeyValue(key, sizeof key, value, sizeof value, line) || !value[0])
            continue;
        if (mlValueIsNotFinite(value)) {
            std::fprintf(stderr, "[ml] key \"%s\": the value \"%s\" is not a finite number; the line is ignored\n",
                         key, value);
            continue;
        }
        visitor->key(current, key, value);
    }
    if (sections)
        *sections = current + 1;
}

// The rest of an open file's bytes; false when they are more than an int can count.
bool readRest(int handle, std::string* text)
{
    char block[16384];
    int n;
    while ((n = fileRead(handle, block, int(sizeof block))) > 0) {
        if (text->size() > size_t(INT_MAX - n))
            return false;
        text->append(block, size_t(n));
    }
    return true;
}

} // namespace

bool mlReadSectionFile(const char* path, mlSectionFile& target, mlSectionVisitor& visitor)
{
    // The file is read once; the count of its sections and the filling of their records walk
    // the same bytes.
    const int handle = fileOpen(path);
    if (handle < 0)
        return false;
    std::string text;
    const bool whole = readRest(handle, &text);
    fileClose(handle);
    if (!whole) {
        std::fprintf(stderr, "[ml] \"%s\": larger than %d bytes; the file is refused\n", path, INT_MAX);
        return false;
    }
    int count = 0;
    walk(text, -1, nullptr, &count);
    if (count > ML_MAX_SECTIONS) {
        std::fprintf(stderr, "[ml] \"%s\": %d sections, more than %d; the file is refused\n", path, count,
                     int(ML_MAX_SECTIONS));
        return false;
    }
    target.allocate(count);
    walk(text, count, &visitor, nullptr);
    return true;
}

bool mlReadKeyFile(const char* path, mlSectionVisitor& visitor)
{
    const int handle = fileOpen(path);
    if (handle < 0)
        return false;
    char line[ML_LINE_SIZE];
    while (mlReadLine(handle, line)) {
        if (line[0] == '#')
            continue;
        char key[ML_KEY_SIZE], value[ML_VALUE_SIZE];
        if (!strSplitKeyValue(key, sizeof key, value, sizeof value, line) || !value[0] ||
            mlValueIsNotFinite(value))
            continue;
        visitor.key(0, key, value);
    }
    fileClose(handle);
    return true;
}
