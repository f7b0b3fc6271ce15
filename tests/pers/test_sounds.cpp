// Persona sounds: hit-sound queuing, the master volume factor and the concussion of a blast.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pers/persprivate.h"
#include "pers_fixture.h"
#include "rn/rn.h"
#include "weap/weap.h"

using namespace perstest;

namespace {

class Sounds : public PersonaTest {
 protected:
  void SetUp() override {
    PersonaTest::SetUp();
    v_ = &vehicleWithEye(VEH_TYPE_GROUND);
    v_->type->HitEnergyMaxVolume = 20.0f;
    persEnterVehicle(asVehicle(v_), 0);
    object_ = tree_.node("hull", v_->root);
    persBlackoutReset();
  }
  int used() const {
    int n = 0;
    for (const persHitSound& h : persGetPersonaState()->hitSounds) n += h.used;
    return n;
  }
  TestVehicle* v_ = nullptr;
  OBJECT* object_ = nullptr;
};

TEST_F(Sounds, HitsAreQueuedWithTheirVolumesAndDelays) {
  const persHitSound* slots = persGetPersonaState()->hitSounds;
  persAddHitSounds(object_, 2, 10.0f);
  ASSERT_EQ(used(), 2);
  EXPECT_FLOAT_EQ(slots[0].volume, 0.35f);
  EXPECT_EQ(slots[0].due, gameloopTime);
  EXPECT_GE(slots[1].volume, 0.25f);
  EXPECT_LE(slots[1].volume, 0.75f);
  EXPECT_GE(slots[1].due, gameloopTime);
  EXPECT_LT(slots[1].due, gameloopTime + 500);
  // Nothing without an object or a count; hits beyond the 64 slots are dropped.
  persAddHitSounds(nullptr, 3, 10.0f);
  persAddHitSounds(object_, 0, 10.0f);
  EXPECT_EQ(used(), 2);
  persAddHitSounds(object_, 100, 10.0f);
  EXPECT_EQ(used(), PERS_HIT_SOUND_SLOTS);
  // A slot due at time 0 is still in use until it plays.
  persEnterVehicle(asVehicle(v_), 0);
  gameloopTime = 0;
  persAddHitSounds(object_, 1, 40.0f);
  EXPECT_EQ(used(), 1);
  EXPECT_EQ(slots[0].volume, 1.0f);
}

// The world outside is heard through the position's canopy and hatch as the vehicle opens them;
// factors from bad vehicle files are held to 0..1.
TEST_F(Sounds, OutsideSoundsComeInThroughTheOpenings) {
  mlCREW_POSITION& p = v_->physics->positions[0];
  p.hatchClosedVolume = 0.6f;
  p.hatchOpenVolume = 0.1f;
  const struct {
    float canopyClosed, canopyOpen, canopy, hatch, factor;
  } cases[] = {
      {0, 0, 0, 0, 0.4f},  {0, 0, 0, 1, 0.9f},        {0, 0, 0, 0.5f, 0.65f},
      {0.5f, 0, 0, 1, 0.45f}, {0.5f, 0, 1, 1, 0.9f}, {-3, 0, 0, 0, 1.0f},
      {5, 0, 0, 0, 0.0f},  {NAN, 0, 0, 0, 1.0f},
  };
  for (const auto& c : cases) {
    p.canopyClosedVolume = c.canopyClosed;
    p.canopyOpenVolume = c.canopyOpen;
    v_->record->anim.canopy[0] = c.canopy;
    v_->record->anim.hatch[0] = c.hatch;
    float factor = -1;
    ASSERT_TRUE(persOutsideSoundFactor(&factor));
    EXPECT_NEAR(factor, c.factor, 1e-5f) << c.canopyClosed << " " << c.canopy << " " << c.hatch;
  }
  // An exposed position hears everything.
  p.alwaysExposed = 1;
  float factor = -1;
  ASSERT_TRUE(persOutsideSoundFactor(&factor));
  EXPECT_EQ(factor, 1.0f);
  p.alwaysExposed = 0;
}

TEST_F(Sounds, TheMasterVolumeFadesWithBlackoutAndRinging) {
  persPersonaState& s = *persGetPersonaState();
  const struct {
    float blackout;
    int ringing;
    float factor;
  } cases[] = {{0.0f, 0, 1.0f}, {0.5f, 0, 1.0f}, {0.75f, 0, 0.5f}, {1.0f, 0, 0.0f}, {0.0f, 7, 0.1f}};
  for (const auto& c : cases) {
    s.blackout = c.blackout;
    s.ringSound = c.ringing;
    EXPECT_NEAR(persMasterVolumeFactor(), c.factor, 1e-6f) << c.blackout << " " << c.ringing;
  }
  s.blackout = 0.0f;
  s.ringSound = 0;
}

TEST_F(Sounds, ABlastFlashesByClosenessAndFarOnesDoNot) {
  weapAmmoType type{};
  type.explosive = 1.0e6f;
  weapAmmo round{};
  round.type = &type;
  for (float& p : rnCamera.position) p = 0.0f;
  const float reach = std::pow(1.0e6f, 0.215f);
  round.position[0] = 0.0;
  round.position[2] = 2.0 * reach;  // far beyond reach: nothing
  persExplosionNearby(&round);
  EXPECT_EQ(persCurrentFlash(), nullptr);
  round.position[2] = 0.0;  // at the eye: distance counts as 1
  persExplosionNearby(&round);
  const persFlash* f = persCurrentFlash();
  ASSERT_NE(f, nullptr);
  const float c = 1.0f - 1.0f / reach;
  EXPECT_NEAR(f->magnitude, std::min(c * reach, 32.0f), 1e-3f);
  EXPECT_EQ(f->duration, int(std::lround(c * 5000.0f)));
  // The same blast at an eye away from the world's origin: the eye's place and the round's are
  // both taken in the camera's frame (x and y negated), where they meet.
  persBlackoutReset();
  const float eye[3] = {30.0f, 40.0f, 10.0f};
  for (int j = 0; j < 3; j++) rnCamera.position[j] = eye[j];
  round.position[0] = -eye[0];
  round.position[1] = -eye[1];
  round.position[2] = eye[2];
  persExplosionNearby(&round);
  ASSERT_NE(persCurrentFlash(), nullptr) << "a blast at an eye off the origin went unfelt";
  EXPECT_NEAR(persCurrentFlash()->magnitude, std::min(c * reach, 32.0f), 1e-3f);
  for (float& p : rnCamera.position) p = 0.0f;
  round.position[0] = round.position[1] = round.position[2] = 0.0;
  // A dud does nothing.
  persBlackoutReset();
  type.explosive = 0.0f;
  persExplosionNearby(&round);
  EXPECT_EQ(persCurrentFlash(), nullptr);
}

}  // namespace

