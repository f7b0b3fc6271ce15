// The sound cache and instances, the 3-D sound sources, the ambience and the interface sounds,
// played on the null device from wave files written into a temporary data folder.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/cfg.h"
#include "app/core/sys.h"
#include "app/gameloop.h"
#include "app/core/localplayer.h"
#include "app/core/worldclock.h"
#include "fx/fx.h"
#include "fx/snd.h"
#include "ml/ml.h"
#include "rn/rn.h"
#include "sndgen/wavwrite.h"
#include "support/data_dir.h"
#include "trn/trn.h"
#include "ui/ui.h"
#include "veh/vehicle.h"
#include "weap/weap.h"

namespace {

std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
// 8-bit mono at 11025 Hz lasting about that many seconds.
std::string tone(double seconds) {
  return str(wav::pcm(11025, 8, std::vector<uint8_t>(size_t(seconds * 11025) + 1, 128)));
}

// Busy 3-D slots whose file name contains the text.
int busyNamed(const char* text) {
  int n = 0;
  for (int slot = 1; slot <= 128; ++slot)
    if (const char* name = fxSoundGetName(slot))
      if (strstr(name, text)) ++n;
  return n;
}

int gEnded = 0;
void countEnd(void*) { ++gEnded; }

}  // namespace

namespace {

// The local player in a vehicle of that category (2: on foot; 0: no vehicle at all), as the
// sounds read him in the local player's record.
int gStandIn = 0;
void playAs(int category)
{
  localPlayerSetVehicle(category ? reinterpret_cast<vehVehicle*>(&gStandIn) : nullptr, nullptr, category);
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    data.write("sounds/loop.wav", tone(2));
    data.write("sounds/long.wav", tone(30));
    data.write("sounds/empty.wav", str(wav::pcm(11025, 8, {})));
    data.write("sounds/explosion.wav", tone(0.5));
    data.write("sounds/mg.wav", tone(2));
    data.write("sounds/mg_trail.wav", tone(0.5));
    data.write("ui/sounds/click.wav", tone(0.1));
    engConfig.soundEnable = true;
    engConfig.maxNumberSounds = 16;
    engConfig.volumeMultiplier = 1.0f;
    engConfig.ambientLevel = 0;
    ASSERT_EQ(snInit(), 1);
    ASSERT_TRUE(snSoundEnabled());
    fxSoundInit();
    uiSoundInit();
    sysSetInGame(true);
    gameloopTime = 100000;
    placeCamera(10, 20, 0);
    playAs(2);
    gEnded = 0;
  }
  void TearDown() override {
    fxSoundStopAll();
    for (int slot = 1; slot <= 16; ++slot) uiStopSound(slot, 0);
    uiSoundUpdate();
    snShutdown();
    sysSetInGame(false);
    memset(&rnCamera, 0, sizeof rnCamera);
  }
  // The camera at a world position (x, y on the ground plane, z up).
  static void placeCamera(double x, double y, double z) {
    const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
    rnCamera.position[0] = -float(x - o->x);
    rnCamera.position[1] = -float(y - o->y);
    rnCamera.position[2] = float(z + o->z);
    rnCamera.axes[1][2] = -1.0f;
    rnCamera.axes[2][1] = -1.0f;
  }
  // A started slot at a world position; its start result in *started.
  static int startAt(const char* name, double x, double y, int mode, int flags, int priority, float volume,
                     int* started) {
    const int slot = fxSoundAlloc();
    EXPECT_GT(slot, 0);
    fxSoundSetName(slot, name);
    fxSoundSetPositionMode(slot, -101);
    fxSoundSetPosition(slot, x, y, 0);
    fxSoundSetPlayMode(slot, mode);
    fxSoundSetFlags(slot, flags);
    fxSoundSetPriority(slot, priority);
    fxSoundSetVolume(slot, volume);
    fxSoundSetPitch(slot, 1.0f);
    fxSoundSetEndCallback(slot, countEnd);
    *started = fxSoundStart(slot);
    return slot;
  }
  qx3test::DataDir data;
};

// ---- cache and instances -----------------------------------------------------------------------

