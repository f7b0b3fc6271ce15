// The map's reader of terrain cell files. It reads the file into memory and walks it with a
// bounded cursor: every length and count is checked against what is left of the file and the room
// of the records before anything is copied.
//
// The cursor below is the map's own until the terrain's bounded reader is shared; it offers the
// same primitives (little-endian 16-bit words, byte runs, skips), so folding it onto the terrain's
// means replacing the Cursor type only.
#include "map/supercellfile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/file.h"

namespace {

constexpr int kMaxFileBytes = 1 << 20;  // a full cell file is well below 200 KB

class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Read16(int16_t* out) {
    if (size_ - pos_ < 2)
      return false;
    *out = int16_t(uint16_t(data_[pos_]) | uint16_t(data_[pos_ + 1]) << 8);
    pos_ += 2;
    return true;
  }
  bool ReadU16(uint16_t* out) {
    int16_t v;
    if (!Read16(&v))
      return false;
    *out = uint16_t(v);
    return true;
  }
  bool ReadFloat(float* out) {
    if (size_ - pos_ < 4)
      return false;
    uint32_t bits = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 |
                    uint32_t(data_[pos_ + 2]) << 16 | uint32_t(data_[pos_ + 3]) << 24;
    std::memcpy(out, &bits, 4);
    pos_ += 4;
    return true;
  }
  bool Bytes(void* out, size_t n) {
    if (size_ - pos_ < n)
      return false;
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool Skip(size_t n) {
    if (size_ - pos_ < n)
      return false;
    pos_ += n;
    return true;
  }
  size_t Left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A 32-byte name field as a terminated, lower-cased text.
void copyName(char (&out)[33], const uint8_t* in, bool lower) {
  for (int i = 0; i < 32; ++i) {
    char c = char(in[i]);
    out[i] = lower ? char(std::tolower(uint8_t(c))) : c;
  }
  out[32] = '\0';
}

// One grid: a signed 16-bit byte length, then the words, run-length pairs when packed. Only the
// height grid is kept (`out` null skips the normals after checking them).
bool readGrid(Cursor& in, bool packed, MapHeightRecord* out, const char** why) {
  int16_t length;
  if (!in.Read16(&length) || length < 0 || (length & 1)) {
    *why = "bad grid length";
    return false;
  }
  if (size_t(length) > in.Left()) {
    *why = "grid runs past the end of the file";
    return false;
  }
  const int words = length / 2;
  int count = 0;
  if (!packed) {
    if (words > kMapGridPoints) {
      *why = "grid longer than 1089 entries";
      return false;
    }
    for (int i = 0; i < words; ++i) {
      int16_t v = 0;
      in.Read16(&v);
      if (out)
        out->heights[i] = v;
    }
    count = words;
  } else {
    if (words & 1) {
      *why = "packed grid with half a pair";
      return false;
    }
    for (int i = 0; i < words; i += 2) {
      uint16_t run = 0;
      int16_t value = 0;
      in.ReadU16(&run);
      in.Read16(&value);
      if (run > kMapGridPoints - count) {
        *why = "packed grid runs total more than 1089 entries";
        return false;
      }
      if (out)
        for (int k = 0; k < run; ++k)
          out->heights[count + k] = value;
      count += run;
    }
  }
  if (out)
    out->count = count;
  return true;
}

bool parse(const uint8_t* data, size_t size, MapHeightRecord* height, MapObjectRecord* objects,
           const char** why) {
  Cursor in(data, size);
  uint8_t header[16];
  if (!in.Bytes(header, sizeof header) || std::memcmp(header, "VTSD", 4) != 0 ||
      header[4] != 0x01 || header[5] != 0x01) {
    *why = "not a cell file (header)";
    return false;
  }
  const uint16_t flags = uint16_t(header[6] | header[7] << 8);
  if (!readGrid(in, flags & 1, height, why) || !readGrid(in, flags & 2, nullptr, why))
    return false;
  if (!objects)
    return true;

  int16_t count;
  if (!in.Read16(&count) || count < 0 || count > kMapNameSlots ||
      in.Left() < size_t(count) * 32) {
    *why = "bad texture name count";
    return false;
  }
  objects->nameCount = count;
  for (int i = 0; i < count; ++i) {
    uint8_t raw[32];
    in.Bytes(raw, 32);
    copyName(objects->names[i], raw, false);
  }
  if (!in.Read16(&count) || count < 0 || count > kMapCellSlots || in.Left() < size_t(count) * 8) {
    *why = "bad cell record count";
    return false;
  }
  objects->cellCount = count;
  for (int i = 0; i < count; ++i) {
    MapCellRecord& c = objects->cells[i];
    in.ReadU16(&c.position);
    in.ReadU16(&c.sourceTile);
    in.Bytes(c.bytes, 4);
  }
  if (!in.Read16(&count) || count < 0 || count >= kMapObjectSlots ||
      in.Left() < size_t(count) * 48) {
    *why = "bad object record count";
    return false;
  }
  objects->objectCount = count;
  for (int i = 0; i < count; ++i) {
    MapObjectEntry& o = objects->objects[i];
    uint8_t raw[32];
    in.ReadFloat(&o.x);
    in.ReadFloat(&o.y);
    in.ReadFloat(&o.z);
    in.Bytes(raw, 32);
    copyName(o.model, raw, true);
    in.Bytes(o.bytes, 4);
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
  if (data && parse(data, size, height, objects, &why))
    return true;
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
