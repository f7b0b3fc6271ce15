// C-string helpers: case changes, trimming, comparisons that ignore case and white space, tokens.
#include "str/str.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Walks NUL-terminated text byte by byte to edit it in place, compare it, copy it within a size
// limit or escape it for scripts. The functions keep no state between calls, and blanks and letter
// case follow the current C locale. Both small helpers cast to unsigned char first, because the
// ctype functions are undefined for negative char values such as UTF-8 bytes where char is signed.
inline bool isBlank(char c) { return isspace((unsigned char)c) != 0; }
inline int lower(char c) { return tolower((unsigned char)c); }

} // namespace

char* strLower(char* text)
{
    for (char* p = text; p && *p; p++)
        *p = (char)tolower((unsigned char)*p);
    return text;
}

char* strUpper(char* text)
{
    for (char* p = text; p && *p; p++)
        *p = (char)toupper((unsigned char)*p);
    return text;
}

char* strSkipBlanks(char* text)
{
    while (text && isBlank(*text))
        text++;
    return text;
}

const char* strSkipBlanks(const char* text)
{
    return strSkipBlanks(const_cast<char*>(text));
}

char* strTrimRight(char* text)
{
    if (!text)
        return text;
    size_t n = strlen(text);
    while (n > 0 && isBlank(text[n - 1]))
        n--;
    text[n] = '\0';
    return text;
}

int strCompareNoCaseNoSpace(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (;;) {
        // Blanks are skipped before each pair, the final NULs included, so "Ab c " equals "aBC".
        while (isBlank(*a))
            a++;
        while (isBlank(*b))
            b++;
        int ca = lower(*a), cb = lower(*b);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
        a++;
        b++;
    }
}

bool strEqualNoCase(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (;; a++, b++) {
        const int ca = lower(*a);
        if (ca != lower(*b))
            return false;
        if (ca == 0)
            return true;
    }
}

const char* strMatchPrefixNoCaseNoSpace(const char* text, const char* prefix)
{
    if (!text || !prefix)
        return nullptr;
    for (;;) {
        // Prefix blanks go first, so the end of the prefix is seen before the text's blanks are
        // skipped: "Foo bar" with "foo " returns " bar".
        while (isBlank(*prefix))
            prefix++;
        if (*prefix == '\0')
            return text;
        while (isBlank(*text))
            text++;
        if (lower(*text) != lower(*prefix))
            return nullptr;
        text++;
        prefix++;
    }
}

const char* strCopyToken(const char* source, char* destination, int size, const char* delimiters)
{
    if (destination && size > 0)
        destination[0] = '\0';
    if (!source || !*source)
        return nullptr;
    if (!delimiters)
        delimiters = "";
    // strchr also finds the terminating NUL, so without the NUL test the skip loop below would run
    // past the end of the source.
    auto isDelim = [&](char c) { return c != '\0' && strchr(delimiters, c) != nullptr; };
    int n = 0;
    // A token that does not fit is split, not dropped: size 4, "abcdef" and no delimiters copy
    // "abc" and return "def".
    while (*source && !isDelim(*source) && destination && n < size - 1)
        destination[n++] = *source++;
    if (destination && size > 0)
        destination[n] = '\0';
    while (isDelim(*source))
        source++;
    return source;
}

char* strEscapeChar(char* destination, int size, const char* text, char ch)
{
    if (!destination || size <= 0)
        return destination;
    int n = 0;
    for (const char* p = text; p && *p; p++) {
        // An escaped character is counted with its backslash: with size 4, "a'b" and a quote as ch
        // fill all three places with a, backslash and quote, and b is cut.
        int need = (*p == ch) ? 2 : 1;
        if (n + need > size - 1)
            break;
        if (*p == ch)
            destination[n++] = '\\';
        destination[n++] = *p;
    }
    destination[n] = '\0';
    return destination;
}

int strBoundedLength(const char* text, int n)
{
    if (!text)
        return 0;
    int len = 0;
    // The limit is tested before the byte is read, so a full field without a NUL can be measured.
    while (len < n && text[len])
        len++;
    return len;
}

std::string strScriptEscape(const char* utf8) {
    std::string out;
    for (const char* p = utf8 ? utf8 : ""; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            // Written as a hex escape so that "</script>" inside the text cannot close an
            // enclosing script element.
            case '<': out += "\\x3c"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02x", c);
                    out += hex;
                } else {
                    out += char(c);
                }
        }
    }
    return out;
}

std::string strScriptQuote(const char* utf8) { return "'" + strScriptEscape(utf8) + "'"; }
