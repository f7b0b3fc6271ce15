// Burning spots placed by the world's data: "fx\spots.txt" lists points on the ground around the
// start point that burn for as long as the world is loaded: a steady fire glow under a column of
// soft smoke puffs that widen, lean with the wind and thin out with height (long-lived sprites
// that stand still while the sprite list is not stepped, in the menus), and,
// while the player is in the game, an explosion burst of the builder repeated at the spot's own
// period (before a spawn only the spot's named effect flares up). One spot a line: "x y energy
// period [effect [sound]]", x metres east and y metres north of the world origin at load time, the
// burst's energy in joules and the period in ms, and optionally a named particle effect started
// and a sound played at each flare-up; "//" lines and blank lines are skipped, a malformed line is
// logged and skipped.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/sys.h"
#include "app/core/file.h"
#include "fx/fxinternal.h"
#include "fx/fxparticle.h"
#include "trn/trn.h"
#include "veh/screensservice.h"

namespace {

// The smoke column over a spot: puffs from low to high, each wider and fainter than the one below
// and carried a little further downwind, in the sprite texture's light grey smoke cells (the
// 64 x 64 cells 0..3) so that the sky shows through the column's thin edges.
constexpr int kSmokePuffs = 6;
struct SmokePuff {
  float east, north, up;  // metres from the ground point
  float size, alpha;
  int cell;
};
constexpr SmokePuff kSmokeColumn[kSmokePuffs] = {
    {0.0f, 0.0f, 10.0f, 9.0f, 0.55f, 0},   {0.6f, 0.8f, 16.0f, 13.0f, 0.5f, 1},
    {1.8f, -0.6f, 23.0f, 17.0f, 0.42f, 2}, {3.6f, 1.0f, 31.0f, 21.0f, 0.34f, 3},
    {6.0f, -0.4f, 40.0f, 26.0f, 0.24f, 0}, {9.0f, 0.8f, 50.0f, 31.0f, 0.14f, 1},
};

struct Spot {
  double x, y;
  double energy;
  int period;
  int next;
  int glowSlot;                 // the steady sprites, -1 before they are added
  int smokeSlots[kSmokePuffs];
  std::string effect, sound;
  bool toldOutside, toldInPlay;  // the first flare-up with an effect outside and in play is logged
};

constexpr int kMaxSpots = 16;
constexpr int kSpotLineRoom = 128;
std::vector<Spot> gSpots;

}  // namespace

int fxSpotsLoad()
{
  gSpots.clear();
  const int f = fileOpen("fx\\spots.txt");
  if (f < 0)
    return 0;
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  char line[kSpotLineRoom];
  int number = 0;
  while (fileGets(f, line, sizeof line) > 0) {
    number++;
    line[strcspn(line, "\r\n")] = '\0';
    const char* p = line + strspn(line, " \t");
    if (*p == '\0' || (p[0] == '/' && p[1] == '/'))
      continue;
    double x, y, energy;
    int period;
    char effect[64] = "", sound[64] = "", extra;
    const int fields = std::sscanf(p, "%lf %lf %lf %d %63s %63s %c", &x, &y, &energy, &period, effect, sound, &extra);
    if (fields < 4 || fields > 6 || !(energy > 1.0) ||
        energy > 1e12 || period < 100 || x < -1e5 || x > 1e5 || y < -1e5 || y > 1e5) {
      fprintf(stderr, "fx: fx\\spots.txt line %d is not \"x y energy period\" in range; skipped\n", number);
      continue;
    }
    if (int(gSpots.size()) >= kMaxSpots) {
      fprintf(stderr, "fx: fx\\spots.txt holds more than %d spots; the rest are skipped\n", kMaxSpots);
      break;
    }
    Spot spot{origin.x + x, origin.y + y, energy, period, 0, -1, {}, effect, sound, false, false};
    std::fill(std::begin(spot.smokeSlots), std::end(spot.smokeSlots), -1);
    gSpots.push_back(spot);
  }
  fileClose(f);
  fprintf(stderr, "fx: %d burning spots\n", int(gSpots.size()));
  return int(gSpots.size());
}

