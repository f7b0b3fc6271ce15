// Linked into each fuzzer (not the replay program): the XML parser's messages are dropped, as the
// game drops them at start-up. Printing every message of a broken file costs a reader more than
// parsing it (the layout loader ran at a third of its rate with them).
#include <libxml/xmlerror.h>

namespace {

void dropMessage(void*, const char*, ...) {}
void dropError(void*, xmlErrorPtr) {}

[[maybe_unused]] const bool gQuiet = [] {
  xmlSetGenericErrorFunc(nullptr, dropMessage);
  xmlSetStructuredErrorFunc(nullptr, dropError);
  return true;
}();

}  // namespace
