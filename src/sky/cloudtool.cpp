// The cloud tuning panel's logic: layer-by-layer edits of cloud set 0, its seed, and its log.
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sky/sky.h"
#include "sky/skylog.h"
#include "sky/skylocal.h"

using namespace skylocal;

namespace {

// Edits, reloads and saves the per-layer values of cloud set 0, which the terrain owns and every
// call fetches anew, so nothing is cached here. The only state kept is the layer that single-field
// edits and reads apply to; loading and saving a log cover all three layers whichever one is
// active.
int g_layer = 0;

// Yields the first of a field's three layer values. The order must match cloudtoolKinds, and kind
// is not checked here, so callers keep it within 0 to 6.
int* fieldOf(tagTERRAINCLOUD& set, int kind) {
  int* fields[7] = {set.grid_size, set.min_alt, set.max_alt, set.min_size, set.max_size, set.haze_start, set.num_clouds};
  return fields[kind];
}

// The log's element order: grid_size, min_size, max_size, min_alt, max_alt, haze_start, num_clouds.
const int kLogOrder[7] = {0, 3, 4, 1, 2, 5, 6};
// Runs parallel to kLogOrder: entry 1, "min_size", pairs with kind 3, which fieldOf resolves to
// set.min_size.
const char* const kLogNames[7] = {"grid_size", "min_size", "max_size", "min_alt", "max_alt", "haze_start", "num_clouds"};

// Text that is not a number reads as 0, and the result is held to 0..max: "50" with a max of 35
// gives 35.
int intOf(xmlNodePtr n, int max) {
  xmlChar* t = xmlNodeGetContent(n);
  long v = t ? atol(reinterpret_cast<const char*>(t)) : 0;
  if (t) xmlFree(t);
  return int(std::min<long>(max, std::max<long>(0, v)));
}

}  // namespace

const CloudToolKind cloudtoolKinds[7] = {{"GRID SIZE", 40000}, {"MIN ALT", 10000},   {"MAX ALT", 10000},
                                         {"MIN SIZE", 10000},  {"MAX SIZE", 10000}, {"HAZE_START", 400},
                                         {"NUM CLOUDS", 35}};

// An out-of-range layer leaves the old one in place, so g_layer can index the three-entry arrays
// unchecked.
void cloudsSetActiveLayer(int layer) {
  if (layer >= 0 && layer <= 2) g_layer = layer;
}

int cloudsGetActiveLayer() { return g_layer; }

bool cloudtoolSetField(int kind, int value) {
  tagTERRAINCLOUD* set = trnGetCloudSet(0);
  if (set == nullptr || kind < 0 || kind > 6) return false;
  fieldOf(*set, kind)[g_layer] = std::min(cloudtoolKinds[kind].max, std::max(0, value));
  return true;
}

// A 0 can be a stored value or mean that the set or kind is missing.
int cloudtoolGetField(int kind) {
  tagTERRAINCLOUD* set = trnGetCloudSet(0);
  return (set && kind >= 0 && kind <= 6) ? fieldOf(*set, kind)[g_layer] : 0;
}

// Seeds run from 1 to 10000, which leaves 0 to signal a missing set.
int cloudtoolNewSeed() {
  tagTERRAINCLOUD* set = trnGetCloudSet(0);
  if (set == nullptr) return 0;
  set->seed = rand() % 10000 + 1;
  return set->seed;
}

// Writes straight into the live set; elements absent from the log keep their current values.
bool cloudtoolReadLog(const char* path) {
  tagTERRAINCLOUD* set = trnGetCloudSet(0);
  if (set == nullptr) return false;
  _xmlDoc* doc = skyLogParse(path);
  if (doc == nullptr) return false;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  const bool ok = root && named(root, "TerrainCloud");
  if (ok) {
    static const char* const layers[3] = {"layer1", "layer2", "layer3"};
    for (xmlNodePtr c = root->children; c; c = c->next) {
      for (int i = 0; i < 7; ++i) {
        if (!named(c, kLogNames[i])) continue;
        const int kind = kLogOrder[i];
        for (xmlNodePtr l = c->children; l; l = l->next)
          for (int k = 0; k < 3; ++k)
            if (named(l, layers[k])) fieldOf(*set, kind)[k] = intOf(l, cloudtoolKinds[kind].max);
      }
      // The limit is the largest int, so in practice only negative seeds are altered.
      if (named(c, "seed")) set->seed = intOf(c, 0x7FFFFFFF);
    }
  }
  skyLogFree(doc);
  return ok;
}

std::string cloudtoolSave(const char* folder) {
  tagTERRAINCLOUD* set = trnGetCloudSet(0);
  if (set == nullptr) return "";
  const std::string name = skyLogName(folder, "cloudlog", ".xml", 63, false);
  if (name.empty()) return "";
  std::string text = skyLogHeader() + "<TerrainCloud>\n    <texture>stratus1.dds</texture>\n";
  char line[200];
  for (int i = 0; i < 7; ++i) {
    const int* v = fieldOf(*set, kLogOrder[i]);
    if (i == 6)
      text += "    <num_clouds> <!-- 35 is maximum. If higher, change trncloud -->\n";
    else
      text += std::string("    <") + kLogNames[i] + ">\n";
    // Three lines with 11-character numbers take 111 characters, well within the buffer.
    snprintf(line, sizeof line, "        <layer1>%d</layer1>\n        <layer2>%d</layer2>\n        <layer3>%d</layer3>\n",
             v[0], v[1], v[2]);
    text += line;
    text += std::string("    </") + kLogNames[i] + ">\n";
  }
  snprintf(line, sizeof line, "    <seed>%d</seed>\n", set->seed);
  text += line;
  text += "</TerrainCloud>\n";
  return skyLogWrite(name, text) ? name : std::string();
}
