// Private to the infantry module: the line reader and the number conversions shared by its
// key/value text files (weapon files, trooper data, third-person parameters, surfaces).
#pragma once

#include <string>
#include <unordered_set>

#include <cstdint>
#include <cstring>

#include "app/core/file.h"
#include "fp/fpdata.h"

namespace fpdata {

// Longest line of the infantry text files, in characters; a longer line is cut and its rest read
// as a further line.
constexpr int kLineChars = 254;

// Calls visit(line, key, value) for every line of the file that is not a '#' comment and has both
// a key and a value. False when the file does not open.
template <typename Visit>
bool eachKeyValue(const char* path, Visit visit) {
  const int handle = fileOpen(path);
  if (handle < 0) return false;
  char line[kLineChars + 1];
  for (;;) {
    const int got = fileGets(handle, line, int(sizeof line));
    if (got <= 0) break;
    // A line given without its terminator (the count is its length, not one more) that does not
    // fill the buffer ended at the end of the file: no further call is needed to learn that.
    const bool last = got < kLineChars && std::strlen(line) == size_t(got);
    if (line[0] != '#') {
      char* key = nullptr;
      char* value = nullptr;
      fpSplitKeyValue(&key, &value, line);
      if (key && value) visit(line, key, value);
    }
    if (last) break;
  }
  fileClose(handle);
  return true;
}

// The longest leading decimal number of text (0 when there is none), held to the finite range of
// single precision and rounded to it.
float toFloat(const char* text);
// The same number in double precision, without rounding to single.
double toDouble(const char* text);
// Leading signed decimal integer (0 when none), held to the 32-bit range.
int32_t toInt(const char* text);
// Leading unsigned decimal integer (0 when none); a minus sign wraps as in C, more than 32 bits
// are held to the largest value.
uint32_t toUnsigned(const char* text);
// True when a file name taken from a data file stays inside the folder it is read from.
bool staysInFolder(const char* name);

// The texts read from one family of data files, owned here: each distinct text is kept once, a
// store keeps at most kMaxTexts (further texts read as "" and are logged once), and clear()
// forgets them all; the records that point into a store are reset before it is cleared.
class TextStore {
 public:
  static constexpr size_t kMaxTexts = 4096;
  explicit TextStore(const char* what) : what_(what) {}
  const char* add(const char* text);
  void clear();
  size_t size() const { return texts_.size(); }

 private:
  const char* what_;
  std::unordered_set<std::string> texts_;
  bool warned_ = false;
};
// The stores of the weapon files, the trooper file, the surface files, the third-person
// parameters and the first-person animation names.
TextStore& weaponTexts();
TextStore& trooperTexts();
TextStore& surfaceTexts();
TextStore& tpsTexts();
TextStore& animationTexts();

}  // namespace fpdata
