// Fuzzes the settings store: the input is the settings file ("rorere.xml") in a preferences
// folder of its own; loading it reads every row by index (store values over defaults, each
// applied), and a damaged file falls back to the legacy reader. Then every row is read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "app/cfgstore.h"
#include "app/core/sys.h"

namespace {

// The target's own configuration folder under the temporary folder (in memory when the campaign
// puts it there: every input writes and reads the settings file, and on a disk shared with builds
// each open waits on it), made once and removed at exit. The preferences folder lies inside it.
const std::string& folder() {
  static const std::string* made = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-settings.XXXXXX").string();
    const char* config = mkdtemp(pattern.data());
    if (config == nullptr) std::abort();
    setenv("XDG_CONFIG_HOME", config, 1);  // before the preferences folder is first asked for
    static std::string top = config;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(top, ec);
    });
    if (std::string(sysPrefsFolder()).rfind(top, 0) != 0) std::abort();  // asked for before: not ours
    std::string sub = std::string(sysPrefsFolder()) + "fuzz";
    std::filesystem::create_directories(sub);
    cfgSetPrefsSubfolder("fuzz");
    return new std::string(sub);  // kept to the end
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string store = folder() + "/rorere.xml";
  static const std::string legacy = folder() + "/rorere.cfg";
  // Written with one call (a stream's buffer and locale cost more than the write itself).
  const int fd = ::open(store.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += size_t(n);
  }
  ::close(fd);
  std::remove(legacy.c_str());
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
