// Visible loadouts: what each infantry vehicle type carries and how it looks, read from
// "vehicles/ground/groundman/visloadouts.xml" into a map by loadout id.
#include <libxml/tree.h>

#include <strings.h>

#include "app/core/xmlloader.h"
#include "fp/fpdata.h"

// Keyed by loadout id. fpFPSFindVisLoadout hands out pointers into this map, and they stay valid
// while further entries are added.
std::map<std::string, fpFPSTrooperLoadout> fpFPSVisLoadouts;

// The position in the list is the kind's number, so the order must match the enumeration. Each
// slot needs a name, because findName passes it straight to strcasecmp.
const char* const fpFPSInfantryKindNames[NUM_INFANTRY_TYPES] = {
    "ukarmy", "dearmy", "frarmy", "ukhc", "dehc", "frhc", "ukpara", "depara", "frpara",
    "ukparanopack", "deparanopack", "frparanopack", "ukparaself", "deparaself", "frparaself",
    "ukml", "deml", "frml", "ukltmortar", "deltmortar", "frltmortar"};

// The same rule of order applies here. "none" is a real entry with number 0, distinct from the -1
// of an unknown name.
const char* const fpFPSWeaponNames[NUM_WEAPONS] = {
    "none", "thompson", "mp40", "mas", "alliedsatchel", "kar98k", "enfield", "lebel", "m1935a", "luger",
    "mills36mk1", "frbang", "stigr", "webley", "binocs", "axisknife", "alliedknife", "bren", "mg34", "fm29",
    "hgr39", "m18", "frsmoke", "ammo", "mas36", "rgg30", "rgvb", "rgmills", "boysmk1", "pzb39",
    "bridgerepair", "map", "enfieldmk4", "lebelmle", "kar98ks", "axissatchel", "ukltmortar", "frltmortar",
    "deltmortar"};

namespace {

// Compares whole names without regard to case and returns the index of the first match, or -1 for
// a null or unknown name.
template <size_t N>
int findName(const char* const (&names)[N], const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < N; ++i)
    if (strcasecmp(name, names[i]) == 0) return int(i);
  return -1;
}

// "true" in any case is true; anything else, or no attribute, is false.
bool boolAttribute(xmlNodePtr node, const char* name) {
  // xmlGetProp returns a copy that the caller owns, so it is freed once compared.
  xmlChar* text = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  const bool value = text && strcasecmp(reinterpret_cast<const char*>(text), "true") == 0;
  xmlFree(text);
  return value;
}

// A missing attribute gives an empty string. The text is copied before libxml's buffer is freed.
std::string textAttribute(xmlNodePtr node, const char* name) {
  xmlChar* text = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string value = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return value;
}

// What a handler receives: the map for loadouts, and the loadout being read inside one (null
// outside any loadout, so a stray weapon element is ignored).
struct Context {
  std::map<std::string, fpFPSTrooperLoadout>* map;
  fpFPSTrooperLoadout* loadout;
};

}  // namespace

// Reads the file through two handlers that share a Context. A visloadout element builds a local
// loadout and runs its children with a context pointing at it, so that the weapon elements inside
// land in that loadout.
class fpFPSVisLoadoutsLoader : public XMLLoader2<fpFPSVisLoadoutsLoader> {
 public:
  explicit fpFPSVisLoadoutsLoader(const char* fileName)
      : XMLLoader2<fpFPSVisLoadoutsLoader>(fileName, nullptr, nullptr, XMLLOADER_DEFAULT_OPTIONS) {
    AddHandler("visloadout", this, &fpFPSVisLoadoutsLoader::OnVisLoadout);
    AddHandler("weapon", this, &fpFPSVisLoadoutsLoader::OnWeapon);
  }

  bool OnVisLoadout(xmlNodePtr node, bool entering, void* userData) {
    if (!entering) return false;
    Context* outer = static_cast<Context*>(userData);
    fpFPSTrooperLoadout loadout;
    loadout.id = textAttribute(node, "id");
    loadout.arms = fpFPSFindInfantryKind(textAttribute(node, "arms").c_str());
    float atp = 1.0f;
    // Without a readable "atp" the loadout keeps its own default.
    if (xmlReadValue(node, XMLVALUE_FLOAT, &atp, "atp")) loadout.atp = atp;
    loadout.para = boolAttribute(node, "para");
    Context inner{outer->map, &loadout};
    // The loadout is stored only when its children were processed successfully; a later one with
    // the same id replaces the earlier.
    if (ProcessChildren(node, &inner)) (*outer->map)[loadout.id] = loadout;
    return false;
  }

  bool OnWeapon(xmlNodePtr node, bool entering, void* userData) {
    if (!entering) return false;
    Context* context = static_cast<Context*>(userData);
    if (context->loadout == nullptr) return false;
    fpFPSLoadoutWeapon entry;
    xmlChar* text = xmlNodeGetContent(node);
    // An unknown name is kept as an entry with weapon -1, so readers of the list must expect it.
    // Spaces or line breaks around the name also prevent a match.
    entry.weapon = text ? fpFPSFindWeapon(reinterpret_cast<const char*>(text)) : -1;
    xmlFree(text);
    entry.lastresort = boolAttribute(node, "lastresort");
    entry.aux = boolAttribute(node, "aux");
    context->loadout->weapons.push_back(entry);
    return false;
  }
};

int fpFPSFindInfantryKind(const char* name) { return findName(fpFPSInfantryKindNames, name); }
int fpFPSFindWeapon(const char* name) { return findName(fpFPSWeaponNames, name); }

// Starts with no current loadout. The map is not emptied first, so loading again replaces equal
// ids and keeps the others.
bool fpFPSLoadVisLoadouts() {
  fpFPSVisLoadoutsLoader loader("vehicles/ground/groundman/visloadouts.xml");
  Context context{&fpFPSVisLoadouts, nullptr};
  return loader.Load(&context);
}

// Unlike the name searches above, this one is case-sensitive. The result points into the map and
// is null for a null or unknown id.
const fpFPSTrooperLoadout* fpFPSFindVisLoadout(const char* id) {
  if (id == nullptr) return nullptr;
  auto it = fpFPSVisLoadouts.find(id);
  return it == fpFPSVisLoadouts.end() ? nullptr : &it->second;
}
