// The entries a table of calls up leaves empty: a table the shell fills at start-up must have none,
// or a call through it would silently do nothing (or jump to null).
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace qx3test {

// The tables hold function pointers only: the index of each empty entry.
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
