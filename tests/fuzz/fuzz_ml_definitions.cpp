// Fuzzes the vehicle model's definition files: the input is written once, as the file one vehicle
// names for its components, engines, airfoils and crew positions and as a coefficient table; the
// vehicle is then read, its mass properties computed and its component list walked. Whatever the
// bytes, reading must neither crash nor write past a field, and every name must stay terminated
// within its field.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_files.h"
#include "memmac/mem.h"
#include "ml/mlbody.h"
#include "ml/mlfile.h"
#include "ml/mlrecords.h"

namespace {

// The folder with the vehicle file that names the input's files.
const std::string& definitionsFolder()
{
    const std::string& path = fuzzfiles::dataFolder("mldefs");
    static const bool ready = [&] {
        fuzzfiles::writeFile(path + "/vehicles/f/v.veh", "componentfile c.in\nenginefile c.in\nairfoilfile c.in\n"
                                                          "positionfile c.in\nphysicsversion 1\n");
        return true;
    }();
    (void)ready;
    return path;
}

void writeDefinition(const char* name, const uint8_t* data, size_t size)
{
    fuzzfiles::writeFile(definitionsFolder() + "/vehicles/f/" + name, data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (definitionsFolder().empty())
        return 0;
    // One file serves as every one the vehicle file names and as the table: read once, shared by
    // every reader.
    writeDefinition("c.in", data, size);
    const mlSharedTexts shared;
    // One record serves every input: initialising it clears whatever the last input left.
    static auto* const vehicle = static_cast<mlVEHICLE*>(memAlloc(int(sizeof(mlVEHICLE))));
    mlInitVehicle(vehicle);
    mlReadVehicleFile(vehicle, "v.veh", "vehicles\\f", -1);
    mlAIRFOIL_ENTRY table[ML_TABLE_ANGLES] = {};
    mlReadAirfoilTable(table, "c.in", "vehicles\\f");
    mlComputeMassProperties(vehicle);
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(vehicle->components, &it); it.current; mlNextComponent(&it)) {
        if (strnlen(it.current->name, sizeof it.current->name) >= sizeof it.current->name)
            abort();
    }
    for (const mlCREW_POSITION& p : vehicle->positions)
        if (strnlen(p.groupMessages[0], ML_NAME_LEN) >= ML_NAME_LEN)
            abort();
    mlReleaseVehicle(vehicle);
    return 0;
}
