// Fuzzes the table-contact reply as it reaches the capture view's script: the input's first bytes
// fill the reply record, the rest is the target's name; the progress call must stay within 127
// characters and the name may never end its quoted string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/comm.h"
#include "fp/fpsoldier.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  CLIENT_TABLE_CONTACT reply;
  const size_t head = sizeof reply.flag + sizeof reply.value + sizeof reply.value16 + 3 + 8;
  if (size < head) return 0;
  size_t at = 0;
  auto take = [&](void* to, size_t n) {
    std::memcpy(to, data + at, n);
    at += n;
  };
  take(&reply.flag, sizeof reply.flag);
  take(&reply.value, sizeof reply.value);
  take(&reply.value16, sizeof reply.value16);
  take(&reply.small1, 1);
  take(&reply.small2, 1);
  take(&reply.small3, 1);
  take(&reply.object.x, 2);
  take(&reply.object.y, 2);
  take(&reply.object.id, 2);
  take(&reply.object.cls, 1);
  take(&reply.object.type, 1);
  uint32_t words[7];
  fpFPSTableContactWords(reply, words);
  const std::string name(reinterpret_cast<const char*>(data + at), size - at);
  const double progress = words[4] ? double(words[3] % 1000) / 1000.0 : 1.0;
  const std::string script = fpFPSCaptureProgressScript(progress, name.c_str(), words[5], words[6]);
  if (script.size() > 127) std::abort();
  // Inside the quotes every quote and backslash is escaped: the string ends only at the closing quote.
  const size_t open = script.find('\'');
  if (open == std::string::npos) std::abort();
  size_t i = open + 1;
  for (; i < script.size(); ++i) {
    if (script[i] == '\\') {
      ++i;
      continue;
    }
    if (script[i] == '\'') break;
  }
  if (i >= script.size() || script.compare(i, 1, "'") != 0 || script.find('\'', i + 1) != std::string::npos) std::abort();
  return 0;
}
