// Installs, before a test program's first test, the tables through which the simulation (vehicle
// physics, soldier, vehicles, weapons, effects, animated models) reaches the persona, the
// interface, the lessons and the input map,
// as the program's start-up does: the tests of code that calls up through them see the real
// modules answer. Include it from one source file of the test program.
#pragma once

#include <gtest/gtest.h>

#include "app/startup.h"

namespace qx3test {

class SimulationUplinks : public testing::Environment {
 public:
  void SetUp() override { startupInstallSimulationUplinks(); }
};

inline testing::Environment* const kSimulationUplinks = testing::AddGlobalTestEnvironment(new SimulationUplinks);

}  // namespace qx3test
