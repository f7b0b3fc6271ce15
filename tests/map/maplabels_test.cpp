// The map's label placement: a label keeps its place when it is free, moves below its point, then
// above it, when a label placed earlier in the frame stands there, and is left out when all three
// places are taken.
#include <gtest/gtest.h>

#include <vector>

#include "map/maplabels.h"

namespace {

TEST(MapLabels, ALabelTakesTheFirstFreePlaceOrIsLeftOut)
{
    // A town's label box from (0, 0) to (4, 1); the waypoint labels try 0, +2 (below), -2 (above).
    const MapLabelBox town{0, 0, 4, 1};
    const struct {
        const char* what;
        MapLabelBox label;
        std::vector<MapLabelBox> others;  // reserved besides the town
        bool placed;
        float dy;
    } cases[] = {
        {"clear of the town", {5, 0, 8, 1}, {}, true, 0},
        {"edge to edge is clear", {4, 0, 6, 1}, {}, true, 0},
        {"over the town: below it", {2, 0.5f, 6, 1.5f}, {}, true, 2},
        {"below taken: above it", {2, 0.5f, 6, 1.5f}, {{0, 2, 8, 4}}, true, -2},
        {"every place taken: left out", {2, 0.5f, 6, 1.5f}, {{0, 2, 8, 4}, {0, -2, 8, -0.5f}}, false, 0},
    };
    for (const auto& c : cases) {
        MapLabelPlacer placer;
        placer.Reserve(town);
        for (const MapLabelBox& o : c.others) placer.Reserve(o);
        float dy = 99;
        EXPECT_EQ(placer.Place(c.label, 2, -2, &dy), c.placed) << c.what;
        if (c.placed) {
            EXPECT_EQ(dy, c.dy) << c.what;
        }
    }
}

TEST(MapLabels, PlacedLabelsKeepLaterOnesAwayUntilTheFrameIsCleared)
{
    MapLabelPlacer placer;
    float dy = 0;
    ASSERT_TRUE(placer.Place({0, 0, 4, 1}, 2, -2, &dy));
    // The same box again moves below the first.
    ASSERT_TRUE(placer.Place({0, 0, 4, 1}, 2, -2, &dy));
    EXPECT_EQ(dy, 2);
    placer.Clear();
    ASSERT_TRUE(placer.Place({0, 0, 4, 1}, 2, -2, &dy));
    EXPECT_EQ(dy, 0);
}

}  // namespace
