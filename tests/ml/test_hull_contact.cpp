// The hull's contact points over flat ground: a dropped hull comes to rest on them, and a strike
// into the ground faster than 30 m/s wrecks the vehicle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "ml/mlbody.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ml_ground.h"
#include "local_model.h"

namespace {


// A hull of 2000 kg with a contact point at each corner probing 1 m down.
struct Hull : ::testing::Test {
    void SetUp() override
    {
        mltest::groundHeight = 0;
        mlSetGroundProbe(mltest::flatGround);
        mlInitVehicle(&v);
        part = mlCOMPONENT{};
        part.type = ML_COMP_BALLAST;
        part.mass = 2000;
        part.z = 1;
        part.inertiaRoll = part.inertiaPitch = part.inertiaYaw = 4000;
        list.count = 1;
        list.components = &part;
        v.components = &list;
        const double corners[4][2] = {{-1, 2}, {1, 2}, {-1, -2}, {1, -2}};
        for (int i = 0; i < 4; ++i) {
            contacts[i] = mlCONTACT{};
            contacts[i].origin[0] = corners[i][0];
            contacts[i].origin[1] = corners[i][1];
            contacts[i].origin[2] = 0;
            contacts[i].down[2] = -1;
            contacts[i].length = 1;
        }
        data = mlObjectData{};
        data.contacts = contacts;
        data.contactCount = 4;
        v.objectData = &data;
        mlComputeMassProperties(&v);
        mlExportPose(&v);
        mlUpdateVehicleAt(&v, now);
    }
    void TearDown() override
    {
        v.components = nullptr;
        v.objectData = nullptr;
        mlSetGroundProbe(nullptr);
    }
    // Puts the hull's underside (the probes' origins) at a height, falling at a speed.
    void drop(double height, double falling)
    {
        v.position = {0, 0, height + part.z};
        v.velocity[2] = falling;  // the model's vertical axis counts downwards
        mlExportPose(&v);
    }
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 20)
            mlUpdateVehicleAt(&v, now += 20);
    }
    mlVEHICLE v{};
    mlCOMPONENT part{};
    mlCOMPONENT_LIST list{};
    mlCONTACT contacts[4]{};
    mlObjectData data{};
    int now = 1000;
};

}  // namespace

TEST_F(Hull, ADroppedHullComesToRest)
{
    drop(3, 0);
    run(6000);
    EXPECT_EQ(v.crashes, 0);
    EXPECT_EQ(v.stopped, 0);
    // The springs carry the weight with the probes' ends a little below the ground.
    EXPECT_GT(v.modelPosition.z, 0.8);
    EXPECT_LT(v.modelPosition.z, 1.0);
    const double speed = std::sqrt(v.velocity[0] * v.velocity[0] + v.velocity[1] * v.velocity[1] +
                                   v.velocity[2] * v.velocity[2]);
    EXPECT_LT(speed, 0.05);
    EXPECT_NEAR(v.attitude.a0, 0, 0.01);
    EXPECT_NEAR(v.attitude.a1, 0, 0.01);
}

TEST_F(Hull, AStrikeFasterThan30MetresASecondWrecks)
{
    struct {
        double speed;
        int wrecked;
    } cases[] = {{29, 0}, {31, 1}};
    for (const auto& c : cases) {
        v.stopped = v.destroyed = v.crashes = 0;
        // Just above the ground: the probes meet it in the next step, before gravity adds much.
        drop(1.0 + c.speed * 0.02 * 0.5, c.speed);
        run(200);
        EXPECT_EQ(v.crashes, c.wrecked) << c.speed << " m/s";
        EXPECT_EQ(v.stopped, c.wrecked) << c.speed << " m/s";
    }
}

// A hull found far under the ground (it fell through it) is wrecked and put back on the ground,
// where it stays.
TEST_F(Hull, AWreckUnderTheGroundRestsOnIt)
{
    drop(-150, 0);
    run(100);
    EXPECT_EQ(v.stopped, 1);
    EXPECT_EQ(v.destroyed, 1);
    EXPECT_NEAR(v.modelPosition.z, 0, 0.05) << "the underside on the ground";
    run(2000);
    EXPECT_NEAR(v.modelPosition.z, 0, 0.05) << "at rest there";
    EXPECT_EQ(v.velocity[2], 0);
}

