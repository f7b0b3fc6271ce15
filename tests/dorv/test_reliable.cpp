// Reliable delivery building blocks: pool classes, sequence order, round-trip estimate, arenas.
#include <gtest/gtest.h>

#include "dorv/reliable.h"
#include "support/loophost.h"

namespace {

// Exercises the parts of reliable delivery directly, without starting the library. Pool blocks,
// queue nodes and arena blocks are each handed back to the allocator they came from, and several
// checks depend on what a release makes available again.
TEST(DatagramPool, SizeClasses) {
  const int cases[][2] = {{1, 40}, {36, 68}, {1337, 1342}, {1338, 1412}, {1407, 1412}, {1408, 3204}, {2000, 3204}};
  // The pairs sit on the class limits: 1337 still fits 1342 while 1338 moves up to 1412, and 1408
  // skips to 3204.
  for (const auto& c : cases) EXPECT_EQ(dorvPoolClassSize(c[0]), c[1]) << c[0];
  DorvGram* g = dorvPoolAlloc(1337);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->actualSize, 1342);
  EXPECT_EQ(g->length, 1337);
  dorvPoolFree(g);
  EXPECT_EQ(dorvPoolAlloc(1337), g) << "blocks return to the front of their list";
  dorvPoolFree(g);
  EXPECT_EQ(dorvPoolAlloc(0), nullptr);
}

TEST(Sequences, WrapAfter65535ToOne) {
  EXPECT_EQ(dorvNextSequence(65535), 1);
  EXPECT_EQ(dorvNextSequence(7), 8);
  // Zero is never issued after 65535, yet the difference still counts it: 1 - 65535 is 2 in 16-bit
  // arithmetic.
  EXPECT_EQ(dorvSerialDiff(1, 65535), 2);
  EXPECT_EQ(dorvSerialDiff(65535, 1), -2);
}

TEST(RoundTrip, SmoothedEstimate) {
  qx3test::ManualClock::install(100000);
  DorvEndpoint ep;
  // Columns are old estimate, measured time, new estimate and timeout. An eighth of the difference
  // is added: 100 + (180 - 100) / 8 = 110.
  const int cases[][4] = {{100, 180, 110, 600}, {900, 1700, 1000, 1000}};
  for (const auto& c : cases) {
    ep.smoothedRtt = c[0];
    // Backdating the send time by c[1] on the stopped clock makes the measured time exact.
    dorvRttSample(&ep, uint32_t(dorvClockAdd(int32_t(dorvClockMs20()), -c[1])));
    EXPECT_EQ(ep.smoothedRtt, c[2]);
    EXPECT_EQ(ep.rto, c[3]);
  }
  qx3test::ManualClock::remove();
}

TEST(ReceiveQueue, OrdersAndRefusesStaleAndDuplicates) {
  DorvEndpoint ep;
  ASSERT_TRUE(dorvQueuesCreate(&ep));
  DorvQueue* q = ep.recvQueue;
  auto node = [&](uint16_t s) {
    DorvQueueNode* n = dorvQueueNode(q, 4, 3);
    n->sequence = s;
    return n;
  };
  EXPECT_EQ(dorvReceiveInsert(q, node(1)), 0);
  DorvQueueNode* n = dorvReceiveNext(q);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->sequence, 1);
  dorvQueueRelease(q, n);
  // Sequence 3 is accepted but held back, because 2 has not arrived.
  EXPECT_EQ(dorvReceiveInsert(q, node(3)), 0);
  EXPECT_EQ(dorvReceiveNext(q), nullptr);
  DorvQueueNode* dup = node(3);
  // A refused node stays with the caller, who must release it.
  EXPECT_EQ(dorvReceiveInsert(q, dup), -DORV_ESTALE);
  dorvQueueRelease(q, dup);
  DorvQueueNode* stale = node(1);
  EXPECT_EQ(dorvReceiveInsert(q, stale), -DORV_ESTALE);
  dorvQueueRelease(q, stale);
  EXPECT_EQ(dorvReceiveInsert(q, node(2)), 0);
  int delivered = 0;
  while (DorvQueueNode* m = dorvReceiveNext(q)) {
    EXPECT_EQ(m->sequence, 2 + delivered);
    delivered++;
    dorvQueueRelease(q, m);
  }
  EXPECT_EQ(delivered, 2) << "every message that became in order is delivered";
  dorvQueuesDestroy(&ep);
}

TEST(Arena, FillsUpAndMergesOnFree) {
  DorvArena* a = dorvArenaCreate(4096, 32);
  ASSERT_NE(a, nullptr);
  std::vector<void*> blocks;
  while (void* b = dorvArenaAlloc(a, 100)) blocks.push_back(b);
  EXPECT_EQ(dorvGetError(), 12);
  EXPECT_GT(blocks.size(), 10u);
  EXPECT_EQ(dorvArenaAlloc(a, 1000), nullptr);
  for (void* b : blocks) dorvArenaFree(a, b);
  // No single 100-byte block could hold 3000 bytes, so this succeeds only if the freed blocks were
  // joined.
  EXPECT_NE(dorvArenaAlloc(a, 3000), nullptr) << "freed neighbours merge back into one block";
  dorvArenaDestroy(a);
}

}  // namespace
