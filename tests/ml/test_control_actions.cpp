// Control actions of the player's vehicle: what the range finder found (its distance rounded to
// 50 m and told eight seconds later; nothing found said at once) and the secondary-group key.
#include <gtest/gtest.h>

#include <cstring>

#include "ml/mlcontrols.h"
#include "ml/mlrecords.h"
#include "ui/chat.h"

TEST(RangeFinder, RoundsToFiftyMetresAndTellsEightSecondsLater)
{
    mlVEHICLE v{};
    struct {
        double metres;
        int told;
    } cases[] = {{1230, 1250}, {1220, 1200}, {24, 0}, {26, 50}, {9999, 10000}};
    for (const auto& c : cases) {
        const size_t before = uiChatLines().size();
        ASSERT_EQ(mlRangeFound(&v, c.metres, 5000), 0) << c.metres;
        EXPECT_EQ(uiChatLines().size(), before + 1) << "the range-found message";
        EXPECT_EQ(v.rangeFound, c.told) << c.metres;
        EXPECT_EQ(mlShowDueRange(&v, 12999), 0) << "not yet";
        const size_t lines = uiChatLines().size();
        EXPECT_EQ(mlShowDueRange(&v, 13000), 1);
        EXPECT_EQ(uiChatLines().size(), lines + 1);
        EXPECT_EQ(mlShowDueRange(&v, 20000), 0) << "told once";
    }
}

TEST(RangeFinder, NothingFoundIsSaidAtOnce)
{
    mlVEHICLE v{};
    const size_t lines = uiChatLines().size();
    EXPECT_EQ(mlRangeFound(&v, -1, 5000), 1);
    EXPECT_EQ(uiChatLines().size(), lines + 1) << "the no-range message";
    EXPECT_EQ(v.rangeDue, 0);
    EXPECT_EQ(mlShowDueRange(&v, 20000), 0);
    EXPECT_EQ(mlRangeFound(nullptr, 100, 5000), 1);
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
