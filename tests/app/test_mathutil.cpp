// Math and random utilities: the listed cases and round trips of the conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/mathutil.h"
#include "ml/mlmodelmath.h"

TEST(MathPowerOfTwo, NearestPowerOfTwo)
{
    // 100 is 28 away from 128 and 36 from 64, so it goes up; 90 is nearer to 64. The tie at 3 goes
    // up to 4. Inputs below 1 give 1, and the largest int gives 2^30, because 2^31 does not fit in
    // an int.
    struct Case {
        int n, expected;
    } cases[] = {{100, 128}, {90, 64}, {64, 64}, {1, 1}, {0, 1}, {-7, 1}, {3, 4}, {5, 4}, {2147483647, 1073741824}};
    for (const Case& c : cases)
        EXPECT_EQ(mathNearestPowerOfTwo(c.n), c.expected) << c.n;
}

TEST(MathRandom, RangesHold)
{
    // Fixed seeds make each run draw the same std::rand sequence, so a failure can be repeated.
    for (int seed : {1, 2, 12345}) {
        std::srand(unsigned(seed));
        for (int i = 0; i < 20000; ++i) {
            int s = mathRandShort();
            ASSERT_GE(s, -32768);
            ASSERT_LE(s, 32767);
            float u = mathRandUnit();
            ASSERT_GE(u, 0.0f);
            // The upper end is excluded: 1.0 itself must not come out.
            ASSERT_LT(u, 1.0f);
        }
    }
}

TEST(MathRandom, LcgFollowsTheRecurrence)
{
    uint32_t state = 0;
    // From state 0 the recurrence leaves just the increment, 12345. The result is bits 16 to 23 of
    // the new state as a signed byte, here 0 because 12345 is below 65536.
    EXPECT_EQ(mathLcgNext(&state), int8_t((12345u >> 16) & 0xFF));
    EXPECT_EQ(state, 12345u);
    // The unsigned arithmetic wraps modulo 2^32, the same as the 32-bit state does.
    uint32_t expected = 12345u * 1103515245u + 12345u;
    int8_t b = mathLcgNext(&state);
    EXPECT_EQ(state, expected);
    EXPECT_EQ(b, int8_t(uint8_t(expected >> 16)));
    mathSeedRandom();
    mathSeedRandom();  // a second call does nothing
}

TEST(MathVectors, FastRootsAndNormalisation)
{
    EXPECT_EQ(mathFastSqrt(4.0f), 2.0f);
    // The fast root is exact for 4 but gives 1.5 for 2, about 6 percent above the true 1.414. Code
    // that uses it has to live with that error.
    EXPECT_EQ(mathFastSqrt(2.0f), 1.5f);
    EXPECT_NEAR(mathInvSqrt(4.0f), 0.5f, 0.002f);
    float v[3] = {3.0f, 0.0f, 4.0f};
    mathNormalize(v);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
    // A vector of length zero has no direction; it must stay zero instead of turning into NaN
    // through a division by zero.
    float zero[3] = {0, 0, 0};
    mathNormalize(zero);
    EXPECT_EQ(zero[0], 0.0f);
    WorldPosition_m w{0, 0, 0};
    mathNormalizeWorldPos(&w);
    EXPECT_EQ(w.x, 0.0);
    WorldPosition_m p{0, 2, 0};
    mathNormalizeWorldPos(&p);
    EXPECT_EQ(p.y, 1.0);
    float f[3] = {0, 0, 2};
    mathNormalizeFast(f);
    EXPECT_NEAR(f[2], 1.0f, 0.002f);
}

TEST(MathVectors, FloatToFractionRoundsSmallValues)
{
    // The value is rounded to the nearest integer, not cut off: 1.4 gives 1 and 2.6 gives 3. The
    // last case, 8388607, is 2^23 - 1 and must come through exactly.
    int out = 0;
    struct Case {
        float x;
        int expected;
    } cases[] = {{0.0f, 0}, {1.4f, 1}, {2.6f, 3}, {1000.0f, 1000}, {8388607.0f, 8388607}};
    for (const Case& c : cases) {
        mathFloatToFraction(&out, c.x);
        EXPECT_EQ(out, c.expected) << c.x;
    }
}

