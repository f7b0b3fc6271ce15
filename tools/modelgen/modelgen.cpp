// Writes the demo data's models and bitmaps into a data folder (default "data/demo/Data"):
//   models/flagtable1.flt   the flag table: ten quads "flag0".."flag9", each with its flag texture
//   models/flag0..9.bmp     16 x 16 flag textures, one colour per country
//   models/debris2.flt      a small grey box
//   terrain/bld/*.flt       the demo towns' buildings: a hangar, barracks, the depot's warehouse and
//                           a bunker, each walls with a roof in one collidable level of detail, and
//                           the rifle range's wall in the hangar
//   terrain/bld/sv_dock.flt a jetty on the pond with the boats' spawn point beside it
//   terrain/cp/cp_*.flt     the two towns' control-point towers
//   models/clutter2.flt     the near ground clutter's boulder (cluttermodels.cpp)
//   models/grasspatch1.flt  a grass holder of grass field 1 (cluttermodels.cpp)
//   terrain/tree_*.flt      tree placeholders of one tree each, of two or three kinds (worldmodels.cpp)
//   vehicles/shadowpost.flt a post with a "shadow" sub-object of its shape (worldmodels.cpp); under
//                           "vehicles" so that the shadow's faces keep their normals
//   models/clothflag.flt    a red cloth flag on a pole, drawn by the flag shader (worldmodels.cpp)
//   models/nmblock.*        a stone block with a normal-mapped texture (worldmodels.cpp)
//   models/reliefblock.*    a sandstone block drawn by the relief-mapping programs (worldmodels.cpp)
//   models/shell.flt        a spent cartridge case thrown from a soldier's weapon (shellmodel.cpp)
//   models/tracker.flt, bullet1, shell1, grenade1, muzzleflash: rounds' models (roundmodels.cpp)
//   flare1..6.bmp           the lens-flare bitmaps (32 x 32 radial glows)
// Usage: modelgen [data folder]
//        modelgen --seeds <corpus folder>   writes seed inputs of the model readers' fuzz targets
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modelgen/cluttermodels.h"
#include "modelgen/vehiclemodels.h"
#include "modelgen/fltwriter.h"
#include "modelgen/mdlwriter.h"
#include "modelgen/worldmodels.h"
#include "modelgen/shellmodel.h"
#include "modelgen/roundmodels.h"
#include "support/texfixture.h"

using namespace modelgen;

namespace {

bool write(const std::filesystem::path& root, const std::string& name, const std::string& bytes)
{
  std::filesystem::path p = root / name;
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) fprintf(stderr, "modelgen: cannot write %s\n", p.c_str());
  return bool(out);
}

bool writeModel(const std::filesystem::path& root, const std::string& name, const FltWriter& w)
{
  return write(root, name, std::string(w.bytes.begin(), w.bytes.end()));
}

// A radial glow of one tint, bright in the middle.
std::string flare(int n)
{
  const int size = 32;
  const uint8_t tints[6][3] = {{255, 240, 200}, {200, 220, 255}, {255, 200, 160},
                               {180, 255, 200}, {255, 255, 255}, {220, 180, 255}};
  std::vector<uint8_t> bgr;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      double dx = (x + 0.5 - size / 2.0) / (size / 2.0), dy = (y + 0.5 - size / 2.0) / (size / 2.0);
      double k = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
      for (int c = 2; c >= 0; c--) bgr.push_back(uint8_t(tints[n][c] * k));
    }
  return qx3test::bmp24(size, size, bgr);
}

// ---- buildings --------------------------------------------------------------------------------
// The file's z points up (the model reader turns it down): a building stands on z = 0 and rises
// to positive z.

struct Face {
  std::vector<std::array<double, 3>> corners;
  int16_t material;
};

