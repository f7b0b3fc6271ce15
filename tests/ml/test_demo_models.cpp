// Every demo vehicle type's physics files load, and the loaded models are sound: components
// with mass, resolved engines and wing sections, and the summary's total mass matching the parts.
#include <cmath>
#include <string>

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

}  // namespace

// The tank and the lorry settle on their running gear and drive off under full throttle in first
// gear: 30 m at least in 15 s along their heading, the lorry further than the tank.
TEST(DemoModels, GroundVehiclesSettleAndDrive)
{
    qx3test::LooseDemoData demo;
    ASSERT_EQ(vehLoadTypes(), 0);
    mlSetGroundProbe(mltest::flatGround);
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
    mlSetGroundProbe(nullptr);
}

// The fighter at 80 m/s with its elevator held at half deflection settles into a steady climb:
// the pitch rate dies away and the wings stay near level.
TEST(DemoModels, TheFighterTrimsInPitch)
{
    qx3test::LooseDemoData demo;
    ASSERT_EQ(vehLoadTypes(), 0);
    mlSetGroundProbe(mltest::flatGround);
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
    mlSetGroundProbe(nullptr);
}
