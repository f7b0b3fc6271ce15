// Variant values: construction, conversions, cached texts and the assignment rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "kaui/src/Scalar.h"

using kaui::Scalar;

TEST(Scalar, EmptyTakesTheNaturalTypeOfWhatIsAssigned) {
    Scalar s;
    EXPECT_EQ(s.Type(), Scalar::kEmpty);
    s = 42;
    EXPECT_EQ(s.Type(), Scalar::kLong);
    EXPECT_EQ(s.AsLong(), 42);
}

// A typed Scalar is converted into, not replaced: each block starts with one type, assigns
// another, and expects the first type to stay. Only an empty Scalar, as in the test above, takes
// its type from the value.
TEST(Scalar, AssignmentKeepsTheTypeAndConverts) {
    Scalar str("abc");
    str = 42;
    EXPECT_EQ(str.Type(), Scalar::kString);
    EXPECT_STREQ(str.ToString(), "42");

    Scalar f(0.0f);
    f = "0.5";
    EXPECT_EQ(f.Type(), Scalar::kFloat);
    EXPECT_FLOAT_EQ(f.AsFloat(), 0.5f);
    f = L"0.5";
    EXPECT_FLOAT_EQ(f.AsFloat(), 0.5f);

    Scalar b(false);
    b = 3.0;
    EXPECT_EQ(b.Type(), Scalar::kBool);
    EXPECT_TRUE(b.AsBool());

    Scalar c('a');
    // 0x141 is 321; a char keeps the low byte, 0x41, the letter A.
    c = 0x141;
    EXPECT_EQ(c.AsChar(), 0x41);

    Scalar sh(short(0));
    // 70000 is 0x11170, so a short keeps 0x1170, which is 4464.
    sh = 70000;  // low 16 bits
    EXPECT_EQ(sh.AsShort(), short(70000 & 0xFFFF));

    Scalar l(0);
    l = -2.9f;  // truncated toward zero
    EXPECT_EQ(l.AsLong(), -2);

    Scalar w(L"x");
    w = true;
    EXPECT_EQ(w.Type(), Scalar::kWString);
    EXPECT_STREQ(w.ToWString(), L"true");
}

