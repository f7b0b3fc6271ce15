// The services the modules reach up through (a table of functions or a sink that a higher module
// installs at start-up) record here whether they are installed, and a table which entries it has,
// so that start-up can check that none was left at its neutral default and that no installed table
// left an entry empty (startupCheckServices in the shell, and the tests' support after the same
// installs).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/core/servicelist.h"

// A table's entries by name, in the table's order: made from the table's own list of entries
// (app/core/servicelist.h), so that each member has its name and no other.
struct ServiceEntries {
  const char* const* names = nullptr;
  size_t count = 0;
};
template <class Table, size_t N>
constexpr ServiceEntries serviceEntries(const char* const (&names)[N])
{
  static_assert(sizeof(Table) == N * sizeof(void (*)()), "a table holds the function pointers of its list only");
  return {names, N};
}

// One service, defined with static storage beside its neutral default: it registers itself and
// starts not installed. A table's service knows the table's entries, and once installed, the table.
class Service {
 public:
  explicit Service(const char* name, ServiceEntries entries = {});
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  // Installing a sink marks it; installing null (the neutral default) clears it.
  void markInstalled(bool installed) { installed_ = installed; }
  // Installing a table marks it and keeps it for the entries' check; null clears it.
  void markInstalled(const void* table)
  {
    installed_ = table != nullptr;
    table_ = table;
  }
  bool installed() const { return installed_; }
  const char* name() const { return name_; }
  // The names of the installed table's empty entries, in the table's order. None for a sink or an
  // uninstalled table.
  std::vector<std::string> emptyEntries() const;

 private:
  const char* name_;
  ServiceEntries entries_;
  const void* table_ = nullptr;
  bool installed_ = false;
};

// A table service: its slot, answering the neutral table until a table is installed (from the
// first moment, before any of the program's objects is made), and its installation record with
// the table's entries by name, taken from the table's own list:
//   ServiceTable<MY_SERVICE, kNeutral> gService("my service (MY_SERVICE)",
//                                               {MY_SERVICE_ENTRIES(SERVICE_ENTRY_NAME)});
template <class Table, const Table& Neutral>
class ServiceTable {
 public:
  template <size_t N>
  ServiceTable(const char* name, const char* const (&entries)[N])
      : names_(entries, entries + N), record_(name, ServiceEntries{names_.data(), N})
  {
    static_assert(sizeof(Table) == N * sizeof(void (*)()), "a table holds the function pointers of its list only");
  }
  ServiceTable(const ServiceTable&) = delete;
  ServiceTable& operator=(const ServiceTable&) = delete;
  // Installs a table (kept by address: it must outlive its use); null puts back the neutral one.
  void install(const Table* table)
  {
    table_ = table;
    record_.markInstalled(static_cast<const void*>(table));
  }
  // The installed table, or the neutral one.
  const Table& table() const { return table_ ? *table_ : Neutral; }

 private:
  // Zero (null) before the constructor runs, as for every object of static storage.
  const Table* table_;
  std::vector<const char*> names_;
  Service record_;
};
// Installs a sink in its slot (null removes it) and records it in the service; the sink replaced.
template <class Sink>
Sink serviceInstallSink(Sink& slot, Sink sink, Service& service)
{
  const Sink previous = slot;
  slot = sink;
  service.markInstalled(sink != nullptr);
  return previous;
}

// What start-up still lacks, in the order the services registered, separated by ", ": the name of
// each service still at its neutral default, and for each installed table that left entries
// empty, its name followed by ": the entry NAME" for each; empty when nothing is missing.
std::string servicesMissing();
