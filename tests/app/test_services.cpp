// The start-up check of the services the modules reach up through: after the program's installs
// none is left at its neutral default, and one put back to its default (or a sink removed) is
// named until it is installed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/core/chatsink.h"
#include "app/core/lessonsink.h"
#include "app/core/services.h"
#include "app/core/shellservice.h"
#include "app/startup.h"
#include "ml/ml.h"
#include "rn/viewservice.h"
#include "sky/simulationservice.h"
#include "veh/crewservice.h"
#include "support/table_entries.h"
#include "veh/vehphys.h"

namespace {

TEST(Services, TheStartUpCheckNamesAServiceLeftAtItsDefault)
{
  ASSERT_TRUE(startupCheckServices()) << servicesMissing();
  const CREW_SERVICE* crew = &crewService();
  const SKY_SIMULATION_SERVICE* sky = &skySimulationService();
  const LESSONSINK lessons = lessonSetSink(nullptr);
  crewServiceInstall(nullptr);
  skySimulationServiceInstall(nullptr);
  vehSetPhysicsOps(nullptr);
  EXPECT_FALSE(startupCheckServices());
  const std::string missing = servicesMissing();
  for (const char* name : {"the player's crew service (CREW_SERVICE)", "the sky's simulation service (SKY_SIMULATION_SERVICE)",
                           "the lesson sink (lessonSetSink)", "the vehicle physics model (VEH_PHYSICS_OPS)"})
    EXPECT_NE(missing.find(name), std::string::npos) << name << " in " << missing;
  EXPECT_EQ(std::count(missing.begin(), missing.end(), ','), 3) << missing;
  crewServiceInstall(crew);
  vehSetPhysicsOps(mlPhysicsOps());
  skySimulationServiceInstall(sky);
  lessonSetSink(lessons);
  EXPECT_TRUE(startupCheckServices()) << servicesMissing();
}

// The services the shell fills itself have every entry: its own (the settings store, the surface
// size, the parser's pump) and the renderer's view service (the persona's eye, the terrain's
// ground height, the loading screen).
TEST(Services, TheShellFillsEveryEntryOfItsOwnServices)
{
  EXPECT_EQ(qx3test::emptyEntries(shellService()), std::vector<size_t>{});
  EXPECT_EQ(qx3test::emptyEntries(rnViewService()), std::vector<size_t>{});
}

}  // namespace
