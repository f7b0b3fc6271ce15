// The definition files of the vehicle model: text read whole through the file interface and taken
// line by line. A "#" line is a comment, a "[" line opens the next section, any other line is a
// key and a single-token value. A section file is split into its sections and key lines once: the
// count of the sections sizes the records, the lines fill them.
#include "ml/mlfile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "app/core/file.h"
#include "app/core/filereadall.h"
#include "app/core/mathutil.h"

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

namespace {

// The sharing open on this thread, if any.
thread_local mlSharedTexts* t_shared = nullptr;

// The whole file; false when it cannot be read or holds more bytes than an int counts.
bool readWhole(const char* path, std::string* text)
{
    const int n = fileReadAll(path, INT_MAX, text);
    if (n == -2)
        std::fprintf(stderr, "[ml] \"%s\": larger than %d bytes; the file is refused\n", path, INT_MAX);
    return n >= 0;
}

} // namespace

mlSharedTexts::mlSharedTexts() : owner_(t_shared == nullptr)
{
    if (owner_)
        t_shared = this;
}

mlSharedTexts::~mlSharedTexts()
{
    if (owner_)
        t_shared = nullptr;
}

mlSharedTexts::Text& mlSharedTexts::find(const char* path)
{
    for (Text& t : texts_)
        if (t.path == path)
            return t;
    Text& t = texts_.emplace_back();
    t.path = path;
    t.found = readWhole(path, &t.bytes);
    return t;
}

mlTextFile::mlTextFile(const char* path)
{
    if (t_shared) {
        mlSharedTexts::Text& t = t_shared->find(path);
        if (t.found) {
            text_ = &t.bytes;
            split_ = &t.split;
        }
    } else if (readWhole(path, &own_)) {
        text_ = &own_;
        split_ = &ownSplit_;
    }
}

bool mlTextFile::readLine(char* buf)
{
    buf[0] = '\0';
    if (!text_)
        return false;
    if (!split_->lineStarts) {
        // Every line of the text, split once for every reader that takes it.
        std::vector<int>& starts = split_->lineStarts.emplace();
        int position = 0;
        char line[ML_LINE_SIZE];
        while (::readLine(line, [&](char* to, int size) {
            return fileGetsText(text_->data(), int(text_->size()), &position, to, size);
        })) {
            starts.push_back(int(split_->lines.size()));
            split_->lines.append(line).push_back('\0');
        }
    }
    if (next_ >= split_->lineStarts->size())
        return false;
    const char* line = split_->lines.data() + (*split_->lineStarts)[next_++];
    std::memcpy(buf, line, std::strlen(line) + 1);  // a line was taken from a buffer of this size
    return true;
}

void mlCopyName(char* to, size_t size, const char* from)
{
    if (size == 0)
        return;
    const size_t n = from ? strnlen(from, size - 1) : 0;
    if (n)
        std::memcpy(to, from, n);
    to[n] = '\0';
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

int mlValueNumber(const char* value)
{
    return std::max(mlValueInt(value), -1);
}

int mlValueIndex(const char* value, int count)
{
    const int v = mlValueInt(value);
    return v >= 1 && v <= count ? v - 1 : -1;
}

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight bytes with their ASCII capitals in lower case (as tolower folds in the C locale), without
// a branch for each byte: a byte's high bit marks where its low seven bits reach 'A' and where
// they pass 'Z'.
inline uint64_t folded(uint64_t w)
{
    const uint64_t seven = w & ~kHighBits;
    const uint64_t fromA = seven + kEveryByte * (0x80 - 'A');
    const uint64_t pastZ = seven + kEveryByte * (0x7f - 'Z');
    const uint64_t capitals = fromA & ~pastZ & ~w & kHighBits;
    return w | (capitals >> 2);  // 0x80 >> 2 is the case bit
}

} // namespace

bool mlKeywords::load(const char* text, Name& name) const
{
    const size_t n = strnlen(text, sizeof name.words + 1);
    if (n > sizeof name.words)
        return false;  // longer than any name
    char bytes[sizeof name.words] = {};
    std::memcpy(bytes, text, n);
    std::memcpy(name.words, bytes, sizeof bytes);
    if (match_ == KEYWORD)
        for (uint64_t& w : name.words)
            w = folded(w);
    return true;
}

uint32_t mlKeywords::slotOf(const Name& name) const
{
    const uint64_t h = name.words[0] * 0x9e3779b97f4a7c15ull ^ name.words[1] * 0xc2b2ae3d27d4eb4full ^
                       name.words[2] * 0x165667b19e3779f9ull ^ name.words[3] * 0xd6e8feb86659fd93ull;
    return uint32_t(h ^ (h >> 32)) & mask_;
}