TEST(MathMatrices, TransformRotateFlipTranspose)
{
    // The axes are stored one after the other, with the translation in elements 12 to 14. The
    // point (1, 0, 0) turns to (0, 1, 0), and adding (10, 20, 30) gives (10, 21, 30).
    float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};  // 90 degrees about z + translation
    WorldPosition_m in{1, 0, 0}, out{};
    mathTransformWorldPos(&out, &in, m);
    EXPECT_DOUBLE_EQ(out.x, 10.0);
    EXPECT_DOUBLE_EQ(out.y, 21.0);
    EXPECT_DOUBLE_EQ(out.z, 30.0);
    // Rotation alone ignores elements 12 to 14, so the same point ends at (0, 1, 0).
    mathRotateWorldPos(&out, &in, m);
    EXPECT_DOUBLE_EQ(out.y, 1.0);
    EXPECT_DOUBLE_EQ(out.x, 0.0);
    // Reads the matrix's translation as a world position: z changes sign, so 30 becomes -30, and
    // the result is divided by the world scale.
    mathMatrixToWorldPos(&out, m);
    EXPECT_DOUBLE_EQ(out.z, -30.0);
    // The scale is a global setting, so it is saved here and put back below for the tests that
    // follow. With a scale of 2 the x translation of 10 becomes 5.
    const float savedScale = engConfig.worldScale;
    engConfig.worldScale = 2.0f;
    mathMatrixToWorldPos(&out, m);
    EXPECT_DOUBLE_EQ(out.x, 5.0);
    engConfig.worldScale = 0.0f;  // a broken scale counts as 1
    mathMatrixToWorldPos(&out, m);
    EXPECT_DOUBLE_EQ(out.x, 10.0);
    engConfig.worldScale = savedScale;

    float flipped[16];
    // The flip negates the z parts checked here, elements 10 and 14, and leaves the x translation
    // alone.
    mathFlipMatrixZ(flipped, m);
    EXPECT_EQ(flipped[10], -1.0f);
    EXPECT_EQ(flipped[14], -30.0f);
    EXPECT_EQ(flipped[12], 10.0f);
    float t[16];
    // mathTransposeMatrix works in place, hence the copy. Element 12 of m moves to 3, and element
    // 4 moves to 1.
    std::memcpy(t, m, sizeof t);
    mathTransposeMatrix(t);
    EXPECT_EQ(t[3], 10.0f);
    EXPECT_EQ(t[12], 0.0f);
    EXPECT_EQ(t[1], -1.0f);
}

TEST(MathMatrices, DirectionMatricesTurnTheDirectionOntoZ)
{
    // Directions need not have unit length, as (1, 1, 0) shows. (0, 0, 1) and (0, 0, -1) are the
    // edge cases with no x or y part to take a heading from.
    const float dirs[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {1, 1, 0}, {0.3f, -0.5f, 0.8f}};
    for (auto build : {mathMatrixFromDirection, mathMatrixFromDirection2}) {
        for (const auto& d : dirs) {
            float m[16];
            build(d, m);
            // The builder gets the raw direction, but the rotated vector must be of unit length
            // for the expected result (0, 0, 1) to hold.
            float n[3] = {d[0], d[1], d[2]};
            mathNormalize(n);
            WorldPosition_m in{n[0], n[1], n[2]}, out{};
            mathRotateWorldPos(&out, &in, m);
            // The fast square root makes the result approximate.
            EXPECT_NEAR(out.z, 1.0, 0.1) << d[0] << "," << d[1] << "," << d[2];
            EXPECT_NEAR(out.x, 0.0, 0.1);
            EXPECT_NEAR(out.y, 0.0, 0.1);
        }
    }
}

