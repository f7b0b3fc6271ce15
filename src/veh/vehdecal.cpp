// Vehicle decals: the individual marking chosen from the driver's call sign, the unit marking of
// his brigade (from "vehicles/brigadedecals.xml") and his personal marking, painted onto the
// placeholder objects of a freshly built vehicle model by pointing them at one cell of an atlas.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include "app/core/file.h"
#include "app/core/xmlloader.h"
#include "ob/ob.h"
#include "ogl/dds.h"
#include "ogl/pi.h"
#include "veh/vehanim.h"
#include "veh/vehdecal.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "veh/vehmodeldata.h"

namespace {

struct Atlas {
  int country;
  bool air;
  const char* file;
  int cells;
  int texture;
};
Atlas gAtlases[] = {
    {4, false, "vehicles/decals/de_armor_individual.dds", 64, -1},
    {3, false, "vehicles/decals/fr_armor_individual.dds", 60, -1},
    {1, false, "vehicles/decals/uk_armor_individual.dds", 45, -1},
    {4, true, "vehicles/decals/de_plane_individual.dds", 39, -1},
    {3, true, "vehicles/decals/fr_plane_individual.dds", 26, -1},
    {1, true, "vehicles/decals/uk_plane_individual.dds", 26, -1},
};
int gPersonal = -1;
std::vector<int> gPersonalTextures;
std::map<uint32_t, VEH_BRIGADE_DECALS> gBrigades;
int gGround = -1, gAir = -1;
// Numbered personal textures beyond this are not looked for.
constexpr int kMaxPersonalTextures = 256;

int loadTexture(const std::string& path) { return ddsLoadTexture2D(path.c_str(), 0, 0); }

bool validTexture(int t) { return t >= 0; }

// The file names of textures stay inside the decal folder.
bool safeName(const char* name) {
  if (!name || !name[0] || std::strstr(name, "..") || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':'))
    return false;
  return true;
}

class BrigadeDecalLoader : public XMLLoader2<BrigadeDecalLoader> {
 public:
  explicit BrigadeDecalLoader(const char* fileName) : XMLLoader2<BrigadeDecalLoader>(fileName, nullptr, nullptr, 5) {
    AddHandler("brigade", this, &BrigadeDecalLoader::DoBrigade);
    AddHandler("decal", this, &BrigadeDecalLoader::DoDecal);
  }
  bool DoBrigade(xmlNodePtr node, bool entering, void* data) {
    auto* map = static_cast<std::map<uint32_t, VEH_BRIGADE_DECALS>*>(data);
    if (!entering || !map) return false;
    VEH_BRIGADE_DECALS brigade;
    brigade.name = xmlGetString(node, "name");
    if (brigade.name.size() > 255) brigade.name.resize(255);
    int id = 0;
    xmlReadValue(node, XMLVALUE_INT, &id, "id");
    brigade.brigadeId = uint32_t(id);
    if (brigade.brigadeId != 0) {
      ProcessChildren(node, &brigade);
      if (!brigade.decals.empty()) (*map)[brigade.brigadeId] = brigade;
    }
    return false;
  }
  bool DoDecal(xmlNodePtr node, bool entering, void* data) {
    auto* brigade = static_cast<VEH_BRIGADE_DECALS*>(data);
    if (!entering || !brigade) return true;
    VEH_DECAL_SPEC d{-1, -1, -1, -1};
    const std::string category = xmlGetString(node, "category");
    const std::string texture = xmlGetString(node, "texture");
    xmlReadValue(node, XMLVALUE_INT, &d.row, "row");
    xmlReadValue(node, XMLVALUE_INT, &d.col, "col");
    d.category = vehdecalCategoryOf(category.c_str());
    // Cells lie in the 8 x 8 grid.
    if (d.row < 0 || d.row > 7 || d.col < 0 || d.col > 7 || d.category < 1 || d.category > 5) return true;
    if (!safeName(texture.c_str())) return true;
    d.texture = vehdecalLoadAtlas(("vehicles/decals/" + texture).c_str());
    if (validTexture(d.texture)) brigade->decals.push_back(d);
    return true;
  }
};

// Maps cell (column, row) of an atlas with `grid` cells a side onto an object (and, for the 8 x 8
// grid, its levels of detail).
void mapCell(OBJECT* o, int texture, int column, int row, int grid, bool chain) {
  const float scale = 1.0f / float(grid);
  for (; o; o = chain ? o->lodNext : nullptr) {
    if (o->texture >= 0) piReleaseTexture(o->texture);
    o->texture = texture;
    piAddRefTexture(texture);
    OBSTREAM uv = obGetEditableTexCoords(o);
    for (int i = 0; uv.ptr && i < o->vertexCount; ++i) {
      float* t = reinterpret_cast<float*>(static_cast<char*>(uv.ptr) + i * uv.stride);
      t[0] = t[0] * scale + float(column) * scale;
      t[1] = t[1] * scale + float(row) * scale;
    }
    if (!chain) break;
  }
}

OBJECT* find(OBJECT* root, const char* name) {
  OBJECT* o = nullptr;
  obFindSubObject(&o, root, name);
  return o;
}

}  // namespace