#include "ob/ob.h"
#include "ogl/pi.h"

// A line collider's hit ahead: a lorry backing into an obstacle at 2 m/s bounces off at 0.2 m/s,
// a ship keeps 1 m/s of its approach; 29 m/s only bounces, 31 m/s wrecks; moving away nothing.
TEST(LineColliders, AHitBouncesAndAFastOneWrecks)
{
    struct Case {
        double speed;
        bool ship;
        double after;
        int wrecked;
    } cases[] = {{2, false, -0.2, 0}, {2, true, 1.0, 0}, {29, false, -2.9, 0}, {31, false, -3.1, 1}, {-2, false, -2, 0}};
    for (const Case& c : cases) {
        mlVEHICLE v{};
        mlInitVehicle(&v);
        v.position = {0, 0, 10};
        v.velocity[1] = c.speed;  // north, toward the hit
        const double hit[3] = {0, 5, 10};
        EXPECT_NEAR(mlLineColliderBounce(&v, hit, c.ship, 0.02), std::max(c.speed, 0.0), 1e-9) << "came on at";
        EXPECT_NEAR(v.velocity[1], c.after, 1e-9) << c.speed << (c.ship ? " ship" : "");
        EXPECT_EQ(v.stopped, c.wrecked) << c.speed;
        if (c.speed > 0) {
            EXPECT_NEAR(v.acceleration[1], (c.after - c.speed) / 0.02, 1e-6);
        }
    }
}

#include <vector>

#include "../trn/model_fixture.h"
#include "ml/ml.h"

namespace {

// A vehicle model 3 m about and 2 m tall, standing at a render-frame point.
void standAt(mlVEHICLE& v, mlObjectData& data, const float render[3])
{
    mlInitVehicle(&v);
    data.hitRadius = 3;
    data.upperExtent = 2;
    v.objectData = &data;
    double world[3];
    mlRenderToWorld(render, world);
    v.position = {world[0], world[1], world[2]};
    mlExportPose(&v);
}

}  // namespace

// A building's wall ahead of the hull after the world origin moved (the building's nodes moved
// with it, its record keeps the box it was loaded with): the neighbourhood finds the wall and the
// line collider reaching through it bounces the vehicle back.
TEST(LineColliders, AWallAheadBouncesTheVehicleAfterTheOriginMoved)
{
    trncdInitRecords();
    std::vector<OBJECT*> roots;
    // A box of 20 m loaded round the render origin, then moved 100 m east and 50 m north: its
    // south wall stands at y = 40.
    ASSERT_NE(trntest::boxBuilding(roots, 0, 1, 3u << 16 | 1u << 24), nullptr);
    const float shift[3] = {100, 50, 0};
    trncdShiftOrigin(shift);

    mlVEHICLE v{};
    mlObjectData data{};
    const float centre[3] = {100, 37, -1};  // render frame: 1 m above the ground
    standAt(v, data, centre);
    // One collider from the hull's middle 4 m ahead, through the wall.
    OBJECT hull{};
    for (int k = 0; k < 4; ++k)
        hull.matrix.e[5 * k] = 1;
    v.lineColliderCount = 1;
    v.lineNode[0] = &hull;
    std::memcpy(v.lineStart[0], centre, sizeof centre);
    v.lineEnd[0][0] = 100;
    v.lineEnd[0][1] = 41;
    v.lineEnd[0][2] = -1;
    v.velocity[1] = 2;  // north, toward the wall

    mlUpdateCollisionCandidates(&v, 1);
    mlUpdateCollisionObjects(&v);
    EXPECT_GT(v.pairCount, 0) << "the wall is in the neighbourhood";
    mlCheckLineColliders(&v, 0.02);
    EXPECT_NEAR(v.velocity[1], -0.2, 1e-6) << "bounced back off the wall";
    EXPECT_EQ(v.stopped, 0);

    // The lists let go of the records before they are freed.
    trncdInitRecords();
    mlUpdateCollisionCandidates(&v, 1);
    for (OBJECT* r : roots)
        obFreeTreeNodes(r);
    v.objectData = nullptr;
}

