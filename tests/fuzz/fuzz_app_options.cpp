// Fuzzes the option line: the input becomes the command line (as the user default
// "cmdline-opts" and the arguments build it) and is parsed into the option variables, both as
// one line and split into arguments at blanks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  // As one line; an embedded NUL ends it, as it would end a C string.
  sysSetCommandLine(line.c_str());
  sysParseCommandLine();
  // As arguments after a program name.
  std::vector<std::string> words{"qx3ol"};
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  sysBuildCommandLine(int(words.size()), argv.data());
  sysParseCommandLine();
  return 0;
}
