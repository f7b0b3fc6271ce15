// Inside the vehicle model: the text conventions that all its definition files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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
// The 1-based number of a part (an engine, a tank, a wheel, a track) as mlValueInt reads it, a
// negative one as -1: a part numbered below 1 has no gauge or instrument either way, and the index
// one below its number stays an int ("-2147483648" would leave it none).
int mlValueNumber(const char* value);

// "directory\name" cut to ML_PATH_SIZE - 1 characters.
void mlJoinPath(char (&path)[ML_PATH_SIZE], const char* directory, const char* name);
// Reads the next line into buf (ML_LINE_SIZE bytes) with its terminator dropped; the rest of a
// longer line is skipped. False at the end of the file.
bool mlReadLine(int handle, char* buf);

// A section file's lines as the section readers take them, split once however many readers take
// them: the "[" lines (with the name up to "]") and the key lines inside sections with their key
// and single-token value (comments, key lines before the first section, lines without a value
// and lines with a value that is not a finite number left out, the last logged).
struct mlSectionLines {
    struct Line {
        int section;  // counted from 0
        int name;     // where the section's name or the key starts in `strings`
        int value;    // where the value starts; -1 for a "[" line
    };
    std::vector<Line> lines;
    std::string strings;  // the names, keys and values, each terminated
    int sections = 0;     // the "[" lines
};

// A coefficient table's line as the table reader takes it: the entry it fills and its values.
struct mlTableLine {
    int index;
    float lift, drag, moment;
};

// The definition files of one reading (a vehicle with the files it names), each read whole from
// the file layer once and its sections split once: a vehicle that names one file for several
// roles, or airfoils that share a table or a stall file, read it once, and a missing file is
// looked for once. The sharing lasts while the first of these objects on a thread lives; without
// one every file is read anew.
class mlSharedTexts {
public:
    mlSharedTexts();
    ~mlSharedTexts();
    mlSharedTexts(const mlSharedTexts&) = delete;
    mlSharedTexts& operator=(const mlSharedTexts&) = delete;

private:
    friend class mlTextFile;
    // A text's lines (each terminated, in file order) and its sections, made when first asked for.
    struct Split {
        std::optional<std::vector<int>> lineStarts;
        std::string lines;
        std::optional<mlSectionLines> sections;
        std::optional<std::vector<mlTableLine>> table;
    };
    struct Text {
        std::string path;
        bool found = false;
        std::string bytes;
        Split split;
    };
    Text& find(const char* path);
    std::deque<Text> texts_;  // the addresses stay while more are added
    bool owner_;
};

// One definition file's text, from the shared texts or the file layer, and its lines.
class mlTextFile {
public:
    explicit mlTextFile(const char* path);
    mlTextFile(const mlTextFile&) = delete;
    mlTextFile& operator=(const mlTextFile&) = delete;
    // False when the file cannot be read (or is larger than an int counts: logged).
    bool ok() const { return text_ != nullptr; }
    // The next line as mlReadLine gives it (up to a NUL byte in it); false at the end.
    bool readLine(char* buf);
    // The file's sections and key lines (split on the first call).
    const mlSectionLines& sections();
    // The file's lines as a coefficient table of `entries` entries (taken on the first call), in
    // file order: each line that reads as four numbers whose first, an angle in degrees from -180
    // up to 180, falls on an entry (entry i holds the angles from i - 180 up to i - 179).
    const std::vector<mlTableLine>& tableLines(int entries);

private:
    const std::string* text_ = nullptr;
    mlSharedTexts::Split* split_ = nullptr;
    std::string own_;
    mlSharedTexts::Split ownSplit_;
    size_t next_ = 0;  // the next line
};

// Copies at most size - 1 characters and terminates (null copies as "").
void mlCopyName(char* to, size_t size, const char* from);
template <size_t N> void mlCopyName(char (&to)[N], const char* from) { mlCopyName(to, N, from); }
// A table of 32-byte names whose entry 0 is "none", looked up by a hash of the key rather than
// by comparing the key with every name: find gives the index of the first name equal to the key,
// 0 when there is none. A keyword is matched ignoring case after its leading blanks and "=", an
// exact key as it is. Made once per table (a function's static), then shared by every reader and
// thread.
class mlKeywords {
public:
    enum Match { KEYWORD, EXACT };
    mlKeywords(const char (*table)[32], int count, Match match = KEYWORD);
    int find(const char* key) const;

private:
    // A name of at most 32 characters as four words, zero past its end (a keyword's case folded).
    struct Name {
        uint64_t words[4] = {};
    };
    bool load(const char* text, Name& name) const;
    uint32_t slotOf(const Name& name) const;
    Match match_;
    std::vector<Name> names_;
    std::vector<uint16_t> slots_;  // index + 1 of the name hashed there, 0 for none
    uint32_t mask_ = 0;
};

// The index of a key in one of the readers' constant name tables, as mlKeywords finds it; the
// table's look-up is made on its first use.
template <const auto& Table>
int mlKeyIndex(const char* key)
{
    static const mlKeywords keywords(Table, int(std::size(Table)));
    return keywords.find(key);
}

// What a section reader does with each line of a section file.
struct mlSectionVisitor {
    virtual ~mlSectionVisitor() = default;
    // A "[" line: the next section (index counts from 0) with its name.
    virtual void section(int index, const char* name) = 0;
    // A key line inside section `index`, split into its key and single-token value.
    virtual void key(int index, const char* key, char* value) = 0;
};

// A sectioned definition file: calls allocate with the number of its "[" lines, then the visitor
// for each of its lines (mlSectionLines). Returns false when the file cannot be read or holds more
// than ML_MAX_SECTIONS sections (logged).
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