TEST(MathEuler, MatricesAndAnglesRoundTripInTheGamesOrders)
{
    const float sets[][3] = {{0.1f, 0.2f, 0.3f}, {-1.0f, 0.5f, 2.0f}, {0.0f, 0.0f, 0.0f}, {3.0f, -1.2f, -0.4f}};
    for (int order : {MATH_EULER_XYZ_STATIC, MATH_EULER_ZYX_ROTATING, 2, 7, 10, 17}) {
        for (const auto& a : sets) {
            float m[16], back[3], m2[16];
            // The round trip goes from angles to matrix, to angles, and to a matrix again. The
            // matrices are compared, not the angles, because different angle triples can describe
            // the same rotation.
            mathEulerToMatrix(m, order, a);
            EXPECT_EQ(m[3], 0.0f);
            EXPECT_EQ(m[12], 0.0f);
            EXPECT_EQ(m[15], 1.0f);
            mathMatrixToEuler(back, m, order);
            mathEulerToMatrix(m2, order, back);
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(m[i], m2[i], 1e-5f) << "order " << order << " element " << i;
            // The by-value variant has to agree bit for bit with the pointer variant, so no
            // tolerance is allowed.
            MathMatrix4 byValue;
            std::memcpy(byValue.m, m, sizeof m);
            float back2[3];
            mathMatrixToEulerByValue(back2, byValue, order);
            EXPECT_EQ(std::memcmp(back, back2, sizeof back), 0);
        }
    }
}

TEST(MathEuler, StaticXyzOfOneAngleIsAPlainRotation)
{
    // Only the third angle is set, a quarter turn about z, which takes the x axis onto the y axis.
    const float angles[3] = {0.0f, 0.0f, float(M_PI / 2)};
    float m[16];
    mathEulerToMatrix(m, MATH_EULER_XYZ_STATIC, angles);
    WorldPosition_m in{1, 0, 0}, out{};
    mathRotateWorldPos(&out, &in, m);
    EXPECT_NEAR(out.x, 0.0, 1e-6);
    EXPECT_NEAR(out.y, 1.0, 1e-6);
    // Filling the matrix with 7 beforehand shows which elements the call writes: element 12 must
    // still be 7 afterwards.
    float keep[16];
    for (float& k : keep)
        k = 7.0f;
    mathEulerToPiMatrix(keep, MATH_EULER_XYZ_STATIC, angles);
    EXPECT_EQ(keep[12], 7.0f);  // only the rotation part is written
    EXPECT_NEAR(keep[1], 1.0f, 1e-6f);
}

TEST(MathAttitude, UnrotateUndoesRotate)
{
    const AttitudeVector atts[] = {{0.3, -0.7, 1.1}, {0, 0, 0}, {3.1, 1.5, -2.0}};
    const WorldPosition_m p{12.5, -3.0, 7.25};
    for (const AttitudeVector& a : atts) {
        WorldPosition_m r{}, back{};
        mathRotateByAttitude(&r, &p, &a);
        mathUnrotateByAttitude(&back, &r, &a);
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
        EXPECT_NEAR(back.z, p.z, 1e-9);
        // The length is checked as well, since a scaling error in the rotation could be cancelled
        // by its inverse and stay hidden in the round trip.
        EXPECT_NEAR(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1e-9);
    }
}

TEST(MathAttitude, CombiningWithNoTurnKeepsTheAttitude)
{
    // A zero attitude is the neutral element: combining with it must return the first attitude,
    // within the tolerance.
    const AttitudeVector a{0.2, -0.4, 0.6}, none{0, 0, 0};
    AttitudeVector out{};
    mathCombineAttitudes(&out, &a, &none);
    EXPECT_NEAR(out.a0, a.a0, 1e-5);
    EXPECT_NEAR(out.a1, a.a1, 1e-5);
    EXPECT_NEAR(out.a2, a.a2, 1e-5);
    mathCombineAttitudes2(&out, &a, &none);
    EXPECT_NEAR(out.a0, a.a0, 1e-5);
    EXPECT_NEAR(out.a2, a.a2, 1e-5);

    // The times are in milliseconds: from 1000 to 1500 is half a second, so x is 1 + 10 * 0.5 = 6
    // and z is 3 - 5 * 0.5 = 0.5.
    WorldPosition_m pos{1, 2, 3}, vel{10, 0, -5}, outPos{};
    AttitudeVector spin{0, 0, 0};
    mathExtrapolatePose(&outPos, &out, &pos, &a, &vel, &spin, 1000, 1500);
    EXPECT_DOUBLE_EQ(outPos.x, 6.0);
    EXPECT_DOUBLE_EQ(outPos.z, 0.5);
    // A start time of 0 turns extrapolation off. Treated as a real time it would have moved x to 1
    // + 10 * 1.5 = 16.
    mathExtrapolatePose(&outPos, &out, &pos, &a, &vel, &spin, 0, 1500);  // time 0: no movement
    EXPECT_DOUBLE_EQ(outPos.x, 1.0);
}

