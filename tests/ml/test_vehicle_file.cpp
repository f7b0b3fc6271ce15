// The vehicle file and the crew-position file, and the files they name.
#include <cstring>
#include <string>

#include "ml_fixture.h"
#include "pers/pers.h"

using mltest::kDir;
using mltest::Model;

namespace {

// These tests write small text files, read them into the fixture's one vehicle record and compare
// its fields with what the text should give. The vehicle file comes first and may name component,
// engine, airfoil and position files, which are read along with it; position files are also read
// directly. The vehicle keeps its contents between reads, so a test that reads twice sees what the
// second read does to the first one's data.
struct VehicleFile : Model {
    // Rewrites plane.veh on every call, while the other files a test has written stay in place.
    // The result is the reader's own: 0 when the vehicle file was read, 1 when it could not be.
    int read(const std::string& text, int type = 0)
    {
        file("plane.veh", text);
        return mlReadVehicleFile(vehicle, "plane.veh", kDir, type);
    }
};

}  // namespace

TEST_F(VehicleFile, ReadsKeysInAnyCase)
{
    // The last lines are malformed on purpose: a number with a trailing letter, a word for a
    // number, an unknown key and a key without a value. None of them makes the read fail.
    ASSERT_EQ(read("# comment\n"
                   "vehicletype air\n"
                   "VehicleName Plane\n"
                   "aileronmaxspeed 360\n"
                   "elevatorcompressspeed 0.8\n"
                   "hatchdeployspeed 2\n"
                   "numberofflappositions 3\n"
                   "stallsound stall.wav\n"
                   "canopyjamsound " + std::string(100, 'j') + "\n"
                   "TakeOffElevatorTrim 0.75\n"
                   "physicsversion 3\n"
                   "physicsversion 2\n"  // the last value counts
                   "sledgehammerstabilizer 1x\n"
                   "throttleresponsetime abc\n"
                   "nosuchkey 5\n"
                   "rudderresponsetime\n"),
              0);
    EXPECT_STREQ(vehicle->vehicleName, "Plane");
    // Speeds are converted on reading: 360 / 3.6 = 100, as from km/h to m/s.
    EXPECT_DOUBLE_EQ(vehicle->aileron.maxSpeed, 100);
    EXPECT_DOUBLE_EQ(vehicle->elevator.compressSpeed, 0.8);
    EXPECT_DOUBLE_EQ(vehicle->hatchRate, 2);
    EXPECT_EQ(vehicle->flapPositions, 3);
    EXPECT_STREQ(vehicle->sounds[ML_SND_STALL], "stall.wav");
    // The 100 characters are cut to 63 rather than running past the field.
    EXPECT_EQ(std::strlen(vehicle->sounds[ML_SND_CANOPYJAM]), 63u);
    EXPECT_DOUBLE_EQ(vehicle->takeOffTrim, 0.75);
    EXPECT_EQ(vehicle->physicsVersion, 2);
    EXPECT_EQ(vehicle->sledgehammerStabilizer, 1);
    // Text that does not start with a number reads as 0, whereas "1x" above keeps its leading 1.
    EXPECT_DOUBLE_EQ(vehicle->throttleResponseTime, 0);
    EXPECT_EQ(vehicle->components, nullptr);  // no component file named
}

