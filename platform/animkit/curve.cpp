// The packed curve formats: type descriptions, queries, decoding and building.
#include "platform/animkit/curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/animkit/bytes.h"
#include "platform/animkit/kitlog.h"

namespace gr2 {

namespace {

// Describes each packed curve format as a member table, decodes and queries its records by byte
// offset, and builds new ones. A record's first byte indexes kFormats, which ties the table to the
// offsets used by hand further down, so a change to a member table must be matched in Record,
// Arrays, PlanDataLayout and the literal offsets. Array members take 12 bytes, a 4-byte count
// followed by an 8-byte pointer, so the DaK32fC32f record is 4 + 12 + 12 = 28 bytes.
#define MEMBER(kind, name, ref, width) {kind, name, ref, width, {0, 0, 0}, 0}
#define END_MEMBER {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}

const MemberDescription kHeader[] = {MEMBER(UInt8Member, "Format", nullptr, 0), MEMBER(UInt8Member, "Degree", nullptr, 0),
                                     END_MEMBER};
const MemberDescription kCurveReal32[] = {MEMBER(Real32Member, "Real32", nullptr, 0), END_MEMBER};
const MemberDescription kUInt16[] = {MEMBER(UInt16Member, "UInt16", nullptr, 0), END_MEMBER};
const MemberDescription kCurveUInt8[] = {MEMBER(UInt8Member, "UInt8", nullptr, 0), END_MEMBER};

// The header member's name carries the format name. It is the only difference between the tables
// of D3K16uC16u, D9I3K16uC16u and D3I1K16uC16u, so a match that ignored member names could not
// tell these formats apart.
#define HEAD(name) MEMBER(InlineMember, "CurveDataHeader_" #name, kHeader, 0)
const MemberDescription kDaKeyframes32f[] = {HEAD(DaKeyframes32f), MEMBER(Int16Member, "Dimension", nullptr, 0),
                                             MEMBER(ReferenceToArrayMember, "Controls", kCurveReal32, 0), END_MEMBER};
const MemberDescription kDaK32fC32f[] = {HEAD(DaK32fC32f), MEMBER(Int16Member, "Padding", nullptr, 0),
                                         MEMBER(ReferenceToArrayMember, "Knots", kCurveReal32, 0),
                                         MEMBER(ReferenceToArrayMember, "Controls", kCurveReal32, 0), END_MEMBER};
const MemberDescription kDaIdentity[] = {HEAD(DaIdentity), MEMBER(Int16Member, "Dimension", nullptr, 0), END_MEMBER};
const MemberDescription kDaConstant32f[] = {HEAD(DaConstant32f), MEMBER(Int16Member, "Padding", nullptr, 0),
                                            MEMBER(ReferenceToArrayMember, "Controls", kCurveReal32, 0), END_MEMBER};
const MemberDescription kD3Constant32f[] = {HEAD(D3Constant32f), MEMBER(Int16Member, "Padding", nullptr, 0),
                                            MEMBER(Real32Member, "Controls", nullptr, 3), END_MEMBER};
const MemberDescription kD4Constant32f[] = {HEAD(D4Constant32f), MEMBER(Int16Member, "Padding", nullptr, 0),
                                            MEMBER(Real32Member, "Controls", nullptr, 4), END_MEMBER};
// ControlScaleOffsets holds one scale per dimension followed by one offset per dimension, which is
// why the dimension is half of its count. KnotsControls holds all knot codes first, then the
// control codes knot by knot.
#define DAK(name, elem)                                                                                           \
  const MemberDescription k##name[] = {HEAD(name), MEMBER(UInt16Member, "OneOverKnotScaleTrunc", nullptr, 0),     \
                                       MEMBER(ReferenceToArrayMember, "ControlScaleOffsets", kCurveReal32, 0),        \
                                       MEMBER(ReferenceToArrayMember, "KnotsControls", elem, 0), END_MEMBER};
DAK(DaK16uC16u, kUInt16)
DAK(DaK8uC8u, kCurveUInt8)
#define D4N(name, elem)                                                                                             \
  const MemberDescription k##name[] = {HEAD(name), MEMBER(UInt16Member, "ScaleOffsetTableEntries", nullptr, 0),     \
                                       MEMBER(Real32Member, "OneOverKnotScale", nullptr, 0),                       \
                                       MEMBER(ReferenceToArrayMember, "KnotsControls", elem, 0), END_MEMBER};
D4N(D4nK16uC15u, kUInt16)
D4N(D4nK8uC7u, kCurveUInt8)
#define D3K(name, first, elem)                                                                                 \
  const MemberDescription k##name[] = {HEAD(name), MEMBER(UInt16Member, first, nullptr, 0),                    \
                                       MEMBER(Real32Member, "ControlScales", nullptr, 3),                      \
                                       MEMBER(Real32Member, "ControlOffsets", nullptr, 3),                     \
                                       MEMBER(ReferenceToArrayMember, "KnotsControls", elem, 0), END_MEMBER};
D3K(D3K16uC16u, "OneOverKnotScaleTrunc", kUInt16)
D3K(D3K8uC8u, "OneOverKnotScaleTrunc", kCurveUInt8)
D3K(D9I3K16uC16u, "OneOverKnotScaleTrunc", kUInt16)
D3K(D9I3K8uC8u, "OneOverKnotScaleTrunc", kCurveUInt8)
D3K(D3I1K32fC32f, "Padding", kCurveReal32)
D3K(D3I1K16uC16u, "OneOverKnotScaleTrunc", kUInt16)
D3K(D3I1K8uC8u, "OneOverKnotScaleTrunc", kCurveUInt8)
#define D9I1(name, elem)                                                                                          \
  const MemberDescription k##name[] = {HEAD(name), MEMBER(UInt16Member, "OneOverKnotScaleTrunc", nullptr, 0),     \
                                       MEMBER(Real32Member, "ControlScale", nullptr, 0),                          \
                                       MEMBER(Real32Member, "ControlOffset", nullptr, 0),                         \
                                       MEMBER(ReferenceToArrayMember, "KnotsControls", elem, 0), END_MEMBER};
D9I1(D9I1K16uC16u, kUInt16)
D9I1(D9I1K8uC8u, kCurveUInt8)

enum Kind { Keyframes, Knots32, Identity, ConstantA, Constant3, Constant4, DaK, D4n, D3Kq, D9I1q, D9I3q, D3I1f, D3I1q };

struct FormatInfo {
  const char* Name;
  const MemberDescription* Type;
  Kind K;
  int CodeBytes;     // 0 floats, 1 or 2
  uint32_t Record;   // native record size
  uint32_t Arrays;   // offset of the knots-and-controls (or controls) array
};

// Indexed by the Format byte of a record, so the order of the rows must follow the format
// constants. An Arrays value of 0 marks formats without such an array; the decoder and encoder
// then leave their array pointer null.
const FormatInfo kFormats[CurveFormatCount] = {
    {"DaKeyframes32f", kDaKeyframes32f, Keyframes, 0, 16, 4},
    {"DaK32fC32f", kDaK32fC32f, Knots32, 0, 28, 4},
    {"DaIdentity", kDaIdentity, Identity, 0, 4, 0},
    {"DaConstant32f", kDaConstant32f, ConstantA, 0, 16, 4},
    {"D3Constant32f", kD3Constant32f, Constant3, 0, 16, 0},
    {"D4Constant32f", kD4Constant32f, Constant4, 0, 20, 0},
    {"DaK16uC16u", kDaK16uC16u, DaK, 2, 28, 16},
    {"DaK8uC8u", kDaK8uC8u, DaK, 1, 28, 16},
    {"D4nK16uC15u", kD4nK16uC15u, D4n, 2, 20, 8},
    {"D4nK8uC7u", kD4nK8uC7u, D4n, 1, 20, 8},
    {"D3K16uC16u", kD3K16uC16u, D3Kq, 2, 40, 28},
    {"D3K8uC8u", kD3K8uC8u, D3Kq, 1, 40, 28},
    {"D9I1K16uC16u", kD9I1K16uC16u, D9I1q, 2, 24, 12},
    {"D9I3K16uC16u", kD9I3K16uC16u, D9I3q, 2, 40, 28},
    {"D9I1K8uC8u", kD9I1K8uC8u, D9I1q, 1, 24, 12},
    {"D9I3K8uC8u", kD9I3K8uC8u, D9I3q, 1, 40, 28},
    {"D3I1K32fC32f", kD3I1K32fC32f, D3I1f, 0, 40, 28},
    {"D3I1K16uC16u", kD3I1K16uC16u, D3I1q, 2, 40, 28},
    {"D3I1K8uC8u", kD3I1K8uC8u, D3I1q, 1, 40, 28},
};

