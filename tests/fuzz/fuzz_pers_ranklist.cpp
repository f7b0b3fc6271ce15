// Fuzzes the rank list reader: every input either loads or is refused, and every name the list
// holds afterwards (and the places just past them) can be asked for by level, country and branch.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pers/pers.h"

namespace {
const uint8_t* gData = nullptr;
size_t gSize = 0, gOffset = 0;

int fuzzOpen(const char*)
{
  gOffset = 0;
  return 1;
}
int fuzzRead(int, void* buffer, int count)
{
  const size_t n = std::min(size_t(count < 0 ? 0 : count), gSize - gOffset);
  std::memcpy(buffer, gData + gOffset, n);
  gOffset += n;
  return int(n);
}
int fuzzClose(int) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  gData = data;
  gSize = size;
  persRankClear();
  persRankLoad("ranklist.xml", fuzzOpen, fuzzRead, fuzzClose);
  if (persRankCount() > 1000) __builtin_trap();  // levels beyond 1000 have no slot
  // Each level's countries and branches that hold names, and one past each end (a list of a
  // thousand levels asked for every country and branch of five made the walk, not the reader,
  // the cost of an input).
  for (int level = 0; level <= persRankCount() + 1; level++) {
    const persRank* rank = persRankGet(level);
    const int countries = rank ? int(rank->names.size()) : 0;
    for (int country = 0; country <= countries + 1; country++) {
      const bool held = country >= 1 && country <= countries;
      const int branches = held ? int(rank->names[size_t(country - 1)].size()) : 0;
      for (int branch = 0; branch <= branches + 1; branch++) {
        const wchar_t* name = persRankName(level, country, branch);
        if (!name) __builtin_trap();
        persRankNameNarrow(level, country, branch);
      }
    }
  }
  persRankClear();
  return 0;
}