TEST_F(VehicleFile, ReadsTheNamedFilesAndNumbersMounts)
{
    file("plane.eng", "[merlin]\nbasehprpm 3000\n");
    file("plane.air", "[naca]\n");
    // The types are only the beginnings of the section names: "merl" has to find [merlin] and "na"
    // has to find [naca].
    file("plane.cmp",
         "[engine1]\ntype engine\nsubtype engine\nenginetype merl\n"
         "[gun1]\ntype weaponmount\n[gun2]\ntype weaponmount\nactivateiffail 1\n[gun3]\ntype weaponmount\n"
         "[wing]\ntype airfoil\nairfoiltype na\n");
    file("plane.pos", "position 1\ncanopysound open.wav\n");
    // The component file is named before the engine and airfoil files, yet its parts must still
    // end up linked to their definitions.
    ASSERT_EQ(read("componentfile plane.cmp\nenginefile plane.eng\nairfoilfile plane.air\npositionfile plane.pos\n"),
              0);
    ASSERT_NE(vehicle->components, nullptr);
    ASSERT_EQ(vehicle->components->count, 5u);
    const mlCOMPONENT* c = vehicle->components->components;
    auto* engine = static_cast<mlENGINEPART*>(c[0].typeRecord);
    EXPECT_EQ(engine->kind, ML_PART_ENGINE);
    // The part points into the vehicle's own definition list and holds no copy, so that list must
    // outlive the components.
    EXPECT_EQ(engine->engineDef, &vehicle->engineDefs->defs[0]);
    EXPECT_DOUBLE_EQ(engine->oilPressure, 1.0);
    EXPECT_EQ(static_cast<mlAIRFOIL_COMPONENT*>(c[4].typeRecord)->definition, &vehicle->airfoilDefs->defs[0]);
    EXPECT_EQ(static_cast<mlWeaponMount*>(c[1].typeRecord)->mountNumber, 0);
    EXPECT_EQ(static_cast<mlWeaponMount*>(c[3].typeRecord)->mountNumber, 1);  // the inactive one is skipped
    // The counter holds the next free number: gun1 took 0, gun3 took 1.
    EXPECT_EQ(vehicle->mountCounter, 2);
    EXPECT_STREQ(vehicle->positions[0].canopySound, "open.wav");
}

TEST_F(VehicleFile, WithoutPositionFileNoPositionsAreRead)
{
    file("plane.pos", "position 1\nalwaysexposed 1\n");
    ASSERT_EQ(read("positionfile plane.pos\n"), 0);
    EXPECT_EQ(vehicle->positions[0].alwaysExposed, 1);
    // Release comes before init, because init resets the list pointers. The position file still
    // exists for the second read, so the 0 below shows that it is read only when named.
    mlReleaseVehicle(vehicle);
    mlInitVehicle(vehicle);
    ASSERT_EQ(read("vehiclename Other\n"), 0);
    EXPECT_EQ(vehicle->positions[0].alwaysExposed, 0);
}

TEST_F(VehicleFile, MissingFileReadsNothing)
{
    EXPECT_EQ(mlReadVehicleFile(vehicle, "missing.veh", kDir, 0), 1);
    EXPECT_EQ(mlReadVehicleFile(vehicle, "plane.veh", "vehicles\\nowhere", 0), 1);
    file("plane.veh", "componentfile missing.cmp\nenginefile missing.eng\n");
    EXPECT_EQ(mlReadVehicleFile(vehicle, "plane.veh", kDir, 0), 0);  // missing named files are skipped
    EXPECT_EQ(vehicle->components, nullptr);
    EXPECT_EQ(vehicle->engineDefs, nullptr);
}

TEST_F(VehicleFile, InitAndClearLeaveAFreshRecord)
{
    file("plane.cmp", "[a]\nmass 1\n");
    ASSERT_EQ(read("componentfile plane.cmp\n"), 0);
    // Spoils an off-diagonal element, so the identity check below proves that init rewrites the
    // matrix.
    vehicle->bodyMatrix[1] = 5;
    mlInitVehicle(vehicle);
    EXPECT_EQ(vehicle->components, nullptr);
    // In a 4 x 4 matrix the indices divisible by 5 (0, 5, 10, 15) are the diagonal.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(vehicle->bodyMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(vehicle->inverseBodyMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(mlShutdown(), 0);
    EXPECT_EQ(mlReleaseVehicle(nullptr), 0);
}