// Each row is a value range for one stored component of a D4n curve, running from the offset to
// offset + scale. Row 4 covers 0.1768 to 0.5303, and row 0 covers -0.7071 to 0.7071, the widest a
// component can be when a larger one of the unit vector is left out.
const float kTableScale[8] = {1.4142135f, 0.70710677f, 0.35355338f, 0.35355338f,
                              0.35355338f, 0.17677669f, 0.17677669f, 0.17677669f};
const float kTableOffset[8] = {-0.70710677f, -0.35355338f, -0.53033006f, -0.17677669f,
                               0.17677669f, -0.17677669f, -0.088388346f, 0.0f};
// Rows 8 to 15 mirror rows 0 to 7 with scale and offset both negated. Flipping bit 3 of a row
// number therefore negates the decoded component while its codes stay as they are, which
// RemapCurveChannels relies on.
float TableScale(int e) { return e < 8 ? kTableScale[e] : -kTableScale[e - 8]; }
float TableOffset(int e) { return e < 8 ? kTableOffset[e] : -kTableOffset[e - 8]; }
// The reciprocals of 32767 and 127, the largest 15-bit and 7-bit codes. The encoder divides by
// these same limits, so the two sides must change together.
constexpr float kQ16 = 3.0518509e-05f;
constexpr float kQ8 = 0.007874016f;

uint8_t* DataOf(const Curve* c) { return static_cast<uint8_t*>(c->CurveData.Object); }
// Goes by the format byte alone and does not look at the type pointer. Missing data or a byte
// outside the table gives -1, which the public functions test before they index kFormats.
int FormatOf(const Curve* c) {
  const uint8_t* d = DataOf(c);
  return d && d[0] < CurveFormatCount ? d[0] : -1;
}
float F(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
void SetF(uint8_t* p, float f) { std::memcpy(p, &f, 4); }
int32_t Count(const uint8_t* d, uint32_t at) { return static_cast<int32_t>(Load32(d + at)); }
uint8_t* Items(const uint8_t* d, uint32_t at) { return LoadPtr<uint8_t>(d + at + 4); }
uint32_t Code(const uint8_t* items, int bytes, int i) { return bytes == 2 ? Load16(items + 2 * i) : items[i]; }
void SetCode(uint8_t* items, int bytes, int i, uint32_t v) {
  if (bytes == 2)
    Store16(items + 2 * i, static_cast<uint16_t>(v));
  else
    items[i] = static_cast<uint8_t>(v);
}
// Rebuilds a float from its stored upper 16 bits, with the lower 16 bits as zero. For example
// 0x477F becomes 0x477F0000, which is 65280. The encoder reads its scale back through this
// function so that both sides work with the same shortened value.
float TruncatedScale(const uint8_t* d) {
  uint32_t bits = uint32_t(Load16(d + 2)) << 16;
  float s;
  std::memcpy(&s, &bits, 4);
  return s;
}

// Array counts and dimensions as the queries use them: a negative stored value counts as 0, so
// no division by zero and no negative loop bound comes out of malformed data.
int32_t Nonnegative(int32_t v) { return v < 0 ? 0 : v; }

int QueryDimension(int format, const uint8_t* d) {
  const FormatInfo& f = kFormats[format];
  switch (f.K) {
    case Keyframes:
    case Identity: return Nonnegative(static_cast<int16_t>(Load16(d + 2)));
    // The dimension is not stored in this format and comes from the two counts: 12 controls over 4
    // knots give 3. With no knots there is nothing to divide by, so the answer is 0 even if
    // controls are present.
    case Knots32: { int k = Nonnegative(Count(d, 4)); return k ? Nonnegative(Count(d, 16)) / k : 0; }
    case ConstantA: return Nonnegative(Count(d, 4));
    case Constant3: case D3Kq: case D3I1f: case D3I1q: return 3;
    case Constant4: case D4n: return 4;
    case DaK: return Nonnegative(Count(d, 4)) / 2;
    case D9I1q: case D9I3q: return 9;
  }
  return 0;
}

int QueryKnotCount(int format, const uint8_t* d) {
  const FormatInfo& f = kFormats[format];
  switch (f.K) {
    case Keyframes: { int dim = QueryDimension(format, d); return dim ? Nonnegative(Count(d, 4)) / dim : 0; }
    case Knots32: return Nonnegative(Count(d, 4));
    case Identity: return 0;
    case ConstantA: case Constant3: case Constant4: return 1;
    // Each knot takes one knot code and one code per dimension from the shared array. With
    // dimension 4, 50 codes make 50 / 5 = 10 knots.
    case DaK: return Nonnegative(Count(d, 16)) / (QueryDimension(format, d) + 1);
    // Four codes per knot: its time and three control codes. D4n stores three of its four
    // components, and D9I3 only the diagonal of its nine values.
    case D4n: case D3Kq: case D9I3q: return Nonnegative(Count(d, f.Arrays)) / 4;
    case D9I1q: case D3I1f: case D3I1q: return Nonnegative(Count(d, f.Arrays)) / 2;
  }
  return 0;
}

// D4n has room for a full float scale at offset 4, while the other quantised formats keep the
// truncated one at offset 2. The result has a meaning only for formats with quantised knots.
float KnotScale(int format, const uint8_t* d) {
  return kFormats[format].K == D4n ? F(d + 4) : TruncatedScale(d);
}

}  // namespace

// Finds the first knot strictly later than t, and the last knot when none is later. Knots must be
// in ascending order for the binary search. With knots 0, 1, 2, a time of 1 gives index 2, a time
// of -1 gives 0 and a time of 5 gives 2.
int LocateFloatKnot(const float* knots, int knotCount, float t) {
  if (std::isnan(t) || knotCount <= 0) return 0;
  int n = static_cast<int>(std::upper_bound(knots, knots + knotCount, t) - knots);
  return n == knotCount ? knotCount - 1 : n;
}

// Turns the time into a knot code and searches the codes directly, so no knot has to be decoded.
// With one-byte codes 0, 100, 200 and scale 100, a time of 1.5 becomes code 150 and gives index 2.
// As in LocateFloatKnot, the codes must ascend and a result past the end becomes the last knot.
int LocateQuantisedKnot(const uint8_t* codes, int knotCount, int codeBytes, float scale, float t) {
  if (knotCount <= 0) return 0;
  float x = t * scale;
  uint32_t code = 0;
  if (!std::isnan(x)) {
    double tr = std::trunc(double(x));
    if (x < 0) tr -= 1;
    // Converting a double outside the range of the integer type is undefined in C++, so only
    // magnitudes below 9.0e18, which fit a signed 64-bit integer, are converted. NaN was excluded
    // above, and in both cases the code stays 0.
    if (std::fabs(tr) < 9.0e18) code = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(tr)));
  }
  code &= codeBytes == 2 ? 0xFFFFu : 0xFFu;
  int lo = 0, hi = knotCount;  // first knot whose code exceeds `code`
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (Code(codes, codeBytes, mid) <= code)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo == knotCount ? knotCount - 1 : lo;
}

const MemberDescription* CurveFormatType(int format) {
  return format >= 0 && format < CurveFormatCount ? kFormats[format].Type : nullptr;
}
const char* CurveFormatName(int format) { return format >= 0 && format < CurveFormatCount ? kFormats[format].Name : nullptr; }
uint32_t CurveFormatRecordSize(int format) {
  return format >= 0 && format < CurveFormatCount ? kFormats[format].Record : 0;
}

