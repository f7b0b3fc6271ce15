// Terrain cell files (".sdm"): the terrain reader that fills a window slot, the strategic reader
// that the strategic database loads supercells with, the map reader of the strategic map, and the
// terrain's raster header (".hdr").
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "app/core/file.h"
#include "client/stratqueue.h"
#include "trn/trn.h"
#include "trn/trnreader.h"

namespace {

constexpr uint16_t kMagicLow = 0x5456;   // "VT"
constexpr uint16_t kMagicHigh = 0x4453;  // "SD"
constexpr uint16_t kVersion = 0x0101;

void lowerCase(char* text, int size)
{
  for (int i = 0; i < size && text[i]; ++i)
    text[i] = char(std::tolower(static_cast<unsigned char>(text[i])));
}

// ---- the terrain reader -------------------------------------------------------------------

bool readExact(int handle, void* to, int count) { return count == 0 || fileRead(handle, to, count) == count; }

// One grid section: a signed 16-bit byte length, then that many bytes, packed as {run, value}
// pairs or plain words, expanded into at most 1089 entries. The terrain and map readers share it;
// with a file name the faults are logged against it, without one they fail silently. The bytes
// always go through a scratch buffer one word larger than the grid, so an odd plain length never
// writes past `values`.
bool readGridSection(int handle, SDM_READFN read, bool packed, int16_t* count, uint16_t* values, const char* what,
                     const char* file)
{
  *count = 0;
  int16_t length = 0;
  if (read(handle, &length, 2) != 2) {
    if (file)
      fprintf(stderr, "trn: %s: %s grid length is missing\n", file, what);
    return false;
  }
  if (length < 0) {
    if (file)
      fprintf(stderr, "trn: %s: %s grid length %d is negative\n", file, what, length);
    return false;
  }
  const int words = length >> 1;
  if (words > TRN_GRID_POINTS) {
    if (file)
      fprintf(stderr, "trn: %s: %s grid of %d words is larger than %d\n", file, what, words, TRN_GRID_POINTS);
    return false;
  }
  // Every byte of the section is read, a lone odd one too, so the next section starts where the
  // length says.
  uint16_t scratch[TRN_GRID_POINTS + 1];
  if (length > 0 && read(handle, scratch, length) != length) {
    if (file)
      fprintf(stderr, "trn: %s: %s grid is short\n", file, what);
    return false;
  }
  if (!packed) {
    memcpy(values, scratch, size_t(words) * 2);
    *count = int16_t(words);
    return true;
  }
  int filled = 0;
  for (int pair = 0; pair + 1 < words; pair += 2) {
    int run = scratch[pair];
    if (run > TRN_GRID_POINTS - filled) {
      if (file)
        fprintf(stderr, "trn: %s: packed %s grid expands past %d entries\n", file, what, TRN_GRID_POINTS);
      return false;
    }
    for (int k = 0; k < run; ++k)
      values[filled++] = scratch[pair + 1];
  }
  *count = int16_t(filled);
  return true;
}

// A signed 16-bit section count that must lie in 0..limit.
bool readCount(int handle, int limit, int16_t* count, const char* what, const char* file)
{
  if (!readExact(handle, count, 2)) {
    fprintf(stderr, "trn: %s: %s count is missing\n", file, what);
    return false;
  }
  if (*count < 0 || *count > limit) {
    fprintf(stderr, "trn: %s: %s count %d is outside 0..%d\n", file, what, *count, limit);
    return false;
  }
  return true;
}

void freeStrategic(TRN_CELL* cell)
{
  free(cell->stratBlock);
  cell->stratBlock = cell->cps = cell->facilities = cell->buildings = cell->links = cell->waypoints = nullptr;
  cell->numCPs = cell->numFacilities = cell->numBuildings = cell->numLinks = cell->numWaypoints = 0;
}

// The body of the terrain reader once the file is open; false on any fault.
bool readCellBody(int handle, TRN_CELL* cell, const char* file)
{
  uint16_t header[8];
  if (!readExact(handle, header, 16) || header[0] != kMagicLow || header[1] != kMagicHigh || header[2] != kVersion) {
    fprintf(stderr, "trn: %s is not a cell file of version 0x0101\n", file);
    return false;
  }
  uint16_t flags = header[3];
  memcpy(&cell->fileValue, &header[4], 4);

  if (!readGridSection(handle, sdmFileRead, flags & 1, &cell->heightCount, reinterpret_cast<uint16_t*>(cell->heights),
                       "height", file))
    return false;
  if (!readGridSection(handle, sdmFileRead, flags & 2, &cell->normalCount, cell->normals, "normal", file))
    return false;

  int16_t count = 0;
  if (!readCount(handle, TRN_MAX_NAMES, &count, "texture name", file) || !readExact(handle, cell->nameBuffer, count * 32))
    return false;
  cell->nameCount = count;
  for (int i = 0; i < count; ++i)
    cell->nameBuffer[i * 32 + 31] = 0;
  if (!readCount(handle, TRN_MAX_TILES, &count, "tile record", file) ||
      !readExact(handle, cell->tiles, count * int(sizeof(TRN_TILE_RECORD))))
    return false;
  cell->tileCount = count;
  if (!readCount(handle, TRN_MAX_OBJECTS - 1, &count, "object record", file) ||
      !readExact(handle, cell->objects, count * int(sizeof(TRN_OBJECT_RECORD))))
    return false;
  // Model names fill their 32 bytes without a terminator when they are that long: readers copy them.

  // Every cell carries its cloud at its centre, placed whatever its distance.
  TRN_OBJECT_RECORD& cloud = cell->objects[count];
  memset(&cloud, 0, sizeof cloud);
  cloud.x = float((cell->cellX + 0.5) * 12800.0);
  cloud.y = float((cell->cellY + 0.5) * 12800.0);
  snprintf(cloud.model, sizeof cloud.model, "cloud01");
  cloud.placeFlags = TRN_OBJECT_DISTANT;
  cell->objectCount = int16_t(count + 1);

  free(cell->placedBits);
  cell->placedBits = static_cast<uint32_t*>(calloc((cell->objectCount + 31) / 32, 4));

  // The strategic section: counts, then the five arrays in one block.
  uint16_t strt[8];
  if (!readExact(handle, strt, 16)) {
    fprintf(stderr, "trn: %s: strategic header is short\n", file);
    return false;
  }
  const int sizes[5] = {SDM_CP_SIZE, SDM_FACILITY_SIZE, SDM_BUILDING_SIZE, SDM_LINK_SIZE, SDM_WAYPOINT_SIZE};
  size_t total = 0;
  // The terrain takes what the header gives (the strategic readers' limit of 1024 records a kind
  // is theirs), bounded by the bytes the file still holds.
  for (int k = 0; k < 5; ++k)
    total += size_t(strt[k]) * size_t(sizes[k]);
  const int here = fileSeek(handle, 0, SEEK_CUR), end = fileSeek(handle, 0, SEEK_END);
  if (here < 0 || end < here || fileSeek(handle, here, SEEK_SET) != here || total > size_t(end - here)) {
    fprintf(stderr, "trn: %s: strategic records are short\n", file);
    return false;
  }
  freeStrategic(cell);
  cell->stratBlock = static_cast<uint8_t*>(malloc(total ? total : 1));
  uint8_t* arrays[5];
  uint8_t* at = cell->stratBlock;
  for (int k = 0; k < 5; ++k) {
    arrays[k] = at;
    int bytes = strt[k] * sizes[k];
    if (!readExact(handle, at, bytes)) {
      fprintf(stderr, "trn: %s: strategic records are short\n", file);
      freeStrategic(cell);
      return false;
    }
    at += bytes;
  }
  cell->cps = arrays[0];
  cell->facilities = arrays[1];
  cell->buildings = arrays[2];
  cell->links = arrays[3];
  cell->waypoints = arrays[4];
  cell->numCPs = strt[0];
  cell->numFacilities = strt[1];
  cell->numBuildings = strt[2];
  cell->numLinks = strt[3];
  cell->numWaypoints = strt[4];

  trnFreeFacilityIndex(cell->facilityIndex);
  cell->facilityIndex = trnBuildFacilityIndex(cell->facilities, cell->numFacilities);
  trnFreeBuildingGrid(cell->buildingGrid);
  free(cell->buildingStates);
  cell->buildingStates = nullptr;
  cell->buildingStateCount = 0;
  cell->buildingGrid = trnBuildBuildingTables(cell->facilityIndex, cell->buildings, cell->numBuildings,
                                              &cell->buildingStates, &cell->buildingStateCount, nullptr);
  return true;
}

// ---- the strategic reader: field tables -----------------------------------------------------

enum FieldKind : uint8_t { kPlain, kLookupId, kFilename, kBytes };

struct Field {
  uint16_t offset;  // in the in-memory record
  uint8_t size;     // bytes in the file
  FieldKind kind;
};

#define F(T, member, size, kind) Field{uint16_t(offsetof(T, member)), size, kind}
#define COMMON(T) F(T, c.id, 2, kPlain), F(T, c.stratClass, 1, kPlain), F(T, c.stratType, 1, kPlain), \
                  F(T, c.spare, 4, kPlain)

constexpr Field kCpFields[] = {
    COMMON(SDM_CP),          F(SDM_CP, posX, 4, kPlain),         F(SDM_CP, posY, 4, kPlain),
    F(SDM_CP, subType, 1, kPlain), F(SDM_CP, originalSide, 1, kPlain), F(SDM_CP, originalCountry, 1, kPlain),
    F(SDM_CP, spare, 1, kPlain),   F(SDM_CP, name, 64, kBytes),        F(SDM_CP, filename, 32, kFilename),
};
constexpr Field kFacilityFields[] = {
    COMMON(SDM_FACILITY),
    F(SDM_FACILITY, parent, 8, kLookupId),
    F(SDM_FACILITY, posX, 4, kPlain),
    F(SDM_FACILITY, posY, 4, kPlain),
    F(SDM_FACILITY, subType, 1, kPlain),
    F(SDM_FACILITY, originalSide, 1, kPlain),
    F(SDM_FACILITY, originalCountry, 1, kPlain),
    F(SDM_FACILITY, spare, 1, kPlain),
    F(SDM_FACILITY, name, 64, kBytes),
    F(SDM_FACILITY, filename, 32, kFilename),
};
constexpr Field kBuildingFields[] = {
    COMMON(SDM_BUILDING),
    F(SDM_BUILDING, parentId, 2, kPlain),
    F(SDM_BUILDING, parentClass, 1, kPlain),
    F(SDM_BUILDING, parentType, 1, kPlain),
    F(SDM_BUILDING, posX, 4, kPlain),
    F(SDM_BUILDING, posY, 4, kPlain),
    F(SDM_BUILDING, subType, 1, kPlain),
    F(SDM_BUILDING, spare, 2, kBytes),
    F(SDM_BUILDING, name, 64, kBytes),
    F(SDM_BUILDING, filename, 32, kFilename),
};
constexpr Field kLinkFields[] = {
    COMMON(sdm_depot),
    F(sdm_depot, first, 8, kLookupId),
    F(sdm_depot, second, 8, kLookupId),
    F(sdm_depot, third, 8, kLookupId),
    F(sdm_depot, value, 4, kPlain),
    F(sdm_depot, flag, 1, kPlain),
    F(sdm_depot, name, 64, kBytes),
};
constexpr Field kWaypointFields[] = {
    COMMON(SDM_WAYPOINT),       F(SDM_WAYPOINT, w8, 2, kPlain),         F(SDM_WAYPOINT, b10, 1, kPlain),
    F(SDM_WAYPOINT, b11, 1, kPlain), F(SDM_WAYPOINT, d12, 4, kPlain),   F(SDM_WAYPOINT, d16, 4, kPlain),
    F(SDM_WAYPOINT, b20, 1, kPlain), F(SDM_WAYPOINT, id21, 8, kLookupId), F(SDM_WAYPOINT, id29, 8, kLookupId),
    F(SDM_WAYPOINT, d37, 4, kPlain), F(SDM_WAYPOINT, b41, 1, kPlain),
};
#undef COMMON
#undef F

// Little-endian bytes into a field of the host's width.
template <int size>
void storePlain(uint8_t* to, const uint8_t* bytes)
{
  static_assert(size == 1 || size == 2 || size == 4);
  if constexpr (size == 1) {
    *to = bytes[0];
  } else if constexpr (size == 2) {
    const uint16_t v = uint16_t(bytes[0] | bytes[1] << 8);
    memcpy(to, &v, 2);
  } else {
    const uint32_t v = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    memcpy(to, &v, 4);
  }
}

// The bytes the first `count` fields of a record take in the file.
template <size_t N>
constexpr int bytesBefore(const Field (&fields)[N], size_t count)
{
  int total = 0;
  for (size_t i = 0; i < count; ++i)
    total += fields[i].size;
  return total;
}

// One field from its bytes into the record: its kind and size are the table's constants, so each
// record's decoding is straight code.
template <FieldKind kind, int size>
void decodeField(uint8_t* to, const uint8_t* bytes)
{
  if constexpr (kind == kPlain) {
    storePlain<size>(to, bytes);
  } else if constexpr (kind == kLookupId) {
    static_assert(size == 8);
    sdm_lookup_id id;
    id.x = int16_t((bytes[0] | bytes[1] << 8) & 0xfff0);
    id.y = int16_t((bytes[2] | bytes[3] << 8) & 0xfff0);
    id.id = uint16_t(bytes[4] | bytes[5] << 8);
    id.cls = bytes[6];
    id.type = bytes[7];
    memcpy(to, &id, sizeof id);
  } else if constexpr (kind == kFilename) {
    memcpy(to, bytes, size);
    to[size - 1] = 0;
    lowerCase(reinterpret_cast<char*>(to), size);
  } else {
    memcpy(to, bytes, size);
  }
}

template <const auto& fields, size_t... I>
void decodeRecord(uint8_t* base, const uint8_t* bytes, std::index_sequence<I...>)
{
  (decodeField<fields[I].kind, fields[I].size>(base + fields[I].offset,
                                                bytes + std::integral_constant<int, bytesBefore(fields, I)>::value),
   ...);
}

// One record of a field table: its bytes with one read, then field by field; false on a short read.
template <const auto& fields>
bool readRecord(int handle, SDM_READFN read, void* record)
{
  constexpr size_t kFields = std::size(fields);
  constexpr int kTotal = bytesBefore(fields, kFields);
  uint8_t whole[kTotal];
  if (read(handle, whole, kTotal) != kTotal)
    return false;
  decodeRecord<fields>(static_cast<uint8_t*>(record), whole, std::make_index_sequence<kFields>{});
  return true;
}

template <const auto& fields, typename T>
bool readRecords(int handle, SDM_READFN read, T* records, int count)
{
  for (int i = 0; i < count; ++i) {
    records[i] = T{};
    if (!readRecord<fields>(handle, read, &records[i]))
      return false;
  }
  return true;
}

TRN_RASTER_HEADER gRaster;
char gRasterName[64];

}  // namespace

