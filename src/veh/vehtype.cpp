// The vehicle type database: the array of types in file order, its loading from the expanded
// "vehicles.xml" and the look-ups by index, identity and name.
#include "veh/vehtype.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/file.h"
#include "app/core/filereadall.h"
#include "veh/vehtypedb.h"

namespace {

// A data file's content as one load read it.
struct FileText {
  int limit = 0;  // the byte limit it was read with
  int got = -1;   // fileReadAll's answer
  std::string bytes;
};
// The files read by the load in progress, by name (null between loads).
std::unordered_map<std::string, FileText>* loadTexts = nullptr;

// The category words, filled at the start of every load.
std::vector<std::pair<std::string, int>> categoryWords;

int category(const char* word) {
  for (const auto& [name, value] : categoryWords)
    if (name == word) return value;
  return VEH_TYPE_NONE;
}

// 1 unless the text is exactly "false", "no" or "0".
int yes(const char* text) {
  return std::strcmp(text, "false") && std::strcmp(text, "no") && std::strcmp(text, "0") ? 1 : 0;
}

// The slot of an include by the ending of its name (".xml" dropped first), or null.
char* includeSlot(vehType* type, std::string& name) {
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".xml") == 0) name.resize(name.size() - 4);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return nullptr;
  const std::string ending = name.substr(dot);
  if (ending == ".veh") return type->VehFile;
  if (ending == ".control") return type->ControlFile;
  if (ending == ".hit") return type->HitFile;
  if (ending == ".state") return type->StateFile;
  if (ending == ".turret") return type->TurretFile;
  if (ending == ".loadout") return type->LoadoutFile;
  if (ending == ".xsound") return type->XSoundFile;
  return nullptr;
}

void readMasses(xmlNode* masses, vehType* type) {
  int n = 0;
  for (xmlNode* m = masses->children; m && n < VEH_MAX_MASSES; m = m->next) {
    if (!vehIsElement(m, "mass")) continue;
    VEHICLE_MASS& out = type->Masses[n++];
    auto number = [&](const char* name, double* to) {
      if (const char* v = vehAttr(m, name)) *to = std::atof(v);
    };
    if (const char* v = vehAttr(m, "name")) vehCopyText(out.Name, sizeof out.Name, v);
    number("mass", &out.Mass);
    number("volume", &out.Volume);
    number("modelcmx", &out.ModelCm[0]);
    number("modelcmy", &out.ModelCm[1]);
    number("modelcmz", &out.ModelCm[2]);
    number("unitinertiaxx", &out.UnitInertia[0][0]);
    number("unitinertiayy", &out.UnitInertia[1][1]);
    number("unitinertiazz", &out.UnitInertia[2][2]);
    // Each off-diagonal attribute sets both symmetric entries; the later one of a pair wins.
    static const struct {
      const char* name;
      int row, col;
    } kOff[] = {{"unitinertiaxy", 0, 1}, {"unitinertiaxz", 0, 2}, {"unitinertiayz", 1, 2},
                {"unitinertiayx", 1, 0}, {"unitinertiazx", 2, 0}, {"unitinertiazy", 2, 1}};
    for (const auto& o : kOff) {
      if (const char* v = vehAttr(m, o.name)) out.UnitInertia[o.row][o.col] = out.UnitInertia[o.col][o.row] = std::atof(v);
    }
  }
}

}  // namespace

const char* vehAttr(xmlNode* node, const char* name) {
  xmlAttr* a = xmlHasProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!a) return nullptr;
  return a->children && a->children->content ? reinterpret_cast<const char*>(a->children->content) : "";
}

bool vehIsElement(xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && node->name &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const std::string* vehDataFileText(const std::string& name, int limit, std::string* own) {
  own->clear();
  // The file is read by its plain path: an archive knows its members by that name alone.
  std::string path;
  if (!vehStaysInFolder(name.c_str(), &path)) return nullptr;
  // During a load the files read are kept: the types of one folder share their state, hit,
  // turret and sound files, read from disk once.
  FileText* kept = nullptr;
  if (loadTexts) {
    auto [it, added] = loadTexts->try_emplace(path);
    if (added) {
      it->second.limit = limit;
      it->second.got = fileReadAll(path.c_str(), limit, &it->second.bytes);
    }
    if (it->second.limit == limit) kept = &it->second;
  }
  const int got = kept ? kept->got : fileReadAll(path.c_str(), limit, own);
  if (got == -2) printf("[vehLoadTypes] %s is larger than %d bytes; not read\n", path.c_str(), limit);
  if (got < 0) {
    own->clear();
    return nullptr;
  }
  return kept ? &kept->bytes : own;
}

bool vehReadDataFile(const std::string& name, int limit, std::string* out) {
  const std::string* text = vehDataFileText(name, limit, out);
  if (text && text != out) *out = *text;
  return text != nullptr;
}

std::vector<vehType>& vehTypes() {
  static std::vector<vehType> types;
  return types;
}

bool vehStaysInFolder(const char* name, std::string* path) {
  std::string slashed = name ? name : "";
  for (char& c : slashed)
    if (c == '\\') c = '/';
  // The name's first component is the folder it must stay in; "." and empty components go, and a
  // ".." takes back the component before it, but never the folder itself.
  std::vector<std::string> parts;
  bool escapes = slashed.empty() || slashed[0] == '/' || slashed.find(':') != std::string::npos;
  for (size_t at = 0; !escapes && at <= slashed.size();) {
    size_t end = slashed.find('/', at);
    if (end == std::string::npos) end = slashed.size();
    const std::string part = slashed.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part != "..")
      parts.push_back(part);
    else if (parts.size() > 1)
      parts.pop_back();
    else
      escapes = true;
  }
  if (escapes) {
    printf("[vehLoadTypes] %s leaves the vehicle folder; not read\n", slashed.c_str());
    return false;
  }
  if (path) {
    path->clear();
    for (const std::string& part : parts) *path += (path->empty() ? "" : "/") + part;
  }
  return true;
}

