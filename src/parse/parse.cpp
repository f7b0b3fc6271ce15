// Sectioned text parser.
#include "parse/parse.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "app/core/file.h"
#include "app/core/shellservice.h"
#include "str/str.h"

namespace {

// Reads a table file line by line, turns each line into typed fields and passes them to
// caller-supplied handlers. parseFile drives the loop: parseReadLine yields a trimmed line,
// parseSplitFields cuts it in place, parseAssembleFields types the tokens and fills gaps from the
// defaults, and parseDispatch picks a handler. The open section, defaults and line number sit in
// one shared state, and the token list and last typed field in single shared records, so results
// must be used or copied before the next call. Separate helpers pack tokens into binary records
// and look up country codes.
char g_emptyText[1] = {0};

// Process-wide parser state: one parse at a time.
struct ParseState {
  // Set from a successful open until finishParse; a handler that calls parseFile meanwhile is
  // refused.
  bool active;
  bool inBlockComment;
  char fileName[PARSE_NAME_SIZE];
  int lineNumber;  // lines read from the file so far, for error reports
  // Empty while no section is open.
  char section[PARSE_SECTION_SIZE];
  PARSE_DEFAULTS defaults;
  // Texts of the default fields: each position keeps its own copy, so a default outlives the line
  // that gave it and a later "default" line can inherit it without reading a reused buffer.
  char defaultText[PARSE_MAX_FIELDS][PARSE_LINE_SIZE];
  // Tokens and field texts point into this buffer, so the next read overwrites them.
  char line[PARSE_LINE_SIZE];
  char defaultLine[PARSE_LINE_SIZE];
};
ParseState g_state;

PARSE_TOKENS g_tokens;
// parseToken returns this one record each time, so callers copy it before typing another token.
PARSE_FIELD g_tokenField;
char* g_nextTokenPos = nullptr;

// The text points at a shared empty string rather than null, so it can go straight to strlen or
// "%s".
PARSE_FIELD emptyField() { return PARSE_FIELD{g_emptyText, 0, 0.0f, 0, PARSE_KIND_EMPTY}; }

// Position 0 stays empty after this, since parseDefaultHandler fills positions from 1 up. The
// texts in defaultText are left untouched, which that handler relies on.
void clearDefaults() {
  g_state.defaults.count = 0;
  for (auto& f : g_state.defaults.field) f = emptyField();
}

// Built-in handlers of the parser itself.
const PARSE_HANDLER g_builtinHandlers[] = {
    {"section", parseSectionHandler},
    {"default", parseDefaultHandler},
    {"", nullptr},
};

// Removes leading and trailing white space in place; the trimmed length.
int trimInPlace(char* text) {
  char* start = text;
  while (*start && isspace(static_cast<unsigned char>(*start))) ++start;
  size_t len = strlen(start);
  while (len > 0 && isspace(static_cast<unsigned char>(start[len - 1]))) --len;
  // Source and destination overlap when there is leading space, hence memmove.
  memmove(text, start, len);
  text[len] = 0;
  return static_cast<int>(len);
}

// Trims a token in place and returns its first non-blank character.
char* trimToken(char* token) {
  while (*token && isspace(static_cast<unsigned char>(*token))) ++token;
  size_t len = strlen(token);
  while (len > 0 && isspace(static_cast<unsigned char>(token[len - 1]))) token[--len] = 0;
  return token;
}

// Reads a whole token as a 32-bit unsigned decimal number (a leading '-' negates, as strtoul does).
bool readUnsigned32(const char* text, uint32_t* out) {
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // Demands a digit after the sign, so "" and a lone "-" are not numbers.
  if (!isdigit(static_cast<unsigned char>(*p))) return false;
  uint64_t magnitude = 0;
  for (; *p; ++p) {
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    // Checking after each digit keeps the 64-bit product from overflowing. 4294967295 passes,
    // while 4294967296 is refused and parseToken then reads it as a real.
    if (magnitude > 0xFFFFFFFFull) return false;  // the range error of a 32-bit strtoul
  }
  uint32_t value = static_cast<uint32_t>(magnitude);
  *out = negative ? static_cast<uint32_t>(0u - value) : value;
  return true;
}

// Copies at most size-1 characters and lower-cases them.
void copyLower(char* dst, const char* src, size_t size) {
  snprintf(dst, size, "%s", src ? src : "");
  strLower(dst);
}

// Services the loading screen and, online, the network once per line read (through the shell
// service: both live above the parser).
void pumpOnce() { shellService().pumpLine(); }

// Common exit once the file is open. The message is printed before the state is reset; clearing
// the active flag is what lets another parse start.
int finishParse(int handle, int result, const char* why = nullptr) {
  if (why) printf("[parseFile] %s:%d: %s\n", g_state.fileName, g_state.lineNumber, why);
  fileClose(handle);
  g_state.active = false;
  g_state.section[0] = 0;
  clearDefaults();
  return result;
}

}  // namespace

