// Vehicles carried by vehicles: segments against other vehicles' hit boxes, the player's vehicle
// taken onto a friendly hoist's hook and set down again, and the hoist that stops on what its
// hook or its load strikes.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/gameloop.h"
#include "memmac/mem.h"
#include "ml/ml.h"
#include "ml/mlbody.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ml_ground.h"
#include "ob/ob.h"
#include "support/data_dir.h"
#include "trn/model_fixture.h"
#include "veh/veh.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehtype.h"

// With a roof over the tests' plane, the terrain's own surface is the plane.
extern "C" int __real__Z18trnGetGroundHeightffPf(float x, float y, float* height);
extern "C" int __wrap__Z18trnGetGroundHeightffPf(float x, float y, float* height)
{
    if (!std::isfinite(mltest::roofHeight))
        return __real__Z18trnGetGroundHeightffPf(x, y, height);
    *height = float(mltest::groundHeight);
    return 1;
}

namespace {

// A vehicle of the manager's list with a test model: a root, a "hitbox" group holding a box of
// half-size 1 (2 m tall from the origin up) and, for a crane, a hook node 4 m above its origin.
struct TestVehicle {
    vehVehicle* v = nullptr;
    mlObjectData model{};
    OBJECT* hook = nullptr;
};

struct Cargo : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(vehLoadTypes(), 0);
        obStoreInit();
        mltest::groundHeight = 0;
        mltest::groundFactor = 1;
        mlSetGroundProbe(mltest::flatGround);
        ground.Type = VEH_TYPE_GROUND;
        crane.Type = VEH_TYPE_SEA;
    }
    void TearDown() override
    {
        for (TestVehicle* t : made) {
            t->v->model = nullptr;
            t->v->ml = nullptr;
            vehmainFreeVehicle(t->v);
            obFreeTreeNodes(t->model.root);
            delete t;
        }
        if (own) {
            mlReleaseVehicle(own);
            memFree(own);
        }
        mlSetGroundProbe(nullptr);
        mltest::groundHeight = 0;
        mltest::roofHeight = std::numeric_limits<double>::quiet_NaN();
    }
    TestVehicle* add(int id, vehType* type, double x, double y, double z, bool withHook = false)
    {
        auto* t = new TestVehicle;
        made.push_back(t);
        EXPECT_EQ(vehmainAllocVehicle(&t->v, id, 0), 0);
        t->v->type = type;
        t->v->side = 1;
        t->v->position[0] = x, t->v->position[1] = y, t->v->position[2] = z;
        OBJECT* root = trntest::node(nullptr, "root", nullptr, OBJECT_GROUP);
        OBJECT* hitbox = trntest::node(root, "hitbox", nullptr, OBJECT_GROUP);
        trntest::makeBox(trntest::node(hitbox, "box", nullptr), 0, 0, 1);
        t->model.root = root;
        t->model.hitbox = hitbox;
        t->model.hitRadius = 3;
        t->model.lowerExtent = 0;
        t->model.upperExtent = 2;
        if (withHook) {
            t->hook = trntest::node(root, "hook", nullptr, OBJECT_DOF);
            const double at[3] = {x, y, z + 4};
            float r[3];
            mlWorldToRender(at, r);
            obMatrixIdentity(&t->hook->matrix);
            t->hook->matrix.e[12] = r[0], t->hook->matrix.e[13] = r[1], t->hook->matrix.e[14] = r[2];
            t->model.hoistHook = t->hook;
        }
        t->v->model = &t->model;
        ++gameloopTime;  // the hit geometry is posed afresh
        return t;
    }
    // The player's vehicle: a physics model of one 1000 kg part whose origin stands at the point.
    TestVehicle* addOwn(int id, double x, double y, double z)
    {
        TestVehicle* t = add(id, &ground, x, y, z);
        own = static_cast<mlVEHICLE*>(memAlloc(int(sizeof(mlVEHICLE))));
        mlInitVehicle(own);
        own->vehicle = t->v;
        own->objectData = &t->model;
        own->modelPosition = own->position = {x, y, z};
        mlExportPose(own);
        t->v->ml = own;
        return t;
    }
    std::string toggle()
    {
        testing::internal::CaptureStdout();
        mlToggleCargo(own);
        return testing::internal::GetCapturedStdout();
    }
    qx3test::LooseDemoData demo;
    vehType ground, crane;
    std::vector<TestVehicle*> made;
    mlVEHICLE* own = nullptr;
};