TEST_F(Sound, InstancesShareOneCacheEntryUnderTheSlashName) {
  SN_SOUNDDESC desc{"sounds\\explosion.wav", 1};
  snSound* a = snSoundCreate(&desc);
  ASSERT_NE(a, nullptr);
  std::filesystem::remove(data.path() + "/sounds/explosion.wav");
  snSound* b = snSoundCreate(&desc);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(a->fileName, "sounds/explosion.wav");
  EXPECT_EQ(a->bufferId, b->bufferId);
  SOUNDCACHE* entry = snCacheFind("sounds/explosion.wav");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->useCount, 2);
  snSoundFree(a);
  snSoundFree(b);
  EXPECT_EQ(entry->useCount, 0);
  EXPECT_EQ(snCacheFind("sounds/explosion.wav"), entry);

  SN_SOUNDDESC missing{"sounds/none.wav", 0};
  EXPECT_EQ(snSoundCreate(&missing), nullptr);
  EXPECT_EQ(snCacheFind("sounds/none.wav"), nullptr);
  EXPECT_EQ(snCacheCount(), 1);
  EXPECT_EQ(snSoundCreate(nullptr), nullptr);
}

TEST_F(Sound, PreloadingFindsTheTrailCompanion) {
  EXPECT_EQ(snCacheLoad("sounds\\mg.wav"), 1);
  ASSERT_NE(snCacheFind("sounds/mg_trail.wav"), nullptr);
  EXPECT_TRUE(snCacheFind("sounds/mg.wav")->flags & SN_FLAG_TRAIL);
  SN_SOUNDDESC desc{"sounds/mg.wav", 1};
  snSound* s = snSoundCreate(&desc);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->flags & SN_FLAG_TRAIL);
  snSoundFree(s);

  EXPECT_EQ(snCacheLoad("sounds/loop.wav"), 1);  // no companion
  EXPECT_FALSE(snCacheFind("sounds/loop.wav")->flags & SN_FLAG_TRAIL);
  EXPECT_EQ(snCacheLoad("sounds/none.wav"), 0);
  EXPECT_EQ(snCacheLoad(nullptr), 0);
}

TEST_F(Sound, SeventeenthPlayStopsTheNewestOfSixteen) {
  std::vector<snSound*> sounds;
  SN_SOUNDDESC desc{"sounds/loop.wav", 0};
  for (int i = 0; i < 17; ++i) {
    sounds.push_back(snSoundCreate(&desc));
    ASSERT_NE(sounds.back(), nullptr);
    snSoundSetLoop(sounds.back(), 1);
  }
  for (int i = 0; i < 16; ++i) ASSERT_EQ(snSoundPlay(sounds[size_t(i)]), 1);
  EXPECT_EQ(snSoundPlay(sounds[16]), 1);
  EXPECT_TRUE(snSoundIsPlaying(sounds[16]));
  EXPECT_FALSE(snSoundIsPlaying(sounds[15]));
  EXPECT_TRUE(snSoundIsPlaying(sounds[14]));
  EXPECT_TRUE(snSoundIsPlaying(sounds[0]));
  for (snSound* s : sounds) snSoundFree(s);
}

TEST_F(Sound, VolumeOfAnIdleInstanceIsKeptForItsPlay) {
  SN_SOUNDDESC desc{"sounds/loop.wav", 0};
  snSound* s = snSoundCreate(&desc);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(snSoundSetVolume(s, 0.25), 0);
  ASSERT_EQ(snSoundPlay(s), 1);
  ALfloat gain = 0;
  alGetSourcef(s->sourceId, AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 0.25f);
  snSoundFree(s);
}

TEST(SoundOff, EveryCallIsANoOp) {
  qx3test::DataDir data;
  engConfig.soundEnable = false;
  ASSERT_EQ(snInit(), 1);
  EXPECT_FALSE(snSoundEnabled());
  SN_SOUNDDESC desc{"sounds/none.wav", 0};
  EXPECT_EQ(snSoundCreate(&desc), nullptr);
  EXPECT_EQ(snCacheLoad("sounds/none.wav"), 1);
  EXPECT_EQ(snSoundPlay(nullptr), 1);
  fxSoundInit();
  sysSetInGame(true);
  EXPECT_EQ(fxSoundAlloc(), -1);
  EXPECT_EQ(fxSoundUpdate(), 0);
  uiSoundInit();
  EXPECT_EQ(uiPlaySound("ui/sounds/click.wav", 1, 1.0, nullptr), -1);
  fxAmbienceHold(1);
  fxAmbienceUpdate();
  sysSetInGame(false);
  EXPECT_EQ(snShutdown(), 1);
  engConfig.soundEnable = true;
}

