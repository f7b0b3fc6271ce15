// The program started offline over the demo data loads every demo table and data file at the
// world's start-up without a complaint from its reader, and quits cleanly: the vehicle types, the
// weapon tables, ammunition and weapon types, the infantry data with its weapon files and visible
// loadouts, the rank list, the automatic-gun file, the brigade decals, the ground surfaces and the
// sight textures; and the vehicle model's physics operations are installed. One start serves all
// of them.
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"

using namespace qx3prog;

namespace {

TEST_F(Program, OfflineStartLoadsTheDemoData) {
    QX3_NEEDS_X();
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480"}, env));
    const std::string window = startOffline(child);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    // The infantry data loads last, after the loading screen has gone.
    ASSERT_TRUE(child.waitFor("visible loadouts", 600)) << child.text;
    for (const char* line : {
             "[vehmainInit] 12 vehicle types",
             "[weapon tables] 14 weapons, 7 spawn lists",
             "[weapLoadAmmoTypes] 12 ammunition types",
             "[weapLoadWeapons] 10 weapon types",
             "[fpFPSLoadData] vehicles\\ground\\groundman\\fpsData.txt: ",
             "11 weapon files named",
             "visloadouts.xml: read, 4 visible loadouts",
             "[persLoadSettings] 5 rank levels loaded",
             "[gameloopInit] vehicle physics: the vehicle model",
             "ground surfaces",
             "[autogunInit] vehicles\\autogun.txt: 2 gun entries",
             "[decals] 3 brigades with unit markings, 3 personal textures",
             "[persSightInit] gun sight textures loaded",
         })
        EXPECT_NE(child.text.find(line), std::string::npos) << line << "\n" << child.text;
    for (const char* complaint : {"[vehLoadTypes]", "[vehExpandTypes]", "[weapLoadWeaponLists]", "is missing",
                                  "skipped", "did not load", "fpsData.txt cannot be read", "[fpFPSLoadWeaponFile]",
                                  "[fpFPSSetWeaponType]", "[persRankLoad]", "[vehdecalInit]", "[XMLLoader]",
                                  "no ground-surface table", "none installed", "[weapAmmoInit]", "[physicsInit]",
                                  "[persSightInit] scope texture", "layout: ",
                                  // Every model, face and patch the soldier tables name is shipped.
                                  "failed to load model", "ERROR finding", "ERROR too many faces", "does not load",
                                  // Every texture asked for at start-up is shipped.
                                  "cannot find texture file"})
        EXPECT_EQ(child.text.find(complaint), std::string::npos) << complaint << "\n" << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
