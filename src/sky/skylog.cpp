// The tuning panels' logs: numbered names, whole-file writes and reading a log back.
#include "sky/skylog.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/core/file.h"
#include "app/core/xmlloader.h"

std::string skyLogName(const char* folder, const char* base, const char* ext, int last, bool overwriteLast) {
  const std::string dir = std::string(folder && *folder ? folder : ".") + "/";
  std::string name = dir + base + ext;
  for (int n = 1; access(name.c_str(), F_OK) == 0; ++n) {
    if (n > last) return overwriteLast ? name : std::string();
    name = dir + base + std::to_string(n) + ext;
  }
  return name;
}

bool skyLogWrite(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  FILE* f = fopen(temp.c_str(), "w");
  if (f == nullptr) return false;
  const bool written = fwrite(text.data(), 1, text.size(), f) == text.size() && fflush(f) == 0;
  fclose(f);
  if (!written || rename(temp.c_str(), path.c_str()) != 0) {
    remove(temp.c_str());
    return false;
  }
  return true;
}

_xmlDoc* skyLogParse(const char* path) {
  if (path == nullptr || *path == '\0') return nullptr;
  // A log is a plain file beside the program, never a data name: read under its full path, which
  // the file layer opens as it is, so the data prefix (which the load thread reads meanwhile)
  // stays untouched.
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return nullptr;
  return xmlloader_detail::parse(full.string(), XMLLOADER_DEFAULT_OPTIONS);
}

void skyLogFree(_xmlDoc* doc) { xmlloader_detail::release(&doc); }

std::string skyLogHeader() {
  return "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n"
         "<!-- ==================================================== -->\n"
         "<!-- CUT AND PASTE BELOW INTO terrain/xml/light_cloud.xml -->\n"
         "<!-- ==================================================== -->\n";
}
