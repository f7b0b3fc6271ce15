// Fuzzes the record unpackers that read what a peer sends: who-list and squad records, the
// authentication service's records and packed-name decoding.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dorv/auth.h"
#include "dorv/names.h"
#include "dorv/records.h"

namespace {

template <class Record>
void unpack(const uint8_t* data, size_t size)
{
  uint8_t bytes[DORV_MAX_BITS / 8] = {};
  // Input beyond the array, which holds DORV_MAX_BITS, is cut off and ignored.
  const size_t n = size < sizeof bytes ? size : sizeof bytes;
  std::memcpy(bytes, data, n);
  ACTION_OBJECT a;
  // The limit counts only the copied bits, so 5 input bytes make a 40-bit message although the
  // array behind it is longer.
  a.buffer = DorvBuffer(bytes, int32_t(n * 8));
  a.position = 0;
  Record r;
  r.packer(0, &a);
}

// The packer takes its record as a void pointer, so the caller must name the Record type that this
// packer fills.
template <class Record>
void unpackAuth(int (*packer)(int, DorvBuffer, int, void*, int), const uint8_t* data, size_t size)
{
  uint8_t bytes[DORV_MAX_BITS / 8] = {};
  const size_t n = size < sizeof bytes ? size : sizeof bytes;
  std::memcpy(bytes, data, n);
  Record r{};
  packer(0, DorvBuffer(bytes, int32_t(n * 8)), 0, &r, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // The selector byte must exist; a one-byte input goes on with size 0 as an empty message.
  if (size == 0)
    return 0;
  const uint8_t which = data[0];
  ++data;
  --size;
  // A first byte of 10 gives 1, a SquadMsg; 17 gives 8, which falls to the name decoding under
  // default.
  switch (which % 9) {
  case 0: unpack<ChatWho>(data, size); break;
  case 1: unpack<SquadMsg>(data, size); break;
  case 2: unpack<SquadControl>(data, size); break;
  case 3: unpack<SquadControlResult>(data, size); break;
  case 4: unpack<Recruiter>(data, size); break;
  case 5: unpackAuth<APP_LAUNCH>(dorvPackAuthReply, data, size); break;
  case 6: unpackAuth<AuthCredentialsRecord>(dorvPackAuthCredentialsExt, data, size); break;
  case 7: unpackAuth<AuthVersionRecord>(dorvPackAuthVersion, data, size); break;
  default: {
    // Starts at zero because fewer than 8 input bytes overwrite only part of it.
    uint64_t code = 0;
    std::memcpy(&code, data, size < 8 ? size : 8);
    nameToNarrow(code);
    nameToWide(code);
    nameFold(code);
    nameIsValid(code);
    break;
  }
  }
  return 0;
}
