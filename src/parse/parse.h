// Sectioned text parser: the comma-separated table files (weapon tables, world list) are read line by
// line, split into typed fields and handed to handlers chosen by keyword or by the open section.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  PARSE_MAX_FIELDS = 20,    // fields of one line
  PARSE_MAX_TOKENS = 21,    // tokens taken from one line (one more than fields, so overflow is seen)
  PARSE_LINE_SIZE = 256,    // line buffer
  PARSE_KEYWORD_SIZE = 32,  // keyword of a handler table entry
  PARSE_SECTION_SIZE = 64,  // current section name
  PARSE_NAME_SIZE = 260,    // file name
};

// Kind of a typed field.
enum : uint8_t {
  PARSE_KIND_INTEGER = 1,
  PARSE_KIND_REAL = 2,
  PARSE_KIND_CHAR = 3,  // a text of at most one character
  PARSE_KIND_WORD = 4,  // a text of two or more characters
  PARSE_KIND_EMPTY = 5,
};

// Types of a field-type list (parseCheckFields).
enum {
  PARSE_TYPE_INTEGER = 1,  // integer only
  PARSE_TYPE_REAL = 2,     // real or integer
  PARSE_TYPE_CHAR = 3,     // character
  PARSE_TYPE_TEXT = 4,     // any kind
  PARSE_TYPE_OPTTEXT = 5,  // empty, word or character
};

// One typed field. The text points into the parser's line buffer (or the defaults buffer) and is
// valid only during the handler call; handlers copy what they keep.
struct PARSE_FIELD {
  char* text;        // NUL-terminated, surrounding white space removed
  uint32_t ival;     // integer value (two's complement for a negative number)
  float fval;        // real value
  uint16_t size;     // integer 1/2/4, real 4, text length, empty 0
  uint8_t kind;      // PARSE_KIND_*
};

// A handler gets (number of fields, first field) and returns non-zero on success, 0 to stop the parse.
typedef int (*PARSE_HANDLER_FN)(int count, PARSE_FIELD* fields);

// One entry of a handler table; a table ends with an entry whose handler is null.
struct PARSE_HANDLER {
  char keyword[PARSE_KEYWORD_SIZE];  // lower case
  PARSE_HANDLER_FN handler;
};

// One entry of a field-type list.
struct PARSE_FIELDTYPE {
  int type;     // PARSE_TYPE_*
  int maxSize;  // largest size allowed
};

// The raw tokens of one split line.
struct PARSE_TOKENS {
  int count;
  char* token[PARSE_MAX_TOKENS];
};

// The current defaults: position 0 is the keyword's and stays empty.
struct PARSE_DEFAULTS {
  int count;
  PARSE_FIELD field[PARSE_MAX_FIELDS];
};

// Reads a whole table file; 1 when every line was read and handled, 0 otherwise.
int parseFile(const char* name, const PARSE_HANDLER* sectionHandlers, const PARSE_HANDLER* recordHandlers);

// Next line that is neither empty nor a comment, trimmed, with a second NUL after it (buffer of
// PARSE_LINE_SIZE bytes); its length, 0 at the end of the file.
int parseReadLine(int handle, char* line);

// Splits a line in place at the delimiter; the process-wide token list, or null when no token remains.
PARSE_TOKENS* parseSplitFields(char* line, char delimiter);

// strtok-like: the next token of text (null: continue the previous text), its delimiter replaced by
// NUL; null at the end. Two delimiters in a row give an empty token.
char* parseNextToken(char* text, const char* delimiters);

// Types a token; the process-wide field record (overwritten by the next call), null for a null text.
PARSE_FIELD* parseToken(char* text);

// Fills out[PARSE_MAX_FIELDS] from the tokens from index first on, taking defaults for empty and
// missing positions; the number of fields the line yields.
int parseAssembleFields(PARSE_FIELD* out, const PARSE_DEFAULTS* defaults, const PARSE_TOKENS* tokens, int first);

// 1 when each of the first count fields has a kind allowed by its type and a size within its maximum.
int parseCheckFields(const PARSE_FIELDTYPE* types, const PARSE_FIELD* fields, int count, const char* recordName = nullptr);

// Whether a field kind is allowed for a field type.
int parseKindAllowed(int type, int kind);

// Result of parsePackFields: error code in the upper 16 bits, count or failing index in the lower 16.
#define PARSE_PACK_ERROR(result) ((int)(int16_t)((uint32_t)(result) >> 16))
#define PARSE_PACK_COUNT(result) ((int)((uint32_t)(result) & 0xFFFFu))
enum { PARSE_ERR_ARGS = -22, PARSE_ERR_TYPE = -20021 };

// Packs typed tokens into out (at most outSize bytes) by one type code per field: 4 text pointer
// (native width), 11/12 one character, 2/6 int32, 3/7 int16, 8 int8, 10 float.
int32_t parsePackFields(const PARSE_TOKENS* tokens, const char* typeCodes, void* out, size_t outSize, int minCount);

// Offers a line to a handler table under key; sets *handled when an entry matched. 0 when the
// matching handler failed, else 1.
int parseDispatch(const char* key, PARSE_FIELD* fields, int count, int first, const PARSE_HANDLER* table, int* handled);

// Index of a country code ("US_") in the country-code table, ignoring case; 0 when absent.
int parseCountryCode(const char* text);

// Number of entries of the country-code table, and the code text of an index (null when out of range).
enum { PARSE_COUNTRY_CODE_COUNT = 253 };
const char* parseCountryCodeText(int index);

// Built-in handlers of "section" and "default" lines; always 1.
int parseSectionHandler(int count, PARSE_FIELD* fields);
int parseDefaultHandler(int count, PARSE_FIELD* fields);
