// The strategic map's demo textures: the map atlas (terrain icons, object icons, owner flags and
// status symbols, each a small drawn sign in one 8 x 8 slot) and the whole-map image.
//   ui/textures/atlas/map.dds + map.atlas   64 x 64 BGRA atlas, 64 slots of 8 x 8
//   ui/textures/trelk-map.bmp                64 x 64 24-bit BMP of the demo world's ground
#include "mapatlas.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/texfixture.h"

using namespace qx3test;

namespace {

// A slot's look: a fill colour and a sign drawn over it.
enum class Sign { Fill, Dots, Stripes, Cross, Flag, Ring };
struct Slot {
  const char* names;  // space-separated names sharing the slot
  uint8_t r, g, b;
  Sign sign;
};

// Terrain icons carry the names the icon layers look up: the plain name, "_icon" and
// "_icon_icon".
const Slot kSlots[] = {
    {"water1 water1_icon water1_icon_icon", 40, 90, 200, Sign::Fill},
    {"dunes1 dunes1_icon dunes1_icon_icon", 220, 200, 130, Sign::Dots},
    {"farms1 farms1_icon farms1_icon_icon", 150, 190, 80, Sign::Stripes},
    {"clear1 clear1_icon clear1_icon_icon", 170, 210, 120, Sign::Fill},
    {"forest1 forest1_icon forest1_icon_icon", 40, 120, 50, Sign::Dots},
    {"rocky1 rocky1_icon rocky1_icon_icon", 130, 120, 110, Sign::Dots},
    {"icy1 icy1_icon icy1_icon_icon", 235, 240, 250, Sign::Fill},
    {"city1-off", 200, 200, 200, Sign::Cross},
    {"factory1-off", 160, 110, 60, Sign::Cross},
    {"base1-off", 90, 140, 90, Sign::Cross},
    {"gdepot1-off", 120, 160, 60, Sign::Ring},
    {"firebase1-off", 200, 80, 40, Sign::Ring},
    {"airbase1-off", 90, 160, 230, Sign::Ring},
    {"armybase1-off", 90, 120, 60, Sign::Ring},
    {"navybase1-off", 30, 60, 160, Sign::Ring},
    {"bridge1_off", 110, 90, 70, Sign::Stripes},
    {"british_cp_flag briticonflag1", 200, 40, 40, Sign::Flag},
    {"french_cp_flag frenchiconflag1", 40, 70, 200, Sign::Flag},
    {"german_cp_flag germaniconflag1", 60, 60, 60, Sign::Flag},
    {"portbaseflag navybaseflag", 40, 80, 180, Sign::Flag},
    {"airbaseflag bomberbaseflag paraflag", 120, 180, 240, Sign::Flag},
    {"holdall1 fallback1 alertcamped1", 240, 200, 40, Sign::Cross},
    {"contention1-off", 240, 240, 60, Sign::Ring},
    {"groundattackicon_on2 groundattackicon_on3", 230, 60, 40, Sign::Dots},
    {"groundattackicon_off2 groundattackicon_off3", 150, 80, 70, Sign::Dots},
    {"infattackicon_on2 infattackicon_on3", 230, 120, 40, Sign::Dots},
    {"infattackicon_off2 infattackicon_off3", 150, 110, 70, Sign::Dots},
    {"seaattackicon_on2 seaattackicon_on3", 40, 120, 230, Sign::Dots},
    {"seaattackicon_off2 seaattackicon_off3", 70, 100, 150, Sign::Dots},
    {"airattackicon_on2 airattackicon_on3", 200, 200, 240, Sign::Dots},
    {"airattackicon_off2 airattackicon_off3", 140, 140, 170, Sign::Dots},
};
constexpr int kSlotCount = int(sizeof kSlots / sizeof kSlots[0]);
constexpr int kSize = 64, kCell = 8, kPerRow = kSize / kCell;

// Whether the sign covers pixel (x, y) of an 8 x 8 slot.
bool signAt(Sign sign, int x, int y) {
  switch (sign) {
    case Sign::Fill: return false;
    case Sign::Dots: return (x % 3 == 1) && (y % 3 == 1);
    case Sign::Stripes: return (x + y) % 4 == 0;
    case Sign::Cross: return x == 3 || x == 4 || y == 3 || y == 4;
    case Sign::Flag: return x == 0 || (y >= 4 && x <= 5);
    case Sign::Ring: {
      int dx = 2 * x - 7, dy = 2 * y - 7, d = dx * dx + dy * dy;
      return d >= 20 && d <= 45;
    }
  }
  return false;
}

std::string atlasImage() {
  DDSSpec d;
  d.width = d.height = kSize;
  return ddsFile(d, [](int, int, size_t) {
    std::string s;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        int slot = (y / kCell) * kPerRow + x / kCell;
        if (slot >= kSlotCount) {
          s.append(4, char(0));
          continue;
        }
        const Slot& c = kSlots[slot];
        bool mark = signAt(c.sign, x % kCell, y % kCell);
        uint8_t r = mark ? uint8_t(255 - c.r) : c.r, g = mark ? uint8_t(255 - c.g) : c.g,
                b = mark ? uint8_t(255 - c.b) : c.b;
        s += std::string{char(b), char(g), char(r), char(255)};
      }
    return s;
  });
}

std::string atlasText() {
  std::string out;
  for (int i = 0; i < kSlotCount; ++i) {
    const float u1 = float(i % kPerRow * kCell) / kSize, v1 = float(i / kPerRow * kCell) / kSize;
    const float u2 = u1 + float(kCell) / kSize, v2 = v1 + float(kCell) / kSize;
    std::string names = kSlots[i].names;
    size_t start = 0;
    while (start < names.size()) {
      size_t end = names.find(' ', start);
      if (end == std::string::npos)
        end = names.size();
      char line[128];
      std::snprintf(line, sizeof line, "%s %g %g %g %g\n", names.substr(start, end - start).c_str(),
                    u1, v1, u2, v2);
      out += line;
      start = end + 1;
    }
  }
  return out;
}

// The whole-map image: water round a land mass with farmland and forest, one pixel per supercell.
std::string wholeMap() {
  std::vector<uint8_t> bgr;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      int dx = x - 40, dy = y - 30, d = dx * dx + dy * dy;
      uint8_t r = 40, g = 90, b = 200;  // water
      if (d < 400) {
        bool forest = (x * 7 + y * 3) % 11 < 3;
        r = forest ? 40 : 150;
        g = forest ? 120 : 190;
        b = forest ? 50 : 80;
      }
      bgr.insert(bgr.end(), {b, g, r});
    }
  return bmp24(kSize, kSize, bgr);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> mapTextures() {
  return {{"ui/textures/atlas/map.dds", atlasImage()},
          {"ui/textures/atlas/map.atlas", atlasText()},
          {"ui/textures/trelk-map.bmp", wholeMap()}};
}
