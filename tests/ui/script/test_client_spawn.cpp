// The spawn's fall-back: the terrain's spawn-building names read from
// "terrain/xml/spawn.xml", and the spawn point the game object's spawn takes when a strategic
// object has no spawn building of the vehicle's class.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/GameClient.h"
#include "client/classdata.h"
#include "rn/rn.h"
#include "support/data_dir.h"
#include "test_client_town.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "ui/js_game.h"
#include "ui/chat.h"
#include "ui/ui.h"

namespace {

const char kSpawnFile[] = "terrain/xml/spawn.xml";

// Reads a spawn file of that text from a fresh data folder; the number of names read.
int readSpawnFile(const std::string& text) {
    qx3test::DataDir dir;
    dir.write(kSpawnFile, text);
    return trncdReadSpawnNames(kSpawnFile);
}

}  // namespace

TEST(SpawnBuildings, NamesOfTheSpawnFile) {
    const std::string longName(33, 'x');
    ASSERT_EQ(readSpawnFile("<?xml version=\"1.0\"?>\n"
                            "<SPAWNER>\n"
                            "  <building name=\"spawn_hangar\"><dof name=\"in_1\"><class>tank</class></dof></building>\n"
                            "  <building name=\"barracks_b\"/>\n"
                            "  <building/>\n"
                            "  <Building name=\"capital\"/>\n"
                            "  <building name=\"" + longName + "\"/>\n"
                            "  <depot><building name=\"nested\"/></depot>\n"
                            "</SPAWNER>\n"),
              2);
    const struct {
        const char* name;
        int expected;
    } cases[] = {{"spawn_hangar", 1}, {"barracks_b", 1}, {"SPAWN_HANGAR", 0}, {"in_1", 0}, {"capital", 0},
                 {"nested", 0},       {"", 0},           {nullptr, 0}};
    for (const auto& c : cases) EXPECT_EQ(trncdIsFlagObjectName(c.name), c.expected) << (c.name ? c.name : "null");
    trncdForgetSpawnNames();
    EXPECT_EQ(trncdIsFlagObjectName("spawn_hangar"), 0);
}

TEST(SpawnBuildings, HostileFilesGiveNoNames) {
    const std::string cases[] = {
        "",                                                        // empty
        "<OTHER><building name=\"a\"/></OTHER>",                   // another root
        "<SPAWNER><building name=",                                // cut before the name
        std::string("\x00\xff\xfe<SPAWNER>", 11),                  // binary
        "<!DOCTYPE SPAWNER SYSTEM \"http://example.invalid/x.dtd\"><SPAWNER/>",  // outside DTD: not fetched
    };
    readSpawnFile("<SPAWNER><building name=\"a\"/></SPAWNER>");
    for (const std::string& text : cases) {
        EXPECT_EQ(readSpawnFile(text), 0) << text;
        EXPECT_EQ(trncdIsFlagObjectName("a"), 0) << "a new file replaces the names of the last";
    }
    // Recovery keeps what a file cut after a name still says.
    EXPECT_EQ(readSpawnFile("<SPAWNER><building name=\"a"), 1);
    // A missing file leaves the set empty.
    EXPECT_EQ(trncdReadSpawnNames("terrain/xml/none.xml"), 0);
    EXPECT_EQ(trncdReadSpawnNames(nullptr), 0);
}

TEST(SpawnBuildings, SpawnFallsBackToATerrainSpawnBuilding) {
    // A town with three buildings; none is a spawn building of a vehicle class.
    StratDB::StratObject* town =
        clienttest::loadTown(1, {{1, "warehouse_a"}, {3, "spawn_hangar"}, {1, "barracks_b"}});
    ASSERT_NE(town, nullptr);
    readSpawnFile("<SPAWNER><building name=\"barracks_b\"/><building name=\"spawn_hangar\"/></SPAWNER>");

    const int wasOnline = rnOnline;
    const struct {
        int online, vehicleClass;
        const char* building;  // null: none
    } cases[] = {{0, 4, "spawn_hangar"}, {0, 2, "spawn_hangar"}, {0, 3, "spawn_hangar"},
                 {1, 4, "spawn_hangar"}, {1, 1, "spawn_hangar"}};  // class 1 takes any spawn building
    for (const auto& c : cases) {
        rnOnline = c.online;
        const StratDB::StratObject* spawn = uiFindSpawnPoint(town, c.vehicleClass);
        if (!c.building) {
            EXPECT_EQ(spawn, nullptr) << c.online << "/" << c.vehicleClass;
        } else {
            ASSERT_NE(spawn, nullptr) << c.online << "/" << c.vehicleClass;
            EXPECT_STREQ(spawn->Filename(), c.building);
            EXPECT_EQ(spawn->stratClass, CLASS_BUILDING);
        }
    }
    // Without spawn buildings in the terrain the offline spawn finds none either.
    rnOnline = 0;
    trncdForgetSpawnNames();
    EXPECT_EQ(uiFindSpawnPoint(town, 4), nullptr);
    EXPECT_EQ(uiFindSpawnPoint(nullptr, 4), nullptr);
    rnOnline = wasOnline;
    clienttest::unloadTown();
}

