// Random numbers, vectors, matrices, Euler angles and attitudes, standard atmosphere, parsing
// helpers and geometric tests of the game modules.
#include "app/core/mathutil.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/sys.h"

namespace {

// Written whole by mathSetFrustum and read by mathSphereInFrustum. While it is still all zeros
// every plane test gives 0, so a sphere of zero or positive radius counts as visible.
MathFrustum gFrustum{};

int32_t floatBits(float f)
{
    // Copying the bytes keeps the read within the aliasing rules, which a pointer cast from float
    // to int32_t would break.
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

// Element (row r, column c) of a column-major matrix.
inline float& at(float m[16], int r, int c)
{
    // The column index moves by four and the row by one, so the translation, column 3, sits in
    // elements 12 to 14.
    return m[c * 4 + r];
}
inline float at(const float m[16], int r, int c)
{
    return m[c * 4 + r];
}

// One copy of a fixed table rather than a loop: the Euler helpers start every matrix from it.
void identity(float m[16])
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, kIdentity, sizeof kIdentity);
}

// The parts of an Euler order code: inner, middle and outer axes, parity, repetition, frame.
struct EulerOrder {
    int i, j, k, n, s, f;
};

// Splits the code bit by bit. Code 21 is binary 10101: f = 1, s = 0, n = 1 and axis bits 2, so i =
// 2, j = next[3] = 1 and k = next[2] = 0, which is z, y, x. Code 0 gives i, j, k = 0, 1, 2 with no
// flag set.
EulerOrder decodeOrder(int order)
{
    // The fourth entries keep the lookups in range: axis bits of 3 fall back to axis 0, and i + n
    // or i + 1 - n reaches 3 when i is 2.
    static const int safe[4] = {0, 1, 2, 0};
    static const int next[4] = {1, 2, 0, 1};
    EulerOrder o{};
    o.f = order & 1;
    o.s = (order >> 1) & 1;
    o.n = (order >> 2) & 1;
    o.i = safe[(order >> 3) & 3];
    o.j = next[o.i + o.n];
    o.k = next[o.i + 1 - o.n];
    return o;
}

// Fills the 3x3 rotation part of m from the angles in the given order. Inlined where it is used,
// so that it fills a matrix of the caller's own.
[[gnu::always_inline]] inline void eulerRotation(float m[16], int order, const float angles[3])
{
    // Writes just the nine rotation elements, so the caller must already have the other seven in
    // place.
    EulerOrder o = decodeOrder(order);
    double a = angles[0], b = angles[1], c = angles[2];
    // Rotations about moving axes equal the same rotations about fixed axes taken in reverse
    // order, so the outer angles trade places and one set of formulas serves both frames.
    if (o.f)
        std::swap(a, c);
    // With odd parity the axes i, j, k run against the cyclic x, y, z order, which reverses the
    // sense of each rotation; negating the angles makes up for it.
    if (o.n) {
        a = -a;
        b = -b;
        c = -c;
    }
    double ci = std::cos(a), cj = std::cos(b), ch = std::cos(c);
    double si = std::sin(a), sj = std::sin(b), sh = std::sin(c);
    double cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;
    const int i = o.i, j = o.j, k = o.k;
    // With repetition the first and last rotations share axis i, so the middle angle alone sets
    // element (i, i).
    if (o.s) {
        at(m, i, i) = float(cj);
        at(m, i, j) = float(sj * si);
        at(m, i, k) = float(sj * ci);
        at(m, j, i) = float(sj * sh);
        at(m, j, j) = float(-cj * ss + cc);
        at(m, j, k) = float(-cj * cs - sc);
        at(m, k, i) = float(-sj * ch);
        at(m, k, j) = float(cj * sc + cs);
        at(m, k, k) = float(cj * cc - ss);
    } else {
        at(m, i, i) = float(cj * ch);
        at(m, i, j) = float(sj * sc - cs);
        at(m, i, k) = float(sj * cc + ss);
        at(m, j, i) = float(cj * sh);
        at(m, j, j) = float(sj * ss + cc);
        at(m, j, k) = float(sj * cs - sc);
        at(m, k, i) = float(-sj);
        at(m, k, j) = float(cj * si);
        at(m, k, k) = float(cj * ci);
    }
}

void attitudeAsAngles(float out[3], double x, double y, double z)
{
    out[0] = float(x);
    out[1] = float(y);
    out[2] = float(z);
}