// ---- terrain reader ------------------------------------------------------------------------------

int trnReadCellFile(TRN_CELL* cell)
{
  if (!cell)
    return 0;
  cell->flags &= TRN_CELL_OUTER;
  char names[2][64];
  snprintf(names[0], sizeof names[0], "%s%04x_%04x%s", "Terrain\\", unsigned(uint16_t(cell->cellX)),
           unsigned(uint16_t(cell->cellY)), ".sdm");
  snprintf(names[1], sizeof names[1], "%sdefault%s", "Terrain\\", ".sdm");
  int result = 0;
  // The cell's own file; when it is missing or bad, the default cell stands in for it.
  for (int k = 0; k < 2 && !result; ++k) {
    int handle = fileOpen(names[k]);
    if (handle < 0)
      continue;
    if (readCellBody(handle, cell, names[k])) {
      result = 1;
    } else {
      // A bad file leaves nothing of itself behind.
      cell->heightCount = cell->normalCount = cell->nameCount = cell->tileCount = cell->objectCount = 0;
      freeStrategic(cell);
    }
    fileClose(handle);
  }
  if (result) {
    strtQueueApplyCell(cell);
    cell->loaded = 1;
  } else {
    fprintf(stderr, "trn: no usable cell file for (%d, %d)\n", cell->cellX, cell->cellY);
  }
  cell->tileColumns = 16;
  cell->tileRows = 16;
  return result;
}

