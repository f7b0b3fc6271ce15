// Shared by the vehicle-model tests: a data folder with one vehicle type whose hit zones are
// known, and a freshly initialised vehicle record released at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "memmac/mem.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "support/data_dir.h"
#include "veh/veh.h"

namespace mltest {

// The type's folder and the directory the model readers are given.
inline const char* kDir = "vehicles\\air\\plane";

struct Model : ::testing::Test {
    void SetUp() override
    {
        dir.write("vehicles/vehicles.xml",
                  "<vehicles><vehicle id=\"Plane\" file=\"air/plane/plane.xml\"/>"
                  "<vehicle id=\"Boat\" file=\"sea/boat/boat.xml\"/></vehicles>");
        dir.write("vehicles/air/plane/plane.xml",
                  "<vehicle type=\"air\"><include file=\"plane.hit\"/><variant id=\"Plane\"/></vehicle>");
        dir.write("vehicles/air/plane/plane.hit", "fuselage,1000,1,1,0,50\nengine,1500,1,1,1,50\nlwing,800,1,1,1,50\n");
        dir.write("vehicles/sea/boat/boat.xml", "<vehicle type=\"sea\"><variant id=\"Boat\"/></vehicle>");
        ASSERT_EQ(vehLoadTypes(), 0);
        vehicle = static_cast<mlVEHICLE*>(memAlloc(int(sizeof(mlVEHICLE))));
        mlInitVehicle(vehicle);
    }
    void TearDown() override
    {
        mlReleaseVehicle(vehicle);
        memFree(vehicle);
        vehFreeTypes();
    }
    // Writes a file into the type's folder.
    void file(const std::string& name, const std::string& text) { dir.write("vehicles/air/plane/" + name, text); }

    qx3test::DataDir dir;
    mlVEHICLE* vehicle = nullptr;
};

}  // namespace mltest
