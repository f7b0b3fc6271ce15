// Sectioned text parser: splitting, typing, defaults, sections, comments and bad lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/core/shellservice.h"
#include "parse/parse.h"
#include "support/data_dir.h"

namespace {

// What the recording handlers saw: one entry per call, "<table>:" then the field texts.
std::vector<std::string> g_calls;
int g_failOn = -1;  // the call number that returns 0

std::string describe(const char* table, int count, PARSE_FIELD* f) {
  std::string s = std::string(table) + ":";
  for (int i = 0; i < count; ++i) s += (i ? "|" : "") + std::string(f[i].text);
  return s;
}

int record(const char* table, int count, PARSE_FIELD* f) {
  g_calls.push_back(describe(table, count, f));
  return static_cast<int>(g_calls.size()) - 1 == g_failOn ? 0 : 1;
}
int onRec(int n, PARSE_FIELD* f) { return record("rec", n, f); }
int onCmd(int n, PARSE_FIELD* f) { return record("cmd", n, f); }
int onWeapons(int n, PARSE_FIELD* f) { return record("weapons", n, f); }
int onSectionRows(int n, PARSE_FIELD* f) { return record("sect", n, f); }
int onSectionLine(int n, PARSE_FIELD* f) { return record("section", n, f); }

const PARSE_HANDLER kRecords[] = {{"rec", onRec}, {"cmd", onCmd}, {"weapons", onWeapons}, {"", nullptr}};
const PARSE_HANDLER kSections[] = {{"section", onSectionLine}, {"weapons", onSectionRows}, {"", nullptr}};

class ParseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_failOn = -1;
  }
  int parse(const std::string& text) {
    dir.write("t.csv", text);
    return parseFile("t.csv", kSections, kRecords);
  }
  qx3test::DataDir dir;
};

TEST(ParseSplit, BlanksAroundCommasAndTrailingEmptyTokens) {
  char line[PARSE_LINE_SIZE] = "foo , 12 , ,3.5 ,abc,,";
  PARSE_TOKENS* t = parseSplitFields(line, ',');
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->count, 5);
  const char* texts[] = {"foo", "12", "", "3.5", "abc"};
  const int kinds[] = {PARSE_KIND_WORD, PARSE_KIND_INTEGER, PARSE_KIND_EMPTY, PARSE_KIND_REAL, PARSE_KIND_WORD};
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(t->token[i], texts[i]);
    EXPECT_EQ(parseToken(t->token[i])->kind, kinds[i]) << i;
  }
  EXPECT_EQ(parseToken(t->token[1])->size, 1);
}

TEST(ParseSplit, OnlyDelimitersGiveNoTokens) {
  char line[PARSE_LINE_SIZE] = " , ,, ";
  EXPECT_EQ(parseSplitFields(line, ','), nullptr);
  char empty[PARSE_LINE_SIZE] = "";
  EXPECT_EQ(parseSplitFields(empty, ','), nullptr);
}

TEST(ParseSplit, AtMostTwentyOneTokens) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += std::to_string(i) + ",";
  char line[PARSE_LINE_SIZE];
  snprintf(line, sizeof line, "%s", text.c_str());
  PARSE_TOKENS* t = parseSplitFields(line, ',');
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, PARSE_MAX_TOKENS);
  EXPECT_STREQ(t->token[20], "20");
}

struct TokenCase {
  const char* text;
  int kind;
  uint32_t ival;
  int size;
};

TEST(ParseToken, Kinds) {
  const TokenCase cases[] = {
      {"-1", PARSE_KIND_INTEGER, 4294967295u, 4},
      {"0", PARSE_KIND_INTEGER, 0, 1},
      {"255", PARSE_KIND_INTEGER, 255, 1},
      {"256", PARSE_KIND_INTEGER, 256, 2},
      {"300", PARSE_KIND_INTEGER, 300, 2},
      {"65535", PARSE_KIND_INTEGER, 65535, 2},
      {"70000", PARSE_KIND_INTEGER, 70000, 4},
      {"4294967295", PARSE_KIND_INTEGER, 4294967295u, 4},
      {"4294967296", PARSE_KIND_REAL, 0, 4},  // beyond 32 bits: read as a number, not an integer
      {"1e3", PARSE_KIND_REAL, 0, 4},
      {"3.5", PARSE_KIND_REAL, 0, 4},
      {"1e999", PARSE_KIND_WORD, 0, 5},  // out of range as a real too
      {"x", PARSE_KIND_CHAR, 0, 1},
      {"-", PARSE_KIND_CHAR, 0, 1},
      {"12abc", PARSE_KIND_WORD, 0, 5},
      {"", PARSE_KIND_EMPTY, 0, 0},
  };
  for (const auto& c : cases) {
    char buf[64];
    snprintf(buf, sizeof buf, "%s", c.text);
    PARSE_FIELD* f = parseToken(buf);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, c.kind) << c.text;
    EXPECT_EQ(f->ival, c.ival) << c.text;
    EXPECT_EQ(f->size, c.size) << c.text;
  }
  char real[] = "1e3";
  EXPECT_FLOAT_EQ(parseToken(real)->fval, 1000.0f);
  char integer[] = "12";
  EXPECT_FLOAT_EQ(parseToken(integer)->fval, 12.0f);
  EXPECT_EQ(parseToken(nullptr), nullptr);
}