mlKeywords::mlKeywords(const char (*table)[32], int count, Match match) : match_(match)
{
    uint32_t size = 16;
    while (count > 0 && size < uint32_t(count) * 4)
        size *= 2;
    mask_ = size - 1;
    slots_.assign(size, 0);
    names_.resize(count > 0 ? size_t(count) : 0);
    for (int i = 0; i < count; ++i) {
        char name[33] = {};
        std::memcpy(name, table[i], 32);  // a name of 32 characters has no terminator of its own
        Name& own = names_[size_t(i)];
        if (!name[0] || !load(name, own))
            continue;  // an empty name matches no key
        uint32_t at = slotOf(own);
        bool known = false;
        for (; slots_[at]; at = (at + 1) & mask_)
            known = known || !std::memcmp(names_[slots_[at] - 1u].words, own.words, sizeof own.words);
        if (!known)  // a later duplicate never wins
            slots_[at] = uint16_t(i + 1);
    }
}

int mlKeywords::find(const char* key) const
{
    if (!key)
        return 0;
    while (match_ == KEYWORD && (*key == ' ' || *key == '\t' || *key == '='))
        ++key;
    Name name;
    if (!*key || !load(key, name))
        return 0;
    for (uint32_t at = slotOf(name); slots_[at]; at = (at + 1) & mask_) {
        const Name& other = names_[slots_[at] - 1u];
        if (((other.words[0] ^ name.words[0]) | (other.words[1] ^ name.words[1]) | (other.words[2] ^ name.words[2]) |
             (other.words[3] ^ name.words[3])) == 0)
            return slots_[at] - 1;
    }
    return 0;
}

const mlSectionLines& mlTextFile::sections()
{
    std::optional<mlSectionLines>& split = split_->sections;
    if (split)
        return *split;
    mlSectionLines& out = split.emplace();
    next_ = 0;
    const auto keep = [&out](const char* text) {
        const int at = int(out.strings.size());
        out.strings.append(text).push_back('\0');
        return at;
    };
    char line[ML_LINE_SIZE];
    int current = -1;
    while (readLine(line)) {
        if (line[0] == '#')
            continue;
        if (line[0] == '[') {
            ++current;
            line[strcspn(line, "]")] = '\0';
            out.lines.push_back({current, keep(line + 1), -1});
            continue;
        }
        if (current < 0)  // key lines before the first section
            continue;
        char key[ML_KEY_SIZE], value[ML_VALUE_SIZE];
        if (!strSplitKeyValue(key, sizeof key, value, sizeof value, line) || !value[0])
            continue;
        if (mlValueIsNotFinite(value)) {
            std::fprintf(stderr, "[ml] key \"%s\": the value \"%s\" is not a finite number; the line is ignored\n",
                         key, value);
            continue;
        }
        const int name = keep(key);
        out.lines.push_back({current, name, keep(value)});
    }
    out.sections = current + 1;
    return out;
}

const std::vector<mlTableLine>& mlTextFile::tableLines(int entries)
{
    std::optional<std::vector<mlTableLine>>& split = split_->table;
    if (split)
        return *split;
    std::vector<mlTableLine>& out = split.emplace();
    next_ = 0;
    char line[ML_LINE_SIZE];
    while (readLine(line)) {
        if (line[0] == '#')
            continue;
        double angle, lift, drag, moment;
        if (std::sscanf(line, "%lf %lf %lf %lf", &angle, &lift, &drag, &moment) != 4)
            continue;
        if (!(angle >= -180 && angle < 180))
            continue;  // also refuses NaN
        const int i = int(std::floor(angle)) + 180;
        if (i < 0 || i >= entries)
            continue;
        out.push_back({i, float(lift), float(drag), float(moment)});
    }
    return out;
}

bool mlReadSectionFile(const char* path, mlSectionFile& target, mlSectionVisitor& visitor)
{
    mlTextFile file(path);
    if (!file.ok())
        return false;
    const mlSectionLines& split = file.sections();
    if (split.sections > ML_MAX_SECTIONS) {
        std::fprintf(stderr, "[ml] \"%s\": %d sections, more than %d; the file is refused\n", path, split.sections,
                     int(ML_MAX_SECTIONS));
        return false;
    }
    target.allocate(split.sections);
    for (const mlSectionLines::Line& line : split.lines) {
        const char* name = split.strings.data() + line.name;
        if (line.value < 0) {
            visitor.section(line.section, name);
            continue;
        }
        // Each reader gets a value of its own: some cut a unit off theirs.
        const char* from = split.strings.data() + line.value;
        char value[ML_VALUE_SIZE];
        const size_t n = std::min(std::strlen(from), sizeof value - 1);
        std::memcpy(value, from, n);
        value[n] = '\0';
        visitor.key(line.section, name, value);
    }
    return true;
}

bool mlReadKeyFile(const char* path, mlSectionVisitor& visitor)
{
    mlTextFile file(path);
    if (!file.ok())
        return false;
    char line[ML_LINE_SIZE];
    while (file.readLine(line)) {
        if (line[0] == '#')
            continue;
        char key[ML_KEY_SIZE], value[ML_VALUE_SIZE];
        if (!strSplitKeyValue(key, sizeof key, value, sizeof value, line) || !value[0] ||
            mlValueIsNotFinite(value))
            continue;
        visitor.key(0, key, value);
    }
    return true;
}