TEST(MathAttitude, DirectionAttitudes)
{
    AttitudeVector a{};
    // Straight up along z is the reference direction, with all three angles zero.
    WorldPosition_m up{0, 0, 1};
    mathAttitudeFromDirection(&a, &up);
    EXPECT_EQ(a.a0, 0.0);
    EXPECT_NEAR(a.a1, 0.0, 1e-12);
    EXPECT_NEAR(a.a2, 0.0, 1e-12);
    // Equal y and z parts lean 45 degrees away from z, which shows up in a2 as pi / 4. The
    // direction is not normalised first.
    WorldPosition_m d{0, 1, 1};
    mathAttitudeFromDirection(&a, &d);
    EXPECT_NEAR(a.a2, M_PI / 4, 1e-12);
    mathAttitudeFromDirection2(&a, &d);
    EXPECT_NEAR(a.a1, 0.0, 1e-12);
    float zyx[3];
    const float xyz[3] = {0, 0, 0};
    mathEulerXyzToZyx(zyx, xyz);
    EXPECT_NEAR(zyx[0], 0.0f, 1e-6f);
}

TEST(MathAtmosphere, StandardValues)
{
    double v = 0;
    mathAirDensity(&v, 0);
    EXPECT_DOUBLE_EQ(v, 1.225);
    // Heights above 20000 m keep the density of 20000 m, and heights below 0 that of sea level.
    mathAirDensity(&v, 20000);
    EXPECT_NEAR(v, 1.225 * 0.05402977, 1e-12);
    mathAirDensity(&v, 99999);
    EXPECT_NEAR(v, 1.225 * 0.05402977, 1e-12);
    mathAirDensity(&v, -500);
    EXPECT_DOUBLE_EQ(v, 1.225);
    // NaN fails every ordered comparison, so it needs its own look: it must count as sea level and
    // not spread into the result.
    mathAirDensity(&v, NAN);
    EXPECT_DOUBLE_EQ(v, 1.225);
    mathAirDensity(&v, 5000);
    EXPECT_NEAR(v, 1.225 * std::pow(1 - 5000 / 44328.6, 5.255876), 1e-9);
    // Between heights 100 m apart the density is interpolated linearly: 5050 m gives the mean of
    // the values at 5000 m and 5100 m, not the power formula itself.
    mathAirDensity(&v, 5050);
    double lo = std::pow(1 - 5000 / 44328.6, 5.255876), hi = std::pow(1 - 5100 / 44328.6, 5.255876);
    EXPECT_NEAR(v, 1.225 * (lo + hi) / 2, 1e-9);

    mathStdTemperature(&v, 11000);
    EXPECT_DOUBLE_EQ(v, 216.64874715);
    mathStdTemperature(&v, 0);
    EXPECT_DOUBLE_EQ(v, 288.15);
    mathSpeedOfSound(&v, 0);
    // The speed is the root of 401.884 times the temperature at that height, about 340.3 m/s at
    // sea level.
    EXPECT_NEAR(v, std::sqrt(401.884 * 288.15), 1e-9);
    mathStdPressure(&v, 0);
    EXPECT_DOUBLE_EQ(v, 101327.0);
    // The height is capped here: the exponential used for 15000 m would give a factor of about
    // 0.033 at 25000 m, while 0.0718645 is close to its value at 20000 m.
    mathStdPressure(&v, 25000);
    EXPECT_DOUBLE_EQ(v, 101327.0 * 0.0718645);
    // Above 11000 m the pressure falls exponentially from its value there, so the exponent uses
    // 11000 - 15000 = -4000.
    mathStdPressure(&v, 15000);
    EXPECT_NEAR(v, 101327.0 * 0.29705553 * std::exp(-4000 / 6341.36), 1e-6);
}

