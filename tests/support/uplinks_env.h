// Included by one source of a test program whose tests drive a lower module into the modules above
// it (the simulation's calls up to the persona, the interface, the lessons and the input map; the
// network client's handlers; the world objects' and the terrain's hooks; the sky's tables): before
// the first test, every table is filled as the program's start-up fills it.
#pragma once

#include <gtest/gtest.h>

#include "app/core/services.h"
#include "app/startup.h"
#include "ml/ml.h"
#include "veh/vehphys.h"
#include "app/sysmain.h"

namespace qx3test {

class UplinksEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    startupInstallSimulationUplinks();
    vehSetPhysicsOps(mlPhysicsOps());  // as gameloopInit does
    startupInstallClientHandlers();
    sysmainInstallViewer();
    startupInstallWorldHooks();
    startupInstallSkyUplinks();
    startupInstallInterfaceUplinks();
    startupInstallShellService();
    // The same check as at the end of the program's start-up: no service left at its default.
    EXPECT_TRUE(startupCheckServices()) << servicesMissing();
  }
};

inline ::testing::Environment* const kUplinksEnvironment = ::testing::AddGlobalTestEnvironment(new UplinksEnvironment);

}  // namespace qx3test
