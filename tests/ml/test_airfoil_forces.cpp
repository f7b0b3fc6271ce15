// Airfoil coefficients and forces against hand-computed values: table blending by control
// deflection, flaps, stall fraction and centre of pressure, lift and drag of a surface in a
// steady airflow, compressibility, damage, blanking and induced drag.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "ml/mlaero.h"
#include "ml/mlrecords.h"

namespace {

// A section whose lift grows 0.1 per degree from 0.2 at 0 degrees; the down table adds 0.3.
struct Surface : ::testing::Test {
    void SetUp() override
    {
        for (int i = 0; i < ML_TABLE_ANGLES; ++i) {
            const float a = float(i - 180);
            def.base[i] = {0.2f + 0.1f * a, 0.01f, -0.05f};
            def.up[i] = {0.2f + 0.1f * a - 0.3f, 0.02f, 0.0f};
            def.down[i] = {0.2f + 0.1f * a + 0.3f, 0.02f, -0.1f};
        }
        def.stallPosStart = 14;
        def.stallPosFull = 18;
        def.stallNegStart = -12;
        def.stallNegFull = -16;
        def.mdivNeutral = def.mdivPos10 = def.mdivNeg10 = 0.7;
        def.compressClMovement = 0.1;
        rec.definition = &def;
        rec.area = 10;
        rec.chord = 2;
        rec.controlMin = -10;
        rec.controlMax = 20;
        comp.type = ML_COMP_AIRFOIL;
        comp.typeRecord = &rec;
        comp.damageLevels[1] = 1e9;
    }
    mlAIRFOIL_COEFFS at(double alpha, double flap = 0, double aileron = 0, double damage = 0)
    {
        mlAIRFOIL_COEFFS k;
        const WorldPosition_m air{0, 50, 0};
        EXPECT_EQ(mlAirfoilCoefficients(&k, &rec, alpha, flap, 20, 0, 0, aileron, damage, &air, 1, 0, &comp, "", "",
                                        nullptr),
                  0);
        return k;
    }
    // One step in a steady airflow at sea level.
    WorldPosition_m step(const WorldPosition_m& air, double moment[3] = nullptr)
    {
        WorldPosition_m f;
        double m[3];
        mlAIRFOIL_INPUT in{};
        in.airflow = air;
        in.height = 1000;
        in.stepMs = 20;
        EXPECT_EQ(mlAirfoilForces(&f, moment ? moment : m, nullptr, nullptr, &comp, in), 0);
        return f;
    }
    double density() const
    {
        double rho;
        mathAirDensity(&rho, 0);
        return rho;
    }
    double soundSpeed() const
    {
        double a;
        mathSpeedOfSound(&a, 0);
        return a;
    }
    mlAIRFOIL_DEF def{};
    mlAIRFOIL_COMPONENT rec{};
    mlCOMPONENT comp{};
};

}  // namespace

TEST_F(Surface, CoefficientsFromTablesControlsAndFlaps)
{
    rec.airfoilType = ML_AF_AILERON;
    rec.flapLift[1] = 0.2;
    rec.flapLift[2] = 0.4;
    rec.flapDrag[2] = 0.02;
    struct {
        double alpha, flap, aileron;
        double lift, drag;
    } cases[] = {
        {5, 0, 0, 0.7, 0.01},
        {5.5, 0, 0, 0.75, 0.01},
        {5, 0, -0.5, 1.0, 0.02},    // -aileron 0.5 x 20 / 10: all of the down table
        {5, 0, -0.25, 0.85, 0.015}, // half way
        {5, 0, 1.0, 0.4, 0.02},     // the other way: 1 x -10 / 10, all of the up table
        {5, 1.5, 0, 1.0, 0.02},     // flaps half way between positions 1 and 2
        {5, 9, 0, 0.7, 0.01},       // beyond position 4 (all zero)
        {5, -1, 0, 0.7, 0.01},
    };
    for (const auto& c : cases) {
        const mlAIRFOIL_COEFFS k = at(c.alpha, c.flap, c.aileron);
        EXPECT_NEAR(k.lift, c.lift, 1e-5) << c.alpha << " " << c.flap << " " << c.aileron;
        EXPECT_NEAR(k.drag, c.drag, 1e-6) << c.alpha << " " << c.flap << " " << c.aileron;
        EXPECT_EQ(k.stall, 0);
        EXPECT_EQ(k.cpShift, 0);
    }
}