// Sound slots without a sound device, while a test asks for them: slot 1000 (which the real
// setters ignore) always starts, and the names given to it are kept.
namespace {
bool gFakeSlots = false;
std::vector<std::string> gNamesPlayed;
}  // namespace
extern "C" int __real__Z12fxSoundAllocv();
extern "C" int __wrap__Z12fxSoundAllocv() { return gFakeSlots ? 1000 : __real__Z12fxSoundAllocv(); }
extern "C" void __real__Z14fxSoundSetNameiPKc(int, const char*);
extern "C" void __wrap__Z14fxSoundSetNameiPKc(int slot, const char* name) {
  if (slot == 1000) gNamesPlayed.push_back(name ? name : "");
  else __real__Z14fxSoundSetNameiPKc(slot, name);
}
extern "C" int __real__Z12fxSoundStarti(int);
extern "C" int __wrap__Z12fxSoundStarti(int slot) { return slot == 1000 ? 1 : __real__Z12fxSoundStarti(slot); }
// What the fake slot is told to call when the effect system ends it.
void (*gFakeEnd)(void*) = nullptr;
void* gFakeEndData = nullptr;
extern "C" void __real__Z21fxSoundSetEndCallbackiPFvPvE(int, void (*)(void*));
extern "C" void __wrap__Z21fxSoundSetEndCallbackiPFvPvE(int slot, void (*callback)(void*)) {
  if (slot == 1000) gFakeEnd = callback;
  else __real__Z21fxSoundSetEndCallbackiPFvPvE(slot, callback);
}
extern "C" void __real__Z22fxSoundSetCallbackDataiPv(int, void*);
extern "C" void __wrap__Z22fxSoundSetCallbackDataiPv(int slot, void* data) {
  if (slot == 1000) gFakeEndData = data;
  else __real__Z22fxSoundSetCallbackDataiPv(slot, data);
}

namespace {

// A hit that comes due on the player's vehicle sounds one of the hit sounds its type names and
// flashes the view for a second: a soldier's, and a vehicle crew's too, so that a hit on a closed
// tank is seen. A type that names one hit sound always sounds that one.
TEST_F(Sounds, ADueHitSoundsAndFlashesTheViewOfEveryCrew) {
  gFakeSlots = true;
  for (const int category : {VEH_TYPE_PERSON, VEH_TYPE_GROUND, VEH_TYPE_AIR, VEH_TYPE_SEA}) {
    persBlackoutReset();
    TestVehicle& v = vehicleWithEye(category);
    std::snprintf(v.type->HitSounds[0], sizeof v.type->HitSounds[0], "hit_armour_1");
    persEnterVehicle(asVehicle(&v), 0);
    for (int i = 0; i < 3; ++i) persAddHitSounds(tree_.node("hull", v.root), 1, 10.0f);
    gNamesPlayed.clear();
    persSoundTick();
    // (A soldier's heartbeat starts with them.)
    EXPECT_EQ(std::count(gNamesPlayed.begin(), gNamesPlayed.end(), "sounds\\hit_armour_1.wav"), 3) << category;
    const persFlash* flash = persCurrentFlash();
    ASSERT_NE(flash, nullptr) << category;
    EXPECT_EQ(flash->duration, 1000) << category;
    persEnterVehicle(nullptr, 0);
  }
  gFakeSlots = false;
}

// The pain loop ended by the effect system (every sound stopped, its voice lost) leaves the
// persona without a handle, so no later tick sets the volume of a slot since handed to another
// sound; the next tick while he still hurts starts the loop again.
TEST_F(Sounds, APainLoopTheEffectsEndedIsForgottenAndStartedAgain) {
  gFakeSlots = true;
  gFakeEnd = nullptr;
  gFakeEndData = nullptr;
  persPersonaState& s = *persGetPersonaState();
  s.painSound = 0;
  s.pain = 0.5f;
  gNamesPlayed.clear();
  persSoundTick();
  ASSERT_EQ(s.painSound, 1000);
  ASSERT_NE(gFakeEnd, nullptr);
  gFakeEnd(gFakeEndData);
  EXPECT_EQ(s.painSound, 0);
  persSoundTick();
  EXPECT_EQ(s.painSound, 1000);
  EXPECT_EQ(std::count(gNamesPlayed.begin(), gNamesPlayed.end(), "sounds\\painsound.wav"), 2);
  s.pain = 0.0f;
  gFakeSlots = false;
  persSoundTick();
  EXPECT_EQ(s.painSound, 0);
}

}  // namespace
