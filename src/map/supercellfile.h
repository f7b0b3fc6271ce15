// The map's reader of terrain cell files ("terrain/%04x_%04x.sdm"): the height grid and the
// texture names, cell records and object records that the icon and topographic layers draw.
// Every count and length is checked against the file and the records' room; a file that does
// not fit is refused as a whole.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kMapGridPoints = 1089;  // 33 x 33
constexpr int kMapNameSlots = 32;
constexpr int kMapCellSlots = 768;
constexpr int kMapObjectSlots = 2048;

// The height grid: row g (0 = north) at supercell-local y = (32 - g) / 32, column c at x = c / 32.
struct MapHeightRecord {
  int32_t count;
  int16_t heights[kMapGridPoints];
};

struct MapCellRecord {
  uint16_t position;
  uint16_t sourceTile;
  uint8_t bytes[4];  // [1]: texture index; [2]: orientation in bits 0-1
};

struct MapObjectEntry {
  float x, y, z;           // world units
  char model[33];          // lower case, always terminated
  uint8_t bytes[4];        // [1]: heading in 45-degree steps, bits 0-2
};

struct MapObjectRecord {
  int32_t nameCount;
  char names[kMapNameSlots][33];  // always terminated
  int32_t cellCount;
  MapCellRecord cells[kMapCellSlots];
  int32_t objectCount;
  MapObjectEntry objects[kMapObjectSlots];

  // The name of a cell record's texture, or null when its index names no texture of the file.
  const char* TextureName(const MapCellRecord& cell) const {
    int index = cell.bytes[1];
    return index < nameCount ? names[index] : nullptr;
  }
};

// Parses a whole cell file held in memory into the records given (either may be null); false,
// with the records zeroed, when the bytes do not form a cell file.
bool mapParseSuperCell(const uint8_t* data, size_t size, MapHeightRecord* height,
                       MapObjectRecord* objects);

// Reads the cell file of supercell (x, y); a missing or refused file gives zeroed records. 0.
int uiMapReadSuperCellFile(int x, int y, MapHeightRecord* height, MapObjectRecord* objects);
// Reads only the object records.
int uiMapReadSuperCellObjects(int x, int y, MapObjectRecord* objects);