TEST_F(Surface, StallFractionAndCentreOfPressure)
{
    struct {
        double alpha;
        double stall, cp;  // cp < 0: only bounded by the buffet
    } cases[] = {
        {16, 0.5, -1},        // half way from stall start to full stall
        {-14, 0.5, -1},
        {30, 1.0 / 3, -1},    // |2 (1 - 4 / 12) - 1|
        {19, 1, -1},          // just past full stall: v - 1 below -1
        {90, 0, 0.5},         // no buffet, the ramp already gives a quarter chord
        {120, 0, 0.5},
        {-150, 0, 0.5},
    };
    for (const auto& c : cases) {
        const mlAIRFOIL_COEFFS k = at(c.alpha);
        EXPECT_NEAR(k.stall, c.stall, 1e-9) << c.alpha;
        if (c.cp >= 0)
            EXPECT_NEAR(k.cpShift, c.cp, 1e-9) << c.alpha;
        else
            EXPECT_LE(std::fabs(k.cpShift - (c.alpha > 18 ? (1 - (90 - c.alpha) / 72) * 0.5 : 0)), 0.025 + 1e-9);
    }
    mlAIRFOIL_COMPONENT bare{};
    mlAIRFOIL_COEFFS k{1, 1, 1, 1, 1};
    EXPECT_EQ(mlAirfoilCoefficients(&k, &bare, 5, 0, 20, 0, 0, 0, 0, nullptr, 1, 0, nullptr, "", "", nullptr), 1);
    EXPECT_EQ(k.lift + k.drag + k.moment + k.stall + k.cpShift, 0);
}

TEST_F(Surface, LiftAndDragInASteadyAirflow)
{
    // Level airflow at 50 m/s: angle 0, lift coefficient 0.2 raised by the lift-rise factor at
    // Mach 50 / a (table steps of 0.05).
    double m[3];
    const WorldPosition_m f = step({0, 50, 0}, m);
    const double mach = 50 / soundSpeed();
    const double x = mach / 0.05;
    const double riseTable[] = {1.0, 1.01, 1.02, 1.03, 1.04};
    const double rise = riseTable[int(x)] + (riseTable[int(x) + 1] - riseTable[int(x)]) * (x - int(x));
    const double q = 0.5 * density() * 2500;
    EXPECT_NEAR(f.z, q * 0.2 * rise * 10, 1e-3);
    EXPECT_NEAR(f.y, q * 0.01 * 10, 1e-4);
    EXPECT_NEAR(f.x, 0, 1e-9);
    EXPECT_NEAR(m[1], -0.05 * q * 10 * 2, 1e-4);
    EXPECT_NEAR(rec.previousPitchingMoment, m[1], 1e-9);
    EXPECT_NEAR(rec.liftCoefficient, 0.2 * rise, 1e-6);

    // A sideways airflow drags sideways, whatever its sign.
    EXPECT_GT(step({-20, 50, 0}).x, 0);
    EXPECT_NEAR(step({-20, 50, 0}).x, step({20, 50, 0}).x, 1e-9);
}

TEST_F(Surface, CompressibilityMultipliesDrag)
{
    const double a = soundSpeed();
    const double slow = step({0, 0.5 * a, 0}).y / (0.25 * a * a);     // below the divergence Mach 0.7
    const double fast = step({0, 1.1 * a, 0}).y / (1.21 * a * a);     // beyond Mach 1
    EXPECT_NEAR(slow, 0.5 * density() * 0.01 * 10, 1e-7);  // the table holds floats
    EXPECT_NEAR(fast, 0.5 * density() * 0.01 * 10 * 13.79, 1e-7);
}

TEST_F(Surface, DamageWeakensTheMomentAndHitsCount)
{
    comp.damageLevels[3] = 1000;
    comp.hitsThisFrame[0] = 1;
    comp.damageThisFrame[0] = 500;
    double m[3];
    step({0, 50, 0}, m);
    EXPECT_DOUBLE_EQ(comp.damage, 500);
    const double q = 0.5 * density() * 2500;
    EXPECT_NEAR(m[1], 0.25 * -0.05 * q * 10 * 2, 1e-4);  // (1 - e) twice with e = 0.5
}