// ---- 3-D sources -------------------------------------------------------------------------------

TEST_F(Sound, PlayModesOfTheSecondGroup) {
  const int slot = fxSoundAlloc();
  ASSERT_GT(slot, 0);
  const int table[][2] = {{200, 0}, {201, 0}, {202, 1}, {203, 1}};
  for (const auto& row : table) EXPECT_EQ(fxSoundSetPlayMode(slot, row[0]), row[1]) << row[0];
  EXPECT_EQ(fxSoundSetPlayMode(0, 202), 0);
  fxSoundStop(slot);
}

TEST_F(Sound, DistanceDelaysTheStartInWholeSeconds) {
  int started = 0;
  startAt("sounds/long.wav", 10 + 600, 20, 200, 0, 1, 1.0f, &started);
  EXPECT_EQ(started, 1);
  const int t0 = gameloopTime;
  gameloopTime = t0 + 1999;
  fxSoundUpdate();
  EXPECT_EQ(snCacheFind("sounds/long.wav"), nullptr);  // no voice yet
  gameloopTime = t0 + 2000;
  fxSoundUpdate();
  ASSERT_NE(snCacheFind("sounds/long.wav"), nullptr);
  EXPECT_EQ(snCacheFind("sounds/long.wav")->useCount, 1);

  // Near sources start at the next update; sources beyond their range are dropped at once.
  startAt("sounds/loop.wav", 10 + 150, 20, 200, 0, 1, 1.0f, &started);
  EXPECT_EQ(started, 1);
  fxSoundUpdate();
  EXPECT_NE(snCacheFind("sounds/loop.wav"), nullptr);
  startAt("sounds/loop.wav", 10 + 4000, 20, 200, 0, 1, 1.0f, &started);
  EXPECT_EQ(started, 0);
  EXPECT_EQ(gEnded, 1);
}

TEST_F(Sound, PlayTimeLimitEndsLoopsOnly) {
  int started = 0;
  const int loop = startAt("sounds/long.wav", 10, 20, 201, 2, 1, 1.0f, &started);
  ASSERT_EQ(started, 1);
  fxSoundSetMaxPlayTime(loop, 5000);
  const int once = startAt("sounds/long.wav", 10, 20, 200, 2, 1, 1.0f, &started);
  ASSERT_EQ(started, 1);
  fxSoundSetMaxPlayTime(once, 5000);
  const int t0 = gameloopTime;
  gameloopTime = t0 + 4999;
  fxSoundUpdate();
  EXPECT_EQ(busyNamed("long"), 2);
  gameloopTime = t0 + 5000;
  fxSoundUpdate();
  EXPECT_EQ(busyNamed("long"), 1);
  EXPECT_STREQ(fxSoundGetName(once), "sounds/long.wav");
  EXPECT_EQ(fxSoundGetName(loop), nullptr);
  EXPECT_EQ(gEnded, 1);
}

TEST_F(Sound, StoppingALoopStartsItsTrailUnlessTold) {
  ASSERT_EQ(snCacheLoad("sounds/mg.wav"), 1);
  int started = 0;
  int slot = startAt("sounds\\mg.wav", 10, 30, 201, 2, 1, 1.0f, &started);
  ASSERT_EQ(started, 1);
  fxSoundStop(slot);
  EXPECT_EQ(busyNamed("mg_trail.wav"), 1);
  EXPECT_EQ(gEnded, 1);
  fxSoundStopAll();
  EXPECT_EQ(busyNamed("mg"), 0);

  slot = startAt("sounds/mg.wav", 10, 30, 201, 2 | 4, 1, 1.0f, &started);
  ASSERT_EQ(started, 1);
  fxSoundStop(slot);
  EXPECT_EQ(busyNamed("mg"), 0);
}

