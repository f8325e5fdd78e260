/*
 * Builds, combines and interpolates rotations held as four floats. Products and inverses run
 * through two shared templates, which take any mix of float and double operands and store floats.
 * The setters that take a full angle halve it first, and the axis setters all end in Set. RotateBy
 * builds such a rotation and multiplies it in, while RotateX, RotateY and RotateZ write the
 * product out for one axis. The Slerp overloads round their inputs to float and share one body.
 */
#include "quarn/math/4dVector.h"

#include <cmath>
#include <numbers>

#include "fulcrum/core/Random.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/Quaternion.h"
#include "quarn/math/ScalarMath.h"

w3dCQuatR::w3dCQuatR(const w3dCQuatL& q) : x(float(q.x)), y(float(q.y)), z(float(q.z)), w(float(q.w)) {}

// ---- w3dCQuatR ----------------------------------------------------------------------------------

namespace {

// The Hamilton product a * b at precision T: the vector part sums (a.w b.x + b.w a.x) first,
// then the cross term.
template <class T, class A, class B>
void QuatRProduct_(w3dCQuatR& out, const A& a, const B& b)
{
    // Both operands are read in full before out is written, so out may be the same object as a or
    // b.
    const T ax = T(a.x), ay = T(a.y), az = T(a.z), aw = T(a.w);
    const T bx = T(b.x), by = T(b.y), bz = T(b.z), bw = T(b.w);
    // For a = b = (0, 0, 1, 0), a half turn about Z, x, y and z come to 0 and w to -1: a full
    // turn, the same rotation as the identity with the opposite sign.
    const T x = (aw * bx + bw * ax) + (ay * bz - az * by);
    const T y = (aw * by + bw * ay) + (az * bx - ax * bz);
    const T z = (aw * bz + bw * az) + (ax * by - ay * bx);
    const T w = aw * bw - ((ax * bx + ay * by) + az * bz);
    out.x = float(x);
    out.y = float(y);
    out.z = float(z);
    out.w = float(w);
}

template <class Q>
bool QuatRInverse_(w3dCQuatR& out, const Q& q)
{
    // Double input is rounded to float before the norm is formed, so both overloads apply the same
    // threshold to the same values.
    const float x = float(q.x), y = float(q.y), z = float(q.z), w = float(q.w);
    const float n = x * x + y * y + z * z + w * w;
    // n is the squared norm, so this turns away quaternions shorter than about 0.001. It comes
    // before the first write, which leaves out intact on failure.
    if (IsNearZeroF(n, 1e-6f))
        return false;
    // (0, 0, 0, 2) has n = 4 and gives w = 0.5; multiplied together they give the identity.
    out.x = -x / n;
    out.y = -y / n;
    out.z = -z / n;
    out.w = w / n;
    return true;
}

} // namespace

w3dCQuatR w3dCQuatR::ConjugateOf(const w3dCQuatL& q)
{
    return w3dCQuatR(float(-q.x), float(-q.y), float(-q.z), float(q.w));
}

void w3dCQuatR::ScaleAxis(float s)
{
    x *= s;
    y *= s;
    z *= s;
}

void w3dCQuatR::SetScaledAxis(float s, const w3dCQuatR& q)
{
    x = s * q.x;
    y = s * q.y;
    z = s * q.z;
}

void w3dCQuatR::SetScaledAxis(float s, const w3dCQuatL& q)
{
    x = s * float(q.x);
    y = s * float(q.y);
    z = s * float(q.z);
}

void w3dCQuatR::DivideAxis(float s)
{
    ScaleAxis(1.0f / s);
}

w3dCQuatR& w3dCQuatR::Multiply(const w3dCQuatR& q)
{
    const w3dCQuatR a = *this;
    QuatRProduct_<float>(*this, a, q);
    return *this;
}

w3dCQuatR& w3dCQuatR::Multiply(const w3dCQuatL& q)
{
    const w3dCQuatR a = *this;
    // T is double, so the floats of a widen exactly and rounding to float happens once per
    // component, at the store.
    QuatRProduct_<double>(*this, a, q);
    return *this;
}

