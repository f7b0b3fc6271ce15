// What rounds show and voice, seen through the linker: water spouts by explosive and splashes by
// kind, impacts on the front and back of a face, the crack of a passing round, detonations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/gameloop.h"
#include "trn/model_fixture.h"
#include "fx/fx.h"
#include "fx/fxfamily.h"
#include "weap/fx_spy.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"

namespace weaptest {
FxSpy& fxSpy() {
  static FxSpy spy;
  return spy;
}
}  // namespace weaptest

using weaptest::fxSpy;

// An object named "pond" is water.
extern "C" int __real__Z22mlGetSurfacePropertiesPfS_S_S_S_PiP6OBJECT(float*, float*, float*, float*, float*, int*,
                                                                    OBJECT*);
extern "C" int __wrap__Z22mlGetSurfacePropertiesPfS_S_S_S_PiP6OBJECT(float* a, float* b, float* c, float* d,
                                                                    float* kind, int* f, OBJECT* object) {
  if (object && strcmp(object->name, "pond") == 0) {
    if (kind) *kind = 199.0f;
    return 0;
  }
  return __real__Z22mlGetSurfacePropertiesPfS_S_S_S_PiP6OBJECT(a, b, c, d, kind, f, object);
}

// The surface row "water1" (a ground tile's texture) is water; every other row is plain ground.
extern "C" int __wrap__Z18mlGetSurfaceValuesPfPiPKc(float* out, int* id, const char* key) {
  const float values[5] = {0, 0, 1, 1, key && strcmp(key, "water1") == 0 ? 199.0f : 1.0f};
  if (out) memcpy(out, values, sizeof values);
  if (id) *id = -1;
  return 0;
}

// The texture "gunmetal" rings with its own bullet sound.
extern "C" int __real__Z21mlGetSurfaceByTexturePPKcPfS2_S0_(const char**, float*, float*, const char*);
extern "C" int __wrap__Z21mlGetSurfaceByTexturePPKcPfS2_S0_(const char** effect, float* a, float* b,
                                                           const char* texture) {
  // The vehicle surfaces ring with "sounds\<surface>hit.wav" at full volume.
  static std::string vehicleSound;
  if (texture && (strcmp(texture, "groundvehicle") == 0 || strcmp(texture, "airvehicle") == 0 ||
                  strcmp(texture, "fps") == 0)) {
    vehicleSound = std::string("sounds\\") + texture + "hit.wav";
    if (effect) *effect = vehicleSound.c_str();
    if (a) *a = 0;
    if (b) *b = 0;
    return 0;
  }
  if (!texture || strcmp(texture, "gunmetal") != 0)
    return __real__Z21mlGetSurfaceByTexturePPKcPfS2_S0_(effect, a, b, texture);
  if (effect) *effect = "sounds\\gunmetal.wav";
  if (a) *a = 0;
  if (b) *b = 0;
  return 0;
}

extern "C" void __real__Z13fxSoundPlayAtPKcffiddd(const char*, float, float, int, double, double, double);
extern "C" void __wrap__Z13fxSoundPlayAtPKcffiddd(const char* name, float r, float m, int p, double x, double y,
                                                   double z) {
  fxSpy().sounds.push_back(name ? name : "");
  __real__Z13fxSoundPlayAtPKcffiddd(name, r, m, p, x, y, z);
}

extern "C" int __real__Z13fxSpawnEffectPKcPK13FLOAT64VECTORPK8piVECTORi(const char*, const FLOAT64VECTOR*,
                                                                        const piVECTOR*, int);
extern "C" int __wrap__Z13fxSpawnEffectPKcPK13FLOAT64VECTORPK8piVECTORi(const char* name, const FLOAT64VECTOR* p,
                                                                        const piVECTOR* d, int ms) {
  fxSpy().effects.push_back(name ? name : "");
  return __real__Z13fxSpawnEffectPKcPK13FLOAT64VECTORPK8piVECTORi(name, p, d, ms);
}

