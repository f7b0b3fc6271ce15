// Writes the demo world's terrain into a data folder (default "data/demo/Data"):
//   terrain/demo.hdr                 raster header of the "demo" terrain
//   terrain/000c_00ea.sdm ...        3 x 3 cells around the offline start cell (13, 235): gentle
//                                    hills, two towns with control points, facilities and
//                                    buildings, one road running north, a pond with a
//                                    dock, grass holders ahead of the start point
//   terrain/ffe7_0119.sdm            the offline default spawn cell (-25, 281): a spawn hangar
//                                    per kind of land vehicle, a dock on a pond and a hedge of
//                                    trees
//   terrain/default.sdm              a flat cell for every other cell of the window
//   terrain/*.bmp                    the height-class textures, the road and the hole texture
//   BACK.PCX                         the start-up background
// and, with --seeds FOLDER, the seeds of the terrain fuzz targets under FOLDER.
// Usage: trngen [data folder] | trngen --seeds [corpus folder]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sdmfixture.h"
#include "support/tempdir.h"
#include "support/texfixture.h"

using namespace qx3test;

namespace {

constexpr int kStartX = 13, kStartY = 235;  // the cell of the world list's origin (3.5, 50.25)
constexpr double kCell = 12800.0;

bool write(const std::filesystem::path& root, const std::string& name, const std::string& bytes)
{
  const std::filesystem::path p = root / name;
  if (!writeFile(p, bytes)) {
    fprintf(stderr, "trngen: cannot write %s\n", p.c_str());
    return false;
  }
  return true;
}

// Ground height in world units at a world position: long, low hills.
double heightAt(double x, double y)
{
  return 80.0 + 45.0 * std::sin(x / 4100.0) + 35.0 * std::cos(y / 5300.0) + 15.0 * std::sin((x + y) / 1700.0);
}

uint16_t normalAt(double x, double y)
{
  const double e = 50.0;
  double gx = (heightAt(x + e, y) - heightAt(x - e, y)) / (2 * e);
  double gy = (heightAt(x, y + e) - heightAt(x, y - e)) / (2 * e);
  double len = std::sqrt(gx * gx + gy * gy + 1);
  int nx = int(std::lround(-gx / len * 16)), ny = int(std::lround(-gy / len * 16));
  int v = int(std::lround(1 / len * 63));
  nx = std::max(-16, std::min(15, nx));
  ny = std::max(-16, std::min(15, ny));
  return uint16_t((nx & 31) << 11 | (ny & 31) << 6 | (v & 63));
}

struct Town {
  const char* name;
  int cellX, cellY;
  int country;  // 1 on the first side, 4 on the second
};
const Town kTowns[2] = {{"Ashford", kStartX, kStartY, 1}, {"Brecken", kStartX + 1, kStartY + 1, 4}};

// The cell where an offline player enters the world when no town is chosen (below).
constexpr int kDefaultX = -25, kDefaultY = 281;

// A pond of two water tiles in view of the offline start point, a few hundred units ahead of it;
// the default spawn cell has one in the same place.
bool isPond(int cx, int cy, int tx, int ty)
{
  return ((cx == kStartX && cy == kStartY) || (cx == kDefaultX && cy == kDefaultY)) && ty == 9 &&
         (tx == 2 || tx == 3);
}

// The dock's place in the start cell: on the pond, in its middle.
constexpr int kDockX = 2400, kDockY = 7600;
// The first town's gun post, from the town's centre (the hangar's spawn point is at 700, 500).
constexpr int kGunPostDx = 1500, kGunPostDy = 500;
// And its bridge, 400 m north of the gun post.
constexpr int kBridgeDx = 1500, kBridgeDy = 900;

// One cell of the demo world.
SdmCell demoCell(int cx, int cy)
{
  SdmCell c;
  c.value = uint32_t(cx * 1000 + cy);
  c.heights.resize(1089);
  c.normals.resize(1089);
  for (int j = 0; j <= 32; ++j)
    for (int i = 0; i <= 32; ++i) {
      double x = (cx * 32 + i) * 400.0, y = (cy * 32 + j) * 400.0;
      c.heights[size_t(sdmEntry(i, j))] = int16_t(std::lround(heightAt(x, y)));
      c.normals[size_t(sdmEntry(i, j))] = normalAt(x, y);
    }
  c.textureNames = {"farms1.bmp", "clear1.bmp", "forest1.bmp", "road1.bmp", "water1.bmp"};
  // The road runs north along tile column 8 of the start column of cells.
  c.tiles = sdmTilesInOrder([&](int t) {
    int tx = t % 16, ty = t / 16;
    if (cx == kStartX && tx == 8)
      return 3;
    if (isPond(cx, cy, tx, ty))
      return 4;
    double x = (cx * 32 + 2 * tx + 1) * 400.0, y = (cy * 32 + 2 * ty + 1) * 400.0;
    double h = heightAt(x, y);
    return h > 125 ? 2 : (h > 70 ? 0 : 1);
  });
  for (int k = 0; k < 256; ++k)
    c.tiles[size_t(k)].orientation = uint8_t(k * 7 % 4);
  // A few trees on every cell.
  for (int k = 0; k < 6; ++k) {
    SdmObject tree;
    tree.x = float(cx * kCell + 1500 + k * 1900);
    tree.y = float(cy * kCell + 2500 + (k % 3) * 3100);
    tree.model = "tree_oak1";
    tree.heading = uint8_t(k % 8);
    c.objects.push_back(tree);
  }
  // Groves: up to four trees on every tile of the high (forest) ground.
  for (int t = 0; t < 256 * 4; ++t) {
    double x = cx * kCell + (t / 4 % 16) * 800 + 200 + (t % 2) * 400 + t * 37 % 150;
    double y = cy * kCell + (t / 64) * 800 + 200 + (t / 2 % 2) * 400 + t * 53 % 150;
    if (heightAt(x, y) > 125)
      c.objects.push_back(SdmObject{float(x), float(y), 0, "tree_grove"});
  }
  // A wood in view of the start point (cell-local 1600, 6964), looking north-east from it.
  for (int k = 0; cx == kStartX && cy == kStartY && k < 120; ++k) {
    double d = 60 + k * 25.0, a = 0.7854 + std::sin(k * 2.3) * 0.6;
    c.objects.push_back(SdmObject{float(cx * kCell + 1600 + d * std::cos(a)),
                                  float(cy * kCell + 6964 + d * std::sin(a)), 0, "tree_grove"});
  }
  // A cloud ahead of the start point, low over the fields (its puffs sit 500 units up in the model).
  if (cx == kStartX && cy == kStartY)
    c.objects.push_back(SdmObject{float(cx * kCell + 2000), float(cy * kCell + 9500), 0, "cloud1"});
  // Grass holders on the slope just ahead of the start point, in the same direction as the wood.
  for (int k = 0; cx == kStartX && cy == kStartY && k < 14; ++k) {
    double d = 14 + k * 4.0, a = 0.7854 + std::sin(k * 1.7) * 0.5;
    c.objects.push_back(SdmObject{float(cx * kCell + 1600 + d * std::cos(a)),
                                  float(cy * kCell + 6964 + d * std::sin(a)), 0, "grasspatch1"});
  }
  for (const Town& town : kTowns) {
    if (town.cellX != cx || town.cellY != cy)
      continue;
    int32_t tx = int32_t(cx * kCell + 6400), ty = int32_t(cy * kCell + 6400);
    std::string lower = town.name;
    for (char& ch : lower)
      ch = char(std::tolower(static_cast<unsigned char>(ch)));
    c.cps.push_back({1, 3, tx, ty, 0, uint8_t(town.country == 4 ? 2 : 1), uint8_t(town.country), town.name,
                     "cp_" + lower});
    SdmId cpId{int16_t(cx * 16), int16_t(cy * 16), 1, 1, 3};
    SdmFacility army{10, 9 /* army base */, cpId, tx + 600, ty + 400, 0,
                     uint8_t(town.country == 4 ? 2 : 1), uint8_t(town.country), std::string(town.name) + " Army Base",
                     "fac_" + lower + "_armybase"};
    SdmFacility depot{11, 4 /* depot */, cpId, tx - 900, ty - 300, 1,
                      uint8_t(town.country == 4 ? 2 : 1), uint8_t(town.country), std::string(town.name) + " Depot",
                      "fac_" + lower + "_depot"};
    c.facilities.push_back(army);
    c.facilities.push_back(depot);
    const struct {
      uint16_t id, parent;
      uint8_t type;
      int dx, dy;
      const char* model;
    } buildings[] = {{20, 10, 3, 700, 500, "spawn_hangar"}, {21, 10, 1, 900, 300, "barracks_a"},
                     {22, 11, 1, -800, -200, "warehouse_a"}, {23, 11, 4, -1100, -500, "bunker_a"},
                     // A capture table (type 5) in the spawn hangar, 4 m in front of its spawn point.
                     {24, 10, 5, 700, 496, "cap_table"},
                     // The boats' spawn building: a dock on the pond (the depot's).
                     {25, 11, 3, kDockX - 6400, kDockY - 6400, "sv_dock"},
                     // East of the first town's hangar, 800 m from its spawn point and clear of
                     // the ground it drives and flies over: a bunker whose automatic gun looks
                     // south over open ground, and 60 m south-west of it a warehouse that hides
                     // part of that ground from the gun.
                     {26, 11, 4, kGunPostDx, kGunPostDy, "bunker_a"},
                     {27, 11, 1, kGunPostDx - 30, kGunPostDy - 60, "warehouse_a"}};
    for (const auto& b : buildings) {
      if (std::string(b.model) == "sv_dock" && !isPond(cx, cy, kDockX / 800, kDockY / 800))
        continue;  // only the town by the pond has a dock
      if ((b.id == 26 || b.id == 27) && town.country != 1)
        continue;  // the gun post stands in the first town alone
      c.buildings.push_back({b.id, b.type, b.parent, 2, uint8_t(b.parent == 10 ? 9 : 4), tx + b.dx, ty + b.dy, 0,
                             std::string(town.name) + " " + b.model, b.model});
      SdmObject o;
      o.x = float(tx + b.dx);
      o.y = float(ty + b.dy);
      o.model = b.model;
      c.objects.push_back(o);
    }
    // North of the first town's gun post, a bridge (running north) over a dip in the ground.
    if (town.country == 1)
      c.objects.push_back(SdmObject{float(tx + kBridgeDx), float(ty + kBridgeDy), 0, "bridge_a"});
    // A notice board beside the spawn point in the hangar: right of a soldier entering the world
    // there (he faces south), along his way ahead, clear of a tank's width.
    c.objects.push_back(SdmObject{float(tx + 700 - 2.6), float(ty + 500 - 3.5), 0, "noticeboard"});
    // The rifle range's whitewashed wall in the hangar some 4.5 m before the spawn point, against
    // the back of the capture table (no gap to squeeze into): a soldier entering the world faces
    // it, and his rounds leave their holes in it.
    c.objects.push_back(SdmObject{float(tx + 700), float(ty + 500 - 4.65), 0, "rangewall"});
    SdmObject cp;
    cp.x = float(tx);
    cp.y = float(ty);
    cp.model = "cp_" + lower;
    c.objects.push_back(cp);
    // The supply link from this town's depot to the other town's depot.
    const Town& other = &town == &kTowns[0] ? kTowns[1] : kTowns[0];
    SdmLink link;
    link.id = 30;
    link.first = {int16_t(cx * 16), int16_t(cy * 16), 11, 2, 4};
    link.second = {int16_t(other.cellX * 16), int16_t(other.cellY * 16), 11, 2, 4};
    link.name = std::string(town.name) + " - " + other.name;
    c.links.push_back(link);
  }
  return c;
}

// The cell where an offline player enters the world when no town is chosen: hills as elsewhere,
// and under the spawn ids the game looks for there a spawn hangar for each kind of land vehicle
// (aircraft 286, soldiers 288, ground vehicles 289), 200 m apart in a line from west to east, and
// the boats' dock (300) on its pond. A hedge of trees stands 12 m out of the soldiers' hangar's
// open front (he walks out south), close enough together that a round fired straight out strikes
// one.

SdmCell defaultSpawnCell()
{
  SdmCell c = demoCell(kDefaultX, kDefaultY);
  const int32_t tx = int32_t(kDefaultX * kCell + 6400), ty = int32_t(kDefaultY * kCell + 6400);
  // Nothing of the ordinary scenery in the hangars' way.
  c.objects.erase(std::remove_if(c.objects.begin(), c.objects.end(),
                                 [&](const SdmObject& o) {
                                   return std::fabs(o.x - tx) < 300 && std::fabs(o.y - ty) < 100;
                                 }),
                  c.objects.end());
  const struct {
    uint16_t id;
    int dx;
  } hangars[] = {{286, -200}, {288, 0}, {289, 200}};
  for (const auto& h : hangars) {
    c.buildings.push_back({h.id, 3, 0, 0, 0, tx + h.dx, ty, 0, "Training ground hangar " + std::to_string(h.id),
                           "spawn_hangar"});
    c.objects.push_back(SdmObject{float(tx + h.dx), float(ty), 0, "spawn_hangar"});
  }
  c.buildings.push_back({300, 3, 0, 0, 0, int32_t(kDefaultX * kCell + kDockX), int32_t(kDefaultY * kCell + kDockY), 0,
                         "Training ground dock", "sv_dock"});
  c.objects.push_back(SdmObject{float(kDefaultX * kCell + kDockX), float(kDefaultY * kCell + kDockY), 0, "sv_dock"});
  for (int k = -8; k <= 8; ++k)
    c.objects.push_back(SdmObject{float(tx + 0.8 * k), float(ty - 32), 0, "tree_oak1"});
  return c;
}

SdmCell defaultCell()
{
  SdmCell c;
  c.heights.assign(1089, 20);
  c.packHeights = true;
  c.normals.assign(1089, 63);
  c.packNormals = true;
  return c;
}

// A 32 x 32 ground texture: a base colour with a little deterministic grain.
std::string groundBmp(uint8_t r, uint8_t g, uint8_t b, int stripe)
{
  std::vector<uint8_t> bgr;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      int grain = int((x * 37 + y * 91 + x * y * 13) % 23) - 11;
      bool line = stripe && (x % 16 == 7 || x % 16 == 8);
      auto ch = [&](uint8_t v) { return uint8_t(std::max(0, std::min(255, (line ? v / 2 + 90 : v) + grain))); };
      bgr.push_back(ch(b));
      bgr.push_back(ch(g));
      bgr.push_back(ch(r));
    }
  return bmp24(32, 32, bgr);
}

