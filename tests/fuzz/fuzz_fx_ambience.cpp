// Fuzzes the ambience region files: the input, cut at its first two NUL bytes, becomes the city,
// river and coast rectangle lists that the ambience reads at its start, then the ambience steps
// and stops.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/core/cfg.h"
#include "app/gameloop.h"
#include "fx/fx.h"
#include "support/data_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qx3test::DataDir dir;
  std::string input(reinterpret_cast<const char*>(data), size), parts[3];
  for (std::string& part : parts) {
    const size_t cut = input.find('\0');
    part = input.substr(0, cut);
    input = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  }
  dir.write("sounds/ambience/city_region.txt", parts[0]);
  dir.write("sounds/ambience/river_region.txt", parts[1]);
  dir.write("sounds/ambience/coast_region.txt", parts[2]);
  engConfig.ambientLevel = 0;  // on, at the first level: the region files are read
  // Each input starts the clock at zero: advanced for ever, the game's int clock would overflow
  // after some 700,000 inputs.
  gameloopTime = 0;
  fxAmbienceInit();
  for (int frame = 0; frame < 3; ++frame) {
    gameloopTime += 1000;
    fxAmbienceUpdate();
  }
  fxAmbienceShutdown();
  return 0;
}
