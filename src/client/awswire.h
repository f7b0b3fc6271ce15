// The air-warning messages' wire forms (chat message 14): the request the client sends and the
// block of cell levels it receives. Pure bit packing; the map keeps the store they feed.
#pragma once

#include <cstdint>

struct ACTION_OBJECT;

// An air-warning request (chat message 14 sent).
struct AWSRequest {
  uint16_t x;     // 10 bits on the wire
  uint16_t y;     // 12 bits
  uint8_t flag;   // 1 bit
  // Packs (direction 1) or unpacks (0) the record: x 10 bits, y 12 bits, 4 zero bits, the flag;
  // the new bit position, or a negative error.
  static int packPayload(AWSRequest* record, int direction, ACTION_OBJECT* action);
};

// An air-warning block (chat message 14 received): 16 rows of 16 cell levels.
struct AWSBlock {
  uint16_t firstRow;
  uint16_t column;
  uint8_t hasData;
  uint8_t rowPresent[16];
  uint8_t levels[16][16];
  // Packs (direction 1) or unpacks (0) a block: first row 10 bits, column 11, has data 1, then
  // for each row its present bit and, when present, 1 or 2 bits per cell; the new bit position,
  // or a negative error.
  static int packPayload(AWSBlock* block, int direction, ACTION_OBJECT* action);
  // Unpacks a block and advances the bit position; the new bit position, or a negative error.
  static int unpack(AWSBlock* block, ACTION_OBJECT* action);
};
