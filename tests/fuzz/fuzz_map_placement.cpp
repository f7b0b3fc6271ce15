// Fuzzes the map's building-icon placement file: the input is "ui/textures/atlas/mapbld.xy" of a
// temporary data folder; the icon of every building its lines name (and of one it does not) is
// looked up, which reads the file into a fresh table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_files.h"
#include "map/supercellfile.h"
#include "map/terrainrender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 16)) return 0;
  fuzzfiles::writeInput("mapbld", "ui/textures/atlas/mapbld.xy", data, size);
  uiMapResetBuildingIcons();
  // The buildings: the first word of each of the first lines, less its "_icon" ending.
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int line = 0; line < 8 && start <= text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, std::min(end - start, text.find_first_of(" \t\r", start) - start));
    if (word.size() > 5 && word.compare(word.size() - 5, 5, "_icon") == 0) word.resize(word.size() - 5);
    MapObjectEntry object{};
    std::snprintf(object.model, sizeof object.model, "bldg/%s", line == 7 ? "none" : word.c_str());
    MapBuildingIcon icon;
    uiMapBuildingIcon(object, &icon);
    start = end + 1;
  }
  uiMapResetBuildingIcons();
  return 0;
}