// Composes two attitudes through order-21 matrices; the second is given as angles of `order2`.
void combineAttitudes(AttitudeVector* out, const AttitudeVector* first, const float second[3], int order2)
{
    // The first attitude goes in as (-a1, -a0, -a2), and mb * ma applies it before the second. The
    // product needs its own array because mathMatrixMultiply may not write over its inputs.
    float a[3], ma[16], mb[16], prod[16], r[3];
    attitudeAsAngles(a, -first->a1, -first->a0, -first->a2);
    mathEulerToMatrix(ma, MATH_EULER_ZYX_ROTATING, a);
    mathEulerToMatrix(mb, order2, second);
    mathMatrixMultiply(prod, mb, ma);
    mathMatrixToEuler(r, prod, MATH_EULER_ZYX_ROTATING);
    // Undoes the slot and sign mapping used on the way in. With a zero second rotation, (0.1, 0.2,
    // 0.3) enters as (-0.2, -0.1, -0.3) and comes back as (0.1, 0.2, 0.3), within float rounding.
    // The first attitude has been read by now, so out may be the same object.
    out->a0 = -double(r[1]);
    out->a1 = -double(r[0]);
    out->a2 = -double(r[2]);
}

// Left-multiplies m by a rotation in the plane of axes p and q (cosine c, sine s), so that
// axis p takes c * p + s * q and axis q takes c * q - s * p.
void rotatePlane(float m[16], float v[3], int p, int q, float c, float s)
{
    for (int col = 0; col < 4; ++col) {
        // Both old values are kept because each new row depends on the two of them.
        float a = at(m, p, col), b = at(m, q, col);
        at(m, p, col) = c * a + s * b;
        at(m, q, col) = c * b - s * a;
    }
    // The direction turns along with the matrix, so the caller's next step measures its angle from
    // the direction as already turned.
    float a = v[p], b = v[q];
    v[p] = c * a + s * b;
    v[q] = c * b - s * a;
}

// Rotations that bring the direction onto the z axis: the first plane rotation moves the
// component along axis `a` into axis `b`, the second moves the component along axis `c` into z,
// and a half turn about x fixes a z still negative. A step whose length is 1e-4 or less is
// skipped. Lengths use the fast square root.
void matrixFromDirection(const float dir[3], float out[16], int a, int b, int c)
{
    float v[3] = {dir[0], dir[1], dir[2]};
    mathNormalize(v);
    identity(out);
    // Dividing by this length gives the cosine and sine directly, without trigonometric calls:
    // afterwards axis b holds the length and axis a holds 0. The quotients are passed by value, so
    // rotatePlane may change v meanwhile.
    float len = mathFastSqrt(v[a] * v[a] + v[b] * v[b]);
    if (len > 1e-4f)
        rotatePlane(out, v, b, a, v[b] / len, v[a] / len);
    len = mathFastSqrt(v[c] * v[c] + v[2] * v[2]);
    if (len > 1e-4f)
        rotatePlane(out, v, 2, c, v[2] / len, v[c] / len);
    if (v[2] < 0.0f) {
        for (int col = 0; col < 4; ++col) {
            at(out, 1, col) = -at(out, 1, col);
            at(out, 2, col) = -at(out, 2, col);
        }
    }
}

// Density relative to sea level in 100 m steps, built on the first call. Its 202 entries cover 0
// to 20100 m: mathAirDensity reads entry i + 1 as well, and at its upper limit of 20000 m i is
// already 200.
const double* densityTable()
{
    static const struct Table {
        double v[202];
        Table()
        {
            for (int i = 0; i < 202; ++i) {
                double h = 100.0 * i;
                if (h < 11000.0)
                    v[i] = std::pow(1.0 - h / 44328.6, 5.255876);
                else if (h < 20000.0)
                    v[i] = 0.2233422 * std::exp((11000.0 - h) / 6341.36);
                else
                    v[i] = 0.05402977;
            }
        }
    } table;
    return table.v;
}

bool isSeparator(char c)
{
    // A NUL is no separator, so loops that skip separators stop at the end of the string. Tabs and
    // line feeds are not separators either.
    return c == '=' || c == ' ';
}

// Copies n bytes of src into dst of dstSize bytes, cut to fit, NUL-terminated.
void copyCut(char* dst, size_t dstSize, const char* src, size_t n)
{
    if (!dst || dstSize == 0)
        return;
    // Leaves room for the NUL: 5 bytes into a 4-byte buffer become 3 bytes and the terminator.
    // With n = 0 the result is an empty string, which splitKey uses to clear its outputs.
    if (n >= dstSize)
        n = dstSize - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Finds the key token of a "key = value" line; returns the position after it or null.
const char* keyToken(const char* line, const char** keyStart, size_t* keyLen)
{
    // For "  mass = 12" the key starts at the m with length 4, and the returned position is the
    // blank after it. A null line, or one of separators alone, returns null and leaves both
    // outputs unset.
    if (!line)
        return nullptr;
    const char* p = line;
    while (isSeparator(*p))
        ++p;
    if (!*p)
        return nullptr;
    const char* start = p;
    while (*p && !isSeparator(*p))
        ++p;
    *keyStart = start;
    *keyLen = size_t(p - start);
    return p;
}

} // namespace

