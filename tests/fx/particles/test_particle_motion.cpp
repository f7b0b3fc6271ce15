// Effect instances, emitters and particles: spawning, lifetimes, emission by distance and by rate,
// bursts and the motion step against hand-computed values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/gameloop.h"
#include "base/fastroot.h"
#include "fx/fx.h"
#include "fx/fxparticle.h"
#include "support/data_dir.h"
#include "trn/trn.h"
#include "weap/weap.h"

namespace {

// A particle part with the given extra elements: one texture, alphas 1 -> 0, sizes 1 -> 1.
std::string particlePart(const std::string& extra) {
  return "<fxparticle><texture>0</texture><alphastart>1</alphastart><alphaend>0</alphaend>"
         "<sizestart>1</sizestart><sizeend>1</sizeend>" + extra + "</fxparticle>";
}

class ParticleMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    fxEffectsFree();
    gameloopTime = 100000;
    dir.write("fx/xml/effects.xml",
              "<FXEFFECTS>"
              "<effect name=\"puff\">" + particlePart("<number>3</number><lifetime>1000</lifetime>") + "</effect>"
              "<effect name=\"trail\"><fxemitter><number>1</number><speed>1</speed><separation>1</separation>"
              "<attach>dot</attach></fxemitter></effect>"
              "<effect name=\"dot\">" + particlePart("<number>1</number><lifetime>5000</lifetime><separation>1</separation>") + "</effect>"
              "<effect name=\"fountain\"><fxemitter><number>1</number><speed>0</speed><fountain>2</fountain>"
              "<attach>dot</attach></fxemitter></effect>"
              "<effect name=\"brief\"><fxemitter><number>2</number></fxemitter></effect>"
              "<effect name=\"users\">" + particlePart("<use>trail</use><use>missing</use>") + "</effect>"
              "<effect name=\"loop\">" + particlePart("<use>loop</use>") + "</effect>"
              "<effect name=\"fanout\">" + particlePart("<use>fanout</use><use>fanout</use><use>fanout</use>"
                                                       "<use>fanout</use><use>puff</use>") + "</effect>"
              "<effect name=\"spread\"><fxemitter><number>2</number><speed>2</speed><randomdirection>90"
              "</randomdirection></fxemitter></effect>"
              "<effect name=\"slowing\">" +
                  particlePart("<number>4</number><speed>8</speed><velreduction>0.5</velreduction>"
                               "<lifetime>1000</lifetime>") +
                  "</effect>"
              "<effect name=\"queue\">" +
                  particlePart("<number>5</number><delaystart>50</delaystart><delayeachparticle>100"
                               "</delayeachparticle><lifetime>200</lifetime>") +
                  "</effect>"
              "</FXEFFECTS>");
    fxReadEffects("fx/xml/effects.xml");
    gFxData.drift[0] = gFxData.drift[1] = gFxData.drift[2] = 0.0f;
  }
  void TearDown() override { fxEffectsFree(); }

  void step(int ms) {
    gameloopTime += ms;
    fxEffectsUpdate();
  }
  size_t live() const { return gParticles.live.size(); }

  qx3test::DataDir dir;
  FLOAT64VECTOR at{10.0, 20.0, 30.0};
  piVECTOR east{1.0f, 0.0f, 0.0f};
};

TEST_F(ParticleMotion, SpawnResults) {
  EXPECT_EQ(fxSpawnEffect("nothing", &at, &east, 0), 0);
  EXPECT_EQ(fxSpawnEffect("puff", &at, &east, 0), 0);  // particles only: no instance
  EXPECT_EQ(live(), 3u);
  const int a = fxSpawnEffect("trail", &at, &east, -1);
  const int b = fxSpawnEffect("brief", &at, &east, -1);
  EXPECT_GT(a, 1);
  EXPECT_EQ(b, a + 1);  // one id per call, however many emitters it starts
  EXPECT_EQ(fxRunningEmitters().count(b), 2u);
  // Only "use" names: the used effect's emitters run, but the call has no instance of its own.
  const size_t before = fxRunningEmitters().size();
  EXPECT_EQ(fxSpawnEffect("users", &at, &east, -1), 0);
  EXPECT_EQ(fxRunningEmitters().size(), before + 1);
  // An effect that uses itself stops after a few rounds instead of recursing for ever.
  EXPECT_EQ(fxSpawnEffect("loop", &at, &east, 0), 0);
  // One that uses itself four times over would start 4^8 effects: one start is capped at 256 parts.
  const size_t alive = live();
  EXPECT_EQ(fxSpawnEffect("fanout", &at, &east, 0), 0);
  EXPECT_GT(live(), alive);
  EXPECT_LE(live(), alive + 3u * 256u);
  EXPECT_EQ(fxSpawnEffect("trail", nullptr, &east, 0), 0);
}

