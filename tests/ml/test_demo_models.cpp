// Every demo vehicle type's physics files load, and the loaded models are sound: components
// with mass, resolved engines and wing sections, and the summary's total mass matching the parts.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memmac/mem.h"
#include "ml/mlbody.h"
#include "ml/mlrecords.h"
#include "support/data_dir.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

TEST(DemoModels, EveryTypeLoadsItsPhysicsFiles)
{
    qx3test::LooseDemoData demo;
    ASSERT_EQ(vehLoadTypes(), 0);
    ASSERT_GT(vehtypeGetCount(), 0);
    for (int i = 0; i < vehtypeGetCount(); ++i) {
        vehType* type = vehtypeGetByIndex(uint32_t(i));
        SCOPED_TRACE(type->Id);
        ASSERT_TRUE(type->VehFile[0]);
        const std::string directory = std::string("vehicles\\") + type->Directory;

        // The manager's start-up reads the summary of "<folder>\<vehicle file's base>.cmp".
        std::string base = type->VehFile;
        base = base.substr(0, base.find('.'));
        const std::string summaryPath = "vehicles\\" + std::string(type->Directory) + "\\" + base + ".cmp";
        mlCOMPONENT_LIST* summary = nullptr;
        ASSERT_EQ(mlReadComponentSummary(&summary, summaryPath.c_str(), ".", i, type), 0);
        int zones = 0;
        for (uint32_t c = 0; c < summary->count; ++c)
            zones += summary->components[c].hitZones[0] > 0;
        EXPECT_GT(zones, 0) << "hit zones resolve against the type";
        mlFreeComponentList(summary);
        memFree(summary);

        auto* vehicle = static_cast<mlVEHICLE*>(memAlloc(int(sizeof(mlVEHICLE))));
        mlInitVehicle(vehicle);
        ASSERT_EQ(mlReadVehicleFile(vehicle, type->VehFile, directory.c_str(), i), 0);
        ASSERT_NE(vehicle->components, nullptr);
        ASSERT_EQ(mlComputeMassProperties(vehicle), 0);
        EXPECT_NEAR(vehicle->mass, type->TotalMass, 0.5) << "the summary's total mass is the parts' sum";
        EXPECT_GT(vehicle->inertia[0], 0);
        EXPECT_GT(vehicle->inertia[1], 0);
        EXPECT_GT(vehicle->inertia[2], 0);
        mlCOMPONENT_ITER it;
        for (mlFirstComponent(vehicle->components, &it); it.current; mlNextComponent(&it)) {
            const mlCOMPONENT& c = *it.current;
            if (c.type == ML_COMP_AIRFOIL) {
                auto* a = static_cast<mlAIRFOIL_COMPONENT*>(c.typeRecord);
                EXPECT_NE(a->definition, nullptr) << c.name;
            } else if (c.type == ML_COMP_ENGINE) {
                auto* e = static_cast<mlENGINEPART*>(c.typeRecord);
                if (e->kind == ML_PART_ENGINE || e->kind == ML_PART_TORQUEGENERATOR) {
                    EXPECT_NE(e->engineDef, nullptr) << c.name;
                }
                // Each stage of the power plant finds the next, and a transmission its wheels.
                if (e->kind == ML_PART_ENGINE || (e->kind >= ML_PART_TORQUEGENERATOR && e->kind <= ML_PART_GEARBOX)) {
                    EXPECT_NE(e->propeller, nullptr) << c.name;
                }
                if (e->kind == ML_PART_TRANSMISSION) {
                    EXPECT_NE(e->driveWheels[0], nullptr) << c.name;
                    EXPECT_NE(e->driveWheels[1], nullptr) << c.name;
                }
            }
        }
        mlReleaseVehicle(vehicle);
        memFree(vehicle);
    }
}

#include "ml/mlphys.h"
#include "ml/mlstep.h"
#include "ml_ground.h"

namespace {

// A demo vehicle type's model on flat ground at game time 1000.
struct DemoVehicle {
    explicit DemoVehicle(const char* id)
    {
        type = vehTypeGetById(id);
        if (!type)
            return;
        const std::string directory = std::string("vehicles\\") + type->Directory;
        model = static_cast<mlVEHICLE*>(memAlloc(int(sizeof(mlVEHICLE))));
        mlInitVehicle(model);
        loaded = mlReadVehicleFile(model, type->VehFile, directory.c_str(), type->VehicleTypeNum) == 0;
        mlUpdateVehicleAt(model, now);
        mlComputeMassProperties(model);
    }
    ~DemoVehicle()
    {
        mlReleaseVehicle(model);
        memFree(model);
    }
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 20)
            mlUpdateVehicleAt(model, now += 20);
    }
    // The lowest point of the running gear above the ground.
    double gearClearance() const
    {
        double lowest = 1e9;
        mlCOMPONENT_ITER it;
        for (mlFirstComponent(model->components, &it); it.current; mlNextComponent(&it))
            if (it.current->type == ML_COMP_GEAR)
                lowest = std::min(lowest, it.current->z);
        return model->modelPosition.z + lowest - mltest::groundHeight;
    }
    vehType* type = nullptr;
    mlVEHICLE* model = nullptr;
    bool loaded = false;
    int now = 1000;
};