TEST(ParseCountryCode, Table) {
  EXPECT_EQ(parseCountryCode("US_"), 223);
  EXPECT_EQ(parseCountryCode("us_"), 223);
  EXPECT_EQ(parseCountryCode("DE_"), 55);
  EXPECT_EQ(parseCountryCode("SB_"), parseCountryCode("Sb_"));
  EXPECT_NE(parseCountryCode("SB_"), 0);
  EXPECT_EQ(parseCountryCode("EY_"), 252);
  EXPECT_EQ(parseCountryCode("ND_"), 0);
  EXPECT_EQ(parseCountryCode("XX_"), 0);
  EXPECT_EQ(parseCountryCode("US"), 0);
  EXPECT_EQ(parseCountryCode(nullptr), 0);
  EXPECT_STREQ(parseCountryCodeText(223), "US_");
  EXPECT_EQ(parseCountryCodeText(PARSE_COUNTRY_CODE_COUNT), nullptr);
}

TEST(ParseCheckFields, KindsAndSizes) {
  char i7[] = "7", i300[] = "300", r[] = "2.5", c[] = "c", w[] = "word", e[] = "";
  PARSE_FIELD f[6] = {*parseToken(i7), *parseToken(i300), *parseToken(r),
                      *parseToken(c),  *parseToken(w),    *parseToken(e)};
  struct Case {
    int field, type, max, ok;
  } cases[] = {
      {0, PARSE_TYPE_INTEGER, 1, 1}, {1, PARSE_TYPE_INTEGER, 1, 0}, {1, PARSE_TYPE_INTEGER, 2, 1},
      {2, PARSE_TYPE_INTEGER, 4, 0}, {2, PARSE_TYPE_REAL, 4, 1},    {0, PARSE_TYPE_REAL, 4, 1},
      {3, PARSE_TYPE_CHAR, 1, 1},    {4, PARSE_TYPE_CHAR, 9, 0},    {4, PARSE_TYPE_TEXT, 4, 1},
      {4, PARSE_TYPE_TEXT, 3, 0},    {0, PARSE_TYPE_TEXT, 4, 1},    {5, PARSE_TYPE_OPTTEXT, 0, 1},
      {0, PARSE_TYPE_OPTTEXT, 4, 0}, {5, PARSE_TYPE_INTEGER, 4, 0}, {0, 9, 4, 0},
  };
  for (const auto& k : cases) {
    PARSE_FIELDTYPE t{k.type, k.max};
    EXPECT_EQ(parseCheckFields(&t, &f[k.field], 1), k.ok) << k.field << " type " << k.type << " max " << k.max;
  }
}

TEST(ParsePackFields, PacksByTypeCode) {
  char line[PARSE_LINE_SIZE] = "name,c,100000,300,7,2.5";
  PARSE_TOKENS* t = parseSplitFields(line, ',');
  ASSERT_NE(t, nullptr);
  const char codes[] = {4, 11, 2, 3, 8, 10, 0};
  unsigned char out[64] = {};
  int32_t r = parsePackFields(t, codes, out, sizeof out, 6);
  ASSERT_EQ(PARSE_PACK_ERROR(r), 0);
  EXPECT_EQ(PARSE_PACK_COUNT(r), 6);
  const char* text;
  memcpy(&text, out, sizeof text);
  EXPECT_STREQ(text, "name");
  size_t p = sizeof text;
  EXPECT_EQ(out[p], 'c');
  uint32_t i32;
  memcpy(&i32, out + p + 1, 4);
  EXPECT_EQ(i32, 100000u);
  uint16_t i16;
  memcpy(&i16, out + p + 5, 2);
  EXPECT_EQ(i16, 300);
  EXPECT_EQ(out[p + 7], 7);
  float fl;
  memcpy(&fl, out + p + 8, 4);
  EXPECT_FLOAT_EQ(fl, 2.5f);
}