TEST_F(ParticleMotion, EmitterLifetimesAndKill) {
  const int idle = fxIdleEmitterCount();
  const int own = fxSpawnEffect("brief", &at, &east, 0);     // no lifetime: ends at once
  const int endless = fxSpawnEffect("brief", &at, &east, -1);
  const int timed = fxSpawnEffect("brief", &at, &east, 250);
  EXPECT_EQ(fxRunningEmitters().size(), 6u);
  step(10);
  EXPECT_EQ(fxRunningEmitters().count(own), 0u);
  EXPECT_EQ(fxRunningEmitters().count(timed), 2u);
  step(240);  // 250 ms elapsed: not yet over
  EXPECT_EQ(fxRunningEmitters().count(timed), 2u);
  step(1);
  EXPECT_EQ(fxRunningEmitters().count(timed), 0u);
  step(100000);
  EXPECT_EQ(fxRunningEmitters().count(endless), 2u);
  fxKillEffect(endless);
  fxKillEffect(endless);
  fxKillEffect(12345678);
  EXPECT_TRUE(fxRunningEmitters().empty());
  // Emitters go back to the pool; a spawn with an empty pool makes new ones.
  EXPECT_EQ(fxIdleEmitterCount(), idle + 6);
}

TEST_F(ParticleMotion, EmittersOnARoundFollowItAndEndWithIt) {
  weapAmmo round{};
  round.position[0] = 10.0;
  EXPECT_EQ(fxSpawnEffectOnBody("trail", nullptr, &east, -1), 0);
  EXPECT_EQ(fxSpawnEffectOnBody("nothing", &round, &east, -1), 0);
  const int id = fxSpawnEffectOnBody("trail", &round, &east, -1);
  ASSERT_NE(id, 0);
  const EMITTER* e = fxRunningEmitters().find(id)->second;
  EXPECT_DOUBLE_EQ(e->emissionPoint.x, 10.0);
  round.position[0] = 13.2;  // the round, not the emitter's own speed, moves it: three dots
  step(10);
  EXPECT_DOUBLE_EQ(e->position.x, 13.2);
  EXPECT_EQ(live(), 3u);
  // A finished round ends its emitters; so does freeing it (its record then carries another round).
  round.state = WEAP_STATE_FINISHED;
  step(10);
  EXPECT_EQ(fxRunningEmitters().count(id), 0u);
  round.state = 0;
  const int again = fxSpawnEffectOnBody("trail", &round, &east, -1);
  ASSERT_NE(again, 0);
  fxReleaseRoundEffects(&round);
  step(10);
  EXPECT_EQ(fxRunningEmitters().count(again), 0u);
}

