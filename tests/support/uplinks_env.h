// Installs, before a test program's first test, the tables through which the vehicles, weapons,
// effects and animated models reach the persona, the interface, the lessons and the input map,
// as the program's start-up does: the tests of code that calls up through them see the real
// modules answer. Include it from one source file of the test program.
#pragma once

#include <gtest/gtest.h>

#include "app/startup.h"

namespace qx3test {

class VehWeapFxGr2Uplinks : public testing::Environment {
 public:
  void SetUp() override { startupInstallVehWeapFxGr2Uplinks(); }
};

inline testing::Environment* const kVehWeapFxGr2Uplinks = testing::AddGlobalTestEnvironment(new VehWeapFxGr2Uplinks);

}  // namespace qx3test
