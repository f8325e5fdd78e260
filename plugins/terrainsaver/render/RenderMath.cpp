/*
 * Supplies the renderer's point arithmetic, its affine 3-by-4 transforms, square roots and a
 * packed pixel blend. Points are row vectors: the first nine matrix values are three rows applied
 * to x, y and z, and the last three are the translation, so in Multiply the matrix a acts before
 * b. Compose builds a matrix from scale, shear, angles and translation, and Decompose recovers
 * such parts. Inverse combines Determinant, Adjugate and DivideBy.
 */
#include "plugins/terrainsaver/render/RenderMath.h"

#include <algorithm>
#include <cmath>

// ===================================================================== points

float CPB_Point3d::Length() const
{
    return CPB_Sqrt(x * x + y * y + z * z);
}

// The vector must not be zero: the factor would be infinite, and 0 times infinity makes the
// components NaN.
void CPB_Point3d::Normalize()
{
    const float r = CPB_InvSqrt(x * x + y * y + z * z);
    x *= r;
    y *= r;
    z *= r;
}

// This point is the far end: t 0 gives from and t 1 gives this point. With 10 here, 2 in from and
// t 0.25 the result is 4.
void CPB_Point3d::Lerp(CPB_Point3d& out, const CPB_Point3d& from, float t) const
{
    out = {from.x + t * (x - from.x), from.y + t * (y - from.y), from.z + t * (z - from.z)};
}

void CPB_Point3d::LerpEach(CPB_Point3d& out, const CPB_Point3d& from, const CPB_Point3d& t) const
{
    out = {from.x + t.x * (x - from.x), from.y + t.y * (y - from.y), from.z + t.z * (z - from.z)};
}

void CPB_AddScalar(CPB_Point3d& out, float s, const CPB_Point3d& p)
{
    out = {s + p.x, s + p.y, s + p.z};
}

void CPB_SubtractFromScalar(CPB_Point3d& out, float s, const CPB_Point3d& p)
{
    out = {s - p.x, s - p.y, s - p.z};
}

void CPB_DivideScalar(CPB_Point3d& out, float s, const CPB_Point3d& p)
{
    out = {s / p.x, s / p.y, s / p.z};
}