// ---- random numbers -------------------------------------------------------------------------

float mathRandUnit()
{
    // The factor is 2^-31, so where RAND_MAX is 2147483647 the results span the whole range.
    float f = float(double(std::rand()) * (1.0 / 2147483648.0));
    // The largest values of rand() round up to 1.0 in single precision; keep the range open.
    return f < 1.0f ? f : 0.99999994f;
}

int mathRandShort()
{
    // The low 16 bits are reread as a signed number: 40000 becomes 40000 - 65536 = -25536.
    int r = std::rand() % 0x40000001;
    return int(int16_t(uint16_t(r & 0xFFFF)));
}

int8_t mathLcgNext(uint32_t* state)
{
    *state = *state * 1103515245u + 12345u;
    // The unsigned product wraps modulo 2^32, which is the generator's modulus. State 1 becomes
    // 1103527590; shifted by 16 that is 16838, whose low byte 198 reads as -58. The state belongs
    // to the caller, so this sequence is independent of rand().
    return int8_t(uint8_t((*state >> 16) & 0xFF));
}

void mathSeedRandom()
{
    static bool seeded = false;
    if (seeded)
        return;
    seeded = true;
    unsigned a = sysGetMilliseconds() & 0xFFFFu;
    // Adding the two low bytes of the clock gives 0 to 510 rounds: 0x1234 gives 18 + 52 = 70.
    unsigned rounds = (a >> 8) + (a & 255u);
    for (unsigned i = 0; i < rounds; ++i) {
        // Every round draws twice and reseeds from the sum, so the round count decides which seed
        // is left at the end. A negative v wraps when converted to unsigned, which is well
        // defined.
        int v = mathRandShort();
        std::srand(unsigned(std::rand()) + unsigned(v));
    }
}

// ---- vectors and matrices -------------------------------------------------------------------

float* mathNormalizeFast(float v[3])
{
    float s = mathInvSqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] *= s;
    v[1] *= s;
    v[2] *= s;
    return v;
}

float* mathNormalize(float v[3])
{
    // Summed in double so that small components survive squaring: 1e-30 squared would be 0 in
    // single precision and the vector would wrongly count as zero. A NaN length fails the test
    // below and leaves v as it is.
    double len2 = double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
    if (len2 > 0.0) {
        double s = 1.0 / std::sqrt(len2);
        v[0] = float(v[0] * s);
        v[1] = float(v[1] * s);
        v[2] = float(v[2] * s);
    }
    return v;
}

WorldPosition_m* mathNormalizeWorldPos(WorldPosition_m* v)
{
    double len2 = v->x * v->x + v->y * v->y + v->z * v->z;
    if (len2 > 0.0) {
        double s = float(1.0 / std::sqrt(len2));
        v->x *= s;
        v->y *= s;
        v->z *= s;
    }
    return v;
}

int mathTransformWorldPos(WorldPosition_m* out, const WorldPosition_m* in, const float m[16])
{
    // Read before anything is written, so out and in may be the same position.
    const double x = in->x, y = in->y, z = in->z;
    out->x = m[0] * x + m[4] * y + m[8] * z + m[12];
    out->y = m[1] * x + m[5] * y + m[9] * z + m[13];
    out->z = m[2] * x + m[6] * y + m[10] * z + m[14];
    return 0;
}

int mathRotateWorldPos(WorldPosition_m* out, const WorldPosition_m* in, const float m[16])
{
    const double x = in->x, y = in->y, z = in->z;
    out->x = m[0] * x + m[4] * y + m[8] * z;
    out->y = m[1] * x + m[5] * y + m[9] * z;
    out->z = m[2] * x + m[6] * y + m[10] * z;
    return 0;
}

int mathMatrixToWorldPos(WorldPosition_m* out, const float m[16])
{
    // A world scale of 0 (a broken configuration) would give infinities; count it as 1.
    const double scale = engConfig.worldScale > 0.0f ? engConfig.worldScale : 1.0f;
    // With a scale of 2 the translation (10, 4, -6) becomes (5, 2, 3).
    out->x = m[12] / scale;
    out->y = m[13] / scale;
    out->z = -m[14] / scale;
    return 0;
}