// The ground's detail layer (the world list lays it over the green ground textures): light and
// grey squares of 8 x 8 texels, which darken the ground they are modulated with in a chequer.
std::string detailBmp()
{
  std::vector<uint8_t> bgr;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint8_t v = (x / 8 + y / 8) % 2 ? 255 : 150;
      bgr.insert(bgr.end(), {v, v, v});
    }
  return bmp24(32, 32, bgr);
}

std::string backgroundPcx()
{
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      rgb.push_back(uint8_t(30 + y * 4));
      rgb.push_back(uint8_t(40 + y * 5));
      rgb.push_back(uint8_t(70 + y * 8));
    }
  return pcx24(16, 16, rgb);
}

std::string cellName(int x, int y)
{
  char name[64];
  snprintf(name, sizeof name, "terrain/%04x_%04x.sdm", unsigned(uint16_t(x)), unsigned(uint16_t(y)));
  return name;
}

std::string demoHeader() { return sdmRasterHeader(72, 79, -26.0, 281.0, 1.0); }

bool writeWorld(const std::filesystem::path& root)
{
  bool ok = write(root, "terrain/demo.hdr", demoHeader()) && write(root, "terrain/default.sdm", sdmCellBytes(defaultCell()));
  for (int x = kStartX - 1; x <= kStartX + 1; ++x)
    for (int y = kStartY - 1; y <= kStartY + 1; ++y)
      ok = ok && write(root, cellName(x, y), sdmCellBytes(demoCell(x, y)));
  ok = ok && write(root, cellName(kDefaultX, kDefaultY), sdmCellBytes(defaultSpawnCell()));
  const struct {
    const char* name;
    uint8_t r, g, b;
    int stripe;
  } textures[] = {{"dunes1.bmp", 205, 190, 140, 0}, {"water1.bmp", 50, 90, 150, 0},  {"farms1.bmp", 120, 150, 60, 1},
                  {"clear1.bmp", 100, 140, 70, 0},  {"forest1.bmp", 45, 85, 40, 0},  {"rocky1.bmp", 120, 115, 105, 0},
                  {"icy1.bmp", 230, 235, 240, 0},   {"road1.bmp", 110, 100, 90, 1},  {"null1.bmp", 255, 0, 255, 0}};
  for (const auto& t : textures)
    ok = ok && write(root, std::string("terrain/") + t.name, groundBmp(t.r, t.g, t.b, t.stripe));
  return ok && write(root, "terrain/detail1.bmp", detailBmp()) && write(root, "BACK.PCX", backgroundPcx());
}

