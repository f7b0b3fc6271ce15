// The map's layer configuration over any text, as a script's addlayer hands it over: the element
// is parsed and becomes a layer or object of a fresh map view, which then goes again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "map/frontend.h"
#include "map/mapscript.h"
#include "map/mapview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16))
    return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // up to the first NUL
  SuperCellMapView* view = uiMapCreateMapView(nullptr);
  mapAddLayerText(view, text.c_str());
  delete view;
  return 0;
}