// Compares the structure and names of the type, not its address, so a table that lies elsewhere,
// such as one that came with loaded data, can still match. Returns the row in kFormats, or -1 when
// none fits.
int FindCurveFormat(const MemberDescription* type) {
  for (int i = 0; i < CurveFormatCount; ++i)
    if (TypesEqual(type, kFormats[i].Type, CompareNames)) return i;
  return -1;
}

// Writes the format byte that FormatOf reads, derived from the curve's type. Data whose byte was
// not set by a build needs this call before it is queried or decoded. An unmatched type stores
// 255, which lies outside the table and makes the queries treat the curve as having no format.
void AssignCurveFormat(Curve* curve) {
  uint8_t* d = DataOf(curve);
  if (!d) return;
  int f = FindCurveFormat(curve->CurveData.Type);
  d[0] = f < 0 ? 255 : static_cast<uint8_t>(f);
}

// Checks that the format byte and the type pointer tell the same story. The other queries trust
// the byte alone, so a stale byte would make them read the record with the wrong offsets.
bool CurveFormatIsValid(const Curve* curve) {
  int f = FormatOf(curve);
  return f >= 0 && TypesEqual(curve->CurveData.Type, kFormats[f].Type, CompareNames);
}

int CurveDegree(const Curve* curve) { return DataOf(curve) ? DataOf(curve)[1] : 0; }

int CurveKnotCount(const Curve* curve) {
  int f = FormatOf(curve);
  return f < 0 ? 0 : QueryKnotCount(f, DataOf(curve));
}

// Reports 0 for a curve without knots, even when its record stores a dimension, as DaIdentity
// does. Code that needs the stored dimension regardless of knots calls QueryDimension.
int CurveDimension(const Curve* curve) {
  int f = FormatOf(curve);
  if (f < 0) return 0;
  return QueryKnotCount(f, DataOf(curve)) >= 1 ? QueryDimension(f, DataOf(curve)) : 0;
}

namespace {
// The knot for time t in a curve's data of format f.
int LocateKnot(int f, const uint8_t* d, float t) {
  const FormatInfo& info = kFormats[f];
  int knots = QueryKnotCount(f, d);
  switch (info.K) {
    case Knots32: return LocateFloatKnot(reinterpret_cast<const float*>(Items(d, 4)), knots, t);
    case D3I1f: return LocateFloatKnot(reinterpret_cast<const float*>(Items(d, info.Arrays)), knots, t);
    case DaK: case D4n: case D3Kq: case D9I1q: case D9I3q: case D3I1q:
      return LocateQuantisedKnot(Items(d, info.Arrays), knots, info.CodeBytes, KnotScale(f, d), t);
    // Keyframe, identity and constant formats store no knot times to search, so the answer is
    // index 0.
    default: return 0;
  }
}

// The same answer as LocateKnot; the starting index is not used.
int LocateKnotNear(int f, const uint8_t* d, float t, int /*start*/) { return LocateKnot(f, d, t); }
}  // namespace

int CurveLocateKnot(const Curve* curve, float t) {
  int f = FormatOf(curve);
  return f < 0 ? 0 : LocateKnot(f, DataOf(curve), t);
}

int CurveLocateKnotNear(const Curve* curve, float t, int start) {
  int f = FormatOf(curve);
  return f < 0 ? 0 : LocateKnotNear(f, DataOf(curve), t, start);
}

// A DaK32fC32f record can play several roles, told apart by its counts: controls without knots are
// keyframes, neither knots nor controls is an identity, and exactly one knot is a constant. These
// three tests together keep the roles from overlapping.
bool IsKeyframeCurve(const Curve* c) {
  int f = FormatOf(c);
  return f == DaKeyframes32f || (f == DaK32fC32f && Count(DataOf(c), 4) == 0 && Count(DataOf(c), 16) > 0);
}
bool IsIdentityCurve(const Curve* c) {
  int f = FormatOf(c);
  return f == DaIdentity || (f == DaK32fC32f && Count(DataOf(c), 4) == 0 && Count(DataOf(c), 16) == 0);
}
bool IsStoredConstantCurve(const Curve* c) {
  int f = FormatOf(c);
  // The range test needs the three constant formats to have consecutive format numbers, from
  // DaConstant32f to D4Constant32f.
  return (f >= DaConstant32f && f <= D4Constant32f) || (f == DaK32fC32f && Count(DataOf(c), 4) == 1);
}
bool IsFlatCurve(const Curve* c) { return IsIdentityCurve(c) || IsStoredConstantCurve(c); }

namespace {
// Decodes knots first .. first + count - 1 of a curve's data of format f.
void DecodeKnotRange(int f, const uint8_t* d, int first, int count, float* knotsOut, float* controlsOut,
                     const float* identity) {
  const FormatInfo& info = kFormats[f];
  const int knots = QueryKnotCount(f, d);
  const int dim = QueryDimension(f, d);
  const uint8_t* kc = info.Arrays ? Items(d, info.Arrays) : nullptr;
  const int cb = info.CodeBytes;
  // Computed for all formats to keep the code simple, but used only through knotCode. In the
  // float, identity and constant formats the bytes at offset 2 are a dimension or padding, so the
  // value has no meaning there.
  const float inv = 1.0f / KnotScale(f, d);
  auto knotCode = [&](int i) { return static_cast<float>(Code(kc, cb, i)) * inv; };
  switch (info.K) {
    case Keyframes:
      // Keyframes have no times, so knotsOut is left as the caller set it. DecodeKnot and
      // ExpandCurve start from 0 for this reason.
      for (int i = 0; controlsOut && i < count; ++i)
        for (int j = 0; j < dim; ++j) controlsOut[i * dim + j] = F(kc + 4 * ((first + i) * dim + j));
      break;
    case Knots32: {
      const uint8_t* c = Items(d, 16);
      for (int i = 0; knotsOut && i < count; ++i) knotsOut[i] = F(kc + 4 * (first + i));
      for (int i = 0; controlsOut && i < count; ++i)
        for (int j = 0; j < dim; ++j) controlsOut[i * dim + j] = F(c + 4 * ((first + i) * dim + j));
      break;
    }
    case Identity:
      // An identity curve has no values of its own: the one vector written comes from the caller's
      // identity array, whatever the count. Without that array the controls are left untouched.
      if (knotsOut && count == 1) knotsOut[0] = 0;
      for (int j = 0; controlsOut && identity && j < dim; ++j) controlsOut[j] = identity[j];
      break;
    case ConstantA: case Constant3: case Constant4: {
      if (knotsOut) knotsOut[0] = 0;
      // The sized constants keep their values inside the record, straight after the 4 header
      // bytes, while DaConstant32f points to an array. One vector is written and first and count
      // play no part.
      const uint8_t* c = info.K == ConstantA ? kc : d + 4;
      for (int j = 0; controlsOut && j < dim; ++j) controlsOut[j] = F(c + 4 * j);
      break;
    }
    case DaK: {
      const uint8_t* so = Items(d, 4);
      for (int i = 0; knotsOut && i < count; ++i) knotsOut[i] = knotCode(first + i);
      for (int i = 0; controlsOut && i < count; ++i)
        for (int j = 0; j < dim; ++j)
          controlsOut[i * dim + j] = Code(kc, cb, knots + (first + i) * dim + j) * F(so + 4 * j) + F(so + 4 * (dim + j));
      break;
    }
    case D3Kq: case D9I3q: case D3I1f: case D3I1q: case D9I1q: {
      for (int i = 0; knotsOut && i < count; ++i)
        knotsOut[i] = info.K == D3I1f ? F(kc + 4 * (first + i)) : knotCode(first + i);
      for (int i = 0; controlsOut && i < count; ++i) {
        float* out = controlsOut + i * dim;
        int k = first + i;
        if (info.K == D3Kq) {
          for (int j = 0; j < 3; ++j) out[j] = Code(kc, cb, knots + 3 * k + j) * F(d + 4 + 4 * j) + F(d + 16 + 4 * j);
        } else if (info.K == D9I3q) {
          // The nine values form a 3 by 3 matrix of which only the diagonal, elements 0, 4 and 8,
          // is stored. The rest must be written as zero since the output may hold old data.
          for (int e = 0; e < 9; ++e) out[e] = 0;
          for (int j = 0; j < 3; ++j) out[4 * j] = Code(kc, cb, knots + 3 * k + j) * F(d + 4 + 4 * j) + F(d + 16 + 4 * j);
        } else if (info.K == D9I1q) {
          float x = Code(kc, cb, knots + k) * F(d + 4) + F(d + 8);
          for (int e = 0; e < 9; ++e) out[e] = (e % 4 == 0) ? x : 0;
        } else {
          // The control is a single position along a line in space. It multiplies the direction at
          // offset 4 and the origin at offset 16 is added. The quantised formats store the
          // direction already divided by the largest code, so the raw code can be used here.
          float x = info.K == D3I1f ? F(kc + 4 * (knots + k)) : static_cast<float>(Code(kc, cb, knots + k));
          for (int j = 0; j < 3; ++j) out[j] = x * F(d + 4 + 4 * j) + F(d + 16 + 4 * j);
        }
      }
      break;
    }
    case D4n: {
      uint32_t entries = Load16(d + 2);
      float q = cb == 2 ? kQ16 : kQ8;
      uint32_t top = cb == 2 ? 0x8000u : 0x80u, low = top - 1;
      for (int i = 0; knotsOut && i < count; ++i) knotsOut[i] = knotCode(first + i);
      for (int i = 0; controlsOut && i < count; ++i) {
        float* out = controlsOut + 4 * i;
        int k = first + i;
        uint32_t w[3] = {Code(kc, cb, knots + 3 * k), Code(kc, cb, knots + 3 * k + 1), Code(kc, cb, knots + 3 * k + 2)};
        // The top bits of the three codes carry what the low bits cannot: that of the first is the
        // sign of the omitted component, and those of the second and third form its index m. The
        // stored components follow m cyclically, so m = 2 means the codes are for components 3, 0
        // and 1.
        int m = ((w[1] & top) ? 2 : 0) + ((w[2] & top) ? 1 : 0);
        float sum = 0;
        for (int j = 1; j <= 3; ++j) {
          int n = (m + j) % 4;
          // The 16-bit entries word has four bits for each component, component 0 lowest, and
          // these pick its row of the range table. The rows hold for the whole curve, not for one
          // knot.
          int e = (entries >> (4 * n)) & 15;
          float v = static_cast<float>(w[j - 1] & low) * (TableScale(e) * q) + TableOffset(e);
          out[n] = v;
          sum += v * v;
        }
        // The four components form a unit vector, so the squares of the three stored ones fix the
        // size of the fourth. Only its sign has to be stored.
        float r = static_cast<float>(std::sqrt(static_cast<double>(1.0f - sum)));
        out[m] = (w[0] & top) ? -r : r;
      }
      break;
    }
  }
}

}  // namespace

