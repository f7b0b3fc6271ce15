// Fuzzes the ground clutter's two data files: the input is read as the picture rectangles file and
// as the pictures' move-flag XML; every rectangle read is kept within the picture table.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_files.h"
#include "sky/radclutter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  static CRadClutter* clutter = new CRadClutter();  // kept to the end: one set of tables a process
  fuzzfiles::writeInputAs("clutter", "clutter/rects.txt", {"clutter/props.xml"}, data, size);
  const int count = clutter->ReadRectangles("clutter\\rects.txt");
  if (count > CRadClutter::kPictures) __builtin_trap();
  clutter->ReadProperties("clutter\\props.xml");
  for (int i = 0; i < CRadClutter::kPictures; ++i) (void)clutter->GetMoveFlag(i);
  return 0;
}
