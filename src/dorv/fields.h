// Field cursor for record packers: one routine per record serves both directions, each call
// packing (direction 1) or unpacking one field at the action's bit position and advancing it.
// After the first failure the position stays negative and every later field fails too, so a
// packer tests only the final position.
#pragma once

#include <cstdint>
#include <string>

#include "dorv/dorv.h"

// Error of a counted string whose length cannot be carried or exceeds its maximum.
constexpr int DORV_ETOOLONG = 92;

// The 8-byte object id of the wire (x, y, object id, two bytes that never travel).
struct DorvObjectId {
  int16_t x = 0;
  int16_t y = 0;
  uint16_t id = 0;
  uint8_t cls = 0;
  uint8_t type = 0;
};
static_assert(sizeof(DorvObjectId) == 8, "object ids are 8 bytes");

// Counted string: the length in 8 bits (maximum 1-255), 16 bits (256-65536) or 32 bits (0 or
// above), then the bytes. Packing cuts the text to the maximum; unpacking refuses a length above
// the maximum (or, with maximum 0, beyond the buffer) with -92. -22 for a negative position or maximum.
int packCountedString(int direction, DorvBuffer buf, int pos, std::string& text, uint32_t maximum);

// One bit; unpacking stores 0 or 1.
int chatPackBool(int direction, ACTION_OBJECT* action, uint8_t* value);
// Object id: 16-bit id, then, only when it is non-zero, x and y as signed 16-bit values. Unpacking
// clears the two bytes that never travel; a zero id unpacks as an all-zero id. `id` points at any
// 8-byte id of that layout.
int chatPackObjectId(int direction, ACTION_OBJECT* action, void* id);

class DorvFields {
 public:
  DorvFields(int direction, ACTION_OBJECT* action) : dir_(direction == 1 ? 1 : 0), a_(action) {}

  bool packing() const { return dir_ == 1; }
  bool ok() const { return a_->position >= 0; }
  int position() const { return a_->position; }
  ACTION_OBJECT* action() const { return a_; }

  void u8(uint8_t& v, int width = 8) { a_->position = dorvPackU8(dir_, a_->buffer, a_->position, &v, width); }
  void i8(int8_t& v, int width = 8) { a_->position = dorvPackInt8(dir_, a_->buffer, a_->position, &v, width); }
  void u16(uint16_t& v, int width = 16) { a_->position = dorvPackU16(dir_, a_->buffer, a_->position, &v, width); }
  void i16(int16_t& v, int width = 16) { a_->position = dorvPackInt16(dir_, a_->buffer, a_->position, &v, width); }
  void u32(uint32_t& v, int width = 32) { a_->position = dorvPackU32(dir_, a_->buffer, a_->position, &v, width); }
  void i32(int32_t& v, int width = 32) { a_->position = dorvPackInt32(dir_, a_->buffer, a_->position, &v, width); }
  void u64(uint64_t& v, int width = 64) { a_->position = dorvPackU64(dir_, a_->buffer, a_->position, &v, width); }
  void bytes(void* v, int count) { a_->position = dorvPackBytes(dir_, a_->buffer, a_->position, v, count); }
  void flag(uint8_t& v) { chatPackBool(dir_, a_, &v); }
  void text(std::string& v, uint32_t maximum) {
    a_->position = packCountedString(dir_, a_->buffer, a_->position, v, maximum);
  }
  void objectId(DorvObjectId& v) { chatPackObjectId(dir_, a_, &v); }
  void time(uint32_t& v, int width = 32) { a_->position = dorvPackTime(a_, dir_, &v, width); }

 private:
  int dir_;
  ACTION_OBJECT* a_;
};