void segment(double x, double y, double fromZ, double toZ, float a[3], float b[3])
{
    const double s[3] = {x, y, fromZ}, e[3] = {x, y, toZ};
    mlWorldToRender(s, a);
    mlWorldToRender(e, b);
}

// A vertical segment meets a vehicle's hit box only where the box stands (a short one inside the
// hit radius too); the hit-map choice without an "outside" part meets nothing; the search passes over the vehicle it is told to skip.
TEST_F(Cargo, SegmentsFindTheVehiclesTheyCross)
{
    TestVehicle* a = add(7001, &ground, 100, 50, 0);
    TestVehicle* b = add(7002, &ground, 120, 50, 0);
    struct {
        double x;
        int choice;
        vehVehicle* expected;
        double from, to;
    } cases[] = {{100.5, 1, a->v, 10, -1},
                 {120.2, 1, b->v, 10, -1},
                 {110, 1, nullptr, 10, -1},
                 {100.5, 0, nullptr, 10, -1},
                 {100.5, 1, a->v, 2.5, 1.5}};  // a short segment wholly inside the hit radius
    for (const auto& c : cases) {
        float s[3], e[3];
        segment(c.x, 50, c.from, c.to, s, e);
        EXPECT_EQ(mlSegmentHitsVehicle(a->v, s, e, c.choice) || mlSegmentHitsVehicle(b->v, s, e, c.choice),
                  c.expected != nullptr)
            << c.x << " choice " << c.choice;
        if (c.choice == 1) {
            EXPECT_EQ(mlFindVehicleHitBySegment(nullptr, s, e), c.expected) << c.x;
        }
    }
    float s[3], e[3];
    segment(100.5, 50, 10, -1, s, e);
    EXPECT_EQ(mlFindVehicleHitBySegment(a->v, s, e), nullptr) << "the vehicle itself is passed over";
}

// Taken onto the hook of a friendly crane whose hook hangs within reach of the vehicle's top:
// refused while the crane moves faster than 5 m/s or its hook holds another load; a hook out of
// reach finds nothing. Once loaded the vehicle rides the crane at rider position 128.
TEST_F(Cargo, LoadingOntoAFriendlyHook)
{
    addOwn(5001, 0, 0, 2.5);  // its top 4.5 m up: the hook hangs 0.5 m above
    TestVehicle* c = add(7001, &crane, 0, 0, 0, true);
    own->primaryTrigger = own->primaryLatched = 1;

    c->v->velocity[1] = 6;
    EXPECT_NE(toggle().find("moves too fast"), std::string::npos);
    c->v->velocity[1] = 0;
    TestVehicle* load = add(7002, &ground, 30, 0, 0);
    load->v->carrierId = 7001;
    load->v->riderPosition = 128;
    EXPECT_NE(toggle().find("holds a load"), std::string::npos);
    EXPECT_EQ(own->carrierHandle, 0);
    load->v->carrierId = 0;

    own->modelPosition.z = 1.0;  // the top 1 m below the hook
    mlExportPose(own);
    EXPECT_NE(toggle().find("no hoist above"), std::string::npos);
    own->modelPosition.z = 2.5;
    mlExportPose(own);
    EXPECT_NE(toggle().find("loaded on the hoist of vehicle 7001"), std::string::npos);
    EXPECT_EQ(own->carrierHandle, 7001);
    EXPECT_EQ(own->riderPosition, 128);
    EXPECT_EQ(own->loadedAsCargo, 1);
    EXPECT_EQ(own->vehicle->carrierId, 7001);
    EXPECT_EQ(own->vehicle->riderPosition, 128u);
    EXPECT_EQ(own->primaryTrigger, 0);
    EXPECT_EQ(own->primaryLatched, 0);
}

