// The rigid body: mass properties, force accumulation and integration against hand-computed
// values.
#include <cmath>
#include <cstring>

#include "memmac/mem.h"
#include "ml/mlbody.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ui/chat.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh vehicle and room for eight components; add does not check the bound, so a
// test may call it at most eight times. The list and its parts are members of the fixture, not
// allocated memory, so there is no TearDown to free them. Linear arrays on the vehicle run x, y,
// z, while moments, inertias and angular rates run roll, pitch, yaw.
struct Body : ::testing::Test {
    void SetUp() override
    {
        mlInitVehicle(&v);
        // The list is not attached to the vehicle here: add does that, so a test that makes no
        // component works on a vehicle without a list.
        list.components = parts;
    }
    // Adds a component of a mass at a body position.
    mlCOMPONENT& add(double mass, double x, double y, double z)
    {
        // The slot is cleared before its values are set, so offset stays zero until the mass
        // properties are computed or a test writes it. The returned reference stays valid after
        // later calls because parts is a fixed array.
        mlCOMPONENT& c = parts[list.count++];
        c = mlCOMPONENT{};
        c.mass = mass;
        c.x = x;
        c.y = y;
        c.z = z;
        v.components = &list;
        return c;
    }
    mlVEHICLE v{};
    mlCOMPONENT parts[8]{};
    mlCOMPONENT_LIST list{};
};

}  // namespace

// Equal masses at x = -2 and x = 2 put the centre at (0, 1, 0), which leaves offsets of 2 m along
// x alone. Each contributes 1000 x 2 x 2 = 4000 to roll and to yaw, and nothing to pitch.
TEST_F(Body, MassPropertiesOfTwoComponents)
{
    // A component's own inertia is added to the share from its offset: 5 + 8000 = 8005 in roll, 7
    // + 0 in pitch.
    add(1000, -2, 1, 0).inertiaRoll = 5;
    add(1000, 2, 1, 0).inertiaPitch = 7;
    // Heavy and far off on purpose: if it were counted, the mass would be 7000 and the centre
    // would move to x = 35.7.
    add(5000, 50, 50, 50).state = ML_STATE_DESTROYED;  // not counted
    ASSERT_EQ(mlComputeMassProperties(&v), 0);
    EXPECT_DOUBLE_EQ(v.mass, 2000);
    EXPECT_DOUBLE_EQ(v.centreOfMass[0], 0);
    EXPECT_DOUBLE_EQ(v.centreOfMass[1], 1);
    EXPECT_DOUBLE_EQ(parts[1].offset[0], 2);
    EXPECT_DOUBLE_EQ(parts[1].offset[1], 0);
    EXPECT_DOUBLE_EQ(v.inertia[0], 8005);  // roll: x and z offsets
    EXPECT_DOUBLE_EQ(v.inertia[1], 7);     // pitch: y and z offsets
    EXPECT_DOUBLE_EQ(v.inertia[2], 8000);  // yaw: x and y offsets

    // A missing list or a null vehicle is an error (1), whereas a list with no components is valid
    // (0) and must not divide by the zero mass.
    mlVEHICLE empty{};
    EXPECT_EQ(mlComputeTotalMass(&empty), 1);
    EXPECT_EQ(mlComputeInertia(nullptr), 1);
    mlCOMPONENT_LIST none{};
    empty.components = &none;
    EXPECT_EQ(mlComputeMassProperties(&empty), 0);  // massless: the centre stays at the origin
    EXPECT_DOUBLE_EQ(empty.centreOfMass[0], 0);
}

TEST_F(Body, ForceAccumulation)
{
    const WorldPosition_m p{1, 0, 0}, down{0, 0, -1000};
    // The accumulator holds the force with its sign reversed, but the moment uses the force as
    // given: p.x f.z = 1 x -1000 in roll.
    mlAddBodyForce(&v, &p, &down);
    EXPECT_DOUBLE_EQ(v.force[2], 1000);
    EXPECT_DOUBLE_EQ(v.moment[0], -1000);
    EXPECT_DOUBLE_EQ(v.moment[1], 0);

    // The calls add to what is already there, so the sums are cleared before each new set of
    // expected values.
    std::memset(v.force, 0, sizeof v.force);
    std::memset(v.moment, 0, sizeof v.moment);
    const WorldPosition_m at{0, 2, 0}, push{3, 0, 4};
    mlAddWorldForce(&v, &at, &push);  // level attitude: the force stays as given
    EXPECT_DOUBLE_EQ(v.force[0], -3);
    EXPECT_DOUBLE_EQ(v.force[2], -4);
    EXPECT_NEAR(v.moment[1], 8, 1e-12);   // p.y f.z
    EXPECT_NEAR(v.moment[2], -6, 1e-12);  // -p.y f.x

    std::memset(v.moment, 0, sizeof v.moment);
    const AttitudeVector level{0, 0, 0};
    const double m[3] = {1, 2, 3};  // roll, pitch, yaw
    // With a last argument of 1 the moment goes in unscaled, wherever the point lies.
    mlAddMoment(&v, &p, m, &level, 1);
    EXPECT_NEAR(v.moment[0], 1, 1e-12);
    EXPECT_NEAR(v.moment[1], 2, 1e-12);
    EXPECT_NEAR(v.moment[2], 3, 1e-12);

    std::memset(v.moment, 0, sizeof v.moment);
    v.mass = 10;
    v.inertia[0] = v.inertia[1] = v.inertia[2] = 4;
    // With 0 each axis is scaled by I / (mass x distance + I), the distance being measured across
    // that axis. The point (0, 3, 4) gives whole distances: 4 for roll, 5 for pitch and 3 for yaw,
    // so pitch receives 2 x 4 / 54.
    const WorldPosition_m far{0, 3, 4};
    mlAddMoment(&v, &far, m, &level, 0);
    EXPECT_NEAR(v.moment[1], 2 * 4.0 / (10 * 5 + 4), 1e-12);
    EXPECT_NEAR(v.moment[0], 1 * 4.0 / (10 * 4 + 4), 1e-12);
    EXPECT_NEAR(v.moment[2], 3 * 4.0 / (10 * 3 + 4), 1e-12);
}

