// Fuzzes the vehicle model's definition files: the input is written as the component, engine,
// airfoil, coefficient-table and crew-position file of one vehicle, which is then read, its mass
// properties computed and its component list walked. Whatever the bytes, reading must neither
// crash nor write past a field, and every name must stay terminated within its field.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file.h"
#include "memmac/mem.h"
#include "ml/mlbody.h"
#include "ml/mlrecords.h"

namespace {

char madeFolder[512];  // removed at exit (a plain buffer: it outlives every static string)

const std::string& folder()
{
    static std::string path = [] {
        const char* tmp = getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_ml_definitions.XXXXXX";
        if (!mkdtemp(p.data()))
            return std::string();
        std::filesystem::create_directories(p + "/vehicles/f");
        std::ofstream(p + "/vehicles/f/v.veh") << "componentfile c.cmp\nenginefile c.eng\nairfoilfile c.air\n"
                                                   "positionfile c.pos\nphysicsversion 1\n";
        fileSetSourceMode(FILE_SOURCE_LOOSE);
        fileSetDataPrefix((p + "/").c_str());
        std::snprintf(madeFolder, sizeof madeFolder, "%s", p.c_str());
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(madeFolder, ec);
        });
        return p;
    }();
    return path;
}

void write(const char* name, const uint8_t* data, size_t size)
{
    std::ofstream(folder() + "/vehicles/f/" + name, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                             std::streamsize(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (folder().empty())
        return 0;
    for (const char* name : {"c.cmp", "c.eng", "c.air", "c.pos", "t.tbl"})
        write(name, data, size);
    auto* vehicle = static_cast<mlVEHICLE*>(memAlloc(int(sizeof(mlVEHICLE))));
    mlInitVehicle(vehicle);
    mlReadVehicleFile(vehicle, "v.veh", "vehicles\\f", -1);
    mlAIRFOIL_ENTRY table[ML_TABLE_ANGLES] = {};
    mlReadAirfoilTable(table, "t.tbl", "vehicles\\f");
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
    memFree(vehicle);
    return 0;
}