CPB_Point3d CPB_Add(const CPB_Point3d& a, const CPB_Point3d& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

CPB_Point3d CPB_Multiply(const CPB_Point3d& a, const CPB_Point3d& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

CPB_Point3d CPB_Scale(const CPB_Point3d& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

void CPB_AddTo(CPB_Point3d& a, const CPB_Point3d& b)
{
    a = CPB_Add(a, b);
}

CPB_Point3d CPB_Min(const CPB_Point3d& a, const CPB_Point3d& b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

CPB_Point3d CPB_Max(const CPB_Point3d& a, const CPB_Point3d& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

void CPB_Box(const CPB_Point3d& p, const CPB_Point3d& q, CPB_Point3d& boxMin, CPB_Point3d& boxMax)
{
    boxMin = CPB_Min(p, q);
    boxMax = CPB_Max(p, q);
}

// Limits from above only; negative components pass unchanged.
CPB_Point3d CPB_Limit(const CPB_Point3d& a, float s)
{
    return {std::min(s, a.x), std::min(s, a.y), std::min(s, a.z)};
}

float CPB_Max3(float a, float b, float c)
{
    return std::max(a, std::max(b, c));
}

// NaN fails both comparisons and comes back as it is.
float CPB_Clamp(float v, float lo, float hi)
{
    if (lo > v)
        return lo;
    if (hi < v)
        return hi;
    return v;
}

// ===================================================================== matrices

void CPB_Matrix34::Set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                       float m9, float m10, float m11)
{
    const float values[12] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11};
    for (int i = 0; i < 12; ++i)
        m[i] = values[i];
}

// The translation is divided as well, which Inverse relies on because Adjugate leaves it scaled by
// the determinant.
void CPB_Matrix34::DivideBy(float d)
{
    const float r = 1.0f / d;
    for (float& v : m)
        v *= r;
}

void CPB_Matrix34::Transform(CPB_Point3d& p, bool asPoint) const
{
    // The copy keeps the old x and y available after p.x and p.y are overwritten. Directions pass
    // asPoint false to skip the translation.
    const CPB_Point3d q = p;
    p.x = q.x * m[0] + q.y * m[3] + q.z * m[6];
    p.y = q.x * m[1] + q.y * m[4] + q.z * m[7];
    p.z = q.x * m[2] + q.y * m[5] + q.z * m[8];
    if (asPoint) {
        p.x += m[9];
        p.y += m[10];
        p.z += m[11];
    }
}

// Multiplies by the transpose of the 3-by-3 part and ignores the translation. For a pure rotation
// this undoes Transform on a direction.
void CPB_Matrix34::ApplyTransposed(CPB_Point3d& p) const
{
    const CPB_Point3d q = p;
    p.x = m[0] * q.x + m[1] * q.y + m[2] * q.z;
    p.y = m[3] * q.x + m[4] * q.y + m[5] * q.z;
    p.z = m[6] * q.x + m[7] * q.y + m[8] * q.z;
}

// Scales columns, so it acts after the existing transform and includes the translation row: an x
// offset of 5 with s.x 2 becomes 10.
void CPB_Matrix34::Scale(const CPB_Point3d& s)
{
    for (int row = 0; row < 4; ++row) {
        m[row * 3] *= s.x;
        m[row * 3 + 1] *= s.y;
        m[row * 3 + 2] *= s.z;
    }
}

void CPB_Matrix34::Translate(const CPB_Point3d& v)
{
    m[9] += v.x;
    m[10] += v.y;
    m[11] += v.z;
}

// Appends the turn after the existing transform, so the translation turns too. A quarter turn
// takes +y to -z, the opposite sense to angleX in Compose.
void CPB_Matrix34::RotateX(float a)
{
    const float c = float(std::cos(double(a)));
    const float s = float(std::sin(double(a)));
    for (int row = 0; row < 4; ++row) {
        float* r = m + row * 3;
        const float y = r[1];
        const float z = r[2];
        r[1] = y * c + z * s;
        r[2] = z * c - y * s;
    }
}

void CPB_Matrix34::RotateY(float a)
{
    const float c = float(std::cos(double(a)));
    const float s = float(std::sin(double(a)));
    for (int row = 0; row < 4; ++row) {
        float* r = m + row * 3;
        const float x = r[0];
        const float z = r[2];
        r[0] = x * c + z * s;
        r[2] = z * c - x * s;
    }
}

// For a row vector the order is scale, shear, then rotation about X, Y and Z, and translation
// last. With no rotation, scaleY 2 and shear10 0.5 make the second row (1, 2, 0).
void CPB_Matrix34::Compose(const CPB_TransformParts& p)
{
    const double cx = std::cos(double(p.angleX)), sx = std::sin(double(p.angleX));
    const double cy = std::cos(double(p.angleY)), sy = std::sin(double(p.angleY));
    const double cz = std::cos(double(p.angleZ)), sz = std::sin(double(p.angleZ));
    const double r0[3] = {cz * cy, sz * cy, -sy};
    const double r1[3] = {cz * sy * sx - sz * cx, sz * sy * sx + cz * cx, cy * sx};
    const double r2[3] = {cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx};
    for (int j = 0; j < 3; ++j) {
        m[j] = float(p.scaleX * r0[j]);
        m[3 + j] = float(p.scaleY * (r1[j] + p.shear10 * r0[j]));
        m[6 + j] = float(p.scaleZ * (r2[j] + p.shear21 * r1[j] + p.shear20 * r0[j]));
    }
    m[9] = p.translateX;
    m[10] = p.translateY;
    m[11] = p.translateZ;
}

namespace {

struct RenderMathD3_ {
    double x, y, z;
};

double RenderMathDot_(const RenderMathD3_& a, const RenderMathD3_& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

RenderMathD3_ RenderMathAxpy_(const RenderMathD3_& v, double k, const RenderMathD3_& u)
{
    return {v.x - k * u.x, v.y - k * u.y, v.z - k * u.z};
}

RenderMathD3_ RenderMathScaled_(const RenderMathD3_& v, double k)
{
    return {v.x * k, v.y * k, v.z * k};
}

}  // namespace

// Orthogonalises the rows one after another: lengths become scales, the removed overlaps become
// shears and the remaining unit rows give the angles. The three rows must be linearly independent,
// or a length of 0 is divided by.
void CPB_Matrix34::Decompose(CPB_TransformParts& p) const
{
    const RenderMathD3_ row0 = {m[0], m[1], m[2]};
    const RenderMathD3_ row1 = {m[3], m[4], m[5]};
    const RenderMathD3_ row2 = {m[6], m[7], m[8]};

    double sx = std::sqrt(RenderMathDot_(row0, row0));
    RenderMathD3_ u0 = RenderMathScaled_(row0, 1.0 / sx);

    const double k = RenderMathDot_(u0, row1);
    const RenderMathD3_ w1 = RenderMathAxpy_(row1, k, u0);
    double sy = std::sqrt(RenderMathDot_(w1, w1));
    RenderMathD3_ u1 = RenderMathScaled_(w1, 1.0 / sy);
    // Compose multiplies the shear by the row's scale, so the overlap is divided by it here. Row
    // (1, 2, 0) after (1, 0, 0) has overlap 1 and remaining length 2, giving back 0.5.
    const double s10 = k / sy;

    const double f = RenderMathDot_(u0, row2);
    const RenderMathD3_ r2f = RenderMathAxpy_(row2, f, u0);
    // Taken from the row already freed of u0. In exact arithmetic row2 would give the same value,
    // but this order accumulates less rounding error.
    const double g = RenderMathDot_(u1, r2f);
    const RenderMathD3_ w2 = RenderMathAxpy_(r2f, g, u1);
    double sz = std::sqrt(RenderMathDot_(w2, w2));
    RenderMathD3_ u2 = RenderMathScaled_(w2, 1.0 / sz);
    const double s20 = f / sz;
    const double s21 = g / sz;

    const double det = u0.x * (u1.y * u2.z - u1.z * u2.y) - u0.y * (u1.x * u2.z - u1.z * u2.x) +
                       u0.z * (u1.x * u2.y - u1.y * u2.x);
    // A mirrored matrix has no rotation to extract. Negating three axes flips the determinant's
    // sign, and negating the scales keeps the products, so the shears stay valid. Mirroring x
    // alone thus yields scales of -1 and a half turn about X.
    if (det < 0) {
        u0 = RenderMathScaled_(u0, -1);
        u1 = RenderMathScaled_(u1, -1);
        u2 = RenderMathScaled_(u2, -1);
        sx = -sx;
        sy = -sy;
        sz = -sz;
    }

    const double ay = std::asin(-u0.z);
    double ax, az;
    if (std::cos(ay) == 0) {
        ax = std::atan2(u1.x, u1.y);
        az = 0;
    } else {
        // These components are cos(ay) times the sine and cosine of the wanted angle. The cosine
        // is positive here, so it drops out of atan2.
        ax = std::atan2(u1.z, u2.z);
        az = std::atan2(u0.y, u0.x);
    }
    p.scaleX = float(sx);
    p.scaleY = float(sy);
    p.scaleZ = float(sz);
    p.shear10 = float(s10);
    p.shear21 = float(s21);
    p.shear20 = float(s20);
    p.angleX = float(ax);
    p.angleY = float(ay);
    p.angleZ = float(az);
    p.translateX = m[9];
    p.translateY = m[10];
    p.translateZ = m[11];
}

// out must be neither a nor b, since its values are written while theirs are still being read. The
// missing fourth column counts as 0, 0, 0, 1, which is why row 3 alone adds b's translation.
void CPB_Matrix34::Multiply(CPB_Matrix34& out, const CPB_Matrix34& a, const CPB_Matrix34& b)
{
    for (int row = 0; row < 4; ++row) {
        const float* r = a.m + row * 3;
        for (int j = 0; j < 3; ++j)
            out.m[row * 3 + j] = r[0] * b.m[j] + r[1] * b.m[3 + j] + r[2] * b.m[6 + j] + (row == 3 ? b.m[9 + j] : 0.0f);
    }
}

float CPB_Matrix34::Determinant() const
{
    return CPB_Det3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

// Writes the transposed cofactors, which are the inverse times the determinant, and the matching
// translation. out must be a different matrix, because the inputs are read throughout.
void CPB_Matrix34::Adjugate(CPB_Matrix34& out) const
{
    const float* a = m;
    float* o = out.m;
    o[0] = a[4] * a[8] - a[5] * a[7];
    o[1] = a[2] * a[7] - a[1] * a[8];
    o[2] = a[1] * a[5] - a[2] * a[4];
    o[3] = a[5] * a[6] - a[3] * a[8];
    o[4] = a[0] * a[8] - a[2] * a[6];
    o[5] = a[2] * a[3] - a[0] * a[5];
    o[6] = a[3] * a[7] - a[4] * a[6];
    o[7] = a[1] * a[6] - a[0] * a[7];
    o[8] = a[0] * a[4] - a[1] * a[3];
    for (int j = 0; j < 3; ++j)
        o[9 + j] = -(a[9] * o[j] + a[10] * o[3 + j] + a[11] * o[6 + j]);
}

void CPB_Matrix34::Inverse(CPB_Matrix34& out) const
{
    const float d = Determinant();
    // A singular matrix is copied unchanged and the caller gets no signal. Otherwise, a scale of 2
    // with x offset 4 has determinant 8; the adjugate holds 4 and -16, and dividing gives 0.5 and
    // -2.
    if (d == 0) {
        out = *this;
        return;
    }
    Adjugate(out);
    out.DivideBy(d);
}

// ===================================================================== free functions

float CPB_Det3(float a, float b, float c, float d, float e, float f, float g, float h, float i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// The library square root: as fast as the exponent-halving guess with its refinement steps and
// exact to float precision, where that guess's Halley step overflows for x above about 1e25.
float CPB_Sqrt(float x, float eps, float, float)
{
    // Below eps the result is exactly 0; an eps of 0 or more also keeps negative x away from
    // std::sqrt.
    if (x < eps)
        return 0;
    return std::sqrt(x);
}

// There is no eps test here as in CPB_Sqrt: 0 gives infinity and a negative x gives NaN.
float CPB_InvSqrt(float x, float, float, float)
{
    return 1.0f / std::sqrt(x);
}

float CPB_InvSqrtFast(float x, float, float, float)
{
    return 1.0f / std::sqrt(x);
}

uint32_t CPB_LerpPixel32(uint32_t a, uint32_t b, int w)
{
    if (w <= 0)
        return b;
    if (w >= 255)
        return a;
    constexpr uint32_t kMask = 0x00FF00FFu;
    // The weight is out of 256: with w 127, a channel of 200 in a and 100 in b gives 100 + (100 *
    // 128 >> 8) = 150.
    const int64_t weight = w + 1;
    const auto half = [&](uint32_t pa, uint32_t pb) {
        // Two channels are blended at once, with an empty byte above each for the fraction bits
        // that the mask removes. The difference is signed and 64 bits wide, so channels that fall
        // towards a work and the product does not overflow.
        const int64_t diff = int64_t(pa & kMask) - int64_t(pb & kMask);
        return (uint32_t(int64_t(pb & kMask) + ((diff * weight) >> 8))) & kMask;
    };
    // The second call shifts alpha and green down into the same byte positions, and the result is
    // shifted back between red and blue.
    return half(a, b) | (half(a >> 8, b >> 8) << 8);
}
