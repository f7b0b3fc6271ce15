// The crew loadout file: the starting rounds of each weapon row of a soldier's body.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fp/fp.h"
#include "fp/fplocal.h"
#include "weap/weap.h"

using namespace fplocal;

namespace {

constexpr int kLineChars = 63;  // a crew loadout line is read this far

// One count token of a crew loadout line: a decimal number (0 for text that is none), kept within
// the signed 16-bit range so a large count cannot wrap into "unlimited".
int16_t countOf(const char* token) {
  const long value = std::strtol(token, nullptr, 10);
  return int16_t(std::clamp(value, -32768L, 32767L));
}

// Applies one line to the first weapon of its row; false when the line is not of the form used.
bool applyLoadoutLine(const char* line, weapWeapon* first) {
  char counts[kLineChars + 1];
  int number = 0;
  if (std::sscanf(line, "%63s %d", counts, &number) != 2) return false;
  int j = 0;
  for (char* token = counts; token && j < 4; ++j) {
    char* comma = std::strchr(token, ',');
    if (comma) *comma = '\0';
    const int16_t value = countOf(token);
    first->roundsLoaded[j] = value;
    first->roundsCapacity[j] = uint16_t(std::max<int16_t>(value, 0));
    token = comma ? comma + 1 : nullptr;
  }
  return true;
}

}  // namespace

int fpFPSReadCrewLoadout(const char* text, size_t length, weapWeapon* rows, weaponType* const rowTypes[16]) {
  if (!text || !rows) return 0;
  size_t at = 0;
  int row = 0;
  // Lines are read 63 characters at a time: the rest of a longer line counts as the next line.
  while (at < length && row < kRows) {
    char line[kLineChars + 1];
    size_t n = 0;
    while (at < length && n < size_t(kLineChars) && text[at] != '\n') {
      const char c = text[at++];
      line[n++] = c ? c : ' ';
    }
    if (at < length && text[at] == '\n') ++at;  // a terminator right after a full line still ends it
    line[n] = '\0';
    weapWeapon* first = &rows[row * 4];
    if (rowTypes && rowTypes[row]) first->type = rowTypes[row];  // the row's weapon type
    applyLoadoutLine(line, first);
    ++row;
  }
  return row;
}

