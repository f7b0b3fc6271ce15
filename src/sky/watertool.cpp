// The water tuning panel's logic: slider ranges, the panel's text log of the twelve water
// parameters as source assignments, and reading such a log back.
#include <cstdio>
#include <cstring>
#include <string>

#include "sky/sky.h"
#include "sky/skylog.h"

namespace {

// Moves the twelve water parameters between slider input, a text log and the water code's setters
// and getters. One index, 0 to 11, selects the range, the declaration text and the setter: 7 is a
// two-component vector, 9 to 11 are colours, the rest single floats. Saving writes the same
// declaration strings that reading searches for, so the two must change together.
const char* const kDeclarations[12] = {
    "static FLOAT32 g_hdrMultiplier", "static FLOAT32 g_fresnelBias",      "static FLOAT32 g_fresnelScale",
    "static FLOAT32 g_fresnelPower",  "static FLOAT32 g_bumpScale",        "static FLOAT32 g_waterAmount",
    "static FLOAT32 g_reflectionAmount", "static FLOAT32 g_bumpSpeed[2]", "static FLOAT32 g_textureScale",
    "static UINT32 g_shallowColor",   "static UINT32 g_deepColor",         "static UINT32 g_reflectionColor"};

// Slider ranges by parameter index.
const float kRange[12][2] = {{0, 100}, {0, 1}, {0, 1}, {0, 10}, {0, 2}, {0, 2}, {0, 2},
                             {-1, 1},  {0, 50}, {0, 1}, {0, 1}, {0, 1}};

// Reads a float two characters after p (past a separator and a blank); false when there is none.
bool floatAfter(const char* p, float* out) {
  // Both skipped characters must exist, or p + 2 would start beyond the terminator. From "= 2.5f;"
  // the scan starts at "2.5f" and stops at the suffix.
  if (p == nullptr || p[0] == '\0' || p[1] == '\0') return false;
  return sscanf(p + 2, "%f", out) == 1;
}

}  // namespace

bool waterToolSlider(int index, int component, float value) {
  // The range test is negated so that NaN, for which both comparisons are false, is refused too.
  if (index < 0 || index > 11 || !(value >= kRange[index][0] && value <= kRange[index][1])) return false;
  if (index == 7) {
    if (component < 0 || component > 1) return false;
    trnWaterSetVectorParam(7, component, value);
  } else if (index >= 9) {
    if (component < 0 || component > 2) return false;
    trnWaterSetColorParam(index, component, value);
  } else {
    trnWaterSetParam(index, value);
  }
  return true;
}

bool waterToolReadLog(const char* path) {
  FILE* f = path ? fopen(path, "r") : nullptr;
  if (f == nullptr) return false;
  char line[128];
  while (fgets(line, sizeof line, f)) {
    if (line[0] == '\n' || strlen(line) < 2) continue;
    int index = -1;
    const char* at = nullptr;
    // The loop ends at the first match, which leaves at pointing to the declaration found.
    for (int i = 0; i < 12 && index < 0; ++i)
      if ((at = strstr(line, kDeclarations[i])) != nullptr) index = i;
    if (index < 0) continue;
    const char* eq = strchr(at + strlen(kDeclarations[index]), '=');
    if (eq == nullptr) continue;
    float v[3];
    if (index == 7) {
      // Skips the equals sign, the blank and the opening brace. Both components are parsed before
      // either is set, so a half-readable line changes nothing.
      if (eq[1] == '\0' || eq[2] == '\0' || sscanf(eq + 3, "%f", &v[0]) != 1) continue;
      if (!floatAfter(strchr(eq, ','), &v[1])) continue;
      trnWaterSetVectorParam(7, 0, v[0]);
      trnWaterSetVectorParam(7, 1, v[1]);
    } else if (index >= 9) {
      // Reads three components after the parenthesis; the fourth, written as 1.0f, is ignored.
      const char* open = strchr(eq, '(');
      if (open == nullptr || sscanf(open + 1, "%f", &v[0]) != 1) continue;
      const char* c1 = strchr(open, ',');
      const char* c2 = c1 ? strchr(c1 + 1, ',') : nullptr;
      if (!floatAfter(c1, &v[1]) || !floatAfter(c2, &v[2])) continue;
      for (int c = 0; c < 3; ++c) trnWaterSetColorParam(index, c, v[c]);
    } else {
      if (!floatAfter(eq, &v[0])) continue;
      trnWaterSetParam(index, v[0]);
    }
  }
  fclose(f);
  return true;
}

std::string waterToolSave(const char* folder) {
  const std::string name = skyLogName(folder, "waterlog", ".txt", 9999, false);
  if (name.empty()) return "";
  std::string text = "/*** CUT AND PASTE BELOW TO REPLACE VARIABLES IN TRNWTR.CPP ***/\n\n";
  char line[256];
  for (int i = 0; i < 12; ++i) {
    if (i == 7) {
      const float* v = trnWaterGetVectorParam(7);
      snprintf(line, sizeof line, "%s = {%ff, %ff};\n", kDeclarations[i], v[0], v[1]);
    } else if (i >= 9) {
      // Red is in the lowest byte; a byte of 51 is written as 0.200000f.
      const uint32_t c = trnWaterGetColorParam(i);
      snprintf(line, sizeof line, "%s = piRGBA(%ff, %ff, %ff, 1.0f);\n", kDeclarations[i], (c & 0xFF) / 255.0f,
               ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f);
    } else {
      snprintf(line, sizeof line, "%s = %ff;\n", kDeclarations[i], trnWaterGetParam(i));
    }
    text += line;
  }
  // An empty result tells the caller that nothing was saved under a usable name.
  return skyLogWrite(name, text) ? name : std::string();
}
