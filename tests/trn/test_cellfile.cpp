// The cell-file readers: the terrain reader into a window slot, the strategic reader, the map
// reader, normals and the raster header.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/data_dir.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "trn_fixture.h"

using namespace qx3test;
using namespace trntest;

namespace {

// A slot record as the window keeps one, for the terrain reader alone.
struct Slot {
  // Owned by the slot: allocated in the constructor and freed in the destructor, so a copied Slot
  // would free the same cell twice.
  TRN_CELL* cell;
  Slot(int x, int y)
  {
    cell = trnAllocCell();
    cell->cellX = int16_t(x);
    cell->cellY = int16_t(y);
  }
  ~Slot() { trnFreeCell(cell); }
};

// Reads from a string through the strategic readers' callbacks (handle unused).
struct Bytes {
  // Static because the readers take plain function pointers. The tests share this one string and
  // position, so each calls set() before it starts a new read.
  static std::string data;
  static size_t at;
  static int read(int, void* to, int n)
  {
    // A read that would pass the end copies nothing, leaves the position alone and returns 0;
    // there are no partial reads. A full read returns its byte count.
    if (n < 0 || at + size_t(n) > data.size())
      return 0;
    memcpy(to, data.data() + at, size_t(n));
    at += size_t(n);
    return n;
  }
  static int skip(int, int n)
  {
    if (n < 0)
      return -1;
    // The end is not checked here: a skip past it still returns 0, and the next read of any bytes
    // fails instead.
    at += size_t(n);
    return 0;
  }
  static void set(const std::string& s)
  {
    data = s;
    at = 0;
  }
};
std::string Bytes::data;
size_t Bytes::at = 0;

std::string cellName(int x, int y)
{
  char name[64];
  return sdmCellFileName(name, sizeof name, x, y);
}

}  // namespace

TEST(CellFile, NamesCarryTheSixteenBitHexDigits)
{
  EXPECT_EQ(cellName(-1, 210), "terrain/ffff_00d2.sdm");
  EXPECT_EQ(cellName(-1, 2), "terrain/ffff_0002.sdm");
  // Negative coordinates appear in two's complement: -26 is 65536 - 26 = 65510, or ffe6, while 26
  // is 001a.
  EXPECT_EQ(cellName(26, -26), "terrain/001a_ffe6.sdm");
}

