// The drive train of ground vehicles against hand-computed values: torque generator power, the
// clutch at standstill, gear changes and the lever in its gate, and the transmissions' split of
// power between the tracks.
#include <cmath>

#include <gtest/gtest.h>

#include "ml/mlcontrols.h"
#include "ml/mlpower.h"
#include "ml/mlrecords.h"

namespace {

struct Drive : ::testing::Test {
    void SetUp() override
    {
        def.baseHorsepower = 300;
        def.milRpm = def.wepRpm = 2400;
        def.maxSafeRpm = 2600;
        def.idleRpm = 500;
        // torque generator -> clutch -> gearbox -> transmission -> two tracks
        mlENGINEPART* records[4] = {&gen, &clutch, &box, &trans};
        const int kinds[4] = {ML_PART_TORQUEGENERATOR, ML_PART_CLUTCH, ML_PART_GEARBOX, ML_PART_TRANSMISSION};
        for (int i = 0; i < 4; ++i) {
            parts[i].type = ML_COMP_ENGINE;
            parts[i].typeRecord = records[i];
            records[i]->kind = kinds[i];
            records[i]->engineDef = &def;
            if (i < 3)
                records[i]->propeller = &parts[i + 1];
        }
        for (int i = 0; i < 2; ++i) {
            wheelParts[i].type = ML_COMP_GEAR;
            wheelParts[i].typeRecord = &wheels[i];
            wheels[i].wheelRadius = 0.5;
            trans.driveWheels[i] = &wheelParts[i];
        }
        box.forwardGears = 4;
        box.reverseGears = 1;
        box.gearRatios[0] = 8;
        box.gearRatios[1] = 4;
        in.stepMs = 20;
        in.modeFlag = 1;
    }
    void run(int stage)
    {
        ASSERT_EQ(mlEngineComponentUpdate(&force, moment, &parts[stage], in), 0);
    }
    mlENGINE_DEF def{};
    mlENGINEPART gen{}, clutch{}, box{}, trans{};
    mlCOMPONENT parts[4]{}, wheelParts[2]{};
    mlGEAR wheels[2]{};
    mlENGINE_INPUT in{};
    WorldPosition_m force{};
    double moment[3]{};
};

}  // namespace

TEST_F(Drive, TorqueGeneratorPower)
{
    clutch.rpm = 2400;  // at military rpm and full throttle: the base power
    in.throttle = 1;
    run(0);
    EXPECT_NEAR(clutch.power, 745.7 * 300, 1e-9);
    clutch.rpm = 1200;  // half the rpm: half the power
    run(0);
    EXPECT_NEAR(clutch.power, 745.7 * 300 * 0.5, 1e-9);
    clutch.rpm = 10;  // near standstill the idle support and the 50 rpm floor
    in.throttle = 0;
    run(0);
    const double t = (500.0 - 10) / 500 * 0.1 + 0.3;
    EXPECT_NEAR(clutch.power, 745.7 * 300 * (t - 0.3) / 0.7 * 50 / 2400, 1e-9);
    EXPECT_EQ(clutch.overspeed, -1);
}

TEST_F(Drive, ClutchAtStandstillUsesTheLowRpmRule)
{
    clutch.power = 100;
    clutch.flywheelRotInertia = 10;
    clutch.clutchStart = 0.1;  // disengaged below the band: no slip torque
    run(1);
    // Torque 100 / 0.8333... = 120 in each of 20 iterations of 1 ms; the first starts from a
    // stored torque of 0: e = 19.5 x 120 x 0.5 x 2 / 10 x 0.001 x 60 / 4.
    EXPECT_NEAR(clutch.rpm, 19.5 * 120 / 10 * 0.001 * 15, 1e-9);
    EXPECT_DOUBLE_EQ(box.power, 0);
    EXPECT_DOUBLE_EQ(mlGetDriveGauges().clutch, 0);

    // Far past the rev limit the power turns strongly negative: the engine stops, it never runs
    // backwards (the gearbox would read that as a stall and drop out of gear).
    clutch.rpm = 200;
    clutch.power = -745.7 * 300 * 4;
    clutch.clutchTorque = 0;
    run(1);
    EXPECT_DOUBLE_EQ(clutch.rpm, 0);
}

