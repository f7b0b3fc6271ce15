// What the fuzz targets that read their input as a data file share: a temporary folder the file
// layer reads loose data files from (made once a process), and the input written into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file.h"

namespace fuzzfiles {

// The folder, named after `tag` when it is first made; the file layer then reads loose files
// from it. Empty when it cannot be made.
inline const std::string& dataFolder(const char* tag)
{
  static std::string path;
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("qx3-fuzz-") + tag + "-XXXXXX")).string();
    if (char* made = mkdtemp(pattern.data())) path = made;
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((path + "/").c_str());
  }
  return path;
}

// Writes the input as the data file `name` of the folder.
inline void writeInput(const char* tag, const char* name, const uint8_t* data, size_t size)
{
  std::ofstream out(dataFolder(tag) + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace fuzzfiles