// A hook that is a joint hangs at its joint's origin, not at its node's: a node drawn at the
// crane's origin whose joint lies 4 m up takes the load; without the joint the pick-up names how
// far off the nearest hook is.
TEST_F(Cargo, TheHookHangsAtItsJointsOrigin)
{
    addOwn(5001, 0, 0, 2.5);  // its top 4.5 m up
    TestVehicle* c = add(7001, &crane, 0, 0, 0, true);
    const double base[3] = {0, 0, 0}, joint[3] = {0, 0, 4};
    float r0[3], r1[3];
    mlWorldToRender(base, r0);
    mlWorldToRender(joint, r1);
    c->hook->matrix.e[12] = r0[0], c->hook->matrix.e[13] = r0[1], c->hook->matrix.e[14] = r0[2];
    EXPECT_NE(toggle().find("no hoist above the vehicle: the nearest hook +0.00 +0.00 -4.50 m off its top"),
              std::string::npos);

    OBDOF dof{};
    obMatrixIdentity(&dof.fromLocal);
    for (int k = 0; k < 3; ++k) dof.fromLocal.e[12 + k] = r1[k] - r0[k];
    c->hook->dof = &dof;
    EXPECT_NE(toggle().find("loaded on the hoist of vehicle 7001"), std::string::npos);
    c->hook->dof = nullptr;
}

// A hanging vehicle is set down when its underside is less than 1 m above firm ground; at 1 m, or
// above water, it stays on the hook. Under a roof (a hangar's, a shed's over a dock) the ground is
// the floor under the load, not the roof over it.
TEST_F(Cargo, SettingDownNeedsFirmGroundClose)
{
    addOwn(5001, 0, 0, 0);
    const double none = std::numeric_limits<double>::quiet_NaN();
    struct {
        double underside;
        float factor;
        bool setDown;
        double roof;
    } cases[] = {{0.9, 1, true, none}, {1.0, 1, false, none}, {0.5, 199, false, none},
                 {1.5, 1, false, 24}, {0.9, 1, true, 24}};
    for (const auto& c : cases) {
        mltest::roofHeight = c.roof;
        own->carrierHandle = own->vehicle->carrierId = 7001;
        own->riderPosition = 128;
        own->vehicle->riderPosition = 128;
        own->loadedAsCargo = 1;
        own->modelPosition.z = c.underside;
        mltest::groundFactor = c.factor;
        const std::string log = toggle();
        EXPECT_EQ(own->carrierHandle == 0, c.setDown) << c.underside << " " << c.factor << " " << c.roof << log;
        EXPECT_EQ(own->vehicle->carrierId == 0, c.setDown);
        EXPECT_EQ(own->loadedAsCargo == 0, c.setDown);
    }
}

// A vehicle put at a point with height 1 is dropped to 1 m over the ground there, and the
// placement logs how high its origin stands over the ground under it: under a roof (a hangar's),
// both are the floor's, not the roof's.
TEST_F(Cargo, APlacementUnderARoofStandsOverTheFloor)
{
    addOwn(5001, 0, 0, 0);
    mltest::roofHeight = 24;
    mlSetSpawnPosition(1, 40, 60, 1);
    testing::internal::CaptureStdout();
    const int failed = mlPlaceVehicle(own);
    const std::string log = testing::internal::GetCapturedStdout();
    mlSetSpawnObject(0, 0, 0, 1);
    ASSERT_EQ(failed, 0) << log;
    EXPECT_NEAR(own->modelPosition.z, 1, 0.01) << log;
    EXPECT_NE(log.find("the origin 1.00 m above the ground at 0.00 m"), std::string::npos) << log;
}