// A box of walls (x and y half sizes, height), its top left open when a roof covers it.
void addBox(std::vector<Face>& faces, double cx, double cy, double hx, double hy, double h, bool top,
            int16_t material)
{
  const double x0 = cx - hx, x1 = cx + hx, y0 = cy - hy, y1 = cy + hy, z = h;
  faces.push_back({{{x0, y0, 0}, {x1, y0, 0}, {x1, y0, z}, {x0, y0, z}}, material});
  faces.push_back({{{x1, y1, 0}, {x0, y1, 0}, {x0, y1, z}, {x1, y1, z}}, material});
  faces.push_back({{{x0, y1, 0}, {x0, y0, 0}, {x0, y0, z}, {x0, y1, z}}, material});
  faces.push_back({{{x1, y0, 0}, {x1, y1, 0}, {x1, y1, z}, {x1, y0, z}}, material});
  if (top) faces.push_back({{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, material});
}

// A gable roof on a box's top: the ridge runs along x, `rise` above the eaves.
void addGable(std::vector<Face>& faces, double cx, double cy, double hx, double hy, double h, double rise,
              int16_t wall, int16_t roof)
{
  const double x0 = cx - hx, x1 = cx + hx, y0 = cy - hy, y1 = cy + hy, z = h, r = h + rise;
  faces.push_back({{{x0, y0, z}, {x1, y0, z}, {x1, cy, r}, {x0, cy, r}}, roof});
  faces.push_back({{{x1, y1, z}, {x0, y1, z}, {x0, cy, r}, {x1, cy, r}}, roof});
  faces.push_back({{{x0, y0, z}, {x0, cy, r}, {x0, y1, z}}, wall});
  faces.push_back({{{x1, y1, z}, {x1, cy, r}, {x1, y0, z}}, wall});
}

// A spawn point of a building: its offset from the building's origin (metres) and the way a unit
// placed there faces (degrees clockwise from the building's +y).
struct SpawnPoint {
  double x, y;
  double heading;
};

// One building: group and long id of its name, one level of detail marked as the collide object
// holding a single object of all faces. Each face's corner order turns counter-clockwise seen
// from outside (its corner-order normal points out): the reader mirrors z and reverses the order,
// so the face normals it computes point out and a one-sided segment test stops a segment coming
// from outside (a drop onto a roof or deck, a line of sight to a wall). Every corner carries the
// outward normal; the centre of the footprint at half height decides which side is outside. A
// building one can stand in (`bothSides`) carries every face a second time turned inward, so that
// from inside too its walls and roof are drawn and stop a round or a line of sight.
FltWriter buildingModel(const std::string& name, const std::vector<std::pair<std::string, std::array<float, 3>>>& mats,
                        std::vector<Face> faces, double height, const char* mount = nullptr,
                        const char* bodyText = nullptr, const std::vector<SpawnPoint>& spawnPoints = {},
                        bool bothSides = false)
{
  FltWriter w;
  w.Header(1570);
  w.ColourPalette({0xFFFFFF});
  for (size_t i = 0; i < mats.size(); i++) w.Material(int32_t(i), mats[i].first, mats[i].second.data());
  std::vector<FltVertex> vertices;
  const size_t outerFaces = faces.size();
  if (bothSides) {
    const std::vector<Face> outer = faces;
    faces.insert(faces.end(), outer.begin(), outer.end());
  }
  for (size_t i = 0; i < faces.size(); i++) {
    auto& c = faces[i].corners;
    const bool inner = i >= outerFaces;
    double centre[3] = {0, 0, 0};
    for (const auto& p : c)
      for (int k = 0; k < 3; k++) centre[k] += p[size_t(k)] / double(c.size());
    const double e1[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
    const double e2[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double out[3] = {centre[0], centre[1], centre[2] - height / 2};
    // Counter-clockwise from outside: the corner-order normal points outward (inward for a face's
    // inner copy).
    if ((n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0) != inner) {
      std::reverse(c.begin(), c.end());
      for (double& v : n) v = -v;
    }
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (const auto& p : c) {
      FltVertex v;
      v.x = p[0];
      v.y = p[1];
      v.z = p[2];
      v.nx = float(n[0] / len);
      v.ny = float(n[1] / len);
      v.nz = float(n[2] / len);
      v.opcode = 69;
      vertices.push_back(v);
    }
  }
  std::vector<int32_t> at = w.VertexPalette(vertices);
  w.Group(name.substr(0, 7));
  w.LongId(name);
  w.Push();
  w.Lod("lod1", 9000, 0);
  w.Comment("collideobject");
  w.Push();
  w.Object("body");
  if (bodyText) w.Comment(bodyText);
  // The faces below the object.
  w.Push();
  size_t next = 0;
  for (const Face& f : faces) {
    FltFace face;
    face.material = f.material;
    face.primaryColour = 127;
    std::vector<int32_t> corners(at.begin() + long(next), at.begin() + long(next + f.corners.size()));
    next += f.corners.size();
    w.Polygon(face, corners);
  }
  w.Pop();
  // An automatic gun's mount on the roof, within the drawn level so that the placed object's
  // record holds it: a joint whose description names the mount control and the gun's half arc,
  // highest and lowest elevation (degrees).
  if (mount) {
    const double at[3] = {0, 0, height}, x[3] = {1, 0, height}, xy[3] = {0, 1, height};
    double axes[9][4] = {};
    w.Dof("ailocat", at, x, xy, axes);
    w.Comment(mount);
    w.Push();
    w.Pop();
  }
  w.Pop();
  // A spawn building's points: a joint beside the drawn level (the reader keeps the description
  // of a joint wherever it stands, that of a group only before the first object), marked as the
  // spawn object (the terrain hides it and numbers the joints below it), holding one joint per
  // point, its origin on the ground at its offset from the building's origin, its axes turned
  // to the point's heading (its x axis to the right of the way a unit faces). The first line of
  // a point's description ("spawn1", "spawn2", ...) gives it its spawn control and point number
  // and names it in the spawn file.
  if (!spawnPoints.empty()) {
    const double origin[3] = {0, 0, 0}, x[3] = {1, 0, 0}, xy[3] = {0, 1, 0};
    const double axes[9][4] = {};
    w.Dof("spawnpt", origin, x, xy, axes);
    w.Comment("spawnobject");
    w.Push();
    for (size_t i = 0; i < spawnPoints.size(); i++) {
      const double x = spawnPoints[i].x, y = spawnPoints[i].y, h = spawnPoints[i].heading * M_PI / 180;
      const double right[2] = {std::cos(h), -std::sin(h)}, ahead[2] = {std::sin(h), std::cos(h)};
      const double at[3] = {x, y, 0}, atX[3] = {x + right[0], y + right[1], 0},
                   atXY[3] = {x + ahead[0], y + ahead[1], 0};
      w.Dof("spawn" + std::to_string(i + 1), at, atX, atXY, axes);
      w.Comment("spawn" + std::to_string(i + 1));
      w.Push();
      w.Pop();
    }
    w.Pop();
  }
  w.Pop();
  return w;
}

// Walls and a gable roof; the model's height for the inside test is the ridge's. Open ends leave
// out the south and north walls (the first two of the box's): such a building is entered, so its
// faces are written for both sides.
FltWriter gabledBuilding(const std::string& name, double hx, double hy, double h, double rise,
                         std::array<float, 3> wall, std::array<float, 3> roof, bool openEnds = false,
                         const std::vector<SpawnPoint>& spawnPoints = {})
{
  std::vector<Face> faces;
  addBox(faces, 0, 0, hx, hy, h, false, 0);
  if (openEnds) faces.erase(faces.begin(), faces.begin() + 2);
  addGable(faces, 0, 0, hx, hy, h, rise, 0, 1);
  return buildingModel(name, {{name.substr(0, 7) + "w", wall}, {name.substr(0, 7) + "r", roof}}, faces, h, nullptr,
                       nullptr, spawnPoints, openEnds);
}

bool writeBuildings(const std::filesystem::path& root)
{
  bool ok = true;
  auto put = [&](const std::string& path, const FltWriter& w) { ok &= writeModel(root, path, w); };
  // The hangar is open at both ends. It is a spawn building with a spawn point for each kind of
  // unit, each on ground of its own: soldiers at the second, in the middle, facing the south end
  // (their bodies face -y at heading 0) with the capture table and the range wall 4 m before them;
  // aircraft at the third, on the open field 20 m beyond the north end, facing north with the
  // field ahead of them for their take-off run; and the ground vehicles facing the north end
  // (+y), the way out, their hulls clear of the soldiers' place and of each other: tanks at the
  // first, 16 m north of the middle (backing straight, a tank runs into the capture table; seen
  // from outside, the table and the wall stand behind the camera), lorries at the fourth, 10 m
  // east of the middle and 6 m north, and towed guns at the fifth, as far west.
  put("terrain/bld/spawn_hangar.flt",
      gabledBuilding("spawn_hangar", 30, 20, 14, 9, {0.5f, 0.52f, 0.45f}, {0.32f, 0.33f, 0.3f}, true,
                     {{0, 16, 0}, {0, 0, 0}, {0, 40, 0}, {10, 6, 0}, {-10, 6, 0}}));
  put("terrain/bld/barracks_a.flt", gabledBuilding("barracks_a", 25, 8, 7, 5, {0.72f, 0.66f, 0.55f}, {0.55f, 0.25f, 0.18f}));
  put("terrain/bld/warehouse_a.flt", gabledBuilding("warehouse_a", 20, 15, 11, 6, {0.6f, 0.4f, 0.3f}, {0.4f, 0.4f, 0.42f}));
  // The dock on the pond: a low jetty 6 m east of its one spawn point, where a boat enters the
  // world on the water (clear of the jetty's planks).
  std::vector<Face> jetty;
  addBox(jetty, 6, 0, 1.5, 8, 1.2, true, 0);
  put("terrain/bld/sv_dock.flt", buildingModel("sv_dock", {{"sv_dockw", {0.42f, 0.3f, 0.2f}}}, jetty, 1.2, nullptr,
                                               nullptr, {{0, 0, 0}}));
  // The bunker: a low concrete block with a flat top.
  std::vector<Face> bunker;
  addBox(bunker, 0, 0, 7, 7, 4, true, 0);
  put("terrain/bld/bunker_a.flt",
      buildingModel("bunker_a", {{"bunkerw", {0.55f, 0.55f, 0.52f}}}, bunker, 4, "ailocate\n180,80,-5"));
  // A bridge: a deck 8 m wide and 40 m long, running north and south, its top 5 m above the
  // ground on two piers.
  std::vector<Face> bridge;
  {
    const double x0 = -4, x1 = 4, y0 = -20, y1 = 20, lo = 4, hi = 5;
    bridge.push_back({{{x0, y0, hi}, {x1, y0, hi}, {x1, y1, hi}, {x0, y1, hi}}, 0});
    bridge.push_back({{{x0, y0, lo}, {x1, y0, lo}, {x1, y0, hi}, {x0, y0, hi}}, 0});
    bridge.push_back({{{x1, y1, lo}, {x0, y1, lo}, {x0, y1, hi}, {x1, y1, hi}}, 0});
    bridge.push_back({{{x0, y1, lo}, {x0, y0, lo}, {x0, y0, hi}, {x0, y1, hi}}, 0});
    bridge.push_back({{{x1, y0, lo}, {x1, y1, lo}, {x1, y1, hi}, {x1, y0, hi}}, 0});
    addBox(bridge, 0, -15, 1, 1, lo, false, 0);
    addBox(bridge, 0, 15, 1, 1, lo, false, 0);
  }
  put("terrain/bld/bridge_a.flt", buildingModel("bridge_a", {{"bridgew", {0.5f, 0.46f, 0.4f}}}, bridge, 5));
  // The capture table: a waist-high block that a soldier stands at to capture it.
  std::vector<Face> table;
  addBox(table, 0, 0, 0.6, 0.4, 1.0, true, 0);
  put("terrain/bld/cap_table.flt", buildingModel("cap_table", {{"cap_tabw", {0.45f, 0.35f, 0.2f}}}, table, 1.0));
  // The control points: a tower in the town's colour under a dark pointed roof.
  const struct {
    const char* name;
    std::array<float, 3> colour;
  } towers[] = {{"cp_ashford", {0.35f, 0.4f, 0.7f}}, {"cp_brecken", {0.7f, 0.3f, 0.25f}}};
  for (const auto& t : towers)
    put(std::string("terrain/cp/") + t.name + ".flt", gabledBuilding(t.name, 3, 3, 22, 4, t.colour, {0.2f, 0.2f, 0.22f}));
  // A notice board in the spawn hangar, a long thin board along the soldier's way out: touching
  // it shows its popup text.
  std::vector<Face> board;
  addBox(board, 0, 0, 0.05, 3, 2, true, 0);
  put("terrain/bld/noticeboard.flt", buildingModel("noticeboard", {{"noticew", {0.45f, 0.32f, 0.2f}}}, board, 2,
                                                   nullptr, "popup=Ashford spawn hangar: report to the quartermaster"));
  // The rifle range's wall in the spawn hangar, behind the capture table and as wide as it (a
  // soldier who runs past the table finds his way clear), 4 m high and 0.5 m thick, whitewashed so
  // that the holes rounds leave in it show.
  std::vector<Face> wall;
  addBox(wall, 0, 0, 0.6, 0.25, 4, true, 0);
  put("terrain/bld/rangewall.flt", buildingModel("rangewall", {{"rangeww", {0.95f, 0.95f, 0.9f}}}, wall, 4));
  return ok;
}

}  // namespace

// Seeds: a flat model, a model with a level of detail, a joint, comments and subfaces, and a
// compiled model with a group and two meshes.
bool seeds(const std::filesystem::path& corpus)
{
  bool ok = true;
  std::vector<FltQuad> quads(2);
  const double a[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const double b[4][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  memcpy(quads[0].corners, a, sizeof a);
  memcpy(quads[1].corners, b, sizeof b);
  quads[0].name = "one";
  quads[1].name = "two";
  quads[1].material = 0;
  quads[1].comment = "popup=hello\r\nnofiltering";
  ok &= writeModel(corpus / "fuzz_ob_flt", "quads.flt", FltQuadModel("fuzz", "", {{"seedmat", 0.6f}}, {}, quads));

  FltWriter w;
  w.Header(1500);
  w.ColourPalette({0xFF0000, 0x00FF00});
  std::vector<FltVertex> vs(5);
  vs[1].x = vs[2].x = 1;
  vs[2].y = vs[3].y = 1;
  vs[4].opcode = 68;
  vs[4].z = 2;
  auto at = w.VertexPalette(vs);
  w.Group("fuzz");
  w.Push();
  w.Lod("lod1", 100, 0);
  w.Push();
  const double origin[3] = {0, 0, 0}, xPoint[3] = {1, 0, 0}, xyPoint[3] = {0, 1, 0};
  double axes[9][4] = {};
  axes[5][0] = -30;
  axes[5][1] = 30;
  w.Dof("turret", origin, xPoint, xyPoint, axes);
  w.Comment("turret\n-30,0,30");
  w.Push();
  w.Object("barrel", 0, 2);
  FltFace f;
  f.drawType = 1;
  f.colourName = 1;
  f.transparency = 1000;
  w.Polygon(f, {at[0], at[1], at[2], at[3]});
  w.PushSubface();
  FltFace line;
  line.drawType = 3;
  w.Polygon(line, {at[0], at[4]});
  w.PopSubface();
  w.Pop();
  w.Pop();
  w.Pop();
  ok &= writeModel(corpus / "fuzz_ob_flt", "lod_dof.flt", w);

  MdlNode mesh = MdlTriangle("tri", "lod1\r\ncollideobject", "seedmat");
  MdlNode root;
  root.name = "fuzz";
  root.flags = 0x80000000u;
  root.children = {mesh, mesh};
  MdlWriter m;
  m.File({"seedmat"}, root);
  ok &= write(corpus / "fuzz_ob_mdl", "group.mdl", std::string(m.bytes.begin(), m.bytes.end()));
  return ok;
}

int main(int argc, char** argv)
{
  if (argc > 2 && std::string(argv[1]) == "--seeds") return seeds(argv[2]) ? 0 : 1;
  std::filesystem::path root = argc > 1 ? argv[1] : "data/demo/Data";
  bool ok = true;

  // The flag table: one quad per country, side by side.
  std::vector<FltQuad> flags;
  std::vector<std::string> textures;
  const uint8_t colours[10][3] = {{200, 30, 30}, {30, 30, 200}, {30, 160, 30}, {220, 200, 40}, {240, 240, 240},
                                  {20, 20, 20},  {200, 100, 20}, {120, 40, 160}, {40, 180, 180}, {140, 90, 50}};
  for (int i = 0; i < 10; i++) {
    std::string name = "flag" + std::to_string(i);
    textures.push_back(name + ".bmp");
    ok &= write(root, "models/" + name + ".bmp", qx3test::bmp24Solid(16, 16, colours[i][0], colours[i][1], colours[i][2]));
    FltQuad q;
    q.name = name;
    double x = i * 2.0;
    double corners[4][3] = {{x, 0, 0}, {x + 1.5, 0, 0}, {x + 1.5, 0, -1}, {x, 0, -1}};
    memcpy(q.corners, corners, sizeof corners);
    q.texture = int16_t(i);
    flags.push_back(q);
  }
  ok &= writeModel(root, "models/flagtable1.flt", FltQuadModel("flagtab", "flagtable1", {}, textures, flags));

  // A small box of debris, each face wound counter-clockwise seen from outside (as the buildings').
  std::vector<FltQuad> box;
  const double s = 0.5;
  const double faces[6][4][3] = {
      {{-s, -s, -s}, {-s, s, -s}, {s, s, -s}, {s, -s, -s}}, {{-s, -s, s}, {s, -s, s}, {s, s, s}, {-s, s, s}},
      {{-s, -s, -s}, {s, -s, -s}, {s, -s, s}, {-s, -s, s}}, {{-s, s, -s}, {-s, s, s}, {s, s, s}, {s, s, -s}},
      {{-s, -s, -s}, {-s, -s, s}, {-s, s, s}, {-s, s, -s}}, {{s, -s, -s}, {s, s, -s}, {s, s, s}, {s, -s, s}}};
  for (int f = 0; f < 6; f++) {
    FltQuad q;
    q.name = "debris";
    memcpy(q.corners, faces[f], sizeof q.corners);
    q.material = 0;
    box.push_back(q);
  }
  ok &= writeModel(root, "models/debris2.flt", FltQuadModel("debris2", "", {{"debris", 0.45f}}, {}, box));

  ok &= writeBuildings(root);
  ok &= writeModel(root, "models/clutter2.flt", clutterBoulder());
  ok &= writeModel(root, "models/grasspatch1.flt", grassPatch());
  ok &= writeModel(root, "terrain/tree_oak1.flt", treePlaceholders("tree_oa", "tree_oak1", {{0, 0}}, "treetype=1,2", true));
  ok &= writeModel(root, "terrain/tree_grove.flt", treePlaceholders("tree_gr", "tree_grove", {{0, 0}}, "treetype=2,2,3"));
  ok &= writeModel(root, "vehicles/shadowpost.flt", shadowPost());
  ok &= writeModel(root, "models/clothflag.flt", clothFlag());
  ok &= writeModel(root, "models/nmblock.flt", normalMappedBlock());
  for (const auto& [name, bytes] : normalMappedBlockTextures()) ok &= write(root, "models/" + name, bytes);
  ok &= writeModel(root, "models/reliefblock.flt", reliefBlock());
  for (const auto& [name, bytes] : reliefBlockTextures()) ok &= write(root, "models/" + name, bytes);
    for (const auto& [path, model] : vehicleModels()) ok &= writeModel(root, path, model);
  ok &= writeModel(root, "models/shell.flt", shellCasing());
  for (const auto& model : roundModels()) ok &= writeModel(root, model.first, model.second);
  for (const auto& [name, bytes] : muzzleFlashTextures()) ok &= write(root, "models/" + name, bytes);
  for (int i = 0; i < 6; i++) ok &= write(root, "flare" + std::to_string(i + 1) + ".bmp", flare(i));
  return ok ? 0 : 1;
}
