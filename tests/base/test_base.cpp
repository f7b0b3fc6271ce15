// The base: the UTF-8 coder's strict decoding, its encoder, cutting, and the fast roots.
#include <gtest/gtest.h>

#include <string>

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

TEST(LogRepeats, ARepeatedLineIsCountedAndItsCountFollowsOnceItsSecondIsOver)
{
    LogRepeats log;
    std::string out;
    // A line every 10 ms for two and a half seconds, another line now and then between them.
    for (uint32_t t = 0; t < 2500; t += 10) {
        log.line("fx: loud sound sounds\\tank_tracks.wav in slot 7 starts in 0 ms", t, out);
        if (t % 700 == 0)
            log.line("other " + std::to_string(t), t, out);
    }
    log.flush(2500, true, out);
    EXPECT_EQ(out,
              "fx: loud sound sounds\\tank_tracks.wav in slot 7 starts in 0 ms\n"
              "other 0\n"
              "other 700\n"
              "[log] 99 more times: fx: loud sound sounds\\tank_tracks.wav in slot 7 starts in 0 ms\n"
              "fx: loud sound sounds\\tank_tracks.wav in slot 7 starts in 0 ms\n"
              "other 1400\n"
              "[log] 99 more times: fx: loud sound sounds\\tank_tracks.wav in slot 7 starts in 0 ms\n"
              "fx: loud sound sounds\\tank_tracks.wav in slot 7 starts in 0 ms\n"
              "other 2100\n"
              "[log] 49 more times: fx: loud sound sounds\\tank_tracks.wav in slot 7 starts in 0 ms\n");
}

TEST(LogRepeats, LinesPrintedOnceAndTheClockWrappingLoseNothing)
{
    LogRepeats log;
    std::string out;
    const uint32_t start = 0xFFFFFF00u;  // the millisecond clock wraps during the run
    log.line("a", start, out);
    log.line("a", start + 10, out);
    log.line("b", start + 20, out);
    log.line("a", start + 1500, out);
    EXPECT_EQ(out, "a\nb\n[log] 1 more time: a\na\n");
    out.clear();
    log.flush(start + 1600, false, out);  // "a" printed 100 ms ago: its second is not over
    EXPECT_EQ(out, "");
    log.flush(start + 1600, true, out);
    EXPECT_EQ(out, "");  // nothing repeated since
}
