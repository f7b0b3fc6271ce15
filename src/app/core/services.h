// The services the modules reach up through (a table of functions or a sink that a higher module
// installs at start-up) record here whether they are installed, so that start-up can check that
// none was left at its neutral default (startupCheckServices in the shell, and the tests' support
// after the same installs).
#pragma once

#include <string>

// One service, defined with static storage beside its neutral default: it registers itself and
// starts not installed.
class Service {
 public:
  explicit Service(const char* name);
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  // Installing a table or sink marks it; installing null (the neutral default) clears it.
  void markInstalled(bool installed) { installed_ = installed; }
  bool installed() const { return installed_; }
  const char* name() const { return name_; }

 private:
  const char* name_;
  bool installed_ = false;
};

// Installs a table in its slot (null puts back the neutral one) and records it in the service.
template <class Ops>
void serviceInstallTable(const Ops*& slot, const Ops* ops, const Ops& neutral, Service& service)
{
  slot = ops ? ops : &neutral;
  service.markInstalled(ops != nullptr);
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

// The names of the registered services still at their neutral default, in the order they
// registered, separated by ", "; empty when every one is installed.
std::string servicesMissing();