TEST(ParsePackFields, Errors) {
  struct Case {
    const char* line;
    std::vector<char> codes;
    int min;
    size_t outSize;
    int error, index;
  } cases[] = {
      {"70000", {3}, 1, 16, PARSE_ERR_TYPE, 0},         // too wide for 16 bits
      {"1,2.5", {2, 2}, 1, 16, PARSE_ERR_TYPE, 1},      // a real under an integer code
      {"1,ab", {2, 11}, 1, 16, PARSE_ERR_ARGS, 1},      // over-long character field
      {"1,2", {2}, 1, 16, PARSE_ERR_ARGS, 0},           // more tokens than codes
      {"1", {2, 2}, 2, 16, PARSE_ERR_ARGS, 0},          // fewer than the minimum
      {"1,2,3", {2, 2, 2}, 1, 8, PARSE_ERR_ARGS, 2},    // the out buffer is too small
  };
  for (const auto& c : cases) {
    char line[PARSE_LINE_SIZE];
    snprintf(line, sizeof line, "%s", c.line);
    PARSE_TOKENS* t = parseSplitFields(line, ',');
    ASSERT_NE(t, nullptr);
    std::vector<char> codes = c.codes;
    codes.push_back(0);
    unsigned char out[16] = {};
    int32_t r = parsePackFields(t, codes.data(), out, c.outSize, c.min);
    EXPECT_EQ(PARSE_PACK_ERROR(r), c.error) << c.line;
    EXPECT_EQ(PARSE_PACK_COUNT(r), c.index) << c.line;
  }
  char word[PARSE_LINE_SIZE] = "abc,5";
  const char codes[] = {2, 2, 0};
  unsigned char out[16] = {};
  int32_t r = parsePackFields(parseSplitFields(word, ','), codes, out, sizeof out, 1);
  EXPECT_EQ(PARSE_PACK_ERROR(r), 0);  // a text under a numeric code is skipped
  uint32_t v;
  memcpy(&v, out, 4);
  EXPECT_EQ(v, 5u);
}

TEST_F(ParseFileTest, DefaultLinesFillEmptyAndMissingFields) {
  ASSERT_EQ(parse("default,,7,abc\nrec\nrec,5\nrec,5,,x\n"), 1);
  const std::vector<std::string> expected = {"rec:|7|abc", "rec:5|7|abc", "rec:5|7|x"};
  EXPECT_EQ(g_calls, expected);
}

TEST_F(ParseFileTest, DefaultsInheritedByALaterDefaultLineKeepTheirText) {
  ASSERT_EQ(parse("default,,7,abc\ndefault,5\nrec\n"), 1);
  const std::vector<std::string> expected = {"rec:5|7|abc"};
  EXPECT_EQ(g_calls, expected);
}

TEST_F(ParseFileTest, SectionLineClearsDefaultsAndRoutesDefineAndIntegerLines) {
  ASSERT_EQ(parse("default,,9\n"
                  "section,Weapons\n"
                  "define,a,1\n"
                  "12,b\n"
                  "rec,2\n"
                  "section\n"
                  "rec\n"),
            1);
  const std::vector<std::string> expected = {
      "section:Weapons",  // the section line also reaches the section table's "section" entry
      "sect:a|1",         // "define" rows go to the section's handler
      "weapons:12|b",     // integer rows go to the record table under the section's name
      "rec:2",            // a command inside a section reaches its handler first...
      "sect:2",           // ...then the section's handler
      "section:",         // "section" alone closes the section
      "rec:",             // and the default of before the first section is gone
  };
  EXPECT_EQ(g_calls, expected);
}

TEST_F(ParseFileTest, Comments) {
  ASSERT_EQ(parse("// line comment\n"
                  "# hash comment\n"
                  "\"quoted line\n"
                  "/* block */ rec,1\n"
                  "rec,2\n"
                  "*/ ends here, skipped too\n"
                  "   \t  \n"
                  "  rec , 3  \r\n"),
            1);
  const std::vector<std::string> expected = {"rec:3"};
  EXPECT_EQ(g_calls, expected);
}