void DecodeKnots(const Curve* curve, int first, int count, float* knotsOut, float* controlsOut, const float* identity) {
  int f = FormatOf(curve);
  // A count of 0 still gives identity and constant curves their one vector.
  if (f < 0 || count < 0) return;
  DecodeKnotRange(f, DataOf(curve), first, count, knotsOut, controlsOut, identity);
}

// Returns the knot time and writes the control. For keyframes the decoder supplies no time, and
// for an unknown format it writes nothing, so the result is then the initial 0.
float DecodeKnot(const Curve* curve, int index, float* control, const float* identity) {
  float knot = 0;
  DecodeKnots(curve, index, 1, &knot, control, identity);
  return knot;
}

// Fills the record and points the curve at it without copying the arrays. The record, knots and
// controls must therefore outlive the curve's use. The controls must hold knotCount times
// dimension floats.
void MakeDaK32fC32fInPlace(Curve* curve, CurveDataDaK32fC32f* data, int knotCount, int degree, int dimension,
                           float* knots, float* controls) {
  curve->CurveData.Type = kDaK32fC32f;
  curve->CurveData.Object = data;
  data->CurveDataHeader_DaK32fC32f.Format = DaK32fC32f;
  data->CurveDataHeader_DaK32fC32f.Degree = static_cast<uint8_t>(degree);
  data->Padding = 0;
  data->Knots.Count = knotCount;
  data->Knots.Items = knots;
  data->Controls.Count = knotCount * dimension;
  data->Controls.Items = controls;
}

// Lays out the record, the knots and the controls in one block, which must hold DaK32fC32fDataSize
// bytes. The curve itself lies outside the block. Values start at zero and the caller fills them
// in afterwards.
void AllocDaK32fC32fInPlace(int knotCount, int degree, int dimension, Curve* curve, void* memory) {
  if (!curve || !memory) return;
  uint8_t* block = static_cast<uint8_t*>(memory);
  std::memset(block, 0, DaK32fC32fDataSize(knotCount, dimension));
  auto* data = reinterpret_cast<CurveDataDaK32fC32f*>(block);
  float* knots = reinterpret_cast<float*>(block + sizeof(CurveDataDaK32fC32f));
  MakeDaK32fC32fInPlace(curve, data, knotCount, degree, dimension, knots, knots + knotCount);
}

// Gives the size of the block that ExpandCurve fills, and 0 for an unknown format. The knot count
// and dimension are worked out the same way in both functions, and must stay so, because
// ExpandCurve clears and writes this many bytes.
uint32_t ExpandedCurveSize(const Curve* curve) {
  int f = FormatOf(curve);
  if (f < 0) return 0;
  int K = CurveKnotCount(curve);
  int n = IsIdentityCurve(curve) ? 0 : QueryDimension(f, DataOf(curve));
  return static_cast<uint32_t>(sizeof(Curve) + sizeof(CurveDataDaK32fC32f) + 4ull * K + 4ull * n * K);
}

// Rewrites a curve as DaK32fC32f in one block: curve, record, knots, controls. The destination
// needs ExpandedCurveSize bytes. An identity curve yields no knots and no controls, and a constant
// yields one knot, so IsIdentityCurve and IsStoredConstantCurve give the same answer for the
// result.
Curve* ExpandCurve(const Curve* curve, void* destination, const float* identity) {
  int f = FormatOf(curve);
  if (f < 0 || !destination) return nullptr;
  int K = CurveKnotCount(curve);
  int n = IsIdentityCurve(curve) ? 0 : QueryDimension(f, DataOf(curve));
  uint8_t* block = static_cast<uint8_t*>(destination);
  std::memset(block, 0, ExpandedCurveSize(curve));
  Curve* out = reinterpret_cast<Curve*>(block);
  auto* data = reinterpret_cast<CurveDataDaK32fC32f*>(block + sizeof(Curve));
  float* knots = reinterpret_cast<float*>(block + sizeof(Curve) + sizeof(CurveDataDaK32fC32f));
  float* controls = knots + K;
  MakeDaK32fC32fInPlace(out, data, K, CurveDegree(curve), n, knots, controls);
  // Formats without knot times leave them 0.
  if (K > 0) DecodeKnots(curve, 0, K, knots, controls, identity);
  return out;
}

// The curve lies at the start of its single allocation, so FreeCurve releases the record and
// arrays with it. Null comes back for an unknown format or when no memory is available.
Curve* ExpandCurveNew(const Curve* curve, const float* identity) {
  uint32_t size = ExpandedCurveSize(curve);
  if (!size) return nullptr;
  void* block = Allocate(size, 4);
  if (!block) return nullptr;
  return ExpandCurve(curve, block, identity);
}