TEST(MathParsing, SpeedsWithUnits)
{
    // Results are in metres per second: 36 kph is 36 / 3.6 = 10 and 3 ft is 3 * 0.3048 = 0.9144.
    // "knots" is not converted, so 5 stays 5. Text without digits gives 0 and is left as it was.
    struct Case {
        const char* text;
        float speed;
        const char* numberLeft;
    } cases[] = {
        {"100mph", 44.694445f, "100"}, {"3ft", 0.9144f, "3"},   {"12", 12.0f, "12"},
        {"5 knots", 5.0f, "5"},        {"36 kph", 10.0f, "36"}, {"7 M", 7.0f, "7"},
        {"no digits", 0.0f, "no digits"},
    };
    for (const Case& c : cases) {
        // The parser cuts the text after the number in place, so it needs a writable copy and not
        // the literal.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s", c.text);
        EXPECT_NEAR(mathParseSpeed(buf), c.speed, 1e-5f) << c.text;
        EXPECT_STREQ(buf, c.numberLeft);
    }
}

TEST(MathParsing, KeywordIndex)
{
    // The table is one block of fixed-width rows, passed with its row width and row count. Row 0
    // is also the answer for no match, so it has to hold the neutral word.
    static const char table[5][32] = {"none", "mph", "kph", "m", "ft"};
    struct Case {
        const char* text;
        int index;
    } cases[] = {{"= MPH", 1}, {"", 0}, {"  ==  ", 0}, {"ft", 4}, {"feet", 0}, {"KpH", 2}, {"mphx", 0},
                 {"mp", 0},    {"M", 3}, {"\tm", 3},  {"m ", 0},  {"k", 0}};
    // Leading blanks, tabs and equals signs are skipped and case is ignored, but the rest must
    // match a whole entry: "mp", "mphx" and "m " with its trailing blank all give 0.
    for (const Case& c : cases) {
        // Starting at -1 proves that the function writes 0 itself when nothing matches.
        int out = -1;
        EXPECT_EQ(strKeywordIndex(&out, c.text, &table[0][0], 32, 5), 0);
        EXPECT_EQ(out, c.index) << c.text;
    }
}

// Entries that fill their whole width (no terminator inside it), empty entries, a repeated entry
// (the first wins) and bytes outside ASCII.
TEST(MathParsing, KeywordIndexEntryEdges)
{
    // The brace lists fill all four bytes, so a comparison must stop at the row width or it would
    // run on into the next row. "abcde" must not match "abcd" merely because the row ends there.
    static const char table[6][4] = {{'n', 'o', 'n', 'e'}, "", {'a', 'b', 'c', 'd'}, "ab", "AB", "\xe9t"};
    struct Case {
        const char* text;
        int index;
    } cases[] = {{"abcd", 2}, {"ABCD", 2}, {"abcde", 0}, {"abc", 0}, {"Ab", 3},
                 {"none", 0}, {"\xe9T", 5}, {"\xc9t", 0}, {"a", 0}};
    // Only ASCII letters are folded: "\xe9T" finds row 5 through its T, but "\xc9t" does not,
    // although the two bytes differ only in the bit that separates upper from lower case.
    for (const Case& c : cases) {
        int out = -1;
        EXPECT_EQ(strKeywordIndex(&out, c.text, &table[0][0], 4, 6), 0);
        EXPECT_EQ(out, c.index) << c.text;
    }
}

