// The registry of the services the modules reach up through.
#include "app/core/services.h"

#include <vector>

namespace {
// Filled by the services' constructors during static initialisation, in whatever order the
// program's objects are initialised: a function-local list exists before the first of them.
std::vector<const Service*>& registry()
{
  static std::vector<const Service*> services;
  return services;
}
}  // namespace

Service::Service(const char* name) : name_(name) { registry().push_back(this); }

std::string servicesMissing()
{
  std::string missing;
  for (const Service* service : registry()) {
    if (service->installed()) continue;
    if (!missing.empty()) missing += ", ";
    missing += service->name();
  }
  return missing;
}