// Without a load, a hook lowered onto another vehicle's roof stops and is wound up at full rate;
// with a load that strikes something, the hoist backs off and the linked station's last motion
// is undone.
TEST_F(Cargo, TheHoistStopsOnWhatItStrikes)
{
    addOwn(5001, 0, 0, 10);
    TestVehicle& self = *made.back();
    self.hook = trntest::node(self.model.root, "hook", nullptr, OBJECT_DOF);
    const double hookAt[3] = {0, 0, 1.5};  // below the roof of the vehicle under it
    float r[3];
    mlWorldToRender(hookAt, r);
    obMatrixIdentity(&self.hook->matrix);
    self.hook->matrix.e[12] = r[0], self.hook->matrix.e[13] = r[1], self.hook->matrix.e[14] = r[2];
    self.model.hoistHook = self.hook;
    mlCONTACT probe{};
    probe.down[2] = -1;
    self.model.hoistProbes = &probe;
    self.model.hoistProbeCount = 1;
    vehType hoisting;
    hoisting.Type = VEH_TYPE_SEA;
    hoisting.HoistTurret[0] = 2;
    self.v->type = &hoisting;
    TestVehicle* other = add(7002, &ground, 0.3, 0, -3);  // its roof at -1 m, within the hook's 10 m

    own->hoistStation = 1;
    own->hoistSpeed = 0.5;
    mlUpdateHoist(own, &hoisting);
    EXPECT_DOUBLE_EQ(own->turrets[0].traverseRate, 0.5) << "the roof lies below the hook";
    EXPECT_DOUBLE_EQ(own->hoistSpeed, 0.5);

    other->v->position[2] = 0;  // its roof now 0.5 m above the hook
    ++gameloopTime;
    mlUpdateHoist(own, &hoisting);
    EXPECT_DOUBLE_EQ(own->turrets[0].traverseRate, -1.0);
    EXPECT_DOUBLE_EQ(own->hoistSpeed, 0);

    // A load 2 m tall on the hook (riding at 128): lifted clear of everything it settles.
    other->v->position[2] = -3;
    ++gameloopTime;
    TestVehicle* load = add(7003, &ground, 50, 0, 0);
    load->v->carrierId = 5001;
    load->v->riderPosition = 128;
    own->hoistSpeed = 0.5;
    mlUpdateHoist(own, &hoisting);
    EXPECT_EQ(own->hoistHeld, 7003);
    EXPECT_EQ(own->hoistSettled, 1);
    // Lowered onto the other vehicle's roof: the hoist backs off and stops, and the station
    // linked to the hoist takes back its last step (the hook touches: not the winch's own).
    other->v->position[2] = -1;
    ++gameloopTime;
    for (int k : {0, 1}) {
        own->turrets[k].previousTraverse = 0.1;
        own->turrets[k].traverse = 0.2;
    }
    mlUpdateHoist(own, &hoisting);
    EXPECT_DOUBLE_EQ(own->turrets[0].traverseRate, -0.1);
    EXPECT_DOUBLE_EQ(own->hoistSpeed, 0);
    EXPECT_DOUBLE_EQ(own->turrets[0].traverse, 0.1);
    EXPECT_DOUBLE_EQ(own->turrets[1].traverse, 0.2);
}

// A vehicle hanging from the hoist of a friendly ship over its deck is stowed on the first free
// stowage point under its foot (an occupied one is passed over for the next), and from then on
// stands on that point.
TEST_F(Cargo, StowedOnTheFirstFreePointOfAShipBelow)
{
    addOwn(5001, 0, 0, -2.5);
    TestVehicle* ship = add(7001, &crane, 0, 0, -6);  // its deck (box top) at -4 m
    ship->model.outside = ship->model.hitbox;
    for (int i = 0; i < 2; ++i) {
        OBJECT* point = trntest::node(ship->model.root, "seat", nullptr, OBJECT_DOF);
        const double at[3] = {0.5 + i, 0, -2.3};
        float r[3];
        mlWorldToRender(at, r);
        obMatrixIdentity(&point->matrix);
        point->matrix.e[12] = r[0], point->matrix.e[13] = r[1], point->matrix.e[14] = r[2];
        ship->model.stowage[ship->model.stowageCount++] = point;
    }
    TestVehicle* taken = add(7002, &ground, 40, 0, 0);
    taken->v->carrierId = 7001;
    taken->v->riderPosition = 0;
    own->carrierHandle = own->vehicle->carrierId = 7001;
    own->riderPosition = 128;
    own->vehicle->riderPosition = 128;
    own->loadedAsCargo = 1;
    testing::internal::CaptureStdout();
    mlRideTransport(own);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("stowed at point 1 of vehicle 7001"), std::string::npos) << log;
    EXPECT_EQ(own->riderPosition, 1);
    EXPECT_EQ(own->vehicle->riderPosition, 1u);
    EXPECT_EQ(own->carrierHandle, 7001) << "the carrier is not changed here";

    vehSetPhysicsOps(mlPhysicsOps());
    EXPECT_EQ(vehPlaceRider(own->vehicle), 0);
    vehSetPhysicsOps(nullptr);
    EXPECT_NEAR(own->modelPosition.x, 1.5, 1e-3);
    EXPECT_NEAR(own->modelPosition.y, 0, 1e-3);
    EXPECT_NEAR(own->modelPosition.z, -2.3, 1e-3);
}

