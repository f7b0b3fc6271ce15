// The bounded primitives of the cell-file readers, shared by the terrain's readers and the
// strategic map's: a grid section (plain or packed into {run, value} pairs) and a signed 16-bit
// section count. Both read through an SDM_READFN, so a file handle or a bytes-in-memory source
// serve alike, and refuse whatever does not fit rather than read or write past a record.
#pragma once

#include <cstdint>

#include "trn/trn.h"

// One grid section: a signed 16-bit byte length, then that many bytes of plain words or of
// {run, value} pairs. The expanded grid fills at most TRN_GRID_POINTS entries of `values`; a
// negative or over-long length, a short read or runs adding up past the grid fail (false) with
// *count 0.
bool sdmReadGrid(int handle, SDM_READFN read, bool packed, int16_t* count, uint16_t* values);

// A signed 16-bit section count that must lie in 0..limit; false on a short read or outside.
inline bool sdmReadCount(int handle, SDM_READFN read, int limit, int16_t* count) {
  *count = 0;
  int16_t value = 0;
  if (read(handle, &value, 2) != 2 || value < 0 || value > limit)
    return false;
  *count = value;
  return true;
}