TEST_F(ParseFileTest, BadLines) {
  struct Case {
    const char* text;
    int result;
    size_t calls;  // handler calls made before the parse stopped
  } cases[] = {
      {"rec,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19\n", 1, 1},  // 20 fields
      {"rec,1\nrec,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\n", 0, 1},  // 21 fields
      {"rec,1\nunknown,2\nrec,3\n", 0, 1},   // keyword no table knows, no section open
      {"5,a\n", 0, 0},                       // integer line outside a section
      {"2.5,a\n", 0, 0},                     // a line starting with a real
      {"x,a\n", 0, 0},                       // a line starting with one character
      {"section,weapons\nunknown,1\n", 0, 1},  // inside a section only "define" goes to the section
      {"section,nosuch\ndefine,1\n", 0, 1},    // a section no table knows
  };
  for (const auto& c : cases) {
    g_calls.clear();
    EXPECT_EQ(parse(c.text), c.result) << c.text;
    EXPECT_EQ(g_calls.size(), c.calls) << c.text;
  }
}

TEST_F(ParseFileTest, FailingHandlerStopsAfterEarlierLines) {
  g_failOn = 1;
  EXPECT_EQ(parse("rec,1\ncmd,2\nrec,3\n"), 0);
  const std::vector<std::string> expected = {"rec:1", "cmd:2"};
  EXPECT_EQ(g_calls, expected);
}

TEST_F(ParseFileTest, MissingFileAndNullTables) {
  EXPECT_EQ(parseFile("does/not/exist.csv", kSections, kRecords), 0);
  EXPECT_EQ(parseFile(std::string(400, 'a').c_str(), kSections, kRecords), 0);
  dir.write("n.csv", "default,1\nsection,x\n");
  EXPECT_EQ(parseFile("n.csv", nullptr, nullptr), 1);  // built-in keywords need no table
  dir.write("m.csv", "rec,1\n");
  EXPECT_EQ(parseFile("m.csv", nullptr, nullptr), 0);
}

int g_nestedResult = -1;
int onNested(int, PARSE_FIELD*) {
  g_nestedResult = parseFile("t.csv", kSections, kRecords);
  return 1;
}

TEST_F(ParseFileTest, AParseInsideAHandlerIsRefused) {
  const PARSE_HANDLER nested[] = {{"nest", onNested}, {"", nullptr}};
  dir.write("n.csv", "nest\n");
  dir.write("t.csv", "rec,1\n");
  EXPECT_EQ(parseFile("n.csv", nullptr, nested), 1);
  EXPECT_EQ(g_nestedResult, 0);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(parseFile("t.csv", kSections, kRecords), 1);  // and the state is free again afterwards
}

TEST_F(ParseFileTest, LongLinesAndBinaryBytesAreReadInPieces) {
  std::string bytes = "rec," + std::string(600, 'z') + "\n";
  EXPECT_EQ(parse(bytes), 0);  // the tail piece "zzz..." is a keyword nobody knows
  EXPECT_EQ(g_calls.size(), 1u);
  std::string binary;
  for (int i = 0; i < 2048; ++i) binary += static_cast<char>((i * 37) & 0xFF);
  parse(binary);  // must not crash or read past a buffer; the result does not matter
}

TEST_F(ParseFileTest, ReadLineSkipsCommentsAndEndsWithZero) {
  dir.write("r.csv", "  a  \r\n\n# c\n/*\nx\n*/\nb\r");
  int h = fileOpen("r.csv");
  ASSERT_GE(h, 0);
  char line[PARSE_LINE_SIZE];
  EXPECT_EQ(parseReadLine(h, line), 1);
  EXPECT_STREQ(line, "a");
  EXPECT_EQ(line[2], 0);  // the second NUL
  EXPECT_EQ(parseReadLine(h, line), 1);
  EXPECT_STREQ(line, "b");
  EXPECT_EQ(parseReadLine(h, line), 0);
  fileClose(h);
}

// Each line read pumps the shell once (its loading screen and the network stay alive), comments
// aside; without a shell nothing is pumped.
int g_pumps = 0;
TEST_F(ParseFileTest, EachLineReadPumpsTheShell) {
  SHELL_SERVICE counting = shellService();
  counting.pumpLine = [] { ++g_pumps; };
  shellServiceInstall(&counting);
  g_pumps = 0;
  EXPECT_EQ(parse("rec,1\n# note\nrec,2\ncmd,3\n"), 1);
  shellServiceInstall(nullptr);
  EXPECT_EQ(g_pumps, 3);
  EXPECT_EQ(parse("rec,4\n"), 1);
  EXPECT_EQ(g_pumps, 3);
}

}  // namespace