const char* sdmCellFileName(char* out, int size, int cellX, int cellY)
{
  snprintf(out, size_t(size), "terrain/%04x_%04x.sdm", unsigned(uint16_t(cellX)), unsigned(uint16_t(cellY)));
  return out;
}

// ---- strategic reader ------------------------------------------------------------------------

int sdmFileRead(int handle, void* destination, int count)
{
  int got = fileRead(handle, destination, count);
  return got < 0 ? 0 : got;
}

// Forward only: a negative count never moves the file back.
int sdmFileSkip(int handle, int count)
{
  if (count < 0)
    return -1;
  return fileSeek(handle, count, SEEK_CUR) < 0 ? -1 : 0;
}

int sdmSkipGrids(int handle, SDM_READFN read, SDM_SKIPFN skip)
{
  uint8_t header[16];
  if (read(handle, header, 16) != 16)
    return -1;
  for (int grid = 0; grid < 2; ++grid) {
    int16_t length = 0;
    if (read(handle, &length, 2) != 2 || length < 0)
      return -1;
    if (skip(handle, length) != 0)
      return -1;
  }
  return 0;
}

int sdmSkipObjectSections(int handle, SDM_READFN read, SDM_SKIPFN skip)
{
  const int sizes[3] = {32, 8, 48};
  const int limits[3] = {TRN_MAX_NAMES, TRN_MAX_TILES, TRN_MAX_OBJECTS - 1};
  for (int k = 0; k < 3; ++k) {
    int16_t count = 0;
    if (read(handle, &count, 2) != 2 || count < 0 || count > limits[k])
      return -1;
    if (skip(handle, count * sizes[k]) != 0)
      return -1;
  }
  return 0;
}

