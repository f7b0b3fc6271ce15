// The services the modules reach up through (a table of functions or a sink that a higher module
// installs at start-up) record here whether they are installed, and a table which entries it has,
// so that start-up can check that none was left at its neutral default and that no installed table
// left an entry empty (startupCheckServices in the shell, and the tests' support after the same
// installs).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One entry of a table: where it sits in the table and its name, so that the check names an entry
// left empty. SERVICE_ENTRY(TABLE, member) makes one; the compiler checks the member's name.
struct ServiceEntry {
  size_t offset;
  const char* name;
};
#define SERVICE_ENTRY(Table, member) ServiceEntry{offsetof(Table, member), #member}

// A table's entries, one named per function pointer of the table.
struct ServiceEntries {
  const ServiceEntry* entries = nullptr;
  size_t count = 0;
};
template <class Table, size_t N>
constexpr ServiceEntries serviceEntries(const ServiceEntry (&entries)[N])
{
  static_assert(sizeof(Table) == N * sizeof(void (*)()), "a table holds function pointers only, each named once");
  return {entries, N};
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
  // The names of the installed table's empty entries, in the table's order; an entry no name
  // covers is named by its place ("entry 3"). None for a sink or an uninstalled table.
  std::vector<std::string> emptyEntries() const;

 private:
  const char* name_;
  ServiceEntries entries_;
  const void* table_ = nullptr;
  bool installed_ = false;
};

// Installs a table in its slot (null puts back the neutral one) and records it in the service.
template <class Ops>
void serviceInstallTable(const Ops*& slot, const Ops* ops, const Ops& neutral, Service& service)
{
  slot = ops ? ops : &neutral;
  service.markInstalled(static_cast<const void*>(ops));
}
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
