// mdlbuild: compiles every OpenFlight model (".flt") below a data folder into the compiled model
// (".mdl") beside it, through the model manager's own conversion. A start from the packed archives
// reads compiled models only, so the demo data is compiled before it is packed.
//
//   mdlbuild FOLDER
//
// Every model is rebuilt (a stale ".mdl" is removed first). Conversion loads the models' textures,
// so a hidden GL window is opened first (the window layer falls back to an off-screen driver where
// no display exists). A model the manager refuses is named on stderr and the exit status is 1; the
// other models are still compiled.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/file.h"
#include "ob/ob.h"
#include "ogl/pi.h"
#include "platform/display/window.h"

namespace fs = std::filesystem;

namespace {

// The ".flt" files below `folder` as relative paths with '/' separators (where each entry stands,
// a link too: a folder of links to the data compiles as that folder), sorted.
std::vector<std::string> sources(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".flt")
            names.push_back(it->path().lexically_relative(folder).generic_string());
    }
    if (ec)
        fprintf(stderr, "mdlbuild: while listing %s: %s\n", folder.c_str(), ec.message().c_str());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: mdlbuild FOLDER\n"
                        "  compiles every .flt model below FOLDER into the .mdl beside it\n");
        return 2;
    }
    fs::path folder = argv[1];
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fprintf(stderr, "mdlbuild: %s is not a folder\n", argv[1]);
        return 1;
    }
    PlatWindowConfig config;
    config.width = 64;
    config.height = 64;
    config.visible = false;
    config.title = "mdlbuild";
    std::string error;
    if (!windowSystem().open(config, error) || piInit() != 1) {
        fprintf(stderr, "mdlbuild: no GL context for loading textures: %s\n", error.c_str());
        return 1;
    }
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((folder.string() + "/").c_str());
    obStoreInit();
    int failed = 0;
    for (const std::string& name : sources(folder)) {
        fs::path compiled = folder / fs::path(name).replace_extension(".mdl");
        fs::remove(compiled, ec);
        // The manager names models with the data files' '\' separators; its kind comes from them.
        std::string managerName = name;
        std::replace(managerName.begin(), managerName.end(), '/', '\\');
        obMgrLoadModel(managerName.c_str(), 1);
        if (!fs::exists(compiled, ec)) {
            fprintf(stderr, "mdlbuild: %s could not be compiled\n", name.c_str());
            failed = 1;
        }
    }
    windowSystem().close();
    return failed;
}
