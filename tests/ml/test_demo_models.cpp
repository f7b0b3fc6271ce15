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
