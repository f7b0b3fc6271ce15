// Response tables at their edges, refused curves, and the mouse acceleration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "app/core/input.h"
#include "fakes.h"

using namespace imaptest;

namespace {

// Arguments go in the order dead zone, bend x, bend y, saturation. An empty vector means the curve
// was refused; otherwise entry i is the output for an input of i thousandths.
std::vector<int> tableOf(float d, float bx, float by, float s)
{
    float v[4] = {d, bx, by, s};
    int32_t t[1001];
    if (!imapBuildResponseTable(v, t))
        return {};
    return std::vector<int>(t, t + 1001);
}

TEST(ResponseTable, NeutralCurveIsCloseToIdentity)
{
    std::vector<int> t = tableOf(0, 0.5f, 0.5f, 1);
    ASSERT_EQ(1001u, t.size());
    EXPECT_EQ(0, t[0]);
    EXPECT_EQ(1000, t[1000]);
    for (int i = 0; i <= 1000; ++i)
        EXPECT_NEAR(i, t[i], 1) << i;
}

TEST(ResponseTable, DeadZoneAndSaturation)
{
    // The dead zone covers inputs 0 to 99 and saturation 901 to 1000. Entries 100 and 900, right
    // on the edges, are left unchecked here.
    std::vector<int> t = tableOf(0.1f, 0.5f, 0.5f, 0.9f);
    ASSERT_EQ(1001u, t.size());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(0, t[i]) << i;
    for (int i = 901; i <= 1000; ++i)
        EXPECT_EQ(1000, t[i]) << i;
}

TEST(ResponseTable, NoSpikeAtTheEdgesAndNeverFalling)
{
    // Edges that truncate just inside the curve: the inputs at them map to the curve's ends.
    const float cases[][4] = {{0.1005f, 0.5f, 0.5f, 0.8995f}, {0.2f, 0.1f, 0.9f, 0.7f},
                              {0.0f, 0.0f, 1.0f, 1.0f}, {0.3f, 0.95f, 0.05f, 0.35f}};
    for (const auto& c : cases) {
        std::vector<int> t = tableOf(c[0], c[1], c[2], c[3]);
        ASSERT_EQ(1001u, t.size());
        // For 0.1005 the index is int(100.5) = 100, just outside the curve, and for 0.8995 it is
        // 899, just short of saturation. A solver that misses its root there would show as a
        // spike, hence the narrow margin of 5.
        EXPECT_LE(t[int(c[0] * 1000)], 5) << c[0];
        EXPECT_GE(t[int(c[3] * 1000)], 995) << c[3];
        for (int i = 1; i <= 1000; ++i)
            ASSERT_GE(t[i], t[i - 1]) << i << " for " << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
    }
}

// FNV-1a over a table's entries.
uint64_t tableHash(const std::vector<int>& t)
{
    uint64_t h = 1469598103934665603ull;
    for (int v : t)
        for (int b = 0; b < 4; ++b) {
            // Shifting takes the low byte first whatever the machine's byte order, so the stored
            // hashes hold everywhere.
            h ^= (uint32_t(v) >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    return h;
}

// The tables as the plain 48-step bisection solved them, entry for entry: curves wide and narrow,
// bent at an end (flat there) or clamped from past it, and a grid of every mix of ends and bends.
TEST(ResponseTable, SolvedAsTheFullBisectionSolvesThem)
{
    // Hashes pin every one of the 1001 entries, so a faster solver must round exactly as the
    // bisection did; being close is not enough.
    const struct {
        float v[4];
        uint64_t hash;
    } cases[] = {
        {{0.0f, 0.5f, 0.5f, 1.0f}, 0x0865d662d538dfd6ull},
        {{0.1f, 0.5f, 0.5f, 0.9f}, 0xf09fb6581c4b3b43ull},
        {{0.1005f, 0.5f, 0.5f, 0.8995f}, 0x680a8644e9836f15ull},
        {{0.2f, 0.1f, 0.9f, 0.7f}, 0x79c8c5c715edcb56ull},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0xb0cbfac4e78064a2ull},
        {{0.3f, 0.95f, 0.05f, 0.35f}, 0x39b9c88f15cbb880ull},
        {{0.5f, 0.5f, 0.5f, 0.5015f}, 0x3dc81c4a3099e4dbull},
        {{0.25f, 0.25f, 0.75f, 0.26f}, 0x7eb8fcbeeb025e96ull},
        {{1e-7f, 0.9999f, 0.2f, 1.0f}, 0x84980ca6137a1a86ull},
        {{0.4f, 0.6f, 0.0f, 0.6f}, 0x5568ed919ba2863full},
        {{0.0f, 1e-6f, 0.5f, 0.002f}, 0x4271e048fd81a59eull},
        {{0.7f, 0.7001f, 1.0f, 0.7004f}, 0x2f827a828bc94ab3ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hash, tableHash(tableOf(c.v[0], c.v[1], c.v[2], c.v[3])))
            << c.v[0] << "," << c.v[1] << "," << c.v[2] << "," << c.v[3];

    const float values[] = {0.0f, 1e-6f, 0.001f, 0.0015f, 0.1f, 0.3333f, 0.5f, 0.75f, 0.9995f, 1.0f};
    uint64_t grid = 0;
    int solved = 0;
    for (float d : values)
        for (float bx : values)
            for (float s : values)
                for (float by : {0.0f, 0.8f}) {
                    const std::vector<int> t = tableOf(d, bx, by, s);
                    solved += !t.empty();
                    // Multiplying by 31 makes the order of the curves count, and overflow simply
                    // wraps in unsigned arithmetic. A refused curve adds the hash of an empty
                    // table, so it still takes its place in the sum.
                    grid = grid * 31 + tableHash(t);
                }
    // A curve is solved only when its saturation lies above its dead zone. Ten values give 45 such
    // pairs, times 10 values of bx and 2 of by, which makes 900 of the 2000 combinations.
    EXPECT_EQ(900, solved);
    EXPECT_EQ(0x10577e5a3785d117ull, grid);
}

TEST(ResponseTable, UnusableCurvesAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(tableOf(0.5f, 0.5f, 0.5f, 0.5f).empty());  // saturation equal to the dead zone
    EXPECT_TRUE(tableOf(0.6f, 0.5f, 0.5f, 0.4f).empty());
    // NaN and infinity are refused outright, unlike large finite values, which are clamped as
    // shown below.
    EXPECT_TRUE(tableOf(nan, 0.5f, 0.5f, 1).empty());
    EXPECT_TRUE(tableOf(0, 0.5f, inf, 1).empty());
    // Values past the ends are clamped into 0..1.
    std::vector<int> t = tableOf(-5, 0.5f, 0.5f, 1e30f);
    ASSERT_EQ(1001u, t.size());
    EXPECT_EQ(1000, t[1000]);

    const float huge[4] = {1e30f, 0.5f, 0.5f, 1e31f};
    EXPECT_EQ(-1, imapSetCalibration(0x81000000u, 2, 4, huge));  // both clamp to 1: no curve
    const float bad[4] = {0, nan, 0.5f, 1};
    EXPECT_EQ(-1, imapSetCalibration(0x81000000u, 2, 4, bad));
    // Neither refused call may leave a table behind for the axis.
    EXPECT_EQ(nullptr, imapGetResponseTable(0x81000000u));
    imapClearCalibrations();
}

using Calibrated = EngineTest;

// Shared by the whole test program and not reset by the fixture, so a test sets it before feeding
// events.
uint32_t fakeNow = 0;
uint32_t fakeClock() { return fakeNow; }

TEST_F(Calibrated, NegativeDeflectionUsesTheMirroredTable)
{
    const float curve[4] = {0.1f, 0.7f, 0.2f, 0.9f};
    ASSERT_EQ(0, imapSetCalibration(kJoy1X, 2, 4, curve));
    imapKeymapAdd(map, kPitch, 0, imapBindingAxis(kJoy1X, 0));
    imapSetKeymap(map, 0);
    const int32_t* table = imapGetResponseTable(kJoy1X);
    ASSERT_NE(nullptr, table);
    INPUT_EVENT e{kJoy1X, -500, 0};
    imapProcessEvents(&e, 1);
    // The table covers only 0 to 1000, so a negative input looks up its magnitude and negates the
    // result: -500 gives -table[500]. The later 950 lies past the saturation at 0.9 and reads as
    // full deflection.
    EXPECT_EQ(-table[500], imapFunctionValue(kPitch));
    e.value = 950;
    imapProcessEvents(&e, 1);
    EXPECT_EQ(1000, imapFunctionValue(kPitch));
}

TEST_F(Calibrated, MouseSensitivity)
{
    imapSetClock(fakeClock);
    fakeNow = 10000;
    imapKeymapAdd(map, kLookX, 0, imapBindingAxis(kMouseX, 0));
    imapSetKeymap(map, 0);
    const float one = 1.0f;
    ASSERT_EQ(0, imapSetCalibration(kMouseX, 1, 1, &one));
    INPUT_EVENT e{kMouseX, 40, 0};
    imapProcessEvents(&e, 1);
    // A factor of one passes the movement through as it came.
    EXPECT_EQ(40, imapFunctionValue(kLookX));

    const float sixteen = 16.0f;
    ASSERT_EQ(0, imapSetCalibration(kMouseX, 1, 1, &sixteen));
    imapCompile();
    imapProcessEvents(&e, 1);  // first movement starts the rate clock
    // 80 counts in a single clock step is fast enough to reach the ceiling: the factor 16 would
    // give 1280, but the limit of ten gives 800. The next event comes 1000 steps later with 5
    // counts, so its rate is too low for any gain.
    fakeNow += 1;
    e.value = 80;
    imapProcessEvents(&e, 1);
    EXPECT_EQ(800, imapFunctionValue(kLookX));  // limited to ten times
    fakeNow += 1000;
    e.value = 5;
    imapProcessEvents(&e, 1);
    EXPECT_EQ(5, imapFunctionValue(kLookX));  // slow: unchanged

    const float inf = std::numeric_limits<float>::infinity();
    // The mouse factor must be finite too, just as the curve values must.
    EXPECT_EQ(-1, imapSetCalibration(kMouseX, 1, 1, &inf));
}

}  // namespace