namespace {
// New channel i of a curve's data of format f takes old channel channels[i] × scales[i] + offsets[i].
void RemapCurveChannels(int f, uint8_t* d, int n, const float* scales, const float* offsets, const int* channels) {
  // The local buffers below hold 16 values, which sets the limit for n and for the channel
  // numbers. All channels are checked before anything is written, so a map that fails leaves the
  // curve unchanged.
  if (n <= 0 || n > 16) return;
  const FormatInfo& info = kFormats[f];
  const int K = QueryKnotCount(f, d);
  const int cb = info.CodeBytes;
  uint8_t* kc = info.Arrays ? Items(d, info.Arrays) : nullptr;
  auto channelOk = [&](int i, int limit) { return channels[i] >= 0 && channels[i] < limit; };
  for (int i = 0; i < n; ++i)
    if (!channelOk(i, 16)) return;
  // Remaps a set of per-channel scales and offsets stored at two places.
  auto remapScaleOffset = [&](uint8_t* scaleAt, uint8_t* offsetAt, int count, const int* map, const float* sc,
                              const float* of) {
    float oldScale[16], oldOffset[16];
    for (int j = 0; j < count; ++j) {
      oldScale[j] = F(scaleAt + 4 * j);
      oldOffset[j] = F(offsetAt + 4 * j);
    }
    for (int j = 0; j < count; ++j) {
      SetF(scaleAt + 4 * j, oldScale[map[j]] * sc[j]);
      SetF(offsetAt + 4 * j, oldOffset[map[j]] * sc[j] + of[j]);
    }
  };
  // Moves the codes of each knot to match the reordered scales. Here first is the index where the
  // control codes begin, just after the K knot codes.
  auto reorderCodes = [&](int first, int stride, int count, const int* map) {
    for (int k = 0; k < K; ++k) {
      uint32_t old[16];
      for (int j = 0; j < count; ++j) old[j] = Code(kc, cb, first + k * stride + j);
      for (int j = 0; j < count; ++j) SetCode(kc, cb, first + k * stride + j, old[map[j]]);
    }
  };
  switch (info.K) {
    case Keyframes: case Knots32: case ConstantA: case Constant3: case Constant4: {
      int dim = QueryDimension(f, d);
      if (n > dim) return;
      for (int i = 0; i < n; ++i)
        if (channels[i] >= dim) return;
      uint8_t* c = info.K == Knots32 ? Items(d, 16) : info.K == Constant3 || info.K == Constant4 ? d + 4 : kc;
      int controls = info.K == Keyframes || info.K == Knots32 ? K : 1;
      // Float controls are rewritten directly. When n is smaller than the dimension, the channels
      // from n upwards keep their values. Constants have one control vector, whatever K says.
      for (int k = 0; k < controls; ++k) {
        float old[16];
        for (int j = 0; j < dim && j < 16; ++j) old[j] = F(c + 4 * (k * dim + j));
        for (int i = 0; i < n; ++i) SetF(c + 4 * (k * dim + i), old[channels[i]] * scales[i] + offsets[i]);
      }
      return;
    }
    case DaK: {
      int dim = QueryDimension(f, d);
      if (n != dim) return;
      for (int i = 0; i < n; ++i)
        if (channels[i] >= dim) return;
      remapScaleOffset(Items(d, 4), Items(d, 4) + 4 * dim, n, channels, scales, offsets);
      reorderCodes(K, n, n, channels);
      return;
    }
    case D3Kq: case D3I1f: case D3I1q: {
      if (n != 3) return;
      for (int i = 0; i < 3; ++i)
        if (channels[i] >= 3) return;
      remapScaleOffset(d + 4, d + 16, 3, channels, scales, offsets);
      // Only D3Kq has a code per component. In the D3I1 formats all three components share one
      // line position, so changing the line's direction and origin is enough and there are no
      // codes to reorder.
      if (info.K == D3Kq) reorderCodes(K, 3, 3, channels);
      return;
    }
    case D9I1q:
      // One stored value stands for all three diagonal elements, so only the first scale and
      // offset are applied and the channel map has no effect.
      SetF(d + 4, F(d + 4) * scales[0]);
      SetF(d + 8, F(d + 8) * scales[0] + offsets[0]);
      return;
    case D9I3q: {
      if (n < 9) return;
      int map[3];
      float sc[3], of[3];
      for (int j = 0; j < 3; ++j) {
        int g = 4 * j;
        // The format cannot hold a value off the diagonal, so each diagonal element must come from
        // another diagonal one: channel 0, 4 or 8, which becomes map index 0, 1 or 2. The entries
        // for the other six elements are not read.
        if (channels[g] % 4 != 0 || channels[g] > 8) return;  // diagonal elements only
        map[j] = channels[g] / 4;
        sc[j] = scales[g];
        of[j] = offsets[g];
      }
      remapScaleOffset(d + 4, d + 16, 3, map, sc, of);
      reorderCodes(K, 3, 3, map);
      return;
    }
    case D4n: {
      if (n != 4) return;
      bool used[4] = {};
      for (int i = 0; i < 4; ++i) {
        // Each knot rebuilds one component from the unit length of the other three. That holds
        // only if the remap reorders the four components without repeating or losing one.
        if (channels[i] >= 4 || used[channels[i]]) return;  // a permutation of 0-3
        used[channels[i]] = true;
      }
      uint32_t entries = Load16(d + 2), remapped = 0;
      for (int i = 0; i < 4; ++i) {
        uint32_t e = (entries >> (4 * channels[i])) & 15;
        // Only the sign of a scale matters here, and the offsets are not used, since the decoded
        // vector has unit length by construction. Moving to the mirrored row, for example from 3
        // to 11, negates the component with its codes unchanged.
        if (scales[i] < 0) e ^= 8;
        remapped |= e << (4 * i);
      }
      Store16(d + 2, static_cast<uint16_t>(remapped));
      uint32_t top = cb == 2 ? 0x8000u : 0x80u, low = top - 1;
      for (int k = 0; k < K; ++k) {
        uint32_t w[3] = {Code(kc, cb, K + 3 * k), Code(kc, cb, K + 3 * k + 1), Code(kc, cb, K + 3 * k + 2)};
        int m = ((w[1] & top) ? 2 : 0) + ((w[2] & top) ? 1 : 0);
        bool negative = (w[0] & top) != 0;
        uint32_t code[4] = {};
        // Spreads the three codes by component number. The slot of the omitted component stays 0
        // and is not read again, because it moves to slot m2, which the repacking skips.
        for (int j = 1; j <= 3; ++j) code[(m + j) % 4] = w[j - 1] & low;
        int m2 = m;
        // Finds where the omitted component ends up, since the packing order starts from there.
        // Swapping channels 0 and 1 with m = 0 gives m2 = 1, so the codes for components 1, 2, 3
        // are written back in the order 2, 3, 1.
        for (int i = 0; i < 4; ++i)
          if (channels[i] == m) {
            m2 = i;
            break;
          }
        uint32_t moved[4];
        for (int i = 0; i < 4; ++i) moved[i] = code[channels[i]];
        // The omitted component has no row in use for this knot, so a negative scale must flip its
        // sign bit instead.
        if (scales[m2] < 0) negative = !negative;
        uint32_t out[3];
        for (int j = 1; j <= 3; ++j) out[j - 1] = moved[(m2 + j) % 4];
        if (negative) out[0] |= top;
        if (m2 & 2) out[1] |= top;
        if (m2 & 1) out[2] |= top;
        for (int j = 0; j < 3; ++j) SetCode(kc, cb, K + 3 * k + j, out[j]);
      }
      return;
    }
    default:
      return;
  }
}
}  // namespace

void RemapCurve(Curve* curve, int n, const float* scales, const float* offsets, const int* channels) {
  int f = FormatOf(curve);
  if (f >= 0) RemapCurveChannels(f, DataOf(curve), n, scales, offsets, channels);
}

// ---------------------------------------------------------------- building

