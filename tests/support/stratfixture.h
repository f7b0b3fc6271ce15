// The strategic database's supercell loader over cell files held in memory (written with
// sdmfixture.h), driving the strategic reader as the program's loader does.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "support/sdmfixture.h"
#include "trn/trn.h"

namespace qx3test {

// Cell files by supercell; the loader reads from here.
inline std::map<std::pair<int, int>, std::string>& stratFixtureFiles()
{
  static std::map<std::pair<int, int>, std::string> files;
  return files;
}

inline int stratFixtureLoader(int x, int y, SDM_STRAT_DATA* out)
{
  auto it = stratFixtureFiles().find({x, y});
  if (it == stratFixtureFiles().end())
    return -1;
  static std::string data;
  static size_t at;
  data = it->second;
  at = 0;
  auto read = [](int, void* to, int n) -> int {
    if (n < 0 || at + size_t(n) > data.size())
      return 0;
    std::memcpy(to, data.data() + at, size_t(n));
    at += size_t(n);
    return n;
  };
  auto skip = [](int, int n) -> int {
    if (n < 0)
      return -1;
    at += size_t(n);
    return 0;
  };
  if (sdmSkipGrids(0, read, skip) || sdmSkipObjectSections(0, read, skip))
    return -1;
  return sdmReadStratSection(0, read, out);
}

// Empties the database and installs the loader over `files`.
inline void stratFixtureInstall(const std::map<std::pair<int, int>, std::string>& files)
{
  StratDB::Clear();
  stratFixtureFiles() = files;
  StratDB::SetSupercellLoader(stratFixtureLoader);
}

}  // namespace qx3test