// The demo data's types over flat ground.
struct DemoWorld : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(vehLoadTypes(), 0);
        mlSetGroundProbe(mltest::flatGround);
    }
    void TearDown() override { mlSetGroundProbe(nullptr); }
    qx3test::LooseDemoData demo;
};

}  // namespace

// The tank and the lorry settle on their running gear and drive off under full throttle in first
// gear: 30 m at least in 15 s along their heading, the lorry further than the tank.
TEST_F(DemoWorld, GroundVehiclesSettleAndDrive)
{
    double distances[2] = {0, 0};
    const char* ids[2] = {"Warden_Mk1", "Carrier_Lorry"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(ids[k]);
        DemoVehicle d(ids[k]);
        ASSERT_TRUE(d.loaded);
        mlVEHICLE& v = *d.model;
        v.position = {0, 0, v.centreOfMass[2] + 0.2};
        v.automaticMode = 1;
        d.run(3000);
        EXPECT_GE(d.gearClearance(), -0.5);
        EXPECT_LE(d.gearClearance(), 0.5);
        EXPECT_NEAR(v.attitude.a0, 0, 0.035);
        EXPECT_NEAR(v.attitude.a1, 0, 0.035);
        const WorldPosition_m start = v.position;
        v.throttle = 1;
        v.gearRequest = 1;  // first gear
        d.run(20);
        v.gearRequest = 0;
        d.run(15000);
        distances[k] = v.position.y - start.y;
        EXPECT_GE(distances[k], 30);
        EXPECT_LT(std::fabs(v.position.x - start.x), 0.05 * distances[k]) << "straight ahead";
        EXPECT_GE(d.gearClearance(), -0.5);
        EXPECT_LE(d.gearClearance(), 0.5);
        std::printf("[ %s drove %.1f m in 15 s ]\n", ids[k], distances[k]);
    }
    EXPECT_GT(distances[1], distances[0]);
}

// The fighter at 80 m/s with its elevator held at half deflection settles into a steady climb:
// the pitch rate dies away and the wings stay near level.
TEST_F(DemoWorld, TheFighterTrimsInPitch)
{
    DemoVehicle d("Kestrel_I");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    v.position = {0, 0, 1000};
    v.velocity[1] = 80;
    v.gearCommand = v.previousGearCommand = v.gearExtension = 0;
    v.elevatorControl = 0.5;
    mlExportPose(&v);
    d.run(3000);
    for (int k = 0; k < 4; ++k) {
        d.run(500);
        EXPECT_LT(std::fabs(v.angularVelocity[1]), 0.05) << "pitch rate at " << 3500 + 500 * k << " ms";
    }
    EXPECT_LT(std::fabs(v.attitude.a0), 0.3) << "bank";
    EXPECT_GT(v.position.z, 1000) << "climbing";
    EXPECT_EQ(v.stopped, 0);
}

// The launch floats on its four floats on water (for a ship the water counts as firm ground of
// factor 1) and rides level.
TEST_F(DemoWorld, TheLaunchFloats)
{
    DemoVehicle d("Harbour_Launch");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    v.position = {0, 0, v.centreOfMass[2] + 0.3};
    d.run(5000);
    EXPECT_GE(d.gearClearance(), -0.5);
    EXPECT_LE(d.gearClearance(), 0.5);
    EXPECT_NEAR(v.attitude.a0, 0, 0.035);
    EXPECT_NEAR(v.attitude.a1, 0, 0.035);
    EXPECT_LT(std::fabs(v.velocity[2]), 0.05);
    EXPECT_EQ(v.stopped, 0);
}

#include "ob/ob.h"

