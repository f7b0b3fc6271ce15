// The ground-surface table: one row per ground texture name, read once from "vehicles\ground.csv"
// (else "vehicles\ground.txt"), with each surface's bump pattern, friction, clutter, impact-effect
// and ground-detail values. Looked up by texture name by the ground clutter and others.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/file.h"
#include "app/mathutil.h"
#include "ml/ml.h"
#include "ob/ob.h"
#include "veh/vehtype.h"

namespace {

constexpr int kMaxRows = 2048;
constexpr size_t kKeySize = 32;   // 31 characters and the terminator
constexpr size_t kLineMax = 511;  // longest line the table holds

struct Surface {
  char key[kKeySize] = {};
  float bumpSpacing = 0, bumpHeight = 0, sideGrip = 0, friction = 0, factor = 0;  // columns 2-6
  int clutter[3] = {};                                                           // 7-9
  float clutterScale[2] = {};                                                    // 10, 11
  char effectName[3][kKeySize] = {};                                             // 12-14
  float effectValue[2] = {};                                                     // 15, 16
  int surfaceEffect[3] = {};                                                     // 17-19
  int surfaceId = 0;                                                             // 20
  int detail[5] = {};                                                            // 21-25
  int variants = 0;                                                              // 26
};

std::vector<Surface> g_rows;
std::unordered_map<std::string, int> g_keys;
bool g_tried = false;

// One whole line into out; false at the end of the file. *fault is set for a line longer than
// kLineMax (only its start is kept, so the rest is never taken for a row of its own) and for a
// line holding a NUL byte.
bool readLine(int handle, std::string& out, bool* fault)
{
  out.clear();
  *fault = false;
  char piece[kLineMax + 1];
  bool any = false;
  for (;;) {
    int n = fileGets(handle, piece, sizeof piece);
    if (n <= 0)
      return any;
    any = true;
    size_t len = strnlen(piece, sizeof piece);
    bool ended = size_t(n) == len + 1;  // a terminator ended the line
    if (!ended && size_t(n) != len)
      *fault = true;  // a NUL inside the line
    if (out.size() + len > kLineMax)
      *fault = true;
    else
      out.append(piece, len);
    if (ended || size_t(n) < sizeof piece - 1 || *fault)
      return true;
  }
}

// The fields of a line split at ",", spaces around them kept (names end at a space).
std::vector<std::string> splitFields(const std::string& line)
{
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    out.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos)
      return out;
    start = comma + 1;
  }
}