TEST_F(Sound, ListenerRelativeSourcesPlayBeforeAnyCamera) {
  memset(&rnCamera, 0, sizeof rnCamera);
  int started = 0;
  startAt("sounds/loop.wav", 1e6, 1e6, 201, 0, 1, 1.0f, &started);
  EXPECT_EQ(started, 0);  // world sources need a listener
  const int slot = fxSoundAlloc();
  fxSoundSetName(slot, "sounds/loop.wav");
  fxSoundSetPositionMode(slot, -102);
  fxSoundSetPlayMode(slot, 201);
  EXPECT_EQ(fxSoundStart(slot), 1);
  fxSoundUpdate();
  fxSoundUpdate();
  EXPECT_STREQ(fxSoundGetName(slot), "sounds/loop.wav");
}

TEST_F(Sound, VoiceStealingTakesFinishedVoicesByRank) {
  struct Case {
    int heldClass, newClass;
    bool takes;
  } cases[] = {{1, 1, true}, {1, 5, true}, {5, 5, false}, {4, 1, false}, {8, 8, false}, {2, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.heldClass << " by " << c.newClass);
    fxSoundStopAll();
    gEnded = 0;
    int started = 0;
    // Sixteen voices whose sounds (empty files) have ended but that no update has reaped.
    for (int i = 0; i < 16; ++i) {
      startAt("sounds/empty.wav", 10, 20, 200, 2, c.heldClass, 0.5f, &started);
      ASSERT_EQ(started, 1);
    }
    startAt("sounds/loop.wav", 10, 20, 200, 2, c.newClass, 1.0f, &started);
    EXPECT_EQ(started, c.takes ? 1 : 0);
    EXPECT_EQ(busyNamed("empty"), c.takes ? 15 : 16);
  }
}

// Twenty vehicles' looping sounds of one rank near the listener and sixteen voices: the sixteen
// nearest play, the other four wait in their slots (no release, no new start), and a voice that
// comes free goes to the nearest of those waiting.
TEST_F(Sound, VoicesGoToTheNearestLoopsAndTheRestWait) {
  int slots[20];
  // Started farthest first, so that the order of starting is not the order of distance.
  for (int i = 19; i >= 0; --i) {
    const std::string name = "sounds/t" + std::to_string(i) + ".wav";
    data.write(name, tone(30));
    int started = 0;
    slots[i] = startAt(name.c_str(), 10 + 4.0 * (i + 1), 20, 201, 1, 5, 1.0f, &started);
    ASSERT_EQ(started, 1);
  }
  auto voiced = [](int i) {
    const SOUNDCACHE* entry = snCacheFind(("sounds/t" + std::to_string(i) + ".wav").c_str());
    return entry && entry->useCount == 1;
  };
  for (int frame = 0; frame < 3; ++frame) {
    fxSoundUpdate();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(voiced(i), i < 16) << "frame " << frame << ", source " << i;
    EXPECT_EQ(busyNamed("sounds/t"), 20);
    EXPECT_EQ(gEnded, 0);
  }
  fxSoundStop(slots[3]);
  fxSoundUpdate();
  EXPECT_TRUE(voiced(16));
  EXPECT_FALSE(voiced(17));
}

// With the slots nearly all taken by loops that wait for a voice, a new loop takes the slot of the
// farthest one only when it is nearer, and a single sound still finds a slot.
TEST_F(Sound, WaitingLoopsLeaveSlotsForSingleSounds) {
  data.write("sounds/far.wav", tone(30));
  int started = 0, loops = 0;
  for (int i = 0; i < 200; ++i) {
    startAt("sounds/far.wav", 10 + 50 + i * 0.01, 20, 201, 1, 5, 1.0f, &started);
    if (!started) break;
    ++loops;
    fxSoundUpdate();
  }
  EXPECT_EQ(loops, 128 - 16);  // the next one, the farthest, would have taken a reserved slot
  const int refusedAt = gEnded;
  startAt("sounds/far.wav", 10 + 60, 20, 201, 1, 5, 1.0f, &started);  // farther than all: refused
  EXPECT_EQ(started, 0);
  EXPECT_EQ(gEnded, refusedAt + 1);
  startAt("sounds/far.wav", 10 + 1, 20, 201, 1, 5, 1.0f, &started);  // nearer: takes the farthest's slot
  EXPECT_EQ(started, 1);
  EXPECT_EQ(gEnded, refusedAt + 2);
  startAt("sounds/explosion.wav", 10, 20, 200, 0, 1, 1.0f, &started);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(busyNamed("explosion"), 1);
}