TEST(Scalar, AsBoolOfTexts) {
    struct Case {
        const char* text;
        // Only the exact texts "false" and "0" read as false here. The comparison respects case,
        // so "False" is true, and so is the empty text.
        bool expected;
    } cases[] = {{"false", false}, {"0", false}, {"False", true}, {"no", true}, {"", true},
                 {"1", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(Scalar(c.text).AsBool(), c.expected) << c.text;
        wchar_t wide[16];
        std::mbstowcs(wide, c.text, 16);
        EXPECT_EQ(Scalar(wide).AsBool(), c.expected) << c.text;
    }
}

TEST(Scalar, CharConversions) {
    EXPECT_EQ(Scalar(true).AsChar(), '1');
    EXPECT_EQ(Scalar(false).AsChar(), '0');
    EXPECT_EQ(Scalar(0x141).AsChar(), 0x41);
    Scalar x('x');
    EXPECT_STREQ(x.ToString(), "x");
    EXPECT_EQ(std::strlen(x.ToString()), 1u);
}

TEST(Scalar, TextForms) {
    struct Case {
        Scalar value;
        const char* text;
    } cases[] = {
        {Scalar(), ""},
        {Scalar(true), "true"},
        {Scalar(short(-7)), "-7"},
        {Scalar(123), "123"},
        {Scalar(0.5f), "0.500000"},
        {Scalar(2.25), "2.250000"},
        {Scalar(reinterpret_cast<const void*>(uintptr_t(0xFFFFFFFFu))), "-1"},
    };
    // The pointer row prints -1 because the text form reads 0xFFFFFFFF as a signed 32-bit number.
    // Narrow and wide texts have to agree for every row.
    for (const Case& c : cases) {
        EXPECT_STREQ(c.value.ToString(), c.text);
        wchar_t wide[64];
        std::mbstowcs(wide, c.text, 64);
        EXPECT_STREQ(c.value.ToWString(), wide);
    }
}

TEST(Scalar, ToStringIsCachedUntilTheNextAssignment) {
    Scalar s(7);
    const char* first = s.ToString();
    // EXPECT_EQ on two char pointers compares addresses, so the second call must hand back the
    // same buffer and not merely equal text.
    EXPECT_EQ(s.ToString(), first);
    s = 8;
    EXPECT_STREQ(s.ToString(), "8");
}

TEST(Scalar, SetTypeKeepsTheTextItWasReadFrom) {
    Scalar s("12abc");
    // SetType converts in place: the leading digits give 12, while the text form stays "12abc"
    // until an assignment replaces the value and drops it.
    s.SetType(Scalar::kLong);
    EXPECT_EQ(s.Type(), Scalar::kLong);
    EXPECT_EQ(s.AsLong(), 12);
    EXPECT_STREQ(s.ToString(), "12abc");
    s = 7;
    EXPECT_STREQ(s.ToString(), "7");

    Scalar f("1.5");
    f.SetType(Scalar::kFloat);
    EXPECT_FLOAT_EQ(f.AsFloat(), 1.5f);
    EXPECT_STREQ(f.ToString(), "1.5");
}

TEST(Scalar, CopyingStringIntoWideKeepsWide) {
    Scalar text("h\xe9");
    Scalar wide(L"old");
    // Copying from another Scalar follows its own rule: a wide target stays wide, but the number
    // below gives up its type and becomes a string.
    wide = text;
    EXPECT_EQ(wide.Type(), Scalar::kWString);
    // The byte must widen as unsigned. With a signed char, plain sign extension would turn 0xE9
    // into a negative value instead of 0xE9.
    EXPECT_EQ(wide.ToWString()[1], wchar_t(0xE9));  // widened byte by byte

    Scalar number(5);
    number = text;
    EXPECT_EQ(number.Type(), Scalar::kString);
    EXPECT_STREQ(number.ToString(), "h\xe9");
}

TEST(Scalar, CopyCarriesTheTextForm) {
    Scalar s("1.5");
    s.SetType(Scalar::kFloat);
    Scalar copy(s);
    EXPECT_EQ(copy.Type(), Scalar::kFloat);
    EXPECT_STREQ(copy.ToString(), "1.5");
}

TEST(Scalar, NarrowingKeepsTheLowByte) {
    // Each wide character is cut to its low byte: 0x141 becomes 0x41, and 0x62 stays the letter b.
    const wchar_t wide[] = {0x141, 0x62, 0};
    Scalar s("");
    s = wide;
    EXPECT_EQ(static_cast<unsigned char>(s.ToString()[0]), 0x41);
    EXPECT_EQ(s.ToString()[1], 'b');
}

TEST(Scalar, PointersStayNative) {
    int target = 0;
    Scalar p(static_cast<const void*>(&target));
    EXPECT_EQ(p.AsPointer(), &target);
    Scalar copy;
    copy = p;
    EXPECT_EQ(copy.AsPointer(), &target);
}

TEST(Scalar, HostileNumbersDoNotOverflow) {
    Scalar big(1e300);
    // 1e300 fits no integer type, and converting it directly is undefined in C++, so the result is
    // fixed at 0. The NaN below gives 0 for the same reason.
    EXPECT_EQ(big.AsLong(), 0);
    Scalar text("99999999999999999999999");
    (void)text.AsLong();  // cut, not undefined
    Scalar nan(std::nan(""));
    EXPECT_EQ(nan.AsChar(), 0);
}

TEST(Scalar, AssigningOwnTextIsSafe) {
    Scalar s("abc");
    // The right-hand side points into text that s itself holds, so the assignment has to copy it
    // before releasing the old buffer.
    s = s.ToString();
    EXPECT_STREQ(s.ToString(), "abc");
    Scalar w(L"xyz");
    w = w.ToWString();
    EXPECT_STREQ(w.ToWString(), L"xyz");
}
