// A temporary data folder for tests that read table and XML files through the file interface:
// made under the system's temporary folder, set as the data prefix, removed at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/file.h"

namespace qx3test {

class DataDir {
 public:
  DataDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qx3-data-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made) path_ = made;
    oldPrefix_ = fileGetDataPrefix();
    oldMode_ = fileGetSourceMode();
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((path_ + "/").c_str());
  }
  ~DataDir() {
    fileSetDataPrefix(oldPrefix_.c_str());
    fileSetSourceMode(oldMode_);
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;

  // Writes a file (relative name with '/' separators), making its folders.
  void write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string oldPrefix_;
  int oldMode_ = 0;
};

// The demo data set's loose-file root: the build's mirror of it ("$QX3_DATA_DIR/Data/", where the
// compiled models and the font are and what loading makes lands), else "<source>/data/demo/Data/".
inline std::string demoDataRoot() {
  if (const char* mirror = std::getenv("QX3_DATA_DIR"); mirror && *mirror) return std::string(mirror) + "/Data/";
  const char* src = std::getenv("QX3_SOURCE_DIR");
  return std::string(src ? src : ".") + "/data/demo/Data/";
}

// The demo data set read as loose files for the holder's life; the file layer's prefix and source
// mode are put back after.
class LooseDemoData {
 public:
  LooseDemoData() : oldPrefix_(fileGetDataPrefix()), oldMode_(fileGetSourceMode()) {
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix(demoDataRoot().c_str());
  }
  ~LooseDemoData() {
    fileSetDataPrefix(oldPrefix_.c_str());
    fileSetSourceMode(oldMode_);
  }
  LooseDemoData(const LooseDemoData&) = delete;
  LooseDemoData& operator=(const LooseDemoData&) = delete;

 private:
  std::string oldPrefix_;
  int oldMode_;
};

}  // namespace qx3test
