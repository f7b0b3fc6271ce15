// Time of day: the sun's angle and elevation from the world clock, the sun's light colour, the fog
// and sky colours, the fog's height terms, and the current sky set and fog option.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/worldclock.h"
#include "base/fastroot.h"
#include "ob/ob.h"
#include "sky/sky.h"
#include "sky/skyobjects.h"
#include "sky/skylocal.h"
#include "trn/trn.h"

using namespace skylocal;

namespace {

float g_colours[SKY_COLOUR_COUNT * 3];
int g_setIndex = -1;
int g_fogOption = -1;
float g_fogStart = 0.000289f;
float g_fogEnd = 0.000194f;
float g_heightAboveGround = 0.0f;
float g_skyScale = 0.95f;
float g_fogFactor = 1.0f;

const float* storedColour(int k) { return g_colours + 3 * k; }

// a × t + b × (1 − t), channel by channel.
void blend(const float* a, const float* b, float t, float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = t * a[c] + (1.0f - t) * b[c];
}

void clampLevels(float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = std::min(255.0f, std::max(0.0f, out[c]));
}

// Step 2 of applying a set: the fog densities of the option for the present time of day.
void applyFogOption(tagFOGOPTION* option, uint32_t s) {
  if (option == nullptr || option->time.empty()) return;
  g_fogOption = option->number - 1;
  const size_t n = option->time.size();
  if (n == 1) {
    // One entry: its own start and end densities (there is no second entry to read).
    g_fogStart = option->start[0];
    g_fogEnd = option->end[0];
    return;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    const int t0 = option->time[i], t1 = option->time[i + 1];
    if (t0 <= int(s) && int(s) < t1) {
      const float t = float(int(s) - t0) / float(t1 - t0);
      g_fogStart = option->start[i] + t * (option->start[i + 1] - option->start[i]);
      g_fogEnd = option->end[i] + t * (option->end[i + 1] - option->end[i]);
      return;
    }
  }
}

void applySet() {
  tagTERRAINSKY* set = trnGetSkySet(g_setIndex);
  if (set == nullptr) return;
  g_setIndex = set->number - 1;
  applyFogOption(trnGetFogOptionRecord(g_setIndex, g_fogOption), secondOfDay());
  for (int k = 0; k < SKY_COLOUR_COUNT; ++k)
    for (int c = 0; c < 3; ++c) g_colours[3 * k + c] = trnSkySetColour(*set, k)[c];
}

}  // namespace

float trnSkySunAngle(uint32_t s) { return std::fmod(float(s) * 6.2831855f / 86400.0f, 6.2831855f); }

float trnSkySunElevation(uint32_t s) { return -std::asin(std::cos(trnSkySunAngle(s))) * 57.29578f; }

void trnSkySunDiffuse(float x, float out[3]) {
  const float* noon = storedColour(SKY_SUN_NOON);
  const float* sunset = storedColour(SKY_SUNSET);
  const float* night = storedColour(SKY_SUN_NIGHT);
  if (x < -5.0f) {
    for (int c = 0; c < 3; ++c) out[c] = night[c];
  } else if (x < 0.0f) {
    blend(sunset, night, (x + 5.0f) / 5.0f, out);
  } else {
    // Red reaches noon at 5 degrees, green at 10, blue at 15.
    static const float ranges[3] = {5.0f, 10.0f, 15.0f};
    for (int c = 0; c < 3; ++c) {
      const float t = std::min(1.0f, x / ranges[c]);
      out[c] = t * noon[c] + (1.0f - t) * sunset[c];
    }
  }
}

void trnSkySunDiffuseNow(float out[3]) { trnSkySunDiffuse(trnSkySunElevation(secondOfDay()), out); }

void trnSkyFogColour(float x, float a, float out[3]) {
  if (x < -10.0f) {
    for (int c = 0; c < 3; ++c) out[c] = storedColour(SKY_NIGHT_AMBIENT)[c];
  } else if (x <= 15.0f) {
    blend(storedColour(SKY_HORIZON), storedColour(SKY_NIGHT_AMBIENT), (x + 10.0f) / 25.0f, out);
  } else {
    for (int c = 0; c < 3; ++c) out[c] = storedColour(SKY_HORIZON)[c];
  }
  // u runs from 1 on the datum to 0 at 20000 and stays there, so the red, green and blue factors
  // stop at 0.9, 0.9 and 1.1 instead of going on growing (or falling below zero) with height.
  const float u = std::min(1.0f, std::max(0.0f, 1.0f - a / 20000.0f));
  out[0] *= 0.9f + 0.1f * u;
  out[1] *= 0.9f + 0.1f * u;
  out[2] *= 1.1f - 0.1f * u;
  // Above 20000 the blue fades on from where it is down to a tenth over the next 10000 units,
  // instead of dropping at once to 0.11 and then going negative.
  if (a >= 20000.0f) out[2] *= std::max(0.1f, 1.0f - 0.9f * (a - 20000.0f) / 10000.0f);
  clampLevels(out);
}

