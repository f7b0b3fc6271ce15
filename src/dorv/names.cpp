// Packed names: encoding, decoding, folding and validation of 64-bit name codes.
#include "dorv/names.h"

#include <array>
#include <cstring>

// The GB 2312 hanzi in ascending code-point order (generated at build time).
extern const uint16_t dorvNameHanzi[6763];

namespace {

constexpr unsigned kHanziCount = 6763;
constexpr unsigned kFirstHanziGlyph = 64;
constexpr uint64_t kGlyphFlag = 1ull << 63;
constexpr unsigned kAlphabetMax = 10;
constexpr unsigned kGlyphsMax = 4;

// The alphabet code of an ASCII character (underscore shares the hyphen's code), 0 if none.
unsigned alphabetCode(unsigned c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 1;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 27;
    if (c >= '0' && c <= '9')
        return c - '0' + 53;
    if (c == '-' || c == '_')
        return 63;
    return 0;
}

// The character of an alphabet code 1-63, 0 otherwise.
unsigned alphabetChar(unsigned code)
{
    if (code >= 1 && code <= 26)
        return 'a' + code - 1;
    if (code >= 27 && code <= 52)
        return 'A' + code - 27;
    if (code >= 53 && code <= 62)
        return '0' + code - 53;
    return code == 63 ? '-' : 0;
}

unsigned lowerAscii(unsigned c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Character to glyph code for every 16-bit character, built once from the generated table.
const std::array<uint16_t, 65536>& glyphOfChar()
{
    static const std::array<uint16_t, 65536> table = [] {
        std::array<uint16_t, 65536> t{};
        for (unsigned code = 1; code <= 63; ++code)
            t[alphabetChar(code)] = static_cast<uint16_t>(code);
        for (unsigned i = 0; i < kHanziCount; ++i)
            t[dorvNameHanzi[i]] = static_cast<uint16_t>(kFirstHanziGlyph + i);
        return t;
    }();
    return table;
}

unsigned glyphLookup(unsigned c)
{
    return c <= 0xFFFF ? glyphOfChar()[c] : 0;
}

// Converts UTF-8 to wide characters while room remains (max including the terminator);
// returns the number of characters, or -1 for an illegal sequence or text that does not fit.
int utf8ToWide(const char* text, wchar_t* out, std::size_t max)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t n = 0;
    out[0] = 0;
    while (*s) {
        unsigned c = *s, len, cp;
        if (c < 0x80) { len = 1; cp = c; }
        else if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return -1;
        for (unsigned k = 1; k < len; ++k) {
            unsigned b = s[k];
            if (b < 0x80 || b > 0xBF)
                return -1;
            if (k == 1 && ((c == 0xE0 && b < 0xA0) || (c == 0xF0 && b < 0x90) || (c == 0xF4 && b > 0x8F)))
                return -1;
            cp = cp << 6 | (b & 0x3F);
        }
        if (n + 1 >= max)
            return -1;
        out[n++] = static_cast<wchar_t>(cp);
        out[n] = 0;
        s += len;
    }
    return static_cast<int>(n);
}

// Converts wide characters to UTF-8 into out (size bytes with the terminator); false when it does not fit.
bool wideToUtf8(const wchar_t* text, char* out, std::size_t size)
{
    std::size_t n = 0;
    out[0] = 0;
    for (; *text; ++text) {
        uint32_t cp = static_cast<uint32_t>(*text);
        if (cp >= 0x110000)
            cp = 0xFFFD;
        unsigned char b[4];
        std::size_t len;
        if (cp < 0x80) { b[0] = static_cast<unsigned char>(cp); len = 1; }
        else if (cp < 0x800) { b[0] = 0xC0 | cp >> 6; b[1] = 0x80 | (cp & 0x3F); len = 2; }
        else if (cp < 0x10000) { b[0] = 0xE0 | cp >> 12; b[1] = 0x80 | ((cp >> 6) & 0x3F); b[2] = 0x80 | (cp & 0x3F); len = 3; }
        else { b[0] = 0xF0 | cp >> 18; b[1] = 0x80 | ((cp >> 12) & 0x3F); b[2] = 0x80 | ((cp >> 6) & 0x3F); b[3] = 0x80 | (cp & 0x3F); len = 4; }
        if (n + len + 1 > size)
            return false;
        std::memcpy(out + n, b, len);
        n += len;
        out[n] = 0;
    }
    return true;
}

// Longest wide text an encoder looks at: ten letters, or four glyphs and a letter.
constexpr std::size_t kWideScratch = 16;

// Lower-cases the ASCII letters of wide text into out; false when it is longer than max characters.
bool lowerWide(const wchar_t* text, wchar_t* out, std::size_t max)
{
    std::size_t n = 0;
    for (; text[n]; ++n) {
        if (n >= max)
            return false;
        out[n] = static_cast<wchar_t>(lowerAscii(static_cast<unsigned>(text[n])));
    }
    out[n] = 0;
    return true;
}

uint64_t encodeAlphabet(const wchar_t* text)
{
    uint64_t code = 0;
    unsigned i = 0;
    for (; text[i] && i < kAlphabetMax; ++i) {
        unsigned c = static_cast<unsigned>(text[i]);
        unsigned a = c < 128 ? alphabetCode(c) : 0;
        if (!a)
            return 0;
        code |= static_cast<uint64_t>(a) << (6 * i);
    }
    if (text[i])
        return 0;
    return code & ~kGlyphFlag;
}

// Splits a code into its character codes (alphabet or glyph codes); returns their count.
unsigned splitCode(uint64_t code, unsigned (&parts)[kAlphabetMax])
{
    unsigned n = 0;
    if (!(code & kGlyphFlag)) {
        for (uint64_t v = code; v && n < kAlphabetMax; v >>= 6)
            parts[n++] = static_cast<unsigned>(v & 63);
    } else {
        // The fifth character is a 6-bit alphabet code: bit 62 never belongs to it.
        uint64_t v = code & ((1ull << 62) - 1);
        for (; v && n < kGlyphsMax; v >>= 14)
            parts[n++] = static_cast<unsigned>(v & 0x3FFF);
        if (v && n == kGlyphsMax)
            parts[n++] = static_cast<unsigned>(v & 63);
    }
    return n;
}

}  // namespace