TEST(MathParsing, KeyValueSplitting)
{
    // Eight bytes leave room for seven characters and the terminator, so the long key and value
    // below are both cut to "averyve".
    char key[8], value[8];
    // The value ends at the first blank, which drops the unit "kg".
    EXPECT_EQ(strSplitKeyValue(key, sizeof key, value, sizeof value, "mass = 1200 kg\n"), 1);
    EXPECT_STREQ(key, "mass");
    EXPECT_STREQ(value, "1200");
    EXPECT_EQ(strSplitKeyValue(key, sizeof key, value, sizeof value, "gear=up\n"), 1);
    EXPECT_STREQ(value, "up");
    EXPECT_EQ(strSplitKeyValue(key, sizeof key, value, sizeof value, "averyveryverylongkey = averyverylongvalue"), 1);
    EXPECT_STREQ(key, "averyve");  // cut to the buffers
    EXPECT_STREQ(value, "averyve");
    // Without a key the split fails with 0, and the key buffer is emptied instead of keeping its
    // earlier text.
    EXPECT_EQ(strSplitKeyValue(key, sizeof key, value, sizeof value, " = "), 0);
    EXPECT_STREQ(key, "");

    char name[8], rest[16];
    // The line variant takes the value up to the line break and keeps the blanks inside it, where
    // strSplitKeyValue would stop after "Big".
    EXPECT_EQ(strSplitKeyValueLine(name, sizeof name, rest, sizeof rest, "name = Big  Tank\nnext"), 1);
    EXPECT_STREQ(name, "name");
    EXPECT_STREQ(rest, "Big  Tank");
}

TEST(MathGeometry, SegmentAgainstSphere)
{
    const WorldPosition_m centre{0, 0, 0};
    // The sphere has radius 1 about the origin. The last segment ends at x = -3, 2 short of the
    // surface at x = -1, so the segment's end counts and not just its line.
    struct Case {
        WorldPosition_m a, b;
        int hit;
    } cases[] = {
        {{-5, 0, 0}, {5, 0, 0}, 1},  // straight through
        {{-5, 2, 0}, {5, 2, 0}, 0},  // passes beside
        {{0, 0, 0}, {5, 0, 0}, 1},   // from inside to outside
        {{2, 0, 0}, {5, 0, 0}, 0},   // away from it
        {{-5, 0, 0}, {-3, 0, 0}, 0}, // stops short
    };
    for (const Case& c : cases) {
        int out = -1;
        mathSegmentHitsSphere(&out, &centre, &c.a, &c.b, 1.0);
        EXPECT_EQ(out, c.hit) << c.a.x << "," << c.a.y;
    }
}

TEST(MathGeometry, SegmentAgainstCylinderAndPlane)
{
    const float centre[3] = {0, 0, 10};
    const float a[3] = {-4, 0, 5}, b[3] = {4, 0, 5};
    float t = -1, p[3];
    // Here 0 means a hit and -1 a miss. The segment runs from x = -4 to 4 and meets the radius of
    // 2 at x = -2, which is t = 2 / 8 = 0.25.
    EXPECT_EQ(mathSegmentHitsCylinder(a, b, centre, 2.0f, 10.0f, 1, &t, p), 0);
    EXPECT_NEAR(t, 0.25f, 0.02f);
    EXPECT_NEAR(p[0], -2.0f, 0.2f);
    const float low[3] = {-4, 0, -5}, lowEnd[3] = {4, 0, -5};
    EXPECT_EQ(mathSegmentHitsCylinder(low, lowEnd, centre, 2.0f, 10.0f, 1, &t, p), -1);  // below the bottom
    EXPECT_EQ(mathSegmentHitsCylinder(low, lowEnd, centre, 2.0f, 10.0f, 0, &t, p), 0);   // no height check
    const float far[3] = {-4, 5, 5}, farEnd[3] = {4, 5, 5};
    EXPECT_EQ(mathSegmentHitsCylinder(far, farEnd, centre, 2.0f, 10.0f, 0, &t, p), -1);
    // This segment runs parallel to the axis, so it has no x or y movement to solve for; it is a
    // miss although it lies inside the radius.
    const float onAxis[3] = {0, 0, 5}, onAxisEnd[3] = {0, 0, 6};
    EXPECT_EQ(mathSegmentHitsCylinder(onAxis, onAxisEnd, centre, 2.0f, 10.0f, 0, &t, p), -1);  // no direction

    const float s[3] = {0, 0, 0}, e[3] = {0, 0, 10};
    float tt = -1;
    EXPECT_EQ(mathSegmentPlaneHit(s, e, 0, 0, -1, 0, &tt), 1);  // moving along the normal's side
    // With the normal along +z the plane lies at z = -d. For d = 5 that is z = -5, behind the
    // start, and the result is 2.
    EXPECT_EQ(mathSegmentPlaneHit(s, e, 0, 0, 1, 5, &tt), 2);
    // The plane is at z = 5, halfway along the segment of length 10, so the result is 0 and t is
    // 0.5.
    EXPECT_EQ(mathSegmentPlaneHit(s, e, 0, 0, 1, -5, &tt), 0);
    EXPECT_FLOAT_EQ(tt, 0.5f);
    // The plane at z = 15 lies beyond the segment's end, which gives 3.
    EXPECT_EQ(mathSegmentPlaneHit(s, e, 0, 0, 1, -15, &tt), 3);
}

