// Fuzzes the interface's string-table reader: the input is a "ui.dtd" definition text whose
// entity declarations become localised texts.
#include <cstddef>
#include <cstdint>

#include "ui/ui.h"
#include "ui/uiprivate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  uiClearStringTables();
  uiReadStringTable(reinterpret_cast<const char*>(data), int(size));
  uiLocalize("ui.title");
  uiLocalizeUtf8("loc.ui.1");
  uiLocalizeEnglish("loc.function.1");
  return 0;
}
