// The vehicle on its gear over flat ground: it settles and holds still, brakes stop it, a ground
// vehicle finds no footing on water; the gear's probe and spring.
#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "app/core/mathutil.h"
#include "memmac/mem.h"
#include "ml/mlbody.h"
#include "ml/mlgearforce.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlspawn.h"
#include "ml/mlstep.h"
#include "ml/mlvars.h"
#include "ml_ground.h"
#include "support/data_dir.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/vehtype.h"

namespace {


// A four-wheeled car of 3000 kg: gear at the wheels' ground points, braked on both sides.
struct Car : ::testing::Test {
    void SetUp() override
    {
        mltest::groundHeight = 0;
        mlSetGroundProbe(mltest::flatGround);
        mlInitVehicle(&v);
        std::memset(parts, 0, sizeof parts);
        std::strcpy(parts[0].name, "body");
        parts[0].type = ML_COMP_BALLAST;
        parts[0].mass = 2000;
        parts[0].z = 0.8;
        parts[0].inertiaRoll = parts[0].inertiaPitch = parts[0].inertiaYaw = 2000;
        const double at[4][2] = {{-1, 1.5}, {1, 1.5}, {-1, -1.5}, {1, -1.5}};
        for (int i = 0; i < 4; ++i) {
            mlCOMPONENT& c = parts[1 + i];
            std::snprintf(c.name, sizeof c.name, "wheel%d", i + 1);
            c.type = ML_COMP_GEAR;
            c.mass = 250;
            c.x = at[i][0];
            c.y = at[i][1];
            c.z = 0;
            gear[i] = mlGEAR{};
            gear[i].gearType = ML_GEAR_WHEEL;
            gear[i].gearNumber = i + 1;
            gear[i].wheelRadius = 0.4;
            gear[i].wheelInertia = 40;
            gear[i].strutSpring = 40000;
            gear[i].strutShock = gear[i].strutShockReturn = 4000;
            gear[i].brakeType = i % 2 ? 2 : 1;
            gear[i].brakeStrength = 20000;
            gear[i].surface[2] = gear[i].surface[3] = 0.9f;  // grip and friction of firm ground
            gear[i].surface[4] = 1;
            // Its wheel object stands at the gear's point, unturned (drawing frame: height down).
            placeWheel(i, c.x, c.y, c.z);
            gear[i].wheelObject = &wheels[i];
            c.typeRecord = &gear[i];
        }
        list.count = 5;
        list.components = parts;
        v.components = &list;
        v.position = {0, 0, 0.5};
        mlComputeMassProperties(&v);
        mlExportPose(&v);
    }
    void TearDown() override
    {
        v.components = nullptr;
        mlSetGroundProbe(nullptr);
    }
    // The wheel object of gear i at a body point, its axes turned about the lateral axis.
    void placeWheel(int i, double x, double y, double z, double turn = 0)
    {
        float* m = wheels[i].matrix.e;
        std::memset(m, 0, 16 * sizeof(float));
        const float c = float(std::cos(turn)), s = float(std::sin(turn));
        m[0] = 1;
        m[5] = c, m[6] = s;
        m[9] = -s, m[10] = c;
        m[12] = float(x), m[13] = float(y), m[14] = float(-z);
        m[15] = 1;
    }
    // Runs the model for ms of game time in frames of 20 ms.
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 20) {
            now += 20;
            mlUpdateVehicleAt(&v, now);
        }
    }
    double speed() const
    {
        return std::sqrt(v.velocity[0] * v.velocity[0] + v.velocity[1] * v.velocity[1] +
                         v.velocity[2] * v.velocity[2]);
    }
    mlVEHICLE v{};
    mlCOMPONENT parts[5]{};
    mlGEAR gear[4]{};
    OBJECT wheels[4]{};
    mlCOMPONENT_LIST list{};
    int now = 1000;
};

}  // namespace

