// Fuzzes the connection ticket reader: the input is the ticket file the start-up is pointed at
// ("-ticket"); whatever its lines hold, the parameters read or the client goes offline, and the
// bypass account it may name stays within its option's room.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/options.h"
#include "fuzz/fuzz_files.h"
#include "rn/rn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 16))
    return 0;
  static const std::string path = fuzzfiles::dataFolder("ticket") + "/ticket.txt";
  fuzzfiles::writeFile(path, data, size);
  optBypass[0] = optServerIp[0] = optServerPort[0] = optServerOtp[0] = 0;
  std::snprintf(optTicket, sizeof optTicket, "%s", path.c_str());
  const int read = rnReadConnectionParams();
  if (strnlen(optBypass, sizeof optBypass) >= sizeof optBypass || (read && !rnOnline && optBypass[0]))
    __builtin_trap();
  uint32_t address = 0, account = 0, oneTime = 0;
  uint16_t port = 0;
  rnGetConnectionParams(&address, &account, &oneTime, &port);
  rnForgetConnectionParams();
  return 0;
}
