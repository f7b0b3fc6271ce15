// Line-reading cases shared by the loose-file and the archive-member tests of fileGets.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/core/file.h"

namespace qx3test {

struct Line {
    int result;
    std::string text;
};

struct GetsCase {
    const char* what;
    std::string bytes;
    int size;
    std::vector<Line> lines;  // the calls' results, ending with the 0 of the end
};

inline const std::vector<GetsCase>& getsCases()
{
    static const std::vector<GetsCase> cases = {
        {"CR LF, lone CR and LF", "a\r\nb\rc\n", 64, {{2, "a"}, {2, "b"}, {2, "c"}, {0, ""}}},
        {"last line without ending", "x\nabc", 64, {{2, "x"}, {3, "abc"}, {0, ""}}},
        {"empty lines", "a\n\n\r\n\rb\n", 64, {{2, "a"}, {1, ""}, {1, ""}, {1, ""}, {2, "b"}, {0, ""}}},
        {"lone CR at the end stays", "ab\r", 64, {{3, "ab\r"}, {0, ""}}},
        {"buffer cuts a long line", "abcdef\n", 4, {{3, "abc"}, {4, "def"}, {0, ""}}},
        {"empty file", "", 64, {{0, ""}}},
        {"line exactly filling the buffer", "abc\nd", 4, {{4, "abc"}, {1, "d"}, {0, ""}}},
        {"CR LF right after a full buffer", "abc\r\nd", 4, {{4, "abc"}, {1, "d"}, {0, ""}}},
        {"size 2 reads byte by byte", "ab\n", 2, {{1, "a"}, {2, "b"}, {0, ""}}},
        {"lone CR at the end after a full buffer", "abc\r", 4, {{3, "abc"}, {1, "\r"}, {0, ""}}},
    };
    return cases;
}

// Reads every line of an open handle as the cases describe them. With askEof, the end is asked for
// before every line, as the table reader asks: it is reached exactly when the next call gives 0, and
// asking changes no line.
inline void expectLines(int h, const GetsCase& c, bool askEof = false)
{
    for (size_t i = 0; i < c.lines.size(); i++) {
        if (askEof) {
            EXPECT_EQ(fileEof(h), c.lines[i].result == 0 ? 1 : 0) << c.what << ", before call " << i;
        }
        char buf[64];
        memset(buf, 'Z', sizeof buf);
        int r = fileGets(h, buf, c.size);
        EXPECT_EQ(r, c.lines[i].result) << c.what << ", call " << i;
        if (r > 0) {
            EXPECT_EQ(std::string(buf), c.lines[i].text) << c.what << ", call " << i;
        }
    }
}

// One line read, then the rest of the file read as it is: the line reader leaves the handle
// exactly after what it returned.
struct RestCase {
    const char* what;
    std::string bytes;
    int size;
    std::string rest;
};

inline const std::vector<RestCase>& restCases()
{
    static const std::vector<RestCase> cases = {
        {"after LF", "one\ntwo\n", 64, "two\n"},
        {"after CR LF", "one\r\ntwo", 64, "two"},
        {"the byte after a lone CR", "one\rtwo", 64, "two"},
        {"the part a full buffer cut off", "abcdef\n", 3, "cdef\n"},
        {"a line longer than a read block", std::string(300, 'x') + "\nend", 400, "end"},
        {"a line across two read blocks", std::string(4090, 'y') + "\n" + std::string(20, 'z'), 5000,
         std::string(20, 'z')},
        {"CR LF split between two read blocks", std::string(4095, 'y') + "\r\nz", 5000, "z"},
        {"lone CR ending a read block", std::string(4095, 'y') + "\rz", 5000, "z"},
        {"nothing after the last line", "one", 64, ""},
    };
    return cases;
}

inline void expectRest(int h, const RestCase& c)
{
    char line[8192];
    EXPECT_GT(fileGets(h, line, c.size), 0) << c.what;
    std::string rest;
    char buf[64];
    for (int n; (n = fileRead(h, buf, int(sizeof buf))) > 0;)
        rest.append(buf, size_t(n));
    EXPECT_EQ(rest, c.rest) << c.what;
}

// One line read, then where the handle stands: its position just after the line and the end not
// reached while bytes remain, whatever the line reader read ahead.
inline void expectPlace(int h, const RestCase& c)
{
    char line[8192];
    EXPECT_GT(fileGets(h, line, c.size), 0) << c.what;
    EXPECT_EQ(fileEof(h), c.rest.empty() ? 1 : 0) << c.what;
    EXPECT_EQ(fileSeek(h, 0, SEEK_CUR), int(c.bytes.size() - c.rest.size())) << c.what;
}

} // namespace qx3test
