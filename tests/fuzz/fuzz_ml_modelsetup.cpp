// Fuzzes the vehicle model set-up over whatever model tree the OpenFlight reader makes of the
// input: the parts index, the extents and hit radius, the state groups, the line colliders and the
// fire directors of the own vehicle; the tree is freed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"

namespace {

std::string folder()
{
  static std::string path;
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qx3-fuzz-mlmodel-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) path = made;
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((path + "/").c_str());
    obStoreInit();
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  std::string dir = folder();
  {
    std::ofstream out(dir + "/fuzz.flt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  OBJECT* root = fltLoadModel("fuzz.flt", 1.0f, 1);
  if (!root) return 0;
  static mlObjectData model;
  model = mlObjectData{};
  model.root = root;
  mlSetupVehicleModel(&model, nullptr, 1);
  static mlVEHICLE vehicle;
  mlInitVehicle(&vehicle);
  mlSetupWeaponObjects(&vehicle, &model);
  vehicle.objectData = nullptr;
  obFreeTreeNodes(root);
  return 0;
}