TEST(SpawnBuildings, SpawnAtATownTakesItsFacilitiesSpawnBuildings) {
    // The demo's towns: the spawn buildings hang under the town's army base, not the town.
    qx3test::SdmCell cell;
    qx3test::SdmCP cp;
    cp.id = 1;
    cp.name = cp.filename = "town";
    cell.cps.push_back(cp);
    qx3test::SdmFacility base;
    base.id = 10;
    base.type = 9;
    base.parent = {0, 0, 1, 1, 3};
    base.name = base.filename = "armybase";
    cell.facilities.push_back(base);
    const std::pair<int, const char*> buildings[] = {{1, "barracks_a"}, {3, "spawn_hangar"}, {3, "gvpark"}};
    uint16_t id = 20;
    for (const auto& [type, file] : buildings) {
        qx3test::SdmBuilding b;
        b.id = id++;
        b.type = uint8_t(type);
        b.parentId = 10, b.parentClass = CLASS_FACILITY, b.parentType = 9;
        b.name = b.filename = file;
        cell.buildings.push_back(b);
    }
    StratDB::StratObject* town = clienttest::loadTownCell(cell);
    ASSERT_NE(town, nullptr);
    readSpawnFile("<SPAWNER><building name=\"spawn_hangar\"/></SPAWNER>");

    const int wasOnline = rnOnline;
    const struct {
        int online, vehicleClass;
        const char* building;  // null: none
    } cases[] = {{0, 4, "gvpark"}, {0, 2, "spawn_hangar"},
                 // Online the request to the game host names the same buildings.
                 {1, 4, "gvpark"}, {1, 2, "spawn_hangar"}};
    for (const auto& c : cases) {
        rnOnline = c.online;
        const StratDB::StratObject* spawn = uiFindSpawnPoint(town, c.vehicleClass);
        if (!c.building) {
            EXPECT_EQ(spawn, nullptr) << c.online << "/" << c.vehicleClass;
        } else {
            ASSERT_NE(spawn, nullptr) << c.online << "/" << c.vehicleClass;
            EXPECT_STREQ(spawn->Filename(), c.building);
        }
    }
    rnOnline = wasOnline;
    trncdForgetSpawnNames();
    clienttest::unloadTown();
}

TEST(StrategicNews, TheMissionsTownHearsOfItsBuildings) {
    // A town with an army base and a depot under it; the other town has nothing to do with it.
    qx3test::SdmCell cell;
    for (uint16_t id : {1, 2}) {
        qx3test::SdmCP cp;
        cp.id = id;
        cp.name = cp.filename = id == 1 ? "Berg" : "Tal";
        cell.cps.push_back(cp);
    }
    qx3test::SdmFacility base;
    base.id = 10;
    base.type = 9;
    base.parent = {0, 0, 1, 1, 3};
    base.name = base.filename = "Berg Army Base";
    cell.facilities.push_back(base);
    qx3test::SdmBuilding depot;
    depot.id = 20;
    depot.type = 1;
    depot.parentId = 10, depot.parentClass = CLASS_FACILITY, depot.parentType = 9;
    depot.name = depot.filename = "Berg Depot";
    cell.buildings.push_back(depot);
    qx3test::stratFixtureInstall({{{0, 0}, qx3test::sdmCellBytes(cell)}});
    StratDB::EnsureSupercell(0, 0);
    std::vector<StratDB::StratObject*> cps;
    StratDB::GetAllCPs(cps);
    ASSERT_EQ(cps.size(), 2u);
    const StratDB::StratObject* building = nullptr;
    for (const StratDB::StratObject* f : StratDB::GetLinked(cps[0]))
        for (const StratDB::StratObject* b : StratDB::GetLinked(f)) building = b;
    ASSERT_NE(building, nullptr);

    qx3::Client::classdata* data = GameClient::Instance()->GetClassData();
    const MissionDetail saved = data->currentMission;
    const sdm_lookup_id berg = cps[0]->fullId, tal = cps[1]->fullId, nothing{};
    const struct {
        uint32_t missionId, status;
        sdm_lookup_id target, origin;
        bool concerned;
    } cases[] = {
        {7, 0, berg, nothing, true},  {7, 1, nothing, berg, true}, {7, 2, berg, berg, false},
        {0, 0, berg, berg, false},    {7, 0, tal, tal, false},
    };
    for (const auto& c : cases) {
        data->currentMission = MissionDetail{};
        data->currentMission.id = c.missionId;
        data->currentMission.status = c.status;
        data->currentMission.target = c.target;
        data->currentMission.origin = c.origin;
        EXPECT_EQ(uiChatMissionConcerns(building->fullId), c.concerned) << c.missionId << "/" << c.status;
    }
    data->currentMission = saved;
    clienttest::unloadTown();
}
