// Fuzzes the layout loader: the input is a layout file (read through the in-memory file table)
// that may include itself and name a document type; whatever it builds is deleted again. The
// document type stays registered, so its kept entities serve input after input. The input is
// also "again.uixml", so it can be built inside another file (itself under a second name), and
// fixed files lead to the depth bound without a file inside itself: "deep1.uixml" opens a chain
// of includes one longer than the loader follows.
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
    constexpr int kChain = 8;
    static std::string chain[kChain];
    for (int i = 0; i < kChain; ++i) {
      chain[i] = "<view id=\"deep" + std::to_string(i + 1) + "\"><include file=\"deep" + std::to_string(i + 2) +
                 ".uixml\"/></view>";
      kaui::RegisterMemoryFile(("deep" + std::to_string(i + 1) + ".uixml").c_str(), chain[i].data(),
                               int32_t(chain[i].size()));
    }
    return true;
  }();
  (void)registered;
  kaui::RegisterMemoryFile("fuzz.uixml", data, int32_t(size));
  kaui::RegisterMemoryFile("again.uixml", data, int32_t(size));
  kaui::View* root = kaui::LoadLayout("fuzz.uixml", &kaui::MemoryFileOps);
  kaui::UnregisterMemoryFile("again.uixml");
  kaui::UnregisterMemoryFile("fuzz.uixml");
  delete root;
  return 0;
}
