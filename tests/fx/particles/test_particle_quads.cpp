// The quad pool: stealing the oldest, slot checks, tags, lifetimes, colour by flags and the placed
// corners of stretched and flat quads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/gameloop.h"
#include "fx/fxquad.h"

namespace {

std::vector<void*> gEnded;
void ended(void* data) { gEnded.push_back(data); }

class Quads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fxQuadInit(), 1);
    gEnded.clear();
    gameloopTime = 20000;
    const float white[4] = {1, 1, 1, 1};
    fxQuadSetLightColor(white);
  }
  void TearDown() override {
    fxQuadKillAll();
    fxQuadShutdown();
  }
  // A started quad living from now to now + 1000 ms at world point (x, y, z).
  int started(uint32_t flags, double x = 0, double y = 10, double z = 0, float extent = 1, float size = 1) {
    const int q = fxQuadAlloc();
    fxQuadSetKeyTime0(q, float(gameloopTime));
    fxQuadSetKeyTime3(q, float(gameloopTime + 1000));
    fxQuadSetFlags(q, flags);
    fxQuadSetPosition(q, x, y, z);
    fxQuadSetExtent(q, extent);
    fxQuadSetSize(q, size);
    fxQuadSetEndCallback(q, ended);
    return q;
  }
  // Whether the quad of that slot is on the busy list (every quad here keeps tag 0).
  static bool busy(int slot) {
    std::vector<FXQUAD*> found(FXQUAD_COUNT);
    const int n = fxQuadFindByTag(0, found.data(), FXQUAD_COUNT);
    for (int i = 0; i < n; ++i)
      if (found[size_t(i)]->index + 1 == slot) return true;
    return false;
  }
  static float dist(const float a[3], const float b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  }
};

TEST_F(Quads, FullPoolTakesOverTheOldest) {
  int marker = 0;
  const int first = fxQuadAlloc();
  fxQuadSetEndCallback(first, ended);
  fxQuadSetCallbackData(first, &marker);
  const int second = fxQuadAlloc();
  fxQuadSetEndCallback(second, ended);  // no data: the record itself is passed
  for (int i = 2; i < FXQUAD_COUNT; ++i) ASSERT_GT(fxQuadAlloc(), 0);
  EXPECT_TRUE(gEnded.empty());
  EXPECT_EQ(fxQuadAlloc(), first);
  ASSERT_EQ(gEnded.size(), 1u);
  EXPECT_EQ(gEnded[0], &marker);
  EXPECT_EQ(fxQuadAlloc(), second);
  ASSERT_EQ(gEnded.size(), 2u);
  EXPECT_EQ(gEnded[1], fxQuadGet(second));
  // The reused records come back cleared.
  EXPECT_EQ(fxQuadGet(first)->endCallback, nullptr);
  EXPECT_EQ(fxQuadGet(first)->index, first - 1);
}

TEST_F(Quads, SlotsOutsideThePoolAreIgnored) {
  for (int slot : {0, -1, FXQUAD_COUNT + 1, -100000}) {
    fxQuadSetFlags(slot, 0xFFFFFFFF);
    fxQuadSetPosition(slot, 1, 2, 3);
    fxQuadSetAlphaKeys(slot, 1, 1, 1, 1);
    fxQuadStart(slot);
    EXPECT_EQ(fxQuadGet(slot), nullptr) << slot;
  }
  EXPECT_NE(fxQuadGet(FXQUAD_COUNT), nullptr);
  fxQuadShutdown();
  EXPECT_EQ(fxQuadAlloc(), -1);
  EXPECT_EQ(fxQuadGet(1), nullptr);
  fxQuadUpdateAll();
  EXPECT_EQ(fxQuadDrawAll(), 1);
}

TEST_F(Quads, TagsAreFoundNewestFirst) {
  const int a = fxQuadAlloc(), b = fxQuadAlloc(), c = fxQuadAlloc(), d = fxQuadAlloc();
  fxQuadSetTag(a, 7);
  fxQuadSetTag(b, 3);
  fxQuadSetTag(c, 7);
  fxQuadSetTag(d, 7);
  FXQUAD* found[4] = {};
  EXPECT_EQ(fxQuadFindByTag(7, found, 2), 2);
  EXPECT_EQ(found[0], fxQuadGet(d));
  EXPECT_EQ(found[1], fxQuadGet(c));
  EXPECT_EQ(fxQuadFindByTag(7, found, 4), 3);
  EXPECT_EQ(fxQuadFindByTag(9, found, 4), 0);
  EXPECT_EQ(fxQuadFindByTag(7, nullptr, 4), 0);
}