TEST_F(Sound, StartTimeSetBeforeTheStartIsOverwritten) {
  const int slot = fxSoundAlloc();
  fxSoundSetName(slot, "sounds/long.wav");
  fxSoundSetPositionMode(slot, -101);
  fxSoundSetPosition(slot, 10 + 600, 20, 0);
  fxSoundSetPlayMode(slot, 200);
  fxSoundSetPriority(slot, 1);
  fxSoundSetStartTime(slot, gameloopTime - 10000);
  ASSERT_EQ(fxSoundStart(slot), 1);
  gameloopTime += 1999;
  fxSoundUpdate();
  EXPECT_EQ(snCacheFind("sounds/long.wav"), nullptr);
}

TEST_F(Sound, MutedCrewPositionAndVolumeGroupsSetTheGain) {
  int started = 0;
  startAt("sounds/long.wav", 10, 20, 203, 2, 1, 0.8f, &started);
  ASSERT_EQ(started, 1);
  SOUNDCACHE* entry = snCacheFind("sounds/long.wav");
  ASSERT_NE(entry, nullptr);
  // The gain of the playing source that holds the file's buffer.
  auto gain = [&]() {
    ALfloat g = -1;
    for (ALuint id = 1; id < 4096; ++id)
      if (alIsSource(id)) {
        ALint buffer = 0, state = 0;
        alGetSourcei(id, AL_BUFFER, &buffer);
        alGetSourcei(id, AL_SOURCE_STATE, &state);
        if (ALuint(buffer) == entry->bufferId && state == AL_PLAYING) alGetSourcef(id, AL_GAIN, &g);
      }
    return g;
  };
  EXPECT_FLOAT_EQ(gain(), 0.8f);
  fxSoundSetGroup1Volume(0.5f);
  fxSoundSetGroup2Volume(2.0f);  // clamped to 1
  fxSoundUpdate();
  EXPECT_FLOAT_EQ(gain(), 0.4f);
  fxSoundMuteCrewPosition(0);
  fxSoundMuteCrewPosition(16);  // ignored
  fxSoundUpdate();
  EXPECT_FLOAT_EQ(gain(), 0.0f);
  fxSoundStopAll();  // also lifts the mute marks
  fxSoundSetGroup1Volume(1.0f);
  startAt("sounds/long.wav", 10, 20, 201, 2, 1, 0.7f, &started);
  fxSoundUpdate();
  EXPECT_FLOAT_EQ(gain(), 0.7f);
}

TEST_F(Sound, TheTrailOfARoundsSoundHasNoRound) {
  ASSERT_EQ(snCacheLoad("sounds/mg.wav"), 1);
  weapAmmo round{};
  round.position[0] = 10;
  round.position[1] = 20;
  round.velocity[0] = 300;
  const int slot = fxSoundAlloc();
  fxSoundSetName(slot, "sounds/mg.wav");
  fxSoundSetPositionMode(slot, -104);
  fxSoundSetMovingBody(slot, &round);
  fxSoundSetPlayMode(slot, 201);
  fxSoundSetPriority(slot, 1);
  fxSoundSetFlags(slot, 2);
  ASSERT_EQ(fxSoundStart(slot), 1);
  fxSoundUpdate();
  EXPECT_STREQ(fxSoundGetName(slot), "sounds/mg.wav");
  // The round ends: its sound goes, and the trail started for it finds no round to follow.
  round.soundSlot = slot;
  fxSoundReleaseRoundSound(&round);
  EXPECT_EQ(busyNamed("mg"), 0);
  EXPECT_EQ(round.soundSlot, slot);
  fxSoundReleaseRoundSound(nullptr);
  // The slot taken since by another sound: the round's stale slot number stops nothing.
  const int other = fxSoundAlloc();
  ASSERT_EQ(other, slot);
  weapAmmo next = round;
  fxSoundSetName(other, "sounds/mg.wav");
  fxSoundSetPositionMode(other, -104);
  fxSoundSetMovingBody(other, &next);
  fxSoundSetPlayMode(other, 201);
  fxSoundSetPriority(other, 1);
  fxSoundSetFlags(other, 2);
  ASSERT_EQ(fxSoundStart(other), 1);
  fxSoundReleaseRoundSound(&round);
  EXPECT_EQ(busyNamed("mg"), 1);
}