TEST(CellFile, GridForms)
{
  struct Case {
    const char* what;
    bool packed;
    // Packed words are pairs of a run length and a height: {1000, 1, 100, 2} asks for 1100 heights
    // and is refused, while {5, 9, 3} gives five and leaves the 3 without a partner.
    std::vector<uint16_t> words;  // the grid section's words, written raw
    int count;                    // -1: the cell's own file is refused
    bool oddByte = false;         // one more byte in the section, counted in its length
  } cases[] = {
      {"one packed pair of 1089", true, {1089, 0}, 1089},
      {"unpacked 1089 words", false, std::vector<uint16_t>(1089, 7), 1089},
      {"unpacked 1090 words", false, std::vector<uint16_t>(1090, 7), -1},
      {"runs past 1089", true, {1000, 1, 100, 2}, -1},
      {"odd packed words ignore the last", true, {5, 9, 3}, 5},
      {"empty", false, {}, 0},
      // The odd byte is read past, so the sections after it are read where they are.
      {"a lone odd byte", false, {}, 0, true},
      {"unpacked 1089 words and an odd byte", false, std::vector<uint16_t>(1089, 7), 1089, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, so no earlier case's file or a default cell can stand in for
    // a refused one.
    DataDir dir;
    // The header is 16 bytes: the four letters, two 16-bit words (the second says whether the grid
    // is packed) and two 32-bit values, the first of which comes back as fileValue.
    std::string bytes = "VTSD";
    sdmPut(bytes, 0x0101, 2);
    sdmPut(bytes, c.packed ? 1 : 0, 2);
    sdmPut(bytes, 0x12345678, 4);
    sdmPut(bytes, 0, 4);
    // The section's length is in bytes, not words: 1089 words give 2178, and the odd byte makes it
    // 2179.
    sdmPut(bytes, c.words.size() * 2 + (c.oddByte ? 1 : 0), 2);
    for (uint16_t w : c.words)
      sdmPut(bytes, w, 2);
    if (c.oddByte)
      bytes += '\x55';
    SdmCell rest;  // no normals, names, tiles, objects or strategic records
    // Four zero 16-bit fields in file order: the length of the normals, then the counts of names,
    // tiles and objects. The strategic section follows directly.
    bytes += std::string(2, '\0') + std::string(2, '\0') + std::string(2, '\0') + std::string(2, '\0');
    bytes += sdmStrategicBytes(rest);
    dir.write("Terrain/0003_0004.sdm", bytes);
    Slot slot(3, 4);
    int ok = trnReadCellFile(slot.cell);
    if (c.count < 0) {
      EXPECT_EQ(ok, 0);  // no default cell in this folder
      continue;
    }
    // Stops the test here on failure, since the checks below only mean something for a cell that
    // was read.
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(slot.cell->heightCount, c.count);
    EXPECT_EQ(slot.cell->fileValue, 0x12345678u);
    EXPECT_EQ(slot.cell->tileColumns, 16);
  }
}

TEST(CellFile, BadCellFileFallsBackToTheDefaultCell)
{
  DataDir dir;
  SdmCell good = flatCell(55);
  dir.write("Terrain/default.sdm", sdmCellBytes(good));
  std::string bad = sdmCellBytes(flatCell(10));
  // Spoils the first of the four letters that open the file. The rest stays valid, so a height of
  // 10 would show that the bad file had been used.
  bad[0] = 'X';
  dir.write("Terrain/0001_0001.sdm", bad);
  Slot slot(1, 1);
  ASSERT_EQ(trnReadCellFile(slot.cell), 1);
  EXPECT_EQ(slot.cell->heights[0], 55);
  // A cell with no file at all ends up with the same default as one whose file is refused.
  Slot missing(7, 7);
  ASSERT_EQ(trnReadCellFile(missing.cell), 1);
  EXPECT_EQ(missing.cell->heights[500], 55);
}

// The values lie just outside the accepted range or below zero. 2048 objects are too many because
// the reader adds one record of its own; the test with 2047 objects shows the largest count that
// loads.
TEST(CellFile, CountsAreBoundedOnBothEnds)
{
  // Offsets of the three counts after two empty grids: 16 + 2 + 2.
  struct Case {
    const char* what;
    int at;           // offset of the count after the header and grids
    int16_t value;
  } cases[] = {
      {"negative name count", 0, -1},   {"33 names", 0, 33},          {"negative tile count", 2, -5},
      {"769 tiles", 2, 769},            {"negative object count", 4, -2}, {"2048 objects", 4, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataDir dir;
    SdmCell cell;
    std::string bytes = sdmCellBytes(cell);
    // An empty grid is just its two-byte length, so the name count is at offset 20, the tile count
    // at 22 and the object count at 24.
    size_t base = 16 + 2 + 2 + size_t(c.at);
    // Low byte first: -5 is 0xfffb, written as fb ff.
    bytes[base] = char(uint16_t(c.value) & 0xff);
    bytes[base + 1] = char(uint16_t(c.value) >> 8);
    dir.write("Terrain/0000_0000.sdm", bytes);
    Slot slot(0, 0);
    EXPECT_EQ(trnReadCellFile(slot.cell), 0);
    // A refused cell must not report objects, not even the cloud record that a successful read
    // adds.
    EXPECT_EQ(slot.cell->objectCount, 0);
  }
}

TEST(CellFile, NegativeGridLengthIsRefused)
{
  DataDir dir;
  std::string bytes = sdmCellBytes(SdmCell{});
  // Offset 16, right after the header, holds the first grid's length. Taken as unsigned, these
  // bytes would mean 65534 instead of a negative length.
  bytes[16] = char(0xfe);
  bytes[17] = char(0xff);  // -2
  dir.write("Terrain/0000_0000.sdm", bytes);
  Slot slot(0, 0);
  EXPECT_EQ(trnReadCellFile(slot.cell), 0);
}

TEST(CellFile, ObjectsGetTheCloudRecordAtTheCentre)
{
  DataDir dir;
  SdmCell cell;
  // The most a file may hold: the cloud record then takes the last place, index 2047, for 2048 in
  // all.
  cell.objects.resize(2047);
  for (size_t i = 0; i < cell.objects.size(); ++i) {
    cell.objects[i].x = float(i);
    cell.objects[i].model = "Barn_A";
  }
  // A model name of the full 32 bytes keeps its last character.
  cell.objects[6].model = "abcdefghijklmnopqrstuvwxyz012345";
  dir.write("Terrain/ffff_0002.sdm", sdmCellBytes(cell));
  Slot slot(-1, 2);
  ASSERT_EQ(trnReadCellFile(slot.cell), 1);
  ASSERT_EQ(slot.cell->objectCount, 2048);
  const TRN_OBJECT_RECORD& cloud = slot.cell->objects[2047];
  EXPECT_STREQ(cloud.model, "cloud01");
  // The centre is half a cell beyond the cell's corner: (-1 + 0.5) * 12800 = -6400 across and (2 +
  // 0.5) * 12800 = 32000 up.
  EXPECT_FLOAT_EQ(cloud.x, -0.5f * 12800);
  EXPECT_FLOAT_EQ(cloud.y, 2.5f * 12800);
  EXPECT_EQ(cloud.placeFlags, TRN_OBJECT_DISTANT);
  EXPECT_STREQ(slot.cell->objects[5].model, "Barn_A");
  // Compared by length because 32 characters fill the field and leave no room for a terminating
  // zero.
  EXPECT_EQ(std::string(slot.cell->objects[6].model, 32), "abcdefghijklmnopqrstuvwxyz012345");
}

TEST(CellFile, StrategicCountsAndFields)
{
  SdmCell cell;
  SdmCP cp;
  cp.id = 3;
  cp.x = 100;
  cp.y = 200;
  cp.side = 1;
  cp.country = 2;
  cp.name = "Ashford";
  cp.filename = "CP_Ashford";
  cell.cps.push_back(cp);
  SdmFacility f;
  f.id = 10;
  f.type = FACILITY_DEPOT;
  // The position's low four bits are set on purpose: the reader drops them, so 0x01a7 comes back
  // as 0x01a0 and 0x0d25 as 0x0d20.
  f.parent = {int16_t(0x01a7), int16_t(0x0d25), 3, 1, 1};
  f.name = "Ashford Depot";
  f.filename = "Depot_A";
  cell.facilities.push_back(f);
  SdmLink link;
  link.first = {16, 32, 10, 2, 4};
  cell.links.push_back(link);
  cell.waypointCount = 2;
  Bytes::set(sdmCellBytes(cell));
  auto data = std::make_unique<SDM_STRAT_DATA>();
  // The three calls must run in file order, as each starts where the last one left the shared
  // position.
  ASSERT_EQ(sdmSkipGrids(0, Bytes::read, Bytes::skip), 0);
  ASSERT_EQ(sdmSkipObjectSections(0, Bytes::read, Bytes::skip), 0);
  ASSERT_EQ(sdmReadStratSection(0, Bytes::read, data.get()), 0);
  ASSERT_EQ(data->numCPs, 1);
  EXPECT_EQ(data->cps[0].posY, 200);
  EXPECT_EQ(data->cps[0].originalCountry, 2);
  EXPECT_STREQ(data->cps[0].name, "Ashford");
  // File names are folded to lower case, while the display name above keeps its capitals.
  EXPECT_STREQ(data->cps[0].filename, "cp_ashford");
  ASSERT_EQ(data->numFacilities, 1);
  EXPECT_EQ(data->facilities[0].parent.x, 0x01a0);
  EXPECT_EQ(data->facilities[0].parent.y, 0x0d20);
  EXPECT_EQ(data->facilities[0].parent.id, 3);
  EXPECT_STREQ(data->facilities[0].filename, "depot_a");
  EXPECT_EQ(data->numLinks, 1);
  EXPECT_EQ(data->links[0].first.id, 10);
  EXPECT_EQ(data->numWaypoints, 2);
}

TEST(CellFile, StrategicCountLimit)
{
  for (int count : {1024, 1025}) {
    SCOPED_TRACE(count);
    SdmCell cell;
    cell.waypointCount = uint16_t(count);
    // Only the strategic section is supplied here, so the reader starts on it without the skips.
    Bytes::set(sdmStrategicBytes(cell));
    auto data = std::make_unique<SDM_STRAT_DATA>();
    EXPECT_EQ(sdmReadStratSection(0, Bytes::read, data.get()), count <= 1024 ? 0 : -1);
  }
  // A short section fails too.
  SdmCell cell;
  cell.cps.resize(2);
  std::string bytes = sdmStrategicBytes(cell);
  // With the last ten bytes gone, a read near the end gets 0 from the callback, which the reader
  // must report as -1 rather than as a shorter list.
  Bytes::set(bytes.substr(0, bytes.size() - 10));
  auto data = std::make_unique<SDM_STRAT_DATA>();
  EXPECT_EQ(sdmReadStratSection(0, Bytes::read, data.get()), -1);
}

// The strategic reader's records, pinned: every byte it stores for sections of pseudo-random
// records (and the results of sections cut short) hashes to the value an earlier reader gave.
TEST(CellFile, StrategicRecordsKeepTheirDecoding)
{
  // Sections of pseudo-random bytes (every field kind and byte value), some cut short.
  uint32_t seed = 20261216;
  // Takes bits 23 to 30 of the generator's state, because the low bits of such a generator repeat
  // after short periods. The sequence is the same on every run.
  auto next = [&] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 23); };
  // 64-bit FNV-1a: each byte is xored in before the multiplication, so the order of the bytes
  // counts as well as their values.
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&](const void* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
      hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 1099511628211ull;
  };
  // One record serves all forty sections without being cleared between them, so the sections'
  // order is part of what the hash pins.
  auto data = std::make_unique<SDM_STRAT_DATA>();
  for (int section = 0; section < 40; ++section) {
    std::string bytes(16, '\0');
    // Fills the low byte of the five 16-bit counts at the head of the section, which keeps each
    // between 0 and 23; the high bytes stay zero.
    for (int k = 0; k < 5; ++k)
      bytes[size_t(2 * k)] = char(next() % 24);
    // Every fourth section gets 900 bytes instead of 20000, so its records can run out before its
    // counts are met.
    const size_t body = section % 4 == 3 ? 900 : 20000;
    for (size_t i = 0; i < body; ++i)
      bytes.push_back(char(next()));
    Bytes::set(bytes);
    const int result = sdmReadStratSection(0, Bytes::read, data.get());
    mix(&result, sizeof result);
    // Hashes the records as they lie in memory, as many as the count says. A change to a record's
    // layout therefore changes the expected value even when the decoding is the same.
    mix(data->cps, sizeof data->cps[0] * size_t(data->numCPs));
    mix(data->facilities, sizeof data->facilities[0] * size_t(data->numFacilities));
    mix(data->buildings, sizeof data->buildings[0] * size_t(data->numBuildings));
    mix(data->links, sizeof data->links[0] * size_t(data->numLinks));
    mix(data->waypoints, sizeof data->waypoints[0] * size_t(data->numWaypoints));
  }
  EXPECT_EQ(hash, 0x75c18524f4fd24c0ull);
}