int parseReadLine(int handle, char* line) {
  for (;;) {
    if (fileEof(handle) != 0) return 0;
    memset(line, 0, PARSE_LINE_SIZE - 1);
    int got = fileGets(handle, line, PARSE_LINE_SIZE - 1);
    if (got <= 0) return 0;
    // Counts blank and comment lines too, so reported numbers match the file.
    ++g_state.lineNumber;
    int len = trimInPlace(line);
    if (len == 0) continue;
    // Moving the text left can leave old characters behind the terminator: "  ab" becomes "ab",
    // NUL, "b", and this clears that "b".
    line[len + 1] = 0;  // the tokenizer's end marker
    if (g_state.inBlockComment) {
      if (strncmp(line, "*/", 2) == 0) g_state.inBlockComment = false;
      continue;
    }
    if (strncmp(line, "/*", 2) == 0) {
      g_state.inBlockComment = true;
      continue;
    }
    if (strncmp(line, "//", 2) == 0 || line[0] == '#' || line[0] == '"') continue;
    return len;
  }
}

// Uses strcspn without skipping runs of delimiters, so "a,,b" gives "a", "" and "b". A delimiter
// at the very end adds no token: "a," gives just "a".
char* parseNextToken(char* text, const char* delimiters) {
  if (text != nullptr) g_nextTokenPos = text;
  char* start = g_nextTokenPos;
  if (start == nullptr || *start == 0) {
    g_nextTokenPos = nullptr;
    return nullptr;
  }
  char* end = start + strcspn(start, delimiters);
  if (*end) {
    *end = 0;
    g_nextTokenPos = end + 1;
  } else {
    // Stays on the final NUL, so the next call finds an empty rest and returns null.
    g_nextTokenPos = end;
  }
  return start;
}

PARSE_TOKENS* parseSplitFields(char* line, char delimiter) {
  g_tokens.count = 0;
  if (line == nullptr) return nullptr;
  char* text = trimToken(line);
  const char delimiters[2] = {delimiter, 0};
  for (char* token = parseNextToken(text, delimiters); token && g_tokens.count < PARSE_MAX_TOKENS;
       token = parseNextToken(nullptr, delimiters)) {
    g_tokens.token[g_tokens.count++] = trimToken(token);
  }
  // Forgets the position, which may still be inside this line if the token limit stopped the loop.
  // Trailing empty tokens are then dropped: "a,,b,," counts 3, and ",," yields null.
  g_nextTokenPos = nullptr;
  while (g_tokens.count > 0 && g_tokens.token[g_tokens.count - 1][0] == 0) --g_tokens.count;
  return g_tokens.count > 0 ? &g_tokens : nullptr;
}

