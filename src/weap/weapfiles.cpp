// Reading the weapons module's list files and key-value definition files.
#include <cstdio>
#include <cstring>

#include "app/core/file.h"
#include "app/core/mathutil.h"
#include "weap/weapinternal.h"

namespace {

// Drops a trailing line feed or carriage return.
void chopLine(char* line) {
  size_t n = strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
}

}  // namespace

bool weapReadListFile(const char* path, int maxLength, std::vector<std::string>* lines) {
  lines->clear();
  const int handle = fileOpen(path);
  if (handle < 0) return false;
  char line[256];
  while (fileGets(handle, line, sizeof line) > 0) {
    chopLine(line);
    // The test comes after the line end is cut, so a blank line counts as empty. A '#' marks a
    // comment only in the first column.
    if (line[0] == 0 || line[0] == '#') continue;
    lines->emplace_back(line, strnlen(line, static_cast<size_t>(maxLength)));
  }
  fileClose(handle);
  return true;
}

int weapOpenKeyFile(const char* path) { return fileOpen(path); }

// The handle is closed only when the lines run out, so a caller must keep calling until it gets
// false, as weapReadKeyFile does, or close the file itself. After false the handle must not be
// used again.
bool weapNextKeyValue(int handle, char* key, size_t keySize, char* value, size_t valueSize) {
  char line[256];
  while (fileGets(handle, line, sizeof line) > 0) {
    chopLine(line);
    if (line[0] == '#') continue;
    if (!strSplitKeyValue(key, keySize, value, valueSize, line)) continue;
    if (key[0] == 0 || value[0] == 0) continue;
    return true;
  }
  fileClose(handle);
  return false;
}

void weapCopyText(char* out, size_t size, const char* text) {
  if (size == 0) return;
  // snprintf writes the terminator even when it cuts the text, and a null text leaves an empty
  // field.
  snprintf(out, size, "%s", text ? text : "");
}
