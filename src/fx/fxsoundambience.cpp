// The ambience: occasional background sounds around the viewer. Where the viewer is comes from
// three region files of rectangles (city, river, coast), when from the world clock; each sound
// is one 3-D source whose next start is drawn at random within its group's interval.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/sys.h"
#include "app/core/cfg.h"
#include "app/core/file.h"
#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "app/core/worldclock.h"
#include "fx/fx.h"
#include "fx/fxsimulation.h"
#include "fx/snd.h"
#include "ml/mlrecords.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "veh/screensservice.h"
#include "veh/veh.h"

namespace {

// Works out on each update which groups of sounds may play and starts the ones that are due.
// fxAmbienceInit() loads the rectangles and fills gGroupSounds; fxAmbienceUpdate() then refreshes
// gFlags from position and clock, and play() passes each permitted group to playGroup(). A started
// source carries a pointer to its AMBIENTSOUND, through which soundEnded() marks it finished and
// draws its next start. gLevel is both the switch, with 0 for off, and a factor on the intervals,
// while gHoldStamp keeps every group but the wind waiting.
enum : int { AMB_NIGHT = 1, AMB_DAY = 2, AMB_CITY = 4, AMB_RIVER = 8, AMB_COAST = 0x10 };
enum { GROUP_WIND, GROUP_NIGHT, GROUP_DAY, GROUP_RIVER, GROUP_COAST, GROUP_CITY, GROUP_COUNT };

// A region file longer than this many rectangles is cut short.
constexpr size_t kMaxRectangles = 65536;
// After a hold, only the wind sounds for this long.
constexpr uint32_t kHoldMs = 29999;

struct AMBIENTSOUND {
  int32_t slot;        // positive while playing, -1 after it ended, 0 before its first play
  uint32_t nextStart;  // game clock, ms
  int32_t flags;       // 1 or 2: random volume, placed at the viewer
  char fileName[64];
  int group;
};

struct GroupDef {
  const char* sounds[10];
  int count;
  uint32_t interval;  // ms at level factor 1
  // Multiplies the random number in drawStart(), together with gLevel except when a river sound
  // ends.
  int k;
  int flags;
};

// Indexed by the GROUP_ values, so the rows must keep that enum's order.
const GroupDef kGroups[GROUP_COUNT] = {
    {{"gust1", "gust2"}, 2, 120000, 2, 1},
    {{"cricket1", "cricket2", "owl1", "owl2", "fly1"}, 5, 180000, 3, 0},
    {{"bird1", "bird2", "bird3", "bird4", "bird5", "bird6", "bird7", "bird8", "bird9", "fly1"}, 10, 300000, 5, 0},
    {{"frog1", "fly1", "fly2"}, 3, 180000, 3, 0},
    {{"ocean"}, 1, 180000, 3, 2},
    {{"dog1", "dog2"}, 2, 300000, 5, 0},
};

struct Rect {
  int32_t xmin, ymin, xmax, ymax;
};

struct Region {
  const char* file;
  int flag;
  std::vector<Rect> rects;
  int cursor = -1;  // the rectangle to test next; -1 starts again at the first
  int inside = -1;  // the rectangle the viewer is inside, or -1
};

// Indexed by the REGION_ values below, so both orders must change together.
Region gRegions[3] = {
    {"sounds\\ambience\\city_region.txt", AMB_CITY, {}},
    {"sounds\\ambience\\river_region.txt", AMB_RIVER, {}},
    {"sounds\\ambience\\coast_region.txt", AMB_COAST, {}},
};
enum { REGION_CITY, REGION_RIVER, REGION_COAST };

std::vector<AMBIENTSOUND> gGroupSounds[GROUP_COUNT];
uint32_t gIntervals[GROUP_COUNT];
int gLevel = 0;  // the level factor f
int gFlags = 0;
bool gHold = false;
uint32_t gHoldStamp = 0;
bool gFirstArm = true;
bool gPrevHatch = true, gPrevCanopy = true;

uint32_t nowMs() { return uint32_t(gameloopTime); }

// Setting 1 gives factor 2, which doubles the intervals and makes the sounds rarer; a setting
// other than 0 and 1 turns the ambience off.
int levelFromSetting() {
  switch (engConfig.ambientLevel) {
    case 0: return 1;
    case 1: return 2;
    default: return 0;
  }
}

// The group's interval; one drawn with the current factor when the ambience was off at start-up.
uint32_t interval(int group) {
  // A stored interval keeps the factor read at init, even if gLevel is read again later.
  if (gIntervals[group]) return gIntervals[group];
  return kGroups[group].interval * uint32_t(gLevel ? gLevel : 1);
}

// The remainder keeps the delay below the interval, which is never 0. For wind at factor 2, k is 4
// and the interval 240000 ms, so a random 10000 gives a start 40 s from now.
uint32_t drawStart(int group, int k) {
  const int r = mathRandShort();
  return nowMs() + uint32_t(k * r) % interval(group);
}

void armGroup(int group) {
  for (AMBIENTSOUND& s : gGroupSounds[group]) s.nextStart = drawStart(group, gLevel * kGroups[group].k);
}

void rearm() {
  if (gLevel == 0) return;
  for (int g : {GROUP_DAY, GROUP_NIGHT, GROUP_WIND, GROUP_COAST, GROUP_CITY, GROUP_RIVER}) armGroup(g);
  // The first arming after init also begins a hold; when it runs out, play() arms the groups
  // again.
  if (gFirstArm) {
    gFirstArm = false;
    gHold = true;
    gHoldStamp = nowMs();
  }
}

// The pointer leads into gGroupSounds, so those vectors must not move their elements while a sound
// plays. With the ambience off, gLevel makes k 0 (river apart) and the start is simply now;
// rearm() draws afresh when it comes back.
void soundEnded(void* data) {
  AMBIENTSOUND* s = static_cast<AMBIENTSOUND*>(data);
  s->slot = -1;
  const int k = s->group == GROUP_RIVER ? kGroups[GROUP_RIVER].k : gLevel * kGroups[s->group].k;
  s->nextStart = drawStart(s->group, k);
}

bool readRegion(Region& region) {
  region.rects.clear();
  region.cursor = region.inside = -1;
  int handle = fileOpen(region.file);
  if (handle < 0) {
    fprintf(stderr, "ambience: the region file %s does not open\n", region.file);
    return false;
  }
  char line[79];
  while (fileGets(handle, line, sizeof line) > 0) {
    if (region.rects.size() >= kMaxRectangles) {
      fprintf(stderr, "ambience: %s holds more than %zu rectangles; the rest is left out\n", region.file,
              kMaxRectangles);
      break;
    }
    Rect r{0, 0, 0, 0};
    // Numbers missing from the line stay 0. A blank line gives 0 0 0 0, which inside() cannot
    // match because its limits are strict.
    sscanf(line, "%d %d %d %d%*c", &r.xmin, &r.ymin, &r.xmax, &r.ymax);
    region.rects.push_back(r);
  }
  fileClose(handle);
  fprintf(stderr, "ambience: %s: %zu rectangles\n", region.file, region.rects.size());
  return true;
}

bool inside(const Rect& r, int a, int b) { return r.xmin < a && a < r.xmax && r.ymin < b && b < r.ymax; }

// Tests one rectangle of a region per call: entering is noticed within as many calls as the
// region has rectangles, leaving at once.
void checkRegion(Region& region) {
  if (region.rects.empty()) return;
  if (region.cursor < 0) region.cursor = 0;
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  // Origin and camera are cut to whole numbers separately: origin 5000.7 and camera -120.5 give
  // 5000 + 120 = 5120.
  const int a = int(o ? o->x : 0.0) - int(rnCamera.position[0]);
  const int b = int(o ? o->y : 0.0) - int(rnCamera.position[1]);
  // While inside, only the remembered rectangle is tested, so stepping into an adjoining one drops
  // the flag until the cursor gets there.
  if (region.inside >= 0) {
    if (inside(region.rects[size_t(region.inside)], a, b)) {
      gFlags |= region.flag;
    } else {
      gFlags &= ~region.flag;
      region.inside = -1;
    }
  } else if (inside(region.rects[size_t(region.cursor)], a, b)) {
    region.inside = region.cursor;
    gFlags |= region.flag;
  }
  if (++region.cursor >= int(region.rects.size())) region.cursor = -1;
}

void checkDayNight() {
  uint32_t s = 0;
  clockGetSecondOfDay(&s);
  const bool night = (s >= 1 && s <= 21599) || (s >= 64801 && s <= 86399);
  const int before = gFlags;
  gFlags = (gFlags & ~(AMB_NIGHT | AMB_DAY)) | (night ? AMB_NIGHT : AMB_DAY);
  // The region bits do not change here, so a difference means that day and night swapped or that
  // the flags had been cleared.
  if (gFlags != before) armGroup(night ? GROUP_NIGHT : GROUP_DAY);
}

void playGroup(int group) {
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  const double ox = o ? o->x : 0.0, oy = o ? o->y : 0.0, oz = o ? o->z : 0.0;
  for (AMBIENTSOUND& s : gGroupSounds[group]) {
    if (s.slot > 0 || nowMs() < s.nextStart) continue;
    const int slot = fxSoundAlloc();
    // With no source free, the rest of the group stays due and is tried again on the next call.
    if (slot < 0) return;
    // Stored before the start, so that it cannot overwrite the -1 set by soundEnded().
    s.slot = slot;
    fxSoundSetPriority(slot, 1);
    fxSoundSetPitch(slot, 1.0f);
    fxSoundSetPositionMode(slot, -101);
    fxSoundSetPlayMode(slot, 202);
    fxSoundSetEndCallback(slot, soundEnded);
    fxSoundSetName(slot, s.fileName);
    fxSoundSetCallbackData(slot, &s);
    // The viewer's world position.
    double x = ox - rnCamera.position[0], y = oy - rnCamera.position[1], z = rnCamera.position[2] + oz;
    if (s.flags & 3) {
      fxSoundSetVolume(slot, mathRandUnit());
    } else {
      fxSoundSetVolume(slot, 1.0f);
      x += 50.0f * mathRandUnit();
      y += 50.0f * mathRandUnit();
      z += 50.0f * mathRandUnit();
    }
    fxSoundSetPosition(slot, x, y, z);
    fxSoundSetMaxDistance(slot, 100.0f);
    fxSoundSetRefDistance(slot, 10.0f);
    fxSoundStart(slot);
  }
}

void play() {
  playGroup(GROUP_WIND);
  // The unsigned difference stays right when the clock wraps; the other groups go on from 30000 ms
  // after the stamp.
  if (nowMs() - gHoldStamp <= kHoldMs) return;
  // New starts are drawn here, so sounds that fell due during the hold do not all begin together.
  if (gHold && gLevel != 0) {
    gHold = false;
    rearm();
  }
  if (gFlags & AMB_NIGHT) playGroup(GROUP_NIGHT);
  if (gFlags & AMB_DAY) playGroup(GROUP_DAY);
  if (gFlags & AMB_RIVER) playGroup(GROUP_RIVER);
  if (gFlags & AMB_COAST) playGroup(GROUP_COAST);
  if (gFlags & AMB_CITY) playGroup(GROUP_CITY);
}

int vehicleCategory() {
  for (int c = 1; c <= 5; ++c)
    if (localPlayerCategoryIs(c)) return c;
  return 0;
}

}  // namespace