int mathFlipMatrixZ(float out[16], const float in[16])
{
    // memmove allows out and in to be the same matrix. The four negated elements are the row that
    // produces z, so flipping twice restores the input.
    std::memmove(out, in, 16 * sizeof(float));
    out[2] = -out[2];
    out[6] = -out[6];
    out[10] = -out[10];
    out[14] = -out[14];
    return 0;
}

int mathTransposeMatrix(float m[16])
{
    // Starting c at r + 1 visits each pair once; a full loop would swap every pair back again.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m[r * 4 + c], m[c * 4 + r]);
    return 0;
}

int mathMatrixMultiply(float out[16], const float a[16], const float b[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Each sum still reads a and b after earlier elements of out were stored, which is why
            // out may not overlap them.
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += at(a, r, k) * at(b, k, c);
            at(out, r, c) = sum;
        }
    return 0;
}

int mathMatrixFromDirection(const float dir[3], float out[16])
{
    // First y is turned into x, then x into z.
    matrixFromDirection(dir, out, 1, 0, 0);
    return 0;
}

int mathMatrixFromDirection2(const float dir[3], float out[16])
{
    // First y is turned into z, then x into z. For the direction (0, 1, 0) both variants bring y
    // onto z, but this one leaves the x axis where it was while the other sends it to -y.
    matrixFromDirection(dir, out, 1, 2, 0);
    return 0;
}

int mathLerp(WorldPosition_m* out, const WorldPosition_m* a, const WorldPosition_m* b, double t)
{
    // t is not clamped, so values outside 0..1 extrapolate. Each component is read before it is
    // written, so out may be a or b.
    out->x = a->x + (b->x - a->x) * t;
    out->y = a->y + (b->y - a->y) * t;
    out->z = a->z + (b->z - a->z) * t;
    return 0;
}

int mathNearestPowerOfTwo(int n)
{
    if (n <= 1)
        return 1;
    int b = 1;
    // The bound stops the shift at 2^30, the largest power of two an int holds, so a larger n
    // yields 2^30.
    while (b < n && b < (1 << 30))
        b <<= 1;
    // The switch lies at three quarters of b: for 5, b is 8 and 20 < 24 gives 4; for 6, 24 < 24
    // fails and gives 8. The products are 64-bit because 4 * n overflows an int from 2^29 on.
    return (int64_t(4) * n < int64_t(3) * b) ? b / 2 : b;
}

// Floats from 2^23 up to 2^24 are spaced exactly 1 apart, so the addition itself rounds x and
// leaves the integer in the mantissa bits. In the default rounding mode 3.7 gives 4 and 2.5 gives
// 2, as ties go to even.
int mathFloatToFraction(int* out, float x)
{
    *out = floatBits(x + 8388608.0f) & 0x7FFFFF;
    return 0;
}

double mathExp(double x)
{
    return std::exp(x);
}

// ---- Euler angles and attitudes -------------------------------------------------------------

int mathEulerToMatrix(float out[16], int order, const float angles[3])
{
    // Filled in a local matrix and copied out whole: several times a vehicle a frame.
    float m[16];
    // eulerRotation leaves the translation and the last row alone, so they must come from the
    // identity.
    identity(m);
    eulerRotation(m, order, angles);
    std::memcpy(out, m, sizeof m);
    return 0;
}

int mathEulerToPiMatrix(float out[16], int order, const float angles[3])
{
    // Works in the caller's matrix directly, so its translation and last row survive.
    eulerRotation(out, order, angles);
    return 0;
}

int mathMatrixToEuler(float out[3], const float m[16], int order)
{
    // Reverses eulerRotation: the angles come out of ratios of the elements it wrote, then parity
    // and frame are undone at the end.
    EulerOrder o = decodeOrder(order);
    const int i = o.i, j = o.j, k = o.k;
    const double gimbal = 1.0 / 524288.0;  // 2^-19
    double x, y, z;
    if (o.s) {
        double sy = std::sqrt(double(at(m, i, j)) * at(m, i, j) + double(at(m, i, k)) * at(m, i, k));
        // Near zero the first and last rotations turn about the same line and only their
        // combination can be recovered, so x takes all of it and z is set to 0.
        if (sy > gimbal) {
            x = std::atan2(at(m, i, j), at(m, i, k));
            y = std::atan2(sy, at(m, i, i));
            z = std::atan2(at(m, j, i), -at(m, k, i));
        } else {
            x = std::atan2(-at(m, j, k), at(m, j, j));
            y = std::atan2(sy, at(m, i, i));
            z = 0.0;
        }
    } else {
        double cy = std::sqrt(double(at(m, i, i)) * at(m, i, i) + double(at(m, j, i)) * at(m, j, i));
        // The same loss of one angle happens here when the middle angle is near plus or minus 90
        // degrees. As cy is never negative, the middle angle stays within that range.
        if (cy > gimbal) {
            x = std::atan2(at(m, k, j), at(m, k, k));
            y = std::atan2(-at(m, k, i), cy);
            z = std::atan2(at(m, j, i), at(m, i, i));
        } else {
            x = std::atan2(-at(m, j, k), at(m, j, j));
            y = std::atan2(-at(m, k, i), cy);
            z = 0.0;
        }
    }
    if (o.n) {
        x = -x;
        y = -y;
        z = -z;
    }
    // For a rotating order the angle zeroed in the degenerate case therefore ends up in out[0],
    // not out[2].
    if (o.f)
        std::swap(x, z);
    out[0] = float(x);
    out[1] = float(y);
    out[2] = float(z);
    return 0;
}