TEST_F(Car, SettlesOnItsGearAndHoldsStill)
{
    mlUpdateVehicleAt(&v, now);  // the first call starts the clock
    v.position = {0, 0, 0.5};
    run(5000);
    const double settled = v.modelPosition.z;
    // The gear's probe reaches 5 cm below its point: 29.4 kN on four springs of 250 kN/m.
    EXPECT_NEAR(settled, 0.05 - 29400.0 / 4 / 250000, 0.002);
    EXPECT_LT(speed(), 0.01);
    EXPECT_NEAR(v.attitude.a0, 0, 0.001);
    EXPECT_NEAR(v.attitude.a1, 0, 0.001);
    const WorldPosition_m before = v.position;
    run(5000);
    EXPECT_NEAR(v.position.x, before.x, 0.01);
    EXPECT_NEAR(v.position.y, before.y, 0.01);
    EXPECT_NEAR(v.position.z, before.z, 0.005);
}

TEST_F(Car, BrakesStopIt)
{
    mlUpdateVehicleAt(&v, now);
    v.position = {0, 0, 0.05};
    run(2000);  // settled, past the held brakes of the start
    ASSERT_LT(speed(), 0.05);
    // Rolling at 10 m/s: free wheels roll on, the brakes stop it within a few seconds.
    struct {
        double brake;
        double leastSpeed, mostSpeed;
    } cases[] = {{0, 7, 10.5}, {1, 0, 0.3}};
    for (const auto& c : cases) {
        v.position.y = 0;
        v.velocity[1] = 10;
        for (mlGEAR& g : gear)
            g.wheelSpeed = 10 / g.wheelRadius;
        v.bothBrakes = c.brake;
        run(4000);
        EXPECT_GE(speed(), c.leastSpeed) << c.brake;
        EXPECT_LE(speed(), c.mostSpeed) << c.brake;
        if (c.brake > 0) {
            EXPECT_LT(v.position.y, 25) << "a braked car stops within 25 m";
        }
    }
}

TEST_F(Car, FindsNoFootingOnWater)
{
    // The last probe found water: a ground vehicle's gear reports no contact there.
    double depth, normal[3];
    const double point[3] = {0, 0, -0.1}, axis[3] = {0, 0, 1};
    EXPECT_EQ(mlProbeGround(&depth, normal, &gear[0], point, axis, 0), 1);
    EXPECT_LT(depth, 0);
    gear[0].surface[4] = 199;
    EXPECT_EQ(mlProbeGround(&depth, normal, &gear[0], point, axis, 0), 0);
    EXPECT_EQ(depth, 1.0);
}

// The gear stands at its wheel object and probes along its axis; the component follows the
// wheel unless its file fixes its place; a gear without a wheel object gives no force.
TEST_F(Car, GearStandsAtItsWheelObject)
{
    mltest::groundHeight = v.modelPosition.z + 0.02;  // 2 cm above the gear's points
    struct {
        const char* what;
        bool wheel;
        int overridePosition;
        double turn;
        double expectX;  // the component's x after the pass
        bool pressed;
    } cases[] = {
        {"at the wheel", true, 0, 0, -1.2, true},
        {"fixed by its file", true, 1, 0, -1.0, true},
        {"axis lying flat", true, 0, 1.5707963, -1.2, false},
        {"no wheel object", false, 0, 0, -1.0, false},
    };
    for (const auto& k : cases) {
        mlCOMPONENT& c = parts[1];
        c.x = -1.0;
        c.overridePosition = k.overridePosition;
        std::memset(gear[0].normalForce, 0, sizeof gear[0].normalForce);
        gear[0].previousProbeDepth = 0;
        placeWheel(0, -1.2, 1.5, 0, k.turn);
        gear[0].wheelObject = k.wheel ? &wheels[0] : nullptr;
        double contact[3] = {0, 0, 0};
        WorldPosition_m force{};
        ASSERT_EQ(mlGearForce(&force, &c, &v, 20, 0, 0, 0, 0, nullptr, contact), 0);
        EXPECT_NEAR(c.x, k.expectX, 1e-6) << k.what;
        EXPECT_EQ(gear[0].normalForce[2] > 1000, k.pressed) << k.what;
        const double applied[3] = {0, 0, -30000};
        ASSERT_EQ(mlGearForce(&force, &c, &v, 20, 0, 0, 0, 1, applied, contact), 0);
        EXPECT_EQ(force.z > 1000, k.pressed) << k.what;
        if (k.pressed && !k.overridePosition) {
            EXPECT_NEAR(gear[0].contactPoint[0], v.modelPosition.x - 1.2, 1e-6) << k.what;
        }
    }
}