w3dCQuatR& w3dCQuatR::SetProduct(const w3dCQuatL& a, const w3dCQuatL& b)
{
    QuatRProduct_<double>(*this, a, b);
    return *this;
}

w3dCQuatR& w3dCQuatR::SetProduct(const w3dCQuatL& a, const w3dCQuatR& b)
{
    const w3dCQuatR bb = b;
    QuatRProduct_<double>(*this, a, bb);
    return *this;
}

w3dCQuatR& w3dCQuatR::SetProduct(const w3dCQuatR& a, const w3dCQuatL& b)
{
    const w3dCQuatR aa = a;
    QuatRProduct_<double>(*this, aa, b);
    return *this;
}

bool w3dCQuatR::SetInverseOf(const w3dCQuatL& q)
{
    return QuatRInverse_(*this, q);
}

bool w3dCQuatR::SetInverseOf(const w3dCQuatR& q)
{
    return QuatRInverse_(*this, q);
}

bool w3dCQuatR::Invert()
{
    return QuatRInverse_(*this, w3dCQuatR(*this));
}

float* w3dCQuatR::ScaleByInverseNorm()
{
    // Dividing by the squared norm inverts the length instead of making it 1: (0, 0, 0, 2) becomes
    // (0, 0, 0, 0.5). The vector part keeps its sign, so this is the inverse only up to
    // conjugation.
    const float r = 1.0f / SquaredNorm();
    x *= r;
    y *= r;
    z *= r;
    w *= r;
    return &w;
}

// The rotation r about the axis is composed with this: r * this about Z, this * r about Y and
// X. Every component is formed from the values before the turn, so the norm is kept.
void w3dCQuatR::RotateZ(float angle)
{
    const float c = std::cos(angle * 0.5f), s = std::sin(angle * 0.5f);
    const w3dCQuatR q = *this;
    x = c * q.x - s * q.y;
    y = c * q.y + s * q.x;
    z = c * q.z + s * q.w;
    w = c * q.w - s * q.z;
}

void w3dCQuatR::RotateY(float angle)
{
    const float c = std::cos(angle * 0.5f), s = std::sin(angle * 0.5f);
    const w3dCQuatR q = *this;
    x = c * q.x - s * q.z;
    y = c * q.y + s * q.w;
    z = c * q.z + s * q.x;
    w = c * q.w - s * q.y;
}

void w3dCQuatR::RotateX(float angle)
{
    const float c = std::cos(angle * 0.5f), s = std::sin(angle * 0.5f);
    const w3dCQuatR q = *this;
    x = c * q.x + s * q.w;
    y = c * q.y + s * q.z;
    z = c * q.z - s * q.y;
    w = c * q.w - s * q.x;
}

w3dCQuatR& w3dCQuatR::SetAxisRotation(uint8_t axisCode, float angle)
{
    const float h = angle * 0.5f;
    // Written ahead of the switch, so w follows the angle even for a code that leaves x, y and z
    // as they were.
    w = std::cos(h);
    const float s = std::sin(h);
    switch (axisCode) {
    case 0:
        x = s, y = 0.0f, z = 0.0f;
        break;
    case 1:
        x = 0.0f, y = s, z = 0.0f;
        break;
    case 2:
        x = 0.0f, y = 0.0f, z = s;
        break;
    default:
        break;
    }
    return *this;
}

void w3dCQuatR::SetFromHalfAngle(const w3dC3VctR& v, float h)
{
    // h is already half the rotation angle. The result has unit length only if v has.
    const float s = std::sin(h);
    x = v.x * s;
    y = v.y * s;
    z = v.z * s;
    w = std::cos(h);
}