PARSE_FIELD* parseToken(char* text) {
  if (text == nullptr) return nullptr;
  PARSE_FIELD& f = g_tokenField;
  f = emptyField();
  f.text = text;
  size_t len = strlen(text);
  if (len == 0) return &f;
  uint32_t value = 0;
  if (readUnsigned32(text, &value)) {
    f.kind = PARSE_KIND_INTEGER;
    f.ival = value;
    // Smallest width that holds the unsigned value: 255 gives 1, 256 gives 2, 65536 gives 4. "-1"
    // is stored as 0xFFFFFFFF and so gives 4.
    f.size = value <= 0xFFu ? 1 : value <= 0xFFFFu ? 2 : 4;
    // Converted from the text, not from ival, so "-1" keeps its sign as -1.0.
    f.fval = strtof(text, nullptr);
    return &f;
  }
  // strtod sets errno on a range error but does not clear it on success.
  errno = 0;
  char* end = nullptr;
  double real = strtod(text, &end);
  // The whole token must be consumed: "1.5x" becomes a word, as does "1e999" through its range
  // error. Forms that strtod accepts count as reals, so "0x10" is 16.0.
  if (errno == 0 && end == text + len) {
    f.kind = PARSE_KIND_REAL;
    f.fval = static_cast<float>(real);
    f.size = 4;
    return &f;
  }
  f.kind = len == 1 ? PARSE_KIND_CHAR : PARSE_KIND_WORD;
  f.size = static_cast<uint16_t>(len > 0xFFFF ? 0xFFFF : len);
  return &f;
}

// Token first + i lands in position i and falls back to default i. With four default positions,
// the tokens "k,,5" take positions 1 and 3 from the defaults and the result is 4.
int parseAssembleFields(PARSE_FIELD* out, const PARSE_DEFAULTS* defaults, const PARSE_TOKENS* tokens, int first) {
  const int defaultCount = defaults ? defaults->count : 0;
  int tokenCount = tokens ? tokens->count - first : 0;
  if (tokenCount < 0) tokenCount = 0;
  for (int i = 0; i < tokenCount; ++i) {
    PARSE_FIELD f = *parseToken(tokens->token[first + i]);
    if (f.kind == PARSE_KIND_EMPTY && i < defaultCount) f = defaults->field[i];
    // A 21st token is not stored but still counts in the result, which is how parseFile notices an
    // overlong line.
    if (i < PARSE_MAX_FIELDS) out[i] = f;
  }
  for (int i = tokenCount; i < defaultCount && i < PARSE_MAX_FIELDS; ++i) out[i] = defaults->field[i];
  const int count = tokenCount > defaultCount ? tokenCount : defaultCount;
  for (int i = count; i < PARSE_MAX_FIELDS; ++i) out[i] = emptyField();
  return count;
}

// A real type also accepts integers, because parseToken fills fval for both. An unknown type
// accepts nothing.
int parseKindAllowed(int type, int kind) {
  switch (type) {
    case PARSE_TYPE_INTEGER: return kind == PARSE_KIND_INTEGER;
    case PARSE_TYPE_REAL: return kind == PARSE_KIND_REAL || kind == PARSE_KIND_INTEGER;
    case PARSE_TYPE_CHAR: return kind == PARSE_KIND_CHAR;
    case PARSE_TYPE_TEXT: return 1;
    case PARSE_TYPE_OPTTEXT: return kind == PARSE_KIND_EMPTY || kind == PARSE_KIND_WORD || kind == PARSE_KIND_CHAR;
    default: return 0;
  }
}

// Sizes are the ones parseToken set: 300 has size 2 and fails a maximum of 1, while a word is
// measured by its length. A count of 0 passes.
int parseCheckFields(const PARSE_FIELDTYPE* types, const PARSE_FIELD* fields, int count, const char* recordName) {
  if (types == nullptr || fields == nullptr || count < 0) return 0;
  for (int i = 0; i < count; ++i) {
    if (!parseKindAllowed(types[i].type, fields[i].kind)) return 0;
    if (fields[i].size > types[i].maxSize) return 0;
  }
  return 1;
}