int sdmReadStratSection(int handle, SDM_READFN read, SDM_STRAT_DATA* out)
{
  uint16_t header[8];
  out->numCPs = out->numFacilities = out->numBuildings = out->numLinks = out->numWaypoints = 0;
  if (read(handle, header, 16) != 16)
    return -1;
  for (int k = 0; k < 5; ++k) {
    if (header[k] > SDM_MAX_STRAT)
      return -1;
  }
  bool ok = readRecords<kCpFields>(handle, read, out->cps, header[0]) &&
            readRecords<kFacilityFields>(handle, read, out->facilities, header[1]) &&
            readRecords<kBuildingFields>(handle, read, out->buildings, header[2]) &&
            readRecords<kLinkFields>(handle, read, out->links, header[3]) &&
            readRecords<kWaypointFields>(handle, read, out->waypoints, header[4]);
  if (!ok)
    return -1;
  out->numCPs = header[0];
  out->numFacilities = header[1];
  out->numBuildings = header[2];
  out->numLinks = header[3];
  out->numWaypoints = header[4];
  return 0;
}

// ---- map reader --------------------------------------------------------------------------------

// The map reader's grid: the terrain reader's section, without its log lines.
bool sdmReadGrid(int handle, SDM_READFN read, bool packed, int16_t* count, uint16_t* values)
{
  return readGridSection(handle, read, packed, count, values, nullptr, nullptr);
}