#include "support/data_dir.h"


// The world's probe (asked when the model's own neighbourhood gives nothing it may take) names
// the nearby object it stopped on, above the ground, so that object's own surface answers: a
// ship's probe passes the water it floats on whether its neighbourhood or the world met it, also
// where the table's default surface is none a ship passes.
TEST(WorldProbe, TheHitNamesTheNearbyObjectItStoppedOn)
{
    qx3test::DataDir files;
    files.write("vehicles/ground.csv", "default,1,0,0.9,0.9,0.5,1,2,0,1,1,d1,d2,d3,1,1,0,0,0,0,3,3,3,3,3,1\n"
                                       "sea,1,0,0.9,0.9,1,1,2,0,1,1,d1,d2,d3,1,1,0,0,0,0,3,3,3,3,3,1\n");
    ASSERT_EQ(mlLoadGroundSurfaces(), 0);
    mlSetGroundProbe(nullptr);
    trncdInitRecords();
    std::vector<OBJECT*> roots;
    // A box of 20 m, its top 20 m up, its faces the sea's.
    ASSERT_NE(trntest::boxBuilding(roots, 0, 1, 3u << 16 | 1u << 24), nullptr);
    OBJECT* box = roots[0]->child->child->child->child;  // model > bunker > lod > collision > walls
    ASSERT_STREQ(box->name, "walls");
    char texture[] = "sea.bmp";
    box->textureName = texture;

    mlVEHICLE v{};
    mlObjectData data{};
    const float over[3] = {2, 3, -22}, top[3] = {2, 3, -25}, below[3] = {2, 3, -15};
    standAt(v, data, over);
    double at[3], start[3], end[3];
    mlRenderToWorld(over, at);
    mlRenderToWorld(top, start);
    mlRenderToWorld(below, end);
    mlUpdateCollisionCandidates(&v, 1);
    mltest::localModel = &v;

    mlGROUND_HIT hit{};
    ASSERT_EQ(mlProbeSegment(start, end, &hit), 1);
    EXPECT_NEAR(hit.point[2], at[2] - 2, 1e-3) << "the box's top";
    EXPECT_EQ(hit.object, box);
    float surface[5];
    mlHitSurface(hit, surface);
    EXPECT_FLOAT_EQ(surface[4], 1) << "the sea's row, not the default's";

    // The neighbourhood's own hit on the water is passed by a ship's probe: the world's is the
    // same water.
    mlUpdateCollisionObjects(&v);
    ASSERT_GT(v.pairCount, 0);
    hit = mlGROUND_HIT{};
    ASSERT_EQ(mlNeighbourhoodProbe(&v, start, end, ML_PROBE_SHIP_PASSES_WATER, &hit), 1);
    EXPECT_EQ(hit.object, box);
    mlHitSurface(hit, surface);
    EXPECT_FLOAT_EQ(surface[4], 1);

    mltest::localModel = nullptr;
    box->textureName = nullptr;
    trncdInitRecords();
    mlUpdateCollisionCandidates(&v, 1);
    mlUpdateCollisionObjects(&v);
    for (OBJECT* r : roots)
        obFreeTreeNodes(r);
    v.objectData = nullptr;
    mlFreeGroundSurfaces();
}

// The hit box's edges become the line colliders: two triangles that share an edge give five, the
// shared edge kept in the direction of the first triangle.
TEST(LineColliders, SharedEdgesAreKeptOnce)
{
    piUNIFIED_VERTEX vertices[4]{};
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        vertices[i].x = corners[i][0];
        vertices[i].y = corners[i][1];
        vertices[i].z = corners[i][2];
    }
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    OBJECT box{};
    box.flags = OBJECT_VISIBLE;
    box.vertices = vertices;
    box.vertexCount = 4;
    box.indices = indices;
    box.faceCount = 2;
    OBJECT root{};
    root.flags = OBJECT_GROUP;
    mlObjectData data{};
    data.root = &root;
    data.hitbox = &box;
    mlVEHICLE v{};
    mlInitVehicle(&v);
    v.components = nullptr;
    mlSetupWeaponObjects(&v, &data);
    ASSERT_EQ(v.lineColliderCount, 5);
    // The shared edge (1 -> 2 in the first triangle, 2 -> 1 in the second) once, as 1 -> 2.
    EXPECT_FLOAT_EQ(v.lineStart[1][0], 1);
    EXPECT_FLOAT_EQ(v.lineEnd[1][1], 1);
    EXPECT_EQ(v.lineNode[4], &box);
}