int32_t parsePackFields(const PARSE_TOKENS* tokens, const char* typeCodes, void* out, size_t outSize, int minCount) {
  // Puts the error in the high half, so failures are negative: PARSE_ERR_TYPE at field 3 gives
  // 0xB1CB0003. Success is simply the count.
  auto result = [](int error, int count) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(error)) << 16) |
                                (static_cast<uint32_t>(count) & 0xFFFFu));
  };
  if (tokens == nullptr || typeCodes == nullptr || out == nullptr) return result(PARSE_ERR_ARGS, 0);
  const int codeCount = static_cast<int>(strlen(typeCodes));
  // Fewer tokens than codes are fine down to minCount; the codes left over store nothing.
  if (tokens->count < minCount || tokens->count > codeCount || tokens->count > PARSE_MAX_TOKENS)
    return result(PARSE_ERR_ARGS, 0);
  auto* dst = static_cast<unsigned char*>(out);
  size_t pos = 0;
  // Stores width bytes of value, refusing to write past the caller's buffer.
  auto put = [&](const void* value, size_t width) {
    // Values are laid end to end without padding, so out may need unaligned reads. Fields stored
    // before a failure remain in the buffer.
    if (pos + width > outSize) return false;
    memcpy(dst + pos, value, width);
    pos += width;
    return true;
  };
  for (int i = 0; i < tokens->count; ++i) {
    const int code = static_cast<unsigned char>(typeCodes[i]);
    const PARSE_FIELD f = *parseToken(tokens->token[i]);
    bool ok = true;
    if (code == 4) {
      // Stores the pointer, not the characters, so the packed record is valid only as long as the
      // token's buffer.
      const char* text = f.text;
      ok = put(&text, sizeof text);
    } else if (code == 11 || code == 12) {
      // One character at most; an empty token stores a zero byte.
      if (strlen(f.text) > 1) return result(PARSE_ERR_ARGS, i);
      const char c = f.text[0];
      ok = put(&c, 1);
    } else if (f.kind == PARSE_KIND_INTEGER) {
      if (code == 2 || code == 6) {
        ok = put(&f.ival, 4);
      } else if ((code == 3 || code == 7) && f.size <= 2) {
        const uint16_t v = static_cast<uint16_t>(f.ival);
        ok = put(&v, 2);
      } else if (code == 8 && f.size <= 1) {
        const uint8_t v = static_cast<uint8_t>(f.ival);
        ok = put(&v, 1);
      } else {
        return result(PARSE_ERR_TYPE, i);
      }
    } else if (f.kind == PARSE_KIND_REAL) {
      if (code != 10) return result(PARSE_ERR_TYPE, i);
      ok = put(&f.fval, 4);
    }
    // Texts under numeric codes are skipped: nothing is stored for them.
    if (!ok) return result(PARSE_ERR_ARGS, i);
  }
  return result(0, tokens->count);
}

// The first matching entry wins and the comparison is case-sensitive, so callers pass a lower-case
// key. A return of 1 also covers "no entry matched"; only *handled tells the two apart, and it is
// never cleared here, so it accumulates over several calls.
int parseDispatch(const char* key, PARSE_FIELD* fields, int count, int first, const PARSE_HANDLER* table, int* handled) {
  if (table == nullptr || key == nullptr) return 1;
  for (const PARSE_HANDLER* entry = table; entry->handler != nullptr; ++entry) {
    if (strncmp(entry->keyword, key, PARSE_KEYWORD_SIZE) != 0) continue;
    if (handled) *handled = 1;
    // Skips the first fields, so with first = 1 the handler does not see the keyword in its count
    // or array.
    return entry->handler(count - first, fields + first) != 0 ? 1 : 0;
  }
  return 1;
}

// Keeps the name as written; parseFile lower-cases a copy for dispatch. A line without a name
// leaves no section open.
int parseSectionHandler(int count, PARSE_FIELD* fields) {
  const char* name = (count > 0 && fields[0].text) ? fields[0].text : "";
  snprintf(g_state.section, sizeof g_state.section, "%s", name);
  clearDefaults();
  return 1;
}

// Field i becomes default i + 1, because the keyword was removed before the call. parseFile has
// already filled this line's gaps from the earlier defaults, so empty positions carry those
// forward.
int parseDefaultHandler(int count, PARSE_FIELD* fields) {
  clearDefaults();
  // Position 0 is reserved, which leaves room for 19 defaults.
  int n = count < PARSE_MAX_FIELDS - 1 ? count : PARSE_MAX_FIELDS - 1;
  if (n < 0) n = 0;
  for (int i = 0; i < n; ++i) {
    PARSE_FIELD f = fields[i];
    char* slot = g_state.defaultText[i + 1];
    // An inherited default already lives in its own slot; a new text is copied there.
    if (f.text != slot) snprintf(slot, PARSE_LINE_SIZE, "%s", f.text ? f.text : "");
    f.text = slot;
    g_state.defaults.field[i + 1] = f;
  }
  // Includes the reserved keyword position, so two given values make a count of 3.
  g_state.defaults.count = n + 1;
  return 1;
}