int sdmReadGrids(int handle, SDM_READFN read, SDM_GRIDS* out)
{
  uint16_t header[8];
  out->heightCount = out->normalCount = 0;
  if (read(handle, header, 16) != 16)
    return -1;
  if (!sdmReadGrid(handle, read, header[3] & 1, &out->heightCount, reinterpret_cast<uint16_t*>(out->heights)))
    return -1;
  if (!sdmReadGrid(handle, read, header[3] & 2, &out->normalCount, out->normals))
    return -1;
  return 0;
}

int sdmReadObjectSections(int handle, SDM_READFN read, SDM_RECORDS* out)
{
  out->nameCount = 0;
  out->tileCount = 0;
  out->objectCount = 0;
  int16_t count = 0;
  if (read(handle, &count, 2) != 2 || count <= 0 || count > TRN_MAX_NAMES)
    return -1;
  if (read(handle, out->names, count * 32) != count * 32)
    return -1;
  out->nameCount = count;
  for (int i = 0; i < count; ++i)
    out->names[i][31] = 0;
  if (read(handle, &count, 2) != 2 || count <= 0 || count > 2048)
    return -1;
  for (int i = 0; i < count; ++i) {
    uint8_t b[8];
    if (read(handle, b, 8) != 8)
      return -1;
    SDM_MAP_TILE& t = out->tiles[i];
    t.position = uint16_t(b[0] | b[1] << 8);
    t.sourceTile = uint16_t(b[2] | b[3] << 8);
    t.sourcePiece = b[4];
    t.texture = b[5];
    t.orientation = b[6];
    t.spare = b[7];
    out->tileCount = i + 1;
  }
  if (read(handle, &count, 2) != 2 || count <= 0 || count > 2048)
    return -1;
  for (int i = 0; i < count; ++i) {
    SDM_MAP_OBJECT& o = out->objects[i];
    if (read(handle, &o, 48) != 48)
      return -1;
    o.name[31] = 0;
    lowerCase(o.name, 32);
    out->objectCount = i + 1;
  }
  return 0;
}