bool w3dCQuatR::Set(float ax, float ay, float az, float angle)
{
    const float h = angle * 0.5f;
    // The raw axis is stored first because AxisLength measures the object's own x, y and z.
    x = ax;
    y = ay;
    z = az;
    w = std::cos(h);
    const float length = AxisLength();
    if (IsNearZeroF(length, 1e-6f))
        return false;
    // Normalise, then scale by the sine: axis (0, 0, 2) with angle pi has length 2, becomes (0, 0,
    // 1) and stays so, as sin(pi / 2) is 1.
    ScaleAxis(1.0f / length);
    ScaleAxis(std::sin(h));
    return true;
}

bool w3dCQuatR::SetFromVector(const C3dVector& axis, double angle)
{
    return Set(float(axis.x), float(axis.y), float(axis.z), float(angle));
}

bool w3dCQuatR::SetFromVector(const w3dC3VctR& axis, float angle)
{
    return Set(axis.x, axis.y, axis.z, angle);
}

void w3dCQuatR::RotateBy(const C3dVector& axis, double angle)
{
    // The new rotation goes on the left of the product, as in RotateZ; RotateY and RotateX put
    // theirs on the right.
    w3dCQuatR r;
    r.SetFromVector(axis, angle);
    *this = r.Multiply(*this);
}

void w3dCQuatR::RotateBy(const w3dC3VctR& axis, float angle)
{
    w3dCQuatR r;
    r.SetFromVector(axis, angle);
    *this = r.Multiply(*this);
}

w3dCQuatR& w3dCQuatR::SetRandom()
{
    // The three draws advance the shared generator, so their number and order affect every later
    // draw from it.
    const float r1 = CRandom::real_(CRandom::gs);
    const float r2 = CRandom::real_(CRandom::gs);
    const float r3 = CRandom::real_(CRandom::gs);
    // r1 is the axis's z coordinate and rho the radius left for x and y, so the axis has unit
    // length and so does the quaternion. The root needs r1 within [-1, 1].
    const float rho = CMath::sqrt_(1.0f - r1 * r1);
    const float phi = 2.0f * std::numbers::pi_v<float> * r2;
    const float h = std::numbers::pi_v<float> * r3;
    const float sh = std::sin(h);
    w = std::cos(h);
    x = std::cos(phi) * sh * rho;
    y = std::sin(phi) * sh * rho;
    z = r1 * sh;
    return *this;
}

void w3dCQuatR::Slerp(float t, const w3dCQuatL& q0, const w3dCQuatL& q1)
{
    Slerp(t, w3dCQuatR(q0), w3dCQuatR(q1));
}

void w3dCQuatR::Slerp(float t, const w3dCQuatL& q0, const w3dCQuatR& q1)
{
    Slerp(t, w3dCQuatR(q0), q1);
}

void w3dCQuatR::Slerp(float t, const w3dCQuatR& q0, const w3dCQuatL& q1)
{
    Slerp(t, q0, w3dCQuatR(q1));
}

void w3dCQuatR::Slerp(float t, const w3dCQuatR& q0, const w3dCQuatR& q1)
{
    const float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    // The two exits keep d strictly inside (-1, 1), so acos is defined and the sine divided by
    // below is not zero. Written as negations, they also stop a NaN here.
    if (!(d > -0.999999f))
        return;
    if (!(d < 0.999999f)) {
        *this = q0;
        return;
    }
    const float theta = std::acos(d);
    const float r = 1.0f / std::sin(theta);
    // For d = 0 and t = 0.5, theta is pi / 2 and both weights are 0.7071: halfway from the
    // identity to (0, 0, 1, 0) is (0, 0, 0.7071, 0.7071), a quarter turn about Z.
    const float a = std::sin((1.0f - t) * theta) * r;
    const float b = std::sin(t * theta) * r;
    // q0 or q1 may be this object, so both are copied before x is overwritten.
    const w3dCQuatR p = q0, q = q1;
    x = a * p.x + b * q.x;
    y = a * p.y + b * q.y;
    z = a * p.z + b * q.z;
    w = a * p.w + b * q.w;
}

std::ostream& operator<<(std::ostream& os, const C4dVector& v)
{
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ')';
}

std::ostream& operator<<(std::ostream& os, const w3dCQuatR& q)
{
    return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}