// A vehicle lifted as cargo: its gear gives no force, and its strut feels none either.
TEST_F(Car, ACargoVehiclesStrutFeelsNoForce)
{
    mltest::groundHeight = v.modelPosition.z + 0.02;  // the wheel pressed 2 cm into the ground
    for (int cargo : {0, 1}) {
        mlCOMPONENT& c = parts[1];
        c.x = -1.0;
        c.overridePosition = 0;
        std::memset(gear[0].normalForce, 0, sizeof gear[0].normalForce);
        gear[0].previousProbeDepth = 0;
        gear[0].strutPosition = gear[0].strutVelocity = gear[0].previousStrutForce = 0;
        placeWheel(0, -1.2, 1.5, 0, 0);
        gear[0].wheelObject = &wheels[0];
        v.loadedAsCargo = cargo;
        double contact[3] = {0, 0, 0};
        WorldPosition_m force{};
        ASSERT_EQ(mlGearForce(&force, &c, &v, 20, 0, 0, 0, 0, nullptr, contact), 0);
        const double applied[3] = {0, 0, -30000};
        ASSERT_EQ(mlGearForce(&force, &c, &v, 20, 0, 0, 0, 1, applied, contact), 0);
        EXPECT_EQ(force.z > 1000, cargo == 0) << cargo;
        EXPECT_EQ(gear[0].strutPosition > 0, cargo == 0) << cargo;
        EXPECT_EQ(gear[0].previousStrutForce != 0, cargo == 0) << cargo;
    }
    v.loadedAsCargo = 0;
}

// Each pass 1 swings a castor back to straight ahead, its instrument value too.
TEST_F(Car, CastorIsResetEachStep)
{
    OBJECT castor{};
    gear[2].castorObject = &castor;
    gear[2].castorAngle = 0.4;
    mlSetControlValue(ML_CV_WCASTOR, 2, 0.7f);
    double contact[3] = {0, 0, 0};
    const double applied[3] = {0, 0, 0};
    WorldPosition_m force{};
    ASSERT_EQ(mlGearForce(&force, &parts[3], &v, 20, 0, 0, 0, 1, applied, contact), 0);
    float value = 1;
    mlGetControlValue(&value, ML_CV_WCASTOR, 2);
    EXPECT_EQ(gear[2].castorAngle, 0);
    EXPECT_EQ(value, 0);
}

TEST_F(Car, BrakePedalBelowThirtyPercentDoesNothing)
{
    mlUpdateVehicleAt(&v, now);
    v.position = {0, 0, 0.05};
    run(2000);
    struct {
        double pedal;
        bool stops;
    } cases[] = {{0.3, false}, {1.0, true}};
    for (const auto& c : cases) {
        v.position.y = 0;
        v.velocity[1] = 5;
        for (mlGEAR& g : gear)
            g.wheelSpeed = 5 / g.wheelRadius;
        v.bothBrakes = 0;
        v.leftBrake = v.rightBrake = c.pedal;
        run(3000);
        EXPECT_EQ(speed() < 0.3, c.stops) << c.pedal << " speed " << speed();
    }
}

#include "ml/ml.h"