int mathMatrixToEulerByValue(float out[3], MathMatrix4 m, int order)
{
    return mathMatrixToEuler(out, m.m, order);
}

int mathRotateByAttitude(WorldPosition_m* out, const WorldPosition_m* in, const AttitudeVector* att)
{
    // Three plane rotations in turn, with the input copied first so that out may be in. With a1 =
    // pi/2 and the others 0, (1, 0, 0) gives m = 0 and b = 1, hence (0, 1, 0).
    const double x = in->x, y = in->y, z = in->z;
    const double c0 = std::cos(att->a0), s0 = std::sin(att->a0);
    const double c1 = std::cos(att->a1), s1 = std::sin(att->a1);
    const double c2 = std::cos(att->a2), s2 = std::sin(att->a2);
    const double m = c1 * x - s1 * y;
    const double b = s1 * x + c1 * y;
    const double o = c0 * z - s0 * m;
    out->x = s0 * z + c0 * m;
    out->y = c2 * b - s2 * o;
    out->z = c2 * o + s2 * b;
    return 0;
}

int mathUnrotateByAttitude(WorldPosition_m* out, const WorldPosition_m* in, const AttitudeVector* att)
{
    // Undoes mathRotateByAttitude, so the inverse rotations must run in the opposite order: a2,
    // a0, then a1.
    const double x = in->x, y = in->y, z = in->z;
    const double c0 = std::cos(att->a0), s0 = std::sin(att->a0);
    const double c1 = std::cos(att->a1), s1 = std::sin(att->a1);
    const double c2 = std::cos(att->a2), s2 = std::sin(att->a2);
    // About x by -a2.
    const double b = c2 * y + s2 * z;
    const double o = c2 * z - s2 * y;
    // About y by -a0.
    const double m = c0 * x - s0 * o;
    const double zz = s0 * x + c0 * o;
    // About z by -a1.
    out->x = c1 * m + s1 * b;
    out->y = c1 * b - s1 * m;
    out->z = zz;
    return 0;
}

int mathCombineAttitudes(AttitudeVector* out, const AttitudeVector* first, const AttitudeVector* second)
{
    float b[3];
    // Uses the same slots and signs as combineAttitudes gives the first attitude, so both are read
    // by one convention.
    attitudeAsAngles(b, -second->a1, -second->a0, -second->a2);
    combineAttitudes(out, first, b, MATH_EULER_ZYX_ROTATING);
    return 0;
}

int mathCombineAttitudes2(AttitudeVector* out, const AttitudeVector* first, const AttitudeVector* second)
{
    float b[3];
    // Here the second attitude keeps its signs, the mapping mathAttitudeToMatrix uses too.
    attitudeAsAngles(b, second->a1, second->a0, second->a2);
    combineAttitudes(out, first, b, MATH_EULER_XYZ_STATIC);
    return 0;
}

int mathAttitudeFromDirection(AttitudeVector* out, const WorldPosition_m* dir)
{
    // Turning about x by this angle brings y to 0 and z to the length of the y-z part. That z is
    // not negative, so a1 stays within plus or minus 90 degrees. The direction need not have unit
    // length, since only ratios count.
    AttitudeVector turn{0.0, 0.0, std::atan2(dir->y, dir->z)};
    WorldPosition_m r;
    mathRotateByAttitude(&r, dir, &turn);
    out->a0 = 0.0;
    out->a2 = turn.a2;
    out->a1 = std::atan2(r.x, r.z);
    return 0;
}

int mathAttitudeFromDirection2(AttitudeVector* out, const WorldPosition_m* dir)
{
    // Solves about z first: the turn brings x to 0 and y to the length of the x-y part, so a2
    // falls between 0 and pi.
    AttitudeVector turn{0.0, std::atan2(dir->x, dir->y), 0.0};
    WorldPosition_m r;
    mathRotateByAttitude(&r, dir, &turn);
    out->a0 = 0.0;
    out->a1 = turn.a1;
    out->a2 = std::atan2(r.y, r.z);
    return 0;
}