// Fake slots lie beyond the 128 real ones: the real setters ignore them.
extern "C" int __real__Z12fxSoundAllocv();
extern "C" int __wrap__Z12fxSoundAllocv() { return fxSpy().fakeSlots ? 1000 : __real__Z12fxSoundAllocv(); }
extern "C" void __real__Z14fxSoundSetNameiPKc(int, const char*);
extern "C" void __wrap__Z14fxSoundSetNameiPKc(int slot, const char* name) {
  if (slot == 1000) fxSpy().sounds.push_back(name ? name : "");
  else __real__Z14fxSoundSetNameiPKc(slot, name);
}
extern "C" int __real__Z12fxSoundStarti(int);
extern "C" int __wrap__Z12fxSoundStarti(int slot) { return slot == 1000 ? 1 : __real__Z12fxSoundStarti(slot); }
// Scorch marks: the energy size of each one started.
namespace {
float gScorchSize = 0;
}
extern "C" void __real__Z21fxScorchSetEnergySizeif(int, float);
extern "C" void __wrap__Z21fxScorchSetEnergySizeif(int mark, float size) {
  gScorchSize = size;
  __real__Z21fxScorchSetEnergySizeif(mark, size);
}
extern "C" void __real__Z13fxScorchStarti(int);
extern "C" void __wrap__Z13fxScorchStarti(int mark) {
  fxSpy().scorches.push_back(gScorchSize);
  __real__Z13fxScorchStarti(mark);
}
extern "C" void __real__Z10fxHitStarti(int);
extern "C" void __wrap__Z10fxHitStarti(int slot) {
  ++fxSpy().explosions;
  __real__Z10fxHitStarti(slot);
}
extern "C" void __real__Z13fxCameraFramePfS_S_S_(float*, float*, float*, float*);
extern "C" void __wrap__Z13fxCameraFramePfS_S_S_(float* p, float* r, float* u, float* f) {
  __real__Z13fxCameraFramePfS_S_S_(p, r, u, f);
  if (!fxSpy().placeCamera) return;
  memcpy(p, fxSpy().camera, 3 * sizeof(float));
  memcpy(f, fxSpy().forward, 3 * sizeof(float));
}

// The gun flashes: where each one was started.
namespace {
std::vector<FLOAT64VECTOR> gGunFlashes;
}  // namespace
extern "C" int __wrap__Z14fxTankGunFlashPK13FLOAT64VECTORPKf(const FLOAT64VECTOR* at, const float*) {
  gGunFlashes.push_back(*at);
  return 1;
}
extern "C" int __wrap__Z13fxBigGunFlashPK13FLOAT64VECTORPKf(const FLOAT64VECTOR* at, const float*) {
  gGunFlashes.push_back(*at);
  return 1;
}

namespace {

class RoundEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    fxSpy() = weaptest::FxSpy{};
    fxSpy().fakeSlots = true;
    type_ = weapAmmoType{};
    type_.weight = 0.01f;
    type_.diameter = 0.0127f;
    round_ = weapAmmo{};
    round_.type = &type_;
  }
  void TearDown() override {
    fxSpy() = weaptest::FxSpy{};
    for (OBJECT* o : objects_) obFreeTreeNodes(o);
  }
  // A box of half-size 1 at the origin (identity matrix) and the index of its face whose normal
  // points along -x.
  OBJECT* object(const char* name, int* face) {
    OBJECT* o = trntest::node(nullptr, name, nullptr);
    trntest::makeBox(o, 0, 0, 1);
    memset(o->matrix.e, 0, sizeof o->matrix.e);
    for (int i = 0; i < 4; ++i) o->matrix.e[i * 5] = 1.0f;
    objects_.push_back(o);
    for (int f = 0; f < o->faceCount; ++f)
      if (weapFaceNormal(o, f)[0] < -0.9f) *face = f;
    return o;
  }
  COLLISION_HIT hitOn(OBJECT* o, int face) {
    COLLISION_HIT h{};
    h.hit = o;
    h.face = face;
    h.hitPoint[0] = -1;
    h.weight = 1;
    h.hitFlags = TRNCD_HIT_OBJECT;
    return h;
  }
  weapAmmoType type_{};
  weapAmmo round_{};
  std::vector<OBJECT*> objects_;
};

