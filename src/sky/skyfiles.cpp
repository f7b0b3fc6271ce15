// The weather palette files: sky sets ("terrain/xml/light.xml"), cloud sets ("terrain/xml/cloud.xml")
// and fog sets with their options ("terrain/xml/fog.xml"). Read through the file interface (so the
// archives are searched), checked and clamped: a bad file never stops the game, it only leaves its
// list as it was.
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/core/xmlloader.h"
#include "sky/sky.h"
#include "sky/skylocal.h"

using namespace skylocal;

namespace {

// Bounds on what a file may add, so a hostile file cannot make the game allocate without end.
const size_t kMaxSets = 256;
const size_t kMaxOptions = 64;
const size_t kMaxFogEntries = 1440;  // one per minute of the day
const int kMaxCloudValue = 1000000;
const size_t kMaxTextureName = 255;

std::vector<std::unique_ptr<tagTERRAINSKY>> g_sky;
std::vector<std::unique_ptr<tagTERRAINFOG>> g_fog;
std::vector<std::unique_ptr<tagTERRAINCLOUD>> g_cloud;

// The element's text content (libxml2-owned copy freed here).
std::string text(xmlNodePtr node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string out = content ? reinterpret_cast<const char*>(content) : "";
  if (content) xmlFree(content);
  return out;
}

float clampf(float v, float lo, float hi) {
  if (!std::isfinite(v)) return lo;
  return std::min(hi, std::max(lo, v));
}

float readFloat(xmlNodePtr node, float lo, float hi) { return clampf(float(atof(text(node).c_str())), lo, hi); }

int readInt(xmlNodePtr node, int lo, int hi) {
  long v = strtol(text(node).c_str(), nullptr, 10);
  return int(std::min<long>(hi, std::max<long>(lo, v)));
}

// Parses a whole file; the caller owns the document. Null (with the parser's log line) when the
// file is missing or broken; the file interface stays libxml2's input afterwards.
xmlDocPtr open(const char* name) { return xmlloader_detail::parse(name, XMLLOADER_DEFAULT_OPTIONS); }

void close(xmlDocPtr doc) { xmlloader_detail::release(&doc); }

xmlNodePtr rootNamed(xmlDocPtr doc, const char* file, const char* rootName) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (root == nullptr || !named(root, rootName)) {
    printf("[Sky] %s: root element is not \"%s\"; nothing read\n", file, rootName);
    return nullptr;
  }
  return root;
}

}  // namespace

float* trnSkySetColour(tagTERRAINSKY& set, int k) {
  float* table[11] = {set.sky_color, set.sky_color_night, set.sky_clear_ambient, set.sky_night_ambient,
                      set.sun_noon,  set.sun_itself_noon, set.sun_night,         set.sunset,
                      set.horizon,   set.moon,            set.moon_day};
  return table[k];
}

namespace {

const char* const kColourNames[11] = {"sky_color", "sky_color_night", "sky_clear_ambient", "sky_night_ambient",
                                      "sun_noon",  "sun_itself_noon", "sun_night",         "sunset",
                                      "horizon",   "moon",            "moon_day"};
// Light intensities are 0..1, colour levels 0..255.
const float kColourMax[11] = {255, 255, 255, 255, 1, 1, 1, 1, 255, 255, 255};

}  // namespace

const char* trnSkyColourName(int k) { return (k >= 0 && k < 11) ? kColourNames[k] : ""; }

namespace {

void readColour(xmlNodePtr node, float* rgb, float max) {
  static const char* const channels[3] = {"red", "green", "blue"};
  for (xmlNodePtr c = node->children; c; c = c->next)
    for (int i = 0; i < 3; ++i)
      if (named(c, channels[i])) rgb[i] = readFloat(c, 0.0f, max);
}

void readLayers(xmlNodePtr node, int* layers) {
  static const char* const names[3] = {"layer1", "layer2", "layer3"};
  for (xmlNodePtr c = node->children; c; c = c->next)
    for (int i = 0; i < 3; ++i)
      if (named(c, names[i])) layers[i] = readInt(c, 0, kMaxCloudValue);
}

// Reads the set elements below a file's root: for each child named element (up to kMaxSets in the
// list) makes a record, fills it with fill(node, record), appends it and numbers it with the new
// list size.
template <class Record, class Fill>
void readSets(xmlNodePtr root, const char* name, const char* element, std::vector<std::unique_ptr<Record>>& list,
              Fill fill) {
  for (xmlNodePtr s = root->children; s; s = s->next) {
    if (!named(s, element)) continue;
    if (list.size() >= kMaxSets) {
      printf("[Sky] %s: more than %zu %s elements; the rest are ignored\n", name, kMaxSets, element);
      break;
    }
    auto set = std::make_unique<Record>();
    fill(s, *set);
    list.push_back(std::move(set));
    list.back()->number = int(list.size());
  }
}

}  // namespace

tagTERRAINFOG::~tagTERRAINFOG() {
  for (tagFOGOPTION* o : options) delete o;
}

int trnFogClockToSeconds(int hhmm) {
  if (hhmm <= 0) return 0;
  long seconds = long(hhmm / 100) * 3600 + long(hhmm % 100) * 60;
  return int(std::min<long>(86399, seconds));
}