// An explicit spawn position at height 1 is dropped to 1 m above the ground; any other height
// stands (raised by 1 m, the model's clearance without a 3-D model). That is the model's origin:
// the centre of mass stands above it. The motion starts afresh.
TEST_F(Car, SpawnPlacementAtAnExplicitPosition)
{
    struct {
        double height, expected;
    } cases[] = {{1, 1}, {5, 6}};
    for (const auto& c : cases) {
        mltest::groundHeight = -3;  // the drop finds the ground below the given height
        if (c.height == 1)
            mltest::groundHeight = 0;
        v.velocity[1] = 12;
        v.attitude = {0.1, 0.2, 0.3};
        mlSetSpawnPosition(1, 25600.5, -100, c.height);
        EXPECT_EQ(mlPlaceVehicle(&v), 0);
        EXPECT_DOUBLE_EQ(v.modelPosition.x, 25600.5);
        EXPECT_DOUBLE_EQ(v.modelPosition.y, -100);
        EXPECT_DOUBLE_EQ(v.modelPosition.z, c.expected) << c.height;
        EXPECT_NEAR(v.position.z - v.modelPosition.z, v.centreOfMass[2], 1e-6);
        EXPECT_GT(v.centreOfMass[2], 0.1);
        EXPECT_EQ(v.velocity[1], 0);
        EXPECT_EQ(v.attitude.a0, 0);
        EXPECT_EQ(v.attitude.a2, 0);
        EXPECT_EQ(v.clockReset, 1);
        EXPECT_EQ(v.gearCommand, 1);
    }
    // With a 3-D model reaching 0.75 m below its origin the underside rests at the given height,
    // and the model's root stands where the physics model does (drawing frame: height down).
    OBJECT root{};
    obMatrixIdentity(&root.matrix);
    mlObjectData model{};
    model.root = &root;
    model.lowerExtent = -0.75f;
    v.objectData = &model;
    mlSetSpawnPosition(1, 25600.5, -100, 5);
    EXPECT_EQ(mlPlaceVehicle(&v), 0);
    EXPECT_DOUBLE_EQ(v.modelPosition.z, 5.75);
    FLOAT64VECTOR origin{0, 0, 0};
    trnGetWorldOrigin(&origin);
    EXPECT_NEAR(root.matrix.e[12], 25600.5 - origin.x, 1e-2);
    EXPECT_NEAR(root.matrix.e[14], -5.75 - origin.z, 1e-4);
    v.objectData = nullptr;

    // With the game clock running the placement takes its time and restarts the simulation clock:
    // the first step does not place the vehicle again (which would restart the clock once more).
    static uint32_t clock = 0;
    clock = 7000;
    mlSetClockSource([] { return clock; });
    mlSetSpawnPosition(1, 25600.5, -100, 5);
    EXPECT_EQ(mlPlaceVehicle(&v), 0);
    EXPECT_EQ(v.placementTime, 7000);
    EXPECT_EQ(v.simClock, 7000);
    v.position.x += 3;  // a re-placement would put it back
    clock += 100;
    mlUpdateVehicle(&v);
    EXPECT_NEAR(v.position.x, 25603.5, 0.1) << "placed again by its first step";
    mlSetClockSource(nullptr);
    mlSetSpawnObject(0, 0, -1, 1);
    mltest::groundHeight = 0;
}

