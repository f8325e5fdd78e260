/*
 * Builds, multiplies, inverts and interpolates rotations held as four doubles. The Set family
 * parks the raw axis in x, y, z and the angle in w, then converts them in place, so those fields
 * hold a rotation only once the conversion has succeeded. Products go through ComposeQuaternion,
 * which overwrites its left operand. Routines that can meet a zero length mostly answer false, and
 * the caller must check that before using the result.
 */
#include "quarn/math/Quaternion.h"

#include <cmath>
#include <numbers>

#include "fulcrum/core/Random.h"
#include "quarn/math/4dVector.h"
#include "quarn/math/ScalarMath.h"

w3dCQuatL& w3dCQuatL::SetAxisRotation(uint8_t axisCode, const double& angle)
{
    const double h = angle * 0.5;
    w = std::cos(h);
    switch (axisCode) {
    case 0:
        x = std::sin(h);
        y = 0.0;
        z = 0.0;
        break;
    case 1:
        x = 0.0;
        y = std::sin(h);
        z = 0.0;
        break;
    case 2:
        x = 0.0;
        y = 0.0;
        z = std::sin(h);
        break;
    default:
        break;
    }
    turns = 0.0f;
    return *this;
}

bool w3dCQuatL::Set(const double& ax, const double& ay, const double& az, const double& angle)
{
    turns = 0.0f;
    x = ax;
    y = ay;
    z = az;
    w = angle;
    return AxisAngleToRotation();
}

bool w3dCQuatL::SetFromVector(const C3dVector& axis, const double& angle)
{
    return Set(axis.x, axis.y, axis.z, angle);
}

bool w3dCQuatL::AxisAngleToRotation()
{
    // w still holds the full angle here; the half is saved because w is overwritten before the
    // sine is taken.
    const double h = w * 0.5;
    w = std::cos(h);
    if (!NormalizeAxis()) return false;
    const double s = std::sin(h);
    x *= s;
    y *= s;
    z *= s;
    return true;
}

const C3dVector& w3dCQuatL::SetVectorPart(const C3dVector& v)
{
    x = v.x;
    y = v.y;
    z = v.z;
    return v;
}

w3dCQuatL& w3dCQuatL::SetRandom()
{
    const float r1 = CRandom::real_(CRandom::gs);
    const float r2 = CRandom::real_(CRandom::gs);
    const float r3 = CRandom::real_(CRandom::gs);
    // r1 becomes the axis's z and rho the radius of the circle at that height. Equal steps in z
    // cover equal areas of a sphere, so the axis is spread evenly.
    const double rho = CMath::sqrt_(1.0 - double(r1) * r1);
    const double phi = 2.0 * std::numbers::pi * r2;
    const double h = std::numbers::pi * r3;
    const double sh = std::sin(h);
    w = std::cos(h);
    x = std::cos(phi) * sh * rho;
    y = std::sin(phi) * sh * rho;
    z = r1 * sh;
    return *this;
}

void w3dCQuatL::Slerp(const double& t, const w3dCQuatL& q0, const w3dCQuatL& q1, float n)
{
    double d = ((q0.x * q1.x + q0.y * q1.y) + q0.z * q1.z) + q0.w * q1.w;
    const bool negate = d < 0.0;
    if (negate) d = -d;
    double a, b;
    // Nearly equal ends are blended linearly, as sin(theta) would approach 0 below. This also
    // catches a d rounded above 1, whose arc cosine is NaN. Extra turns have no effect here.
    if (1.0 - d < 1e-10) {
        a = 1.0 - t;
        b = t;
    } else {
        const double theta = ArcCosine(d);
        // With n = 1 and t = 1, a = sin(-pi) = 0 and b = sin(pi + theta) / sin(theta) = -1: the
        // path ends at -q1, the same rotation as q1.
        const double phi = n * std::numbers::pi + theta;
        const double r = 1.0 / std::sin(theta);
        a = std::sin(theta - t * phi) * r;
        b = std::sin(t * phi) * r;
    }
    if (negate) b = -b;
    // Each component reads only its own counterpart in q0 and q1, which is what lets this be
    // either of them.
    x = a * q0.x + b * q1.x;
    y = a * q0.y + b * q1.y;
    z = a * q0.z + b * q1.z;
    w = a * q0.w + b * q1.w;
}

