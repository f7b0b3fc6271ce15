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

// The names of the registered services still at their neutral default, in the order they
// registered, separated by ", "; empty when every one is installed.
std::string servicesMissing();
