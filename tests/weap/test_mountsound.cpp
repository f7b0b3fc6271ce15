// The weapon-mount sounds: a single-shot weapon sounds once per new shot and cuts its previous
// sound short; an automatic weapon's loop keeps going while it fires and is cut when it stops;
// the mount lets go of a sound when it ends, so a later stop never reaches a reused slot.
#include <gtest/gtest.h>

#include <cstring>

#include "fx/fx.h"
#include "ml/mlrecords.h"
#include "weap/fx_spy.h"
#include "weap/weap.h"

namespace {
FXSOUNDCALLBACK gEnd = nullptr;
void* gEndData = nullptr;
// The fake slot's sound ends: its end callback runs once.
void endFakeSound() {
  FXSOUNDCALLBACK end = gEnd;
  gEnd = nullptr;
  if (end) end(gEndData);
}
}  // namespace

extern "C" void __real__Z21fxSoundSetEndCallbackiPFvPvE(int, FXSOUNDCALLBACK);
extern "C" void __wrap__Z21fxSoundSetEndCallbackiPFvPvE(int slot, FXSOUNDCALLBACK callback) {
  if (slot == 1000 && weaptest::fxSpy().fakeEnds) {
    endFakeSound();  // one fake slot: the sound that held it ends now, after the new one took it
    gEnd = callback;
  } else __real__Z21fxSoundSetEndCallbackiPFvPvE(slot, callback);
}
extern "C" void __real__Z22fxSoundSetCallbackDataiPv(int, void*);
extern "C" void __wrap__Z22fxSoundSetCallbackDataiPv(int slot, void* data) {
  if (slot == 1000 && weaptest::fxSpy().fakeEnds) gEndData = data;
  else __real__Z22fxSoundSetCallbackDataiPv(slot, data);
}
extern "C" void __real__Z11fxSoundStopi(int);
extern "C" void __wrap__Z11fxSoundStopi(int slot) {
  if (slot == 1000 && weaptest::fxSpy().fakeEnds) endFakeSound();
  else __real__Z11fxSoundStopi(slot);
}
extern "C" void __real__Z21fxSoundSetMaxPlayTimeii(int, int);
extern "C" void __wrap__Z21fxSoundSetMaxPlayTimeii(int slot, int ms) {
  if (slot == 1000 && weaptest::fxSpy().fakeEnds) weaptest::fxSpy().maxPlayTime = ms;
  else __real__Z21fxSoundSetMaxPlayTimeii(slot, ms);
}

namespace {

class MountSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    weaptest::fxSpy() = weaptest::FxSpy{};
    weaptest::fxSpy().fakeSlots = true;
    weaptest::fxSpy().fakeEnds = true;
    mount_ = new mlWeaponMount{};
    single_.FireType = 1;
    automatic_.FireType = 3;
    std::strcpy(mount_->weaponSounds[0], "sounds\\rifle.wav");
    std::strcpy(mount_->weaponSounds[1], "sounds\\mg.wav");
    mount_->weapons[0].type = &single_;
    mount_->weapons[1].type = &automatic_;
  }
  void TearDown() override {
    endFakeSound();
    weaptest::fxSpy() = weaptest::FxSpy{};
    delete mount_;
  }
  int played(const char* name) const { return weaptest::fxSpy().count(name, true); }
  mlWeaponMount* mount_ = nullptr;
  weaponType single_{}, automatic_{};
  const WorldPosition_m at_{1, 2, 3};
};

TEST_F(MountSounds, ASingleShotSoundsOncePerNewShot) {
  mount_->weapons[0].roundsLoaded[0] = 5;
  EXPECT_EQ(mlMountFireSound(mount_, 0, 5, &at_, nullptr), 0);  // no shot since the count
  EXPECT_EQ(played("sounds\\rifle.wav"), 0);
  mount_->weapons[0].roundsLoaded[0] = 4;
  EXPECT_EQ(mlMountFireSound(mount_, 0, 5, &at_, nullptr), 0);
  EXPECT_EQ(played("sounds\\rifle.wav"), 1);
  EXPECT_EQ(mlMountSoundSlot(mount_, 0), 1000);
  // The next shot cuts the last one short (it plays out) and sounds anew.
  mount_->weapons[0].roundsLoaded[0] = 3;
  mlMountFireSound(mount_, 0, 4, &at_, nullptr);
  EXPECT_EQ(weaptest::fxSpy().maxPlayTime, 1);
  EXPECT_EQ(played("sounds\\rifle.wav"), 2);
  EXPECT_EQ(mlMountSoundSlot(mount_, 0), 1000);
  // Its end lets go of it.
  endFakeSound();
  EXPECT_EQ(mlMountSoundSlot(mount_, 0), 0);
}

TEST_F(MountSounds, AnAutomaticLoopKeepsGoingUntilTheWeaponStops) {
  mlMountFireSound(mount_, 1, 100, &at_, nullptr);
  mlMountFireSound(mount_, 1, 99, &at_, nullptr);
  mlMountFireSound(mount_, 1, 98, &at_, nullptr);
  EXPECT_EQ(played("sounds\\mg.wav"), 1);
  EXPECT_EQ(mlMountSoundSlot(mount_, 1), 1000);
  mlMountFireSound(mount_, 1, 0, &at_, nullptr);  // out of rounds: the loop is cut
  EXPECT_EQ(weaptest::fxSpy().maxPlayTime, 1);
  EXPECT_EQ(mlMountSoundSlot(mount_, 1), 0);
  // The old sound's end, coming later, touches nothing the mount holds now.
  mlMountFireSound(mount_, 1, 50, &at_, nullptr);
  EXPECT_EQ(played("sounds\\mg.wav"), 2);
  mlMountStopSound(mount_, 1);  // stopped outright
  EXPECT_EQ(mlMountSoundSlot(mount_, 1), 0);
}

TEST_F(MountSounds, NoSoundNameOrBadWeaponPlaysNothing) {
  mount_->weaponSounds[1][0] = 0;
  EXPECT_EQ(mlMountFireSound(mount_, 1, 10, &at_, nullptr), 0);
  EXPECT_EQ(mlMountSound(mount_, 1, &at_, nullptr), 1);
  EXPECT_EQ(mlMountFireSound(mount_, 8, 10, &at_, nullptr), 1);
  EXPECT_EQ(mlMountFireSound(nullptr, 0, 10, &at_, nullptr), 1);
  EXPECT_EQ(mlMountStopSound(mount_, -1), 0);
  EXPECT_TRUE(weaptest::fxSpy().sounds.empty());
  EXPECT_EQ(mlMountSound(mount_, 0, &at_, nullptr), 0);
  EXPECT_EQ(played("sounds\\rifle.wav"), 1);
}

}  // namespace
