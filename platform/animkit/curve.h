// Animation curves: the 19 packed curve data formats, their queries and decoding, and building
// curves from knots and controls (with quantisation). Native layouts, packed, 64-bit pointers.
#pragma once
#include <cstdint>

#include "platform/animkit/datatype.h"
#include "platform/animkit/fileinfo.h"

namespace gr2 {

enum CurveFormat : int {
  DaKeyframes32f = 0,
  DaK32fC32f,
  DaIdentity,
  DaConstant32f,
  D3Constant32f,
  D4Constant32f,
  DaK16uC16u,
  DaK8uC8u,
  D4nK16uC15u,
  D4nK8uC7u,
  D3K16uC16u,
  D3K8uC8u,
  D9I1K16uC16u,
  D9I3K16uC16u,
  D9I1K8uC8u,
  D9I3K8uC8u,
  D3I1K32fC32f,
  D3I1K16uC16u,
  D3I1K8uC8u,
  CurveFormatCount,
};

#pragma pack(push, 1)
struct CurveDataHeader {
  uint8_t Format;
  uint8_t Degree;
};

struct CurveDataDaK32fC32f {
  CurveDataHeader CurveDataHeader_DaK32fC32f;
  int16_t Padding;
  ArrayRef<float> Knots;
  ArrayRef<float> Controls;
};
#pragma pack(pop)
static_assert(sizeof(CurveDataDaK32fC32f) == 28);

// The format's type description and name.
const MemberDescription* CurveFormatType(int format);
const char* CurveFormatName(int format);
// Native size of the format's fixed record.
uint32_t CurveFormatRecordSize(int format);

int FindCurveFormat(const MemberDescription* type);
// Writes the format code (255 when none matches) into the curve data's first byte.
void AssignCurveFormat(Curve* curve);
inline void SetCurveFormatByType(Curve* curve) { AssignCurveFormat(curve); }
bool CurveFormatIsValid(const Curve* curve);

int CurveDegree(const Curve* curve);
inline const MemberDescription* CurveTypeOf(const Curve* curve) { return curve->CurveData.Type; }
inline bool IsDaK32fC32fCurve(const Curve* curve) {
  return curve->CurveData.Object && static_cast<const uint8_t*>(curve->CurveData.Object)[0] == DaK32fC32f;
}
inline CurveDataDaK32fC32f* DaK32fC32fDataOf(const Curve* curve) {
  return IsDaK32fC32fCurve(curve) ? static_cast<CurveDataDaK32fC32f*>(curve->CurveData.Object) : nullptr;
}
// Native bytes of a full-precision data record with its two arrays.
inline uint32_t DaK32fC32fDataSize(int knotCount, int dimension) {
  return static_cast<uint32_t>(sizeof(CurveDataDaK32fC32f) + 4ull * knotCount + 4ull * knotCount * dimension);
}
int CurveDimension(const Curve* curve);
int CurveKnotCount(const Curve* curve);
int CurveLocateKnot(const Curve* curve, float t);
// The same knot as CurveLocateKnot; the starting index is a hint that is not needed.
int CurveLocateKnotNear(const Curve* curve, float t, int start);
bool IsKeyframeCurve(const Curve* curve);
bool IsIdentityCurve(const Curve* curve);
bool IsFlatCurve(const Curve* curve);
bool IsStoredConstantCurve(const Curve* curve);

void DecodeKnots(const Curve* curve, int first, int count, float* knots, float* controls, const float* identity);
float DecodeKnot(const Curve* curve, int index, float* control, const float* identity);

// Makes the record a DaK32fC32f curve over a given 28-byte data record and the caller's arrays.
void MakeDaK32fC32fInPlace(Curve* curve, CurveDataDaK32fC32f* data, int knotCount, int degree, int dimension,
                           float* knots, float* controls);
inline void BuildDaK32fC32fCurve(Curve* curve, CurveDataDaK32fC32f* data, int knotCount, int degree, int dimension,
                                 float* knots, float* controls) {
  MakeDaK32fC32fInPlace(curve, data, knotCount, degree, dimension, knots, controls);
}

// Places a DaK32fC32f data record and its two zeroed arrays at memory (DaK32fC32fDataSize bytes)
// and makes the curve record use them.
void AllocDaK32fC32fInPlace(int knotCount, int degree, int dimension, Curve* curve, void* memory);

// Expansion into the full-precision format: a curve record followed by its data in one block.
uint32_t ExpandedCurveSize(const Curve* curve);
Curve* ExpandCurve(const Curve* curve, void* destination, const float* identity);
Curve* ExpandCurveNew(const Curve* curve, const float* identity);  // free with FreeCurve

// New channel i takes old channel channels[i], times scales[i], plus offsets[i] (in place).
void RemapCurve(Curve* curve, int dimension, const float* scales, const float* offsets, const int* channels);

// ---------------------------------------------------------------- building
// The curve record under its stored type's name.
using granny_curve2 = Curve;

struct CurveBuilder {
  bool Allocated = false;
  const MemberDescription* Type = nullptr;
  int Format = -1;
  int Degree = 0;
  int Dimension = 0;
  int KnotCount = 0;
  const float* Knots = nullptr;
  const float* Controls = nullptr;
  const Curve* Source = nullptr;
};

using curve_builder = CurveBuilder;

CurveBuilder* OpenCurveBuild(const MemberDescription* type, int degree, int dimension, int knotCount);
void OpenCurveBuildInPlace(CurveBuilder* builder, const MemberDescription* type, int degree, int dimension, int knotCount);
CurveBuilder* OpenCurveBuildCopy(const Curve* curve);
void OpenCurveBuildCopyInPlace(CurveBuilder* builder, const Curve* curve);
void SetBuildKnots(CurveBuilder* builder, const float* knots);
void SetBuildControls(CurveBuilder* builder, const float* controls);
// Bytes of the curve record followed by its data (0 without a valid format).
uint32_t BuiltCurveSize(const CurveBuilder* builder);
uint32_t BuiltCurveDataSize(const CurveBuilder* builder);
// Bytes a copy of the curve would take.
uint32_t MeasureCurve(const Curve* curve);
// A new curve in one block (free with FreeCurve), or null; frees an allocated builder.
Curve* CloseCurveBuild(CurveBuilder* builder);
// The curve record at the start of memory (BuiltCurveSize bytes), its data after it; or null.
Curve* CloseCurveBuildInPlace(CurveBuilder* builder, void* memory);
// The given curve record with its data placed in memory (BuiltCurveDataSize bytes); or null.
Curve* CloseCurveDataBuildInPlace(CurveBuilder* builder, Curve* curve, void* memory);
void FreeCurveBuilder(CurveBuilder* builder);
void FreeCurve(Curve* curve);
// Re-encodes every knot of an existing curve; nothing changes when the counts differ.
void SetCurveKnots(Curve* curve, int knotCount, int dimension, const float* knots, const float* controls);

// Locates the knot for time t in 16-bit or 8-bit quantised knot codes (exposed for tests).
int LocateQuantisedKnot(const uint8_t* codes, int knotCount, int codeBytes, float scale, float t);
int LocateFloatKnot(const float* knots, int knotCount, float t);

}  // namespace gr2
