// Bit-level packers: bit order, widths, signs, 64-bit splits, the 12688-bit limit and bounded reads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dorv/bitpack.h"
#include "dorv/dorv.h"

namespace {

// One row of the write table. The value goes into a zeroed 16-byte buffer and is read back from
// the same place, so a row checks both directions.
struct WriteCase {
  int pos;
  // Bits above the width are dropped: 0x1FF written in 8 bits leaves 0xFF and does not spill into
  // the next byte.
  uint32_t value;
  // 0 stands for the full 32 bits, so the row with width 0 at position 0 ends at 32.
  int width;
  std::vector<uint8_t> bytes;  // the buffer's first bytes afterwards (all zero before)
  int end;
};

TEST(BitPack, WritesMostSignificantBitFirst) {
  // Positions count from the top bit of byte 0. The value 5 in 3 bits at position 3 sets bits 3
  // and 5, which is 0x10 + 0x04 = 0x14. At position 7 a 32-bit value touches five bytes.
  const WriteCase cases[] = {
      {0, 1, 1, {0x80}, 1},
      {3, 5, 3, {0x14}, 6},
      {4, 0x1234, 16, {0x01, 0x23, 0x40}, 20},
      {0, 0x1FF, 8, {0xFF, 0x00}, 8},
      {0, 0xDEADBEEF, 0, {0xDE, 0xAD, 0xBE, 0xEF}, 32},
      {7, 0xDEADBEEF, 32, {0x01, 0xBD, 0x5B, 0x7D, 0xDE}, 39},
  };
  for (const WriteCase& c : cases) {
    uint8_t buf[16] = {};
    uint32_t v = c.value;
    // The first argument picks the direction, 1 to write and 0 to read; the result is the position
    // after the field.
    EXPECT_EQ(dorvPackU32(1, buf, c.pos, &v, c.width), c.end) << c.pos << "/" << c.width;
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(buf[i], c.bytes[i]) << "byte " << i;
    uint32_t back = 0;
    EXPECT_EQ(dorvPackU32(0, buf, c.pos, &back, c.width), c.end);
    const int w = c.width == 0 ? 32 : c.width;
    // Shifting a 32-bit one by 32 is undefined in C++, so the full width skips the mask.
    EXPECT_EQ(back, w == 32 ? c.value : (c.value & ((1u << w) - 1)));
  }
}

TEST(BitPack, WriteClearsRestOfLastByteButKeepsBitsBefore) {
  uint8_t buf[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  uint16_t v = 0xABC;
  // 12 bits at bit 4: replaces 16 bits from bit 4, i.e. the field and four zero bits.
  EXPECT_EQ(dorvPackU16(1, buf, 4, &v, 12), 16);
  // The upper F lies before bit 4 and is kept; the lower nibble is the A of 0xABC.
  EXPECT_EQ(buf[0], 0xFA);
  EXPECT_EQ(buf[1], 0xBC);
  // The field ends at bit 16, yet the first four bits of this byte are cleared too. Fields
  // therefore have to be written in rising order, or a write wipes the start of its neighbour.
  EXPECT_EQ(buf[2], 0x0F);
  EXPECT_EQ(buf[3], 0xFF);
}

TEST(BitPack, SignedFieldsSignExtend) {
  uint8_t buf[4] = {0x80};  // bits 10000...
  int8_t s8 = 0;
  uint8_t u8 = 0;
  EXPECT_EQ(dorvPackInt8(0, buf, 0, &s8, 5), 5);
  // 10000 is 16 unsigned; with its top bit taken as the sign it is 16 - 32 = -16.
  EXPECT_EQ(s8, -16);
  EXPECT_EQ(dorvPackU8(0, buf, 0, &u8, 5), 5);
  EXPECT_EQ(u8, 16);
  // In 10 bits -3 is stored as 1021, and reading gives 1021 - 1024 = -3.
  int16_t s16 = -3;
  uint8_t out[4] = {};
  EXPECT_EQ(dorvPackInt16(1, out, 0, &s16, 10), 10);
  s16 = 0;
  EXPECT_EQ(dorvPackInt16(0, out, 0, &s16, 10), 10);
  EXPECT_EQ(s16, -3);
  int32_t s32 = -123456;
  EXPECT_EQ(dorvPackInt32(1, out, 0, &s32, 0), 32);
  s32 = 0;
  EXPECT_EQ(dorvPackInt32(0, out, 0, &s32, 32), 32);
  EXPECT_EQ(s32, -123456);
}

TEST(BitPack, SixtyFourBitsSplitHighThenLow) {
  uint8_t buf[16] = {};
  uint64_t v = 0x0000123456789ABCull;
  // The upper part 0x1234 goes out before the lower 32 bits 0x56789ABC, which keeps the bytes in
  // reading order.
  EXPECT_EQ(dorvPackU64(1, buf, 0, &v, 48), 48);
  const uint8_t expected[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  EXPECT_EQ(std::memcmp(buf, expected, 6), 0);
  // Starting from all ones shows that a 48-bit read also clears the 16 bits above the field.
  uint64_t back = ~0ull;
  EXPECT_EQ(dorvPackU64(0, buf, 0, &back, 48), 48);
  EXPECT_EQ(back, v);
  int64_t s = -2;
  EXPECT_EQ(dorvPackInt64(1, buf, 3, &s, 0), 67);
  int64_t sb = 0;
  // Width 70 ends at 67 just as width 0 does, since both are taken as 64 bits: 3 + 64.
  EXPECT_EQ(dorvPackInt64(0, buf, 3, &sb, 70), 67);
  EXPECT_EQ(sb, -2);
}

TEST(BitPack, RawWordsAndByteRuns) {
  uint8_t buf[32] = {};
  float f = 1.5f, g = 0;
  // The width argument has no effect here: 7 when writing and 0 when reading both move 32 bits,
  // from 3 to 35.
  EXPECT_EQ(dorvPackRaw32(1, buf, 3, &f, 7), 35);
  EXPECT_EQ(dorvPackRaw32(0, buf, 3, &g, 0), 35);
  EXPECT_EQ(g, 1.5f);
  char text[5] = "abcd", back[5] = {};
  EXPECT_EQ(dorvPackBytes(1, buf, 40, text, 4), 72);  // aligned: one copy
  EXPECT_EQ(std::memcmp(buf + 5, "abcd", 4), 0);
  // Bit 81 is the second bit of byte 10, so each character straddles two bytes.
  EXPECT_EQ(dorvPackBytes(1, buf, 81, text, 4), 113);  // unaligned: byte by byte
  EXPECT_EQ(dorvPackBytes(0, buf, 81, back, 4), 113);
  EXPECT_STREQ(back, "abcd");
}

// A run of bytes at any bit offset reads and writes exactly as that many eight-bit fields one after
// another: the same bits, the bits around the run kept, the same end; up to the message's last bit.
TEST(BitPack, ByteRunsMatchEightBitFieldsAtEveryOffset) {
  const uint8_t run[16] = {0x00, 0xFF, 0x81, 0x7E, 0x12, 0x34, 0x56, 0x78,
                           0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0xA5, 0x5A, 0x01};
  for (int count : {1, 2, 7, 16})
    for (int pos = 0; pos < 24; ++pos)
      for (int slack : {0, 1, 13}) {  // bits of the message after the run
        uint8_t bytes[24], fields[24];
        // Both arrays start with the same uneven pattern, so a disturbed bit outside the run shows
        // up in the comparison. The largest case needs 23 + 128 + 13 = 164 of the 192 bits.
        for (int i = 0; i < 24; ++i) bytes[i] = fields[i] = uint8_t(i * 37 + 11);
        const int limit = pos + 8 * count + slack;
        const DorvBuffer whole(bytes, limit), single(fields, limit);
        uint8_t in[16];
        std::memcpy(in, run, sizeof in);
        int end = pos;
        // The reference run: each call's end is the next call's position.
        for (int i = 0; i < count; ++i) end = dorvPackU8(1, single, end, &in[i], 8);
        ASSERT_EQ(dorvPackBytes(1, whole, pos, in, count), end) << pos << " " << count;
        ASSERT_EQ(std::memcmp(bytes, fields, sizeof bytes), 0) << "write at " << pos << ", " << count << " bytes";
        uint8_t out[16] = {};
        ASSERT_EQ(dorvPackBytes(0, whole, pos, out, count), end);
        ASSERT_EQ(std::memcmp(out, run, size_t(count)), 0) << "read at " << pos << ", " << count << " bytes";
        // Starting at slack + 1 bits past the run's position makes the read end exactly one bit
        // beyond the limit.
        ASSERT_EQ(dorvPackBytes(0, whole, pos + slack + 1, out, count), -22) << "past the end at " << pos;
      }
}

TEST(BitPack, LimitOf12688Bits) {
  // 12688 bits are 1586 bytes, so the array is 14 bytes longer than a message may be and the
  // refusals below come from the limit.
  static uint8_t buf[1600];
  std::memset(buf, 0xAA, sizeof buf);
  uint32_t v = 0x3FF;
  EXPECT_EQ(dorvPackU32(1, buf, DORV_MAX_BITS - 10, &v, 10), DORV_MAX_BITS);
  uint8_t before[1600];
  // The copy is taken after the accepted write, so it must match the buffer once the next write
  // has been refused.
  std::memcpy(before, buf, sizeof buf);
  dorvSetError(0);
  EXPECT_EQ(dorvPackU32(1, buf, DORV_MAX_BITS - 9, &v, 10), -22);
  // The stored error is the positive form of the returned -22.
  EXPECT_EQ(dorvGetError(), 22);
  EXPECT_EQ(std::memcmp(before, buf, sizeof buf), 0) << "a refused write leaves the buffer untouched";
  EXPECT_EQ(dorvPackU32(1, buf, -1, &v, 10), -22);
  EXPECT_EQ(dorvPackU32(1, buf, 0, nullptr, 10), -22);
  char run[8] = {};
  // Eight bytes are 64 bits: from 63 before the limit they run one bit over, from 64 before it
  // they end exactly on it.
  EXPECT_EQ(dorvPackBytes(1, buf, DORV_MAX_BITS - 63, run, 8), -22);
  EXPECT_EQ(dorvPackBytes(0, buf, DORV_MAX_BITS - 64, run, 8), DORV_MAX_BITS);
  // A failure poisons the rest of a chain.
  int pos = dorvPackU32(1, buf, DORV_MAX_BITS - 4, &v, 10);
  // The negative position from the failed call is itself refused, so a chain of fields needs a
  // check only on its last result.
  pos = dorvPackU32(1, buf, pos, &v, 10);
  EXPECT_LT(pos, 0);
}

TEST(BitPack, ReadersRefuseToReadPastTheirBuffer) {
  uint8_t bytes[3] = {0x12, 0x34, 0x56};
  DorvBuffer buf(bytes, 20);  // a 20-bit message
  uint32_t v = 7;
  uint16_t h = 7;
  uint64_t w = 7;
  uint8_t b = 7;
  EXPECT_EQ(dorvPackU32(0, buf, 4, &v, 16), 20);
  // Bits 4 to 19 of 0x123456 are the hex digits 2345.
  EXPECT_EQ(v, 0x2345u);
  EXPECT_EQ(dorvPackU32(0, buf, 5, &v, 16), -22);
  EXPECT_EQ(dorvPackU16(0, buf, 12, &h, 16), -22);
  EXPECT_EQ(dorvPackU64(0, buf, 0, &w, 33), -22);
  // Bits 16 to 23 exist in the array, but the message stops at bit 20, and that limit decides.
  EXPECT_EQ(dorvPackU8(0, buf, 16, &b, 8), -22);
  EXPECT_EQ(dorvPackRaw32(0, buf, 0, &v, 32), -22);
  EXPECT_EQ(dorvPackU32(0, buf, -8, &v, 8), -22);
  EXPECT_EQ(h, 7) << "a refused read leaves the value alone";
  EXPECT_EQ(dorvPackU32(0, DorvBuffer(), 0, &v, 1), -22);
}

// Every width at every place of a short buffer, against a bit-at-a-time reference: fields far from
// the end take the inlined eight-byte read, those in the last bytes the bounded one, and both must
// give the same bits, sign and end position.
TEST(BitPack, EveryFieldReadsTheSameNearAndFarFromTheEnd) {
  uint8_t bytes[24];
  for (int i = 0; i < 24; ++i) bytes[i] = uint8_t(i * 73 + 41);
  const int limit = 24 * 8 - 3;  // a message that ends inside its last byte
  const DorvBuffer buf(bytes, limit);
  auto reference = [&](int pos, int width) {
    uint32_t v = 0;
    // Bit n is in byte n / 8, counted from the top: bit 9 is in byte 1 and is shifted down by 6.
    for (int i = 0; i < width; ++i) v = (v << 1) | ((bytes[(pos + i) >> 3] >> (7 - ((pos + i) & 7))) & 1u);
    return v;
  };
  for (int width = 1; width <= 32; ++width)
    for (int pos = 0; pos <= limit; ++pos) {
      const bool inside = pos + width <= limit;
      // The reference has no bounds check of its own and would index past the 24 bytes, so it runs
      // just for fields that fit.
      const uint32_t want = inside ? reference(pos, width) : 0;
      uint32_t u = 0;
      int32_t s = 0;
      ASSERT_EQ(dorvPackU32(0, buf, pos, &u, width), inside ? pos + width : -22) << pos << " " << width;
      ASSERT_EQ(dorvPackInt32(0, buf, pos, &s, width), inside ? pos + width : -22) << pos << " " << width;
      if (!inside) continue;
      ASSERT_EQ(u, want) << pos << " " << width;
      // Sign extension by hand: for width 5 and 10000 the upper 27 bits are set, giving
      // 0xFFFFFFF0, or -16. Width 32 is left out because it has no bits to fill and the shift
      // would be undefined.
      const uint32_t extended = width < 32 && (want >> (width - 1)) ? want | (~uint32_t(0) << width) : want;
      ASSERT_EQ(uint32_t(s), extended) << pos << " " << width;
      if (width <= 16) {
        uint16_t h = 0;
        int16_t sh = 0;
        ASSERT_EQ(dorvPackU16(0, buf, pos, &h, width), pos + width);
        ASSERT_EQ(dorvPackInt16(0, buf, pos, &sh, width), pos + width);
        ASSERT_EQ(h, uint16_t(want));
        ASSERT_EQ(uint16_t(sh), uint16_t(extended));
      }
      if (width <= 8) {
        uint8_t b = 0;
        int8_t sb = 0;
        ASSERT_EQ(dorvPackU8(0, buf, pos, &b, width), pos + width);
        ASSERT_EQ(dorvPackInt8(0, buf, pos, &sb, width), pos + width);
        ASSERT_EQ(b, uint8_t(want));
        ASSERT_EQ(uint8_t(sb), uint8_t(extended));
      }
    }
}

TEST(BitPack, BitsToBytes) {
  // A negative position passes through unchanged, so a packing error survives the conversion to
  // bytes.
  const int cases[][2] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {-22, -22}};
  for (const auto& c : cases) EXPECT_EQ(dorvBitsToBytes(c[0]), c[1]);
}

TEST(BitPack, TimesTravelAsSecondsFromNow) {
  dorvClockUpdate();
  const uint32_t now = dorvClockSeconds();
  uint8_t bytes[8] = {};
  ACTION_OBJECT a;
  a.buffer = DorvBuffer(bytes);
  // The subtraction is unsigned, so a clock still below 6 seconds uses 0 instead of wrapping to a
  // huge time.
  uint32_t ahead = now + 10, past = now > 5 ? now - 5 : 0;
  EXPECT_EQ(dorvPackTime(&a, 1, &ahead, 16), 16);
  EXPECT_EQ(dorvPackTime(&a, 1, &past, 16), 32);
  // Ten seconds ahead travels as 11, one more than the difference, while the time already past
  // travels as 0.
  EXPECT_EQ(bytes[0] << 8 | bytes[1], 11);
  EXPECT_EQ(bytes[2] << 8 | bytes[3], 0);
  // Each call moved the position by 16 bits; this goes back to the second field, whose 0 reads as
  // 0 and not as a time near now.
  a.position = 16;
  uint32_t back = 99;
  EXPECT_EQ(dorvPackTime(&a, 0, &back, 16), 32);
  EXPECT_EQ(back, 0u);
}

}  // namespace