std::string trimmed(const std::string& s)
{
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A numeric field: absent (empty: false with *bad unset), a finite number (true) or malformed (*bad).
bool number(const std::string& field, double* out, bool* bad)
{
  std::string t = trimmed(field);
  if (t.empty())
    return false;
  errno = 0;
  char* end = nullptr;
  double v = strtod(t.c_str(), &end);
  if (end == t.c_str() || *end != 0 || !std::isfinite(v) || std::fabs(v) > 1e9) {
    *bad = true;
    return false;
  }
  *out = v;
  return true;
}

// A name field: its first word; absent when empty, malformed when longer than 31 characters.
bool name(const std::string& field, char out[kKeySize], bool* bad)
{
  std::string t = trimmed(field);
  t = t.substr(0, t.find_first_of(" \t"));
  if (t.empty())
    return false;
  if (t.size() >= kKeySize) {
    *bad = true;
    return false;
  }
  memcpy(out, t.c_str(), t.size() + 1);
  return true;
}

// Reads columns 2 to 26 of a row. The first missing column stores its default (where it has one)
// and ends the row; a missing ground-detail column (21 to 25) is 0 and reading goes on.
bool parseRow(const std::vector<std::string>& f, Surface* s)
{
  bool bad = false;
  auto field = [&](int column) -> const std::string& {
    static const std::string none;
    return size_t(column - 1) < f.size() ? f[size_t(column - 1)] : none;
  };
  auto real = [&](int column, float* out, bool hasDefault, float fallback) {
    double v = 0;
    if (number(field(column), &v, &bad)) {
      *out = float(v);
      return true;
    }
    if (hasDefault && !bad)
      *out = fallback;
    return false;
  };
  auto integer = [&](int column, int* out, int fallback) {
    double v = 0;
    if (number(field(column), &v, &bad)) {
      *out = int(v);
      return true;
    }
    if (!bad)
      *out = fallback;
    return false;
  };
  float* early[4] = {&s->bumpSpacing, &s->bumpHeight, &s->sideGrip, &s->friction};
  for (int c = 0; c < 4; ++c)
    if (!real(2 + c, early[c], false, 0))
      return !bad;
  if (!real(6, &s->factor, true, 1.0f))
    return !bad;
  for (int c = 0; c < 3; ++c)
    if (!integer(7 + c, &s->clutter[c], 0))
      return !bad;
  for (int c = 0; c < 2; ++c)
    if (!real(10 + c, &s->clutterScale[c], true, 1.0f))
      return !bad;
  for (int c = 0; c < 3; ++c)
    if (!name(field(12 + c), s->effectName[c], &bad))
      return !bad;
  for (int c = 0; c < 2; ++c)
    if (!real(15 + c, &s->effectValue[c], true, 1.0f))
      return !bad;
  for (int c = 0; c < 3; ++c)
    if (!integer(17 + c, &s->surfaceEffect[c], 0))
      return !bad;
  if (!integer(20, &s->surfaceId, 0))
    return !bad;
  for (int c = 0; c < 5; ++c) {
    integer(21 + c, &s->detail[c], 0);
    if (bad)
      return false;
  }
  integer(26, &s->variants, 1);
  return !bad;
}

// Reads the table from an open file; false (with a log line) when the file is malformed.
bool readTable(int handle, const char* fileName, std::vector<Surface>* rows)
{
  std::string line;
  bool fault = false;
  int lineNumber = 0;
  while (readLine(handle, line, &fault)) {
    ++lineNumber;
    if (fault) {
      fprintf(stderr, "[ml] \"%s\" line %d: longer than %zu characters or binary; the table is refused\n",
              fileName, lineNumber, kLineMax);
      return false;
    }
    if (line.size() < 3 || line[0] == '#')
      continue;
    if (int(rows->size()) >= kMaxRows) {
      fprintf(stderr, "[ml] \"%s\": more than %d surfaces; the rest is ignored\n", fileName, kMaxRows);
      break;
    }
    std::vector<std::string> f = splitFields(line);
    Surface s;
    bool bad = false;
    if (!name(f[0], s.key, &bad) || !parseRow(f, &s)) {
      fprintf(stderr, "[ml] \"%s\" line %d: malformed surface row; the table is refused\n", fileName, lineNumber);
      return false;
    }
    rows->push_back(s);
  }
  return true;
}

// The lookup key of a texture name: the part after the last "/" or "\", cut at its first ".", at
// most 31 characters.
std::string keyOf(const char* texture)
{
  if (!texture)
    return std::string();
  const char* base = texture;
  for (const char* p = texture; *p; ++p)
    if (*p == '/' || *p == '\\')
      base = p + 1;
  std::string key(base, strnlen(base, kKeySize - 1));
  return key.substr(0, key.find('.'));
}

// The row of a texture name, else the "default" row, else null. Loads the table on first use.
const Surface* find(const char* texture)
{
  if (!g_tried)
    mlLoadGroundSurfaces();
  auto it = g_keys.find(keyOf(texture));
  if (it == g_keys.end())
    it = g_keys.find("default");
  return it == g_keys.end() ? nullptr : &g_rows[size_t(it->second)];
}

}  // namespace

int mlLoadGroundSurfaces()
{
  mlFreeGroundSurfaces();
  g_tried = true;
  const char* fileName = "vehicles\\ground.csv";
  int handle = fileOpen(fileName);
  if (handle < 0) {
    fileName = "vehicles\\ground.txt";
    handle = fileOpen(fileName);
  }
  if (handle < 0) {
    fprintf(stderr, "[ml] no ground-surface table (vehicles\\ground.csv)\n");
    return 1;
  }
  std::vector<Surface> rows;
  bool ok = readTable(handle, fileName, &rows);
  fileClose(handle);
  if (!ok)
    return 1;
  g_rows = std::move(rows);
  for (size_t i = 0; i < g_rows.size(); ++i)
    g_keys[g_rows[i].key] = int(i);  // a later row with the same key takes the name over
  return 0;
}

