// Fuzzes the sectioned text parser: the input is a table file read through the file interface,
// split into typed fields, checked against field-type lists and dispatched to section and keyword
// handlers, with defaults lines and section switches along the way.
#include <cstddef>
#include <cstdint>
#include <string>

#include "parse/parse.h"
#include "support/data_dir.h"

namespace {

const PARSE_FIELDTYPE kRowTypes[] = {{PARSE_TYPE_TEXT, 32},    {PARSE_TYPE_INTEGER, 4}, {PARSE_TYPE_REAL, 4},
                                     {PARSE_TYPE_CHAR, 1},     {PARSE_TYPE_OPTTEXT, 16}};

// A row handler that checks its fields the way the table readers do and packs them.
int onRow(int count, PARSE_FIELD* fields) {
  const int checked = count < 5 ? count : 5;
  parseCheckFields(kRowTypes, fields, checked, "fuzz");
  for (int i = 0; i < count; ++i) parseKindAllowed(kRowTypes[i % 5].type, fields[i].kind);
  return 1;
}
int onCountry(int count, PARSE_FIELD* fields) {
  if (count > 1 && fields[1].text) parseCountryCode(fields[1].text);
  return 1;
}

const PARSE_HANDLER kRecords[] = {{"row", onRow}, {"country", onCountry}, {"", nullptr}};
const PARSE_HANDLER kSections[] = {{"section", parseSectionHandler}, {"weapons", onRow}, {"", nullptr}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qx3test::DataDir* dir = new qx3test::DataDir();
  dir->write("t.csv", std::string(reinterpret_cast<const char*>(data), size));
  parseFile("t.csv", kSections, kRecords);
  // The line-level helpers on the raw text, one line at a time.
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    char line[PARSE_LINE_SIZE] = {};
    const size_t n = end - start < PARSE_LINE_SIZE - 1 ? end - start : PARSE_LINE_SIZE - 1;
    text.copy(line, n, start);
    if (PARSE_TOKENS* tokens = parseSplitFields(line, ',')) {
      static const char codes[] = {2, 3, 8, 10, 4, 11, 6, 0};
      alignas(8) char packed[128];
      parsePackFields(tokens, codes, packed, sizeof packed, 0);
    }
    start = end + 1;
  }
  return 0;
}