int vehdecalCategoryOf(const char* word) {
  if (!word) return -1;
  if (!strcasecmp(word, "ground")) return weapSpecFromCategoryName("gv_").wCategory;
  if (!strcasecmp(word, "air")) return weapSpecFromCategoryName("ac_").wCategory;
  if (!strcasecmp(word, "sea")) return weapSpecFromCategoryName("sv_").wCategory;
  if (!strcasecmp(word, "troop")) return weapSpecFromCategoryName("in_").wCategory;
  return -1;
}

int vehdecalLoadAtlas(const char* path) { return loadTexture(path); }

int vehdecalReadBrigades(const char* fileName) {
  gBrigades.clear();
  BrigadeDecalLoader loader(fileName);
  return loader.Load(&gBrigades) ? 0 : 1;
}

const VEH_BRIGADE_DECALS* vehdecalFindBrigade(uint32_t id) {
  auto it = gBrigades.find(id);
  return it == gBrigades.end() ? nullptr : &it->second;
}

int vehdecalInit() {
  for (Atlas& a : gAtlases) a.texture = loadTexture(a.file);
  gPersonal = loadTexture("vehicles/decals/personal.dds");
  gPersonalTextures.clear();
  for (int n = 1; n <= kMaxPersonalTextures; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "vehicles/decals/personal/%d.dds", n);
    // The numbers run until the first one the data lacks: its absence ends the list, so it is
    // asked for quietly rather than loaded (a failed load logs a missing texture).
    if (!fileExists(path)) break;
    const int t = loadTexture(path);
    if (!validTexture(t)) break;
    gPersonalTextures.push_back(t);
  }
  gGround = weapSpecFromCategoryName("GV_").wCategory;
  gAir = weapSpecFromCategoryName("AC_").wCategory;
  if (vehdecalReadBrigades("vehicles/brigadedecals.xml") != 0) {
    // The vehicles run unmarked by unit rather than the game not starting.
    std::printf("[vehdecalInit] vehicles/brigadedecals.xml cannot be read: no unit markings\n");
    return 1;
  }
  std::printf("[decals] %zu brigades with unit markings, %zu personal textures\n", gBrigades.size(),
              gPersonalTextures.size());
  return 0;
}

void vehdecalFree() {
  for (Atlas& a : gAtlases) {
    if (validTexture(a.texture)) piReleaseTexture(a.texture);
    a.texture = -1;
  }
  if (validTexture(gPersonal)) piReleaseTexture(gPersonal);
  gPersonal = -1;
  for (int t : gPersonalTextures) piReleaseTexture(t);
  gPersonalTextures.clear();
}

int vehdecalGetPersonalTexture(int n) {
  if (n <= 0 || n > int(gPersonalTextures.size())) return -1;
  return gPersonalTextures[size_t(n - 1)];
}

int vehdecalIndividualCell(const char* handle, int cells) {
  if (cells <= 0) return 0;
  uint64_t h = 0;
  for (size_t k = 0; handle && handle[k]; ++k) h += uint64_t(uint8_t(handle[k])) * 1301u * uint64_t(k + 1);
  return int(h % uint64_t(cells));
}

int vehdecalApply(vehVehicle* v) {
  if (!v || !v->type || !v->model || !v->model->root || v->type->Type == VEH_TYPE_PERSON) return 0;
  OBJECT* root = v->model->root;
  const WEAPON_SPEC spec = v->type->WeaponSpec;
  // 1. Individual marking from the call sign.
  for (const Atlas& a : gAtlases) {
    if (a.country != spec.wCountry || (a.air ? gAir : gGround) != spec.wCategory) continue;
    if (!validTexture(a.texture) || !find(root, "ind")) break;
    const int cell = vehdecalIndividualCell(v->handle, a.cells);
    for (const char* name : {"ind", "ind_1", "ind_2"})
      if (OBJECT* o = find(root, name)) mapCell(o, a.texture, cell % 8, cell / 8, 8, true);
    break;
  }
  // 2. Unit marking of the brigade.
  if (const VEH_BRIGADE_DECALS* b = vehdecalFindBrigade(v->unitNumber)) {
    for (const VEH_DECAL_SPEC& d : b->decals) {
      if (d.category != spec.wCategory) continue;
      if (validTexture(d.texture))
        for (const char* name : {"unit", "unit_1", "unit_2"})
          if (OBJECT* o = find(root, name)) mapCell(o, d.texture, d.col, d.row, 8, true);
      break;
    }
  }
  // 3. Personal marking: indices 1..16 of the 4 x 4 atlas; none above.
  const int n = v->GetDecal();
  if (n >= 1 && n <= 16 && validTexture(gPersonal) && find(root, "per")) {
    const int col = (n - 1) % 4, row = (n - 1) / 4;
    mapCell(find(root, "per"), gPersonal, col, row, 4, false);
    if (OBJECT* p1 = find(root, "per_1")) {
      mapCell(p1, gPersonal, col, row, 4, false);
      if (OBJECT* p2 = find(root, "per_2")) mapCell(p2, gPersonal, col, row, 4, false);
    }
  }
  return 0;
}