TEST_F(Sound, AVehiclesEngineSourcesAreReleased) {
  ASSERT_EQ(snCacheLoad("sounds/mg.wav"), 1);
  auto vehicle = std::make_unique<vehVehicle>();
  for (auto& engine : vehicle->anim.engineSound)
    for (int32_t& slot : engine) slot = 0;
  int& held = vehicle->anim.engineSound[7][3];
  held = fxSoundAlloc();
  fxSoundSetName(held, "sounds/mg.wav");
  fxSoundSetPlayMode(held, 201);
  fxSoundSetPriority(held, 1);
  fxSoundSetPositionMode(held, -102);
  ASSERT_EQ(fxSoundStart(held), 1);
  EXPECT_EQ(busyNamed("mg"), 1);
  EXPECT_EQ(fxSoundReleaseVehicleSounds(nullptr), 0);
  EXPECT_EQ(fxSoundReleaseVehicleSounds(vehicle.get()), 1);
  EXPECT_EQ(busyNamed("mg"), 0);
  EXPECT_EQ(held, -1);
  EXPECT_EQ(vehicle->anim.engineSound[0][0], 0);
}

TEST_F(Sound, AnObjectGoingAwayReleasesItsSources) {
  OBJECT* object = obNewObject();
  ASSERT_TRUE(obIsObject(object));
  // The object stands at the camera.
  memset(&object->matrix, 0, sizeof object->matrix);
  for (int i = 0; i < 4; ++i) object->matrix.m[i][i] = 1.0f;
  for (int i = 0; i < 3; ++i) object->matrix.m[3][i] = -rnCamera.position[i];
  int slots[2];
  for (int& slot : slots) {
    slot = fxSoundAlloc();
    fxSoundSetName(slot, "sounds/long.wav");
    fxSoundSetPositionMode(slot, -103);
    EXPECT_TRUE(fxSoundAttachObject(slot, object));
    fxSoundSetPlayMode(slot, 201);
    fxSoundSetPriority(slot, 1);
    fxSoundSetFlags(slot, 2);
    fxSoundSetEndCallback(slot, countEnd);
    ASSERT_EQ(fxSoundStart(slot), 1);
  }
  EXPECT_TRUE(object->flags2 & 0x80000);
  fxSoundUpdate();
  EXPECT_EQ(busyNamed("long"), 2);
  fxSoundStop(slots[0]);
  EXPECT_EQ(busyNamed("long"), 1);
  fxSoundKillByObject(object);
  EXPECT_EQ(busyNamed("long"), 0);
  EXPECT_EQ(gEnded, 2);

  const int slot = fxSoundAlloc();
  EXPECT_FALSE(fxSoundAttachObject(slot, reinterpret_cast<OBJECT*>(&gEnded)));  // not an object
  fxSoundStop(slot);
  obFreeObject(object);
}

// ---- ambience ----------------------------------------------------------------------------------

class Ambience : public Sound {
 protected:
  void writeRegions(const char* city) {
    data.write("sounds/ambience/city_region.txt", city);
    data.write("sounds/ambience/river_region.txt", "");
    data.write("sounds/ambience/coast_region.txt", "");
  }
};

TEST_F(Ambience, RegionRectanglesAreStrictlyInside) {
  writeRegions("100 200 300 400\n");
  ASSERT_EQ(fxAmbienceInit(), 1);
  const struct {
    int x, y;
    bool inside;
  } points[] = {{101, 201, true}, {100, 250, false}, {300, 250, false}, {299, 399, true}, {150, 400, false}};
  for (const auto& p : points) {
    placeCamera(p.x, p.y, 0);
    fxAmbienceUpdate();
    fxAmbienceUpdate();
    EXPECT_EQ((fxAmbienceFlags() & 4) != 0, p.inside) << p.x << "," << p.y;
  }
}