namespace {

struct ArrayPlan {
  uint32_t At;      // offset of the array member inside the record
  int32_t Count;
  uint32_t ElementBytes;
};

// The arrays a format needs for K knots of dimension n.
int PlanDataLayout(int format, int K, int n, ArrayPlan plans[2]) {
  const FormatInfo& f = kFormats[format];
  uint32_t cb = f.CodeBytes ? f.CodeBytes : 4;
  switch (f.K) {
    case Keyframes: plans[0] = {4, K * n, 4}; return 1;
    case Knots32: plans[0] = {4, K, 4}; plans[1] = {16, K * n, 4}; return 2;
    case ConstantA: plans[0] = {4, n, 4}; return 1;
    case DaK: plans[0] = {4, 2 * n, 4}; plans[1] = {16, (n + 1) * K, cb}; return 2;
    case D4n: case D3Kq: case D9I3q: plans[0] = {f.Arrays, 4 * K, cb}; return 1;
    case D9I1q: case D3I1q: case D3I1f: plans[0] = {f.Arrays, 2 * K, cb}; return 1;
    default: return 0;
  }
}

// Adds up the record and its arrays, each padded to 4 bytes, just as CloseBuild advances through
// the block. A D9I1K8uC8u curve with 3 knots needs 24 bytes for the record and 6 code bytes padded
// to 8, so 32 in all.
uint32_t DataSize(int format, int K, int n) {
  ArrayPlan plans[2];
  int count = PlanDataLayout(format, K, n, plans);
  uint64_t size = Align4(kFormats[format].Record);
  for (int i = 0; i < count; ++i) size += Align4(uint64_t(std::max(plans[i].Count, 0)) * plans[i].ElementBytes);
  return static_cast<uint32_t>(size);
}

// Rounds to the nearest code and keeps the result within 0 to largest: 2.6 gives 3, and 300 with a
// limit of 255 gives 255. NaN fails both comparisons and is caught before the cast, where it would
// be undefined.
uint32_t Quantise(float u, uint32_t largest) {
  float v;
  if (u < 0)
    v = 0.5f;
  else if (u > float(largest))
    v = float(largest) + 0.5f;
  else
    v = u + 0.5f;
  if (std::isnan(v)) return 0;
  return static_cast<uint32_t>(v);
}

// Truncated knot scale: the upper 16 bits of largest / last knot.
uint16_t TruncatedScaleBits(float largest, float lastKnot) {
  float s = largest / lastKnot;
  uint32_t bits;
  std::memcpy(&bits, &s, 4);
  return static_cast<uint16_t>(bits >> 16);
}

void EncodeKnotCodes(uint8_t* d, const FormatInfo& f, int K, const float* knots, float scale) {
  uint8_t* kc = Items(d, f.Arrays);
  uint32_t largest = f.CodeBytes == 2 ? 65535 : 255;
  for (int i = 0; i < K; ++i) SetCode(kc, f.CodeBytes, i, Quantise(knots[i] * scale, largest));
}

// Fits a line through K points: offset o and direction dir.
void FitLine(const float* p, int K, float o[3], float dir[3]) {
  float m[3] = {0, 0, 0};
  for (int i = 0; i < K; ++i)
    for (int j = 0; j < 3; ++j) m[j] += p[3 * i + j];
  for (int j = 0; j < 3; ++j) m[j] /= float(K);
  float C[3][3] = {};
  for (int i = 0; i < K; ++i)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) C[r][c] += (p[3 * i + c] - m[c]) * (p[3 * i + r] - m[r]) / float(K);
  float a[3] = {1, 2, 3};
  for (int it = 0; it < 25; ++it) {
    float b[3];
    for (int r = 0; r < 3; ++r) b[r] = C[r][0] * a[0] + C[r][1] * a[1] + C[r][2] * a[2];
    float len = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    // Points that all coincide have zero covariance, which makes the length 0. The vector then
    // stays zero instead of being divided by it, and the projections below all become equal.
    for (int r = 0; r < 3; ++r) a[r] = len != 0 ? b[r] / len : b[r];
  }
  float hi = -1.9140881e38f, lo = 1.9140881e38f;
  for (int i = 0; i < K; ++i) {
    float t = a[0] * p[3 * i] + a[1] * p[3 * i + 1] + a[2] * p[3 * i + 2];
    hi = std::max(hi, t);
    lo = std::min(lo, t);
  }
  if (hi != lo || std::isnan(hi) || std::isnan(lo)) {
    float am = a[0] * m[0] + a[1] * m[1] + a[2] * m[2];
    for (int j = 0; j < 3; ++j) {
      dir[j] = (hi - lo) * a[j];
      o[j] = m[j] - (am - lo) * a[j];
    }
  } else {
    for (int j = 0; j < 3; ++j) {
      // With no spread the origin is the first point and each position comes out as 0. The
      // direction is set to ones because the caller divides by its squared length.
      o[j] = p[j];
      dir[j] = 1;
    }
  }
}

// Scale and offset of one quantised component over K controls (stride values apart).
void ComponentRange(const float* controls, int K, int stride, int j, uint32_t largest, float& scale, float& offset) {
  if (K <= 0) {  // no controls to read: the neutral scale and offset
    scale = 1;
    offset = 0;
    return;
  }
  float lo = controls[j], hi = controls[j];
  for (int i = 1; i < K; ++i) {
    lo = std::min(lo, controls[i * stride + j]);
    hi = std::max(hi, controls[i * stride + j]);
  }
  scale = (hi - lo) / float(largest);
  // A component that does not change would give a scale of 0, by which the encoder divides. With 1
  // instead, its codes are 0 and decode to the offset, which is the constant value.
  if (scale == 0) scale = 1;
  offset = lo;
}