TEST_F(RoundEffects, ShellsStrikingWaterRaiseSpoutsBySize) {
  int face = -1;
  OBJECT* pond = object("pond", &face);
  ASSERT_GE(face, 0);
  struct Case {
    int kind;
    float explosive;
    const char* spout;
  } cases[] = {
      {WEAP_AMMO_BALLISTIC, 5e7f, "bigshellwaterhit"},
      {WEAP_AMMO_BALLISTIC, 1e6f, "shellwaterhit"},
      {WEAP_AMMO_BOMB, 1e6f, "bigshellwaterhit"},
      {WEAP_AMMO_MORTAR, 1e6f, nullptr},
      {WEAP_AMMO_GRENADE, 1e6f, nullptr},
  };
  const double at[3] = {-1, 0, 1};
  for (const Case& c : cases) {
    fxSpy().effects.clear();
    type_.kind = c.kind;
    type_.explosive = c.explosive;
    round_.velocity[0] = 300;  // into the face
    const COLLISION_HIT h = hitOn(pond, face);
    weapHitEffects(&round_, &h, at, 1000.0, 0);
    if (c.spout) {
      EXPECT_EQ(fxSpy().effects.size(), 1u) << c.kind;
      EXPECT_EQ(fxSpy().count(c.spout, false), 1) << c.kind;
    } else {
      EXPECT_TRUE(fxSpy().effects.empty()) << c.kind;
    }
  }
}

TEST_F(RoundEffects, WaterStruckSplashesAndSoundsByKind) {
  int face = -1;
  OBJECT* pond = object("pond", &face);
  ASSERT_GE(face, 0);
  struct Case {
    int kind;
    uint32_t state;
    const char* effect;  // spawned, or none
    const char* sound;   // played once, or none
  } cases[] = {
      {WEAP_AMMO_BALLISTIC, 0, "watersplash", "sounds/hitwater1.wav"},
      {WEAP_AMMO_GRENADE, 0, "watersplash", "sounds/grenadesplash.wav"},
      {WEAP_AMMO_MORTAR, 0, "watersplash", "sounds/grenadesplash.wav"},
      {WEAP_AMMO_AIRBURST, 0, "watersplash", nullptr},
      {WEAP_AMMO_BOMB, 0, nullptr, nullptr},
      {WEAP_AMMO_PLACED, 0, nullptr, nullptr},
      {WEAP_AMMO_TORPEDO, WEAP_STATE_RUNNING, nullptr, nullptr},
  };
  const double at[3] = {-1, 0, 1};
  for (const Case& c : cases) {
    fxSpy().effects.clear();
    fxSpy().sounds.clear();
    type_.kind = c.kind;
    round_.state = c.state;
    EXPECT_EQ(weapWaterImpact(&round_, at, pond, face, 1000.0), 0);
    EXPECT_EQ(fxSpy().effects, c.effect ? std::vector<std::string>{c.effect} : std::vector<std::string>{}) << c.kind;
    // (A one-shot sound shows twice to the spy: played at a point, and named on its slot.)
    const std::set<std::string> sounds(fxSpy().sounds.begin(), fxSpy().sounds.end());
    EXPECT_EQ(sounds, c.sound ? std::set<std::string>{c.sound} : std::set<std::string>{}) << c.kind;
  }
  round_.state = 0;
}

TEST_F(RoundEffects, ShellsScorchWhatTheyStrikeBesidesWaterAndSoldiers) {
  int face = -1;
  OBJECT* wall = object("wall", &face);
  int pondFace = -1;
  OBJECT* pond = object("pond", &pondFace);
  ASSERT_EQ(fxScorchInit(), 1);
  type_.kind = WEAP_AMMO_BALLISTIC;
  type_.explosive = 1e6f;
  round_.velocity[0] = 300;  // into the face
  const double at[3] = {-1, 0, 1};
  const COLLISION_HIT onWall = hitOn(wall, face);
  weapHitEffects(&round_, &onWall, at, 1000.0, 0);
  ASSERT_EQ(fxSpy().scorches.size(), 1u);
  EXPECT_NEAR(fxSpy().scorches[0], std::pow(1e6, 0.333), 0.01);  // sized by the cube root
  const COLLISION_HIT onPond = hitOn(pond, pondFace);
  weapHitEffects(&round_, &onPond, at, 1000.0, 0);
  type_.explosive = 1e-5f;  // a bullet: its impact effect, no scorch
  weapHitEffects(&round_, &onWall, at, 1000.0, 0);
  EXPECT_EQ(fxSpy().scorches.size(), 1u);
  fxScorchShutdown();
}