TEST_F(Drive, GearLeverGate)
{
    struct {
        int forward, reverseGears, gear;
        bool reverse;
        float x, y;
    } cases[] = {
        {4, 1, 1, false, 0, 0},   {4, 1, 2, false, 0, 1},   {4, 1, 3, false, 0.5f, 0}, {4, 1, 4, false, 0.5f, 1},
        {4, 1, 1, true, 1, 1},    {5, 1, 1, true, 1, 1},    {5, 1, 5, false, 1, 0},    {4, 1, 0, false, 0.5f, 0.5f},
        {1, 0, 1, false, 0, 0},   // a one-column gate
    };
    for (const auto& c : cases) {
        float x, y, linear;
        mlGearLeverPosition(c.forward, c.reverseGears, c.gear, c.reverse, &x, &y, &linear);
        EXPECT_FLOAT_EQ(x, c.x) << c.forward << " " << c.gear << " " << c.reverse;
        EXPECT_FLOAT_EQ(y, c.y) << c.forward << " " << c.gear << " " << c.reverse;
        EXPECT_GE(linear, 0);
        EXPECT_LE(linear, 1);
    }
}

TEST_F(Drive, ShiftsTakeHalfASecond)
{
    in.clock = 1000;
    in.gearRequest = 1;
    run(2);
    EXPECT_EQ(box.selectedGear, 1);
    EXPECT_EQ(box.engagedGear, 1);
    EXPECT_EQ(box.effectiveGear, 0);  // the previous gear until the shift completes
    EXPECT_EQ(mlGetDriveGauges().gear, 1);
    in.gearRequest = 0;
    in.clock = 1499;
    run(2);
    EXPECT_EQ(box.effectiveGear, 0);
    in.clock = 1500;
    trans.rpm = 100;
    run(2);
    EXPECT_EQ(box.effectiveGear, 1);
    EXPECT_DOUBLE_EQ(box.rpm, 100 * 8 / 4.0);  // smoothed a quarter of the way to 800
    EXPECT_FLOAT_EQ(mlGetDriveGauges().leverX, 0);
    EXPECT_FLOAT_EQ(mlGetDriveGauges().leverY, 0);

    // Overspeeding shifts up by itself.
    box.overspeed = 1;
    run(2);
    EXPECT_EQ(box.selectedGear, 2);
    // Below half idle it shifts down, but not out of first gear (its clutch lets go by itself).
    box.overspeed = -1;
    run(2);
    EXPECT_EQ(box.selectedGear, 1);
    run(2);
    EXPECT_EQ(box.selectedGear, 1);

    // In neutral a reverse request only toggles reverse.
    Drive::SetUp();
    box = mlENGINEPART{};
    box.kind = ML_PART_GEARBOX;
    box.engineDef = &def;
    box.propeller = &parts[3];
    box.forwardGears = 4;
    box.reverseGears = 1;
    in.clock = 5000;
    in.gearToggle = 1;
    run(2);
    EXPECT_EQ(box.reverse, 1);
    EXPECT_EQ(box.shiftEnd, 0);
}

TEST_F(Drive, TransmissionSplits)
{
    trans.power = 1000;
    wheels[0].wheelSpeed = 4;
    wheels[1].wheelSpeed = 0.5;

    trans.transmissionType = 1;  // limited slip without loads: each the full power over its rate
    run(3);
    EXPECT_DOUBLE_EQ(wheels[0].driveTorque, 250);
    EXPECT_DOUBLE_EQ(wheels[1].driveTorque, 1000);
    // The gauge keeps the speed in the value block's float.
    EXPECT_FLOAT_EQ(float(mlGetDriveGauges().airspeed), float((4 * 0.5 + 0.5 * 0.5) / 2));

    trans.transmissionType = 2;  // clutch and brake, right track clutch pulled
    in.rightSteering = 1;
    run(3);
    EXPECT_DOUBLE_EQ(wheels[0].driveTorque, 0);
    EXPECT_DOUBLE_EQ(wheels[1].driveTorque, 1000);

    trans.transmissionType = 3;  // epicyclic, in neutral, steering with the right clutch
    trans.neutral = 1;
    in.rightSteering = 0.5;
    run(3);
    // e = 1, f = 0.5: d = (0.5 - 1) / 1 x 0.5 = -0.25, divided by |4| + |0.5|
    EXPECT_NEAR(wheels[0].driveTorque, -0.25 * 1000 / 4.5, 1e-9);
    EXPECT_NEAR(wheels[1].driveTorque, 0.25 * 1000 / 4.5, 1e-9);
    EXPECT_DOUBLE_EQ(trans.steering, 0.5);

    trans.driveWheels[1] = nullptr;  // epicyclic needs both
    wheels[0].driveTorque = 7;
    run(3);
    EXPECT_DOUBLE_EQ(wheels[0].driveTorque, 7);
}