TEST_F(ParticleMotion, SpawnsOnAnObjectStartAtItsJoint) {
  OBJECT* plain = obNewObject();
  OBJECT* joint = obNewObject();
  OBDOF dof{};
  for (OBJECT* o : {plain, joint}) o->matrix.e[0] = o->matrix.e[5] = o->matrix.e[10] = o->matrix.e[15] = 1.0f;
  dof.fromLocal = joint->matrix;
  dof.fromLocal.e[12] = 1.0f, dof.fromLocal.e[13] = 2.0f, dof.fromLocal.e[14] = 3.0f;
  joint->flags |= OBJECT_DOF;
  joint->dof = &dof;
  EXPECT_EQ(fxSpawnEffectOnObject("trail", plain, &east, -1), 0);  // no attachment point
  const int id = fxSpawnEffectOnObject("trail", joint, &east, -1);
  ASSERT_NE(id, 0);
  ASSERT_EQ(joint->attachPoint, &joint->attachPointData);
  EXPECT_FLOAT_EQ(joint->attachPoint->direction[1], 1.0f);  // the joint's second axis
  FLOAT64VECTOR origin{0, 0, 0};
  trnGetWorldOrigin(&origin);
  const EMITTER* e = fxRunningEmitters().find(id)->second;
  EXPECT_NEAR(e->position.x, origin.x + 1.0, 1e-6);
  EXPECT_NEAR(e->position.z, origin.z - 3.0, 1e-6);
  // The emitters follow the joint as its object moves, and end with the object.
  joint->matrix.e[12] = 2.0f;
  step(10);
  EXPECT_NEAR(e->position.x, origin.x + 3.0, 1e-6);
  joint->dof = nullptr;
  obFreeObject(joint);
  step(10);
  EXPECT_EQ(fxRunningEmitters().count(id), 0u);
  obFreeObject(plain);
}

TEST_F(ParticleMotion, DistanceEmitterAccumulatesShortMoves) {
  const int id = fxSpawnEffect("trail", &at, &east, -1);
  ASSERT_NE(id, 0);
  const EMITTER* e = fxRunningEmitters().find(id)->second;
  step(100);  // 0.1 m of a 1 m separation: nothing, the emission point stays
  EXPECT_EQ(live(), 0u);
  EXPECT_DOUBLE_EQ(e->emissionPoint.x, 10.0);
  EXPECT_NEAR(e->position.x, 10.1, 1e-6);
  step(300);  // 0.4 m: rounds to none, still nothing
  EXPECT_EQ(live(), 0u);
  step(200);  // 0.6 m: one burst at the old emission point, which moves up to the emitter
  ASSERT_EQ(live(), 1u);
  EXPECT_DOUBLE_EQ(gParticles.live.begin()->second->position.x, 10.0);
  EXPECT_NEAR(e->emissionPoint.x, 10.6, 1e-6);
  step(2400);  // 2.4 m: two bursts, 1 m apart
  EXPECT_EQ(live(), 3u);
  EXPECT_NEAR(std::prev(gParticles.live.end())->second->position.x, 11.6, 1e-5);
}

TEST_F(ParticleMotion, FountainWaitsForWholeBursts) {
  ASSERT_NE(fxSpawnEffect("fountain", &at, &east, -1), 0);
  // Rate 2 per second: 125 ms gives 0.25, 250 ms 0.5 (ties to even: 0), 375 ms 0.75 -> one burst.
  const size_t expected[] = {0, 0, 1, 1, 1, 2};
  for (size_t want : expected) {
    step(125);
    EXPECT_EQ(live(), want);
  }
}

TEST_F(ParticleMotion, RandomDirectionSparesTheFirstEmitter) {
  for (int round = 0; round < 5; ++round) {
    const int id = fxSpawnEffect("spread", &at, &east, -1);
    const EMITTER* first = fxRunningEmitters().find(id)->second;
    EXPECT_FLOAT_EQ(first->velocity[0], 2.0f);
    EXPECT_FLOAT_EQ(first->velocity[1], 0.0f);
    EXPECT_FLOAT_EQ(first->velocity[2], 0.0f);
    fxKillEffect(id);
  }
}

TEST_F(ParticleMotion, BurstSlowsAndQueuesItsParticles) {
  fxSpawnEffect("slowing", &at, &east, 0);
  const float speeds[] = {8.0f, 4.0f, 2.0f, 1.0f};
  ASSERT_EQ(live(), 4u);
  int k = 0;
  for (auto& l : gParticles.live) EXPECT_FLOAT_EQ(l.second->velocity[0], speeds[k++]);

  fxEffectsFree();
  SetUp();
  const int b = gameloopTime;
  fxSpawnEffect("queue", &at, &east, 0);
  ASSERT_EQ(live(), 5u);
  k = 0;
  for (auto& l : gParticles.live) {
    EXPECT_EQ(l.second->keyTimes[0], b + 50 + 100 * k);
    EXPECT_EQ(l.second->keyTimes[3], b + 250 + 100 * k);
    ++k;
  }
}