// Velocity advances by the mean of the old and new acceleration, and the old one is kept in
// previousAcceleration. That is why the first step from rest gains only half of 10 x 0.02.
TEST_F(Body, OneIntegrationStep)
{
    double force[3] = {100, 0, -50}, moment[3] = {0, 0, 0}, inertia[3] = {1, 1, 1};
    ASSERT_EQ(mlIntegrateRates(&v, v.velocity, v.angularVelocity, v.acceleration, v.angularAcceleration, force, moment,
                               10, inertia, 20, 0),
              0);
    EXPECT_DOUBLE_EQ(v.acceleration[0], 10);
    EXPECT_DOUBLE_EQ(v.acceleration[2], -5);
    EXPECT_DOUBLE_EQ(v.velocity[0], 0.1);  // 0.5 (0 + 10) 0.02
    EXPECT_DOUBLE_EQ(v.velocity[2], -0.05);
    EXPECT_DOUBLE_EQ(v.previousAcceleration[0], 0);

    WorldPosition_m pos{0, 0, 0};
    AttitudeVector att{0, 0, 0};
    const double zero[3] = {0, 0, 0};
    const double vel[3] = {10, 20, 30}, acc[3] = {10, 10, 10};
    // The velocity contributes 10 x 0.02 = 0.2 along x, and the acceleration 10 x 0.02 x 0.02 / 4
    // = 0.001 on each axis.
    mlIntegratePosition(&pos, &att, vel, acc, zero, zero, zero, zero, 20);
    EXPECT_DOUBLE_EQ(pos.x, -(0.2 + 0.001));  // x and z count the other way
    EXPECT_DOUBLE_EQ(pos.y, 0.4 + 0.001);
    EXPECT_DOUBLE_EQ(pos.z, -(0.6 + 0.001));
    EXPECT_NEAR(att.a0, 0, 1e-6);
    EXPECT_NEAR(att.a1, 0, 1e-6);
    EXPECT_NEAR(att.a2, 0, 1e-6);
}

TEST_F(Body, RatesAreClampedAndZeroInertiaDoesNotDivide)
{
    // Yaw has neither moment nor inertia, so an unguarded division would be 0 / 0; the NaN would
    // fail the comparison with 0 below. The mass of 0 passed in the call tests the same guard for
    // the linear part.
    double force[3] = {1, 1, 1}, moment[3] = {500, -500, 0}, inertia[3] = {1, 1, 0};
    mlIntegrateRates(&v, v.velocity, v.angularVelocity, v.acceleration, v.angularAcceleration, force, moment, 0,
                     inertia, 20, 0);
    EXPECT_DOUBLE_EQ(v.angularVelocity[0], 4.2);  // 0.5 x 500 x 0.02 = 5
    EXPECT_DOUBLE_EQ(v.angularVelocity[1], -4.2);
    EXPECT_DOUBLE_EQ(v.angularVelocity[2], 0);
    EXPECT_DOUBLE_EQ(v.acceleration[0], 0);  // massless: no acceleration
}

// Only roll and yaw turn, so the pitch axis alone gets a coupling term: (1 - 3) x 1 x 1 / 2 = -1.
// The terms for roll and yaw contain the pitch rate, which is 0.
TEST_F(Body, GyroscopicTerms)
{
    double force[3] = {}, moment[3] = {0, 0, 0}, inertia[3] = {1, 2, 3};
    v.angularVelocity[0] = 1;
    v.angularVelocity[2] = 1;
    mlIntegrateRates(&v, v.velocity, v.angularVelocity, v.acceleration, v.angularAcceleration, force, moment, 1,
                     inertia, 20, 1);
    EXPECT_DOUBLE_EQ(v.angularAcceleration[1], (1.0 - 3.0) / 2);  // (I_roll - I_yaw) w_roll w_yaw / I_pitch
    EXPECT_DOUBLE_EQ(v.angularAcceleration[0], 0);
    EXPECT_DOUBLE_EQ(v.angularAcceleration[2], 0);
}