int fxAmbienceInit() {
  gLevel = levelFromSetting();
  gFlags = 0;
  gHold = false;
  gFirstArm = true;
  // Both count as open before the first check: a crew that starts closed in is seen as closing and
  // silences the ambience, while one that starts open triggers nothing.
  gPrevHatch = gPrevCanopy = true;
  for (uint32_t& i : gIntervals) i = 0;
  for (auto& g : gGroupSounds) g.clear();
  for (Region& r : gRegions) {
    r.rects.clear();
    r.cursor = r.inside = -1;
  }
  if (gLevel == 0) return 1;
  for (Region& r : gRegions)
    if (!readRegion(r)) return 0;
  for (int g = 0; g < GROUP_COUNT; ++g) {
    for (int i = 0; i < kGroups[g].count; ++i) {
      // Zeroed, so a sound that is never armed has start 0 and is due at once.
      AMBIENTSOUND s{};
      snprintf(s.fileName, sizeof s.fileName, "sounds\\ambience\\%s.wav", kGroups[g].sounds[i]);
      s.flags = kGroups[g].flags;
      s.group = g;
      gGroupSounds[g].push_back(s);
    }
    gIntervals[g] = kGroups[g].interval * uint32_t(gLevel);
  }
  gHoldStamp = nowMs();
  return 1;
}