TEST_F(ParticleMotion, ParticleLivesUntilOneStepAfterItsEnd) {
  fxSpawnEffect("queue", &at, &east, 0);  // first particle: T0 = +50, T3 = +250
  Particle* first = gParticles.live.begin()->second;
  const int id = first->id;
  step(40);  // waiting: not shown
  EXPECT_TRUE(gParticles.visible.empty());
  step(210);  // +250: at its end, still live
  EXPECT_FALSE(first->pendingRemoval);
  step(1);  // past T3: marked, but stepped and shown once more
  EXPECT_TRUE(first->pendingRemoval);
  EXPECT_EQ(gParticles.live.count(id), 1u);
  EXPECT_NE(std::find(gParticles.visible.begin(), gParticles.visible.end(), first), gParticles.visible.end());
  step(1);
  EXPECT_EQ(gParticles.live.count(id), 0u);
}

TEST_F(ParticleMotion, MotionStepByHand) {
  struct Case {
    uint32_t flags;
    float drag;
    float v0[3];
    float expectV[3];
    double expectDx, expectDz;
  } cases[] = {
      // Gravity -9.8 over 0.1 s: vz = 0.98 (down in render z), then z -= 0.1 vz.
      {FXP_GRAVITY, 0, {1, 0, 0}, {1, 0, 0.98f}, 0.1, -0.098},
      // Drag 2 over 0.1 s multiplies by exp(-0.2).
      {FXP_DRAG, 2, {3, 0, -1}, {3 * std::exp(-0.2f), 0, -std::exp(-0.2f)}, 0.3 * std::exp(-0.2), 0.1 * std::exp(-0.2)},
      // A stopped particle under drag loses its stretch and stays put.
      {FXP_DRAG | FXP_STRETCH, 2, {0, 0, 0}, {0, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    Particle* p = gParticles.alloc();
    p->flags = c.flags;
    p->drag = c.drag;
    p->gravity = -9.8f;
    std::copy(c.v0, c.v0 + 3, p->velocity);
    p->position = FLOAT64VECTOR{0, 0, 0};
    gameloopTime += 100;
    p->update();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p->velocity[k], c.expectV[k], 1e-5) << c.flags;
    EXPECT_NEAR(p->position.x, c.expectDx, 1e-5) << c.flags;
    EXPECT_NEAR(p->position.z, c.expectDz, 1e-5) << c.flags;
    EXPECT_EQ(p->flags & FXP_STRETCH, 0u);
    gParticles.remove(p->id);
  }
  // Drift acts on a particle that is not stretched.
  Particle* p = gParticles.alloc();
  p->position = FLOAT64VECTOR{0, 0, 0};
  p->drift[0] = -0.1f;
  p->drift[2] = 0.02f;
  gameloopTime += 1000;
  p->update();
  EXPECT_NEAR(p->velocity[0], -0.1f, 1e-6);
  EXPECT_NEAR(p->position.z, -0.02, 1e-6);
}

TEST_F(ParticleMotion, KeySegmentsAndFastRoot) {
  Particle p;
  p.flags = FXP_TIME;
  const int32_t times[4] = {1000, 1100, 1300, 1300};
  std::copy(times, times + 4, p.keyTimes);
  struct Case {
    int now, segment;
    float fraction;
  } cases[] = {{900, 1, 0.0f}, {1050, 1, 0.5f}, {1150, 2, 0.25f}, {1300, 3, 1.0f}, {5000, 3, 1.0f}};
  for (const Case& c : cases) {
    int e;
    float f;
    fxParticleSegment(&p, c.now, &e, &f);
    EXPECT_EQ(e, c.segment) << c.now;
    EXPECT_FLOAT_EQ(f, c.fraction) << c.now;
  }
  p.flags = 0;
  int e;
  float f;
  fxParticleSegment(&p, 1150, &e, &f);
  EXPECT_EQ(e, 0);
  EXPECT_FLOAT_EQ(f, 0.5f);

  EXPECT_FLOAT_EQ(mathFastSqrt(4.0f), 2.0f);
  EXPECT_FLOAT_EQ(mathFastSqrt(2.0f), 1.5f);
  EXPECT_FLOAT_EQ(mathFastSqrt(1.0f), 1.0f);
  EXPECT_LT(mathFastSqrt(0.0f), 0.00001f);
}

}  // namespace