TEST_F(Body, AutopilotHoldsOnlyASteadyVehicle)
{
    // Without the autopilot, mass 10 would give an acceleration of (0, 5, 3). Holding removes the
    // vertical 3 and clears the pitch rate set below, but keeps the 5 along the heading.
    double force[3] = {0, 50, 30}, moment[3] = {}, inertia[3] = {1, 1, 1};
    v.autopilot = 1;
    v.angularVelocity[1] = 0.3;
    v.velocity[2] = 3;
    mlIntegrateRates(&v, v.velocity, v.angularVelocity, v.acceleration, v.angularAcceleration, force, moment, 10,
                     inertia, 20, 0);
    EXPECT_EQ(v.autopilot, 1);
    EXPECT_DOUBLE_EQ(v.angularVelocity[1], 0);
    EXPECT_NEAR(v.acceleration[0], 0, 1e-9);  // only the part along the level heading stays
    EXPECT_NEAR(v.acceleration[1], 5, 1e-6);
    EXPECT_NEAR(v.acceleration[2], 0, 1e-9);

    // The chat lines are shared by the whole program, so the test compares with the count before
    // the step instead of expecting a fixed number.
    const size_t lines = uiChatLines().size();
    // Attitude angles are in radians. This much roll ends the hold, which clears the flag and adds
    // exactly one chat line.
    v.attitude.a0 = 20 * 0.017453292519943295;  // 20 degrees of roll
    mlIntegrateRates(&v, v.velocity, v.angularVelocity, v.acceleration, v.angularAcceleration, force, moment, 10,
                     inertia, 20, 0);
    EXPECT_EQ(v.autopilot, 0);
    EXPECT_EQ(uiChatLines().size(), lines + 1);
}

TEST_F(Body, PointVelocity)
{
    mlCOMPONENT& c = add(1, 0, 0, 0);
    v.velocity[0] = 3;
    v.velocity[1] = 4;
    c.attitude = {0, 0, 0.5};
    WorldPosition_m got, body{3, 4, 0};
    // The result is in the component's own axes, so the vehicle's velocity is turned by the
    // component's attitude of 0.5 rad before the comparison.
    const WorldPosition_m expected = mlWorldToModel(c.attitude, body);
    v.angularVelocity[2] = 1;  // spinning about its own point adds nothing
    ASSERT_EQ(mlGetPointVelocity(&got, &c, &v), 0);
    EXPECT_NEAR(got.x, expected.x, 1e-9);
    EXPECT_NEAR(got.y, expected.y, 1e-9);
    EXPECT_NEAR(got.z, expected.z, 1e-9);

    // A point 10 m from the centre of a vehicle turning at 1 rad/s moves at about 10 m/s across
    // the line to the centre.
    mlCOMPONENT& nose = add(1, 0, 10, 0);
    // Set by hand because this test does not compute mass properties, and the turning speed is
    // taken from offset, not from the component's position. The yaw rate of 1 rad/s set above
    // still applies.
    nose.offset[1] = 10;
    v.velocity[0] = v.velocity[1] = 0;
    mlGetPointVelocity(&got, &nose, &v);
    EXPECT_NEAR(std::sqrt(got.x * got.x + got.y * got.y + got.z * got.z), 10, 0.1);
    EXPECT_NEAR(got.y, 0, 0.1);
}

TEST_F(Body, MatrixHelpers)
{
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    // Rows are stored one after another with the translation in the last column: a turn of 0.3 rad
    // about z and a shift of (5, -2, 7).
    const float m[16] = {c, -s, 0, 5, s, c, 0, -2, 0, 0, 1, 7, 0, 0, 0, 1};
    float inv[16], product[16], t[16];
    mlMatrixRigidInverse(inv, m);
    mlMatrixMultiplyRows(product, m, inv);
    // Multiplying by the inverse must give the identity, whose diagonal sits at indices 0, 5, 10
    // and 15.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1 : 0, 1e-5) << i;
    mlMatrixTranspose(t, m);
    EXPECT_FLOAT_EQ(t[3 * 4 + 0], 5);
    float zero[3] = {0, 0, 0}, v3[3] = {3, 0, 4};
    // A vector of zero length must come back unchanged rather than be divided by 0; (3, 0, 4) has
    // length 5, so its x becomes 0.6.
    mlNormalize3(zero);
    mlNormalize3(v3);
    EXPECT_FLOAT_EQ(zero[0], 0);
    EXPECT_FLOAT_EQ(v3[0], 0.6f);
    double a = 1, b = 2;
    mlClearPair(&a, &b);
    EXPECT_EQ(a + b, 0);
}
