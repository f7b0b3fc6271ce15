// The map's cell-file reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "map/supercellfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Allocated once and reused, so each parse is handed whatever the previous input left in the
  // records.
  static auto height = std::make_unique<MapHeightRecord>();
  static auto objects = std::make_unique<MapObjectRecord>();
  if (mapParseSuperCell(data, size, height.get(), objects.get())) {
    // Names are looked up only after a successful parse, and the results are dropped.
    for (int i = 0; i < objects->cellCount; ++i)
      objects->TextureName(objects->cells[i]);
  }
  return 0;
}