namespace {

// However many particles a definition asks for, the live ones stop at 65536 and later bursts place
// nothing until some expire.
TEST(ParticleLimits, LiveParticlesAreCapped) {
  fxEffectsFree();
  gameloopTime = 1000;
  FX part;
  part.numbers = {4096};
  part.textures = {0};
  part.alphas = {1, 0};
  part.sizes = {1, 1};
  part.lifetime = 100;
  const FLOAT64VECTOR at{0, 0, 0};
  const piVECTOR up{0, 0, -1};
  for (int i = 0; i < 17; ++i) fxSpawnParticles(&part, &at, &up, 1.0f, gameloopTime);
  EXPECT_EQ(gParticles.live.size(), 65536u);
  gameloopTime += 101;
  gParticles.update();  // marked
  gParticles.update();  // returned to the pool
  EXPECT_TRUE(gParticles.live.empty());
  fxSpawnParticles(&part, &at, &up, 1.0f, gameloopTime);
  EXPECT_EQ(gParticles.live.size(), 4096u);
  fxEffectsFree();
}

}  // namespace

namespace {

// A file that asks for thousands of emitters a start: one start adds at most 256 (also through the
// effects it uses), at most 4096 run at once, and a refused start logs one line naming the effect
// while its id and its particle bursts stay as they were.
TEST(ParticleLimits, RunningEmittersAreCapped) {
  fxEffectsFree();
  gameloopTime = 1000;
  qx3test::DataDir dir;
  dir.write("fx/xml/effects.xml",
            "<FXEFFECTS>"
            "<effect name=\"pair\"><fxemitter><number>2</number></fxemitter></effect>"
            "<effect name=\"swarm\"><fxemitter><number>4096</number></fxemitter>" +
                particlePart("<number>3</number><lifetime>100</lifetime>") +
                "</effect>"
                "<effect name=\"twice\">" +
                particlePart("<use>swarm</use><use>swarm</use>") +
                "</effect>"
                "</FXEFFECTS>");
  fxReadEffects("fx/xml/effects.xml");
  const FLOAT64VECTOR at{0, 0, 0};
  const piVECTOR up{0, 0, -1};
  int lastId = 0;
  struct Case {
    const char* name;
    size_t started, particles;
    bool ownId, refused;  // ownId: the start is an instance (it has an emitter part of its own)
  };
  // Starts the effect endless and checks what it added, the particles it burst, its id and its log.
  auto start = [&](const Case& c) {
    const size_t running = fxRunningEmitters().size(), live = gParticles.live.size();
    testing::internal::CaptureStderr();
    const int id = fxSpawnEffect(c.name, &at, &up, -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fxRunningEmitters().size() - running, c.started) << c.name << " with " << running << " running";
    EXPECT_EQ(gParticles.live.size() - live, c.particles) << c.name;
    EXPECT_EQ(id != 0, c.ownId) << c.name;
    if (c.ownId) {
      EXPECT_GT(id, lastId) << c.name << ": a new id for every start, refused or not";
      EXPECT_EQ(fxRunningEmitters().count(id), c.started) << c.name;
      lastId = id;
    }
    EXPECT_EQ(log.find("fx: effect \"" + std::string(c.name) + "\" asks for more emitters") != std::string::npos,
              c.refused)
        << c.name << " logged: " << log;
    return id;
  };
  const Case pair{"pair", 2, 0, true, false}, swarm{"swarm", 256, 3, true, true};
  const Case opening[] = {
      pair,                             // a real-sized effect
      swarm,                            // refused beyond 256; the rest of the start still bursts
      {"twice", 256, 6, false, true},   // the effects it uses share its 256
      pair,                             // the next start has its own 256
  };
  for (const Case& c : opening) start(c);
  // 516 running: thirteen more swarms fill 3844, the fourteenth only its last 252.
  int last = 0;
  for (int i = 0; i < 13; ++i) last = start(swarm);
  start({"swarm", 252, 3, true, true});
  ASSERT_EQ(fxRunningEmitters().size(), FX_MAX_RUNNING_EMITTERS);
  start({"pair", 0, 0, true, true});  // nothing fits: its id is still handed out, and it is logged
  fxKillEffect(last);
  start(pair);
  gameloopTime += 40;
  fxEffectsUpdate();
  EXPECT_EQ(fxRunningEmitters().size(), FX_MAX_RUNNING_EMITTERS - 256 + 2);
  fxEffectsFree();
}

}  // namespace

