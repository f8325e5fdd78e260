#pragma once
// The four-component records of the animation math library: C4dVector, a homogeneous point
// (x, y, z, w) in doubles, and w3dCQuatR, the single-precision quaternion, whose four floats
// the matrix family also uses as a homogeneous float point.

#include <cstdint>
#include <ostream>
#include <type_traits>

#include "fulcrum/core/Math.h"

class w3dCQuatR;
class w3dCQuatL;
class C3dVector;
class w3dC3VctR;

class C4dVector {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;

    C4dVector() = default;
    C4dVector(double ax, double ay, double az, double aw) : x(ax), y(ay), z(az), w(aw) {}
    explicit C4dVector(const w3dCQuatR& q);

    double SquaredMag() const { return x * x + y * y + z * z + w * w; }
    double Length() const { return CMath::sqrt_(SquaredMag()); }
};

// x, y, z the vector part, w the scalar part; the default is the identity rotation. The
// single-precision twin of w3dCQuatL: products are Hamilton products a * b = (a.w b.v + b.w a.v
// + a.v x b.v, a.w b.w - a.v . b.v), formed in double when an operand is a w3dCQuatL.
class w3dCQuatR {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    w3dCQuatR() = default;
    w3dCQuatR(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    // Each component rounded to float.
    explicit w3dCQuatR(const w3dCQuatL& q);
    // q with its vector part negated: the inverse of a unit quaternion.
    static w3dCQuatR ConjugateOf(const w3dCQuatL& q);

    float* W() { return &w; }
    w3dCQuatR& Self() { return *this; }

    // Sums of squares in single precision; the roots through the framework's float root.
    float SquaredNorm() const { return x * x + y * y + z * z + w * w; }
    float Norm() const { return CMath::sqrt_(SquaredNorm()); }
    float SquaredAxisLength() const { return x * x + y * y + z * z; }
    float AxisLength() const { return CMath::sqrt_(SquaredAxisLength()); }

    // The vector part scaled, or set to s times another's; w untouched.
    void ScaleAxis(float s);
    void SetScaledAxis(float s, const w3dCQuatR& q);
    void SetScaledAxis(float s, const w3dCQuatL& q);
    // The vector part times the float reciprocal of s.
    void DivideAxis(float s);

    // this = this * q; this = a * b.
    w3dCQuatR& Multiply(const w3dCQuatR& q);
    w3dCQuatR& Multiply(const w3dCQuatL& q);
    w3dCQuatR& SetProduct(const w3dCQuatL& a, const w3dCQuatL& b);
    w3dCQuatR& SetProduct(const w3dCQuatL& a, const w3dCQuatR& b);
    w3dCQuatR& SetProduct(const w3dCQuatR& a, const w3dCQuatL& b);

    // this = the inverse (x, y, z, w) / n with the vector part negated, n the squared norm;
    // false, this unchanged, when n lies inside (-1e-6, 1e-6).
    bool SetInverseOf(const w3dCQuatL& q);
    bool SetInverseOf(const w3dCQuatR& q);
    bool Invert();
    // All four components times 1 / squared norm, unchecked; the address of w.
    float* ScaleByInverseNorm();

    // this = rotation by angle about the principal axis composed with this, in place.
    void RotateZ(float angle);
    void RotateY(float angle);
    void RotateX(float angle);

    // As w3dCQuatL's, in floats: about X (0), Y (1) or Z (2), another code writing only w.
    w3dCQuatR& SetAxisRotation(uint8_t axisCode, float angle);
    // x, y, z = v sin h, w = cos h; v is not normalised.
    void SetFromHalfAngle(const w3dC3VctR& v, float h);
    // Rotation by angle about the axis; false when the axis is shorter than 1e-6, which leaves
    // w = cos(angle / 2) and the axis unscaled.
    bool Set(float ax, float ay, float az, float angle);
    bool SetFromVector(const C3dVector& axis, double angle);
    bool SetFromVector(const w3dC3VctR& axis, float angle);
    // this = r * this, r the rotation by angle about axis.
    void RotateBy(const C3dVector& axis, double angle);
    void RotateBy(const w3dC3VctR& axis, float angle);

    // The trace formula alone (no branch for a trace below -1), from any 3x3 matrix kind
    // (C33MatrixL, C33MatrixAL, C33MatrixR, C33MatrixAR).
    // Formed at the matrix's precision.
    template <class M>
    w3dCQuatR& SetFromMatrix33(const M& m)
    {
        using T = std::remove_cvref_t<decltype(m.m[0][0])>;
        const T s = CMath::sqrt_(T(m.m[0][0] + m.m[1][1] + m.m[2][2]) + T(1)) * T(0.5);
        const T f = T(0.25) / s;
        w = float(s);
        x = float((m.m[2][1] - m.m[1][2]) * f);
        y = float((m.m[0][2] - m.m[2][0]) * f);
        z = float((m.m[1][0] - m.m[0][1]) * f);
        return *this;
    }

    // As w3dCQuatL's, in floats.
    w3dCQuatR& SetRandom();

    // this = spherical interpolation from q0 (t = 0) to q1 (t = 1) in single precision,
    // without hemisphere correction or turns: for a dot product of at most -0.999999 this is
    // left unwritten, from 0.999999 on it becomes q0.
    void Slerp(float t, const w3dCQuatL& q0, const w3dCQuatL& q1);
    void Slerp(float t, const w3dCQuatL& q0, const w3dCQuatR& q1);
    void Slerp(float t, const w3dCQuatR& q0, const w3dCQuatL& q1);
    void Slerp(float t, const w3dCQuatR& q0, const w3dCQuatR& q1);
};

inline C4dVector::C4dVector(const w3dCQuatR& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}

std::ostream& operator<<(std::ostream& os, const C4dVector& v);
std::ostream& operator<<(std::ostream& os, const w3dCQuatR& q);