void trnSkyDomeColour(float x, float a, float out[3]) {
  if (x < -10.0f) {
    for (int c = 0; c < 3; ++c) out[c] = storedColour(SKY_COLOR_NIGHT)[c];
  } else if (x <= 15.0f) {
    blend(storedColour(SKY_COLOR), storedColour(SKY_COLOR_NIGHT), (x + 10.0f) / 25.0f, out);
  } else {
    for (int c = 0; c < 3; ++c) out[c] = storedColour(SKY_COLOR)[c];
  }
  out[0] *= 0.5f + 0.5f * (1.0f - a / 20000.0f);
  out[1] *= 0.5f + 0.5f * (1.0f - a / 20000.0f);
  if (a >= 10000.0f) out[2] *= 0.5f + 0.5f * (2.0f - a / 10000.0f);
  clampLevels(out);  // very high eyes would otherwise give negative levels
}

void trnSkyFogTerms(float h, bool atSea, float* f, float* k) {
  if (atSea) {
    *f = 1.0f;
    *k = 0.95f;
  } else if (h < 0.0f) {
    *f = 2.0f;
    *k = 0.475f;
  } else if (h > 200.0f) {
    *f = 1.0f;
    *k = 0.95f;
  } else {
    *f = (400.0f - h) / 200.0f;
    *k = 0.95f / *f;
  }
}

void trnSkyUpdateFogFor(float h, bool atSea, float fogFar, float viewRangeScale) {
  if (atSea) h = 500.0f;
  g_heightAboveGround = h;
  float f = 1, k = 0.95f;
  trnSkyFogTerms(h, atSea, &f, &k);
  const float g = atSea ? 250000.0f : h * h;
  float q = 1.0f;
  if (fogFar > 0.0f) q = std::max(0.5f, mathFastSqrt(fogFar * fogFar + g) / fogFar / f);
  g_skyScale = k;
  g_fogFactor = q * viewRangeScale;
}

int trnSetFog(int set, int option, int force) {
  if (set == g_setIndex && option == g_fogOption && (force & 0xFF) == 0) return 1;
  g_setIndex = set;
  g_fogOption = option;
  applySet();
  return 1;
}

int trnSkyInit(const char*, int ringCount, float radius) {
  if (g_setIndex != 0 || g_fogOption != 0) {
    g_setIndex = 0;
    g_fogOption = 0;
    applySet();
  }
  if (trnGetSkySet(0) == nullptr) printf("[Sky] no sky set: the sky stays dark\n");
  return skyObjectsInit(ringCount, radius);
}

void trnSkyFree() {
  skyObjectsFree();
  g_setIndex = -1;
  g_fogOption = -1;
  std::fill(std::begin(g_colours), std::end(g_colours), 0.0f);
  g_fogStart = 0.000289f;
  g_fogEnd = 0.000194f;
}

float trnSkyGetHeightAboveGround() { return g_heightAboveGround; }
float trnSkyGetScale() { return g_skyScale; }
float trnSkyGetFogFactor() { return g_fogFactor; }
int trnSkyGetSetIndex() { return g_setIndex; }
int trnSkyGetFogOption() { return g_fogOption; }

void trnSkyGetFogDensities(float* start, float* end) {
  if (start) *start = g_fogStart;
  if (end) *end = g_fogEnd;
}

float trnSkyGetColorComponent(int i) { return (i >= 0 && i < SKY_COLOUR_COUNT * 3) ? g_colours[i] : 0.0f; }

void trnSkySetColorComponent(int i, float value) {
  if (i >= 0 && i < SKY_COLOUR_COUNT * 3 && std::isfinite(value)) g_colours[i] = value;
}

void trnSkySetFogDensities(float start, float end) {
  if (std::isfinite(start)) g_fogStart = start;
  if (std::isfinite(end)) g_fogEnd = end;
}

void skyApplyWorldTime(int fogSet, int fogOption)
{
  if (fogSet > 0 && fogOption > 0) {
    trnSetFog(fogSet - 1, fogOption - 1, 0);
    cloudsOnWeatherChange();
  }
  trnSetResetFlag(1);
  obUpdateCollisionList(1);
}