namespace {

// Folds bytes into a 64-bit FNV-1a digest.
void fold(uint64_t* h, const void* data, size_t size) {
  const unsigned char* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) *h = (*h ^ b[i]) * 0x100000001b3ull;
}

// Starts the effects of the scene below several ways and steps them for two seconds; the digest
// of every live particle and every running emitter after each frame (0 when a start failed).
uint64_t sceneDigest() {
  std::srand(12345);
  gameloopTime = 50000;
  gFxData.drift[0] = -0.1f, gFxData.drift[1] = -0.1f, gFxData.drift[2] = 0.02f;
  const FLOAT64VECTOR at{100.0, 200.0, 30.0}, beside{104.0, 196.0, 31.0};
  const piVECTOR up{0, 0, -1}, slant{0.6f, 0.0f, -0.8f};
  const int blast = fxSpawnEffect("blast", &at, &slant, 0);
  fxSpawnEffect("combo", &beside, &up, 0);
  const int column = fxSpawnEffect("column", &at, &up, -1);
  if (blast == 0 || column == 0 || gParticles.live.empty()) return 0;
  // Particle ids count on from the tests before; the digest takes them from the first one.
  const int32_t firstId = gParticles.live.begin()->first;
  uint64_t h = 0xcbf29ce484222325ull;
  for (int frame = 0; frame < 60; ++frame) {
    gameloopTime += 33;
    fxEffectsUpdate();
    if (frame == 30) fxKillEffect(column);
    for (const auto& [id, p] : gParticles.live) {
      const int32_t n = id - firstId;
      fold(&h, &n, sizeof n);
      fold(&h, &p->flags, sizeof p->flags);
      fold(&h, p->keyTimes, sizeof p->keyTimes);
      fold(&h, &p->textureIndex, sizeof p->textureIndex);
      fold(&h, p->alphaKeys, sizeof p->alphaKeys);
      fold(&h, p->sizeKeys, sizeof p->sizeKeys);
      fold(&h, &p->rotation, sizeof p->rotation);
      fold(&h, &p->position, sizeof p->position);
      fold(&h, p->velocity, sizeof p->velocity);
      fold(&h, p->varianceAccel, sizeof p->varianceAccel);
      fold(&h, p->corners, sizeof p->corners);
      fold(&h, &p->pendingRemoval, sizeof p->pendingRemoval);
    }
    for (const auto& [id, e] : fxRunningEmitters()) {
      fold(&h, &e->position, sizeof e->position);
      fold(&h, &e->emissionPoint, sizeof e->emissionPoint);
      fold(&h, e->velocity, sizeof e->velocity);
      const size_t parts = e->parts.size();
      fold(&h, &parts, sizeof parts);
    }
    const size_t counts[2] = {gParticles.live.size(), fxRunningEmitters().size()};
    fold(&h, counts, sizeof counts);
  }
  return h;
}