int mathEulerXyzToZyx(float out[3], const float in[3])
{
    float m[16];
    mathEulerToMatrix(m, MATH_EULER_XYZ_STATIC, in);
    mathMatrixToEuler(out, m, MATH_EULER_ZYX_ROTATING);
    return 0;
}

int mathMatrixToAttitude(AttitudeVector* out, const float m[16])
{
    float e[3];
    mathMatrixToEuler(e, m, MATH_EULER_XYZ_STATIC);
    // Not the inverse of mathAttitudeToMatrix, as a0 and a1 change sign here: (0.1, 0.2, 0.3) sent
    // through both comes back as (-0.1, -0.2, 0.3).
    out->a0 = -double(e[1]);
    out->a1 = -double(e[0]);
    out->a2 = double(e[2]);
    return 0;
}

int mathAttitudeToMatrix(float out[16], const AttitudeVector* att)
{
    float e[3];
    attitudeAsAngles(e, att->a1, att->a0, att->a2);
    return mathEulerToMatrix(out, MATH_EULER_XYZ_STATIC, e);
}

int mathExtrapolatePose(WorldPosition_m* outPos, AttitudeVector* outAtt, const WorldPosition_m* pos,
                        const AttitudeVector* att, const WorldPosition_m* velocity,
                        const AttitudeVector* angularVelocity, int time, int now)
{
    // From time 1000 to now 1500 dt is 0.5 s, so a speed of 20 moves the pose by 10. Converting
    // before subtracting avoids integer overflow, and a time later than now moves the pose
    // backwards.
    const double dt = time == 0 ? 0.0 : (double(now) - double(time)) / 1000.0;
    // Copies let outPos and outAtt be the same objects as pos and att.
    const WorldPosition_m p = *pos;
    const AttitudeVector a = *att;
    outPos->x = p.x + velocity->x * dt;
    outPos->y = p.y + velocity->y * dt;
    outPos->z = p.z + velocity->z * dt;
    // Even with dt = 0 the attitude passes through single-precision matrices, so it can return
    // slightly rounded or as equivalent angles.
    AttitudeVector turn{angularVelocity->a0 * dt, angularVelocity->a1 * dt, angularVelocity->a2 * dt};
    return mathCombineAttitudes2(outAtt, &a, &turn);
}

// ---- standard atmosphere --------------------------------------------------------------------

int mathStdTemperature(double* out, double h)
{
    *out = h < 11000.0 ? 288.15 * (1.0 - h / 44330.0) : 216.64874715;
    return 0;
}

int mathSpeedOfSound(double* out, double h)
{
    // Follows the temperature alone: about 340.3 m/s at sea level and a constant 295.1 m/s or so
    // from 11000 m up.
    double t;
    mathStdTemperature(&t, h);
    *out = std::sqrt(401.884 * t);
    return 0;
}

int mathStdPressure(double* out, double h)
{
    double ratio;
    if (h < 11000.0)
        ratio = std::pow(1.0 - h / 44328.6, 4.255876);
    else if (h < 20000.0)
        ratio = 0.29705553 * std::exp((11000.0 - h) / 6341.36);
    else
        ratio = 0.0718645;
    *out = 101327.0 * ratio;
    return 0;
}

int mathAirDensity(double* out, double h)
{
    const double* table = densityTable();
    if (!(h > 0.0))
        h = 0.0;  // also a NaN height
    if (h > 20000.0)
        h = 20000.0;
    // Interpolates linearly between neighbouring entries: 250 m gives i = 2 and frac = 0.5,
    // halfway between entries 2 and 3.
    int i = int(h / 100.0);
    double frac = h / 100.0 - i;
    *out = 1.225 * (table[i] + (table[i + 1] - table[i]) * frac);
    return 0;
}

// ---- parsing helpers ------------------------------------------------------------------------

int strKeywordIndex(int* out, const char* text, const char* table, int width, int count)
{
    *out = 0;
    // Index 0 stands both for a match with the first entry and for no match, so a table should
    // hold its default there.
    if (!text || !table || width <= 0)
        return 0;
    while (*text == ' ' || *text == '\t' || *text == '=')
        ++text;
    if (!*text)
        return 0;
    // Each entry is compared character by character, case folded as strncasecmp folds, and left at
    // its first difference: most entries cost one comparison, and nothing is measured first. An
    // entry ends at its NUL or at `width` characters; it matches when the text ends there too.
    const int first = tolower((unsigned char)text[0]);
    for (int i = 0; i < count; ++i) {
        const char* entry = table + size_t(i) * size_t(width);
        if (tolower((unsigned char)entry[0]) != first)
            continue;
        int j = 1;
        while (j < width && entry[j] != '\0' && tolower((unsigned char)entry[j]) == tolower((unsigned char)text[j]))
            ++j;
        // Both must end together, so a prefix does not match, nor does a word with a trailing
        // blank.
        if ((j == width || entry[j] == '\0') && text[j] == '\0') {
            *out = i;
            return 0;
        }
    }
    return 0;
}

