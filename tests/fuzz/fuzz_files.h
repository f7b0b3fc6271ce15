// What the fuzz targets that read their input as data files share: a temporary data folder (made
// once a process, removed at exit) that the file layer reads loose data files from, and a writer
// of files in it. The folder lies in memory where the system offers it (/dev/shm), so the files
// written for every input cost no disk work.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <system_error>

#include "app/core/file.h"

namespace fuzzfiles {

namespace detail {
// The folder's path for the exit handler: a plain buffer outlives every static string.
inline char madeFolder[512];
}  // namespace detail

// Writes bytes as the file at `path`, making the folders it lies in when they are missing.
inline void writeFile(const std::string& path, const void* data, size_t size)
{
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  if (fd < 0)
    return;
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, at, size);
    if (n <= 0)
      break;
    at += n;
    size -= size_t(n);
  }
  close(fd);
}

inline void writeFile(const std::string& path, const std::string& text) { writeFile(path, text.data(), text.size()); }

// The folder, named after `tag` when it is first made; every call sets it as the file layer's loose
// data folder again (a target may point the layer elsewhere between inputs). Empty when it cannot
// be made.
inline const std::string& dataFolder(const char* tag)
{
  static std::string path;
  if (path.empty()) {
    std::error_code ec;
    const std::filesystem::path memory("/dev/shm");
    const std::filesystem::path base =
        std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory(memory, ec) && access("/dev/shm", W_OK) == 0
            ? memory
            : std::filesystem::temp_directory_path();
    std::string pattern = (base / (std::string("qx3-fuzz-") + tag + "-XXXXXX")).string();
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

// Writes the input as the data file `name`, and as each of `others` through a link to it made on
// the first call: a reader that takes the input under several names costs one write an input.
inline void writeInputAs(const char* tag, const char* name, std::initializer_list<const char*> others,
                         const uint8_t* data, size_t size)
{
  const std::string folder = dataFolder(tag) + "/";
  writeFile(folder + name, data, size);
  static std::set<std::string> linked;
  for (const char* other : others) {
    const std::string path = folder + other;
    if (!linked.insert(path).second)
      continue;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    unlink(path.c_str());
    if (symlink((folder + name).c_str(), path.c_str()) != 0)
      std::abort();
  }
}

}  // namespace fuzzfiles
