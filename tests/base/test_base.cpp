// The base: the UTF-8 coder's strict decoding, its encoder, cutting, the fast roots and the
// allocator's thresholds.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/base.h"
#include "base/fastroot.h"
#include "base/utf8.h"

TEST(Utf8, DecodesOnlyStrictSequences)
{
    struct Case {
        const char* bytes;
        int len;
        uint32_t cp;
    } cases[] = {
        {"A", 1, 'A'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xC0\xAF", 0, 0},          // overlong
        {"\xE0\x80\xAF", 0, 0},      // overlong
        {"\xED\xA0\x80", 0, 0},      // surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
        {"\xE2\x82", 0, 0},          // cut at the terminator
        {"\x80", 0, 0},              // lone continuation
    };
    for (const Case& c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(utf8Decode(reinterpret_cast<const unsigned char*>(c.bytes), &cp), c.len) << c.bytes;
        if (c.len) {
            EXPECT_EQ(cp, c.cp);
        }
    }
}

TEST(Utf8, EncodesWhatItDecodes)
{
    for (uint32_t cp : {0x41u, 0xE9u, 0x7FFu, 0x800u, 0x20ACu, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
        std::string s;
        utf8Append(s, cp);
        uint32_t back = 0;
        EXPECT_EQ(utf8Decode(reinterpret_cast<const unsigned char*>(s.c_str()), &back), int(s.size()));
        EXPECT_EQ(back, cp);
    }
    char out[4];
    EXPECT_EQ(utf8Encode(0x110000, out), 0);
}

TEST(Utf8, CutNeverSplitsACharacter)
{
    const char* text = "a\xE2\x82\xAC" "b";  // a, euro sign, b
    EXPECT_EQ(utf8CutLength(text, 5, 10), 5u);
    EXPECT_EQ(utf8CutLength(text, 5, 4), 4u);
    EXPECT_EQ(utf8CutLength(text, 5, 3), 1u);
    EXPECT_EQ(utf8CutLength(text, 5, 2), 1u);
    EXPECT_EQ(utf8CutLength(text, 5, 0), 0u);
}

TEST(FastRoots, HalveTheExponentOnBothSidesOfOne)
{
    EXPECT_EQ(mathFastSqrt(4.0f), 2.0f);
    EXPECT_EQ(mathFastSqrt(2.0f), 1.5f);
    EXPECT_EQ(mathFastSqrt(1.0f), 1.0f);
    EXPECT_EQ(mathFastSqrt(0.25f), 0.5f);
    EXPECT_NEAR(mathInvSqrt(4.0f), 0.5f, 0.002f);
}

// ---- the log's repeat counting ------------------------------------------------------------------

#include "base/log.h"

TEST(LogRepeats, AFloodOfOneLineCostsOneLineASecond)
{
    LogRepeats log;
    std::string out;
    // A line every 10 ms for two and a half seconds.
    const std::string fx = "fx: loud sound sounds\\tank_tracks.wav in slot 7 starts in 0 ms";
    for (uint32_t t = 0; t < 2500; t += 10)
        log.line(fx, t, out);
    EXPECT_EQ(out, fx + "\n[log] 100 more times: " + fx + "\n[log] 100 more times: " + fx + "\n");
    out.clear();
    log.flush(2500, false, out);  // the last count went out 500 ms ago
    EXPECT_EQ(out, "");
    log.flush(3000, false, out);  // the frame loop's flush, with nothing else written
    EXPECT_EQ(out, "[log] 49 more times: " + fx + "\n");
    out.clear();
    log.flush(5000, true, out);
    EXPECT_EQ(out, "");  // nothing repeated since
}

TEST(LogRepeats, OnlyRepeatsStraightAfterTheLineAreCounted)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, std::string>> lines;
        std::string printed;  // after a final flush of everything
    };
    const uint32_t wrap = 0xFFFFFF00u;  // the millisecond clock wraps during the run
    const Case cases[] = {
        {"a state that returns after another is printed at each change",
         {{0, "sight 100 m"}, {10, "sight 150 m"}, {20, "sight 100 m"}, {30, "sight 150 m"}},
         "sight 100 m\nsight 150 m\nsight 100 m\nsight 150 m\n"},
        {"another line prints the count held before it",
         {{0, "a"}, {10, "a"}, {20, "a"}, {30, "b"}, {40, "a"}},
         "a\n[log] 2 more times: a\nb\na\n"},
        {"one repeat is one more time", {{0, "a"}, {10, "a"}}, "a\n[log] 1 more time: a\n"},
        {"an empty line counts like any other", {{0, ""}, {5, ""}, {6, "x"}}, "\n[log] 1 more time: \nx\n"},
        {"the clock wrapping keeps the second",
         {{wrap, "a"}, {wrap + 10, "a"}, {wrap + 1100, "a"}, {wrap + 1200, "b"}},
         "a\n[log] 2 more times: a\nb\n"},
    };
    for (const Case& c : cases) {
        LogRepeats log;
        std::string out;
        for (const auto& [t, text] : c.lines)
            log.line(text, t, out);
        log.flush(c.lines.back().first, true, out);
        EXPECT_EQ(out, c.printed) << c.what;
    }
}

// ---- the allocator's thresholds -----------------------------------------------------------------

namespace {

// The bytes of the blocks the allocator mapped on their own.
size_t mappedBytes() { return mallinfo2().hblkhd; }

// Keeps the compiler from leaving out a block nobody reads.
void touch(void* block, size_t size)
{
    std::memset(block, 1, size);
    asm volatile("" : : "g"(block) : "memory");
}

}  // namespace

// Once a large block was freed, a block of a mebibyte is still mapped on its own and given back to
// the system when freed (a free-running threshold would have risen above it and put it in the heap,
// where its space stays resident after the free).
TEST(AllocatorThresholds, AfterALargeBlockWasFreedAMebibyteIsStillMappedAndGivenBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#endif
    ASSERT_EQ(sysFixAllocatorThresholds(), 1);
    constexpr size_t kLarge = 8u << 20, kBlock = 1u << 20;
    void* large = std::malloc(kLarge);
    ASSERT_NE(large, nullptr);
    touch(large, kLarge);
    std::free(large);
    const size_t before = mappedBytes();
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    touch(block, kBlock);
    EXPECT_GE(mappedBytes(), before + kBlock) << "the block came from the heap";
    std::free(block);
    EXPECT_EQ(mappedBytes(), before);
}
