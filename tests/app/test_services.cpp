// The start-up check of the services the modules reach up through: after the program's installs
// none is left at its neutral default, and one put back to its default (or a sink removed) is
// named until it is installed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "app/core/chatsink.h"
#include "app/core/lessonsink.h"
#include "app/core/services.h"
#include "app/core/shellservice.h"
#include "app/startup.h"
#include "client/nethandlers.h"
#include "map/hostservice.h"
#include "ml/ml.h"
#include "ob/sceneservice.h"
#include "rn/viewservice.h"
#include "sky/simulationservice.h"
#include "trn/worldservice.h"
#include "ui/playerservice.h"
#include "veh/crewservice.h"
#include "support/table_entries.h"
#include "veh/screensservice.h"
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

// Each entry of a table, left empty in turn: what the start-up check names, one item for the
// empty entry ("<service>: the entry <name>"). The table is put back after each.
template <class Table>
std::vector<std::string> namedWhenEmpty(const Table& installed, void (*install)(const Table*))
{
  std::vector<std::string> named;
  for (size_t slot = 0; slot < sizeof(Table) / sizeof(void (*)()); ++slot) {
    Table copy = installed;
    void (*empty)() = nullptr;
    std::memcpy(reinterpret_cast<char*>(&copy) + slot * sizeof empty, &empty, sizeof empty);
    install(&copy);
    named.push_back(servicesMissing());
    install(&installed);
  }
  return named;
}
// The same for one owner's part of the game's network handlers, left empty in place.
template <class Part>
std::vector<std::string> namedWhenEmpty(Part& part)
{
  std::vector<std::string> named;
  for (size_t slot = 0; slot < sizeof(Part) / sizeof(void (*)()); ++slot) {
    const Part filled = part;
    void (*empty)() = nullptr;
    std::memcpy(reinterpret_cast<char*>(&part) + slot * sizeof empty, &empty, sizeof empty);
    named.push_back(servicesMissing());
    part = filled;
  }
  return named;
}

// Every entry of every table the start-up check reads is filled after the program's installs, and
// an install that leaves one out is named by service and entry: each entry of each table has a name
// of its own, and the check names that one only.
TEST(Services, TheStartUpCheckNamesEveryEntryLeftEmpty)
{
  ASSERT_TRUE(startupCheckServices()) << servicesMissing();
  NET_HANDLERS_SERVICE& net = netHandlersService();
  const std::vector<std::vector<std::string>> tables = {
      namedWhenEmpty(crewService(), crewServiceInstall),
      namedWhenEmpty(vehPhysics(), vehSetPhysicsOps),
      namedWhenEmpty(screensService(), screensServiceInstall),
      namedWhenEmpty(playerService(), playerServiceInstall),
      namedWhenEmpty(sceneService(), sceneServiceInstall),
      namedWhenEmpty(rnViewService(), rnViewServiceInstall),
      namedWhenEmpty(skySimulationService(), skySimulationServiceInstall),
      namedWhenEmpty(shellService(), shellServiceInstall),
      namedWhenEmpty(mapHostService(), mapHostServiceInstall),
      namedWhenEmpty(worldService(), worldServiceInstall),
      namedWhenEmpty(net.vehicles), namedWhenEmpty(net.infantry), namedWhenEmpty(net.interface),
      namedWhenEmpty(net.lessons), namedWhenEmpty(net.map), namedWhenEmpty(net.terrain),
      namedWhenEmpty(net.loading), namedWhenEmpty(net.persona), namedWhenEmpty(net.world),
      namedWhenEmpty(net.effects), namedWhenEmpty(net.weapons),
  };
  size_t entries = 0;
  for (const std::vector<std::string>& table : tables) {
    std::set<std::string> names;
    for (const std::string& missing : table) {
      ++entries;
      const size_t entry = missing.find(": the entry ");
      ASSERT_NE(entry, std::string::npos) << missing;
      EXPECT_EQ(missing.find(','), std::string::npos) << "one item only: " << missing;
      const std::string name = missing.substr(entry + 12);
      EXPECT_EQ(name.find("entry "), std::string::npos) << "an entry without a name: " << missing;
      EXPECT_TRUE(names.insert(name).second) << "two entries of one name: " << missing;
      EXPECT_EQ(missing.find(table.front().substr(0, table.front().find(": the entry "))), 0u) << missing;
    }
  }
  EXPECT_EQ(entries, 176u);
  EXPECT_TRUE(startupCheckServices()) << servicesMissing();
}

// The fill of the vehicles' network handlers with its hits left out is named by part and entry.
TEST(Services, AVehiclesFillWithoutItsHitsIsNamed)
{
  ASSERT_TRUE(startupCheckServices()) << servicesMissing();
  netHandlersServiceReset();
  startupInstallClientHandlers();
  const auto hit = netHandlersService().vehicles.vehicleHit;
  netHandlersService().vehicles.vehicleHit = nullptr;
  EXPECT_FALSE(startupCheckServices());
  EXPECT_EQ(servicesMissing(),
            "the game's network handlers: the vehicles' part (vehRegisterClientHandlers): the entry vehicleHit");
  netHandlersService().vehicles.vehicleHit = hit;
  EXPECT_TRUE(startupCheckServices()) << servicesMissing();
}

}  // namespace
