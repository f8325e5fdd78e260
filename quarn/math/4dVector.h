#pragma once
// The four-component records of the animation math library: C4dVector, a homogeneous point
// (x, y, z, w) in doubles, and w3dCQuatR, the single-precision quaternion, whose four floats
// the matrix family also uses as a homogeneous float point.

#include <ostream>

#include "fulcrum/core/Math.h"

class w3dCQuatR;
class w3dCQuatL;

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

// x, y, z the vector part, w the scalar part; the default is the identity rotation.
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

    // Sums of squares in single precision; the roots through the framework's float root.
    float SquaredNorm() const { return x * x + y * y + z * z + w * w; }
    float Norm() const { return CMath::sqrt_(SquaredNorm()); }
    float SquaredAxisLength() const { return x * x + y * y + z * z; }
    float AxisLength() const { return CMath::sqrt_(SquaredAxisLength()); }
};

inline C4dVector::C4dVector(const w3dCQuatR& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}

std::ostream& operator<<(std::ostream& os, const C4dVector& v);
std::ostream& operator<<(std::ostream& os, const w3dCQuatR& q);