namespace {

void readSkySets(xmlNodePtr root, const char* name) {
  readSets(root, name, "TerrainSky", g_sky, [](xmlNodePtr s, tagTERRAINSKY& set) {
    for (xmlNodePtr c = s->children; c; c = c->next)
      for (int k = 0; k < 11; ++k)
        if (named(c, kColourNames[k])) readColour(c, trnSkySetColour(set, k), kColourMax[k]);
  });
}

void readCloudSets(xmlNodePtr root, const char* name) {
  readSets(root, name, "TerrainCloud", g_cloud, [](xmlNodePtr s, tagTERRAINCLOUD& set) {
    struct {
      const char* name;
      int* layers;
    } fields[] = {{"grid_size", set.grid_size}, {"min_size", set.min_size}, {"max_size", set.max_size},
                  {"min_alt", set.min_alt},     {"max_alt", set.max_alt},   {"haze_start", set.haze_start},
                  {"num_clouds", set.num_clouds}};
    for (xmlNodePtr c = s->children; c; c = c->next) {
      for (auto& f : fields)
        if (named(c, f.name)) readLayers(c, f.layers);
      // Any int is a seed: a negative one lays the clouds out as its own.
      if (named(c, "seed")) set.seed = readInt(c, INT_MIN, INT_MAX);
      if (named(c, "texture")) set.texture = xmlTrimText(text(c).substr(0, kMaxTextureName).c_str());
    }
  });
}

void readFogSets(xmlNodePtr root, const char* name) {
  readSets(root, name, "TerrainFog", g_fog, [name](xmlNodePtr s, tagTERRAINFOG& set) {
    for (xmlNodePtr o = s->children; o; o = o->next) {
      if (!named(o, "Option")) continue;
      if (set.options.size() >= kMaxOptions) {
        printf("[Sky] %s: more than %zu options in a fog set; the rest are ignored\n", name, kMaxOptions);
        break;
      }
      auto option = std::make_unique<tagFOGOPTION>();
      for (xmlNodePtr f = o->children; f; f = f->next) {
        if (!named(f, "fog") || option->time.size() >= kMaxFogEntries) continue;
        int clock = 0;
        float start = 0, end = 0;
        if (sscanf(text(f).c_str(), "%d %f %f", &clock, &start, &end) != 3) {
          printf("[Sky] %s: fog entry \"%s\" is not \"time start end\"; skipped\n", name,
                 xmlTrimText(text(f).c_str()));
          continue;
        }
        option->time.push_back(trnFogClockToSeconds(clock));
        option->start.push_back(clampf(start, 0.0f, 1.0f));
        option->end.push_back(clampf(end, 0.0f, 1.0f));
      }
      set.options.push_back(option.release());
      set.options.back()->number = int(set.options.size());
    }
  });
}

// The three files: the root element each has and the reader of its sets.
struct FileKind {
  const char* root;
  void (*read)(xmlNodePtr root, const char* name);
};
const FileKind kSkyFile{"lightdata", readSkySets};
const FileKind kCloudFile{"clouddata", readCloudSets};
const FileKind kFogFile{"fogdata", readFogSets};

// Parses a file and reads its sets: as `kind` when given (a file with another root is not read),
// else as the kind its root names. False when the file cannot be read or parsed.
bool readFile(const char* name, const FileKind* kind) {
  xmlDocPtr doc = open(name);
  if (doc == nullptr) return false;
  if (kind != nullptr) {
    if (xmlNodePtr root = rootNamed(doc, name, kind->root)) kind->read(root, name);
  } else {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    const FileKind* found = nullptr;
    for (const FileKind* k : {&kSkyFile, &kCloudFile, &kFogFile})
      if (root != nullptr && named(root, k->root)) found = k;
    if (found != nullptr) found->read(root, name);
    else printf("[Sky] %s: root element is none of \"lightdata\", \"clouddata\", \"fogdata\"; nothing read\n", name);
  }
  close(doc);
  return true;
}

}  // namespace

bool trnReadLightFile(const char* name) { return readFile(name, &kSkyFile); }
bool trnReadCloudFile(const char* name) { return readFile(name, &kCloudFile); }
bool trnReadFogFile(const char* name) { return readFile(name, &kFogFile); }
bool trnReadWeatherFile(const char* name) { return readFile(name, nullptr); }

int trnLoadLightFiles() {
  int read = 0;
  read += trnReadLightFile("terrain/xml/light.xml");
  read += trnReadCloudFile("terrain/xml/cloud.xml");
  read += trnReadFogFile("terrain/xml/fog.xml");
  if (g_sky.empty()) printf("[Sky] no sky sets: the sky uses a colour table of zeros\n");
  return read;
}

void trnFreeLightFiles() {
  g_cloud.clear();
  g_sky.clear();
  g_fog.clear();
}

tagTERRAINSKY* trnGetSkySet(int i) {
  if (g_sky.empty()) return nullptr;
  if (i < 0 || size_t(i) >= g_sky.size()) i = 0;
  return g_sky[size_t(i)].get();
}

tagTERRAINCLOUD* trnGetCloudSet(int i) {
  if (g_cloud.empty()) return nullptr;
  if (i < 0 || size_t(i) >= g_cloud.size()) i = 0;
  return g_cloud[size_t(i)].get();
}

tagFOGOPTION* trnGetFogOptionRecord(int i, int j) {
  if (g_fog.empty()) return nullptr;
  if (i < 0 || size_t(i) >= g_fog.size()) {
    i = 0;
    j = 0;
  }
  tagTERRAINFOG* set = g_fog[size_t(i)].get();
  if (set->options.empty()) return nullptr;
  if (j < 0 || size_t(j) >= set->options.size()) j = 0;
  return set->options[size_t(j)];
}

int trnGetSkySetCount() { return int(g_sky.size()); }
int trnGetFogSetCount() { return int(g_fog.size()); }
int trnGetCloudSetCount() { return int(g_cloud.size()); }

void trnLightUpdateHook() {}