namespace {

constexpr int kSteadyMs = 3600000;  // the steady sprites are renewed every hour

// Whether the steady sprite added into a slot is still there (not released and not reused).
bool steadyAlive(int slot, const FLOAT64VECTOR& at)
{
  const FXSPRITE* s = slot >= 0 ? fxSpriteListBusy(fxGetSpriteList(), slot) : nullptr;
  return s && s->offset[0] == at.x && s->offset[1] == at.y && s->offset[2] == at.z;
}

// Adds a sprite with constant keys over the next hour; its slot, or -1 when it was dropped.
int addSteady(const FLOAT64VECTOR& at, float alpha, float size, int cell)
{
  FXSPRITELIST* list = fxGetSpriteList();
  const int before = fxSpriteListCount(list);
  const int now = fxNow();
  fxSpriteListAdd(list, &at, nullptr, 0.0f, alpha, alpha, alpha, alpha, size, size, size, size, now, now + 1,
                  now + 2, now + kSteadyMs, cell, nullptr, 0, nullptr);
  return fxSpriteListCount(list) > before ? fxSpriteListNewest(list) : -1;
}

}  // namespace

void fxSpotsUpdate()
{
  const int now = fxNow();
  const bool inGame = sysIsInGame();
  for (Spot& s : gSpots) {
    // The ground under the spot, as it is loaded now; no ground yet, no fire.
    FLOAT64VECTOR world{s.x, s.y, 0.0};
    piVECTOR high;
    fxWorldToRender(&high, &world);
    high.z = -10000.0f;  // far above the ground (render z grows downwards)
    FLOAT64VECTOR ground{0.0, 0.0, -1e30};
    fxGroundPoint(&high, &ground);
    if (ground.z < -1e29)
      continue;
    ground.z += 1.0;  // fxGroundPoint answers a metre below the surface
    const FLOAT64VECTOR glow{ground.x, ground.y, ground.z + 7.0};
    if (!steadyAlive(s.glowSlot, glow))
      s.glowSlot = addSteady(glow, 0.9f, 15.0f, 29);
    for (int i = 0; i < kSmokePuffs; i++) {
      const SmokePuff& puff = kSmokeColumn[i];
      const FLOAT64VECTOR at{ground.x + puff.east, ground.y + puff.north, ground.z + puff.up};
      if (!steadyAlive(s.smokeSlots[i], at))
        s.smokeSlots[i] = addSteady(at, puff.alpha, puff.size, puff.cell);
    }
    // Outside play (the start view before a spawn) only the named particle effect flares up: the
    // builder's burst would stand still there and no sound source is given.
    if (now - s.next < 0 || (!inGame && s.effect.empty()))
      continue;
    s.next = now + s.period;
    const FLOAT64VECTOR burst{ground.x, ground.y, ground.z + 1.0};
    if (inGame)
      fxExplosionBurst(&burst, s.energy);
    if (!s.effect.empty()) {
      const piVECTOR up{0.0f, 0.0f, -1.0f};
      const int id = fxSpawnEffect(s.effect.c_str(), &burst, &up, 0);
      bool& told = inGame ? s.toldInPlay : s.toldOutside;
      if (!told)
        fprintf(stderr, "fx: a burning spot sets off \"%s\" (%s) %s\n", s.effect.c_str(),
                fxFindEffect(s.effect.c_str()) ? (id ? "emitters running" : "particles") : "no such effect",
                inGame ? "in play" : "outside play");
      told = true;
    }
    if (inGame && !s.sound.empty())
      fxSoundPlayAt(s.sound.c_str(), 50.0f, 3000.0f, 3, burst.x, burst.y, burst.z);
  }
}

void fxSpotsClear() { gSpots.clear(); }

void fxSpotsRestart()
{
  for (Spot& s : gSpots) {
    s.next = fxNow();
    s.glowSlot = -1;
    std::fill(std::begin(s.smokeSlots), std::end(s.smokeSlots), -1);
    s.toldOutside = s.toldInPlay = false;
  }
}