void fxAmbienceUpdate() {
  if (!snSoundEnabled()) return;
  // Runs outside the game too, so the flags are already current when play begins.
  if (gLevel != 0) {
    checkRegion(gRegions[REGION_CITY]);
    checkRegion(gRegions[REGION_COAST]);
    checkRegion(gRegions[REGION_RIVER]);
    checkDayNight();
  }
  if (!sysIsInGame()) return;
  const int category = vehicleCategory();
  if (category == 3 || category == 0 || category == 1) return;
  if (gLevel != 0 && category == 5) {
    // Leaves only the wind to play. The next update sets the flags again from the remembered
    // rectangles and the clock.
    gFlags = 0;
    play();
    return;
  }
  if (category == 4) {
    const int p = localPlayer().crewPosition;
    const bool canopy = fxCrewOpeningOpen(p, true), hatch = fxCrewOpeningOpen(p, false);
    if ((hatch && !gPrevHatch) || (canopy && !gPrevCanopy)) {
      gLevel = levelFromSetting();
      rearm();
    }
    // Tested after the opening case, so if one opens as the other closes, the ambience ends up
    // off.
    if ((!hatch && gPrevHatch) || (!canopy && gPrevCanopy)) gLevel = 0;
    gPrevHatch = hatch;
    gPrevCanopy = canopy;
  }
  if (gLevel != 0) play();
}