// Effects that use most elements the reader knows, started several ways and stepped for two
// seconds: every live particle and every running emitter, bit for bit, are folded into one digest
// after each frame. The values were computed with the reader and the emitter step as they were
// before they were made faster; any change to what a valid file does shows here.
TEST(ParticleResults, AFixedSceneStepsBitForBitAsBefore) {
  fxEffectsFree();
  qx3test::DataDir dir;
  dir.write("fx/xml/effects.xml", R"(<?xml version="1.0"?>
<FXEFFECTS>
  <effect name="blast">
    <fxparticle>
      <number>20</number><number>30</number><texture>1</texture><texture>2</texture>
      <lifetime>800</lifetime><glow/><speed>12</speed><randomdirection/><drag>2</drag>
      <alphastart>1</alphastart><alphaend>0</alphaend><sizestart>1</sizestart><sizeend>3</sizeend>
    </fxparticle>
    <fxparticle>
      <number>10</number><texture>0</texture><time>0</time><time>200</time><time>300</time><time>500</time>
      <alpha>0</alpha><alpha>0.8</alpha><alpha>0.5</alpha><alpha>0</alpha>
      <size>1</size><size>2</size><size>4</size><size>6</size>
      <delaystart>30</delaystart><delayeachparticle>20</delayeachparticle><speed>4</speed>
      <velvariance>-1 -1 -2 1 1 0</velvariance><posvariance>-0.5 -0.5 0 0.5 0.5 0.2</posvariance>
      <velreduction>0.9</velreduction><rotate>45</rotate><gravity>4</gravity><glow>100</glow>
      <randomdirection>40</randomdirection>
    </fxparticle>
    <fxemitter>
      <number>4</number><number>6</number><speed>9</speed><randomdirection>70</randomdirection>
      <gravity>9.8</gravity><drag>0.3</drag><separation>0.5</separation><lifetime>1500</lifetime>
      <velvariance>-1 -1 -1 1 1 1</velvariance><posvariance>0 0 0 1 1 1</posvariance>
      <velreduction>0.8</velreduction><attach>spark</attach><attach>nothing</attach>
    </fxemitter>
  </effect>
  <effect name="spark">
    <fxparticle>
      <number>1</number><number>2</number><texture>3</texture><lifetime>600</lifetime>
      <fixstretch>6</fixstretch><stopstretch>300</stopstretch><noflip/><stretchalways/>
      <alphastart>1</alphastart><alphaend>0.2</alphaend><sizestart>0.2</sizestart><sizeend>0.1</sizeend>
      <gravity>9.8</gravity><drag>0.5</drag>
    </fxparticle>
  </effect>
  <effect name="puff">
    <fxparticle>
      <number>1</number><texture>0</texture><lifetime>1200</lifetime><speed>1.5</speed>
      <randomdirection>30</randomdirection><drag>0.5</drag><rotate>20</rotate><stretch>0.3</stretch>
      <alphastart>0.6</alphastart><alphaend>0</alphaend><sizestart>0.5</sizestart><sizeend>4</sizeend>
    </fxparticle>
  </effect>
  <effect name="column">
    <fxemitter>
      <number>2</number><speed>2</speed><fountain>10</fountain><alphadegradation/>
      <lifetime>2000</lifetime><attach>spark</attach><attach>puff</attach>
      <overridedirection>0 0.3 -1</overridedirection><outdofdirection/>
    </fxemitter>
    <fxemitter>
      <number>1</number><speed>3</speed><numpersec>5</numpersec><separation>0.25</separation>
      <attach>puff</attach><drag>0.1</drag>
    </fxemitter>
  </effect>
  <effect name="combo">
    <fxparticle><use>blast</use><use>column</use></fxparticle>
  </effect>
</FXEFFECTS>
)");
  // Run as the game does, and with room for only 40 particles so that most bursts find none.
  const struct {
    size_t maxLive;
    uint64_t digest;
  } cases[] = {{65536, 0xdcffb188b8854483ull}, {40, 0xf29bf526866d8f8bull}};
  for (const auto& c : cases) {
    fxEffectsFree();
    fxReadEffects("fx/xml/effects.xml");
    gParticles.maxLive = c.maxLive;
    const uint64_t digest = sceneDigest();
    EXPECT_EQ(digest, c.digest) << "with room for " << c.maxLive << " particles: 0x" << std::hex << digest;
  }
  gParticles.maxLive = 65536;
  fxEffectsFree();
}

}  // namespace