double w3dCQuatL::AxisLength() const { return CMath::sqrt_(x * x + y * y + z * z); }

bool w3dCQuatL::NormalizeAxis()
{
    const double len = AxisLength();
    if (IsNearZero(1e-10, len)) return false;
    const double r = 1.0 / len;
    x *= r;
    y *= r;
    z *= r;
    return true;
}

bool w3dCQuatL::Invert()
{
    // The conjugate over the squared norm inverts non-unit values too: (0, 0, 0, 2) has n = 4 and
    // gives w = 0.5.
    const double n = SquaredNorm();
    if (IsNearZero(1e-10, n)) return false;
    const double r = 1.0 / n;
    x *= -r;
    y *= -r;
    z *= -r;
    w *= r;
    return true;
}

bool w3dCQuatL::SetInverseOf(const w3dCQuatR& q)
{
    // Working on a copy leaves this unchanged on failure and carries its flip flag and turn count
    // through.
    w3dCQuatL inverse = *this;
    inverse.x = q.x;
    inverse.y = q.y;
    inverse.z = q.z;
    inverse.w = q.w;
    if (!inverse.Invert()) return false;
    *this = inverse;
    return true;
}

double* w3dCQuatL::ScaleByInverseNorm()
{
    const double r = 1.0 / SquaredNorm();
    x *= r;
    y *= r;
    z *= r;
    w *= r;
    return &w;
}

void w3dCQuatL::RotateBy(const C3dVector& axis, const double& angle)
{
    w3dCQuatL r;
    r.SetFromVector(axis, angle);
    // The product lands in r, the left factor, and is copied back; turns becomes r's 0 while flip
    // stays.
    ComposeQuaternion(r, *this);
    x = r.x;
    y = r.y;
    z = r.z;
    w = r.w;
    turns = r.turns;
}

void EmptyQuatHook() {}

bool w3dCQuatL::SetAxisAngle(const double& ax, const double& ay, const double& az, const double& angle)
{
    x = ax;
    y = ay;
    z = az;
    w = angle;
    turns = 0.0f;
    EmptyQuatHook();
    w = std::cos(angle * 0.5);
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    const double s = std::sin(angle * 0.5) / length;
    x *= s;
    y *= s;
    z *= s;
    return true;
}

w3dCQuatL& w3dCQuatL::Product(const w3dCQuatL& q)
{
    EmptyQuatHook();
    return ComposeQuaternion(*this, q);
}

w3dCQuatL& ComposeQuaternion(w3dCQuatL& a, const w3dCQuatL& b)
{
    // All four results are formed before a is written, since each needs a's old components; a and
    // b may therefore be one object.
    const double x = (b.x * a.w + a.x * b.w) + (a.y * b.z - a.z * b.y);
    const double y = (b.y * a.w + a.y * b.w) + (a.z * b.x - a.x * b.z);
    const double z = (b.z * a.w + a.z * b.w) + (a.x * b.y - a.y * b.x);
    const double w = a.w * b.w - ((a.x * b.x + a.y * b.y) + a.z * b.z);
    a.x = x;
    a.y = y;
    a.z = z;
    a.w = w;
    return a;
}

w3dCQuatL& MakeAxisAngleRotation(const C3dVector& axis, double angle, w3dCQuatL& out)
{
    out.SetFromVector(axis, angle);
    return out;
}

w3dCQuatL& EulerToQuaternion(const C3dVector& angles, w3dCQuatL& out)
{
    w3dCQuatL about;
    out = w3dCQuatL();
    out.SetAxisRotation(2, -angles.z);
    ComposeQuaternion(out, about.SetAxisRotation(1, -angles.y));
    ComposeQuaternion(out, about.SetAxisRotation(0, -angles.x));
    out.turns = 0.0f;
    // The quaternion does not record that y passed a quarter turn, so the flag does: y = 2 has
    // cosine -0.42 and sets it.
    out.flip = std::cos(-angles.y) < 0.0 ? 1 : 0;
    return out;
}

std::ostream& operator<<(std::ostream& os, const w3dCQuatL& q)
{
    return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << "; flip " << int(q.flip)
              << ", turns " << q.turns << ')';
}