TEST(MathGeometry, SphereInFrustumIncludesTheFarDistance)
{
    MathFrustum f{};
    f.xAxis[0] = 1;
    f.yAxis[1] = 1;
    f.zAxis[2] = 1;
    // With these factors the side planes open at 45 degrees, so a point's distance outside one is
    // (x - z) * 0.7071.
    const float n = float(M_SQRT1_2);
    f.hx = n;
    f.hz = -n;
    f.vy = n;
    f.vz = -n;
    f.farDistance = 100.0f;
    // The frustum is kept as shared state that mathSphereInFrustum reads, so it must be set before
    // the first query.
    mathSetFrustum(f);
    struct Case {
        float c[3];
        float r;
        int inside;
    } cases[] = {
        {{0, 0, 50}, 1, 1},   {{0, 0, 101}, 1, 1},  {{0, 0, 102}, 1, 0}, {{0, 0, -2}, 1, 0},
        {{0, 0, -0.5f}, 1, 1}, {{80, 0, 50}, 1, 0}, {{0, -80, 50}, 1, 0}, {{49, 0, 50}, 2, 1},
    };
    // A sphere is inside while any part touches: at z = 101 with radius 1 it just reaches the far
    // distance of 100, at 102 it does not. At (80, 0, 50) the centre is 30 * 0.7071 = 21.2 outside
    // the side plane, far more than the radius.
    for (const Case& c : cases)
        EXPECT_EQ(mathSphereInFrustum(c.c, c.r), c.inside) << c.c[0] << "," << c.c[1] << "," << c.c[2];
}

TEST(MathGeometry, HitSortLeavesFarRecordsBehind)
{
    MathHitRecord hits[3]{};
    const float d[3] = {5.0f, 1e9f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        hits[i].distance = d[i];
        // The original index travels with each record, so the check below can tell a move of whole
        // records from a swap of distances alone.
        hits[i].words[0] = uint32_t(i);
    }
    mathSortHitsByDistance(hits, 3);
    EXPECT_EQ(hits[0].distance, 2.0f);
    EXPECT_EQ(hits[1].distance, 5.0f);
    EXPECT_EQ(hits[2].distance, 1e9f);
    EXPECT_EQ(hits[0].words[0], 2u);  // whole records move
    mathSortHitsByDistance(hits, 0);
}

// Until the vehicle model exists, model look-ups find nothing and never touch their outputs' memory
// beyond clearing them.
TEST(MathModel, NoModelGivesMinusOneAndPrefixLookupFindsNothing)
{
    WorldPosition_m offset{1, 2, 3}, point{9, 9, 9};
    AttitudeVector att{};
    EXPECT_EQ(mathModelPointToWorld(nullptr, &offset, &point, &att), -1);
    // The failed call must leave the position as it was.
    EXPECT_EQ(point.x, 9);

    // Any non-null address will do here: it is never followed, and it shows that the look-up sets
    // the result to null when it finds nothing.
    mlCOMPONENT* found = reinterpret_cast<mlCOMPONENT*>(&point);
    EXPECT_EQ(listFindByPrefix(&found, nullptr, "radiator"), 0);
    EXPECT_EQ(found, nullptr);
    // The output pointer itself may be null.
    EXPECT_EQ(listFindByPrefix(nullptr, nullptr, "radiator"), 0);
}