TEST_F(Ambience, DayAndNightFromTheWorldClock) {
  writeRegions("");
  ASSERT_EQ(fxAmbienceInit(), 1);
  const struct {
    uint32_t second;
    int flag;
  } table[] = {{0, 2}, {1, 1}, {21599, 1}, {21600, 2}, {43200, 2}, {64800, 2}, {64801, 1}, {86399, 1}};
  for (const auto& row : table) {
    clockSetSecondOfDay(row.second);
    fxAmbienceUpdate();
    EXPECT_EQ(fxAmbienceFlags() & 3, row.flag) << row.second;
  }
  clockSetSecondOfDay(43200);
}

TEST_F(Ambience, RegionFilesAreNeededOnlyWhileTheAmbienceIsOn) {
  engConfig.ambientLevel = 2;
  EXPECT_EQ(fxAmbienceInit(), 1);  // off: no file read
  engConfig.ambientLevel = 0;
  EXPECT_EQ(fxAmbienceInit(), 0);  // on, and the files are missing
  writeRegions("");
  EXPECT_EQ(fxAmbienceInit(), 1);
}

TEST_F(Ambience, OnlyTheWindSoundsInTheFirstThirtySeconds) {
  writeRegions("-1000 -1000 1000 1000\n");
  for (const char* n : {"gust1", "gust2", "bird1", "bird2", "bird3", "bird4", "bird5", "bird6", "bird7", "bird8",
                        "bird9", "fly1", "dog1", "dog2"})
    data.write(std::string("sounds/ambience/") + n + ".wav", tone(30));
  clockSetSecondOfDay(43200);
  ASSERT_EQ(fxAmbienceInit(), 1);
  const int t0 = gameloopTime;
  fxAmbienceUpdate();
  EXPECT_EQ(busyNamed("gust"), 2);
  gameloopTime = t0 + 29999;
  fxAmbienceUpdate();
  EXPECT_EQ(busyNamed("bird"), 0);
  EXPECT_EQ(busyNamed("dog"), 0);
  // The dogs' first start times are due at once; the birds' were drawn when the day began,
  // within their interval of five minutes.
  gameloopTime = t0 + 30000;
  fxAmbienceUpdate();
  EXPECT_EQ(busyNamed("dog"), 2);
  gameloopTime = t0 + 330000;
  fxAmbienceUpdate();
  EXPECT_EQ(busyNamed("bird"), 9);
  EXPECT_EQ(busyNamed("owl"), 0);

  // A loud sound holds everything but the wind off for 30 s after its last hold.
  fxSoundStopAll();
  gameloopTime = t0 + 400000;
  fxAmbienceHold(1);
  gameloopTime = t0 + 410000;
  fxAmbienceHold(1);
  gameloopTime = t0 + 439999;
  fxAmbienceUpdate();
  EXPECT_EQ(busyNamed("bird"), 0);
  fxAmbienceShutdown();
}

TEST_F(Ambience, TheVehicleDecidesWhatMayPlay) {
  writeRegions("-1000 -1000 1000 1000\n");
  for (const char* n : {"gust1", "gust2", "dog1", "dog2"})
    data.write(std::string("sounds/ambience/") + n + ".wav", tone(30));
  const struct {
    int category;
    int gusts, dogs;
  } table[] = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {5, 2, 0}, {2, 2, 2}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.category);
    fxSoundStopAll();
    playAs(row.category);
    ASSERT_EQ(fxAmbienceInit(), 1);
    const int t0 = gameloopTime;
    fxAmbienceUpdate();
    gameloopTime = t0 + 30000;
    fxAmbienceUpdate();
    EXPECT_EQ(busyNamed("gust"), row.gusts);
    EXPECT_EQ(busyNamed("dog"), row.dogs);
  }
  playAs(2);
}

// ---- interface sounds -----------------------------------------------------------------------

