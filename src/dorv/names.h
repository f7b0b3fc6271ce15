// Packed names: player, squad and unit names held in one unsigned 64-bit code.
//
// Bit 63 clear: up to ten characters of the 63-character name alphabet, six bits each, the
// first character in the lowest bits (a-z 1-26, A-Z 27-52, 0-9 53-62, '-' 63; '_' encodes as '-').
// Bit 63 set: up to four 14-bit glyph codes (1-63 the alphabet, 64-6826 the GB 2312 hanzi in
// ascending code-point order) and an optional fifth alphabet character in bits 56-61.
// 0 is the empty name; every encoder returns 0 for text it refuses.
#pragma once

#include <cstddef>
#include <cstdint>

// Highest glyph code that has a character.
constexpr unsigned kNameGlyphMax = 6826;
// Bytes a decoded name needs as UTF-8 text with its terminator (four hanzi, one letter, NUL).
constexpr std::size_t kNameTextBytes = 14;
// Wide characters a decoded name needs with its terminator.
constexpr std::size_t kNameWideChars = 11;

// Encodes UTF-8 or ASCII text (null or empty gives 0).
uint64_t nameEncode(const char* text);
// Encodes wide text; a first character of 128 or above selects the glyph encoding.
uint64_t nameEncodeWide(const wchar_t* text);
// Encodes text with its ASCII letters lower-cased first.
uint64_t nameEncodeLower(const char* text);
uint64_t nameEncodeWideLower(const wchar_t* text);
// The glyph encoding of wide text: four glyphs and one optional alphabet character.
uint64_t nameEncodeGlyphs(const wchar_t* text);

// Decodes into the next of eight rotating static buffers (the eight latest results stay valid).
const wchar_t* nameToWide(uint64_t code);
const char* nameToNarrow(uint64_t code);
// Decodes into the caller's buffer (kNameWideChars / kNameTextBytes at least); 0 for the empty name.
int nameToWideBuffer(wchar_t* buffer, uint64_t code);
int nameToText(char* buffer, uint64_t code);

// The code of the same name with every ASCII letter lower-cased: the key of every name map.
uint64_t nameFold(uint64_t code);

bool nameIsValid(uint64_t code);
bool nameIsValidWide(const wchar_t* text);
bool nameIsValidText(const char* text);

// Glyph code of a 16-bit character, 0 when it may not appear in a name.
unsigned nameGlyphCode(unsigned character);
// Character of a glyph code, 0 when the code has none.
unsigned nameGlyphChar(unsigned glyph);
