// The map's cell-file reader: good files, and hostile counts and lengths refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "map/supercellfile.h"
#include "support/data_dir.h"

namespace {

// Writes cell files in the terrain's layout.
struct CellWriter {
  std::vector<uint8_t> bytes;
  void u8(int v) { bytes.push_back(uint8_t(v)); }
  // Low byte first. Negative values go out as two's complement, so -3 becomes FD FF and a grid
  // length of -2 becomes FE FF.
  void u16(int v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  // Copies the float's bit pattern and emits it low byte first, the same order as u16.
  void f32(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    for (int i = 0; i < 4; ++i)
      u8(int(b >> (8 * i)));
  }
  // Always fills a 32-byte field: short names are padded with zeros, or with 'x' when unterminated
  // so that no zero byte appears, and longer ones are cut.
  void name(const std::string& n, bool terminated = true) {
    for (int i = 0; i < 32; ++i)
      u8(i < int(n.size()) ? n[i] : (terminated ? 0 : 'x'));
  }
  // Sixteen bytes in all: magic, a fixed word, flags and eight zeros. Flags 0 goes with plain
  // grids, 1 with run-packed ones.
  void header(int flags) {
    for (char c : std::string("VTSD"))
      u8(c);
    u16(0x0101);
    u16(flags);
    for (int i = 0; i < 8; ++i)
      u8(0);
  }
  // An unpacked grid of `n` heights of value v.
  void grid(int n, int v) {
    // The prefix counts bytes, not heights: 1089 heights give 2178. With n = 0 only a zero length
    // is written.
    u16(n * 2);
    for (int i = 0; i < n; ++i)
      u16(v);
  }
};

// Sections must stay in this order, as nothing but counts and lengths separates them: header, two
// grids, names, cell records, objects. Other tests damage this file or store it on disk, so
// changing its values affects them too.
CellWriter goodFile() {
  CellWriter w;
  w.header(0);
  w.grid(1089, 250);
  w.grid(1089, 63);
  w.u16(2);
  w.name("null1.bmp");
  w.name("Farms1.bmp");
  w.u16(256);
  for (int i = 0; i < 256; ++i) {
    w.u16(i);
    w.u16(0);
    w.u8(0);
    // Cell 17 alone uses name 0, so reading its neighbour 18 as well shows that the index is taken
    // from the right record.
    w.u8(i == 17 ? 0 : 1);  // texture index
    w.u8(i & 3);
    w.u8(0);
  }
  w.u16(1);
  w.f32(6400);
  w.f32(100);
  w.f32(0);
  // Mixed case on purpose: GoodFile expects the model name back in lower case.
  w.name("Houses/Barn1.XOB");
  w.u8(0);
  w.u8(3);
  w.u8(0);
  w.u8(0);
  return w;
}

// One block for both records lets a test overwrite them with a single memset, which requires both
// types to stay plain data.
struct Records {
  MapHeightRecord height;
  MapObjectRecord objects;
};

TEST(SuperCellFile, GoodFile) {
  CellWriter w = goodFile();
  auto r = std::make_unique<Records>();
  ASSERT_TRUE(mapParseSuperCell(w.bytes.data(), w.bytes.size(), &r->height, &r->objects));
  EXPECT_EQ(r->height.count, 1089);
  EXPECT_EQ(r->height.heights[500], 250);
  EXPECT_EQ(r->objects.nameCount, 2);
  EXPECT_STREQ(r->objects.names[1], "Farms1.bmp");
  EXPECT_EQ(r->objects.cellCount, 256);
  EXPECT_STREQ(r->objects.TextureName(r->objects.cells[17]), "null1.bmp");
  EXPECT_STREQ(r->objects.TextureName(r->objects.cells[18]), "Farms1.bmp");
  EXPECT_EQ(r->objects.objectCount, 1);
  EXPECT_STREQ(r->objects.objects[0].model, "houses/barn1.xob");
  EXPECT_FLOAT_EQ(r->objects.objects[0].x, 6400);
  EXPECT_EQ(r->objects.objects[0].bytes[1], 3);
}

TEST(SuperCellFile, PackedGridExpands) {
  CellWriter w;
  w.header(1);
  // The length is again in bytes, four per count and value pair. The runs add up to 1000 + 89 =
  // 1089, so index 999 is the last 7 and index 1088 the last -3.
  w.u16(8);  // two pairs
  w.u16(1000);
  w.u16(7);
  w.u16(89);
  w.u16(-3);
  w.grid(0, 0);
  w.u16(0);
  w.u16(0);
  w.u16(0);
  auto r = std::make_unique<Records>();
  ASSERT_TRUE(mapParseSuperCell(w.bytes.data(), w.bytes.size(), &r->height, &r->objects));
  EXPECT_EQ(r->height.count, 1089);
  EXPECT_EQ(r->height.heights[999], 7);
  EXPECT_EQ(r->height.heights[1088], -3);
}

// Each case breaks one count or length; the whole file is refused and the records are zero.
TEST(SuperCellFile, HostileFilesAreRefused) {
  struct Case {
    const char* what;
    CellWriter (*make)();
  } cases[] = {
      {"bad magic", [] { CellWriter w = goodFile(); w.bytes[0] = 'X'; return w; }},
      {"grid longer than 1089", [] { CellWriter w; w.header(0); w.grid(1090, 1); return w; }},
      {"negative grid length", [] { CellWriter w; w.header(0); w.u16(-2); return w; }},
      {"grid past the end", [] { CellWriter w; w.header(0); w.u16(2000); w.u16(1); return w; }},
      {"packed runs over 1089",
       [] { CellWriter w; w.header(1); w.u16(8); w.u16(1000); w.u16(1); w.u16(100); w.u16(1); return w; }},
      {"33 names", [] { CellWriter w; w.header(0); w.grid(0, 0); w.grid(0, 0); w.u16(33);
                        // All 33 names are really present, so the name data does not run out
                        // before the count can be judged.
                        for (int i = 0; i < 33; ++i) { w.name("a"); }
                        return w; }},
      {"names past the end", [] { CellWriter w; w.header(0); w.grid(0, 0); w.grid(0, 0); w.u16(2);
                                  w.name("a"); return w; }},
      {"769 cell records", [] { CellWriter w; w.header(0); w.grid(0, 0); w.grid(0, 0); w.u16(0);
                                w.u16(769);
                                // Supplies all 769 records of 8 bytes, so the cell data itself is
                                // not short.
                                for (int i = 0; i < 769 * 8; ++i) { w.u8(0); }
                                return w; }},
      {"2048 objects", [] { CellWriter w; w.header(0); w.grid(0, 0); w.grid(0, 0); w.u16(0);
                            w.u16(0); w.u16(2048); return w; }},
      {"objects cut short", [] { CellWriter w = goodFile(); w.bytes.pop_back(); return w; }},
      {"empty", [] { return CellWriter(); }},
  };
  for (const Case& c : cases) {
    CellWriter w = c.make();
    auto r = std::make_unique<Records>();
    // make_unique hands out zeroed memory, so without this fill the zero counts below would pass
    // even if the parser never touched the records.
    std::memset(r.get(), 0x5A, sizeof *r);
    EXPECT_FALSE(mapParseSuperCell(w.bytes.data(), w.bytes.size(), &r->height, &r->objects))
        << c.what;
    EXPECT_EQ(r->height.count, 0) << c.what;
    EXPECT_EQ(r->objects.nameCount, 0) << c.what;
    EXPECT_EQ(r->objects.objectCount, 0) << c.what;
  }
}

// A texture index beyond the file's names names nothing; a name without a terminator is cut at
// its 32 bytes.
TEST(SuperCellFile, IndexesAndNamesStayInTheirRoom) {
  CellWriter w;
  w.header(0);
  w.grid(0, 0);
  w.grid(0, 0);
  w.u16(1);
  w.name("", false);
  w.u16(1);
  w.u16(0);
  w.u16(0);
  w.u8(0);
  // The file has one name, so only index 0 is valid. The parse must still succeed, with the lookup
  // returning null for 255.
  w.u8(255);
  w.u8(0);
  w.u8(0);
  w.u16(0);
  auto r = std::make_unique<Records>();
  ASSERT_TRUE(mapParseSuperCell(w.bytes.data(), w.bytes.size(), &r->height, &r->objects));
  EXPECT_EQ(r->objects.TextureName(r->objects.cells[0]), nullptr);
  // A length of exactly 32 needs a zero after the copied bytes, so the record's name needs room
  // for more than the file's 32.
  EXPECT_EQ(std::strlen(r->objects.names[0]), 32u);
}

TEST(SuperCellFile, MissingFileGivesZeroedRecords) {
  qx3test::DataDir data;
  CellWriter w = goodFile();
  // The name holds the coordinates as four hex digits each, with -1 wrapped to 16 bits as ffff.
  data.write("terrain/ffff_0002.sdm", std::string(w.bytes.begin(), w.bytes.end()));
  auto r = std::make_unique<Records>();
  EXPECT_EQ(uiMapReadSuperCellFile(-1, 2, &r->height, &r->objects), 0);
  EXPECT_EQ(r->objects.nameCount, 2);
  // The read returns 0 for the present file and for the absent one, so only the counts tell them
  // apart; the fill makes sure that they were cleared by the second call.
  std::memset(r.get(), 0x5A, sizeof *r);
  EXPECT_EQ(uiMapReadSuperCellFile(7, 7, &r->height, &r->objects), 0);
  EXPECT_EQ(r->height.count, 0);
  EXPECT_EQ(r->objects.nameCount, 0);
  // Reads the objects without a height record. The count was just zeroed, so the 1 must come from
  // this call.
  EXPECT_EQ(uiMapReadSuperCellObjects(-1, 2, &r->objects), 0);
  EXPECT_EQ(r->objects.objectCount, 1);
}

}  // namespace