float mathParseSpeed(char* text)
{
    // Runs parallel to the factors below. Entry 0 is what strKeywordIndex reports for a missing or
    // unknown unit, so its factor must stay 1.
    static const char units[5][32] = {"none", "mph", "kph", "m", "ft"};
    static const float factors[5] = {1.0f, 0.44694445f, 0.2777778f, 1.0f, 0.3048f};
    if (!text)
        return 0.0f;
    char* lastDigit = nullptr;
    for (char* p = text; *p; ++p)
        if (*p >= '0' && *p <= '9')
            lastDigit = p;
    if (!lastDigit)
        return 0.0f;
    int unit = 0;
    // The unit has to be read before the cut below, which overwrites its first character. "100mph"
    // finds index 1, is cut to "100" and gives about 44.69. The caller's text must be writable.
    strKeywordIndex(&unit, lastDigit + 1, &units[0][0], 32, 5);
    lastDigit[1] = '\0';
    return float(std::atof(text)) * factors[unit];
}

namespace {

// Clears both outputs, copies the key token and returns the text after the separators that
// follow it; null when the line holds no key.
const char* splitKey(char* key, size_t keySize, char* value, size_t valueSize, const char* line)
{
    // Cleared before parsing, so a line without a key leaves empty strings and not the values of
    // an earlier call.
    copyCut(key, keySize, "", 0);
    copyCut(value, valueSize, "", 0);
    const char* keyStart;
    size_t keyLen;
    const char* p = keyToken(line, &keyStart, &keyLen);
    if (!p)
        return nullptr;
    copyCut(key, keySize, keyStart, keyLen);
    while (isSeparator(*p))
        ++p;
    return p;
}

} // namespace

int strSplitKeyValue(char* key, size_t keySize, char* value, size_t valueSize, const char* line)
{
    const char* v = splitKey(key, keySize, value, valueSize, line);
    if (!v)
        return 0;
    const char* p = v;
    while (*p && !isSeparator(*p))
        ++p;
    size_t n = size_t(p - v);
    // A line feed is no separator, so the token can carry one. "mass = 120 kg" gives the value
    // 120; a key with nothing after it still returns 1, with an empty value.
    if (const void* lf = std::memchr(v, '\n', n))
        n = size_t(static_cast<const char*>(lf) - v);
    copyCut(value, valueSize, v, n);
    return 1;
}

int strSplitKeyValueLine(char* key, size_t keySize, char* value, size_t valueSize, const char* line)
{
    const char* p = splitKey(key, keySize, value, valueSize, line);
    if (!p)
        return 0;
    // Blanks inside and at the end stay: "mass = 120 kg" gives "120 kg" here.
    const char* lf = std::strchr(p, '\n');
    copyCut(value, valueSize, p, lf ? size_t(lf - p) : std::strlen(p));
    return 1;
}

// ---- geometric tests ------------------------------------------------------------------------

int mathSegmentHitsSphere(int* out, const WorldPosition_m* centre, const WorldPosition_m* start,
                          const WorldPosition_m* end, double radius)
{
    const double dx = end->x - start->x, dy = end->y - start->y, dz = end->z - start->z;
    const double fx = start->x - centre->x, fy = start->y - centre->y, fz = start->z - centre->z;
    const double gx = end->x - centre->x, gy = end->y - centre->y, gz = end->z - centre->z;
    const double r2 = radius * radius;
    // a, b and c are the coefficients of the quadratic in t for the points where the line meets
    // the sphere's surface.
    const double a = dx * dx + dy * dy + dz * dz;
    const double b = 2.0 * (fx * dx + fy * dy + fz * dz);
    const double c = fx * fx + fy * fy + fz * fz - r2;
    int hit = 0;
    const double disc = b * b - 4.0 * a * c;
    // A segment of zero length has a = 0 and would divide by zero.
    if (a > 0.0 && disc >= 0.0) {
        const double root = std::sqrt(disc);
        const double t1 = (-b - root) / (2.0 * a), t2 = (-b + root) / (2.0 * a);
        hit = (t1 >= 0.0 && t1 <= 1.0) || (t2 >= 0.0 && t2 <= 1.0);
    }
    // Ends on opposite sides prove a crossing even if rounding puts a root just outside 0..1. A
    // segment wholly inside crosses no surface and gives 0: from x = -1 to 1 in a sphere of radius
    // 5 the roots are -2 and 3.
    const bool startInside = c <= 0.0;
    const bool endInside = gx * gx + gy * gy + gz * gz - r2 <= 0.0;
    if (startInside != endInside)
        hit = 1;
    *out = hit;
    return 0;
}