// Nonzero starts or restarts the hold. Zero draws new starts if a hold is pending but leaves the
// stamp, so play() still counts the quiet time from it.
void fxAmbienceHold(int hold) {
  if (gLevel == 0 || !snSoundEnabled()) return;
  if (hold) {
    gHold = true;
    gHoldStamp = nowMs();
  } else if (gHold) {
    gHold = false;
    rearm();
  }
}

// Sounds already playing are not stopped here; no new ones start until the level is read from the
// setting again.
void fxAmbienceOff() { gLevel = 0; }

void fxAmbienceRestore() {
  if (!snSoundEnabled()) return;
  gLevel = levelFromSetting();
  rearm();
}

void fxAmbienceShutdown() {
  if (!snSoundEnabled()) return;
  if (gLevel != 0) {
    gHold = true;
    gHoldStamp = nowMs();
  }
  // Without rectangles checkRegion() does nothing. The sound lists stay, since callbacks of
  // running sources point into them.
  for (Region& r : gRegions) {
    r.rects.clear();
    r.cursor = r.inside = -1;
  }
}

int fxAmbienceFlags() { return gFlags; }

bool fxCrewOpeningOpen(int position, bool first)
{
  const int i = position >= 0 && position < ML_CREW_POSITIONS ? position : 0;
  const mlVEHICLE* model = localPlayer().model;
  if (!model) return false;
  const mlCREW_POSITION& p = model->positions[i];
  // Reports both openings as open, so the update sees no opening or closing for such a position.
  if (p.alwaysExposed) return true;
  if (!(first ? p.exposedByCanopy : p.exposedByHatch)) return false;
  float canopy = 0.0f, hatch = 0.0f;
  vehGetOpenings(localPlayer().vehicle, i, &canopy, &hatch);
  return (first ? canopy : hatch) > 0.0f;
}
