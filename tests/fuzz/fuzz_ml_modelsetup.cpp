// Fuzzes the vehicle model set-up over whatever model tree the OpenFlight reader makes of the
// input: the parts index, the extents and hit radius, the joined meshes, track parts, contact
// points and sight glasses, the state groups, the line colliders and the fire directors of the own
// vehicle; the tree is freed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "fuzz/fuzz_files.h"
#include "ob/ob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  static const bool ready = [] {
    fuzzfiles::dataFolder("mlmodel");
    obStoreInit();
    return true;
  }();
  (void)ready;
  fuzzfiles::writeInput("mlmodel", "fuzz.flt", data, size);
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
  mlRebuildContactTable(&model);
  std::free(model.connections);
  std::free(model.trackMovers);
  std::free(model.contacts);
  std::free(model.hoistProbes);
  obFreeTreeNodes(root);
  return 0;
}