// The terrain reader takes every strategic record the header gives: the 1024 of each kind is the
// strategic readers' limit, not the 3-D world's.
TEST(CellFile, TheTerrainReaderTakesMoreThan1024RecordsOfAKind)
{
  DataDir dir;
  SdmCell cell;
  cell.facilities.resize(1100);
  for (size_t i = 0; i < cell.facilities.size(); ++i)
    cell.facilities[i].id = uint16_t(i + 1);
  dir.write("Terrain/0003_0004.sdm", sdmCellBytes(cell));
  Slot slot(3, 4);
  ASSERT_EQ(trnReadCellFile(slot.cell), 1);
  EXPECT_EQ(slot.cell->numFacilities, 1100);
}

TEST(CellFile, SkipsNeverGoBackwards)
{
  SdmCell cell;
  std::string bytes = sdmCellBytes(cell);
  // Low byte first, 00 80 is the most negative 16-bit length; a skip that obeyed it would move the
  // reader back 32768 bytes.
  bytes[16] = char(0x00);
  bytes[17] = char(0x80);  // grid length -32768
  Bytes::set(bytes);
  EXPECT_EQ(sdmSkipGrids(0, Bytes::read, Bytes::skip), -1);
  bytes = sdmCellBytes(cell);
  bytes[20] = char(0xff);
  bytes[21] = char(0xff);  // name count -1
  Bytes::set(bytes);
  // The grids are intact this time, so the skip succeeds and leaves the position on the bad name
  // count at offset 20.
  ASSERT_EQ(sdmSkipGrids(0, Bytes::read, Bytes::skip), 0);
  EXPECT_EQ(sdmSkipObjectSections(0, Bytes::read, Bytes::skip), -1);
}