void mlFreeGroundSurfaces()
{
  g_rows.clear();
  g_keys.clear();
  g_tried = false;
}

int mlGroundSurfaceCount() { return int(g_rows.size()); }

int mlGetSurfaceDetail(int pictures[5], const char* texture)
{
  const Surface* s = find(texture);
  if (!s)
    return 1;
  if (pictures)
    memcpy(pictures, s->detail, sizeof s->detail);
  return 0;
}

int mlGetSurfaceClutter(int kinds[3], float* width, float* height, int* count, const char* texture)
{
  const Surface* s = find(texture);
  if (!s)
    return 1;
  if (kinds)
    memcpy(kinds, s->clutter, sizeof s->clutter);
  if (width)
    *width = s->clutterScale[0];
  if (height)
    *height = s->clutterScale[1];
  if (count)
    *count = s->variants;
  return 0;
}

int mlGetSurfaceEffects(int* first, int* second, int* third, const char* texture)
{
  const Surface* s = find(texture);
  if (!s)
    return 1;
  if (first)
    *first = s->surfaceEffect[0];
  if (second)
    *second = s->surfaceEffect[1];
  if (third)
    *third = s->surfaceEffect[2];
  return 0;
}

int mlGetSurfaceByTexture(const char** effect, float* value1, float* value2, const char* texture)
{
  const Surface* s = find(texture);
  if (!s)
    return 1;
  // The row's three effect names are variants of one impact; the table's sign is dropped.
  const int pick = std::abs(int(mathRandShort())) % 3;
  if (effect)
    *effect = s->effectName[pick];
  if (value1)
    *value1 = s->effectValue[0];
  if (value2)
    *value2 = s->effectValue[1];
  return 0;
}

bool mlIsWaterFactor(double factor)
{
  return factor > 198.99 && factor < 199.01;
}

int mlGetSurfaceValues(float out[5], int* surfaceId, const char* key)
{
  if (!g_tried)
    mlLoadGroundSurfaces();
  auto it = key && key[0] ? g_keys.find(key) : g_keys.end();
  const bool known = it != g_keys.end();
  if (!known)
    it = g_keys.find("default");
  if (it == g_keys.end())
    return 1;
  const Surface& row = g_rows[size_t(it->second)];
  float values[5] = {row.bumpSpacing, row.bumpHeight, row.sideGrip, row.friction, row.factor};
  const bool water = mlIsWaterFactor(values[4]);
  if (mlLocalVehicleCategory() == VEH_TYPE_SEA) {
    // For a ship, 1 is water and 100 land.
    values[0] = 0.1f, values[1] = 0, values[2] = 0.2f, values[3] = 0.2f, values[4] = water ? 1.0f : 100.0f;
  } else if (water) {
    values[0] = 0.1f, values[1] = 0, values[2] = 0.5f, values[3] = 0.5f, values[4] = 199.0f;
  }
  if (out)
    memcpy(out, values, sizeof values);
  if (surfaceId)
    *surfaceId = known ? row.surfaceId : -1;
  return 0;
}

int mlGetSurfaceProperties(float* bumpSpacing, float* bumpHeight, float* sideGrip, float* friction, float* factor,
                           int* surfaceId, OBJECT* object)
{
  if (!object || !obIsObject(object))
    return 1;
  // The object's texture, else its material name; cut at the first "." with its folder kept.
  const char* name = object->textureName && object->textureName[0] ? object->textureName : object->materialName;
  std::string key;
  if (name && name[0]) {
    key.assign(name, strnlen(name, kKeySize - 1));
    key = key.substr(0, key.find('.'));
  }
  float values[5];
  if (mlGetSurfaceValues(values, surfaceId, key.c_str()) != 0)
    return 1;
  float* outputs[5] = {bumpSpacing, bumpHeight, sideGrip, friction, factor};
  for (int i = 0; i < 5; ++i)
    if (outputs[i])
      *outputs[i] = values[i];
  return 0;
}
