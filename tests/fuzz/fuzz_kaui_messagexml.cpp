// Fuzzes the message XML archive: the input is a message file read from memory into a message
// (nested messages, typed values, scalars of every type), which is then written back and read
// again, as the settings store and the option screens do with their files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kaui/src/FileAccess.h"
#include "kaui/src/Message.h"
#include "kaui/src/MessageArchive.h"

namespace {

// Writes into a growing string (the memory table is read only).
std::string gWritten;
kaui::FileHandle openWrite(const char*) {
  gWritten.clear();
  return 1;
}
int32_t writeOut(kaui::FileHandle, const void* data, int32_t count) {
  if (count > 0) gWritten.append(static_cast<const char*>(data), size_t(count));
  return count;
}
int32_t closeWrite(kaui::FileHandle) { return 0; }
const kaui::FileOps kWriteOps = {
    .openRead = nullptr,
    .openWrite = openWrite,
    .read = nullptr,
    .write = writeOut,
    .close = closeWrite,
    .size = nullptr,
    .seek = nullptr,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  kaui::RegisterMemoryFile("fuzz.xml", input.data(), int32_t(input.size()));
  kaui::FileAccessor memory(&kaui::MemoryFileOps);
  kaui::Message message;
  if (kaui::ReadMessageXML(memory, message, "fuzz.xml")) {
    kaui::FileAccessor out(&kWriteOps);
    if (kaui::WriteMessageXML(out, message, "again.xml")) {
      // What the archive wrote must read back.
      const std::string written = gWritten;
      kaui::RegisterMemoryFile("again.xml", written.data(), int32_t(written.size()));
      kaui::Message again;
      if (!kaui::ReadMessageXML(memory, again, "again.xml")) __builtin_trap();
      kaui::UnregisterMemoryFile("again.xml");
    }
  }
  kaui::UnregisterMemoryFile("fuzz.xml");
  return 0;
}
