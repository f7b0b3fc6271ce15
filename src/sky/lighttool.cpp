// The light tuning panel's logic: colour sliders that write sky set 0, the panel's log of the set
// as a fragment of the sky file, and reading such a log back.
#include <libxml/tree.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/file.h"
#include "app/core/xmlloader.h"
#include "sky/sky.h"
#include "sky/skylog.h"

namespace {

}  // namespace

// Row order matters: row k is found as index / 3, and the same k picks the colour in the sky set.
// The last number in each row is 3 * k, the group's first slider index.
const LightToolGroup lighttoolGroups[11] = {
    {"SKY COLOR", 64, 64, 255, 0},          {"SKY COLOR NIGHT", 206, 64, 255, 3},
    {"SKY CLEAR AMBIENT", 348, 64, 255, 6}, {"SKY NIGHT AMBIENT", 490, 64, 255, 9},
    {"SUN NOON COLOR", 64, 196, 1, 12},     {"SUN ITSELF COLOR", 206, 196, 1, 15},
    {"SUN NIGHT COLOR", 348, 196, 1, 18},   {"SUNSET COLOR", 490, 196, 1, 21},
    {"HORIZON COLOR", 64, 328, 255, 24},    {"MOON COLOR", 206, 328, 255, 27},
    {"MOON DAY COLOR", 348, 328, 255, 30}};

// Slider indices run from 0 to 32, three channels for each of the 11 groups. A non-finite value is
// refused before anything is written, so the set keeps its old colour.
bool lighttoolSetColour(int index, float sliderValue) {
  tagTERRAINSKY* set = trnGetSkySet(0);
  if (set == nullptr || index < 0 || index > 32 || !std::isfinite(sliderValue)) return false;
  // The slider is clamped to 0..1, then scaled by its group. Index 1 at 0.5 gives 127.5 in group
  // 0, channel 1; index 13 at 0.5 gives 0.5 in group 4, channel 1.
  const float v = std::min(1.0f, std::max(0.0f, sliderValue)) * lighttoolGroups[index / 3].scale;
  trnSkySetColour(*set, index / 3)[index % 3] = v;
  trnSetFog(trnSkyGetSetIndex(), trnSkyGetFogOption(), 1);
  return true;
}

// True means only that the root element matched; colours or channels absent from the log keep
// their current values.
bool lighttoolReadLog(const char* path) {
  tagTERRAINSKY* set = trnGetSkySet(0);
  if (set == nullptr || path == nullptr) return false;
  xmlDocPtr doc = skyLogParse(path);
  if (doc == nullptr) return false;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  const bool ok = root && strcmp(reinterpret_cast<const char*>(root->name), "TerrainSky") == 0;
  if (ok) {
    static const char* const channels[3] = {"red", "green", "blue"};
    for (xmlNodePtr c = root->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      for (int k = 0; k < 11; ++k) {
        if (strcmp(reinterpret_cast<const char*>(c->name), trnSkyColourName(k)) != 0) continue;
        for (xmlNodePtr v = c->children; v; v = v->next)
          for (int ch = 0; ch < 3; ++ch)
            if (v->type == XML_ELEMENT_NODE && strcmp(reinterpret_cast<const char*>(v->name), channels[ch]) == 0) {
              xmlChar* text = xmlNodeGetContent(v);
              // Text that is not a number reads as 0, so an empty channel element sets that
              // channel to 0.
              float value = text ? float(atof(reinterpret_cast<const char*>(text))) : 0.0f;
              if (text) xmlFree(text);
              if (std::isfinite(value)) trnSkySetColour(*set, k)[ch] = std::min(255.0f, std::max(0.0f, value));
            }
      }
    }
  }
  // The node pointers belong to the document, so it is freed only after the walk.
  skyLogFree(doc);
  return ok;
}

std::string lighttoolSave(const char* folder) {
  tagTERRAINSKY* set = trnGetSkySet(0);
  if (set == nullptr) return "";
  const std::string name = skyLogName(folder, "lightlog", ".xml", 64, true);
  std::string text;
  char line[256];
  // snprintf returns the length it wanted, which can exceed the buffer: 300 is cut to 255, and an
  // error's negative result appends nothing.
  auto add = [&text, &line](int n) { text.append(line, size_t(std::max(0, std::min(n, int(sizeof line) - 1)))); };
  text = skyLogHeader() + "<TerrainSky>\n";
  for (int k = 0; k < 11; ++k) {
    const float* c = trnSkySetColour(*set, k);
    add(snprintf(line, sizeof line, "    <%s>\n        <red>%f</red>\n        <green>%f</green>\n        <blue>%f</blue>\n    </%s>\n",
            trnSkyColourName(k), c[0], c[1], c[2], trnSkyColourName(k)));
  }
  text += "</TerrainSky>\n";
  return skyLogWrite(name, text) ? name : std::string();
}