int parseFile(const char* name, const PARSE_HANDLER* sectionHandlers, const PARSE_HANDLER* recordHandlers) {
  // Failures up to the open return directly, since going through finishParse would reset the state
  // of a parse already running.
  if (name == nullptr) return 0;
  if (g_state.active) {
    printf("[parseFile] %s: another table file is being read\n", name);
    return 0;
  }
  if (strlen(name) >= PARSE_NAME_SIZE) {
    printf("[parseFile] file name too long: %.64s...\n", name);
    return 0;
  }
  const int handle = fileOpen(name);
  if (handle < 0) return 0;
  g_state.active = true;
  g_state.inBlockComment = false;
  g_state.lineNumber = 0;
  snprintf(g_state.fileName, sizeof g_state.fileName, "%s", name);
  g_state.section[0] = 0;
  clearDefaults();

  static const char kHandlerFailed[] = "the line's handler failed";
  PARSE_FIELD fields[PARSE_MAX_FIELDS];
  while (parseReadLine(handle, g_state.line) > 0) {
    pumpOnce();
    char* work = g_state.line;
    if (strncmp(work, "default", 7) == 0) {
      memcpy(g_state.defaultLine, g_state.line, PARSE_LINE_SIZE);
      work = g_state.defaultLine;
    }
    PARSE_TOKENS* tokens = parseSplitFields(work, ',');
    if (tokens == nullptr) continue;
    char keyword[64];
    copyLower(keyword, tokens->token[0], sizeof keyword);
    // Must come before assembly: the section handler clears the defaults too late to stop them
    // padding this line's fields.
    if (strcmp(keyword, "section") == 0) clearDefaults();
    const int count = parseAssembleFields(fields, &g_state.defaults, tokens, 0);
    // The array holds only 20 fields, so this has to precede any handler, which trusts count.
    if (count > PARSE_MAX_FIELDS) return finishParse(handle, 0, "more than 20 fields");

    int handled = 0;
    if (fields[0].kind == PARSE_KIND_WORD) {
      strLower(fields[0].text);
      const char* key = keyword;
      if (!parseDispatch(key, fields, count, 1, g_builtinHandlers, &handled)) return finishParse(handle, 0, kHandlerFailed);
      // A section line goes to the built-in handler first, so the new section is already set when
      // the caller's "section" entry runs.
      if (strcmp(key, "section") == 0 && !parseDispatch(key, fields, count, 1, sectionHandlers, &handled))
        return finishParse(handle, 0, kHandlerFailed);
      if (handled) continue;
      // Ordinary keywords look in the record table first.
      if (!parseDispatch(key, fields, count, 1, recordHandlers, &handled)) return finishParse(handle, 0, kHandlerFailed);
      // Inside a section, a line already taken by a record handler is offered again under the
      // section's name. A "define" line gets that offer even if no record handler took it.
      if (g_state.section[0] && (handled || strcmp(key, "define") == 0)) {
        char section[PARSE_SECTION_SIZE];
        copyLower(section, g_state.section, sizeof section);
        if (!parseDispatch(section, fields, count, 1, sectionHandlers, &handled)) return finishParse(handle, 0, kHandlerFailed);
      }
    } else if (fields[0].kind == PARSE_KIND_INTEGER && g_state.section[0]) {
      char section[PARSE_SECTION_SIZE];
      copyLower(section, g_state.section, sizeof section);
      if (!parseDispatch(section, fields, count, 0, recordHandlers, &handled)) return finishParse(handle, 0, kHandlerFailed);
    }
    // Also reached when the first field is empty, a single character or a real, since neither
    // branch accepts those.
    if (!handled) return finishParse(handle, 0, "no handler takes this line");
  }
  return finishParse(handle, 1);
}

