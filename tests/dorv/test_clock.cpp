// Network clock stamps, counters and the text helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "dorv/dorv.h"
#include "support/loophost.h"

namespace {

TEST(DorvClock, StampArithmeticWraps) {
  // Stamps have 20 bits and wrap at 1048576: from 1048570 it is 6 steps to the wrap and 5 more, 11
  // in all.
  EXPECT_EQ(dorvClockDiff(5, 1048570), 11);
  EXPECT_EQ(dorvClockDiff(1048570, 5), -11);
  EXPECT_EQ(dorvClockAdd(1048575, 1), 0);
  // Half the range is refused as a step, since forward and backward could not be told apart.
  EXPECT_EQ(dorvClockAdd(0, 524288), -22);
  EXPECT_EQ(dorvClockAdd(0x100000, 1), -22);
  EXPECT_EQ(dorvClockSub(3, 5), 0xFFFFE);
  EXPECT_EQ(dorvClockSub(0x100000, 5), -22);
  EXPECT_EQ(dorvClockLowBits(32), -22);
  EXPECT_EQ(dorvCounterDiff(5, 3), 2u);
  EXPECT_EQ(dorvCounterDiff(3, 5), 0xFFFFFFFDu);
}

TEST(DorvClock, ChangesOnlyWhenRefreshed) {
  qx3test::ManualClock::install(5000123);
  // The stamp is the low 20 bits of the millisecond count: 5000123 - 4 * 1048576 = 805819.
  EXPECT_EQ(dorvClockMs20(), 5000123u & 0xFFFFF);
  EXPECT_EQ(dorvClockSeconds(), 5000u);
  EXPECT_EQ(dorvClockLowBits(8), int32_t(5000123u & 0xFF));
  // Zero bits asks for the whole count, without a mask.
  EXPECT_EQ(dorvClockLowBits(0), 5000123);
  qx3test::ManualClock::advance(0);
  const uint32_t a = dorvClockMs20();
  EXPECT_EQ(dorvClockMs20(), a);
  qx3test::ManualClock::advance(250);
  EXPECT_EQ(dorvClockSince(int32_t(a)), 250);
  qx3test::ManualClock::remove();
}

TEST(DorvClock, TextHelpers) {
  EXPECT_STREQ(dorvAddrString(0x7F000001), "127.0.0.1");
  uint32_t addr = 0;
  EXPECT_NE(dorvInetAton("10.1.2.7", &addr), 0);
  EXPECT_EQ(addr, 0x0A010207u);
  EXPECT_EQ(dorvInetAton("not an address", &addr), 0);
  const uint8_t bytes[] = {0x01, 0xab};
  EXPECT_STREQ(dorvHexDump(bytes, 2), "01:ab:");
  EXPECT_EQ(dorvHexDump(nullptr, 2), nullptr);
  EXPECT_EQ(dorvHexDump(bytes, -1), nullptr);
  dorvSetError(28);
  EXPECT_EQ(dorvGetError(), 28);
  dorvSetAddressPrefix(0x0A010200);
  EXPECT_EQ(dorvApplyAddressPrefix(0x00000007), 0x0A010207u);
  // The prefix is shared library state, so it is cleared again before it can change addresses in
  // later tests.
  dorvSetAddressPrefix(0);
  EXPECT_EQ(dorvApplyAddressPrefix(0x00000007), 7u);
}

}  // namespace