void vehCopyText(char* to, size_t size, const char* from) {
  if (size == 0) return;
  std::snprintf(to, size, "%s", from ? from : "");
}

void vehReadTypeElement(xmlNode* element, vehType* type) {
  if (const char* v = vehAttr(element, "id")) vehCopyText(type->Id, sizeof type->Id, v);
  if (const char* v = vehAttr(element, "shape")) vehCopyText(type->Shape, sizeof type->Shape, v);
  if (const char* v = vehAttr(element, "icon")) vehCopyText(type->Icon, sizeof type->Icon, v);
  if (const char* v = vehAttr(element, "description")) vehCopyText(type->Description, sizeof type->Description, v);
  if (const char* v = vehAttr(element, "type")) type->Type = category(v);
  if (const char* v = vehAttr(element, "onlineonly")) type->OnlineOnly = yes(v);
  if (const char* v = vehAttr(element, "hidden")) type->Hidden = yes(v);
  if (const char* v = vehAttr(element, "file")) {
    std::string file = v;
    for (char& c : file)
      if (c == '\\') c = '/';
    const size_t slash = file.rfind('/');
    // A file directly in the vehicle folder has no folder part: the folder is empty.
    vehCopyText(type->Directory, sizeof type->Directory, slash == std::string::npos ? "" : file.substr(0, slash).c_str());
  }
  for (xmlNode* c = element->children; c; c = c->next) {
    if (vehIsElement(c, "include")) {
      const char* file = vehAttr(c, "file");
      if (!file) continue;
      std::string name = file;
      char* slot = includeSlot(type, name);
      if (slot && !slot[0]) vehCopyText(slot, 64, name.c_str());
    } else if (vehIsElement(c, "masses")) {
      readMasses(c, type);
    }
  }
}

int vehLoadTypes() {
  std::vector<vehType>& types = vehTypes();
  types.clear();
  std::unordered_map<std::string, FileText> texts;
  loadTexts = &texts;
  struct Forget {
    ~Forget() { loadTexts = nullptr; }
  } forget;
  categoryWords = {{"float", 1}, {"person", 2}, {"air", 3}, {"ground", 4}, {"sea", 5}};
  xmlDoc* doc = vehExpandTypes("vehicles.xml");
  if (!doc) {
    printf("[vehLoadTypes] vehicles/vehicles.xml cannot be read: no vehicle types\n");
    return -1;
  }
  // Only "vehicle" children of the root count; the records are appended in document order.
  xmlNode* root = xmlDocGetRootElement(doc);
  // The records are large: room for all of them first, so none is moved as the table grows.
  size_t count = 0;
  for (xmlNode* c = root ? root->children : nullptr; c; c = c->next)
    if (vehIsElement(c, "vehicle")) ++count;
  types.reserve(count);
  for (xmlNode* c = root ? root->children : nullptr; c; c = c->next) {
    if (!vehIsElement(c, "vehicle")) continue;
    types.emplace_back();
    vehReadTypeElement(c, &types.back());
  }
  xmlFreeDoc(doc);
  for (size_t i = 0; i < types.size(); ++i) {
    vehType& t = types[i];
    t.VehicleTypeNum = int32_t(i);
    t.WeaponSpec = weapSetVehicleTypeIndex(t.Id, int(i));
    vehReadDataFile(std::string("vehicles/") + t.Directory + "/" + t.Id + ".txt", VEH_MAX_INFOTEXT_BYTES, &t.InfoText);
    vehReadTypeFiles(&t);
    t.VehicleIsMultiCrew = 0;
    for (int p = 0; p < VEH_MAX_POSITIONS; ++p)
      if (t.MultiCrew[p] > 1) t.VehicleIsMultiCrew = 1;
  }
  return 0;
}

int vehFreeTypes() { return 0; }

int vehtypeGetCount() { return int(vehTypes().size()); }

WEAPON_SPEC vehtypeGetWeaponSpec(int index) {
  const std::vector<vehType>& types = vehTypes();
  return index >= 0 && size_t(index) < types.size() ? types[size_t(index)].WeaponSpec : WEAPON_SPEC{};
}

vehType* vehTypeGetBySpec(WEAPON_SPEC spec) {
  for (vehType& t : vehTypes())
    if (t.WeaponSpec == spec) return &t;
  return nullptr;
}

int vehTypeRequestWord(const vehType* type) { return type ? type->VehicleTypeNum : -1; }