int mathSegmentHitsCylinder(const float start[3], const float end[3], const float centre[3], float radius,
                            float height, int checkHeight, float* t, float point[3])
{
    const float fx = start[0] - centre[0], fy = start[1] - centre[1];
    float dx = end[0] - start[0], dy = end[1] - start[1];
    if (dx == 0.0f && dy == 0.0f) {
        float toCentre[3] = {centre[0] - start[0], centre[1] - start[1], centre[2] - start[2]};
        mathNormalize(toCentre);
        dx = toCentre[0];
        dy = toCentre[1];
    }
    const float a = dx * dx + dy * dy;
    if (!(a > 0.0f))
        return -1;
    const float b = 2.0f * (fx * dx + fy * dy);
    const float c = fx * fx + fy * fy - radius * radius;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return -1;
    // The smaller root is the entry point, so a start already inside gives a negative value and a
    // miss. From x = -10 to 10 against radius 5 at the origin, a = 400, b = -400, c = 75 and tt is
    // about 0.25, the point x = -5.
    const float tt = (-b - mathFastSqrt(disc)) / (2.0f * a);
    if (!(tt >= 0.0f && tt <= 1.0f))
        return -1;
    float p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = start[i] + (end[i] - start[i]) * tt;
    // The height is checked at the entry through the side wall alone, so a segment that comes in
    // through the top or bottom is a miss. On a miss t and point stay untouched.
    if (checkHeight && !(p[2] >= centre[2] - height && p[2] <= centre[2]))
        return -1;
    *t = tt;
    for (int i = 0; i < 3; ++i)
        point[i] = p[i];
    return 0;
}

int mathSegmentPlaneHit(const float start[3], const float end[3], float a, float b, float c, float d, float* t)
{
    const float denom = (start[0] - end[0]) * a + (start[1] - end[1]) * b + (start[2] - end[2]) * c;
    if (denom >= 0.0f)
        return 1;
    float tt = (d - (a * start[0] + b * start[1] + c * start[2])) / denom;
    // Snaps rounding noise to 0, so a start lying on the plane is not reported as past it.
    if (std::fabs(tt) < 1e-7f)
        tt = 0.0f;
    if (tt < 0.0f)
        return 2;
    if (tt > 1.0f)
        return 3;
    *t = tt;
    return 0;
}

void mathSetFrustum(const MathFrustum& frustum)
{
    gFrustum = frustum;
}

int mathSphereInFrustum(const float c[3], float r)
{
    const MathFrustum& f = gFrustum;
    const float x = c[0] * f.xAxis[0] + c[1] * f.xAxis[1] + c[2] * f.xAxis[2] + f.xAxis[3];
    const float y = c[0] * f.yAxis[0] + c[1] * f.yAxis[1] + c[2] * f.yAxis[2] + f.yAxis[3];
    const float z = c[0] * f.zAxis[0] + c[1] * f.zAxis[1] + c[2] * f.zAxis[2] + f.zAxis[3];
    // Rejects spheres wholly behind the camera or wholly beyond the far plane.
    if (z + r < 0.0f || z - r > f.farDistance)
        return 0;
    // Opposite side planes mirror each other, so the sign of a selects one of the pair. Comparing
    // with r works as a distance when (vy, vz) is an outward unit normal: with (0.707, -0.707), y
    // = 10 and z = 5 give 3.5, so radius 3 is outside and radius 4 is kept. Testing plane by plane
    // can also keep a sphere just outside an edge where two planes meet.
    float a = y * f.vy;
    if (r < a + z * f.vz || r < z * f.vz - a)
        return 0;
    a = x * f.hx;
    if (r < a + z * f.hz || r < z * f.hz - a)
        return 0;
    return 1;
}

int mathSortHitsByDistance(MathHitRecord* hits, int count)
{
    for (int i = 0; i < count; ++i) {
        int best = -1;
        float bestDistance = 1e8f;
        for (int j = i; j < count; ++j)
            if (hits[j].distance < bestDistance) {
                bestDistance = hits[j].distance;
                best = j;
            }
        // best stays -1 when no remaining distance is below 1e8, and the records then keep their
        // places. Distances 5, 2, 9 become 2, 5, 9 with one swap.
        if (best > i)
            std::swap(hits[i], hits[best]);
    }
    return 0;
}