// Every demo vehicle model reads with the model reader and carries the parts that the model
// set-up, the hit code and the views look up, with a contact and a strut joint per gear number.
TEST(DemoModels, VehicleModelsCarryTheirNamedParts)
{
    qx3test::LooseDemoData demo;
    obStoreInit();
    struct {
        const char* path;
        int gears;
        bool turret, fighter;
    } cases[] = {
        {"vehicles\\ground\\tank\\warden.flt", 12, true, false},
        {"vehicles\\ground\\truck\\lastwagen.flt", 4, false, false},
        {"vehicles\\ground\\gun\\fieldgun.flt", 2, true, false},
        {"vehicles\\air\\fighter\\falke.flt", 3, false, true},
        {"vehicles\\sea\\boat\\launch.flt", 4, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        OBJECT* root = fltLoadModel(c.path, 1.0f, 1);
        ASSERT_NE(root, nullptr);
        auto has = [&](const char* name) {
            OBJECT* found = nullptr;
            obFindSubObject(&found, root, name);
            return found != nullptr;
        };
        for (const char* part : {"extern", "lod1", "lodhulk", "hitmap", "hitbox", "linecollider", "vcpit", "posit1",
                                 "posit2", "gview2"})
            EXPECT_TRUE(has(part)) << part;
        EXPECT_EQ(has("turret_gun"), c.turret);
        for (const char* part : {"gearup", "geardn", "flapup", "flapdn", "enginefast1", "engineslow1", "propa1"})
            EXPECT_EQ(has(part), c.fighter) << part;
        // The joints carry their control and instance in their description line.
        int contacts = 0, struts = 0;
        std::vector<OBJECT*> stack{root};
        while (!stack.empty()) {
            OBJECT* n = stack.back();
            stack.pop_back();
            for (OBJECT* k = n->child; k; k = k->sibling)
                stack.push_back(k);
            if (n->text && !std::strncmp(n->text, "wcontact", 8))
                ++contacts;
            if (n->text && !std::strncmp(n->text, "wstrut", 6))
                ++struts;
        }
        EXPECT_EQ(contacts, c.gears);
        EXPECT_EQ(struts, c.gears);
        obFreeTreeNodes(root);
    }
}

#include "ml/mlvars.h"

// The joints of a demo model, named against the control table, follow the control variables
// (each strut its own wheel's element), and the model is placed in the drawing frame.
TEST(DemoModels, JointsFollowTheControlVariables)
{
    qx3test::LooseDemoData demo;
    obStoreInit();
    OBJECT* root = fltLoadModel("vehicles\\ground\\truck\\lorry.flt", 1.0f, 1);
    ASSERT_NE(root, nullptr);
    obApplyDofText(root, mlControlNames(), ML_CONTROL_COUNT, 32);
    for (int wheel = 0; wheel < 4; ++wheel)
        mlSetControlValue(ML_CV_WSTRUT, wheel, 0.25f * float(wheel));
    EXPECT_EQ(mlApplyControlDofs(root), 0);
    int struts = 0;
    for (OBJECT* n = root->child; n; n = n->sibling) {
        if (!n->dof || !n->text || std::strncmp(n->text, "wstrut", 6) != 0)
            continue;
        const auto* dof = static_cast<const OBDOF*>(n->dof);
        EXPECT_EQ(dof->id, ML_CV_WSTRUT) << n->text;
        const int wheel = std::atoi(n->text + 6) - 1;
        EXPECT_EQ(dof->instance, wheel) << n->text;
        EXPECT_FLOAT_EQ(dof->value, 0.25f * float(wheel)) << n->text;
        ++struts;
    }
    EXPECT_EQ(struts, 4);

    // Placed in the world: the drawing frame has the vertical axis down.
    const double at[3] = {10, 20, 5};
    EXPECT_EQ(mlPlaceObject(root, at, nullptr), 0);
    EXPECT_FLOAT_EQ(root->matrix.e[12], 10);
    EXPECT_FLOAT_EQ(root->matrix.e[13], 20);
    EXPECT_FLOAT_EQ(root->matrix.e[14], -5);
    obFreeTreeNodes(root);
}

#include "ml/mlcontrols.h"
#include "veh/vehanim.h"

// The key handlers act on the persona's vehicle: the linker sends the model's question for it here.
namespace {
mlVEHICLE* localModel = nullptr;
}  // namespace
extern "C" mlVEHICLE* __wrap__Z19persGetLocalMLModelv() { return localModel; }

namespace {

// The controls of the tank as its crew's keys move them: the handler every key reaches, with the
// tank's own control file deciding what the driver may use.
struct TankKeys : DemoWorld {
    void SetUp() override
    {
        DemoWorld::SetUp();
        tank = std::make_unique<DemoVehicle>("Warden_Mk1");
        ASSERT_TRUE(tank->loaded);
        localModel = tank->model;
        vehanimSetControlActions(mlControlActions());
        ASSERT_EQ(vehanimLoadControlFile(tank->type), 0);
        mlResetControlInputs();
        mlVEHICLE& v = *tank->model;
        v.position = {0, 0, v.centreOfMass[2] + 0.2};
        v.automaticMode = 1;
        drive(3000);
    }
    void TearDown() override
    {
        localModel = nullptr;
        tank.reset();
        DemoWorld::TearDown();
    }
    static void key(uint32_t code, int value) { vehanimControlHandler(value, code, nullptr); }
    // The game's frame: the control update, then the model's steps.
    void drive(int ms)
    {
        for (int t = 0; t < ms; t += 20) {
            mlUpdateControlsAt(tank->model, tank->now);
            mlUpdateVehicleAt(tank->model, tank->now += 20);
        }
    }
    double speed() const
    {
        const double* u = tank->model->velocity;
        return std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    }
    std::unique_ptr<DemoVehicle> tank;
};

enum : uint32_t { kGas = 3076, kBothBrakes = 3083, kShiftUp = 15, kLeftTrack = 3078, kRightTrack = 3079 };

}  // namespace

// Gas and a shift into first drive the tank off; the gas key's release and the brake stop it.
TEST_F(TankKeys, GasDrivesAndTheBrakeStops)
{
    mlVEHICLE& v = *tank->model;
    const WorldPosition_m start = v.position;
    key(kShiftUp, 1);
    key(kGas, 1000);
    drive(15000);
    EXPECT_DOUBLE_EQ(v.throttle, 1);
    EXPECT_GE(v.position.y - start.y, 30) << "forward along its heading";
    EXPECT_LT(std::fabs(v.position.x - start.x), 0.05 * (v.position.y - start.y)) << "straight ahead";

    key(kGas, -1000);
    key(kBothBrakes, 1000);
    EXPECT_DOUBLE_EQ(v.bothBrakes, 1);
    drive(5000);
    EXPECT_DOUBLE_EQ(v.throttle, 0);
    EXPECT_LT(speed(), 0.3);
    const WorldPosition_m stopped = v.position;
    drive(2000);
    EXPECT_LT(std::fabs(v.position.y - stopped.y), 0.2) << "held by the brake";
}

// A track clutch takes the drive off one track: the running tank turns, and the other clutch turns
// it back the other way.
TEST_F(TankKeys, TrackClutchesSteer)
{
    mlVEHICLE& v = *tank->model;
    key(kShiftUp, 1);
    key(kGas, 1000);
    drive(5000);
    const double straight = v.attitude.a2;
    const WorldPosition_m start = v.position;
    key(kRightTrack, 1000);
    drive(6000);
    const double right = v.attitude.a2 - straight;
    const double east = v.position.x - start.x;
    key(kRightTrack, -1000);
    key(kLeftTrack, 1000);
    drive(6000);
    const double left = v.attitude.a2 - straight - right;
    std::printf("[ yaw right %.3f (%.1f m east), then left %.3f ]\n", right, east, left);
    EXPECT_GT(std::fabs(right), 0.05);
    EXPECT_GT(std::fabs(east), 1) << "it runs off its line";
    EXPECT_LT(right * left, 0) << "the other clutch turns it the other way";
}

// Keys the crew position may not use move nothing; a key without the control file's permission
// leaves the tank's values alone.
TEST_F(TankKeys, KeysOutsideTheControlSetDoNothing)
{
    mlVEHICLE& v = *tank->model;
    ASSERT_EQ(vehanimReadControlText("position 1\ncontrol clutch\n"), 0);
    key(kBothBrakes, 1000);
    EXPECT_DOUBLE_EQ(v.bothBrakes, 0);
    key(3077, 1000);  // clutch
    EXPECT_DOUBLE_EQ(v.clutch, 1);
}

// The fighter's stick through the keys: at twice the aileron's maximum speed at sea level a full
// deflection reaches only a quarter; the throttle follows its lever at the vehicle file's rate.
TEST_F(DemoWorld, TheFighterStickAndThrottleRespond)
{
    DemoVehicle d("Kestrel_I");
    ASSERT_TRUE(d.loaded);
    mlVEHICLE& v = *d.model;
    ASSERT_GT(v.aileron.maxSpeed, 0);
    localModel = &v;
    vehanimSetControlActions(mlControlActions());
    ASSERT_EQ(vehanimReadControlText("position 1\ncontrol aileron\ncontrol throttle\n"), 0);
    mlResetControlInputs();
    v.position = {0, 0, 0};
    v.velocity[1] = 2 * v.aileron.maxSpeed;
    v.aileron.compressSpeed = 0;  // that speed is past the wing's compressibility Mach number
    TankKeys::key(3072, 1000);  // aileron
    TankKeys::key(3075, 1000);  // throttle
    int now = 5000;
    for (int k = 0; k < 500; ++k)
        mlUpdateControlsAt(&v, now += 20);
    EXPECT_NEAR(v.aileronDeflection, 0.25, 1e-6);
    EXPECT_DOUBLE_EQ(v.throttle, 1);
    TankKeys::key(3075, -1000);
    mlUpdateControlsAt(&v, now += 100);
    const double T = v.throttleResponseTime;
    EXPECT_NEAR(v.throttle, T > 0 ? std::max(0.0, 1 - 0.1 / T) : 0, 1e-9);
    localModel = nullptr;
}
