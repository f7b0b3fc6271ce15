// Control actions of the player's vehicle: the range finder (a ray from the eye finds the ground,
// the range is rounded to 50 m and told eight seconds later; without a hit it says so at once) and
// the secondary-group key.
#include <gtest/gtest.h>

#include <cstring>

#include "ml_ground.h"
#include "ml/mlcontrols.h"
#include "ml/mlrecords.h"
#include "ui/chat.h"

namespace {

struct RangeFinder : ::testing::Test {
    void SetUp() override
    {
        mltest::groundHeight = 0;
        mltest::groundFactor = 1;
        mlSetGroundProbe(mltest::flatGround);
    }
    void TearDown() override { mlSetGroundProbe(nullptr); }
    mlVEHICLE v{};
};

}  // namespace

TEST_F(RangeFinder, RoundsToFiftyMetresAndTellsEightSecondsLater)
{
    struct {
        double height;   // of the eye, looking straight down
        int told;
    } cases[] = {{1230, 1250}, {1220, 1200}, {24, 0}, {26, 50}};
    for (const auto& c : cases) {
        const double eye[3] = {100, -40, c.height}, down[3] = {0, 0, -2};
        ASSERT_EQ(mlRangeFind(&v, eye, down, 5000), 0) << c.height;
        EXPECT_EQ(v.rangeFound, c.told) << c.height;
        EXPECT_EQ(mlShowDueRange(&v, 12999), 0) << "not yet";
        const size_t lines = uiChatLines().size();
        EXPECT_EQ(mlShowDueRange(&v, 13000), 1);
        EXPECT_EQ(uiChatLines().size(), lines + 1);
        EXPECT_EQ(mlShowDueRange(&v, 20000), 0) << "told once";
    }
}

TEST_F(RangeFinder, NothingInReachIsToldAtOnce)
{
    struct {
        double eye[3], direction[3];
    } cases[] = {
        {{0, 0, 10}, {0, 1, 0}},        // level over flat ground
        {{0, 0, 10}, {0, 0, 1}},        // up into the sky
        {{0, 0, 10001}, {0, 0, -1}},    // the ground beyond 10 km
        {{0, 0, 10}, {0, 0, 0}},        // no direction
    };
    for (const auto& c : cases) {
        v.rangeDue = 0;
        const size_t lines = uiChatLines().size();
        EXPECT_EQ(mlRangeFind(&v, c.eye, c.direction, 5000), 1);
        EXPECT_EQ(uiChatLines().size(), lines + 1) << "the no-range message";
        EXPECT_EQ(v.rangeDue, 0);
        EXPECT_EQ(mlShowDueRange(&v, 20000), 0);
    }
}

// The group key steps the crew position's secondary groups round, showing each group's message;
// a position without groups stays in its first.
TEST(SecondaryGroups, CycleRoundTheCrewPositionsGroups)
{
    mlVEHICLE v{};
    v.crewPosition = 1;
    v.positions[1].highestSecondaryGroup = 2;  // three groups
    std::strcpy(v.positions[1].groupMessages[0], "Bombs");
    std::strcpy(v.positions[1].groupMessages[2], "Rockets");
    EXPECT_EQ(mlCycleSecondaryGroup(&v), 0) << "no request";
    const int expected[] = {1, 2, 0, 1};
    for (int group : expected) {
        v.groupCycleRequest = 1;
        const size_t lines = uiChatLines().size();
        EXPECT_EQ(mlCycleSecondaryGroup(&v), 1);
        EXPECT_EQ(v.secondaryGroup, group);
        EXPECT_EQ(uiChatLines().size(), lines + (group == 1 ? 0 : 1)) << "group " << group << "'s message";
    }
    EXPECT_EQ(uiChatLines().back().text, L"Bombs");
    v.crewPosition = 0;
    v.groupCycleRequest = 1;
    mlCycleSecondaryGroup(&v);
    EXPECT_EQ(v.secondaryGroup, 0);
}
