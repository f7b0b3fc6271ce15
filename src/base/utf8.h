// The one UTF-8 coder: strict decoding of one sequence, encoding of one character, and cutting a
// text to a byte length without splitting a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Decodes one strictly valid UTF-8 sequence at s: no overlong forms, no surrogates, nothing above
// U+10FFFF, and no byte read past a NUL (a terminator ends a sequence as a bad continuation).
// Returns its length (1 to 4) with the character in *cp, or 0 when the bytes are not one.
int utf8Decode(const unsigned char* s, uint32_t* cp);

// Writes the character as 1 to 4 bytes (nothing for values above U+10FFFF); returns the count.
int utf8Encode(uint32_t cp, char out[4]);

// Appends the character's UTF-8 bytes.
void utf8Append(std::string& out, uint32_t cp);

// The largest length at most max that does not end inside a character of the text of length len.
size_t utf8CutLength(const char* text, size_t len, size_t max);
