// Whole-file reads for the texture loaders.
#include "ogl/texfile.h"

#include "app/core/file.h"

bool oglReadWholeFile(const char* path, std::vector<uint8_t>* out)
{
  out->clear();
  int f = path ? fileOpen(path) : -1;
  if (f < 0)
    return false;
  int size = fileSeek(f, 0, SEEK_END);
  if (size < 0 || fileSeek(f, 0, SEEK_SET) != 0) {
    fileClose(f);
    return false;
  }
  out->resize(size_t(size));
  int got = 0;
  // fileRead may deliver less than asked, so the loop continues until `size` bytes are in. An
  // early end is caught by the size check below; an empty file succeeds.
  while (got < size) {
    int n = fileRead(f, out->data() + got, size - got);
    if (n <= 0)
      break;
    got += n;
  }
  fileClose(f);
  if (got != size) {
    out->clear();
    return false;
  }
  return true;
}