// A cell whose buildings carry the ids of its two facilities, each under the other: a facility's
// update must reach its buildings once and end (it once recursed without end).
SdmCell crossedFacilities()
{
  SdmCell c = defaultCell();
  for (uint16_t id : {10, 11}) {
    SdmFacility f;
    f.id = id;
    c.facilities.push_back(f);
  }
  for (uint16_t id : {10, 11}) {
    SdmBuilding b;
    b.id = id;
    b.parentId = uint16_t(id == 10 ? 11 : 10);
    b.parentClass = 2;  // a facility
    b.filename = "bunker_a";
    c.buildings.push_back(b);
  }
  return c;
}

bool writeSeeds(const std::filesystem::path& corpus)
{
  SdmCell small = defaultCell();
  small.textureNames = {"null1.bmp"};
  small.tiles.resize(2);
  SdmCell town = demoCell(kStartX, kStartY);
  return write(corpus, "fuzz_trn_cellfile/default.sdm", sdmCellBytes(small)) &&
         write(corpus, "fuzz_trn_cellfile/town.sdm", sdmCellBytes(town)) &&
         write(corpus, "fuzz_trn_cellfile/crossed_facilities.sdm", sdmCellBytes(crossedFacilities())) &&
         write(corpus, "fuzz_trn_strat/town.sdm", sdmCellBytes(town)) &&
         write(corpus, "fuzz_trn_strat/other.sdm", sdmCellBytes(demoCell(kStartX + 1, kStartY + 1))) &&
         write(corpus, "fuzz_trn_rasterheader/demo.hdr", demoHeader());
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc > 1 && std::strcmp(argv[1], "--seeds") == 0)
    return writeSeeds(argc > 2 ? argv[2] : "tests/fuzz/corpus") ? 0 : 1;
  return writeWorld(argc > 1 ? argv[1] : "data/demo/Data") ? 0 : 1;
}
