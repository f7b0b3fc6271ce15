// The one UTF-8 coder: strict decoding of one sequence, encoding of one character, cutting a text
// to a byte length without splitting a character, and whole texts to wide characters and back.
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

// UTF-8 to wide text (characters above U+FFFF as surrogate pairs): 1 on success, 0 on an illegal
// sequence (what was converted so far stays, terminated). targetBytes is the target's size in bytes.
int vornUTF8toUTF32(const char* source, wchar_t* target, size_t targetBytes);
// Wide text to UTF-8 (a surrogate pair as its one character, any other value no character can
// take as U+FFFD): 1 on success, 0 when the target is full (the text is cut, terminated).
int vornUTF32toUTF8(const wchar_t* source, char* target, size_t targetBytes);

// The same conversions of a whole text, in strings of their own; null gives an empty text, and a
// text ends where an illegal sequence begins.
std::wstring utf8Widen(const char* utf8);
std::string utf8Narrow(const wchar_t* wide);
