// Included by one source of a test program whose tests drive a lower module into the modules
// above it (the network client's handlers, the terrain's world hooks): before the first test,
// every table is filled as the start-up fills it.
#pragma once

#include <gtest/gtest.h>

#include "app/startup.h"

namespace {

class UplinksEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    startupInstallClientHandlers();
    startupInstallWorldHooks();
  }
};

[[maybe_unused]] ::testing::Environment* const kUplinksEnvironment =
    ::testing::AddGlobalTestEnvironment(new UplinksEnvironment);

}  // namespace
