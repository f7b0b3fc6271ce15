// The key/value line splitter of the infantry text files and the number conversions they share.
#include "fp/fplines.h"

#include <cfloat>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Removes leading and trailing spaces (the space character only); null when nothing is left.
char* trimSpaces(char* text) {
  while (*text == ' ') ++text;
  // For text of only spaces the first loop has already reached the terminator, so end equals text
  // and the result is null.
  char* end = text + std::strlen(text);
  while (end > text && end[-1] == ' ') --end;
  *end = '\0';
  return *text ? text : nullptr;
}

// Length of the leading decimal number of text: sign, digits, a fraction and an exponent; 0 when
// it holds no digit.
size_t decimalLength(const char* text) {
  size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  size_t digits = 0;
  while (text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (text[i] == '.') {
    ++i;
    while (text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // Digits on either side of the point count together, so "5." and ".5" are numbers while "-." is
  // not.
  if (digits == 0) return 0;
  if (text[i] == 'e' || text[i] == 'E') {
    // The exponent is taken only when a digit follows it: "2e+3" measures 4, but "2e+" measures 1
    // and leaves the rest unread.
    size_t j = i + 1;
    if (text[j] == '+' || text[j] == '-') ++j;
    if (text[j] >= '0' && text[j] <= '9') {
      while (text[j] >= '0' && text[j] <= '9') ++j;
      i = j;
    }
  }
  return i;
}

}  // namespace

// Cuts the line in place, so key and value point into the caller's buffer and last only as long as
// it does. "==a = b = c" gives key "a" and value "b"; without an equals sign value stays null. The
// result is 0 in every case, so callers must test the pointers.
int fpSplitKeyValue(char** key, char** value, char* line) {
  *key = nullptr;
  *value = nullptr;
  if (line == nullptr) return 0;
  while (*line == '=') ++line;
  char* equals = std::strchr(line, '=');
  if (equals) {
    *equals = '\0';
    char* rest = equals + 1;
    if (char* second = std::strchr(rest, '=')) *second = '\0';
    *value = trimSpaces(rest);
  }
  *key = trimSpaces(line);
  return 0;
}

namespace fpdata {

double toDouble(const char* text) {
  if (text == nullptr) return 0.0;
  while (*text == ' ' || *text == '\t') ++text;
  // Measuring first keeps strtod to plain decimals: "inf" gives 0, and "0x10" stops after its
  // leading 0.
  const size_t length = decimalLength(text);
  if (length == 0) return 0.0;
  char number[64];
  if (length >= sizeof number) {
    // An absurdly long number: the digits beyond 63 characters cannot change a float.
    std::memcpy(number, text, sizeof number - 1);
    number[sizeof number - 1] = '\0';
  } else {
    std::memcpy(number, text, length);
    number[length] = '\0';
  }
  const double v = std::strtod(number, nullptr);
  // strtod returns infinity on overflow; the clamp keeps the result finite.
  if (v > DBL_MAX) return DBL_MAX;
  if (v < -DBL_MAX) return -DBL_MAX;
  return v;
}

float toFloat(const char* text) {
  const double v = toDouble(text);
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return float(v);
}

int32_t toInt(const char* text) {
  if (text == nullptr) return 0;
  // strtoll saturates at its own limits, so even longer digit strings still reach the clamps
  // below.
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

uint32_t toUnsigned(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = (*p == '-');
  if (*p == '+' || *p == '-') ++p;
  // strtoull would accept spaces and a sign of its own here, so "--5" must be stopped before the
  // call.
  if (*p < '0' || *p > '9') return 0;
  const unsigned long long v = std::strtoull(p, nullptr, 10);
  const uint32_t held = v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
  // The magnitude saturates before it is negated modulo 2^32: "-1" gives 4294967295, and
  // "-5000000000" gives 1.
  return negative ? uint32_t(0u - held) : held;
}

bool staysInFolder(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
  if (std::strchr(name, ':')) return false;
  // No ".." component, whichever separator splits it.
  const char* p = name;
  while (*p) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    // Only a whole component of two dots is refused: "a/../b" fails, "a..b" passes.
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *end ? end + 1 : end;
  }
  return true;
}

}  // namespace fpdata

namespace fpdata {

const char* TextStore::add(const char* text) {
  if (!text) return nullptr;
  auto found = texts_.find(text);
  if (found != texts_.end()) return found->c_str();
  // Tested after the lookup, so a full store still returns texts it already holds.
  if (texts_.size() >= kMaxTexts) {
    if (!warned_) std::printf("[fpdata] %s: more than %zu texts; the rest read as empty\n", what_, kMaxTexts);
    warned_ = true;
    return "";
  }
  return texts_.insert(text).first->c_str();
}

// Pointers handed out by add dangle after this, and the limit warning can print again.
void TextStore::clear() {
  texts_.clear();
  warned_ = false;
}

// Built on the first call and shared by all callers; each accessor has its own store, so clearing
// one leaves the others' texts alone.
TextStore& weaponTexts() {
  static TextStore store("weapon files");
  return store;
}
TextStore& trooperTexts() {
  static TextStore store("trooper file");
  return store;
}
TextStore& surfaceTexts() {
  static TextStore store("surface files");
  return store;
}
TextStore& tpsTexts() {
  static TextStore store("third-person parameters");
  return store;
}
TextStore& animationTexts() {
  static TextStore store("first-person animation names");
  return store;
}

}  // namespace fpdata
