// Releasing or re-initialising a vehicle record stops every sound it still plays, before the
// record (whose slots the sounds' end callbacks write) goes.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "memmac/mem.h"
#include "ml/mlrecords.h"

namespace {

std::vector<int> gStopped;

}  // namespace

// The sound layer's stop (the model's calls reach this recorder through the linker).
extern "C" void __wrap__Z11fxSoundStopi(int slot)
{
    gStopped.push_back(slot);
}

namespace {

bool stopped(int slot)
{
    return std::find(gStopped.begin(), gStopped.end(), slot) != gStopped.end();
}

// A record with the frame step's loops and one-shots, the controls' sounds and an engine's playing.
struct Playing : ::testing::Test {
    void SetUp() override
    {
        gStopped.clear();
        v = static_cast<mlVEHICLE*>(memAlloc(int(sizeof(mlVEHICLE))));
        mlInitVehicle(v);
        v->windHandle = 11;
        v->stallHandle = 12;
        v->rattleHandle = 13;
        v->flapWindHandle = 14;
        v->gearSoundHandle = 15;
        v->flapSoundHandle = 16;
        v->gearJamHandle = 17;
        v->bombBaySoundHandle = 18;
        v->canopySoundHandle[3] = 19;
        v->components = static_cast<mlCOMPONENT_LIST*>(memAlloc(int(sizeof(mlCOMPONENT_LIST))));
        v->components->count = 1;
        v->components->components = static_cast<mlCOMPONENT*>(memAlloc(int(sizeof(mlCOMPONENT))));
        mlCOMPONENT& c = v->components->components[0];
        c.type = ML_COMP_ENGINE;
        auto* e = static_cast<mlENGINEPART*>(memAlloc(int(sizeof(mlENGINEPART))));
        e->kind = ML_PART_ENGINE;
        e->engineSoundPlaying = 1;
        e->engineSoundHandle = 21;
        c.typeRecord = e;
    }
    void TearDown() override
    {
        mlReleaseVehicle(v);
        memFree(v);
    }
    mlVEHICLE* v = nullptr;
};

}  // namespace

TEST_F(Playing, ReleaseStopsEverySoundTheRecordPlays)
{
    mlReleaseVehicle(v);
    for (int slot : {11, 12, 13, 14, 15, 16, 17, 18, 19, 21})
        EXPECT_TRUE(stopped(slot)) << slot;
    EXPECT_EQ(v->components, nullptr);
}

TEST_F(Playing, ReinitialisingAUsedRecordStopsItsSoundsFirst)
{
    mlInitVehicle(v);
    for (int slot : {11, 12, 13, 14, 15, 16, 17, 18, 19, 21})
        EXPECT_TRUE(stopped(slot)) << slot;
    EXPECT_EQ(v->components, nullptr);
    EXPECT_EQ(v->windHandle, 0);
}

TEST_F(Playing, ComponentsThatAreNoLongerLiveStopTheirSoundsToo)
{
    v->components->components[0].state = ML_STATE_DESTROYED;
    mlReleaseVehicle(v);
    EXPECT_TRUE(stopped(21));
}
