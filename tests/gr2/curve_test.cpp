/*
 * Checks how animation curves are built, stored and read back. Most tests send plain float knots
 * and controls through a CurveBuilder into one of the storage formats, then compare what
 * DecodeKnots returns, or the raw bytes of the record, with expected values. Others lay out
 * records by hand in local arrays, to fix the byte layout and the handling of odd stored counts.
 * Builders come in an allocating kind, whose curves a small owner frees, and an in-place kind,
 * whose curves live in the caller's memory and must not outlive it. Failing builds are judged by a
 * null result and by the logged message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/animkit/bytes.h"
#include "platform/animkit/curve.h"
#include "logcapture.h"

using namespace gr2;

namespace {
// Frees its curve when the scope ends, even if an ASSERT leaves the test early. Give it only
// curves from an allocating close, and each curve to one Built, because the destructor hands the
// pointer straight to FreeCurve.
struct Built {
  Curve* c;
  explicit Built(Curve* curve) : c(curve) {}
  ~Built() { FreeCurve(c); }
};

// Runs the whole allocating sequence: open with the format's type description, set the inputs,
// close. Knots or controls may be null where the format or the counts need none; a failed build
// comes back as null from the close.
Curve* Build(int format, int degree, int dimension, int knotCount, const float* knots, const float* controls) {
  CurveBuilder* b = OpenCurveBuild(CurveFormatType(format), degree, dimension, knotCount);
  SetBuildKnots(b, knots);
  SetBuildControls(b, controls);
  return CloseCurveBuild(b);
}

// Gives byte access to the format record behind the curve, so that tests can check stored codes at
// fixed offsets instead of trusting the decoder. The offsets used with it assume 8-byte pointers.
const uint8_t* Data(const Curve* c) { return static_cast<const uint8_t*>(c->CurveData.Object); }
}  // namespace

// The record keeps only the high 16 bits of the knot scale as a float. 65535 / 2 = 32767.5 has the
// bits 0x46FFFF00; cut to 0x46FF they read as 32640. The last knot is therefore coded as 2 × 32640
// = 65280, not 65535.
TEST(Curve, SixteenBitKnotsOfLastKnotTwo) {
  const float knots[3] = {0, 1, 2};
  const float controls[9] = {1, 2, 3, 1, 2, 3, 4, 5, 6};
  Built b(Build(D3K16uC16u, 2, 3, 3, knots, controls));
  ASSERT_NE(b.c, nullptr);
  EXPECT_EQ(Load16(Data(b.c) + 2), 0x46FF);
  // The knot codes come before the control codes, so with two bytes each the third knot sits at
  // byte 4.
  const uint8_t* codes = LoadPtr<uint8_t>(Data(b.c) + 32);
  EXPECT_EQ(Load16(codes + 4), 65280);
  float k[3], c[9];
  DecodeKnots(b.c, 0, 3, k, c, nullptr);
  // Knots must return exactly, since 65280 / 32640 = 2 and 32640 / 32640 = 1. Controls are
  // quantised between each component's extremes and need a tolerance.
  EXPECT_EQ(k[2], 2.0f);
  EXPECT_EQ(k[1], 1.0f);
  EXPECT_NEAR(c[8], 6.0f, 1e-3);
  EXPECT_NEAR(c[0], 1.0f, 1e-3);
  EXPECT_EQ(CurveKnotCount(b.c), 3);
  EXPECT_EQ(CurveDimension(b.c), 3);
  EXPECT_TRUE(CurveFormatIsValid(b.c));
}

// With a last knot of 1 the eight-bit scale is 255 / 1 = 255, which a float holds exactly, so the
// last knot gets the top code 255.
TEST(Curve, EightBitKnotScaleIsExact) {
  const float knots[2] = {0.5f, 1.0f};
  const float controls[2] = {3, 3};
  Built b(Build(DaK8uC8u, 1, 1, 2, knots, controls));
  const uint8_t* d = Data(b.c);
  const uint8_t* codes = LoadPtr<uint8_t>(d + 20);
  EXPECT_EQ(codes[1], 255);
  // A constant component: scale 1, offset the value, codes 0.
  const float* so = LoadPtr<float>(d + 8);
  // The scale and offset are copied out as bytes, which needs no alignment of the place they are
  // stored in.
  float scale, offset;
  std::memcpy(&scale, so, 4);
  std::memcpy(&offset, reinterpret_cast<const uint8_t*>(so) + 4, 4);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(offset, 3.0f);
  // Two one-byte knot codes come first, so index 2 is the first control. It decodes as 0 × 1 + 3 =
  // 3.
  EXPECT_EQ(codes[2], 0);
}

// The result is the index of the first knot greater than the time, held at the last index. For
// time 1 in {0, 1, 1, 3} both equal knots are passed and index 3 is returned. A NaN is greater
// than nothing and must still give a valid index, here 0.
TEST(Curve, LocateKnotEdgeCases) {
  const float knots[4] = {0, 1, 1, 3};
  EXPECT_EQ(LocateFloatKnot(knots, 4, -1), 0);
  EXPECT_EQ(LocateFloatKnot(knots, 4, 0), 1);   // at a knot: the index after it
  EXPECT_EQ(LocateFloatKnot(knots, 4, 1), 3);   // past equal knots
  EXPECT_EQ(LocateFloatKnot(knots, 4, 3), 3);   // held at the last knot
  EXPECT_EQ(LocateFloatKnot(knots, 4, 99), 3);
  EXPECT_EQ(LocateFloatKnot(knots, 4, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(LocateFloatKnot(knots, 1, 5), 0);  // one knot

  const float qk[3] = {0, 1, 2};
  const float qc[3] = {0, 0, 0};
  Built b(Build(DaK16uC16u, 1, 1, 3, qk, qc));
  EXPECT_EQ(CurveLocateKnot(b.c, 0.5f), 1);
  EXPECT_EQ(CurveLocateKnot(b.c, 2.0f), 2);
  // Quantised formats search in code units. With a last knot of 2 there are roughly 32,700 codes
  // per unit, so -0.001 becomes about -33 and wraps in 16 bits to a value above 65,500, past the
  // middle knot. Callers must bring negative times into range first if they want the start of the
  // curve.
  EXPECT_EQ(CurveLocateKnot(b.c, -0.001f), 2);  // wraps to the top code
  // The float search gives 0 for NaN, but here the time first turns into a code. Code 0 equals the
  // first knot's code, and a time at a knot yields the index after it.
  EXPECT_EQ(CurveLocateKnot(b.c, std::numeric_limits<float>::quiet_NaN()), 1);  // code 0
}

// The two layouts are the same once member names are ignored, so a plain TypesEqual cannot
// separate them. FindCurveFormat has to look at the name of the header member too, or one format
// would be decoded as the other.
TEST(Curve, FormatsAreToldApartByTheirHeaderName) {
  EXPECT_TRUE(TypesEqual(CurveFormatType(D3K16uC16u), CurveFormatType(D3I1K16uC16u)));
  EXPECT_EQ(FindCurveFormat(CurveFormatType(D3I1K16uC16u)), D3I1K16uC16u);
  EXPECT_EQ(FindCurveFormat(CurveFormatType(D3K16uC16u)), D3K16uC16u);
  // Ties each type description to the record size used for that format; the streamed number names
  // the format that disagrees.
  for (int f = 0; f < CurveFormatCount; ++f) EXPECT_EQ(GetTypeSize(CurveFormatType(f)), CurveFormatRecordSize(f)) << f;
}

// What is stored decides the class: no knots and no controls is an identity, controls without
// knots are keyframes, and a single knot with its controls is a stored constant.
TEST(Curve, ClassificationOfFullPrecisionCurves) {
  float knots[1] = {0};
  float controls[3] = {1, 2, 3};
  CurveDataDaK32fC32f data;
  Curve c;
  MakeDaK32fC32fInPlace(&c, &data, 0, 0, 0, knots, controls);
  EXPECT_TRUE(IsIdentityCurve(&c));
  EXPECT_EQ(CurveDimension(&c), 0);
  // Changing the caller's record changes the curve at once, because the curve refers to this
  // record and holds no copy.
  data.Controls.Count = 3;
  EXPECT_TRUE(IsKeyframeCurve(&c));
  MakeDaK32fC32fInPlace(&c, &data, 1, 0, 3, knots, controls);
  EXPECT_TRUE(IsStoredConstantCurve(&c));
  EXPECT_TRUE(IsFlatCurve(&c));
}

// The first quaternion is all zero and cannot be normalised, so it must come back as (0, 0, 0, 1).
// In the last one the largest component, -0.8, is the one left out of the codes, so its sign has
// to survive separately.
TEST(Curve, QuaternionsRoundTripAndZeroBecomesIdentity) {
  const float knots[3] = {0, 0.5f, 1};
  float q[12] = {0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f, -0.8f, 0, 0};
  for (int format : {D4nK16uC15u, D4nK8uC7u}) {
    Built b(Build(format, 1, 4, 3, knots, q));
    ASSERT_NE(b.c, nullptr);
    float out[12];
    DecodeKnots(b.c, 0, 3, nullptr, out, nullptr);
    // Over the widest range, √2, seven bits give steps of about 1.41 / 127 = 0.011 and fifteen
    // bits about 0.00004. Hence the two tolerances.
    float tolerance = format == D4nK16uC15u ? 1e-3f : 2e-2f;
    EXPECT_NEAR(out[3], 1, tolerance);
    // Starts at 4 because the zero input is replaced by the identity and would not match itself.
    for (int i = 4; i < 12; ++i) EXPECT_NEAR(out[i], q[i], tolerance) << format << " " << i;
  }
}

// These formats keep one varying value per knot and rebuild the other components from it, so only
// suitable controls survive. Equal controls test the case where that value has no range at all.
TEST(Curve, LineAndDiagonalFormatsDecodeTheirControls) {
  const float knots[3] = {0, 1, 2};
  const float same[9] = {1, 2, 3, 1, 2, 3, 1, 2, 3};
  for (int format : {D3I1K32fC32f, D3I1K16uC16u, D3I1K8uC8u}) {
    Built b(Build(format, 1, 3, 3, knots, same));
    float out[9];
    DecodeKnots(b.c, 0, 3, nullptr, out, nullptr);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], same[i], 1e-4) << format;
  }
  // Each control is a multiple of (1, 2, 3), so all three lie on one line and a single parameter
  // per knot describes them.
  const float line[9] = {0, 0, 0, 1, 2, 3, 2, 4, 6};
  Built l(Build(D3I1K16uC16u, 1, 3, 3, knots, line));
  float out[9];
  DecodeKnots(l.c, 0, 3, nullptr, out, nullptr);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], line[i], 1e-3);
  // Two 3×3 matrices, 2 and 4 times the identity. Index 13 is 9 + 4, the middle diagonal element
  // of the second matrix; off-diagonal elements are not stored and must decode as exactly 0.
  float diag[18] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 4, 0, 0, 0, 4, 0, 0, 0, 4};
  Built d(Build(D9I1K8uC8u, 1, 9, 2, knots, diag));
  float m[18];
  DecodeKnots(d.c, 0, 2, nullptr, m, nullptr);
  EXPECT_NEAR(m[13], 4, 1e-2);
  EXPECT_EQ(m[1], 0);
}

TEST(Curve, BuildingFailuresAreLogged) {
  const float controls[4] = {1, 2, 3, 4};
  LogCapture log;
  Built ok(Build(DaKeyframes32f, 0, 2, 2, nullptr, controls));
  EXPECT_NE(ok.c, nullptr);
  // The same inputs as above except for the degree: keyframe curves accept degree 0 and refuse 1.
  EXPECT_EQ(Build(DaKeyframes32f, 1, 2, 2, nullptr, controls), nullptr);
  EXPECT_TRUE(log.Has("Unknown curve type - returning NULL"));
  // Two knots of two components need four controls, so a null pointer is an error here. With a
  // knot count of 0 it is allowed.
  EXPECT_EQ(Build(DaK32fC32f, 1, 2, 2, nullptr, nullptr), nullptr);
  EXPECT_TRUE(log.Has("Need either a source curve to copy"));
  EXPECT_EQ(CloseCurveBuild(nullptr), nullptr);
  EXPECT_TRUE(log.Has("Invalid curve_builder address"));
  const MemberDescription bogus[] = {{Int32Member, "x", nullptr, 0, {0, 0, 0}, 0}, {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}};
  // Opening with an unknown type still returns a builder and only warns. The failure shows later
  // as a size of 0 and a null close, so callers must check the closed curve and not just the
  // builder.
  CurveBuilder* b = OpenCurveBuild(bogus, 0, 1, 1);
  EXPECT_TRUE(log.Has("creating this curve will fail"));
  EXPECT_EQ(BuiltCurveSize(b), 0u);
  EXPECT_EQ(CloseCurveBuild(b), nullptr);
}

TEST(Curve, KeyframedAndIdentityDecoding) {
  const float controls[4] = {1, 2, 3, 4};
  Built k(Build(DaKeyframes32f, 0, 2, 2, nullptr, controls));
  float control[2] = {};
  // Keyframe curves store no times, so the knot reads as 0 even at index 1. The control is row 1
  // of the input, (3, 4).
  EXPECT_EQ(DecodeKnot(k.c, 1, control, nullptr), 0.0f);
  EXPECT_EQ(control[0], 3);
  Built id(Build(DaIdentity, 0, 3, 0, nullptr, nullptr));
  const float identity[3] = {7, 8, 9};
  float knot = -5, out[3] = {};
  DecodeKnots(id.c, 0, 2, &knot, out, identity);
  // A count of 2 leaves the knot output of an identity curve untouched, while the identity vector
  // is still written.
  EXPECT_EQ(knot, -5);
  EXPECT_EQ(out[2], 9);
}

// Flat curves (identity and stored constants) write their one vector whatever the count asked
// for; an identity curve writes a knot time only for a count of 1.
TEST(Curve, FlatCurvesWriteTheirVectorOnceForAnyCount) {
  const float identity[3] = {7, 8, 9};
  const float stored[3] = {4, 5, 6};
  Built id(Build(DaIdentity, 0, 3, 0, nullptr, nullptr));
  Built constant(Build(D3Constant32f, 0, 3, 1, nullptr, stored));
  struct Case {
    const Curve* curve;
    int count;
    float knotAfter;  // the knot output starts at -5
    const float* expected;
  } cases[] = {
      {id.c, 0, -5, identity}, {id.c, 1, 0, identity}, {id.c, 3, -5, identity},
      {constant.c, 0, 0, stored}, {constant.c, 2, 0, stored},
  };
  for (const Case& c : cases) {
    // The sentinels show which outputs were written. The array has room for one vector only, so a
    // decoder that repeated it for a count of 3 would write past the end.
    float knot = -5, out[3] = {-1, -1, -1};
    DecodeKnots(c.curve, 0, c.count, &knot, out, identity);
    EXPECT_EQ(knot, c.knotAfter) << "count " << c.count;
    for (int j = 0; j < 3; ++j) EXPECT_EQ(out[j], c.expected[j]) << "count " << c.count << " component " << j;
  }
}

TEST(Curve, ExpandingGivesFullPrecisionCurves) {
  const float controls[4] = {1, 2, 3, 4};
  Built k(Build(DaKeyframes32f, 0, 2, 2, nullptr, controls));
  Curve* e = ExpandCurveNew(k.c, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(FindCurveFormat(e->CurveData.Type), DaK32fC32f);
  EXPECT_EQ(CurveKnotCount(e), 2);
  float control[2];
  // Expanding adds a real knot array, but the source had no times to give, so knot 1 is still 0.
  EXPECT_EQ(DecodeKnot(e, 1, control, nullptr), 0.0f);
  EXPECT_EQ(control[1], 4.0f);
  // The expanded curve is a separate allocation that no Built owns; the source is freed on its
  // own.
  FreeCurve(e);
}

TEST(Curve, RemappingChannels) {
  const float knots[2] = {0, 1};
  const float points[6] = {1, 2, 3, 4, 5, 6};
  Built d3(Build(D3K16uC16u, 1, 3, 2, knots, points));
  const float scales[3] = {2, 1, -1}, offsets[3] = {0, 10, 0};
  // Output component i is input channels[i] times scales[i] plus offsets[i]. From the first point
  // (1, 2, 3) this gives 3 × 2 = 6, 1 + 10 = 11 and 2 × -1 = -2. The curve is changed in place.
  const int channels[3] = {2, 0, 1};
  RemapCurve(d3.c, 3, scales, offsets, channels);
  float out[6];
  DecodeKnots(d3.c, 0, 2, nullptr, out, nullptr);
  EXPECT_NEAR(out[0], 6, 1e-3);   // old channel 2 × 2
  EXPECT_NEAR(out[1], 11, 1e-3);  // old channel 0 + 10
  EXPECT_NEAR(out[2], -2, 1e-3);  // old channel 1 negated
  EXPECT_NEAR(out[3], 12, 1e-3);

  // A negative scale on a quaternion component negates it; only the omitted component's sign bit
  // may change among the stored codes.
  float q[8] = {0.1f, 0.7f, 0.1f, 0.7f, 0.8f, 0.1f, 0.1f, 0.58f};
  Built d4(Build(D4nK16uC15u, 1, 4, 2, knots, q));
  float before[8], after[8];
  DecodeKnots(d4.c, 0, 2, nullptr, before, nullptr);
  const uint8_t* codes = LoadPtr<uint8_t>(Data(d4.c) + 12);
  std::vector<uint16_t> oldCodes;
  // Eight words in all: two knot codes, then three words for each of the two quaternions. The
  // second quaternion therefore starts at index 2 + 3.
  for (int i = 0; i < 8; ++i) oldCodes.push_back(Load16(codes + 2 * i));
  const float flip[4] = {-1, 1, 1, 1}, none[4] = {0, 0, 0, 0};
  const int same[4] = {0, 1, 2, 3};
  RemapCurve(d4.c, 4, flip, none, same);
  DecodeKnots(d4.c, 0, 2, nullptr, after, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(after[i], (i % 4 == 0 ? -1 : 1) * before[i]) << i;
  for (int i = 0; i < 8; ++i) {
    uint16_t now = Load16(codes + 2 * i);
    // In knot 1 component 0 is the largest (0.8) and is rebuilt from the other three, so only its
    // sign bit can carry the negation. In knot 0 the component is stored, yet its code stays the
    // same, so the negation must be held in the record outside the codes.
    if (i == 2 + 3) {
      EXPECT_EQ(now ^ oldCodes[i], 0x8000) << i;  // knot 1 omits component 0: its sign bit flips
    } else {
      EXPECT_EQ(now, oldCodes[i]) << i;
    }
  }
}

TEST(Curve, CopiesThroughTheBuilder) {
  const float knots[3] = {0, 1, 2};
  const float controls[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  Built original(Build(D3K8uC8u, 2, 3, 3, knots, controls));
  uint32_t size = MeasureCurve(original.c);
  CurveBuilder* b = OpenCurveBuildCopy(original.c);
  // The builder's data size leaves out the Curve itself, which MeasureCurve includes. It is read
  // before the close, which ends the use of the builder.
  EXPECT_EQ(BuiltCurveDataSize(b) + sizeof(Curve), size);
  Built copy(CloseCurveBuild(b));
  ASSERT_NE(copy.c, nullptr);
  float a[9], c[9], ka[3], kc[3];
  DecodeKnots(original.c, 0, 3, ka, a, nullptr);
  DecodeKnots(copy.c, 0, 3, kc, c, nullptr);
  // Equality is exact, although the format is lossy: a copy must carry the stored codes over and
  // not quantise decoded values again.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], c[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ka[i], kc[i]);
  EXPECT_EQ(CurveDegree(copy.c), 2);
  EXPECT_EQ(DaK32fC32fDataOf(copy.c), nullptr);
}

// Every closing operation gives the same curve: a new block, a caller's block holding record and
// data, and a caller's record with the data in a caller's block.
TEST(Curve, InPlaceClosingMatchesTheAllocatingClose) {
  const float knots[3] = {0, 0.5f, 2};
  const float controls[9] = {1, 2, 3, -4, 5, 6, 7, 8, -9};
  struct Case {
    int format;
    int dimension;
  } cases[] = {{DaK32fC32f, 3}, {DaK16uC16u, 3}, {D3K8uC8u, 3}, {D3I1K16uC16u, 3}, {DaKeyframes32f, 3}};
  for (const Case& c : cases) {
    Built reference(Build(c.format, 1, c.dimension, 3, knots, controls));
    ASSERT_NE(reference.c, nullptr) << c.format;
    // Keyframe curves have no stored knots: what is not written stays 0 on both sides.
    float want[9] = {}, wantKnots[3] = {};
    DecodeKnots(reference.c, 0, 3, wantKnots, want, nullptr);

    CurveBuilder builder;
    OpenCurveBuildInPlace(&builder, CurveFormatType(c.format), 1, c.dimension, 3);
    SetBuildKnots(&builder, knots);
    SetBuildControls(&builder, controls);
    // The size is asked for once the builder is filled and before it is closed. It covers the
    // Curve, which lies at the start of the block, and the data behind it.
    std::vector<uint8_t> whole(BuiltCurveSize(&builder));
    Curve* placed = CloseCurveBuildInPlace(&builder, whole.data());
    ASSERT_EQ(static_cast<void*>(placed), static_cast<void*>(whole.data()));

    // The same builder is reused, now with the placed curve as its source, so the first block has
    // to stay alive until the second close.
    OpenCurveBuildCopyInPlace(&builder, placed);
    EXPECT_FALSE(builder.Allocated);
    std::vector<uint8_t> data(BuiltCurveDataSize(&builder));
    Curve record{};
    ASSERT_EQ(CloseCurveDataBuildInPlace(&builder, &record, data.data()), &record);
    EXPECT_EQ(record.CurveData.Object, static_cast<void*>(data.data()));

    for (const Curve* got : {static_cast<const Curve*>(placed), static_cast<const Curve*>(&record)}) {
      float have[9] = {}, haveKnots[3] = {};
      DecodeKnots(got, 0, 3, haveKnots, have, nullptr);
      // Compared bit for bit. The outputs start as zeros on both sides, so knots that a format
      // does not write match as well.
      EXPECT_EQ(std::memcmp(have, want, sizeof want), 0) << c.format;
      EXPECT_EQ(std::memcmp(haveKnots, wantKnots, sizeof want[0] * 3), 0) << c.format;
      EXPECT_TRUE(CurveFormatIsValid(got));
    }
  }
}

TEST(Curve, InPlaceClosingFailures) {
  const float controls[2] = {1, 2};
  LogCapture log;
  Curve record{};
  record.CurveData.Object = &record;  // a record is emptied before anything is checked
  EXPECT_EQ(CloseCurveDataBuildInPlace(nullptr, &record, nullptr), nullptr);
  EXPECT_EQ(record.CurveData.Object, nullptr);

  CurveBuilder builder;
  OpenCurveBuildInPlace(&builder, CurveFormatType(DaK32fC32f), 1, 1, 2);
  SetBuildControls(&builder, controls);
  // Null memory fails the close with a message of its own, separate from the one for an unknown
  // type.
  EXPECT_EQ(CloseCurveBuildInPlace(&builder, nullptr), nullptr);
  EXPECT_TRUE(log.Has("Out of memory or invalid address for curve - returning NULL"));
  std::vector<uint8_t> data(64);
  EXPECT_EQ(CloseCurveDataBuildInPlace(&builder, nullptr, data.data()), nullptr);
  // A builder opened in place is never freed; the allocating open fails cleanly.
  EXPECT_EQ(CloseCurveBuildInPlace(&builder, data.data()), nullptr);
  EXPECT_TRUE(log.Has("Unknown curve type - returning NULL"));
  SetAllocationFailure(0, 1);
  EXPECT_EQ(OpenCurveBuild(CurveFormatType(DaK32fC32f), 1, 1, 2), nullptr);
  // The forced failure has to be lifted, or later tests in the same process could not allocate.
  SetAllocationFailure(0, 0);
}

TEST(Curve, FullPrecisionRecordPlacedInCallerMemory) {
  // The 0xEE fill makes sure that the zero knots and controls found below were written by the call
  // and were not there before.
  std::vector<uint8_t> memory(DaK32fC32fDataSize(3, 2), 0xEE);
  Curve curve{};
  AllocDaK32fC32fInPlace(3, 2, 2, &curve, memory.data());
  ASSERT_TRUE(IsDaK32fC32fCurve(&curve));
  CurveDataDaK32fC32f* data = DaK32fC32fDataOf(&curve);
  EXPECT_EQ(static_cast<void*>(data), static_cast<void*>(memory.data()));
  EXPECT_EQ(CurveKnotCount(&curve), 3);
  EXPECT_EQ(CurveDimension(&curve), 2);
  EXPECT_EQ(CurveDegree(&curve), 2);
  float knots[3], controls[6];
  DecodeKnots(&curve, 0, 3, knots, controls, nullptr);
  for (float v : knots) EXPECT_EQ(v, 0.0f);
  for (float v : controls) EXPECT_EQ(v, 0.0f);
  // The arrays end exactly at the end of the measured block.
  float* items = LoadPtr<float>(reinterpret_cast<uint8_t*>(data) + offsetof(CurveDataDaK32fC32f, Controls) + 4);
  // Adding 4 to the offset of Controls skips the 32-bit count to reach the pointer. Three knots of
  // two components are 6 floats, so items + 6 is one past the last control.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(items + 6), memory.data() + memory.size());
}

TEST(Curve, QuaternionTableEntryZeroAndTheTopEightBitCode) {
  // ScaleOffsetTableEntries 0 selects entry 0 (±√2/2) for every component; code 127 reads +√2/2.
  // One knot: its code, then three words; the top bits of the second and third give omitted 3.
  uint8_t codes[4] = {0, 127, 0x80 | 64, 0x80 | 64};
  uint8_t data[20] = {};
  data[0] = D4nK8uC7u;
  float scale = 255.0f;
  std::memcpy(data + 4, &scale, 4);
  // The count covers knot codes and words together: one knot takes 1 + 3 = 4 entries, so 4 means a
  // single knot.
  Store32(data + 8, 4);
  StorePtr(data + 12, codes);
  Curve c{{CurveFormatType(D4nK8uC7u), data}};
  ASSERT_TRUE(CurveFormatIsValid(&c));
  EXPECT_EQ(CurveKnotCount(&c), 1);
  float q[4];
  DecodeKnots(&c, 0, 1, nullptr, q, nullptr);
  const float top = 1.4142135f * 127 * 0.007874016f - 0.70710677f;
  EXPECT_NEAR(top, 0.70710677f, 1e-6);
  EXPECT_FLOAT_EQ(q[0], top);  // first word: component (3 + 1) mod 4
  // Code 64 lies just above the middle of the range: 64 × 0.0111355 - 0.7071068 ≈ 0.00557.
  const float mid = 64 * (1.4142135f * 0.007874016f) - 0.70710677f;
  EXPECT_FLOAT_EQ(q[1], mid);
  EXPECT_FLOAT_EQ(q[2], mid);
  // The omitted component is what a unit length leaves over. The root is taken as positive because
  // the top bit of the first word is clear.
  EXPECT_FLOAT_EQ(q[3], float(std::sqrt(double(1.0f - (q[0] * q[0] + q[1] * q[1] + q[2] * q[2])))));
}

TEST(Curve, NegativeStoredCountsReadAsEmpty) {
  uint8_t data[28] = {};
  data[0] = DaK16uC16u;
  Store32(data + 4, static_cast<uint32_t>(-2));  // ControlScaleOffsets: dimension would be -1
  Store32(data + 16, 6);
  Curve c{{CurveFormatType(DaK16uC16u), data}};
  EXPECT_EQ(CurveDimension(&c), 0);
  // Six codes with no components per knot are six knots. A dimension of -1 would make one knot
  // take -1 + 1 = 0 codes, which cannot serve as a divisor.
  EXPECT_EQ(CurveKnotCount(&c), 6);
  uint8_t keys[16] = {};
  keys[0] = DaKeyframes32f;
  Store16(keys + 2, static_cast<uint16_t>(-3));
  Store32(keys + 4, 9);
  Curve k{{CurveFormatType(DaKeyframes32f), keys}};
  // A negative stored dimension must also give zero knots, and not 9 / -3 = -3.
  EXPECT_EQ(CurveKnotCount(&k), 0);
}

TEST(Curve, BuildsWithoutKnotsOrControlsAndCopiesWithoutPadding) {
  // No knots and no controls: every format builds without reading a control.
  for (int f = 0; f < CurveFormatCount; ++f) {
    // Quaternion formats need dimension 4 and the D9 formats 9. The range test relies on the D9
    // formats being consecutive in the enumeration, so a format added among them must have nine
    // components too.
    int dimension = f == D4nK16uC15u || f == D4nK8uC7u ? 4 : f >= D9I1K16uC16u && f <= D9I3K8uC8u ? 9 : 3;
    Built b(Build(f, 0, dimension, 0, nullptr, nullptr));
    EXPECT_NE(b.c, nullptr) << f;
  }
  // A stored padding value is not carried into a copy.
  const float controls[4] = {1, 2, 3, 4};
  Built source(Build(D4Constant32f, 0, 4, 1, nullptr, controls));
  // Writes a value into the two padding bytes in front of the floats. The copy must have 0 there
  // while its controls stay intact, so equal curves give equal bytes.
  Store16(static_cast<uint8_t*>(source.c->CurveData.Object) + 2, 0x1234);
  Built copy(CloseCurveBuild(OpenCurveBuildCopy(source.c)));
  ASSERT_NE(copy.c, nullptr);
  EXPECT_EQ(Load16(Data(copy.c) + 2), 0);
  float out[4];
  DecodeKnots(copy.c, 0, 1, nullptr, out, nullptr);
  EXPECT_EQ(out[3], 4.0f);
}

TEST(Curve, ClosingIntoARecordWithANullBuilderIsLogged) {
  LogCapture log;
  Curve record{};
  uint8_t memory[64];
  // Record and memory are both usable here, which leaves the null builder as the only cause of the
  // failure.
  EXPECT_EQ(CloseCurveDataBuildInPlace(nullptr, &record, memory), nullptr);
  EXPECT_TRUE(log.Has("Invalid curve_builder address - returning NULL"));
}