#include "ml/mlvars.h"

// A fire director looking north at 100 m: the gun on its line of sight keeps traverse and
// elevation 0, a gun 10 m to the east turns west by atan(0.1) (the other way when the director's
// traverse is reversed); below a sight range of 10 m nothing moves.
TEST(FireDirectors, GunsTurnTowardTheDirectorsAimPoint)
{
    OBDOF directorJoint{}, centreJoint{}, eastJoint{};
    for (OBDOF* d : {&directorJoint, &centreJoint, &eastJoint})
        for (int k = 0; k < 4; ++k)
            d->fromLocal.e[5 * k] = 1;
    eastJoint.fromLocal.e[12] = 10;
    OBJECT child{}, director{}, centre{}, east{};
    for (OBJECT* n : {&child, &director, &centre, &east})
        for (int k = 0; k < 4; ++k)
            n->parentMatrix.e[5 * k] = 1;
    director.dof = &directorJoint;
    director.child = &child;
    centre.dof = &centreJoint;
    east.dof = &eastJoint;
    mlObjectData data{};
    data.directors[0] = &director;
    data.guns[0][0] = &centre;
    data.guns[0][1] = &east;
    mlVEHICLE v{};
    mlInitVehicle(&v);
    v.objectData = &data;
    auto converge = [](int gun, float* traverse, float* elevation) {
        mlGetControlValue(traverse, 148, gun);
        mlGetControlValue(elevation, 164, gun);
    };
    mlSetConvergence(1, 2, 0.5, 0.5);
    mlAimFireDirectorsAt(&v, 9);
    float t = 0, e = 0;
    converge(1, &t, &e);
    EXPECT_FLOAT_EQ(t, 0.5f) << "below 10 m nothing moves";

    const double pi = double(3.1415927f);
    struct Case {
        int reversed;
        double traverse;
    } cases[] = {{0, -std::atan(0.1) / pi}, {1, std::atan(0.1) / pi}};
    for (const Case& c : cases) {
        data.reversedTraverse[0] = c.reversed;
        mlAimFireDirectorsAt(&v, 100);
        converge(0, &t, &e);
        EXPECT_NEAR(t, 0, 1e-6);
        EXPECT_NEAR(e, 0, 1e-6);
        converge(1, &t, &e);
        EXPECT_NEAR(t, c.traverse, 1e-5) << c.reversed;
        EXPECT_NEAR(e, 0, 1e-5);
    }
    v.objectData = nullptr;
}

#include <memory>

#include "veh/vehicle.h"

// A rider whose carrier has gone is let go where it is: the carrier handle, the rider position and
// the cargo word clear, and the step's forces are dropped; a rider still placed keeps its carrier.
TEST(CarrierRide, ARiderWithoutItsCarrierIsLetGo)
{
    auto vehicle = std::make_unique<vehVehicle>();
    mlVEHICLE v{};
    mlInitVehicle(&v);
    v.vehicle = vehicle.get();
    v.typeIndex = -1;
    v.force[2] = 500;
    v.carrierHandle = 77;
    v.riderPosition = 128;
    v.loadedAsCargo = 1;
    vehicle->riderPosition = VEH_RIDER_DECK;
    vehicle->carrierId = 77;  // no such vehicle
    mlStepRider(&v);
    EXPECT_EQ(v.carrierHandle, 0);
    EXPECT_EQ(v.riderPosition, 0);
    EXPECT_EQ(v.loadedAsCargo, 0);
    EXPECT_EQ(v.force[2], 0);

    v.carrierHandle = 77;
    v.riderPosition = 3;
    vehicle->riderPosition = VEH_RIDER_NONE;  // placed: nothing to do
    mlStepRider(&v);
    EXPECT_EQ(v.carrierHandle, 77);
    v.vehicle = nullptr;
}
