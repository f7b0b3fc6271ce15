// The channel's statistics: the window of snapshots, the rates and their maxima, the packets of
// the last second and the loss estimate.
#include <gtest/gtest.h>

#include "client/netcode2.h"

namespace {

NetStatistics counters(uint64_t sent, uint64_t received, uint64_t packetsSent, uint64_t packetsReceived,
                       uint64_t resent = 0)
{
  NetStatistics s;
  s.bitsSent = sent;
  s.bitsReceived = received;
  s.packetsSent = packetsSent;
  s.packetsReceived = packetsReceived;
  s.resentBits = resent;
  s.connectionStartMs = 1000;
  return s;
}

TEST(Netcode2Meter, RatesRunOverTheWindowFromTheConnectionStart)
{
  Netcode2Meter m;
  const struct {
    uint64_t now;
    NetStatistics stats;
    size_t snapshots;
    double window, out, in, maxOut, maxIn;
    uint64_t packetsOut, packetsIn;
  } steps[] = {
      {2000, counters(8000, 4000, 10, 5), 2, 1.0, 8000, 4000, 8000, 4000, 10, 5},
      {3000, counters(12000, 4000, 15, 5), 3, 2.0, 6000, 2000, 8000, 4000, 5, 0},
      {4000, counters(30000, 12000, 40, 9), 4, 3.0, 10000, 4000, 10000, 4000, 25, 4},
  };
  for (const auto& s : steps) {
    m.sample(s.now, s.stats);
    EXPECT_EQ(m.snapshots(), s.snapshots) << s.now;
    EXPECT_DOUBLE_EQ(m.windowSeconds, s.window);
    EXPECT_DOUBLE_EQ(m.outRate, s.out);
    EXPECT_DOUBLE_EQ(m.inRate, s.in);
    EXPECT_DOUBLE_EQ(m.maxOut, s.maxOut);
    EXPECT_DOUBLE_EQ(m.maxIn, s.maxIn);
    EXPECT_EQ(m.packetsOut, s.packetsOut);
    EXPECT_EQ(m.packetsIn, s.packetsIn);
    EXPECT_EQ(m.loss, 0);
  }
  m.clear();
  EXPECT_EQ(m.snapshots(), 0u);
  EXPECT_EQ(m.maxOut, 0);
}

TEST(Netcode2Meter, AFullWindowKeepsThirtySnapshotsAndEstimatesTheLoss)
{
  // 1000 bits a second out, 50 of them sent again; the connection started at 1000 ms.
  Netcode2Meter m;
  for (uint64_t k = 1; k <= 40; ++k) {
    m.sample(1000 + k * 1000, counters(1000 * k, 0, k, 0, 50 * k));
    if (k < 29) {
      EXPECT_EQ(m.snapshots(), k + 1);
      EXPECT_EQ(m.loss, 0) << k;
    } else {
      EXPECT_EQ(m.snapshots(), 30u) << k;
      EXPECT_DOUBLE_EQ(m.windowSeconds, 29.0);
      EXPECT_DOUBLE_EQ(m.outRate, 1000.0);
      EXPECT_NEAR(m.loss, 100.0 * 1450 / 2450, 1e-9) << k;
    }
  }
}

TEST(Netcode2Meter, SnapshotsOlderThanThirtyOneSecondsGo)
{
  Netcode2Meter m;
  m.sample(2000, counters(100, 0, 1, 0));
  m.sample(3000, counters(200, 0, 2, 0));
  m.sample(40000, counters(300, 0, 3, 0));  // both earlier ones and the start are out of the window
  EXPECT_EQ(m.snapshots(), 2u);             // a zero snapshot at the start again, then now
  EXPECT_EQ(m.packetsOut, 3u);
  // Counters that went backwards count as no growth, never as a huge one.
  m.sample(41000, counters(10, 0, 1, 0));
  EXPECT_EQ(m.packetsOut, 0u);
  EXPECT_GE(m.outRate, 0);
}

}  // namespace