TEST_F(Sound, InterfaceSlotsAreHandedOutFromSixteenDown) {
  EXPECT_EQ(uiPlaySound("ui/sounds/click.wav", 1, 1.0, nullptr), 16);
  EXPECT_EQ(uiPlaySound("ui/sounds/none.wav", 1, 1.0, nullptr), -1);
  EXPECT_EQ(uiPlaySound("sounds/loop.wav", 1, 1.0, "a script of forty characters, give or ta"), 15);
  EXPECT_STREQ(uiSoundScript(15), "a script of forty characters, g");
  for (int slot = 14; slot >= 1; --slot) EXPECT_EQ(uiPlaySound("sounds/loop.wav", 0, 0.5, ""), slot);
  EXPECT_EQ(uiPlaySound("sounds/loop.wav", 1, 1.0, nullptr), -1);  // all busy
  uiSetSoundVolume(0, 1.0);
  uiSetSoundVolume(17, 1.0);
  uiStopSound(-1, 1);
}

TEST_F(Sound, StoppedInterfaceSoundsAreReapedAtTheNextUpdate) {
  const int looped = uiPlaySound("sounds/loop.wav", 0, 1.0, "keep");
  const int cleared = uiPlaySound("sounds/loop.wav", 0, 1.0, "drop");
  uiSoundUpdate();
  EXPECT_STREQ(uiSoundScript(looped), "keep");  // loops hold their slot
  uiStopSound(looped, 1);
  uiStopSound(cleared, 0);
  EXPECT_STREQ(uiSoundScript(looped), "keep");
  EXPECT_STREQ(uiSoundScript(cleared), "");
  uiSoundUpdate();
  EXPECT_EQ(uiSoundScript(looped), nullptr);
  EXPECT_EQ(uiSoundScript(cleared), nullptr);
  // The last reaped slot is handed out first.
  EXPECT_EQ(uiPlaySound("sounds/loop.wav", 1, 1.0, nullptr), looped);
}

}  // namespace

// A hit on the ground plays one of its row's impact sounds. The table's name columns are words:
// blanks after a name (as the file once had them) end it, so the sound found is the file itself.
TEST_F(Sound, GroundImpactSoundsAreTheTableNamesWithoutTheirBlanks) {
  data.write("vehicles/ground.csv",
             "default,1,0.02,0.9,0.8,1,0,0,0,1,1,sounds\\explosion.wav ,sounds\\explosion.wav ,"
             "sounds\\explosion.wav ,1.0,1.0,0,0,0,0,0,0,0,0,0,1\n");
  ASSERT_EQ(mlLoadGroundSurfaces(), 0);
  const FLOAT64VECTOR at{15, 20, 0};
  EXPECT_EQ(fxSurfaceImpactSound(&at, 1000.0f, "terrain/clear1.bmp"), 1);
  int exact = 0;
  for (int slot = 1; slot <= 128; ++slot)
    if (const char* name = fxSoundGetName(slot)) exact += strcmp(name, "sounds\\explosion.wav") == 0;
  EXPECT_EQ(exact, 1);
  EXPECT_EQ(busyNamed(" "), 0);
  mlFreeGroundSurfaces();
}

// Every impact sound the demo's ground table names is a sound file of the demo.
TEST(DemoGround, ImpactSoundsAreDemoFiles) {
  qx3test::LooseDemoData demo;
  ASSERT_EQ(mlLoadGroundSurfaces(), 0);
  for (const char* key : {"default", "clear1", "farms1", "forest1", "road1", "dunes1", "rocky1", "icy1", "null1",
                          "water1"}) {
    // One of three names is picked per hit: enough picks see each of them.
    for (int i = 0; i < 30; ++i) {
      const char* name = nullptr;
      float a = 0, b = 0;
      ASSERT_EQ(mlGetSurfaceByTexture(&name, &a, &b, key), 0) << key;
      ASSERT_NE(name, nullptr) << key;
      std::string path = name;
      for (char& c : path)
        if (c == '\\') c = '/';
      EXPECT_TRUE(std::filesystem::is_regular_file(qx3test::demoDataRoot() + path)) << key << ": \"" << name << "\"";
    }
  }
  mlFreeGroundSurfaces();
}
