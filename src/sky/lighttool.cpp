// The light tuning panel's logic: colour sliders that write sky set 0, the panel's log of the set
// as a fragment of the sky file, and reading such a log back.
#include <libxml/tree.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/file.h"
#include "app/xmlloader.h"
#include "sky/sky.h"

namespace {

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

const LightToolGroup lighttoolGroups[11] = {
    {"SKY COLOR", 64, 64, 255, 0},          {"SKY COLOR NIGHT", 206, 64, 255, 3},
    {"SKY CLEAR AMBIENT", 348, 64, 255, 6}, {"SKY NIGHT AMBIENT", 490, 64, 255, 9},
    {"SUN NOON COLOR", 64, 196, 1, 12},     {"SUN ITSELF COLOR", 206, 196, 1, 15},
    {"SUN NIGHT COLOR", 348, 196, 1, 18},   {"SUNSET COLOR", 490, 196, 1, 21},
    {"HORIZON COLOR", 64, 328, 255, 24},    {"MOON COLOR", 206, 328, 255, 27},
    {"MOON DAY COLOR", 348, 328, 255, 30}};

bool lighttoolSetColour(int index, float sliderValue) {
  tagTERRAINSKY* set = trnGetSkySet(0);
  if (set == nullptr || index < 0 || index > 32 || !std::isfinite(sliderValue)) return false;
  const float v = std::min(1.0f, std::max(0.0f, sliderValue)) * lighttoolGroups[index / 3].scale;
  trnSkySetColour(*set, index / 3)[index % 3] = v;
  trnSetFog(trnSkyGetSetIndex(), trnSkyGetFogOption(), 1);
  return true;
}

bool lighttoolReadLog(const char* path) {
  tagTERRAINSKY* set = trnGetSkySet(0);
  if (set == nullptr || path == nullptr) return false;
  // The log lives in the working folder, not the data folder.
  const std::string prefix = fileGetDataPrefix();
  fileSetDataPrefix("");
  xmlDocPtr doc = xmlloader_detail::parse(path, XMLLOADER_DEFAULT_OPTIONS);
  fileSetDataPrefix(prefix.c_str());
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
              float value = text ? float(atof(reinterpret_cast<const char*>(text))) : 0.0f;
              if (text) xmlFree(text);
              if (std::isfinite(value)) trnSkySetColour(*set, k)[ch] = std::min(255.0f, std::max(0.0f, value));
            }
      }
    }
  }
  xmlloader_detail::release(&doc);
  return ok;
}

std::string lighttoolSave(const char* folder) {
  tagTERRAINSKY* set = trnGetSkySet(0);
  if (set == nullptr) return "";
  const std::string dir = std::string(folder && *folder ? folder : ".") + "/";
  std::string name = dir + "lightlog.xml";
  for (int n = 1; exists(name) && n <= 64; ++n) name = dir + "lightlog" + std::to_string(n) + ".xml";
  const std::string temp = name + ".tmp";
  FILE* f = fopen(temp.c_str(), "w");
  if (f == nullptr) return "";
  fprintf(f, "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n");
  fprintf(f, "<!-- ==================================================== -->\n");
  fprintf(f, "<!-- CUT AND PASTE BELOW INTO terrain/xml/light_cloud.xml -->\n");
  fprintf(f, "<!-- ==================================================== -->\n");
  fprintf(f, "<TerrainSky>\n");
  for (int k = 0; k < 11; ++k) {
    const float* c = trnSkySetColour(*set, k);
    fprintf(f, "    <%s>\n        <red>%f</red>\n        <green>%f</green>\n        <blue>%f</blue>\n    </%s>\n",
            trnSkyColourName(k), c[0], c[1], c[2], trnSkyColourName(k));
  }
  fprintf(f, "</TerrainSky>\n");
  const bool written = fflush(f) == 0 && !ferror(f);
  fclose(f);
  if (!written || rename(temp.c_str(), name.c_str()) != 0) {
    remove(temp.c_str());
    return "";
  }
  return name;
}