TEST(CellFile, MapReader)
{
  SdmCell cell = flatCell(9);
  cell.textureNames = {"farms1.bmp"};
  cell.tiles.resize(3);
  SdmObject o;
  o.model = "TREE_Big";
  cell.objects.push_back(o);
  Bytes::set(sdmCellBytes(cell));
  auto grids = std::make_unique<SDM_GRIDS>();
  auto records = std::make_unique<SDM_RECORDS>();
  ASSERT_EQ(sdmReadGrids(0, Bytes::read, grids.get()), 0);
  EXPECT_EQ(grids->heightCount, 1089);
  EXPECT_EQ(grids->heights[1000], 9);
  ASSERT_EQ(sdmReadObjectSections(0, Bytes::read, records.get()), 0);
  EXPECT_EQ(records->tileCount, 3);
  EXPECT_STREQ(records->objects[0].name, "tree_big");
  // A cell without names yields no records.
  Bytes::set(sdmCellBytes(flatCell(9)));
  // The grids are read again only to bring the position to the name count.
  ASSERT_EQ(sdmReadGrids(0, Bytes::read, grids.get()), 0);
  EXPECT_EQ(sdmReadObjectSections(0, Bytes::read, records.get()), -1);
}

TEST(CellFile, NormalDecoding)
{
  struct Case {
    // Bits 11-15 hold x and bits 6-10 hold y, each a signed 5-bit count of sixteenths; the low six
    // bits hold z, where 63 means -1. So 24 in the x bits is 24 - 32 = -8, or -0.5, and 16 in the
    // y bits is -16, or -1.
    uint16_t entry;
    float x, y, z;
  } cases[] = {
      {0x0000, 0, 0, 0},
      {63, 0, 0, -1},
      // Bits 11-15 of 0xf800 are 31: the signed 5-bit value -1, so x = -1/16.
      {0xf800, -1.0f / 16, 0, 0},
      {uint16_t(24 << 11 | 31 << 6 | 63), -0.5f, -1.0f / 16, -1},
      {uint16_t(15 << 11 | 16 << 6), 15.0f / 16, -1, 0},
  };
  for (const Case& c : cases) {
    float n[3];
    trnDecodeNormal(c.entry, n);
    EXPECT_FLOAT_EQ(n[0], c.x) << c.entry;
    EXPECT_FLOAT_EQ(n[1], c.y) << c.entry;
    EXPECT_FLOAT_EQ(n[2], c.z) << c.entry;
  }
}

TEST(CellFile, RasterHeader)
{
  DataDir dir;
  trnSetRasterName("demo");
  // The name alone is not enough: with no header file in the folder yet, the read reports 0.
  EXPECT_EQ(trnReadRasterHeader(), 0);
  // The extra line carries a keyword the reader does not know, which must not make the header
  // fail.
  dir.write("Terrain/demo.hdr", sdmRasterHeader(72, 79, -26.5, 281.5, 0.25) + "UNKNOWN 5\r\n");
  ASSERT_EQ(trnReadRasterHeader(), 1);
  const TRN_RASTER_HEADER* h = trnGetRasterHeader();
  EXPECT_EQ(h->byteOrder, 'I');
  EXPECT_STREQ(h->layout, "BIL");
  EXPECT_EQ(h->nrows, 72);
  EXPECT_EQ(h->ncols, 79);
  EXPECT_EQ(h->nodata, -9999);
  EXPECT_DOUBLE_EQ(h->ulxmap, -26.5);
  EXPECT_DOUBLE_EQ(h->ydim, 0.25);
}