TEST_F(VehicleFile, PositionFileRules)
{
    file("crew.pos",
         "canopysound early.wav\n"  // before any position: ignored
         "position 1\n"
         "hatchopensoundvolume 0.25\n"
         "numberofsecondarygroups 3\n"
         "groupmsg 1 Bombs and rockets\n"
         "groupmsg 4 ignored\n"
         "groupmsg 4294967297 ignored\n"  // beyond the int range, not group 1
         "CanopySound wrongcase.wav\n"
         "bombbaydoor 2\n"
         "x\n"
         "position 17\n"
         "alwaysexposed 1\n"  // no valid position: ignored
         "position 16\n"
         "hatchsound " + std::string(50, 'h') + "\n"
         "groupmsg 3 " + std::string(80, 'g') + "\n");
    ASSERT_EQ(mlReadPositionFile(vehicle, "crew.pos", kDir), 0);
    const mlCREW_POSITION& p = vehicle->positions[0];
    // Position file keys are case-sensitive, unlike those of the vehicle file, so "CanopySound"
    // sets nothing.
    EXPECT_STREQ(p.canopySound, "");
    // The volume is stored as its complement: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(p.hatchOpenVolume, 0.75f);
    // Stored as the highest zero-based index, so 3 groups give 2.
    EXPECT_EQ(p.highestSecondaryGroup, 2);
    EXPECT_STREQ(p.groupMessages[0], "Bombs and rockets");
    EXPECT_STREQ(p.groupMessages[3], "");
    EXPECT_EQ(p.bombBayDoorControl, 1);
    EXPECT_EQ(p.bombBayDoorValue, 2);
    // An invalid number deselects the current position: had position 1 stayed selected after
    // "position 17", the flag would have landed there.
    for (const auto& pos : vehicle->positions)
        EXPECT_EQ(pos.alwaysExposed, 0);
    EXPECT_EQ(std::strlen(vehicle->positions[15].hatchSound), 31u);
    EXPECT_EQ(std::strlen(vehicle->positions[15].groupMessages[2]), 31u);

    EXPECT_EQ(mlReadPositionFile(vehicle, "missing.pos", kDir), 1);
    EXPECT_EQ(mlReadPositionFile(nullptr, "crew.pos", kDir), 1);
    EXPECT_EQ(mlReadPositionFile(vehicle, nullptr, kDir), 1);
}

// Numbers at and beyond the ends of the int range read as no position and as no group count,
// without overflowing on the way.
TEST_F(VehicleFile, PositionFileNumbersAtTheEndsOfTheRange)
{
    const struct {
        const char* text;
        int position;  // the record the count lands in, -1 for none
        // The count less one, held between -1 and 3: a count of 4 gives 3, and so does 2147483647,
        // while the negative counts give -1.
        int highest;
    } cases[] = {
        {"position -2147483648\nnumberofsecondarygroups 2\n", -1, 0},
        {"position 99999999999\nnumberofsecondarygroups 2\n", -1, 0},
        {"position 2\nnumberofsecondarygroups -2147483648\n", 1, -1},
        {"position 2\nnumberofsecondarygroups 2147483647\n", 1, 3},
        {"position 2\nnumberofsecondarygroups -99999999999\n", 1, -1},
        {"position 2\nnumberofsecondarygroups 4\n", 1, 3},
    };
    for (const auto& c : cases) {
        // The cases share one vehicle, so a count left by the previous case would otherwise be
        // taken for this one's.
        for (auto& pos : vehicle->positions)
            pos.highestSecondaryGroup = 0;
        file("edge.pos", c.text);
        ASSERT_EQ(mlReadPositionFile(vehicle, "edge.pos", kDir), 0) << c.text;
        // All sixteen records are checked, so a count that lands in the wrong position fails too.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(vehicle->positions[i].highestSecondaryGroup, i == c.position ? c.highest : 0) << c.text;
    }
}

TEST_F(VehicleFile, SeaVehiclesSwayTheSight)
{
    struct {
        int type;
        float sway;
    } cases[] = {{0, 0.0f}, {1, 0.125f}, {99, 0.0f}};  // plane, boat, no such type
    for (const auto& c : cases) {
        // Starts from a value no case expects, so the 0 for a plane must come from the read
        // itself.
        persSetSightSway(0.5f);
        ASSERT_EQ(read("vehiclename x\n", c.type), 0);
        EXPECT_FLOAT_EQ(persGetRangeKnob(), c.sway) << c.type;
    }
}

TEST_F(VehicleFile, ReadingAgainReplacesTheLists)
{
    file("a.cmp", "[a]\nmass 1\n[b]\nmass 2\n");
    file("b.cmp", "[c]\nmass 3\n");
    ASSERT_EQ(read("componentfile a.cmp\n"), 0);
    ASSERT_EQ(vehicle->components->count, 2u);
    ASSERT_EQ(read("componentfile b.cmp\n"), 0);  // the first list is released (no leak)
    // One and not three: the second list replaces the first instead of being appended to it.
    ASSERT_EQ(vehicle->components->count, 1u);
    EXPECT_STREQ(vehicle->components->components[0].name, "c");
}