TEST_F(Quads, Lifetimes) {
  const int waiting = started(0);
  fxQuadSetKeyTime0(waiting, float(gameloopTime + 100));
  fxQuadSetKeyTime3(waiting, float(gameloopTime + 1100));
  fxQuadStart(waiting);
  const int running = started(0);
  fxQuadStart(running);
  const int unstarted = started(0);
  const int noTimes = fxQuadAlloc();
  fxQuadSetEndCallback(noTimes, ended);
  fxQuadStart(noTimes);  // T0 = T3 = 0: over at once
  fxQuadUpdateAll();
  EXPECT_EQ(gEnded.size(), 2u);  // the unstarted and the timeless one
  EXPECT_FALSE(busy(unstarted));  // back on the free list (a freed record is not read)
  EXPECT_TRUE(fxQuadGet(waiting)->state & FXQUAD_ACTIVE);  // waits, keeping its slot
  EXPECT_TRUE(fxQuadGet(running)->state & FXQUAD_ACTIVE);
  gameloopTime += 1000;  // running's end exactly: still alive
  fxQuadUpdateAll();
  EXPECT_EQ(gEnded.size(), 2u);
  gameloopTime += 1;
  fxQuadUpdateAll();
  EXPECT_EQ(gEnded.size(), 3u);
  gameloopTime += 100;
  fxQuadUpdateAll();
  EXPECT_EQ(gEnded.size(), 4u);
}

TEST_F(Quads, EndsBelowItsGroundPoint) {
  const int q = started(0x40000, 0, 10, 5);
  fxQuadSetGroundPoint(q, 0, 0, 6);  // ground above the quad
  fxQuadStart(q);
  EXPECT_FALSE(fxQuadGet(q)->state & FXQUAD_ACTIVE);
  fxQuadUpdateAll();
  EXPECT_EQ(gEnded.size(), 1u);
}

TEST_F(Quads, ColourByFlags) {
  const float light[4] = {0.5f, 0.25f, 1.0f, 0.5f};
  fxQuadSetLightColor(light);
  struct Case {
    uint32_t flags;
    float expect[4];
  } cases[] = {
      {0x8 | 0x40, {0.8f, 0.4f, 0.2f, 1.0f}},          // keyed and additive: untinted
      {0x8, {0.4f, 0.1f, 0.2f, 1.0f}},                 // keyed: times the light
      {0x80 | 0x10, {0.4f, 0.1f, 0.2f, 0.6f}},         // key 0 times the light, then keyed alpha
      {0x80, {0.4f, 0.1f, 0.2f, 1.0f}},                // alpha 1 unless keyed
      {0, {0.5f, 0.25f, 1.0f, 1.0f}},                  // the light alone
  };
  for (const Case& c : cases) {
    const int q = started(c.flags);
    fxQuadSetColor(q, 0.8f, 0.4f, 0.2f);
    fxQuadSetAlphaKeys(q, 0.6f, 0.6f, 0.6f, 0.6f);
    fxQuadStart(q);
    const FXQUAD* r = fxQuadGet(q);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r->colour[i], c.expect[i], 1e-6) << c.flags << " channel " << i;
  }
}

TEST_F(Quads, StretchedLengthFollowsMotion) {
  struct Case {
    bool longStretch;
    float extent, speed;
    float halfLength;  // |a|
  } cases[] = {
      {true, 0.5f, 2.0f, 8.0f * 0.25f},  // eight half-sizes
      {false, 0.2f, 2.0f, 0.2f},         // 0.1 s of motion when longer than half the size
      {false, 4.0f, 2.0f, 1.0f},         // else one unit
  };
  for (const Case& c : cases) {
    const int q = started(0, 0, 10, 0, c.extent, 1.0f);
    fxQuadSetStretch(q, 1);
    if (c.longStretch) fxQuadSetLongStretch(q);
    fxQuadSetVelocity(q, c.speed, 0, 0);
    fxQuadStart(q);
    const FXQUAD* r = fxQuadGet(q);
    EXPECT_NEAR(dist(r->placed[0], r->placed[3]) / 2, c.halfLength, 1e-5) << c.extent;
    EXPECT_LT(r->placed[0][0], r->placed[3][0]);  // the tail trails the motion
  }
  // At rest: every corner on the centre.
  const int q = started(0, 0, 10, 0);
  fxQuadSetStretch(q, 1);
  fxQuadStart(q);
  const FXQUAD* r = fxQuadGet(q);
  for (const auto& corner : r->placed) EXPECT_EQ(dist(corner, &r->renderPosition.x), 0.0f);
}

TEST_F(Quads, FlatQuadLiesJustAboveItsPosition) {
  const int q = started(0x400000, 3, 4, 5, 1.0f, 2.0f);
  fxQuadStart(q);
  const FXQUAD* r = fxQuadGet(q);
  EXPECT_FLOAT_EQ(r->renderPosition.z, -5.0f);
  for (const auto& corner : r->placed) {
    EXPECT_FLOAT_EQ(corner[2], -5.01f);
    const float centre[3] = {r->renderPosition.x, r->renderPosition.y, corner[2]};
    EXPECT_NEAR(dist(corner, centre), 2.0f * 0.5f * std::sqrt(2.0f), 1e-5);
  }
}

}  // namespace