unsigned nameGlyphCode(unsigned character)
{
    return glyphLookup(character);
}

unsigned nameGlyphChar(unsigned glyph)
{
    if (glyph == 0 || glyph > kNameGlyphMax)
        return 0;
    if (glyph < kFirstHanziGlyph)
        return alphabetChar(glyph);
    return dorvNameHanzi[glyph - kFirstHanziGlyph];
}

uint64_t nameEncodeGlyphs(const wchar_t* text)
{
    if (!text)
        return 0;
    uint64_t code = 0;
    unsigned i = 0;
    for (; text[i] && i < kGlyphsMax; ++i) {
        unsigned g = glyphLookup(static_cast<unsigned>(text[i]));
        if (!g)
            return 0;
        code |= static_cast<uint64_t>(g) << (14 * i);
    }
    if (i == kGlyphsMax && text[i]) {
        unsigned c = static_cast<unsigned>(text[i]);
        unsigned a = c < 128 ? alphabetCode(c) : 0;
        if (!a)
            return 0;
        code |= static_cast<uint64_t>(a) << 56;
        ++i;
    }
    if (text[i])
        return 0;
    return code | kGlyphFlag;
}

uint64_t nameEncodeWide(const wchar_t* text)
{
    if (!text || !text[0])
        return 0;
    if (static_cast<unsigned>(text[0]) >= 128)
        return nameEncodeGlyphs(text);
    return encodeAlphabet(text);
}

