// Writers of terrain cell files (".sdm") and raster headers (".hdr") for tests and the demo-world
// maker. They write the packed little-endian file layout byte by byte, independently of the
// readers' in-memory records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qx3test {

// Builds the bytes of a cell file, or of its strategic part alone, in a string. A test fills an
// SdmCell; sdmCellBytes writes the header and both grids, then texture names, tiles and objects,
// then the strategic section. Everything numeric ends in sdmPut, which appends the low bytes of a
// value, lowest first, so the output depends neither on struct padding nor on the host's byte
// order. The format has no offsets, so a reader finds each section only by the counts and lengths
// before it, and the order of the writes is the layout. A text header for rasters and a maker of
// tile lists stand apart from this path.
inline void sdmPut(std::string& s, uint64_t v, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    s += char((v >> (8 * i)) & 0xFF);
}
// The field takes exactly `size` bytes: shorter text is padded with zeros, longer text is cut.
// Text of `size` bytes or more therefore leaves no terminating zero in the field.
inline void sdmPutText(std::string& s, const std::string& text, size_t size)
{
  std::string t = text.substr(0, size);
  t.resize(size, '\0');
  s += t;
}
inline void sdmPutFloat(std::string& s, float f)
{
  // The bits are copied, not converted: 1.0f becomes 0x3F800000 and is stored as 00 00 80 3F.
  uint32_t v;
  std::memcpy(&v, &f, 4);
  sdmPut(s, v, 4);
}

// A strategic id as the file holds it.
struct SdmId {
  int16_t x = 0, y = 0;  // cell x * 16, cell y * 16
  uint16_t id = 0;
  uint8_t cls = 0, type = 0;
};
// Takes 8 bytes. Negative coordinates keep their two's complement bits, so x = -16 is stored as F0
// FF.
inline void sdmPutId(std::string& s, const SdmId& id)
{
  sdmPut(s, uint16_t(id.x), 2);
  sdmPut(s, uint16_t(id.y), 2);
  sdmPut(s, id.id, 2);
  sdmPut(s, id.cls, 1);
  sdmPut(s, id.type, 1);
}

// Takes 116 bytes in the file. The class byte is no field here: sdmStrategicBytes writes it as a
// constant for each kind of record.
struct SdmCP {
  uint16_t id = 0;
  uint8_t type = 1;
  int32_t x = 0, y = 0;
  uint8_t subType = 0, side = 0, country = 0;
  std::string name, filename;
};
// Takes 124 bytes: the fields of an SdmCP plus the 8-byte id of the parent, which includes the
// parent's cell.
struct SdmFacility {
  uint16_t id = 0;
  uint8_t type = 1;
  SdmId parent;
  int32_t x = 0, y = 0;
  uint8_t subType = 0, side = 0, country = 0;
  std::string name, filename;
};
// Takes 119 bytes. The parent is given by id, class and type without a cell, unlike in
// SdmFacility, and there are no side and country bytes, only two zero bytes in their place.
struct SdmBuilding {
  uint16_t id = 0;
  uint8_t type = 1;
  uint16_t parentId = 0;
  uint8_t parentClass = 0, parentType = 0;
  int32_t x = 0, y = 0;
  uint8_t subType = 0;
  std::string name, filename;
};
struct SdmLink {
  uint16_t id = 0;
  uint8_t type = 1;
  SdmId first, second, third;
  std::string name;
};
struct SdmTile {
  uint16_t position = 0, sourceTile = 0;
  uint8_t sourcePiece = 0, texture = 0, orientation = 0, spare = 0;
};
struct SdmObject {
  float x = 0, y = 0, z = 0;
  std::string model;
  uint8_t piece = 0, heading = 0, spare = 0, flags = 0;
};

// The description of a cell file. Empty grids are written with length 0.
struct SdmCell {
  uint32_t value = 0;
  // 33 rows of 33 points. The size isn't checked: whatever number of entries is here gets written.
  std::vector<int16_t> heights;   // 1089 entries, northern row first
  bool packHeights = false;
  std::vector<uint16_t> normals;  // 1089 entries
  bool packNormals = false;
  std::vector<std::string> textureNames;
  std::vector<SdmTile> tiles;
  std::vector<SdmObject> objects;
  std::vector<SdmCP> cps;
  std::vector<SdmFacility> facilities;
  std::vector<SdmBuilding> buildings;
  std::vector<SdmLink> links;
  // Only a count, since sdmStrategicBytes makes up the waypoint records itself.
  uint16_t waypointCount = 0;
};