namespace {
// Country codes; an index is the country number of weapon identities. Index 0 means none.
const char* const g_countryCodes[PARSE_COUNTRY_CODE_COUNT] = {
    "ND_", "AD_", "AE_", "AF_", "AG_", "AI_", "AL_", "AM_", "AN_", "AO_", "AQ_", "AR_", "AS_", "AT_", "AU_",
    "AW_", "AZ_", "BA_", "BB_", "BD_", "BE_", "BF_", "BG_", "BH_", "BI_", "BJ_", "BM_", "BN_", "BO_", "BR_",
    "BS_", "BT_", "BV_", "BW_", "BY_", "BZ_", "CA_", "CC_", "CF_", "CG_", "CH_", "CI_", "CK_", "CL_", "CM_",
    "CN_", "CO_", "CR_", "CS_", "CU_", "CV_", "CW_", "CX_", "CY_", "CZ_", "DE_", "DJ_", "DK_", "DM_", "DO_",
    "DZ_", "EC_", "EE_", "EG_", "EH_", "ER_", "ES_", "ET_", "FI_", "FJ_", "FK_", "FM_", "FO_", "FR_", "FX_",
    "GA_", "GB_", "GD_", "GE_", "GF_", "GH_", "GI_", "GL_", "GM_", "GN_", "GP_", "GQ_", "GR_", "GS_", "GT_",
    "GU_", "GW_", "GY_", "HK_", "HM_", "HN_", "HR_", "HT_", "HU_", "ID_", "IE_", "IL_", "IO_", "IQ_", "IR_",
    "IS_", "IT_", "JM_", "JO_", "JP_", "KE_", "KG_", "KH_", "KI_", "KM_", "KN_", "KP_", "KR_", "KW_", "KY_",
    "KZ_", "LA_", "LB_", "LC_", "LI_", "LK_", "LR_", "LS_", "LT_", "LU_", "LV_", "LY_", "MA_", "MC_", "MD_",
    "MG_", "MH_", "MK_", "ML_", "MM_", "MO_", "MP_", "MQ_", "MR_", "MS_", "MT_", "MU_", "MV_", "MW_", "MX_",
    "MY_", "MZ_", "NA_", "NC_", "NE_", "NF_", "NG_", "NI_", "NL_", "NO_", "NP_", "NR_", "NT_", "NU_", "NZ_",
    "OM_", "PA_", "PE_", "PF_", "PG_", "PH_", "PK_", "PL_", "PM_", "PN_", "PR_", "PT_", "PW_", "PY_", "QA_",
    "RE_", "RO_", "RU_", "RW_", "SA_", "Sb_", "SC_", "SD_", "SE_", "SG_", "SH_", "SI_", "SJ_", "SK_", "SL_",
    "SM_", "SN_", "SO_", "SR_", "ST_", "SU_", "SY_", "SZ_", "TC_", "TD_", "TF_", "TG_", "TH_", "TJ_", "TK_",
    "TM_", "TN_", "TO_", "TP_", "TR_", "TT_", "TV_", "TW_", "TZ_", "UA_", "UG_", "UK_", "UM_", "US_", "UY_",
    "UZ_", "VA_", "VC_", "VE_", "VG_", "VI_", "VN_", "VU_", "WF_", "WS_", "YE_", "YT_", "YU_", "ZA_", "ZM_",
    "ZR_", "ZW_", "COM_", "EDU_", "GOV_", "INT_", "MIL_", "NET_", "ORG_", "ARPA_", "NATO_", "FY_", "EY_",
};
}  // namespace

// The underscore is part of the code: "ad_" gives 1, but "AD" is not found. Null, unknown text and
// "ND_" all give 0. Each table slot needs a text, as it goes to strcasecmp unchecked.
int parseCountryCode(const char* text) {
  if (text == nullptr) return 0;
  for (int i = 0; i < PARSE_COUNTRY_CODE_COUNT; ++i) {
    if (strcasecmp(g_countryCodes[i], text) == 0) return i;
  }
  return 0;
}

const char* parseCountryCodeText(int index) {
  return (index >= 0 && index < PARSE_COUNTRY_CODE_COUNT) ? g_countryCodes[index] : nullptr;
}