TEST_F(RoundEffects, OnlyTheFrontOfAFaceShowsAnImpact) {
  int face = -1;
  OBJECT* wall = object("wall", &face);
  strcpy(type_.hitEffect, "dirtpuff");
  const double at[3] = {-1, 0, 1};
  const COLLISION_HIT h = hitOn(wall, face);
  round_.velocity[0] = 800;
  weapHitEffects(&round_, &h, at, 3200.0, 0);
  EXPECT_EQ(fxSpy().count("dirtpuff", false), 1);
  round_.velocity[0] = -800;  // from inside, through the back of the face
  weapHitEffects(&round_, &h, at, 3200.0, 0);
  EXPECT_EQ(fxSpy().count("dirtpuff", false), 1);
  // Rounds that ask for no effects, and smoke grenades, show nothing.
  round_.velocity[0] = 800;
  round_.flags = WEAP_ROUND_NO_EFFECTS;
  weapHitEffects(&round_, &h, at, 3200.0, 0);
  round_.flags = 0;
  type_.issmokegrenade = 1;
  weapHitEffects(&round_, &h, at, 3200.0, 0);
  EXPECT_EQ(fxSpy().count("dirtpuff", false), 1);
  // A bullet on water splashes instead.
  int f2 = -1;
  OBJECT* pond = object("pond", &f2);
  type_.issmokegrenade = 0;
  const COLLISION_HIT w = hitOn(pond, f2);
  weapHitEffects(&round_, &w, at, 3200.0, 0);
  EXPECT_EQ(fxSpy().count("waterhit", false), 1);
}

// A bullet on a wall leaves its hole there (as well as its impact effect); one from behind the
// face leaves none.
TEST_F(RoundEffects, ABulletOnAWallPressesAHole) {
  ASSERT_EQ(fxBulletInit(), 1);
  int face = -1;
  OBJECT* wall = object("wall", &face);
  strcpy(type_.hitEffect, "dirtpuff");
  const COLLISION_HIT h = hitOn(wall, face);
  const double at[3] = {-1, 0.2, 1.1};
  round_.velocity[0] = 800;
  weapHitEffects(&round_, &h, at, 3200.0, 0);
  EXPECT_EQ(fxSpy().count("dirtpuff", false), 1);
  EXPECT_EQ(fxBulletCount(), 1);
  round_.velocity[0] = -800;
  weapHitEffects(&round_, &h, at, 3200.0, 0);
  EXPECT_EQ(fxBulletCount(), 1);
  // A shell scorches instead of holing.
  round_.velocity[0] = 800;
  type_.explosive = 1e6f;
  weapHitEffects(&round_, &h, at, 3200.0, 0);
  EXPECT_EQ(fxBulletCount(), 1);
  fxBulletShutdown();
}

// Wood (a tree's placeholder carries the wood bit): a bullet sets off the generic bullet hit and
// a wood sound, from either side of the face; a shell scorches it as any other surface.
TEST_F(RoundEffects, BulletsIntoWoodShowTheGenericHitAndSoundOfWood) {
  int face = -1;
  OBJECT* tree = object("tree", &face);
  tree->textureName = "gunmetal";
  strcpy(type_.hitEffect, "dirtpuff");
  ASSERT_EQ(fxScorchInit(), 1);
  const double at[3] = {-1, 0, 1};
  // An automatic gun's mount takes a bullet like wood does, but sounds by its texture.
  struct Case {
    bool autogun;
    float explosive, velocity;
    int hits, scorches;
    const char* sound;
  } cases[] = {{false, 0, 800, 1, 0, "hitwood"},
               {false, 0, -800, 1, 0, "hitwood"},
               {false, 1e6f, 800, 0, 1, nullptr},
               {true, 0, 800, 1, 0, "gunmetal"},
               {true, 0, -800, 0, 0, nullptr},  // the back of the gun's face
               {true, 1e6f, 800, 0, 1, nullptr}};
  for (const Case& c : cases) {
    fxSpy().effects.clear();
    fxSpy().sounds.clear();
    fxSpy().scorches.clear();
    COLLISION_HIT h = hitOn(tree, face);
    if (c.autogun) {
      tree->flags2 &= ~0x08000000u;
      h.hitFlags = 0x40u;
    } else {
      tree->flags2 |= 0x08000000u;
    }
    type_.kind = WEAP_AMMO_BALLISTIC;
    type_.explosive = c.explosive;
    round_.velocity[0] = c.velocity;
    weapHitEffects(&round_, &h, at, 3200.0, 0);
    const std::string what = std::string(c.autogun ? "gun " : "wood ") + std::to_string(c.explosive) + " " +
                              std::to_string(c.velocity);
    EXPECT_EQ(fxSpy().count("genericbullethit", false), c.hits) << what;
    EXPECT_EQ(fxSpy().count("dirtpuff", false), 0) << what;
    int heard = 0;
    for (const std::string& sound : fxSpy().sounds) heard += c.sound && sound.find(c.sound) != std::string::npos;
    EXPECT_EQ(heard, c.sound ? 1 : 0) << what;
    EXPECT_EQ(int(fxSpy().scorches.size()), c.scorches) << what;
  }
  fxScorchShutdown();
}

