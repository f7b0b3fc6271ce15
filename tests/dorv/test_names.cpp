// Packed names: encoding, decoding, folding and validation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dorv/names.h"

namespace {

constexpr uint64_t kGlyph = 1ull << 63;

TEST(Names, AlphabetCodes)
{
    struct Case { const char* text; uint64_t code; };
    const Case cases[] = {
        {"a", 1},
        {"ab", 129},
        {"Ab-9", 16511131},
        {"ab_9", 1 + 2 * 64 + 63 * 4096 + 62 * 262144},
        {"ab-9", 1 + 2 * 64 + 63 * 4096 + 62 * 262144},
        {"abcdefghij", 0},  // filled in below
        {"abcdefghijk", 0},
        {"ab c", 0},
        {"a.b", 0},
        {"", 0},
        {"ab\xc3\xa9", 0},  // a non-ASCII byte after an ASCII start
    };
    for (const Case& c : cases) {
        if (std::strcmp(c.text, "abcdefghij") == 0) {
            uint64_t code = nameEncode(c.text);
            EXPECT_EQ(code >> 60, 0u);
            EXPECT_STREQ(nameToNarrow(code), "abcdefghij");
            continue;
        }
        EXPECT_EQ(nameEncode(c.text), c.code) << c.text;
    }
    EXPECT_EQ(nameEncode(nullptr), 0u);
    EXPECT_STREQ(nameToNarrow(16511131), "Ab-9");
    EXPECT_STREQ(nameToNarrow(nameEncode("ab_9")), "ab-9");
    EXPECT_EQ(nameEncodeWide(L"Ab-9"), 16511131u);
}

TEST(Names, GlyphTableIsGb2312HanziInCodePointOrder)
{
    EXPECT_EQ(nameGlyphChar(64), 0x4E00u);
    EXPECT_EQ(nameGlyphChar(kNameGlyphMax), 0x9FA0u);
    EXPECT_EQ(nameGlyphChar(kNameGlyphMax + 1), 0u);
    EXPECT_EQ(nameGlyphCode(0x4E00), 64u);
    EXPECT_EQ(nameGlyphCode(0x9FA0), kNameGlyphMax);
    EXPECT_EQ(nameGlyphCode('a'), 1u);
    EXPECT_EQ(nameGlyphCode(0x4E02), 0u);  // not a GB 2312 character
    EXPECT_EQ(nameGlyphCode(' '), 0u);
    unsigned previous = 0;
    for (unsigned g = 64; g <= kNameGlyphMax; ++g) {
        unsigned c = nameGlyphChar(g);
        ASSERT_GT(c, previous);
        ASSERT_EQ(nameGlyphCode(c), g);
        previous = c;
    }
}

TEST(Names, GlyphNames)
{
    // One ideograph: bit 63 and its glyph code.
    EXPECT_EQ(nameEncode("\xe4\xb8\x80"), kGlyph | 64);  // U+4E00
    // Four ideographs and the letter x: glyphs in bits 0-55, code 24 in bits 56-61.
    const wchar_t four_x[] = {0x4E00, 0x4E01, 0x4E03, 0x9FA0, L'x', 0};
    uint64_t code = nameEncodeWide(four_x);
    EXPECT_EQ(code, kGlyph | 64 | 65ull << 14 | 66ull << 28 | uint64_t(kNameGlyphMax) << 42 | 24ull << 56);
    EXPECT_EQ(std::wstring(nameToWide(code)), std::wstring(four_x));
    char text[kNameTextBytes];
    EXPECT_EQ(nameToText(text, code), 1);
    EXPECT_STREQ(text, "\xe4\xb8\x80\xe4\xb8\x81\xe4\xb8\x83\xe9\xbe\xa0x");
    EXPECT_EQ(nameEncode(text), code);
    // A fifth character that is not a letter, a sixth character, or a character outside the set.
    const wchar_t five_glyphs[] = {0x4E00, 0x4E01, 0x4E03, 0x9FA0, 0x4E00, 0};
    const wchar_t six[] = {0x4E00, 0x4E01, 0x4E03, 0x9FA0, L'x', L'y', 0};
    const wchar_t outside[] = {0x4E00, 0x4E02, 0};
    const wchar_t astral[] = {0x4E00, 0x20000, 0};
    EXPECT_EQ(nameEncodeWide(five_glyphs), 0u);
    EXPECT_EQ(nameEncodeWide(six), 0u);
    EXPECT_EQ(nameEncodeWide(outside), 0u);
    EXPECT_EQ(nameEncodeWide(astral), 0u);
    // Six characters of UTF-8 are refused, not cut to five.
    EXPECT_EQ(nameEncode("\xe4\xb8\x80\xe4\xb8\x81\xe4\xb8\x83\xe9\xbe\xa0xy"), 0u);
    // Bad UTF-8.
    EXPECT_EQ(nameEncode("\xe4\xb8"), 0u);
    EXPECT_EQ(nameEncode("\xff"), 0u);
}

TEST(Names, HostileCodesDecodeWithinTheirBuffers)
{
    // Bits 60-62 of an alphabet name, bit 62 of a glyph name, glyph codes without characters.
    const uint64_t codes[] = {~0ull >> 1, ~0ull, kGlyph | 0x3FFF, kGlyph | (1ull << 62) | (127ull << 56) | 0xFFFFFFFFFFFFFFull};
    for (uint64_t code : codes) {
        char text[kNameTextBytes + 1];
        text[kNameTextBytes] = 0x55;
        nameToText(text, code);
        EXPECT_EQ(text[kNameTextBytes], 0x55);
        EXPECT_LT(std::strlen(text), kNameTextBytes);
        EXPECT_LT(std::wcslen(nameToWide(code)), kNameWideChars);
        EXPECT_FALSE(nameIsValid(code) && code >> 60 == 7);
    }
}

TEST(Names, EmptyAndRotatingBuffers)
{
    char text[kNameTextBytes] = "x";
    EXPECT_EQ(nameToText(text, 0), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(nameToText(text, kGlyph), 0);  // bit 63 alone is still the empty name
    EXPECT_STREQ(nameToNarrow(0), "");
    const wchar_t* first = nameToWide(1);
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(nameToWide(129), first);
    EXPECT_EQ(nameToWide(129), first);  // the ninth call reuses the first buffer
}

TEST(Names, Folding)
{
    EXPECT_EQ(nameFold(nameEncode("AbC")), nameEncode("abc"));
    EXPECT_EQ(nameFold(nameEncode("Ab-9")), nameEncode("ab-9"));
    const wchar_t glyphs_x[] = {0x4E00, 0x4E01, 0x4E03, 0x9FA0, L'X', 0};
    const wchar_t glyphs_lower[] = {0x4E00, 0x4E01, 0x4E03, 0x9FA0, L'x', 0};
    EXPECT_EQ(nameFold(nameEncodeWide(glyphs_x)), nameEncodeWide(glyphs_lower));
    const wchar_t mixed[] = {0x4E00, L'A', 0};
    const wchar_t mixed_lower[] = {0x4E00, L'a', 0};
    EXPECT_EQ(nameFold(nameEncodeWide(mixed)), nameEncodeWide(mixed_lower));
    EXPECT_EQ(nameEncodeLower("AbC"), nameEncode("abc"));
    EXPECT_EQ(nameEncodeWideLower(L"AbC"), nameEncode("abc"));
}

// The lower-case encoders take a name of up to ten letters (five characters with glyphs) and
// refuse longer text rather than cut it: a cut name would be another player's.
TEST(Names, LowerCaseEncodersRefuseTextLongerThanAName)
{
    const wchar_t glyphs5[] = {0x4E00, 0x4E01, 0x4E03, 0x9FA0, L'X', 0};
    const wchar_t glyphs5lower[] = {0x4E00, 0x4E01, 0x4E03, 0x9FA0, L'x', 0};
    const struct {
        const char* utf8;
        const wchar_t* wide;
        uint64_t code;
    } cases[] = {
        {"ABCDEFGHIJ", L"ABCDEFGHIJ", nameEncode("abcdefghij")},
        {"ABCDEFGHIJK", L"ABCDEFGHIJK", 0},
        {"\xE4\xB8\x80\xE4\xB8\x81\xE4\xB8\x83\xE9\xBE\xA0X", glyphs5, nameEncodeWide(glyphs5lower)},
        {"\xE4\xB8\x80\xE4\xB8\x81\xE4\xB8\x83\xE9\xBE\xA0XY", nullptr, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameEncodeLower(c.utf8), c.code) << c.utf8;
        if (c.wide) {
            EXPECT_EQ(nameEncodeWideLower(c.wide), c.code) << c.utf8;
        }
    }
}

TEST(Names, Validation)
{
    EXPECT_FALSE(nameIsValid(1));
    EXPECT_TRUE(nameIsValid(129));
    EXPECT_FALSE(nameIsValid(129 | 1ull << 60));
    EXPECT_FALSE(nameIsValid(kGlyph | 5));
    EXPECT_TRUE(nameIsValid(kGlyph | 64));
    EXPECT_FALSE(nameIsValid(kGlyph | 1ull << 62 | 64));
    EXPECT_FALSE(nameIsValid(kGlyph | (kNameGlyphMax + 1)));

    struct Case { const char* text; bool valid; };
    const Case cases[] = {
        {"ab", true}, {"a", false}, {"-ab", false}, {"ab-", true}, {"abcdefghij", true},
        {"abcdefghijk", false}, {"a b", false}, {"\xe4\xb8\x80", true}, {"\xe4\xb8\x82", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameIsValidText(c.text), c.valid) << c.text;
    EXPECT_TRUE(nameIsValidWide(L"Ab-9"));
    EXPECT_FALSE(nameIsValidWide(L"-b"));
}

}  // namespace