// Writes into a record whose array counts and pointers are already in place, as CloseBuild or an
// existing curve provides them. The header bytes are not touched. Controls are read as n floats
// per knot in the float and component-wise formats, while the D3I1 and D4n branches step by 3 and
// 4.
void EncodeAllKnots(int format, uint8_t* d, int K, int n, const float* knots, const float* controls) {
  const FormatInfo& f = kFormats[format];
  const uint32_t L = f.CodeBytes == 2 ? 65535 : 255;
  uint8_t* kc = f.Arrays ? Items(d, f.Arrays) : nullptr;
  // Knot times are read only by the formats that store them (keyframes may come without any).
  auto lastKnotOf = [&]() { return K > 0 ? knots[K - 1] : 0.0f; };
  switch (f.K) {
    case Keyframes:
      Store16(d + 2, static_cast<uint16_t>(n));
      std::memcpy(kc, controls, sizeof(float) * K * n);
      return;
    case Knots32:
      std::memcpy(kc, knots, sizeof(float) * K);
      std::memcpy(Items(d, 16), controls, sizeof(float) * K * n);
      return;
    case Identity:
      Store16(d + 2, static_cast<uint16_t>(n));
      return;
    case ConstantA:
      std::memcpy(kc, controls, sizeof(float) * Count(d, 4));
      return;
    case Constant3:
    case Constant4:
      std::memcpy(d + 4, controls, sizeof(float) * (f.K == Constant3 ? 3 : 4));
      return;
    case D3I1f:
    case D3I1q: {
      float o[3], dir[3];
      FitLine(controls, K, o, dir);
      float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      float len2 = len * len;
      for (int j = 0; j < 3; ++j) {
        // The quantised form folds the division by the largest code into the stored direction, so
        // decoding is one multiplication and one addition per component.
        SetF(d + 4 + 4 * j, f.K == D3I1q ? dir[j] / float(L) : dir[j]);
        SetF(d + 16 + 4 * j, o[j]);
      }
      float scale = 0;
      if (f.K == D3I1q) {
        Store16(d + 2, TruncatedScaleBits(float(L), lastKnotOf()));
        scale = TruncatedScale(d);
        EncodeKnotCodes(d, f, K, knots, scale);
      } else {
        std::memcpy(kc, knots, sizeof(float) * K);
      }
      for (int i = 0; i < K; ++i) {
        const float* p = controls + 3 * i;
        // Projects the point on the fitted line. Dividing by the squared length, with the
        // direction spanning the points, gives a position of about 0 to 1. Any distance from the
        // line is lost, so the formats suit only points that lie along one.
        float u = ((p[0] - o[0]) * dir[0] + (p[1] - o[1]) * dir[1] + (p[2] - o[2]) * dir[2]) / len2;
        if (f.K == D3I1f)
          SetF(kc + 4 * (K + i), u);
        else
          SetCode(kc, f.CodeBytes, K + i, Quantise(u * float(L), L));
      }
      return;
    }
    case D4n: {
      const float s = float(L) / lastKnotOf();
      SetF(d + 4, s);
      const uint32_t Lq = f.CodeBytes == 2 ? 32767 : 127;
      std::vector<float> q(4 * size_t(K));
      std::vector<int> omitted(K);
      float lo[4] = {2, 2, 2, 2}, hi[4] = {-2, -2, -2, -2};
      bool stored[4] = {};
      for (int i = 0; i < K; ++i) {
        float* v = &q[4 * i];
        const float* c = controls + 4 * i;
        float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
        if (len == 0) {
          v[0] = v[1] = v[2] = 0;
          // A zero vector cannot be normalised, so it is replaced by the unit vector (0, 0, 0, 1).
          v[3] = 1;
        } else {
          for (int j = 0; j < 4; ++j) v[j] = c[j] / len;
        }
        int m = 0;
        // Leaves out the component of largest magnitude, so the stored ones stay within 0.7071,
        // which range row 0 covers. On a tie the lowest index wins.
        for (int j = 1; j < 4; ++j)
          if (std::fabs(v[j]) > std::fabs(v[m])) m = j;
        omitted[i] = m;
        for (int j = 0; j < 4; ++j)
          if (j != m) {
            // Ranges are gathered only from knots where the component is stored. One that is left
            // out at every knot keeps stored false, and its table entry stays 0.
            stored[j] = true;
            lo[j] = std::min(lo[j], v[j]);
            hi[j] = std::max(hi[j], v[j]);
          }
      }
      uint32_t entries = 0;
      float scale[4] = {1, 1, 1, 1}, offset[4] = {0, 0, 0, 0};
      for (int c = 0; c < 4; ++c) {
        if (!stored[c]) continue;
        int e = 0;
        // Tries the narrow ranges before the wide ones, as a narrower range gives finer steps.
        // Values from 0.2 to 0.5 fail rows 7, 6 and 5 and fit row 4. If rounding makes even row 0
        // miss, e is still 0. The mirrored rows are not used here; they come from
        // RemapCurveChannels.
        for (int k = 7; k >= 0; --k)
          if (kTableOffset[k] <= lo[c] && kTableOffset[k] + kTableScale[k] >= hi[c]) {
            e = k;
            break;
          }
        entries |= uint32_t(e) << (4 * c);
        scale[c] = kTableScale[e] / float(Lq);
        offset[c] = kTableOffset[e];
      }
      Store16(d + 2, static_cast<uint16_t>(entries));
      for (int i = 0; i < K; ++i) SetCode(kc, f.CodeBytes, i, Quantise(knots[i] * s, L));
      uint32_t top = f.CodeBytes == 2 ? 0x8000u : 0x80u;
      for (int i = 0; i < K; ++i) {
        const float* v = &q[4 * i];
        int m = omitted[i];
        uint32_t w[3];
        for (int k = 1; k <= 3; ++k) {
          int c = (m + k) % 4;
          w[k - 1] = Quantise((v[c] - offset[c]) / scale[c], Lq);
        }
        // Packs the sign and index of the omitted component into the top bits, which Quantise
        // leaves free because Lq is one bit shorter than the code. The layout must match the
        // unpacking in DecodeKnotRange and RemapCurveChannels.
        if (v[m] < 0) w[0] |= top;
        if (m & 2) w[1] |= top;
        if (m & 1) w[2] |= top;
        for (int k = 0; k < 3; ++k) SetCode(kc, f.CodeBytes, K + 3 * i + k, w[k]);
      }
      return;
    }
    case DaK:
    case D3Kq:
    case D9I1q:
    case D9I3q: {
      // The scale is stored first and read back in its truncated form for the knot codes. Codes
      // made with the exact quotient would decode to slightly wrong times.
      Store16(d + 2, TruncatedScaleBits(float(L), lastKnotOf()));
      EncodeKnotCodes(d, f, K, knots, TruncatedScale(d));
      int components = f.K == DaK ? n : f.K == D9I1q ? 1 : 3;
      for (int j = 0; j < components; ++j) {
        // Picks the source value for each stored component. The D9 formats read diagonal elements
        // 0, 4 and 8 of each control, and D9I1 reads element 0 alone and lets it stand for the
        // whole diagonal.
        int element = f.K == DaK || f.K == D3Kq ? j : 4 * j;
        float scale, offset;
        ComponentRange(controls, K, n, element, L, scale, offset);
        if (f.K == DaK) {
          SetF(Items(d, 4) + 4 * j, scale);
          SetF(Items(d, 4) + 4 * (n + j), offset);
        } else if (f.K == D9I1q) {
          SetF(d + 4, scale);
          SetF(d + 8, offset);
        } else {
          SetF(d + 4 + 4 * j, scale);
          SetF(d + 16 + 4 * j, offset);
        }
        for (int i = 0; i < K; ++i)
          SetCode(kc, f.CodeBytes, K + i * components + j, Quantise((controls[i * n + element] - offset) / scale, L));
      }
      return;
    }
  }
}

}  // namespace

// An unknown type is logged but the builder stays usable, with Format at -1. The close operation
// then fails and still frees the builder if it was allocated.
void OpenCurveBuildInPlace(CurveBuilder* b, const MemberDescription* type, int degree, int dimension, int knotCount) {
  if (!b) return;
  b->Allocated = false;
  b->Type = type;
  b->Format = FindCurveFormat(type);
  if (b->Format < 0)
    GR2_LOG(LogError, LogCurve, "Invalid format specified for a granny_curve2 - creating this curve will fail");
  b->Degree = degree;
  b->Dimension = dimension;
  b->KnotCount = knotCount;
  b->Knots = nullptr;
  b->Controls = nullptr;
  b->Source = nullptr;
}

CurveBuilder* OpenCurveBuild(const MemberDescription* type, int degree, int dimension, int knotCount) {
  void* memory = Allocate(sizeof(CurveBuilder), alignof(CurveBuilder));
  if (!memory) return nullptr;
  CurveBuilder* b = new (memory) CurveBuilder;
  OpenCurveBuildInPlace(b, type, degree, dimension, knotCount);
  // Must come after OpenCurveBuildInPlace, which clears the flag. FreeCurveBuilder deallocates
  // only when it is set, so a builder in the caller's own memory is left alone.
  b->Allocated = true;
  return b;
}

// The source is referenced, not copied, and must stay valid until the build is closed. Its type
// pointer is passed on as it is, since CloseBuild compares the two by address.
void OpenCurveBuildCopyInPlace(CurveBuilder* b, const Curve* curve) {
  if (!b || !curve) return;
  OpenCurveBuildInPlace(b, curve->CurveData.Type, CurveDegree(curve), CurveDimension(curve), CurveKnotCount(curve));
  b->Source = curve;
}

CurveBuilder* OpenCurveBuildCopy(const Curve* curve) {
  if (!curve) return nullptr;
  CurveBuilder* b = OpenCurveBuild(curve->CurveData.Type, CurveDegree(curve), CurveDimension(curve), CurveKnotCount(curve));
  if (b) b->Source = curve;
  return b;
}

// Keeps the caller's pointer, so the array must live until the build is closed. Supplying knots or
// controls drops the source, after which the curve is encoded from arrays instead of copied.
void SetBuildKnots(CurveBuilder* b, const float* knots) {
  if (!b) return;
  b->Knots = knots;
  b->Source = nullptr;
}

void SetBuildControls(CurveBuilder* b, const float* controls) {
  if (!b) return;
  b->Controls = controls;
  b->Source = nullptr;
}