// {run, value} pairs of a grid.
inline std::vector<uint16_t> sdmPackRuns(const std::vector<uint16_t>& values)
{
  std::vector<uint16_t> pairs;
  for (size_t i = 0; i < values.size();) {
    size_t j = i;
    // A run stops at 65535 entries because its length must fit one 16-bit word; a longer run goes
    // on in a new pair. For example {5, 5, 7} gives {2, 5, 1, 7}.
    while (j < values.size() && values[j] == values[i] && j - i < 0xFFFF)
      ++j;
    pairs.push_back(uint16_t(j - i));
    pairs.push_back(values[i]);
    i = j;
  }
  return pairs;
}

inline void sdmPutGrid(std::string& s, const std::vector<uint16_t>& values, bool packed)
{
  std::vector<uint16_t> words = packed ? sdmPackRuns(values) : values;
  // The length is in bytes after packing, not in entries: 1089 plain entries give 2178. Packing a
  // grid without repeats doubles it to 4356, which still fits the 16-bit field.
  sdmPut(s, uint16_t(words.size() * 2), 2);
  for (uint16_t w : words)
    sdmPut(s, w, 2);
}

// The header and both grids (what the strategic reader skips).
inline std::string sdmGridBytes(const SdmCell& c)
{
  std::string s = "VTSD";
  sdmPut(s, 0x0101, 2);
  // Bit 0 says that the heights are packed and bit 1 the normals. They must agree with the flags
  // given to sdmPutGrid below, as nothing else in the grid data tells the two forms apart.
  sdmPut(s, (c.packHeights ? 1 : 0) | (c.packNormals ? 2 : 0), 2);
  sdmPut(s, c.value, 4);
  sdmPut(s, 0, 4);
  // Heights below zero wrap to their 16-bit pattern (-1 to 0xFFFF), so one grid writer serves both
  // grids.
  std::vector<uint16_t> h(c.heights.begin(), c.heights.end());
  sdmPutGrid(s, h, c.packHeights);
  sdmPutGrid(s, c.normals, c.packNormals);
  return s;
}

inline std::string sdmStrategicBytes(const SdmCell& c)
{
  // Five counts and six zero bytes make a 16-byte head, then the records follow kind by kind in
  // the order of the counts. StratCell in test_buildings.cpp cuts off exactly these 16 bytes, so a
  // change of the head must be made there too.
  std::string s;
  sdmPut(s, c.cps.size(), 2);
  sdmPut(s, c.facilities.size(), 2);
  sdmPut(s, c.buildings.size(), 2);
  sdmPut(s, c.links.size(), 2);
  sdmPut(s, c.waypointCount, 2);
  sdmPut(s, 0, 6);
  for (const SdmCP& r : c.cps) {
    sdmPut(s, r.id, 2), sdmPut(s, 1, 1), sdmPut(s, r.type, 1), sdmPut(s, 0, 4);
    sdmPut(s, uint32_t(r.x), 4), sdmPut(s, uint32_t(r.y), 4);
    sdmPut(s, r.subType, 1), sdmPut(s, r.side, 1), sdmPut(s, r.country, 1), sdmPut(s, 0, 1);
    sdmPutText(s, r.name, 64), sdmPutText(s, r.filename, 32);
  }
  for (const SdmFacility& r : c.facilities) {
    sdmPut(s, r.id, 2), sdmPut(s, 2, 1), sdmPut(s, r.type, 1), sdmPut(s, 0, 4);
    sdmPutId(s, r.parent);
    sdmPut(s, uint32_t(r.x), 4), sdmPut(s, uint32_t(r.y), 4);
    sdmPut(s, r.subType, 1), sdmPut(s, r.side, 1), sdmPut(s, r.country, 1), sdmPut(s, 0, 1);
    sdmPutText(s, r.name, 64), sdmPutText(s, r.filename, 32);
  }
  for (const SdmBuilding& r : c.buildings) {
    sdmPut(s, r.id, 2), sdmPut(s, 3, 1), sdmPut(s, r.type, 1), sdmPut(s, 0, 4);
    sdmPut(s, r.parentId, 2), sdmPut(s, r.parentClass, 1), sdmPut(s, r.parentType, 1);
    sdmPut(s, uint32_t(r.x), 4), sdmPut(s, uint32_t(r.y), 4);
    // Three bytes end this part, not four, so the records after it are not aligned to 4 bytes.
    sdmPut(s, r.subType, 1), sdmPut(s, 0, 2);
    sdmPutText(s, r.name, 64), sdmPutText(s, r.filename, 32);
  }
  for (const SdmLink& r : c.links) {
    sdmPut(s, r.id, 2), sdmPut(s, 4, 1), sdmPut(s, r.type, 1), sdmPut(s, 0, 4);
    sdmPutId(s, r.first), sdmPutId(s, r.second), sdmPutId(s, r.third);
    sdmPut(s, 0, 4), sdmPut(s, 0, 1);
    sdmPutText(s, r.name, 64);
  }
  // Waypoints get ids from 0 upwards and zeros for the rest, 42 bytes each.
  for (int i = 0; i < c.waypointCount; ++i) {
    sdmPut(s, uint16_t(i), 2), sdmPut(s, 5, 1), sdmPut(s, 1, 1);
    s.append(38, '\0');
  }
  return s;
}