// ---- normals ---------------------------------------------------------------------------------------

// Bits 11-15 and 6-10 are signed 5-bit x and y in sixteenths; bits 0-5 give z = -v / 63.
void trnDecodeNormal(uint16_t entry, float* out)
{
  int x = (entry >> 11) & 31;
  int y = (entry >> 6) & 31;
  if (x > 15)
    x -= 32;
  if (y > 15)
    y -= 32;
  out[0] = float(x) / 16.0f;
  out[1] = float(y) / 16.0f;
  out[2] = -float(entry & 63) / 63.0f;
}

// ---- raster header ---------------------------------------------------------------------------------

void trnSetRasterName(const char* name) { snprintf(gRasterName, sizeof gRasterName, "%s", name ? name : ""); }

int trnReadRasterHeader()
{
  char path[96];
  snprintf(path, sizeof path, "Terrain\\%s.hdr", gRasterName);
  int handle = fileOpen(path);
  if (handle < 0) {
    fprintf(stderr, "trn: the raster header %s does not open\n", path);
    return 0;
  }
  memset(&gRaster, 0, sizeof gRaster);
  static const char* const kKeys[] = {"BYTEORDER",    "LAYOUT",        "NROWS",        "NCOLS",  "NBANDS",
                                      "NBITS",        "BANDROWBYTES",  "TOTALROWBYTES", "BANDGAPBYTES",
                                      "NODATA",       "ULXMAP",        "ULYMAP",       "XDIM",   "YDIM"};
  long* longs[] = {&gRaster.nrows, &gRaster.ncols, &gRaster.nbands, &gRaster.nbits, &gRaster.bandRowBytes,
                   &gRaster.totalRowBytes, &gRaster.bandGapBytes, &gRaster.nodata};
  double* doubles[] = {&gRaster.ulxmap, &gRaster.ulymap, &gRaster.xdim, &gRaster.ydim};
  char line[256];
  while (fileGets(handle, line, sizeof line) > 0) {
    line[strcspn(line, "\r\n")] = 0;
    for (int k = 0; k < 14; ++k) {
      size_t n = strlen(kKeys[k]);
      if (strncmp(line, kKeys[k], n) != 0)
        continue;
      const char* value = line + n;
      while (*value == ' ' || *value == '\t')
        ++value;
      if (k == 0)
        gRaster.byteOrder = value[0];
      else if (k == 1)
        snprintf(gRaster.layout, sizeof gRaster.layout, "%s", value);
      else if (k < 10)
        *longs[k - 2] = atol(value);
      else
        *doubles[k - 10] = atof(value);
      break;
    }
  }
  fileClose(handle);
  return 1;
}

const TRN_RASTER_HEADER* trnGetRasterHeader() { return &gRaster; }
