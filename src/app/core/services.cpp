// The registry of the services the modules reach up through.
#include "app/core/services.h"

#include <cstring>

namespace {
// Filled by the services' constructors during static initialisation, in whatever order the
// program's objects are initialised: a function-local list exists before the first of them.
std::vector<const Service*>& registry()
{
  static std::vector<const Service*> services;
  return services;
}
}  // namespace

Service::Service(const char* name, ServiceEntries entries) : name_(name), entries_(entries)
{
  registry().push_back(this);
}

std::vector<std::string> Service::emptyEntries() const
{
  std::vector<std::string> empty;
  if (!installed_ || !table_)
    return empty;
  const auto* bytes = static_cast<const char*>(table_);
  for (size_t slot = 0; slot < entries_.count; ++slot) {
    void (*entry)() = nullptr;
    std::memcpy(&entry, bytes + slot * sizeof entry, sizeof entry);
    if (entry)
      continue;
    empty.push_back(entries_.names[slot]);
  }
  return empty;
}

std::string servicesMissing()
{
  std::string missing;
  auto add = [&missing](const std::string& item) {
    if (!missing.empty()) missing += ", ";
    missing += item;
  };
  for (const Service* service : registry()) {
    if (!service->installed()) {
      add(service->name());
      continue;
    }
    for (const std::string& entry : service->emptyEntries())
      add(std::string(service->name()) + ": the entry " + entry);
  }
  return missing;
}
