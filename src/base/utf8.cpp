// The one UTF-8 coder of the program.
#include "base/utf8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

// The lead byte gives the length, its own value bits and the least value that length may carry;
// each further byte adds six bits. E2 82 AC gives 2, then 130, then 8364, which is U+20AC.
int utf8Decode(const unsigned char* s, uint32_t* cp)
{
    unsigned char b = s[0];
    int len;
    uint32_t v, min;
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    // C0 and C1 could only start overlong forms and F5 upwards only values above U+10FFFF, so they
    // end in the 0 below, as do stray continuation bytes.
    if (b >= 0xC2 && b <= 0xDF) { len = 2; v = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; v = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; v = b & 0x07; min = 0x10000; }
    else return 0;
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;  // also stops at the terminator
        v = (v << 6) | (s[i] & 0x3F);
    }
    // E0 80 80 decodes to 0, below the 0x800 of three-byte forms, and is refused here as overlong.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return len;
}

// Surrogate values are encoded like any other three-byte value; vornUTF32toUTF8 replaces them
// before it calls this.
int utf8Encode(uint32_t cp, char out[4])
{
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp <= 0x10FFFF) {
        out[0] = char(0xF0 | (cp >> 18));
        out[1] = char(0x80 | ((cp >> 12) & 0x3F));
        out[2] = char(0x80 | ((cp >> 6) & 0x3F));
        out[3] = char(0x80 | (cp & 0x3F));
        return 4;
    }
    return 0;
}

void utf8Append(std::string& out, uint32_t cp)
{
    char bytes[4];
    out.append(bytes, size_t(utf8Encode(cp, bytes)));
}

size_t utf8CutLength(const char* text, size_t len, size_t max)
{
    if (len <= max)
        return len;
    size_t cut = max;
    // Steps back to the start of the character that max would split: "a" followed by E2 82 AC, cut
    // at 3, ends at 1. Reading text[max] is within the text because len is larger.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

namespace {

// The conversions' preconditions are programming errors: stop with the classic message.
[[noreturn]] void conversionAssert(const char* file, unsigned line, const char* cond) {
    std::fprintf(stderr, "%s:%u: failed assertion `%s'\n", file, line, cond);
    std::abort();
}
#define UTF8_ASSERT(c) ((c) ? (void)0 : conversionAssert(__FILE__, __LINE__, #c))

}  // namespace

int vornUTF8toUTF32(const char* source, wchar_t* target, size_t targetBytes) {
    UTF8_ASSERT(source != nullptr && target != nullptr);
    UTF8_ASSERT(static_cast<const void*>(source) != static_cast<const void*>(target));
    size_t elements = targetBytes / sizeof(wchar_t);
    UTF8_ASSERT(elements >= 2);
    // Terminated from the start and after every character, so each early exit leaves a usable
    // text.
    target[0] = 0;
    size_t last = elements - 1;  // reserved for the terminator
    size_t out = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
    while (*s && out < last) {
        uint32_t cp;
        int len = utf8Decode(s, &cp);
        if (len == 0) return 0;
        if (cp > 0xFFFF) {
            // A surrogate pair goes in whole or not at all; text cut for lack of room still
            // returns 1.
            if (last - out < 2) break;
            // U+1F600 leaves 0xF600, whose upper and lower ten bits give D83D and DE00.
            uint32_t v = cp - 0x10000;
            target[out++] = wchar_t(0xD800 + (v >> 10));
            target[out++] = wchar_t(0xDC00 + (v & 0x3FF));
        } else {
            target[out++] = wchar_t(cp);
        }
        target[out] = 0;
        s += len;
    }
    return 1;
}

int vornUTF32toUTF8(const wchar_t* source, char* target, size_t targetBytes) {
    UTF8_ASSERT(source != nullptr && target != nullptr);
    UTF8_ASSERT(static_cast<const void*>(source) != static_cast<const void*>(target));
    UTF8_ASSERT(targetBytes >= 2);
    target[0] = 0;
    size_t out = 0;
    for (const wchar_t* p = source; *p;) {
        uint32_t cp = uint32_t(*p++);
        // Looking at the next element is within bounds: at worst it is the terminator, which is no
        // low surrogate, so a lone high one becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && uint32_t(*p) >= 0xDC00 && uint32_t(*p) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(*p) - 0xDC00);
            ++p;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        char bytes[4];
        int len = utf8Encode(cp, bytes);
        // The text may take at most targetBytes - 2 bytes; the 2 extra bytes in utf8Narrow's
        // buffer allow for that.
        if (out + size_t(len) >= targetBytes - 1) return 0;
        std::memcpy(target + out, bytes, size_t(len));
        out += size_t(len);
        target[out] = 0;
    }
    return 1;
}

std::wstring utf8Widen(const char* utf8)
{
    if (utf8 == nullptr)
        return std::wstring();
    // Never more wide elements than bytes; the converter wants room for two.
    std::wstring out(std::strlen(utf8) + 2, L'\0');
    vornUTF8toUTF32(utf8, out.data(), out.size() * sizeof(wchar_t));
    // Drops the unused tail, since the buffer was sized by bytes and not by characters.
    out.resize(std::wcslen(out.c_str()));
    return out;
}

std::string utf8Narrow(const wchar_t* wide)
{
    if (wide == nullptr)
        return std::string();
    // At most four bytes a character.
    std::vector<char> buffer(std::wcslen(wide) * 4 + 2);
    vornUTF32toUTF8(wide, buffer.data(), buffer.size());
    return std::string(buffer.data());
}