uint32_t BuiltCurveSize(const CurveBuilder* b) {
  if (!b) return 0;
  if (b->Format < 0) {
    GR2_LOG(LogError, LogCurve, "Invalid format specified for a granny_curve2 - returning size of 0");
    return 0;
  }
  // Counts at least one knot, as CloseBuild does when it clears the data, so even a build of no
  // knots gets a block large enough for that.
  return sizeof(Curve) + DataSize(b->Format, std::max(b->KnotCount, 1), b->Dimension);
}

uint32_t BuiltCurveDataSize(const CurveBuilder* b) {
  uint32_t size = BuiltCurveSize(b);
  return size ? size - static_cast<uint32_t>(sizeof(Curve)) : 0;
}

// Works out the size through a temporary builder, so it matches what a rebuilt copy would take.
// The result is 0 for a null curve, an unknown format or a builder that could not be allocated.
uint32_t MeasureCurve(const Curve* curve) {
  CurveBuilder* b = OpenCurveBuildCopy(curve);
  uint32_t size = BuiltCurveSize(b);
  FreeCurveBuilder(b);
  return size;
}

void FreeCurveBuilder(CurveBuilder* b) {
  if (b && b->Allocated) Deallocate(b);
}

void FreeCurve(Curve* curve) { Deallocate(curve); }

namespace {
// Copies every stored value of a source's data into placed data of the same format: the fixed
// members but the padding (which stays 0), and the arrays' contents by the destination's counts.
void CopyCurveData(int format, uint8_t* d, const uint8_t* s) {
  const FormatInfo& f = kFormats[format];
  ArrayPlan plans[2];
  const int arrays = PlanDataLayout(format, 0, 0, plans);  // where the arrays lie and their element size
  uint8_t saved[2][12];
  // The record is copied as a whole, which would replace the destination's counts and pointers
  // with those of the source. They are set aside here and put back below, so the new curve points
  // to its own arrays.
  for (int i = 0; i < arrays; ++i) std::memcpy(saved[i], d + plans[i].At, 12);
  std::memcpy(d + 2, s + 2, f.Record - 2);
  switch (f.K) {
    case Knots32: case ConstantA: case Constant3: case Constant4: case D3I1f: Store16(d + 2, 0); break;
    default: break;
  }
  for (int i = 0; i < arrays; ++i) {
    const uint32_t at = plans[i].At;
    std::memcpy(d + at, saved[i], 12);
    uint64_t bytes = uint64_t(Nonnegative(Count(d, at))) * plans[i].ElementBytes;
    uint64_t have = uint64_t(Nonnegative(Count(s, at))) * plans[i].ElementBytes;
    // Copies no more than both sides hold, so neither a shorter source nor a shorter destination
    // is overrun.
    if (bytes && have) std::memcpy(Items(d, at), Items(s, at), std::min(bytes, have));
  }
}

// The work of every closing operation: checks the build, places the curve data (after the record
// when none is given) in memory and fills it; frees an allocated builder in every outcome.
Curve* CloseBuild(CurveBuilder* b, Curve* given, void* memory) {
  // Clears the caller's curve first, so after a failed build it holds no pointers to old or
  // half-built data.
  if (given) given->CurveData = {nullptr, nullptr};
  if (!b) {
    GR2_LOG(LogError, LogCurve, "Invalid curve_builder address - returning NULL");
    return nullptr;
  }
  Curve* result = nullptr;
  int K = b->KnotCount, n = b->Dimension;
  if (b->Format < 0) {
    GR2_LOG(LogError, LogCurve, "Invalid format specified for a granny_curve2 - returning NULL");
  } else if (!memory) {
    GR2_LOG(LogError, LogCurve, "Out of memory or invalid address for curve - returning NULL");
  } else if (!b->Source && !b->Controls && K != 0) {
    GR2_LOG(LogError, LogCurve, "Need either a source curve to copy, or both knot and control arrays - returning NULL");
  } else if (!b->Source && b->Controls && !b->Knots && K != 1 && !(b->Degree == 0 && b->Format == DaKeyframes32f)) {
    GR2_LOG(LogError, LogCurve, "Unknown curve type - returning NULL");
  } else if (b->Source && b->Source->CurveData.Type != b->Type) {
    GR2_LOG(LogError, LogCurve, "Unknown curve type - returning NULL");
  } else {
    uint8_t* block = static_cast<uint8_t*>(memory);
    result = given ? given : reinterpret_cast<Curve*>(block);
    // With a given curve the memory holds the data alone. Otherwise the curve comes first and its
    // data follows, so one deallocation frees both.
    uint8_t* d = given ? block : block + sizeof(Curve);
    std::memset(d, 0, DataSize(b->Format, std::max(K, 1), n));
    ArrayPlan plans[2];
    int arrays = PlanDataLayout(b->Format, K, n, plans);
    uint8_t* next = d + Align4(kFormats[b->Format].Record);
    // Sets the array counts and pointers before any values are written, because both the copy and
    // the encoder find their targets through them.
    for (int i = 0; i < arrays; ++i) {
      Store32(d + plans[i].At, static_cast<uint32_t>(plans[i].Count));
      StorePtr(d + plans[i].At + 4, next);
      next += Align4(uint64_t(std::max(plans[i].Count, 0)) * plans[i].ElementBytes);
    }
    result->CurveData.Type = b->Type;
    result->CurveData.Object = d;
    d[0] = static_cast<uint8_t>(b->Format);
    d[1] = static_cast<uint8_t>(b->Degree);
    if (b->Source) {
      CopyCurveData(b->Format, d, DataOf(b->Source));
    } else {
      const float zero = 0;
      // A build of no knots may come without controls: the formats that read a control anyway
      // (the constant vectors, the quantisers' first value) then read zeros.
      std::vector<float> noControls;
      if (!b->Controls) noControls.assign(size_t(std::max(n, 9)) + 4, 0.0f);
      EncodeAllKnots(b->Format, d, K, n, b->Knots ? b->Knots : &zero, b->Controls ? b->Controls : noControls.data());
    }
  }
  FreeCurveBuilder(b);
  return result;
}
}  // namespace

Curve* CloseCurveBuildInPlace(CurveBuilder* b, void* memory) { return CloseBuild(b, nullptr, memory); }

Curve* CloseCurveDataBuildInPlace(CurveBuilder* b, Curve* curve, void* memory) {
  if (curve) curve->CurveData = {nullptr, nullptr};
  // Builder errors go to CloseBuild to be logged there. A null curve has to be handled here, since
  // CloseBuild takes null to mean that the curve lies inside the block and would write it into
  // memory sized for the data alone.
  if (!b || b->Format < 0) return CloseBuild(b, curve, memory);
  if (!curve) {
    GR2_LOG(LogError, LogCurve, "Out of memory or invalid address for curve - returning NULL");
    FreeCurveBuilder(b);
    return nullptr;
  }
  return CloseBuild(b, curve, memory);
}

// The builder is used up whether or not the build succeeds, so the caller must not touch an
// allocated one afterwards. On failure the block is released here, as the caller gets no pointer
// to it.
Curve* CloseCurveBuild(CurveBuilder* b) {
  void* block = b && b->Format >= 0 ? Allocate(BuiltCurveSize(b), 4) : nullptr;
  Curve* result = CloseCurveBuildInPlace(b, block);
  if (!result) Deallocate(block);
  return result;
}

// Encodes new values over an existing curve in its own format. The arrays are not resized, so the
// knot count and dimension must equal the present ones; otherwise the curve stays unchanged.
void SetCurveKnots(Curve* curve, int knotCount, int dimension, const float* knots, const float* controls) {
  if (dimension != CurveDimension(curve)) {
    GR2_LOG(LogError, LogCurve, "Curve and argument dimensions do not match");
    return;
  }
  if (knotCount != CurveKnotCount(curve)) {
    GR2_LOG(LogError, LogCurve, "Curve and argument knot counts do not match");
    return;
  }
  int f = FormatOf(curve);
  // A curve of unknown format reports 0 for both counts, so a call with two zeros passes the
  // checks above and has to be stopped here.
  if (f >= 0) EncodeAllKnots(f, DataOf(curve), knotCount, dimension, knots, controls);
}

}  // namespace gr2