// The whole cell file.
inline std::string sdmCellBytes(const SdmCell& c)
{
  std::string s = sdmGridBytes(c);
  sdmPut(s, c.textureNames.size(), 2);
  for (const std::string& n : c.textureNames)
    sdmPutText(s, n, 32);
  // Each count is cut to 16 bits but the loop after it writes every element, so a list must stay
  // below 65536 entries for the two to agree.
  sdmPut(s, c.tiles.size(), 2);
  for (const SdmTile& t : c.tiles) {
    sdmPut(s, t.position, 2), sdmPut(s, t.sourceTile, 2);
    sdmPut(s, t.sourcePiece, 1), sdmPut(s, t.texture, 1), sdmPut(s, t.orientation, 1), sdmPut(s, t.spare, 1);
  }
  sdmPut(s, c.objects.size(), 2);
  for (const SdmObject& o : c.objects) {
    sdmPutFloat(s, o.x), sdmPutFloat(s, o.y), sdmPutFloat(s, o.z);
    sdmPutText(s, o.model, 32);
    sdmPut(s, o.piece, 1), sdmPut(s, o.heading, 1), sdmPut(s, o.spare, 1), sdmPut(s, o.flags, 1);
  }
  return s + sdmStrategicBytes(c);
}

// Grid entry of grid point (i east, j north) of a cell.
inline int sdmEntry(int i, int j) { return (32 - j) * 33 + i; }

// A raster header in the keyed-line form.
inline std::string sdmRasterHeader(int rows, int cols, double ulx, double uly, double dim)
{
  char text[512];
  // Samples have 16 bits, so a row takes cols * 2 bytes: 1201 columns give 2402. One `dim` serves
  // as the cell size in both directions.
  std::snprintf(text, sizeof text,
                "BYTEORDER      I\r\nLAYOUT         BIL\r\nNROWS          %d\r\nNCOLS          %d\r\n"
                "NBANDS         1\r\nNBITS          16\r\nBANDROWBYTES   %d\r\nTOTALROWBYTES  %d\r\n"
                "BANDGAPBYTES   0\r\nNODATA         -9999\r\nULXMAP         %.6f\r\nULYMAP         %.6f\r\n"
                "XDIM           %.6f\r\nYDIM           %.6f\r\n",
                rows, cols, cols * 2, cols * 2, ulx, uly, dim, dim);
  return text;
}

// A texture list with one tile record per tile, moving the ground's first tile each time, so
// that tile t gets texture textureOfTile(t).
template <typename Fn>
inline std::vector<SdmTile> sdmTilesInOrder(Fn textureOfTile)
{
  std::vector<SdmTile> tiles;
  for (int t = 0; t < 256; ++t) {
    // The position stays 0 in every record, so the order of the records alone carries the tile
    // number.
    SdmTile tile;
    tile.sourceTile = 0;
    tile.sourcePiece = 0;
    tile.texture = uint8_t(textureOfTile(t));
    tiles.push_back(tile);
  }
  return tiles;
}

}  // namespace qx3test
