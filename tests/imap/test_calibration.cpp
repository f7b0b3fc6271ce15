// Response tables at their edges, refused curves, and the mouse acceleration.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/input.h"
#include "fakes.h"

using namespace imaptest;

namespace {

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
        EXPECT_LE(t[int(c[0] * 1000)], 5) << c[0];
        EXPECT_GE(t[int(c[3] * 1000)], 995) << c[3];
        for (int i = 1; i <= 1000; ++i)
            ASSERT_GE(t[i], t[i - 1]) << i << " for " << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
    }
}

TEST(ResponseTable, UnusableCurvesAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(tableOf(0.5f, 0.5f, 0.5f, 0.5f).empty());  // saturation equal to the dead zone
    EXPECT_TRUE(tableOf(0.6f, 0.5f, 0.5f, 0.4f).empty());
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
    EXPECT_EQ(nullptr, imapGetResponseTable(0x81000000u));
    imapClearCalibrations();
}

using Calibrated = EngineTest;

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
    EXPECT_EQ(40, imapFunctionValue(kLookX));

    const float sixteen = 16.0f;
    ASSERT_EQ(0, imapSetCalibration(kMouseX, 1, 1, &sixteen));
    imapCompile();
    imapProcessEvents(&e, 1);  // first movement starts the rate clock
    fakeNow += 1;
    e.value = 80;
    imapProcessEvents(&e, 1);
    EXPECT_EQ(800, imapFunctionValue(kLookX));  // limited to ten times
    fakeNow += 1000;
    e.value = 5;
    imapProcessEvents(&e, 1);
    EXPECT_EQ(5, imapFunctionValue(kLookX));  // slow: unchanged

    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(-1, imapSetCalibration(kMouseX, 1, 1, &inf));
}

}  // namespace
