// The map's reader of terrain cell files. It reads the file into memory and walks it with the
// terrain readers' bounded primitives (trn/trnreader.h) over a bytes-in-memory source: every
// length and count is checked against what is left of the file and the room of the records
// before anything is copied.
#include "map/supercellfile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/file.h"
#include "trn/trnreader.h"

namespace {

constexpr int kMaxFileBytes = 1 << 20;  // a full cell file is well below 200 KB

// The bytes the reader walks: one source per thread (the map's load thread and the main thread
// may read at once), so the read callback needs no handle.
struct Source {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
};
thread_local Source source;

// An SDM_READFN over the current source: exactly `count` bytes, or nothing (0) when fewer are left.
int readMemory(int, void* to, int count) {
  if (count < 0 || source.size - source.pos < size_t(count))
    return 0;
  std::memcpy(to, source.data + source.pos, size_t(count));
  source.pos += size_t(count);
  return count;
}

bool bytes(void* to, int count) { return readMemory(0, to, count) == count; }

float floatAt(const uint8_t* b) {
  const uint32_t bits = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// A 32-byte name field as a terminated, lower-cased text.
void copyName(char (&out)[33], const uint8_t* in, bool lower) {
  for (int i = 0; i < 32; ++i) {
    char c = char(in[i]);
    out[i] = lower ? char(std::tolower(uint8_t(c))) : c;
  }
  out[32] = '\0';
}

bool parse(MapHeightRecord* height, MapObjectRecord* objects, const char** why) {
  uint8_t header[16];
  if (!bytes(header, sizeof header) || std::memcmp(header, "VTSD", 4) != 0 || header[4] != 0x01 ||
      header[5] != 0x01) {
    *why = "not a cell file (header)";
    return false;
  }
  const uint16_t flags = uint16_t(header[6] | header[7] << 8);
  // The heights, then the normals (read to check them and move past them; the map draws none).
  uint16_t grid[TRN_GRID_POINTS];
  int16_t count = 0;
  if (!sdmReadGrid(0, readMemory, flags & 1, &count, grid)) {
    *why = "bad height grid";
    return false;
  }
  if (height) {
    height->count = count;
    std::memcpy(height->heights, grid, size_t(count) * 2);
  }
  if (!sdmReadGrid(0, readMemory, flags & 2, &count, grid)) {
    *why = "bad normal grid";
    return false;
  }
  if (!objects)
    return true;

  if (!sdmReadCount(0, readMemory, kMapNameSlots, &count)) {
    *why = "bad texture name count";
    return false;
  }
  objects->nameCount = count;
  for (int i = 0; i < count; ++i) {
    uint8_t raw[32];
    if (!bytes(raw, 32)) {
      *why = "texture names run past the end of the file";
      return false;
    }
    copyName(objects->names[i], raw, false);
  }
  if (!sdmReadCount(0, readMemory, kMapCellSlots, &count)) {
    *why = "bad cell record count";
    return false;
  }
  objects->cellCount = count;
  for (int i = 0; i < count; ++i) {
    uint8_t raw[8];
    if (!bytes(raw, 8)) {
      *why = "cell records run past the end of the file";
      return false;
    }
    MapCellRecord& c = objects->cells[i];
    c.position = uint16_t(raw[0] | raw[1] << 8);
    c.sourceTile = uint16_t(raw[2] | raw[3] << 8);
    std::memcpy(c.bytes, raw + 4, 4);
  }
  // The last object slot is the cloud record's; a file fills at most the others.
  if (!sdmReadCount(0, readMemory, kMapObjectSlots - 1, &count)) {
    *why = "bad object record count";
    return false;
  }
  objects->objectCount = count;
  for (int i = 0; i < count; ++i) {
    uint8_t raw[48];
    if (!bytes(raw, 48)) {
      *why = "object records run past the end of the file";
      return false;
    }
    MapObjectEntry& o = objects->objects[i];
    o.x = floatAt(raw);
    o.y = floatAt(raw + 4);
    o.z = floatAt(raw + 8);
    copyName(o.model, raw + 12, true);
    std::memcpy(o.bytes, raw + 44, 4);
  }
  return true;
}

}  // namespace

bool mapParseSuperCell(const uint8_t* data, size_t size, MapHeightRecord* height,
                       MapObjectRecord* objects) {
  if (height)
    std::memset(height, 0, sizeof *height);
  if (objects)
    std::memset(objects, 0, sizeof *objects);
  const char* why = "";
  if (data) {
    source = Source{data, size, 0};
    const bool ok = parse(height, objects, &why);
    source = Source{};
    if (ok)
      return true;
  }
  if (height)
    std::memset(height, 0, sizeof *height);
  if (objects)
    std::memset(objects, 0, sizeof *objects);
  return false;
}

int uiMapReadSuperCellFile(int x, int y, MapHeightRecord* height, MapObjectRecord* objects) {
  char name[64];
  std::snprintf(name, sizeof name, "terrain/%04x_%04x.sdm", unsigned(x) & 0xFFFF,
                unsigned(y) & 0xFFFF);
  std::vector<uint8_t> bytes;
  int handle = fileOpen(name);
  bool ok = false;
  if (handle >= 0) {
    int size = fileSize(name);
    if (size > 0 && size <= kMaxFileBytes) {
      bytes.resize(size_t(size));
      ok = fileRead(handle, bytes.data(), size) == size;
    }
    fileClose(handle);
  }
  if (!ok) {
    mapParseSuperCell(nullptr, 0, height, objects);  // zeroed records: no data
    return 0;
  }
  if (!mapParseSuperCell(bytes.data(), bytes.size(), height, objects))
    std::fprintf(stderr, "map: %s is not a usable cell file; shown empty\n", name);
  return 0;
}

int uiMapReadSuperCellObjects(int x, int y, MapObjectRecord* objects) {
  return uiMapReadSuperCellFile(x, y, nullptr, objects);
}