// A vehicle hanging over a friendly ship none of whose stowage points lies under its foot is set
// down instead, when firm ground is close below it.
TEST_F(Cargo, WithoutAStowagePointBelowTheVehicleIsSetDown)
{
    addOwn(5001, 0, 0, 0.5);  // its underside 0.5 m over the ground
    TestVehicle* ship = add(7001, &crane, 0, 0, -6);
    ship->model.outside = ship->model.hitbox;
    own->carrierHandle = own->vehicle->carrierId = 7001;
    own->riderPosition = 128;
    own->vehicle->riderPosition = 128;
    own->loadedAsCargo = 1;
    testing::internal::CaptureStdout();
    mlRideTransport(own);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("no free stowage point below"), std::string::npos) << log;
    EXPECT_NE(log.find("[mlToggleCargo] set down"), std::string::npos) << log;
    EXPECT_EQ(own->carrierHandle, 0);
    EXPECT_EQ(own->loadedAsCargo, 0);
}

}  // namespace


namespace {

// A demo vehicle type's model instance, set up as the program sets it up.
struct DemoShape {
    DemoShape(const char* file, const vehType* type, int own)
    {
        data.root = fltLoadModel(file, 1.0f, 1);
        if (!data.root)
            return;
        mlSetupVehicleModel(&data, type, own);
        // The model manager gives the hit parts' geometry its face planes.
        collidable(data.hitbox);
        collidable(data.hitmap);
    }
    static void collidable(OBJECT* node)
    {
        for (OBJECT* n = node ? node->child : nullptr; n; n = n->sibling) {
            if (!(n->flags & OBJECT_NOTOBJECT))
                obBuildFacePlanes(n);
            collidable(n);
        }
    }
    ~DemoShape()
    {
        mlFreeModelTables(&data);
        obFreeTreeNodes(data.root);
    }
    mlObjectData data{};
};

// The demo field gun on the hoist of the demo launch, a placed vehicle without a crew, over flat
// ground: taken on the hook it hangs with its top at the hook's point; the gun's winch keys wind
// the hook up (the gun rises with it) and pay it out until the gun stands on the ground, where
// the winch stops by itself; the ride-transport key then sets it down, no ship being below.
TEST_F(Cargo, TheDemoGunHangsFromTheLaunchsHookFollowsTheWinchAndIsSetDown)
{
    vehSetPhysicsOps(mlPhysicsOps());
    vehType* launchType = vehTypeGetById("Harbour_Launch");
    vehType* gunType = vehTypeGetById("UK_Field_Gun");
    ASSERT_TRUE(launchType && gunType);
    DemoShape launchShape("vehicles\\sea\\boat\\launch.flt", launchType, 0);
    DemoShape gunShape("vehicles\\ground\\gun\\fieldgun.flt", gunType, 1);
    ASSERT_TRUE(launchShape.data.root && gunShape.data.root);

    vehVehicle* launch = nullptr;
    ASSERT_EQ(vehmainAllocVehicle(&launch, 7001, 0), 0);
    launch->type = launchType;
    launch->side = 1;
    launch->stoId = -3;  // placed by the lesson: nobody crews it
    launch->model = &launchShape.data;
    const double launchAt[3] = {0, 6.5, -0.8};
    const double level[3] = {0, 0, 0};
    std::memcpy(launch->position, launchAt, sizeof launchAt);
    // The hoist's station as the animation turns its jib, then the model placed.
    auto luff = [&](float traverse) {
        launch->traverse[2] = traverse;
        vehanimDriveDofs(launch, launch->model->root);
        mlPlaceObject(launch->model->root, launchAt, level);
    };
    luff(0);
    double hook[3];
    ASSERT_EQ(mlHoistHookPoint(launch->model, hook), 1);

    // The gun stands under the hook, its top 0.1 m below it.
    const float top = gunShape.data.upperExtent;
    vehVehicle* gun = nullptr;
    ASSERT_EQ(vehmainAllocVehicle(&gun, 5001, 0), 0);
    gun->type = gunType;
    gun->side = 1;
    gun->model = &gunShape.data;
    own = static_cast<mlVEHICLE*>(memAlloc(int(sizeof(mlVEHICLE))));
    mlInitVehicle(own);
    ASSERT_EQ(mlReadVehicleFile(own, gunType->VehFile, (std::string("vehicles\\") + gunType->Directory).c_str(),
                                gunType->VehicleTypeNum),
              0);
    mlSetupWeaponObjects(own, &gunShape.data);
    mlComputeMassProperties(own);
    own->vehicle = gun;
    gun->ml = own;
    mltest::groundHeight = hook[2] - 0.1 - top - gunShape.data.lowerExtent;
    own->modelPosition = {hook[0], hook[1], hook[2] - 0.1 - top};
    own->position = {own->modelPosition.x + own->centreOfMass[0], own->modelPosition.y + own->centreOfMass[1],
                     own->modelPosition.z + own->centreOfMass[2]};
    mlExportPose(own);
    const double gunAt[3] = {own->modelPosition.x, own->modelPosition.y, own->modelPosition.z};
    std::memcpy(gun->position, gunAt, sizeof gunAt);
    mlPlaceObject(gun->model->root, gunAt, level);
    ++gameloopTime;

    const std::string taken = toggle();
    EXPECT_NE(taken.find("loaded on the hoist of vehicle 7001"), std::string::npos) << taken;
    ASSERT_EQ(own->riderPosition, 128);
    // Hung from the hook: the gun's top at the hook's point, kept level.
    auto hang = [&]() {
        EXPECT_EQ(vehPlaceRider(gun), 0);
        testing::internal::CaptureStdout();
        mlStepHangingLoad(own);
        return testing::internal::GetCapturedStdout();
    };
    hang();
    EXPECT_NEAR(own->modelPosition.x, hook[0], 1e-3);
    EXPECT_NEAR(own->modelPosition.y, hook[1], 1e-3);
    EXPECT_NEAR(own->modelPosition.z + top, hook[2], 1e-3);
    EXPECT_NEAR(own->attitude.a0, 0, 1e-3);
    EXPECT_NEAR(own->attitude.a1, 0, 1e-3);
    EXPECT_NEAR(own->attitude.a2, 0, 1e-3);
    const double hungAt = own->modelPosition.z;

    // U winds the hook up: the jib runs toward its upper stop and the gun rises with the hook.
    EXPECT_EQ(mlWorkCarrierWinch(own, -1000), 1);
    EXPECT_FLOAT_EQ(launch->traverseTarget[2], -1.0f);
    hang();
    luff(-0.5f);
    hang();
    EXPECT_GT(own->modelPosition.z, hungAt + 0.5) << "the gun rises with the hook";
    EXPECT_EQ(mlWorkCarrierWinch(own, 0), 1);
    EXPECT_FLOAT_EQ(launch->traverseTarget[2], -0.5f) << "released, the winch holds the hook";
    EXPECT_NE(hang().find("the winch moved the load +"), std::string::npos);
    EXPECT_NE(toggle().find("cannot be set down"), std::string::npos) << "too high over the ground";

    // J pays the hook out until the gun stands on the ground; there the winch stops.
    EXPECT_EQ(mlWorkCarrierWinch(own, 1000), 1);
    EXPECT_FLOAT_EQ(launch->traverseTarget[2], 1.0f);
    std::string log;
    float at = -0.5f;
    for (; at <= 1.0f && launch->traverseTarget[2] != launch->traverse[2]; at += 0.02f) {
        luff(at);
        log = hang();
    }
    EXPECT_NE(log.find("the load stands on the ground: the winch stops"), std::string::npos) << log;
    EXPECT_LT(at, 1.0f);
    EXPECT_NEAR(own->modelPosition.z + gunShape.data.lowerExtent, mltest::groundHeight, 0.1);
    EXPECT_FLOAT_EQ(own->winchValue, 0);

    // Y sets it down: no ship lies below the hook, which reaches out past the launch's stern.
    testing::internal::CaptureStdout();
    mlRideTransport(own);
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[mlToggleCargo] set down"), std::string::npos) << log;
    EXPECT_EQ(own->carrierHandle, 0);
    EXPECT_EQ(own->loadedAsCargo, 0);
    EXPECT_EQ(gun->carrierId, 0);
    EXPECT_EQ(mlWorkCarrierWinch(own, -1000), 0) << "no longer hanging";

    gun->ml = nullptr;
    gun->model = nullptr;
    launch->model = nullptr;
    vehmainFreeVehicle(gun);
    vehmainFreeVehicle(launch);
    vehSetPhysicsOps(nullptr);
}

}  // namespace
