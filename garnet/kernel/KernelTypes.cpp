/*
 * Does the arithmetic behind the kernel's vectors, points, quaternions, colours and matrices.
 * Rotations share one path: an axis and angle become a quaternion with half-angle terms, which
 * then turns a triple by conjugation or is expanded into a matrix by SetOrientation. Euler angles
 * are built up as quaternions and read back from matrix elements, so the two directions must agree
 * on one turning order. The matrix half builds projections, inverts through cofactors, and ends
 * with GetInfo, which splits a matrix by turning its axis images back with Alignment. No state is
 * shared beyond the constant world axes.
 */
#include "garnet/kernel/KernelTypes.h"

#include <algorithm>
#include <cmath>

CVector& CVector::operator+=(const CVector& v)
{
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

CVector& CVector::operator-=(const CVector& v)
{
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

CVector& CVector::operator*=(float s)
{
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

CVector& CVector::operator/=(float s)
{
    x /= s;
    y /= s;
    z /= s;
    return *this;
}

float CVector::Mag() const { return std::sqrt(x * x + y * y + z * z); }

void CVector::Inverse() { Set(-x, -y, -z); }

void CVector::Inverse(CVector& out) const { out.Set(-x, -y, -z); }

void CVector::Add(const CVector& b, CVector* out) const { out->Set(x + b.x, y + b.y, z + b.z); }

void CVector::Subtract(const CVector& b, CVector* out) const { out->Set(x - b.x, y - b.y, z - b.z); }

// The three components are computed before Set stores them, so out may be this vector or b.
void CVector::Cross(const CVector& b, CVector* out) const
{
    out->Set(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
}

void CVector::Unit()
{
    const float len = Mag();
    // Without this test a zero vector would become NaN; Alignment relies on it when it normalises
    // a zero cross product.
    if (len != 0.0f)
        *this /= len;
}

namespace {

// The vector part of q * (p, 0) * q^-1.
void RotateKernelTriple(const CQuaternion& q, float* p)
{
    CQuaternion inverse;
    q.Inverse(inverse);
    const CQuaternion point(p[0], p[1], p[2], 0.0f);
    const CQuaternion turned = q * point * inverse;
    p[0] = turned.v.x;
    p[1] = turned.v.y;
    p[2] = turned.v.z;
}

} // namespace

void CVector::Rotate(const CQuaternion& q) { RotateKernelTriple(q, Access()); }

void CVector::Rotate(const CVector& axis, float radians)
{
    CQuaternion q;
    q.Init(axis, radians);
    Rotate(q);
}

void CVector::Rotate(long axisIndex, float radians)
{
    CQuaternion q;
    q.Init(axisIndex, radians);
    Rotate(q);
}

// The axis is the normalised cross product and the angle the arc cosine of the dot product.
// Turning x onto y gives the cross product (0, 0, 1), dot 0 and so a quarter turn about z.
unsigned char CVector::Alignment(const CVector& target, CVector* axis, float& radians) const
{
    radians = 0.0f;
    CVector a = *this, b = target;
    a.Unit();
    b.Unit();
    if (a.x == b.x && a.y == b.y && a.z != 0.0f && b.z != 0.0f)
        return 0;
    a.Cross(b, axis);
    axis->Unit();
    // Parallel and exactly opposite vectors both end here with a zero axis and angle 0, which Init
    // turns into the identity. GetInfo depends on this to keep the sign of a mirrored axis.
    if (axis->Mag() == 0.0f)
        return 1;
    const float d = a.Dot(b);
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    if (std::fabs(d) > 1.0f)
        return 0;
    radians = std::acos(d);
    return 1;
}

CPosition& CPosition::operator*=(float s)
{
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

CPosition& CPosition::operator/=(float s)
{
    x /= s;
    y /= s;
    z /= s;
    return *this;
}

CPosition& CPosition::operator+=(const CVector& v)
{
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

CPosition& CPosition::operator-=(const CVector& v)
{
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

void CPosition::Rotate(const CQuaternion& q) { RotateKernelTriple(q, Access()); }

void CPosition::Rotate(const CVector& axis, float radians)
{
    CQuaternion q;
    q.Init(axis, radians);
    Rotate(q);
}

void CPosition::Rotate(long axisIndex, float radians)
{
    CQuaternion q;
    q.Init(axisIndex, radians);
    Rotate(q);
}

CQuaternion CQuaternion::operator*(const CQuaternion& b) const
{
    CQuaternion out;
    Mult(b, &out);
    return out;
}

CQuaternion& CQuaternion::operator*=(const CQuaternion& b)
{
    *this = *this * b;
    return *this;
}

CQuaternion& CQuaternion::operator*=(float s)
{
    v *= s;
    w *= s;
    return *this;
}

float& CQuaternion::operator[](unsigned char i)
{
    switch (i) {
    case 0:
        return v.x;
    case 1:
        return v.y;
    case 2:
        return v.z;
    default:
        return w;
    }
}

void CQuaternion::Set(const float q[4])
{
    v.Set(q[0], q[1], q[2]);
    w = q[3];
}

void CQuaternion::Get(float q[4]) const
{
    v.Get(q);
    q[3] = w;
}

float CQuaternion::Mag() const { return std::sqrt(Dot(*this)); }

void CQuaternion::Init()
{
    v.Set(0.0f, 0.0f, 0.0f);
    w = 1.0f;
}

void CQuaternion::Init(long axisIndex, float radians)
{
    if (axisIndex >= 0 && axisIndex < 3) {
        v = worldAxis[axisIndex];
        v *= std::sin(radians / 2.0f);
    }
    w = std::cos(radians / 2.0f);
}

// The axis may have any non-zero length, as it is normalised first. Half a turn about z gives (0,
// 0, 1, 0), since sin(pi/2) is 1 and cos(pi/2) is 0.
void CQuaternion::Init(const CVector& axis, float radians)
{
    v = axis;
    v.Unit();
    v *= std::sin(radians / 2.0f);
    w = std::cos(radians / 2.0f);
}

void CQuaternion::Inverse()
{
    CQuaternion out;
    Inverse(out);
    *this = out;
}

void CQuaternion::Inverse(CQuaternion& out) const
{
    const float n = Mag();
    out.w = w / n;
    out.v.Set(v.x / -n, v.y / -n, v.z / -n);
}

void CQuaternion::Add(const CQuaternion& b, CQuaternion* out) const
{
    out->v.Set(v.x + b.v.x, v.y + b.v.y, v.z + b.v.z);
    out->w = w + b.w;
}

// The product is collected in r first, so out may be either operand.
void CQuaternion::Mult(const CQuaternion& b, CQuaternion* out) const
{
    CVector cross;
    v.Cross(b.v, &cross);
    CQuaternion r;
    r.v.Set(w * b.v.x + b.w * v.x + cross.x, w * b.v.y + b.w * v.y + cross.y, w * b.v.z + b.w * v.z + cross.z);
    r.w = w * b.w - v.Dot(b.v);
    *out = r;
}

// As vectors are turned by q * p * q^-1, the factor on the right acts first: r turns about the
// object's own axis, before the existing rotation.
void CQuaternion::Rotate(long axisIndex, float radians)
{
    CQuaternion r(0.0f, 0.0f, 0.0f, 1.0f);
    r.v.Set(0.0f, 0.0f, 0.0f);
    r.Init(axisIndex, radians);
    *this = *this * r;
}

// Here r is on the left and acts after the existing rotation, so the axis is taken in the outer
// frame.
void CQuaternion::Rotate(const CVector& axis, float radians)
{
    CQuaternion r;
    r.Init(axis, radians);
    *this = r * *this;
}

// The weights are sin((1 - t) * theta) and sin(t * theta) over sin(theta): t = 0 gives this
// quaternion, t = 1 gives b, and halfway across a theta of 90 degrees both are about 0.707. Both
// inputs must have unit length and be neither equal nor opposite, because sin(theta) is the
// divisor.
void CQuaternion::InterpolateTo(float t, const CQuaternion& b, CQuaternion* out) const
{
    const float theta = std::acos(Dot(b));
    const float s = std::sin(theta);
    const float ka = std::sin((1.0f - t) * theta) / s;
    const float kb = std::sin(t * theta) / s;
    out->v.Set(v.x * ka + b.v.x * kb, v.y * ka + b.v.y * kb, v.z * ka + b.v.z * kb);
    out->w = w * ka + b.w * kb;
}

// The indexed Rotate appends on the right, so the calls run in the reverse of the order in which
// the turns act. CMatrix::GetEuler is derived from this order; change both together.
void CQuaternion::SetEuler(const float e[3])
{
    Init();
    Rotate(1L, e[1]);
    Rotate(0L, e[0]);
    Rotate(2L, e[2]);
}

void CQuaternion::GetEuler(float e[3]) const
{
    CMatrix m;
    m.SetOrientation(*this);
    m.GetEuler(e);
}

float& CRGBAColor::operator[](unsigned char i)
{
    switch (i) {
    case 0:
        return r;
    case 1:
        return g;
    case 2:
        return b;
    default:
        return a;
    }
}

void CMatrix::SetTranslate(float x, float y, float z)
{
    m_[12] = x;
    m_[13] = y;
    m_[14] = z;
}

void CMatrix::SetScale(float x, float y, float z)
{
    m_[0] = x;
    m_[5] = y;
    m_[10] = z;
}

void CMatrix::ApplyTo(float* p, unsigned char isPoint) const
{
    float out[3];
    ApplyTo(p, out, isPoint);
    p[0] = out[0];
    p[1] = out[1];
    p[2] = out[2];
}

// The input is copied before anything is written, so in and out may be the same array. Elements 3,
// 7, 11 and 15 play no part, so there is no perspective divide. With a translation of (5, 0, 0),
// the point (1, 0, 0) becomes (6, 0, 0), while the same direction stays unchanged.
void CMatrix::ApplyTo(const float* in, float* out, unsigned char isPoint) const
{
    const float x = in[0], y = in[1], z = in[2];
    const float w = isPoint ? 1.0f : 0.0f;
    for (int c = 0; c < 3; ++c)
        out[c] = m_[c] * x + m_[4 + c] * y + m_[8 + c] * z + m_[12 + c] * w;
}

// fovy is the full vertical angle. Element 11 makes the resulting w equal to -z, so the divide
// maps depths to -1 at zNear and 1 at zFar: with 1 and 3, elements 10 and 14 are -2 and -3, and z
// = -3 gives 3 / 3 = 1.
void CMatrix::SetPerspective(float fovy, float aspect, float zNear, float zFar)
{
    const float f = 1.0f / std::tan(fovy / 2.0f);
    std::fill(m_, m_ + 16, 0.0f);
    m_[0] = f / aspect;
    m_[5] = f;
    m_[10] = (zNear + zFar) / (zNear - zFar);
    m_[11] = -1.0f;
    m_[14] = 2.0f * zNear * zFar / (zNear - zFar);
}

void CMatrix::SetPerspective(float left, float right, float bottom, float top, float zNear, float zFar)
{
    std::fill(m_, m_ + 16, 0.0f);
    m_[0] = 2.0f * zNear / (right - left);
    m_[5] = 2.0f * zNear / (top - bottom);
    // Elements 8 and 9 shift an off-centre window to the middle; they are 0 when it is symmetric.
    m_[8] = (right + left) / (right - left);
    m_[9] = (top + bottom) / (top - bottom);
    m_[10] = -(zFar + zNear) / (zFar - zNear);
    m_[11] = -1.0f;
    m_[14] = -2.0f * zFar * zNear / (zFar - zNear);
}

void CMatrix::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    // Starting from the identity keeps w at 1. For left 0 and right 4, x is scaled by 0.5 and
    // moved by -1, so 0 maps to -1 and 4 to 1.
    Identity();
    m_[0] = 2.0f / (right - left);
    m_[5] = 2.0f / (top - bottom);
    m_[10] = -2.0f / (zFar - zNear);
    m_[12] = -(right + left) / (right - left);
    m_[13] = -(top + bottom) / (top - bottom);
    m_[14] = -(zFar + zNear) / (zFar - zNear);
}

CMatrix CMatrix::Transpose() const
{
    CMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m_[4 * c + r] = m_[4 * r + c];
    return out;
}

// The nine elements outside the given row and column form a 3x3 determinant, negated where row +
// col is odd.
float CMatrix::Cofactor_(int row, int col) const
{
    float minor[9];
    int k = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (r != row && c != col)
                minor[k++] = m_[4 * r + c];
    const float d = Det(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7], minor[8]);
    return ((row + col) % 2 == 0) ? d : -d;
}

float CMatrix::Determinant() const
{
    float d = 0.0f;
    for (int c = 0; c < 4; ++c)
        d += m_[c] * Cofactor_(0, c);
    return d;
}

CMatrix CMatrix::Adjoint() const
{
    CMatrix out;
    // Cofactors are stored transposed, which is what makes the matrix times its adjoint equal the
    // determinant times the identity.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m_[4 * c + r] = Cofactor_(r, c);
    return out;
}

CMatrix CMatrix::Inverse() const
{
    CMatrix out = Adjoint();
    out *= 1.0f / Determinant();
    return out;
}

CMatrix& CMatrix::operator*=(float s)
{
    for (float& e : m_)
        e *= s;
    return *this;
}

// Expects a unit quaternion. Each row is the image of one axis: for a quarter turn about z, z and
// w are both about 0.707, so element 0 is 0, element 1 is 1, and x lands on y.
void CMatrix::SetOrientation(const CQuaternion& q)
{
    const float x = q.v.x, y = q.v.y, z = q.v.z, w = q.w;
    m_[0] = 1 - 2 * y * y - 2 * z * z;
    m_[1] = 2 * x * y + 2 * z * w;
    m_[2] = 2 * x * z - 2 * y * w;
    m_[4] = 2 * x * y - 2 * z * w;
    m_[5] = 1 - 2 * x * x - 2 * z * z;
    m_[6] = 2 * y * z + 2 * x * w;
    m_[8] = 2 * x * z + 2 * y * w;
    m_[9] = 2 * y * z - 2 * x * w;
    m_[10] = 1 - 2 * x * x - 2 * y * y;
    m_[3] = m_[7] = m_[11] = m_[12] = m_[13] = m_[14] = 0.0f;
    m_[15] = 1.0f;
}

void CMatrix::SetEuler(const float e[3])
{
    CQuaternion q;
    q.SetEuler(e);
    SetOrientation(q);
}

// Expects a pure rotation. In SetEuler's order element 9 is -sin(e[0]), and the other two pairs
// share the factor cos(e[0]), which cancels in atan2. The clamp keeps rounding from driving asin
// to NaN.
void CMatrix::GetEuler(float e[3]) const
{
    e[0] = std::asin(-std::clamp(m_[9], -1.0f, 1.0f));
    e[1] = std::atan2(m_[8], m_[10]);
    e[2] = std::atan2(m_[1], m_[5]);
}

void CMatrix::SetRotate(const CVector& axis, float radians)
{
    CQuaternion q;
    q.Init(axis, radians);
    SetOrientation(q);
}

void CMatrix::SetRotate(long axisIndex, float radians)
{
    // With a zero vector part, an index outside 0 to 2 yields the identity matrix whatever w
    // becomes.
    CQuaternion q(0.0f, 0.0f, 0.0f, 1.0f);
    q.Init(axisIndex, radians);
    SetOrientation(q);
}

// Unlike SetTranslate, this composes: on a matrix that scales by 2, moving by (1, 0, 0) puts 2
// into element 12.
void CMatrix::Translate(float x, float y, float z)
{
    CMatrix t;
    t.SetTranslate(x, y, z);
    PostMult(t);
}

void CMatrix::Rotate(const CVector& axis, float radians)
{
    CMatrix r;
    r.SetRotate(axis, radians);
    PostMult(r);
}

void CMatrix::Rotate(long axisIndex, float radians)
{
    CMatrix r;
    r.SetRotate(axisIndex, radians);
    PostMult(r);
}

void CMatrix::Scale(float x, float y, float z)
{
    CMatrix s;
    s.SetScale(x, y, z);
    PostMult(s);
}

void CMatrix::GetInfo(float euler[3], float scale[3], float translation[3]) const
{
    translation[0] = m_[12];
    translation[1] = m_[13];
    translation[2] = m_[14];
    CMatrix m = *this;
    m.SetTranslate(0.0f, 0.0f, 0.0f);

    CVector e[3];
    for (int i = 0; i < 3; ++i)
        m.ApplyTo(worldAxis[i], e[i]);
    CVector s;
    // The image of (1, 1, 1) is the sum of the three axis images, so once those lie on the world
    // axes its components are the signed scales.
    m.ApplyTo(CVector(1.0f, 1.0f, 1.0f), s);

    bool turned = true;
    // Aligning one image moves the others, so passes repeat until one needs no turn; the limit of
    // five ends the loop if rounding keeps producing tiny angles.
    for (int iteration = 0; iteration < 5 && turned; ++iteration) {
        turned = false;
        for (int i = 0; i < 3; ++i) {
            CVector axis;
            float angle = 0.0f;
            if (e[i].Alignment(worldAxis[i], &axis, angle) == 0)
                continue;
            if (angle != 0.0f)
                turned = true;
            // The three images and s must take the same turn, or s would stop being their sum.
            for (CVector& v : e)
                v.Rotate(axis, angle);
            s.Rotate(axis, angle);
        }
    }
    s.Get(scale);
    // Scale acts first, so its reciprocal cancels the scaling ahead of the rotation, leaving the
    // pure rotation GetEuler needs. No scale may be zero.
    m.Scale(1.0f / s.x, 1.0f / s.y, 1.0f / s.z);
    m.GetEuler(euler);
}
