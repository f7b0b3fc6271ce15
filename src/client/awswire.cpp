// The air-warning messages' wire forms.
#include "client/awswire.h"

#include "dorv/fields.h"

// Turns air-warning messages into bit fields and back. One routine per message handles both
// directions through DorvFields, so packing and unpacking share a single field order. Each returns
// the bit position it reached.
int AWSRequest::packPayload(AWSRequest* record, int direction, ACTION_OBJECT* action) {
  DorvFields f(direction, action);
  uint16_t row = uint16_t(record->x & 0x3FF), column = uint16_t(record->y & 0xFFF);
  uint8_t zero = 0;
  f.u16(row, 10);
  f.u16(column, 12);
  f.u8(zero, 4);
  f.flag(record->flag);
  if (!f.packing()) {
    record->x = row;
    record->y = column;
  }
  return f.position();
}

int AWSBlock::packPayload(AWSBlock* block, int direction, ACTION_OBJECT* action) {
  DorvFields f(direction, action);
  f.u16(block->firstRow, 10);
  f.u16(block->column, 11);
  f.flag(block->hasData);
  // Without data the message ends here, after 10 + 11 + 1 = 22 bits.
  if (!block->hasData || !f.ok())
    return f.position();
  for (int i = 0; i < 16 && f.ok(); ++i) {
    f.flag(block->rowPresent[i]);
    // An absent row costs one bit, and its levels in the block are left untouched.
    if (!block->rowPresent[i])
      continue;
    for (int j = 0; j < 16 && f.ok(); ++j) {
      uint8_t& level = block->levels[i][j];
      // Packed, level 0 is the bit 0, level 1 is 1 then 0, and 2 or more is 1 then 1.
      uint8_t nonZero = level != 0, high = level > 1;
      f.flag(nonZero);
      if (nonZero)
        f.flag(high);
      if (!f.packing())
        level = high ? 2 : nonZero ? 1 : 0;
    }
  }
  return f.position();
}

int AWSBlock::unpack(AWSBlock* block, ACTION_OBJECT* action) {
  return packPayload(block, 0, action);
}