TEST(GroundBump, LatticeCornersAndBlend)
{
    // Corner heights from the lattice hash (three steps of the C library's generator): key 0
    // gives 0.000471951..., key 1 << 16 gives 1.607211... with an amplitude of 2.
    const double b = 0.0004719514399766922, m = 1.6072110799141228;
    struct {
        double x, y, cell, amplitude, expected;
    } cases[] = {
        {0, 0, 1, 2, b},
        {1, 0, 1, 2, m},
        {0.5, 0, 1, 2, (b + m) / 2},  // along the bottom edge
        {10, 0, 10, 2, m},            // the same corner at a cell size of 10
        {0, 0, 0.00005, 2, 0},        // cell or amplitude too small: flat
        {0, 0, 1, 0.00005, 0},
    };
    for (const auto& c : cases) {
        double h = -1;
        const WorldPosition_m p{c.x, c.y, 0};
        ASSERT_EQ(mlGroundBump(&h, &p, c.cell, c.amplitude), 0);
        EXPECT_NEAR(h, c.expected, 1e-12) << c.x << " " << c.cell;
    }
    // Far away and negative positions stay finite and within the amplitude.
    for (double x : {-1e9, -3.5, 7.25, 1e12}) {
        double h = -1;
        const WorldPosition_m p{x, -x / 3, 0};
        mlGroundBump(&h, &p, 2.5, 0.3);
        EXPECT_GE(h, 0);
        EXPECT_LT(h, 0.3);
    }
}

// An automatic box braked to a stop with the gas off drops back to neutral, whatever drives the
// tracks or wheels behind it and with the engine still at idle; rolling, on the gas or off the
// brake, it keeps its gear.
TEST_F(Drive, BrakedToAStopTheAutomaticBoxGoesToNeutral)
{
    struct {
        const char* what;
        int transmissionType;
        double outputRpm, brake, throttle;
        int gear;
        bool rolledFirst = true;  // driven in that gear before the case's state
        double creep = 0;         // output rpm while the gear is chosen, gas off and brake on
    } cases[] = {
        {"tank braked to a stop", 3, 0.5, 1, 0, 0},
        {"lorry braked to a stop", 1, -0.5, 1, 0, 0},
        {"tank rolling on the brake", 3, 40, 1, 0, 1},
        {"lorry rolling on the brake", 1, 40, 1, 0, 1},
        {"lorry stopped, brake off (a gear chosen to move off)", 1, 0, 0, 0, 1},
        {"lorry stopped on the brake with the gas on", 1, 0, 1, 0.5, 1},
        {"tank given a gear at a standstill with the brake still on", 3, 0, 1, 0, 1, false},
        {"lorry given a gear at a standstill with the brake still on", 1, 0, 1, 0, 1, false},
        {"tank given a gear while it still creeps on the brake, then stopped", 3, 0, 1, 0, 1, false, 30},
        {"lorry given a gear while it still creeps on the brake, then stopped", 1, 0, 1, 0, 1, false, 30},
    };
    for (const auto& c : cases) {
        box.selectedGear = box.engagedGear = box.effectiveGear = 1;
        box.rolledInGear = 0;
        box.overspeed = 0;  // the engine at idle: no stall shift
        box.shiftEnd = 0;
        trans.transmissionType = c.transmissionType;
        if (c.rolledFirst) {
            trans.rpm = 40;
            in.brake = 0;
            in.throttle = 0.5;
            in.clock += 1000;
            run(2);
        }
        if (c.creep != 0) {
            trans.rpm = c.creep;
            in.brake = 1;
            in.throttle = 0;
            in.clock += 1000;
            run(2);
        }
        trans.rpm = c.outputRpm;
        in.brake = c.brake;
        in.throttle = c.throttle;
        in.clock += 1000;
        run(2);
        EXPECT_EQ(box.selectedGear, c.gear) << c.what;
        EXPECT_EQ(box.engagedGear, c.gear) << c.what;
        in.clock += 500;  // the lever has finished its travel
        run(2);
        EXPECT_EQ(box.effectiveGear, c.gear) << c.what;
        EXPECT_EQ(trans.neutral, c.gear == 0 ? 1 : 0) << c.what;
    }
}
