// A message payload buffer with its ACTION_OBJECT, for driving record packers without a connection.
#pragma once

#include <cstdint>
#include <cstring>

#include "dorv/dorv.h"

struct ActionStream {
  uint8_t bytes[DORV_MAX_BITS / 8] = {};
  ACTION_OBJECT action;

  ActionStream() { rewind(); }
  // Back to bit 0 with the whole buffer (or the first `bits` bits of it) readable.
  ACTION_OBJECT* rewind(int bits = DORV_MAX_BITS)
  {
    action = ACTION_OBJECT{};
    action.buffer = DorvBuffer(bytes, bits);
    action.position = 0;
    action.connection = 10;
    return &action;
  }
  // Packs `record` and returns the number of bits written.
  template <class R>
  int pack(R& record)
  {
    rewind();
    return record.packer(1, &action);
  }
  // Unpacks `record` from what was packed (only the first `bits` bits readable when given).
  template <class R>
  int unpack(R& record, int bits = DORV_MAX_BITS)
  {
    rewind(bits);
    return record.packer(0, &action);
  }
};