// A ground hit carries the whole cell's collision copy: its tile's texture tells water, and a
// bullet striking a water tile splashes.
TEST_F(RoundEffects, AGroundHitOnAWaterTileIsWater) {
  int face = -1;
  OBJECT* ground = object("ground", &face);
  struct Case {
    uint32_t flags;
    const char* surface;
    bool water;
  } cases[] = {
      {0x4u, "water1.bmp", true},
      {0x4u, "farms1.bmp", false},
      {0x4u, nullptr, false},
      {TRNCD_HIT_OBJECT, "water1.bmp", false},  // only ground hits carry a tile's surface
  };
  for (const Case& c : cases) {
    COLLISION_HIT h = hitOn(ground, face);
    h.hitFlags = c.flags;
    h.surface = c.surface;
    EXPECT_EQ(weapHitIsWater(&h), c.water) << (c.surface ? c.surface : "none") << " flags " << c.flags;
  }
  COLLISION_HIT h = hitOn(ground, face);
  h.hitFlags = 0x4u;
  h.surface = "water1.bmp";
  fxSpy().effects.clear();
  round_.velocity[0] = 800;
  const double at[3] = {-1, 0, 1};
  weapHitEffects(&round_, &h, at, 3200.0, 0);
  EXPECT_EQ(fxSpy().count("waterhit", false), 1);
}

TEST_F(RoundEffects, APassingRoundCracksByItsSizeAndSpeed) {
  fxSpy().placeCamera = true;
  struct Case {
    float diameter;
    double speed, cameraY;
    const char* sound;
  } cases[] = {
      {0.0127f, 800, 20, "sounds\\hishot1.wav"},
      {0.03f, 200, 20, "sounds\\loshot2.wav"},
      {0.08f, 800, 20, "sounds\\hishot3.wav"},
      {0.0127f, 800, 120, nullptr},  // farther than 100 m
  };
  for (const Case& c : cases) {
    fxSpy().sounds.clear();
    fxSpy().camera[1] = float(c.cameraY);
    type_.diameter = c.diameter;
    type_.weight = 0.05f;
    round_.soundSlot = 0;
    const double from[3] = {-50, 0, 0}, to[3] = {50, 0, 0};
    memcpy(round_.stepStart, from, sizeof from);
    memcpy(round_.position, to, sizeof to);
    round_.velocity[0] = c.speed;
    weapBulletFlightSounds(&round_);
    if (c.sound) {
      ASSERT_EQ(fxSpy().sounds.size(), 1u) << c.diameter;
      EXPECT_EQ(fxSpy().sounds[0], c.sound);
    } else {
      EXPECT_TRUE(fxSpy().sounds.empty());
    }
  }
}

TEST_F(RoundEffects, DetonationsNeedAFinitePointAndAnExplosive) {
  type_.explosive = 1e6f;
  strcpy(type_.hitEffect, "bigboom");
  strcpy(type_.explosionsoundnear, "sounds/boom.wav");
  const double at[3] = {10, 10, 1};
  weapDetonate(&round_, at, nullptr);
  EXPECT_EQ(fxSpy().count("bigboom", false), 1);
  EXPECT_EQ(fxSpy().count("sounds/boom.wav", true), 1);
  const double lost[3] = {NAN, 10, 1};
  weapDetonate(&round_, lost, nullptr);
  type_.explosive = 0;
  weapDetonate(&round_, at, nullptr);
  EXPECT_EQ(fxSpy().effects.size(), 1u);
  EXPECT_EQ(fxSpy().sounds.size(), 1u);
}