TEST_F(Surface, BlankingScalesTheForce)
{
    const WorldPosition_m open = step({0, 50, 5});
    // A zone covering the airflow's direction fully: the force keeps 0.8 of itself.
    const double pitch[4] = {-10, -5, 5, 10}, yaw[4] = {10, 5, -5, -10};
    for (int i = 0; i < 4; ++i) {
        rec.blankPitch[0][i] = pitch[i];
        rec.blankYaw[0][i] = yaw[i];
    }
    const WorldPosition_m inside = step({0, 50, 2});
    rec.blankPitch[0][0] = 0;  // the same airflow unblanked
    rec.blankPitch[0][1] = 0;
    rec.blankPitch[0][2] = 0;
    rec.blankPitch[0][3] = 0;
    rec.blankYaw[0][0] = rec.blankYaw[0][1] = rec.blankYaw[0][2] = rec.blankYaw[0][3] = 0;
    const WorldPosition_m clear = step({0, 50, 2});
    EXPECT_NEAR(inside.z, 0.8 * clear.z, 1e-6);
    EXPECT_NEAR(inside.y, 0.8 * clear.y, 1e-6);
    // At 5.7 degrees the airflow lies between the full and the outer pitch bound: the blanking
    // ramps from 0 at 10 degrees to 1 at 5 degrees.
    for (int i = 0; i < 4; ++i) {
        rec.blankPitch[0][i] = pitch[i];
        rec.blankYaw[0][i] = yaw[i];
    }
    const WorldPosition_m blanked = step({0, 50, 5});
    EXPECT_EQ(rec.blanked, 1);
    const double theta = std::atan2(5.0, 50.0) * 57.295780181884766;
    const double b = (theta - 10) / (5 - 10);
    EXPECT_NEAR(blanked.z, (0.5 + 0.3 * b) * open.z, 1e-6);
    EXPECT_NEAR(blanked.y, (0.5 + 0.3 * b) * open.y, 1e-6);
    // Outside every zone: nothing changes.
    rec.blankPitch[0][0] = 20;
    rec.blankPitch[0][1] = 25;
    rec.blankPitch[0][2] = 30;
    rec.blankPitch[0][3] = 35;
    step({0, 50, 5});
    EXPECT_EQ(rec.blanked, 0);
}

TEST_F(Surface, InducedDragAtAWingTip)
{
    rec.airfoilType = ML_AF_VORTEXPOINT;
    rec.aspectRatio = 6;
    rec.dragFactor = 1;
    rec.dragArea = 2;
    rec.inducedDragFactor = 1;
    const WorldPosition_m plain = [&] {
        mlAIRFOIL_COMPONENT copy = rec;
        copy.aspectRatio = 0;
        comp.typeRecord = &copy;
        const WorldPosition_m f = step({0, 50, 0});
        comp.typeRecord = &rec;
        return f;
    }();
    const WorldPosition_m f = step({0, 50, 0});
    const double q = 0.5 * density() * 2500;
    const double cl = rec.liftCoefficient;
    const double di = 1.0 / 6 * q * cl * cl * 2;
    const double sl = cl * q * 2;
    EXPECT_NEAR(f.y - plain.y, di, 1e-6);
    EXPECT_NEAR(f.z - plain.z, -(sl - std::sqrt(sl * sl - di * di)), 1e-6);
    EXPECT_EQ(rec.vortexSide, 2);  // x = 0 counts as the right side
}

TEST_F(Surface, WithoutARecordNoForce)
{
    mlCOMPONENT bare{};
    WorldPosition_m f{1, 1, 1};
    double m[3] = {1, 1, 1};
    mlAIRFOIL_INPUT in{};
    EXPECT_EQ(mlAirfoilForces(&f, m, nullptr, nullptr, &bare, in), 1);
    EXPECT_EQ(f.x + f.y + f.z + m[0] + m[1] + m[2], 0);
    rec.definition = nullptr;
    EXPECT_EQ(mlAirfoilForces(&f, m, nullptr, nullptr, &comp, in), 0);
    EXPECT_EQ(f.x + f.y + f.z, 0);
}

TEST(SpanFactor, PlanformMean)
{
    mlAIRFOIL_COMPONENT a{};
    EXPECT_EQ(mlAirfoilSpanFactor(&a, 1), 1.0);
    a.area = 0.1;
    a.chord = 1;
    a.innerChord = a.outerChord = 1;
    a.wingspan = 10;
    a.aspectRatio = 10;
    // A 10 cm strip at the root: n = 10 steps of 0.5 (1 + 4 x 10 / (pi x 10) x sqrt(1 - (y / 5)^2)).
    double sum = 0;
    for (int i = 0; i < 10; ++i) {
        const double y = i * 0.01;
        sum += 0.5 * (1 + 4.0 / 3.14159265358979323846 * std::sqrt(1 - (y / 5) * (y / 5)));
    }
    EXPECT_NEAR(mlAirfoilSpanFactor(&a, 0.05), sum / 10, 1e-9);
    EXPECT_EQ(mlAirfoilSpanFactor(&a, 20), 1.0);  // beyond the tip
}
