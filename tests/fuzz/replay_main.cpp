// Replays a fuzz target's corpus in the ordinary test build: "fuzz_replay <target> <folder or
// file>...": every file under the folders (or the files) is handed to the named target once. A fault
// shows as a sanitizer report and a failed test; an empty or missing corpus runs the target once on
// empty input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

struct FuzzTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};
#include "fuzz_targets.inc"

static int (*gTarget)(const uint8_t* data, size_t size) = nullptr;

namespace fs = std::filesystem;

static bool RunFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A fresh heap block of exactly the input's size, so a read past the end is caught.
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  gTarget(exact.empty() ? nullptr : exact.data(), exact.size());
  return true;
}

int main(int argc, char** argv) {
  for (const FuzzTarget& t : kTargets)
    if (argc > 1 && std::strcmp(argv[1], t.name) == 0) gTarget = t.run;
  if (!gTarget) {
    std::fprintf(stderr, "usage: fuzz_replay <target> <corpus>...; no target \"%s\"\n", argc > 1 ? argv[1] : "");
    return 2;
  }
  size_t runs = 0;
  bool ok = true;
  for (int i = 2; i < argc; ++i) {
    fs::path arg(argv[i]);
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::recursive_directory_iterator(arg, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) { ok = RunFile(f) && ok; ++runs; }
    } else if (fs::exists(arg, ec)) {
      ok = RunFile(arg) && ok;
      ++runs;
    }
  }
  if (runs == 0) gTarget(nullptr, 0);
  std::printf("replayed %zu inputs\n", runs);
  return ok ? 0 : 1;
}
