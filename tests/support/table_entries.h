// How many entries of a table of functions are empty: start-up must fill every one.
#pragma once

#include <cstring>

namespace qx3test {

// Every member of Table is a function pointer.
template <typename Table>
int emptyEntries(const Table& table) {
  using Entry = void (*)();
  static_assert(sizeof(Table) % sizeof(Entry) == 0, "a table holds function pointers only");
  Entry entries[sizeof(Table) / sizeof(Entry)];
  std::memcpy(entries, &table, sizeof table);
  int empty = 0;
  for (Entry e : entries) empty += e == nullptr;
  return empty;
}

}  // namespace qx3test
