// Fuzzes the layout loader: the input is a layout file (read through the in-memory file table)
// that may include itself and name a document type; whatever it builds is deleted again. The
// document type stays registered, so its kept entities serve input after input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kaui/src/FileAccess.h"
#include "kaui/src/Layout.h"
#include "kaui/src/View.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  static const char kDefinitions[] =
      "<!ENTITY name \"text\"><!ENTITY both \"&name; and &name;\"><!ENTITY mark \"<b>&both;</b>\">"
      "<!ENTITY outside SYSTEM \"fuzz.uixml\">";
  static const bool registered = [] {
    kaui::RegisterMemoryFile("fuzz.dtd", kDefinitions, int32_t(sizeof kDefinitions - 1));
    return true;
  }();
  (void)registered;
  kaui::RegisterMemoryFile("fuzz.uixml", data, int32_t(size));
  kaui::View* root = kaui::LoadLayout("fuzz.uixml", &kaui::MemoryFileOps);
  kaui::UnregisterMemoryFile("fuzz.uixml");
  delete root;
  return 0;
}
