// The weapons fuzz targets' data folder: a temporary folder made once per process, given the
// subfolders a target needs and set as the file layer's loose data prefix at every call; and a
// writer of whole files in it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "app/file.h"

namespace weapfuzz {

inline void put(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

inline std::string folder(const char* tag, std::initializer_list<const char*> subfolders) {
  static std::string path;  // one per process: the targets may share a replay program
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("qx3-fuzz-") + tag + "-XXXXXX")).string();
    if (char* made = mkdtemp(pattern.data())) path = made;
  }
  std::error_code ec;
  for (const char* sub : subfolders) std::filesystem::create_directories(path + "/" + sub, ec);
  fileSetSourceMode(FILE_SOURCE_LOOSE);
  fileSetDataPrefix((path + "/").c_str());
  return path;
}

}  // namespace weapfuzz
