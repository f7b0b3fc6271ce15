// What the fuzz targets that read their input as data files share: a temporary data folder (made
// once a process, removed at exit) that the file layer reads loose data files from, and a writer
// of files in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "app/file.h"

namespace fuzzfiles {

namespace detail {
// The folder's path for the exit handler: a plain buffer outlives every static string.
inline char madeFolder[512];
}  // namespace detail

// Writes bytes as the file at `path`, making the folders it lies in.
inline void writeFile(const std::string& path, const void* data, size_t size)
{
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

inline void writeFile(const std::string& path, const std::string& text) { writeFile(path, text.data(), text.size()); }

// The folder, named after `tag` when it is first made; every call sets it as the file layer's loose
// data folder again (a target may point the layer elsewhere between inputs). Empty when it cannot
// be made.
inline const std::string& dataFolder(const char* tag)
{
  static std::string path;
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("qx3-fuzz-") + tag + "-XXXXXX")).string();
    if (char* made = mkdtemp(pattern.data())) {
      path = made;
      std::snprintf(detail::madeFolder, sizeof detail::madeFolder, "%s", made);
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(detail::madeFolder, ec);
      });
    }
  }
  if (!path.empty()) {
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((path + "/").c_str());
  }
  return path;
}

// Writes the input as the data file `name` (a path inside the folder).
inline void writeInput(const char* tag, const char* name, const uint8_t* data, size_t size)
{
  writeFile(dataFolder(tag) + "/" + name, data, size);
}

}  // namespace fuzzfiles
