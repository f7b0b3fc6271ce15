// The empty entries of a table of calls up (a struct of function pointers only): the checks that
// start-up fills every entry of each table.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace qx3test {

// The index of each empty entry.
template <typename Table>
std::vector<size_t> emptyEntries(const Table& table)
{
  static_assert(sizeof(Table) % sizeof(void (*)()) == 0, "a table holds function pointers only");
  std::vector<size_t> empty;
  for (size_t i = 0; i < sizeof(Table) / sizeof(void (*)()); ++i) {
    void (*entry)() = nullptr;
    std::memcpy(&entry, reinterpret_cast<const char*>(&table) + i * sizeof entry, sizeof entry);
    if (!entry)
      empty.push_back(i);
  }
  return empty;
}

}  // namespace qx3test
