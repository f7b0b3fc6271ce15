// The ground-surface table: one row per ground texture name, read once from "vehicles\ground.csv"
// (else "vehicles\ground.txt"), with each surface's bump pattern, friction, clutter, impact-effect
// and ground-detail values. Looked up by texture name by the ground clutter and others.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/file.h"
#include "app/core/filereadall.h"
#include "app/core/mathutil.h"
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
// The rows' indices in the order of their keys, a later row of a key after an earlier one.
std::vector<int> g_order;
bool g_tried = false;

// One whole line of the text into out; false at the end of the text. *fault is set for a line
// longer than kLineMax (only its start is kept, so the rest is never taken for a row of its own)
// and for a line holding a NUL byte.
bool readLine(const std::string& text, int* position, std::string_view& out, std::string& buffer, bool* fault)
{
  buffer.clear();
  *fault = false;
  char piece[kLineMax + 1];
  bool any = false;
  for (;;) {
    int n = fileGetsText(text.data(), int(text.size()), position, piece, sizeof piece);
    if (n <= 0)
      break;
    any = true;
    size_t len = strnlen(piece, sizeof piece);
    bool ended = size_t(n) == len + 1;  // a terminator ended the line
    if (!ended && size_t(n) != len)
      *fault = true;  // a NUL inside the line
    if (buffer.size() + len > kLineMax)
      *fault = true;
    else
      buffer.append(piece, len);
    if (ended || size_t(n) < sizeof piece - 1 || *fault)
      break;
  }
  out = buffer;
  return any;
}

// The columns a row is read from: the fields of a line split at ",", spaces around them kept
// (names end at a space); a column past the line's last field is empty.
constexpr int kColumns = 26;
struct Fields {
  std::string_view column[kColumns];
};

Fields splitFields(std::string_view line)
{
  Fields out;
  for (int c = 0; c < kColumns; ++c) {
    const size_t comma = line.find(',');
    out.column[c] = line.substr(0, comma);
    if (comma == std::string_view::npos)
      break;
    line.remove_prefix(comma + 1);
  }
  return out;
}

std::string_view trimmed(std::string_view s)
{
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string_view::npos ? std::string_view() : s.substr(a, b - a + 1);
}

// A numeric field: absent (empty: false with *bad unset), a finite number (true) or malformed (*bad).
bool number(std::string_view field, double* out, bool* bad)
{
  std::string_view t = trimmed(field);
  if (t.empty())
    return false;
  char text[kLineMax + 1];  // a field is never longer than its line
  memcpy(text, t.data(), t.size());
  text[t.size()] = '\0';
  errno = 0;
  char* end = nullptr;
  double v = strtod(text, &end);
  if (end == text || *end != 0 || !std::isfinite(v) || std::fabs(v) > 1e9) {
    *bad = true;
    return false;
  }
  *out = v;
  return true;
}

// A name field: its first word; absent when empty, malformed when longer than 31 characters.
bool name(std::string_view field, char out[kKeySize], bool* bad)
{
  std::string_view t = trimmed(field);
  t = t.substr(0, t.find_first_of(" \t"));
  if (t.empty())
    return false;
  if (t.size() >= kKeySize) {
    *bad = true;
    return false;
  }
  memcpy(out, t.data(), t.size());
  out[t.size()] = '\0';
  return true;
}

// Reads columns 2 to 26 of a row. The first missing column stores its default (where it has one)
// and ends the row; a missing ground-detail column (21 to 25) is 0 and reading goes on.
bool parseRow(const Fields& f, Surface* s)
{
  bool bad = false;
  auto field = [&](int column) { return f.column[column - 1]; };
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
      *out = int(v);  // |v| <= 1e9: number() refuses larger values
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

// Reads the table from a file's text; false (with a log line) when the file is malformed.
bool readTable(const std::string& text, const char* fileName, std::vector<Surface>* rows)
{
  int position = 0;
  std::string buffer;
  std::string_view line;
  bool fault = false;
  int lineNumber = 0;
  while (readLine(text, &position, line, buffer, &fault)) {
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
    const Fields f = splitFields(line);
    Surface s;
    bool bad = false;
    if (!name(f.column[0], s.key, &bad) || !parseRow(f, &s)) {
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

// The row of a key (the last row that has it), or null.
const Surface* rowOf(std::string_view key)
{
  const auto after = std::upper_bound(g_order.begin(), g_order.end(), key, [](std::string_view k, int i) {
    return k < std::string_view(g_rows[size_t(i)].key);
  });
  if (after == g_order.begin() || std::string_view(g_rows[size_t(after[-1])].key) != key)
    return nullptr;
  return &g_rows[size_t(after[-1])];
}

// The row of a texture name, else the "default" row, else null. Loads the table on first use.
const Surface* find(const char* texture)
{
  if (!g_tried)
    mlLoadGroundSurfaces();
  const Surface* s = rowOf(keyOf(texture));
  return s ? s : rowOf("default");
}

}  // namespace

int mlLoadGroundSurfaces()
{
  mlFreeGroundSurfaces();
  g_tried = true;
  const char* fileName = "vehicles\\ground.csv";
  std::string text;
  int size = fileReadAll(fileName, INT_MAX, &text);
  if (size == -1) {
    fileName = "vehicles\\ground.txt";
    size = fileReadAll(fileName, INT_MAX, &text);
  }
  if (size == -1) {
    fprintf(stderr, "[ml] no ground-surface table (vehicles\\ground.csv)\n");
    return 1;
  }
  if (size < 0) {
    fprintf(stderr, "[ml] \"%s\": larger than %d bytes; the table is refused\n", fileName, INT_MAX);
    return 1;
  }
  std::vector<Surface> rows;
  if (!readTable(text, fileName, &rows))
    return 1;
  g_rows = std::move(rows);
  g_order.resize(g_rows.size());
  for (size_t i = 0; i < g_order.size(); ++i)
    g_order[i] = int(i);
  // Rows of one key stay in file order: the later row takes the name over.
  std::stable_sort(g_order.begin(), g_order.end(), [](int a, int b) {
    return std::string_view(g_rows[size_t(a)].key) < std::string_view(g_rows[size_t(b)].key);
  });
  return 0;
}

void mlFreeGroundSurfaces()
{
  g_rows.clear();
  g_order.clear();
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
  const Surface* found = key && key[0] ? rowOf(key) : nullptr;
  const bool known = found != nullptr;
  if (!known)
    found = rowOf("default");
  if (!found)
    return 1;
  const Surface& row = *found;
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
