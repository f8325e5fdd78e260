#pragma once
// The scene's rotation value: a unit quaternion in double precision, with the flip flag of
// the Euler-angle conversion and a turn count that adds whole turns to an interpolation.
// A rotation by angle a about the unit axis n is (n sin(a/2), cos(a/2)); the identity is
// (0, 0, 0, 1).

#include <cstdint>
#include <ostream>

#include "fulcrum/core/Math.h"
#include "quarn/math/3dVector.h"

class w3dCQuatR;

class w3dCQuatL {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;
    uint8_t flip = 0;    // written by the Euler-angle conversion only
    float turns = 0.0f;  // extra turns of Slerp: each unit adds pi to the angle between the ends

    double* W() { return &w; }
    // The scalar component, for reading and writing.
    static double& WRef(w3dCQuatL& q) { return q.w; }
    // The rotation by angle about the axis: w = cos(angle / 2), the axis normalised and scaled by
    // sin(angle / 2), turn count 0. False for an axis without length, which then stays (0, 0, 0)
    // when it was so, with w already cos(angle / 2).
    bool SetAxisAngle(const double& ax, const double& ay, const double& az, const double& angle);
    bool SetAxisAngle(const C3dVector& axis, const double& angle) { return SetAxisAngle(axis.x, axis.y, axis.z, angle); }
    bool SetAxisAngle(const C3dVector& axis, float angle) { return SetAxisAngle(axis.x, axis.y, axis.z, double(angle)); }
    // this = this * q (the Hamilton product); the flip flag and the turn count stay.
    w3dCQuatL& Product(const w3dCQuatL& q);
    // Copies the rotation and the turn count; the flip flag stays as it is.
    void Assign(const w3dCQuatL& q)
    {
        x = q.x;
        y = q.y;
        z = q.z;
        w = q.w;
        turns = q.turns;
    }
    uint8_t Flip() const { return flip; }

    // Rotation about X (code 0), Y (1) or Z (2); any other code writes only w.
    w3dCQuatL& SetAxisRotation(uint8_t axisCode, const double& angle);
    // Rotation by angle about the axis; false when the axis is shorter than 1e-10, which
    // leaves w = cos(angle / 2) and the axis unscaled.
    bool Set(const double& ax, const double& ay, const double& az, const double& angle);
    bool SetFromVector(const C3dVector& axis, const double& angle);
    // Turns x, y, z = axis and w = angle into that rotation, in place.
    bool AxisAngleToRotation();
    const C3dVector& SetVectorPart(const C3dVector& v);
    // A random rotation from the framework's global seed: the axis uniform on the half sphere
    // z >= 0, the angle uniform in [0, 2 pi). The turn count is not written.
    w3dCQuatL& SetRandom();
    C3dVector VectorPart() const { return C3dVector(x, y, z); }

    // this = spherical interpolation from q0 (t = 0) to q1 (t = 1) with n extra turns; this
    // may be q0 or q1. Flip and turns of this are not written; the result is not renormalised.
    void Slerp(const double& t, const w3dCQuatL& q0, const w3dCQuatL& q1, float n);

    double AxisLength() const;
    void AxisDot(const w3dCQuatL& q, double& out) const { out = (x * q.x + y * q.y) + z * q.z; }
    bool NormalizeAxis();
    double SquaredNorm() const { return x * x + y * y + z * z + w * w; }
    // False, unchanged, when the squared norm lies inside (-1e-10, 1e-10).
    bool Invert();
    // this = the inverse of the single-precision q, formed in double as Invert does.
    bool SetInverseOf(const w3dCQuatR& q);
    double* ScaleByInverseNorm();

    // this = r * this, r the rotation by angle about axis (the axis-angle failure passes through).
    void RotateBy(const C3dVector& axis, const double& angle);

    // The trace formula alone (no branch for a trace below -1), from any 3x3 matrix kind
    // (C33MatrixL, C33MatrixAL, C33MatrixR, C33MatrixAR); turns = 0.
    template <class M>
    w3dCQuatL& SetFromMatrix33(const M& m)
    {
        const double tr = double(m.m[0][0]) + double(m.m[1][1]) + double(m.m[2][2]);
        w = CMath::sqrt_(tr + 1.0) * 0.5;
        const double f = 0.25 / w;
        x = (double(m.m[2][1]) - double(m.m[1][2])) * f;
        y = (double(m.m[0][2]) - double(m.m[2][0])) * f;
        z = (double(m.m[1][0]) - double(m.m[0][1])) * f;
        turns = 0.0f;
        return *this;
    }
};

// Called by the quaternion routines between their reads and writes of components; does nothing.
void EmptyQuatHook();

// a = a * b, the Hamilton product formed in place.
w3dCQuatL& ComposeQuaternion(w3dCQuatL& a, const w3dCQuatL& b);

// The rotation by angle (radians) about the axis into out, turn count 0: w = cos(angle / 2),
// (x, y, z) the unit axis times sin(angle / 2). An axis of no length is left as it is, with
// w = cos(angle / 2). The flip flag stays.
w3dCQuatL& MakeAxisAngleRotation(const C3dVector& axis, double angle, w3dCQuatL& out);
// The editing dialogs' angles (x, y, z, radians) as one rotation: -z about Z, composed with -y
// about Y, then with -x about X. The flip flag is set when cos(-y) < 0, else cleared.
w3dCQuatL& EulerToQuaternion(const C3dVector& angles, w3dCQuatL& out);

std::ostream& operator<<(std::ostream& os, const w3dCQuatL& q);