// Widens UTF-8 or ASCII text for the encoders: ASCII text of at most ten characters (a byte of
// 128 or above anywhere refuses it), or at most five characters of UTF-8; longer text is refused
// rather than cut to a shorter name.
static bool widenForEncoding(const char* text, wchar_t (&wide)[kWideScratch])
{
    if (static_cast<unsigned char>(text[0]) >= 128)
        return utf8ToWide(text, wide, kGlyphsMax + 2) >= 0;
    std::size_t len = std::strlen(text);
    if (len > kAlphabetMax)
        return false;
    for (std::size_t i = 0; i <= len; ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    return true;
}

uint64_t nameEncode(const char* text)
{
    if (!text || !text[0])
        return 0;
    wchar_t wide[kWideScratch];
    return widenForEncoding(text, wide) ? nameEncodeWide(wide) : 0;
}

uint64_t nameEncodeWideLower(const wchar_t* text)
{
    if (!text)
        return 0;
    wchar_t lower[kWideScratch];
    if (!lowerWide(text, lower, kAlphabetMax))
        return 0;
    return nameEncodeWide(lower);
}

uint64_t nameEncodeLower(const char* text)
{
    if (!text || !text[0])
        return 0;
    wchar_t wide[kWideScratch];
    return widenForEncoding(text, wide) ? nameEncodeWideLower(wide) : 0;
}

int nameToWideBuffer(wchar_t* buffer, uint64_t code)
{
    buffer[0] = 0;
    unsigned parts[kAlphabetMax];
    unsigned n = splitCode(code, parts);
    bool glyphs = code & kGlyphFlag;
    unsigned i = 0;
    for (; i < n; ++i) {
        unsigned c = glyphs ? nameGlyphChar(parts[i]) : alphabetChar(parts[i]);
        if (!c)
            break;
        buffer[i] = static_cast<wchar_t>(c);
    }
    buffer[i] = 0;
    return i > 0 ? 1 : 0;
}

int nameToText(char* buffer, uint64_t code)
{
    wchar_t wide[kNameWideChars];
    if (!nameToWideBuffer(wide, code)) {
        buffer[0] = 0;
        return 0;
    }
    wideToUtf8(wide, buffer, kNameTextBytes);
    return 1;
}

const wchar_t* nameToWide(uint64_t code)
{
    static wchar_t buffers[8][kNameWideChars];
    static unsigned next = 0;
    wchar_t* b = buffers[next++ % 8];
    nameToWideBuffer(b, code);
    return b;
}

const char* nameToNarrow(uint64_t code)
{
    static char buffers[8][kNameTextBytes];
    static unsigned next = 0;
    char* b = buffers[next++ % 8];
    nameToText(b, code);
    return b;
}

uint64_t nameFold(uint64_t code)
{
    uint64_t out = code;
    if (!(code & kGlyphFlag)) {
        for (unsigned i = 0; i < kAlphabetMax; ++i) {
            unsigned c = static_cast<unsigned>(code >> (6 * i)) & 63;
            if (!c)
                break;
            unsigned lower = alphabetCode(lowerAscii(alphabetChar(c)));
            out = (out & ~(63ull << (6 * i))) | static_cast<uint64_t>(lower) << (6 * i);
        }
        return out;
    }
    for (unsigned i = 0; i < kGlyphsMax; ++i) {
        unsigned g = static_cast<unsigned>(code >> (14 * i)) & 0x3FFF;
        unsigned lower = g <= kNameGlyphMax ? glyphLookup(lowerAscii(nameGlyphChar(g))) : 0;
        if (!lower)
            return out;
        out = (out & ~(0x3FFFull << (14 * i))) | static_cast<uint64_t>(lower) << (14 * i);
    }
    unsigned fifth = static_cast<unsigned>(code >> 56) & 63;
    if (fifth) {
        unsigned lower = alphabetCode(lowerAscii(alphabetChar(fifth)));
        out = (out & ~(63ull << 56)) | static_cast<uint64_t>(lower) << 56;
    }
    return out;
}

bool nameIsValid(uint64_t code)
{
    if (!(code & kGlyphFlag)) {
        if (code >> 60 || code < 65)
            return false;
        // Every 6-bit code up to the first zero is a letter of the alphabet.
        return true;
    }
    if (code & (1ull << 62))
        return false;
    uint64_t body = code & ((1ull << 62) - 1);
    if (body < kFirstHanziGlyph)
        return false;
    for (unsigned i = 0; i < kGlyphsMax; ++i) {
        unsigned g = static_cast<unsigned>(body >> (14 * i)) & 0x3FFF;
        if (!g)
            return true;
        if (!nameGlyphChar(g))
            return false;
    }
    unsigned fifth = static_cast<unsigned>(body >> 56) & 63;
    return fifth == 0 || alphabetChar(fifth) != 0;
}

bool nameIsValidWide(const wchar_t* text)
{
    if (!text || !text[0] || text[0] == L'-')
        return false;
    if (static_cast<unsigned>(text[0]) < 128) {
        unsigned n = 0;
        for (; text[n]; ++n)
            if (n >= kAlphabetMax || static_cast<unsigned>(text[n]) >= 128 || !alphabetCode(static_cast<unsigned>(text[n])))
                return false;
        return n >= 2;
    }
    unsigned i = 0;
    for (; text[i] && i < kGlyphsMax; ++i)
        if (!glyphLookup(static_cast<unsigned>(text[i])))
            return false;
    if (i == kGlyphsMax && text[i]) {
        unsigned c = static_cast<unsigned>(text[i]);
        if (c >= 128 || !alphabetCode(c))
            return false;
        ++i;
    }
    // Characters beyond the fifth cannot be encoded, so such a name is not valid either.
    return text[i] == 0;
}

bool nameIsValidText(const char* text)
{
    if (!text || !text[0])
        return false;
    if (static_cast<unsigned char>(text[0]) >= 128) {
        wchar_t wide[kNameWideChars];
        if (utf8ToWide(text, wide, kNameWideChars) < 0)
            return false;
        return nameIsValidWide(wide);
    }
    if (text[0] == '-')
        return false;
    std::size_t n = std::strlen(text);
    if (n < 2 || n > kAlphabetMax)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) >= 128 || !alphabetCode(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}
