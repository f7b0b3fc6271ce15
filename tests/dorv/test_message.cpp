// Message registration, message packing and the frame scrambler.
#include <gtest/gtest.h>

#include <cstring>

#include "dorv/endpoint.h"
#include "support/loophost.h"

namespace {

// Packs ten one bits at the object's current position, then stores and returns the position after
// them.
int tenBits(ACTION_OBJECT* a) {
  uint16_t v = 0x3FF;
  return a->position = dorvPackU16(1, a->buffer, a->position, &v, 10);
}
// Returns the position unchanged, so a message packed with it carries no payload.
int nothing(ACTION_OBJECT* a) { return a->position; }

DorvDescriptor descriptor(uint8_t service, uint8_t message, DorvActionFn send, DorvActionFn receive, int cls = 0) {
  DorvDescriptor d;
  d.service = service;
  d.message = message;
  d.send = send;
  d.receive = receive;
  d.deliveryClass = cls;
  return d;
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(qx3test::startLibrary(), 0); }
  void TearDown() override { qx3test::stopLibrary(); }
};

TEST_F(Messages, SecondInitIsRefused) { EXPECT_EQ(dorvInit(-1, "again", nullptr, nullptr, nullptr), -22); }

TEST_F(Messages, NothingOpensDuringShutdown) {
  dorvShutdown();
  EXPECT_EQ(dorvConnect(0x7F000001, 1, nullptr, 30000, DORV_KIND_TCP, nullptr), -11);
  // SecondInitIsRefused gets -22 for this same call, so shutdown is reported ahead of the library
  // already running.
  EXPECT_EQ(dorvInit(-1, "again", nullptr, nullptr, nullptr), -11);
}

TEST_F(Messages, RegistrationSidesAndDirections) {
  DorvDescriptor d = descriptor(15, 1, tenBits, nullptr);
  EXPECT_EQ(dorvRegisterObject(&d), nullptr);
  // Service 15 was refused as an ordinary object and 16 is refused as a system object, so the two
  // ranges part between them.
  d.service = 16;
  EXPECT_EQ(dorvRegisterSystemObject(&d), nullptr);
  EXPECT_EQ(dorvGetError(), 22);

  // Same service and message, one direction each: the second registration fills the free
  // direction, while repeating the send side is refused.
  DorvDescriptor send = descriptor(200, 7, tenBits, nullptr);
  DorvDescriptor recv = descriptor(200, 7, nullptr, nothing);
  DorvHandle a = dorvRegisterObject(&send);
  DorvHandle b = dorvRegisterObject(&recv);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b) << "both directions share one object";
  EXPECT_EQ(dorvRegisterObject(&send), nullptr);
  EXPECT_EQ(dorvGetError(), 22);
  EXPECT_EQ(dorvMessageId(a), 200 * 256 + 7);

  // Message 8 is still free, so these refusals come from the missing functions, the class or the
  // mode and not from a duplicate.
  DorvDescriptor none = descriptor(200, 8, nullptr, nullptr);
  EXPECT_EQ(dorvRegisterObject(&none), nullptr);
  DorvDescriptor badClass = descriptor(200, 8, tenBits, nullptr, 8);
  EXPECT_EQ(dorvRegisterObject(&badClass), nullptr);
  DorvDescriptor badMode = descriptor(200, 8, tenBits, nullptr);
  badMode.deliveryMode = 58;
  EXPECT_EQ(dorvRegisterObject(&badMode), nullptr);

  EXPECT_EQ(dorvUnregisterObject(a), 0);
  EXPECT_EQ(dorvUnregisterObject(a), -1);
}

TEST_F(Messages, TenBitPayloadMakesAFourByteMessage) {
  DorvDescriptor d = descriptor(200, 1, tenBits, nothing);
  DorvHandle h = dorvRegisterObject(&d);
  uint8_t buf[32];
  // The 0xEE filler shows that packing clears the padding: 16 header bits plus 10 give 26, rounded
  // up to 4 bytes, and the last byte holds two ones and six zeros.
  std::memset(buf, 0xEE, sizeof buf);
  const int bits = dorvPackMessage(1, DorvBuffer(buf), 0, h, 0);
  EXPECT_EQ(bits, 26);
  EXPECT_EQ(dorvBitsToBytes(bits), 4);
  EXPECT_EQ(buf[0], 200);
  EXPECT_EQ(buf[1], 1);
  EXPECT_EQ(buf[2], 0xFF);
  EXPECT_EQ(buf[3], 0xC0) << "the last 6 bits are zero";
}

TEST_F(Messages, RepliesCarryTheRequestBlock) {
  // Message 5 follows message 4 of the same service, and the class of message 4 decides the
  // reply's size: class 3 gives 16 + 64 = 80 bits, class 0 just 16.
  DorvDescriptor req = descriptor(201, 4, nothing, nothing, 3);
  DorvDescriptor rep = descriptor(201, 5, nothing, nothing, 0);
  DorvDescriptor plain = descriptor(202, 4, nothing, nothing, 0);
  DorvDescriptor after = descriptor(202, 5, nothing, nothing, 0);
  ASSERT_NE(dorvRegisterObject(&req), nullptr);
  DorvHandle r = dorvRegisterObject(&rep);
  ASSERT_NE(dorvRegisterObject(&plain), nullptr);
  DorvHandle p = dorvRegisterObject(&after);
  uint8_t buf[32] = {};
  EXPECT_EQ(dorvPackMessage(1, DorvBuffer(buf), 0, r, 0), 80);
  EXPECT_EQ(dorvPackMessage(1, DorvBuffer(buf), 0, p, 0), 16);
  EXPECT_EQ(dorvPackMessage(1, DorvBuffer(buf), 0, nullptr, 0), -2);
}

TEST(Scrambler, NineBytesBecomeTenAndComeBack) {
  const uint8_t body[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint8_t wire[16] = {}, plain[16] = {};
  EXPECT_EQ(dorvScramble(body, 9, wire), 10);
  EXPECT_NE(std::memcmp(wire, body, 9), 0);
  EXPECT_EQ(dorvUnscramble(wire, 10, plain), 9);
  EXPECT_EQ(std::memcmp(plain, body, 9), 0);
  // wire holds 16 bytes, so a length of 1601 has to be refused before output is written.
  uint8_t big[1700] = {};
  EXPECT_LT(dorvScramble(big, 1601, wire), 0);
}

}  // namespace
