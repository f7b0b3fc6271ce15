// Fuzzes the settings store: the input is the settings file ("rorere.xml") in a preferences
// folder of its own; loading it reads every row by index (store values over defaults, each
// applied), and a damaged file falls back to the legacy reader. Then every row is read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/cfgstore.h"
#include "app/sys.h"

namespace {

// The target's own preferences folder, made once and removed at exit.
const std::string& folder() {
  static const std::string* made = [] {
    std::string pattern = std::string(sysPrefsFolder()) + "fuzz-settings.XXXXXX";
    std::filesystem::create_directories(sysPrefsFolder());
    const char* dir = mkdtemp(pattern.data());
    if (dir == nullptr) std::abort();
    cfgSetPrefsSubfolder(std::filesystem::path(dir).filename().c_str());
    auto* path = new std::string(dir);  // kept to the end, for the exit handler
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder(), ec);
    });
    return path;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = folder();
  std::ofstream(dir + "/rorere.xml", std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  std::remove((dir + "/rorere.cfg").c_str());
  cfgLoad();
  for (int i = 0; i < CFG_SETTING_COUNT; ++i) {
    alignas(8) char buffer[80];
    cfgGetByIndex(i, buffer, true);
  }
  for (int kind = 1; kind <= 5; ++kind) {
    CFGCHATPREF pref;
    cfgChatPreference(kind, &pref);
  }
  return 0;
}
