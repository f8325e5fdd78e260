#pragma once
// The scene's double-precision 3-vector, and the 3-vectors of the animation math library.
// Vector operations are the innermost arithmetic of the ray tracer: they are inline, take
// vectors by reference, write into caller-supplied outputs and check nothing (a zero length
// or divisor gives non-finite components). Sums keep the written order of operations.

#include <cmath>
#include <cstdint>
#include <ostream>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/Math.h"


class C3dVector {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    C3dVector() = default;
    C3dVector(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

    C3dVector& Clear()
    {
        x = 0.0;
        y = 0.0;
        z = 0.0;
        return *this;
    }
    C3dVector& Set(const double& ax, const double& ay, const double& az)
    {
        x = ax;
        y = ay;
        z = az;
        return *this;
    }
    C3dVector& SetAll(const double& s)
    {
        x = s;
        y = s;
        z = s;
        return *this;
    }
    const C3dVector& CopyTo(C3dVector& dest) const
    {
        dest.x = x;
        dest.y = y;
        dest.z = z;
        return *this;
    }

    // out = a + b and out = a - b (first minus second), component by component.
    static C3dVector& Add(const C3dVector& a, const C3dVector& b, C3dVector& out)
    {
        out.x = a.x + b.x;
        out.y = a.y + b.y;
        out.z = a.z + b.z;
        return out;
    }
    static C3dVector& Subtract(const C3dVector& a, const C3dVector& b, C3dVector& out)
    {
        out.x = a.x - b.x;
        out.y = a.y - b.y;
        out.z = a.z - b.z;
        return out;
    }
    static C3dVector& Negate(const C3dVector& v, C3dVector& out)
    {
        out.x = -v.x;
        out.y = -v.y;
        out.z = -v.z;
        return out;
    }

    C3dVector& AddToAll(const double& s)
    {
        x += s;
        y += s;
        z += s;
        return *this;
    }
    C3dVector& SubtractFromAll(const double& s, C3dVector& out) const
    {
        out.x = x - s;
        out.y = y - s;
        out.z = z - s;
        return out;
    }
    C3dVector& SetScaled(const double& s, const C3dVector& v)
    {
        x = s * v.x;
        y = s * v.y;
        z = s * v.z;
        return *this;
    }
    C3dVector& ScaleBy(const double& s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Three true divisions; DivideBy multiplies by one reciprocal instead, so the two can
    // differ in the last bit.
    C3dVector& SetQuotient(const double& s, const C3dVector& v)
    {
        x = v.x / s;
        y = v.y / s;
        z = v.z / s;
        return *this;
    }
    C3dVector& DivideBy(const double& s)
    {
        const double r = 1.0 / s;
        x *= r;
        y *= r;
        z *= r;
        return *this;
    }

    // out = a x b per component.
    static C3dVector& MultiplyComponents(const C3dVector& a, const C3dVector& b, C3dVector& out)
    {
        out.x = a.x * b.x;
        out.y = a.y * b.y;
        out.z = a.z * b.z;
        return out;
    }
    // b = a + (b - a) t per component, in place in b.
    static void LerpTo(const C3dVector& a, double t, C3dVector& b)
    {
        b.x = a.x + (b.x - a.x) * t;
        b.y = a.y + (b.y - a.y) * t;
        b.z = a.z + (b.z - a.z) * t;
    }

    static double Dot(const C3dVector& a, const C3dVector& b) { return (a.y * b.y + a.x * b.x) + a.z * b.z; }
    double SquaredMag() const { return (x * x + y * y) + z * z; }
    double Length() const { return CMath::sqrt_(SquaredMag()); }
    double InverseLength() const { return CMath::sqrtinv_(SquaredMag()); }
    // Multiplies by the inverse length formed once; a zero vector becomes non-finite.
    void Normalize()
    {
        const double r = InverseLength();
        x *= r;
        y *= r;
        z *= r;
    }

    // Scales the vector to the length (a negative length reverses it), by length times the
    // inverse length; a zero vector has no direction and its components become non-finite.
    C3dVector& SetLength(double length)
    {
        const double f = length * InverseLength();
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }

    // Normalize for a vector that is not zero, answering the factor 1 / length it applied.
    double NormalizeReturnInverse()
    {
        const double r = InverseLength();
        x *= r;
        y *= r;
        z *= r;
        return r;
    }
    // a = a - b, component by component.
    static void SubtractInPlace(C3dVector& a, const C3dVector& b)
    {
        a.x -= b.x;
        a.y -= b.y;
        a.z -= b.z;
    }

    // out = b x a: the arguments are (a, out, b) and callers rely on this orientation.
    static C3dVector& Cross(const C3dVector& a, C3dVector& out, const C3dVector& b)
    {
        const double ox = a.z * b.y - b.z * a.y;
        const double oy = b.z * a.x - b.x * a.z;
        const double oz = b.x * a.y - a.x * b.y;
        out.x = ox;
        out.y = oy;
        out.z = oz;
        return out;
    }

    // Turns v in place by angle about the unit axis v x w (right-handed: a positive angle turns
    // v towards w). v stays as it is when v and w are parallel.
    static void RotateTowards(C3dVector& v, const C3dVector& w, double angle);
    // The signed number of times the triangle's outline winds around point, seen along normal:
    // +1 or -1 (by the vertex order) inside the triangle's projection, 0 outside. The axis on
    // which the normal is largest is dropped; edge ends are compared with a strict "less than".
    static int TriangleWinding(const C3dVector& normal, const C3dVector triangle[3], const C3dVector& point);

    double MaxAbsComponent() const
    {
        double m = std::fabs(x);
        if (std::fabs(y) >= m) m = std::fabs(y);
        if (std::fabs(z) >= m) m = std::fabs(z);
        return m;
    }

    // Tolerant tests are strict: a component equal to eps, or a NaN, fails.
    int IsNearZero(const double& eps) const
    {
        return (-eps < x && x < eps && -eps < y && y < eps && -eps < z && z < eps) ? 1 : 0;
    }
    int IsNearlyEqual(const C3dVector& v, const double& eps) const
    {
        return (std::fabs(x - v.x) < eps && std::fabs(y - v.y) < eps && std::fabs(z - v.z) < eps) ? 1 : 0;
    }
    // The fixed-tolerance equality of points (every component within 0.00001).
    static bool NearlyEquals(const C3dVector& a, const C3dVector& b)
    {
        return std::fabs(b.x - a.x) < 0.00001 && std::fabs(b.y - a.y) < 0.00001 && std::fabs(b.z - a.z) < 0.00001;
    }

    // The attribute editor shows a stored value divided by 100, i.e. the value times 10.24.
    C3dVector& SetScaled1024(double ax, double ay, double az)
    {
        x = ax * 1024.0;
        y = ay * 1024.0;
        z = az * 1024.0;
        return *this;
    }
};

inline C3dVector operator+(const C3dVector& a, const C3dVector& b)
{
    C3dVector out;
    return C3dVector::Add(a, b, out);
}
inline C3dVector operator-(const C3dVector& a, const C3dVector& b)
{
    C3dVector out;
    return C3dVector::Subtract(a, b, out);
}
inline bool operator==(const C3dVector& a, const C3dVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

std::ostream& operator<<(std::ostream& os, const C3dVector& v);


class w3dC3VctR;

// The animation library's double 3-vector (the value of vector-valued keys).
class w3dC3VctL {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    w3dC3VctL() = default;
    w3dC3VctL(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    explicit w3dC3VctL(const w3dC3VctR& v);

    // out = a - b.
    static w3dC3VctL& Subtract(w3dC3VctL& out, const w3dC3VctL& a, const w3dC3VctL& b)
    {
        out.x = a.x - b.x;
        out.y = a.y - b.y;
        out.z = a.z - b.z;
        return out;
    }
    void CopyTo(w3dC3VctR& dest) const;
};

// Its single-precision twin; conversions round or widen each component separately.
class w3dC3VctR {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    w3dC3VctR() = default;
    w3dC3VctR(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    explicit w3dC3VctR(const w3dC3VctL& v) : x(float(v.x)), y(float(v.y)), z(float(v.z)) {}

    static w3dC3VctR& Subtract(w3dC3VctR& out, const w3dC3VctR& a, const w3dC3VctR& b)
    {
        out.x = a.x - b.x;
        out.y = a.y - b.y;
        out.z = a.z - b.z;
        return out;
    }
    void CopyTo(w3dC3VctL& dest) const
    {
        dest.x = x;
        dest.y = y;
        dest.z = z;
    }
};

inline w3dC3VctL::w3dC3VctL(const w3dC3VctR& v) : x(v.x), y(v.y), z(v.z) {}
inline void w3dC3VctL::CopyTo(w3dC3VctR& dest) const
{
    dest.x = float(x);
    dest.y = float(y);
    dest.z = float(z);
}

// Reverses the byte order of each of the three floats (stored records are big-endian).
inline void ByteSwapFloatVector3(w3dC3VctR& v)
{
    v.x = ByteFlip_(v.x);
    v.y = ByteFlip_(v.y);
    v.z = ByteFlip_(v.z);
}
