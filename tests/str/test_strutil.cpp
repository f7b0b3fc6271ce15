// C-string helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "str/str.h"

// The case and trim helpers change the buffer in place, so each call sees the result of the one
// before and needs a writable array. strSkipBlanks only returns a later position in the text.
TEST(StrUtil, CaseAndTrim)
{
    char text[] = "  MiXed Case \t\n";
    EXPECT_STREQ(strLower(text), "  mixed case \t\n");
    EXPECT_STREQ(strUpper(text), "  MIXED CASE \t\n");
    EXPECT_STREQ(strTrimRight(text), "  MIXED CASE");
    EXPECT_STREQ(strSkipBlanks(text), "MIXED CASE");
    EXPECT_EQ(strLower(nullptr), nullptr);
    EXPECT_EQ(strTrimRight(nullptr), nullptr);
    char blank[] = " \t ";
    EXPECT_STREQ(strTrimRight(blank), "");
}

TEST(StrUtil, CompareNoCaseNoSpace)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Left Shift", "leftshift", 0},
        {"a", "b", -1},
        {"b", "A", 1},
        {"  ", "", 0},
        {"ab", "a b c", -1},
        {"Num Pad 1", "numpad1", 0},
    };
    for (const Case& c : cases) {
        int r = strCompareNoCaseNoSpace(c.a, c.b);
        // Only the sign of the result is compared, so the helper may return any positive or
        // negative value.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// Spaces count here, unlike in strCompareNoCaseNoSpace. Bytes above the ASCII range are compared
// exactly, so 0xE9 and 0xC9 differ, and null does not equal an empty string.
TEST(StrUtil, EqualNoCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"weaponType", "WEAPONTYPE", true}, {"fireDelay", "fireDelays", false}, {"fireDelays", "fireDelay", false},
        {"", "", true},  {"a", "", false}, {"", "a", false}, {"a b", "A B", true}, {"ab", "a b", false},
        {"\xe9", "\xc9", false}, {"\xe9x", "\xe9X", true}, {nullptr, "", false}, {"", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strEqualNoCase(c.a, c.b), c.equal) << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
}

// A match returns the position just after the matched text, with the following blank kept. An
// empty prefix matches at the start, and text that ends before the prefix does is no match.
TEST(StrUtil, MatchPrefix)
{
    const char* text = "Left Shift = 42";
    EXPECT_STREQ(strMatchPrefixNoCaseNoSpace(text, "leftshift"), " = 42");
    EXPECT_STREQ(strMatchPrefixNoCaseNoSpace(text, ""), text);
    EXPECT_EQ(strMatchPrefixNoCaseNoSpace(text, "right"), nullptr);
    EXPECT_EQ(strMatchPrefixNoCaseNoSpace("le", "left"), nullptr);
}

// The separators after a token are consumed too, so the returned rest starts at the next token.
// Null comes only on the call after the last token, which lets a loop end there.
TEST(StrUtil, CopyToken)
{
    char out[8];
    const char* rest = strCopyToken("alpha, beta", out, sizeof out, ", ");
    EXPECT_STREQ(out, "alpha");
    EXPECT_STREQ(rest, "beta");
    rest = strCopyToken(rest, out, sizeof out, ", ");
    EXPECT_STREQ(out, "beta");
    EXPECT_STREQ(rest, "");
    EXPECT_EQ(strCopyToken(rest, out, sizeof out, ", "), nullptr) << "empty source";

    char small[4];
    // Four bytes hold three characters and the terminator.
    rest = strCopyToken("abcdef gh", small, sizeof small, " ");
    EXPECT_STREQ(small, "abc");
    EXPECT_STREQ(rest, "def gh") << "the rest of a long token is left for the next call";
}

TEST(StrUtil, EscapeCharNeverOverflows)
{
    char out[16];
    EXPECT_STREQ(strEscapeChar(out, sizeof out, "a\"b\"", '"'), "a\\\"b\\\"");
    char tight[4];
    memset(tight, 'Z', sizeof tight);
    // After "ab" the escaped quote needs two bytes and the terminator one, five in all for a
    // buffer of four, so the copy stops before the quote.
    EXPECT_STREQ(strEscapeChar(tight, sizeof tight, "ab\"cd", '"'), "ab") << "no half escape";
    char one[4];
    EXPECT_STREQ(strEscapeChar(one, sizeof one, "abcdef", '"'), "abc");
}

TEST(StrUtil, BoundedLength)
{
    EXPECT_EQ(strBoundedLength(nullptr, 5), 0);
    EXPECT_EQ(strBoundedLength("abc", 5), 3);
    EXPECT_EQ(strBoundedLength("abcdef", 4), 4);
    // With no terminator in the array, the limit alone must stop the count.
    char unterminated[3] = {'x', 'y', 'z'};
    EXPECT_EQ(strBoundedLength(unterminated, 3), 3);
}