// The spawn height's lift by the model's reach below its origin (never into the ground; 1 m
// without a model; a soldier 1 m more), and a draped spawn point taking the vehicle up with it.
TEST(SpawnPoint, LiftAndConformance)
{
    mlObjectData below{}, above{};
    below.lowerExtent = -1.5f;
    above.lowerExtent = 0.4f;
    struct {
        const mlObjectData* model;
        int category;
        double lift;
    } cases[] = {{nullptr, VEH_TYPE_GROUND, 1}, {nullptr, VEH_TYPE_PERSON, 2}, {&below, VEH_TYPE_AIR, 1.5},
                 {&above, VEH_TYPE_GROUND, 0}, {&above, VEH_TYPE_PERSON, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(mlSpawnLift(c.model, c.category), c.lift) << c.category;

    piUNIFIED_VERTEX modelled[1]{}, draped[1]{};
    modelled[0].z = 0.25f;
    draped[0].z = -0.25f;  // half a metre up
    OBJECT spawn{};
    spawn.vertexCount = 1;
    spawn.vertices = modelled;
    EXPECT_EQ(mlSpawnConformance(&spawn), 0) << "not draped";
    spawn.verticesOwn = draped;
    EXPECT_NEAR(mlSpawnConformance(&spawn), -0.5, 1e-6);
    EXPECT_EQ(mlSpawnConformance(nullptr), 0);
}

// A building's spawn point gives the vehicle its place and heading: what hangs below the spawn
// joint is drawn 2 m below the origin's level (the drawing frame's vertical axis points down),
// turned 30 degrees about the vertical; a joint without anything below it gives its own, at its
// origin.
TEST(SpawnPoint, PlaceAndHeadingComeFromWhatTheJointCarries)
{
    FLOAT64VECTOR origin{0, 0, 0};
    trnGetWorldOrigin(&origin);
    const float turn[3] = {0, 0, 0.5235988f};
    OBJECT joint{}, below{};
    mathEulerToMatrix(below.matrix.e, MATH_EULER_ZYX_ROTATING, turn);
    below.matrix.e[12] = 120, below.matrix.e[13] = -40, below.matrix.e[14] = 2;
    obMatrixIdentity(&joint.matrix);
    joint.matrix.e[12] = 7;
    joint.child = &below;
    double at[3];
    AttitudeVector attitude{1, 1, 1};
    mlSpawnPointPose(&joint, at, &attitude);
    EXPECT_NEAR(at[0], origin.x + 120, 1e-4);
    EXPECT_NEAR(at[1], origin.y - 40, 1e-4);
    EXPECT_NEAR(at[2], -origin.z - 2, 1e-4);
    EXPECT_NEAR(attitude.a0, 0, 1e-6);
    EXPECT_NEAR(attitude.a1, 0, 1e-6);
    EXPECT_NEAR(attitude.a2, 0.5235988, 1e-5) << "the body faces as the point is drawn";
    joint.child = nullptr;
    mlSpawnPointPose(&joint, at, &attitude);
    EXPECT_NEAR(at[0], origin.x + 7, 1e-4);
    EXPECT_NEAR(attitude.a2, 0, 1e-6);
    // A bare joint whose origin stands 40 m along y and 1 m up in its model (the file's vertical
    // axis up): the point is there, carried by the joint's matrix.
    OBDOFDEF definition{};
    definition.v[1] = -40, definition.v[2] = 1;
    definition.v[3] = 1, definition.v[4] = -40, definition.v[2 + 3] = 1;
    definition.v[6] = 0, definition.v[7] = -39, definition.v[8] = 1;
    OBDOF dof{};
    dof.definition = &definition;
    joint.flags = OBJECT_DOF;
    joint.dof = &dof;
    mlSpawnPointPose(&joint, at, &attitude);
    EXPECT_NEAR(at[0], origin.x + 7, 1e-4);
    EXPECT_NEAR(at[1], origin.y - 40, 1e-4);
    EXPECT_NEAR(at[2], -origin.z + 1, 1e-4);
    EXPECT_NEAR(attitude.a2, 0, 1e-6) << "its axes face +y: the building's heading";
    // Its axes turned about the vertical: x toward -x, the xy point toward -y. In a building
    // turned 0 or 30 degrees the point faces the other way: 180 degrees more, level.
    definition.v[3] = -1, definition.v[7] = -41;
    for (const float building : {0.0f, 0.5235988f}) {
        const float placement[3] = {0, 0, building};
        mathEulerToMatrix(joint.matrix.e, MATH_EULER_ZYX_ROTATING, placement);
        mlSpawnPointPose(&joint, at, &attitude);
        EXPECT_NEAR(std::remainder(attitude.a2 - building - 3.14159265, 2 * 3.14159265), 0, 1e-5) << attitude.a2;
        // Inside the attitude's range as a float angle too.
        EXPECT_LT(std::fabs(float(attitude.a2)), float(M_PI)) << building;
        EXPECT_NEAR(attitude.a0, 0, 1e-6) << building;
        EXPECT_NEAR(attitude.a1, 0, 1e-6) << building;
    }
}

namespace {

// One ground triangle of the vehicle's collision neighbourhood: a slope rising toward +y by an
// angle, through the world origin, wide enough to hold the car (drawing frame: height down).
struct Slope {
    explicit Slope(double angle)
    {
        const double t = std::tan(angle);
        const double world[3][3] = {{-50, -50, -50 * t}, {50, -50, -50 * t}, {0, 50, 50 * t}};
        for (int k = 0; k < 3; ++k) {
            vertices[k] = piUNIFIED_VERTEX{};
            vertices[k].x = float(world[k][0]);
            vertices[k].y = float(world[k][1]);
            vertices[k].z = float(-world[k][2]);
            indices[k] = uint16_t(k);
        }
        const float n[3] = {0, float(-std::sin(angle)), float(-std::cos(angle))};
        std::memcpy(normal, n, sizeof n);
        // Each edge's outward normal in the triangle's plane, through its first corner.
        for (int k = 0; k < 3; ++k) {
            const piUNIFIED_VERTEX &a = vertices[k], &b = vertices[(k + 1) % 3], &c = vertices[(k + 2) % 3];
            const float e[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
            float o[3] = {e[1] * n[2] - e[2] * n[1], e[2] * n[0] - e[0] * n[2], e[0] * n[1] - e[1] * n[0]};
            if (o[0] * (c.x - a.x) + o[1] * (c.y - a.y) + o[2] * (c.z - a.z) > 0)
                o[0] = -o[0], o[1] = -o[1], o[2] = -o[2];
            std::memcpy(&edges[k * 3], o, sizeof o);
        }
        float* m[2] = {object.matrix.e, object.parentMatrix.e};
        for (float* e : m) {
            std::memset(e, 0, 16 * sizeof(float));
            e[0] = e[5] = e[10] = e[15] = 1;
        }
        object.vertices = vertices;
        object.vertexCount = 3;
        object.indices = indices;
        object.faceCount = 1;
        object.faceNormals = normal;
        object.faceData = edges;
    }
    // Makes it the vehicle's whole neighbourhood.
    void under(mlVEHICLE& v)
    {
        v.pairCount = 0;
        v.groundCount = 1;
        v.groundObjects[0] = &object;
        v.groundTriangles[0] = 0;
    }
    OBJECT object{};
    piUNIFIED_VERTEX vertices[3];
    uint16_t indices[3];
    float normal[3];
    float edges[9];
};

}  // namespace

// The gear's probe and the hull's contact points find the ground in the vehicle's neighbourhood
// and take their normal from the triangle they hit; the world's ground (here a flat plane 5 m
// below) is not asked while the neighbourhood holds something.
TEST_F(Car, ProbesTakeTheNeighbourhoodsTriangleAndItsNormal)
{
    mltest::groundHeight = -5;
    for (double angle : {0.0, 0.3}) {
        SCOPED_TRACE(angle);
        Slope slope(angle);
        slope.under(v);
        // The gear: 2 cm above the slope at y = 0, its probe reaching 5 cm below its point.
        double depth = 0, normal[3];
        const double point[3] = {0, 0, 0.02}, axis[3] = {0, 0, 1};
        gear[0].surface[4] = 1;
        EXPECT_EQ(mlProbeGround(&depth, normal, &gear[0], point, axis, 0, &v), 1);
        EXPECT_NEAR(depth, -0.03, 1e-4);
        EXPECT_NEAR(normal[1], -std::sin(angle), 1e-5);
        EXPECT_NEAR(normal[2], std::cos(angle), 1e-5);

        // A hull point 0.5 m above the slope's top, its 1 m probe pressed in: pushed out along the
        // slope's normal.
        OBJECT node{};
        mlCONTACT contact{};
        contact.node = &node;
        contact.origin[2] = 0.5 - v.modelPosition.z;
        contact.down[2] = -1;
        contact.length = 1;
        contact.world[2] = v.modelPosition.z + contact.origin[2];
        mlObjectData data{};
        data.contacts = &contact;
        data.contactCount = 1;
        v.objectData = &data;
        double applied[3] = {0, 0, 0}, sum[3] = {0, 0, 0};
        mlStepContactPoints(&v, 0, 0.02, applied, sum);
        v.objectData = nullptr;
        const double f = std::sqrt(double(contact.force[0]) * contact.force[0] +
                                   double(contact.force[1]) * contact.force[1] +
                                   double(contact.force[2]) * contact.force[2]);
        ASSERT_GT(f, 1000);
        EXPECT_NEAR(contact.force[1] / f, -std::sin(angle), 1e-4);
        EXPECT_NEAR(contact.force[2] / f, std::cos(angle), 1e-4);
    }
    v.groundCount = 0;
}

// When the neighbourhood's only hits are ones the probe may not take (here a ship's probe passing
// over water), the ground below is the world's to find, as when nothing is near: a vehicle over
// such a part does not fall through the ground.
TEST_F(Car, AProbeThatMayTakeNoNeighbourhoodHitAsksTheWorld)
{
    qx3test::DataDir data;
    data.write("vehicles/ground.csv", "default,1,0,0.9,0.9,1,1,2,0,1,1,d1,d2,d3,1,1,0,0,0,0,3,3,3,3,3,1\n");
    ASSERT_EQ(mlLoadGroundSurfaces(), 0);
    mltest::groundHeight = -5;
    // The slope's triangle as a registered object of the world (the surface table answers only for
    // those).
    Slope slope(0);
    OBJECT* water = obNewObject();
    water->matrix = slope.object.matrix;
    water->parentMatrix = slope.object.parentMatrix;
    water->vertices = slope.object.vertices;
    water->vertexCount = slope.object.vertexCount;
    water->indices = slope.object.indices;
    water->faceCount = slope.object.faceCount;
    water->faceNormals = slope.object.faceNormals;
    water->faceData = slope.object.faceData;
    char texture[] = "sea.bmp";  // the default row: factor 1, water to a ship
    water->textureName = texture;
    slope.under(v);
    v.groundObjects[0] = water;
    const double top[3] = {0, 0, 1}, bottom[3] = {0, 0, -10};
    mlGROUND_HIT hit{};
    ASSERT_EQ(mlNeighbourhoodProbe(&v, top, bottom, 0, &hit), 1);
    EXPECT_NEAR(hit.point[2], 0, 1e-4) << "the neighbourhood's own triangle";
    hit = mlGROUND_HIT{};
    ASSERT_EQ(mlNeighbourhoodProbe(&v, top, bottom, ML_PROBE_SHIP_PASSES_WATER, &hit), 1)
        << "nothing taken in the neighbourhood: the world's ground";
    EXPECT_NEAR(hit.point[2], -5, 1e-4);
    EXPECT_EQ(hit.object, nullptr);
    water->textureName = nullptr;
    water->vertices = nullptr;
    water->indices = nullptr;
    water->faceNormals = nullptr;
    water->faceData = nullptr;
    water->vertexCount = water->faceCount = 0;
    obFreeObject(water);
    v.groundCount = 0;
    mlFreeGroundSurfaces();
}

// A road wheel names its drive wheel by the start of a component's name. A component of another
// kind under that name (a crew position, whose record is one word) is no drive wheel: the road
// wheel runs by itself and the other record is left as it was (its torque and inertia were written
// past the word's end).
TEST_F(Car, OnlyAGearComponentDrivesARoadWheel)
{
    auto crewRecord = std::make_unique<int32_t>(7);
    parts[0].type = ML_COMP_CREW;
    parts[0].typeRecord = crewRecord.get();
    gear[3].gearType = ML_GEAR_TRACKROAD;
    ASSERT_EQ(mlParseGearKey(&gear[3], "drivewheel", "b", &list, &parts[4]), 0);
    ASSERT_EQ(gear[3].driveWheel, &parts[0]);
    EXPECT_EQ(mlGearOf(gear[3].driveWheel), nullptr);
    mlUpdateVehicleAt(&v, now);
    v.position = {0, 0, 0.5};
    run(2000);
    EXPECT_EQ(*crewRecord, 7);
    EXPECT_LT(speed(), 0.01) << "the car settles on its four wheels";
    // A gear under the name drives it.
    ASSERT_EQ(mlParseGearKey(&gear[3], "drivewheel", "wheel1", &list, &parts[4]), 0);
    EXPECT_EQ(mlGearOf(gear[3].driveWheel), &gear[0]);
    parts[0].typeRecord = nullptr;
}
