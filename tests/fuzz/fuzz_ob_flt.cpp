// Fuzzes the OpenFlight model reader with its tree passes: the input is read as a loose data file
// of a temporary data folder; a tree read back is freed again, and so are the names it pooled and
// the materials it registered, so every input starts from the set-up tables (names piling up from
// input to input would fill the pool, and each input that leaves a block behind makes the fuzzer
// scan the heap for leaks).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_files.h"
#include "ob/ob.h"
#include "ogl/oglstate.h"
#include "ogl/pi.h"
#include "str/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  static const bool ready = [] {
    fuzzfiles::dataFolder("flt");
    obStoreInit();
    return true;
  }();
  (void)ready;
  fuzzfiles::writeInput("flt", "fuzz.flt", data, size);
  if (OBJECT* root = fltLoadModel("fuzz.flt", 1.0f, 1)) obFreeTreeNodes(root);
  oglMaterialsInit();  // an empty material table again
  strpoolClear();
  return 0;
}