// Another player's shell (a relayed round) bursts on a wall as the own shells do: a shell that
// names no hit effect takes an explosion slot, one that names an effect spawns it; both scorch the
// wall and sound their near explosion. Only a round that asks for no effects stays silent.
TEST_F(RoundEffects, RelayedShellsBurstWithTheirSlotOrEffectAndSound) {
  int face = -1;
  OBJECT* wall = object("wall", &face);
  ASSERT_EQ(fxHitInit(), 1);
  ASSERT_EQ(fxScorchInit(), 1);
  type_.kind = WEAP_AMMO_BALLISTIC;
  type_.explosive = 2e6f;
  strcpy(type_.explosionsoundnear, "sounds\\explosion_large.wav");
  struct Case {
    const char* hitEffect;
    uint32_t flags;
    int slots, effects, scorches, sounds;
  } cases[] = {
      {"", WEAP_ROUND_GHOST | WEAP_ROUND_ONLY_OWN_RECORDED, 1, 0, 1, 1},
      {"he_large", WEAP_ROUND_GHOST | WEAP_ROUND_ONLY_OWN_RECORDED, 0, 1, 1, 1},
      {"", 0, 1, 0, 1, 1},
      {"", WEAP_ROUND_GHOST | WEAP_ROUND_NO_EFFECTS, 0, 0, 0, 0},
  };
  const double at[3] = {-1, 0, 1};
  for (const Case& c : cases) {
    fxSpy() = weaptest::FxSpy{};
    fxSpy().fakeSlots = true;
    strcpy(type_.hitEffect, c.hitEffect);
    round_.flags = c.flags;
    round_.velocity[0] = round_.stepStartVelocity[0] = 300;  // into the face
    const COLLISION_HIT h = hitOn(wall, face);
    if (!(c.flags & WEAP_ROUND_NO_EFFECTS)) weapHitEffects(&round_, &h, at, 1000.0, 0);
    weapDetonate(&round_, at, &h);
    EXPECT_EQ(fxSpy().explosions, c.slots) << c.hitEffect << " " << c.flags;
    EXPECT_EQ(fxSpy().count("he_large", false), c.effects) << c.flags;
    EXPECT_EQ(fxSpy().scorches.size(), size_t(c.scorches)) << c.hitEffect << " " << c.flags;
    EXPECT_EQ(fxSpy().count("sounds\\explosion_large.wav", true), c.sounds) << c.hitEffect << " " << c.flags;
  }
  fxScorchShutdown();
  fxHitShutdown();
}

}  // namespace

namespace {

// A gun's flash stands at its muzzle: the firer hands the muzzle in the world beside the barrel's
// object (placed far from the origin, as a barrel in the world is), and the flash is started
// there, for the tank guns and the big guns alike.
TEST_F(RoundEffects, AGunFlashesAtItsMuzzleInTheWorld) {
  OBJECT* barrel = obNewObject();
  const float placed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5000, 3000, -4, 1};
  std::memcpy(barrel->matrix.e, placed, sizeof placed);
  const WorldPosition_m muzzle{173500.0, 3014903.5, 3.6};
  for (const int flash : {3, 2}) {
    type_.muzzleflash = flash;
    type_.velocity = 792;
    round_.velocity[1] = 792;
    gGunFlashes.clear();
    weapMuzzleEffect(&round_, &muzzle, barrel, nullptr, 1.0);
    ASSERT_EQ(gGunFlashes.size(), 1u) << "flash kind " << flash;
    EXPECT_NEAR(gGunFlashes[0].x, muzzle.x, 1e-6) << "flash kind " << flash;
    EXPECT_NEAR(gGunFlashes[0].y, muzzle.y, 1e-6) << "flash kind " << flash;
    EXPECT_NEAR(gGunFlashes[0].z, muzzle.z, 1e-6) << "flash kind " << flash;
  }
  obFreeObject(barrel);
}

}  // namespace
