#pragma once
// The frame that follows a curve: turned so that its Z axis runs along the curve's tangent,
// rebuilt from its heading and pitch alone and rolled about Z by a bank angle. Drawn ribbons of
// paths and trajectories carry one such frame from sample to sample.

#include <algorithm>
#include <cmath>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/Quaternion.h"

// Turns frame towards the unit tangent. When Z x tangent lies within axisTolerance of 0 in
// every component, or the turning angle within angleTolerance of 0, the frame is kept, side is
// its X axis and the answer false. Otherwise roll(ez) gives the bank angle from the Z Euler
// angle of the turned frame; side is the X axis of the new frame and the answer true.
template <class RollF>
bool FollowTangentFrame(w3dCQuatL& frame, const C3dVector& tangent, double axisTolerance, double angleTolerance,
                        RollF&& roll, C3dVector& side)
{
    C34Matrix m;
    m.SetQuaternion(frame);
    const C3dVector X(m.m[0][0], m.m[0][1], m.m[0][2]);
    const C3dVector Z(m.m[2][0], m.m[2][1], m.m[2][2]);
    C3dVector A;
    C3dVector::Cross(tangent, A, Z);  // Z x T
    const double a = -std::acos(std::clamp(C3dVector::Dot(tangent, Z), -1.0, 1.0));
    if (A.IsNearZero(axisTolerance) || std::fabs(a) <= angleTolerance) {
        side = X;
        return false;
    }
    A.Normalize();
    w3dCQuatL turn;
    turn.SetFromVector(A, a);
    ComposeQuaternion(frame, turn);
    m.SetQuaternion(frame);
    C3dVector euler;
    m.GetEulerAnglesZXY(euler);

    // The frame without its roll.
    w3dCQuatL aboutY;
    frame = w3dCQuatL();
    frame.SetAxisRotation(0, -euler.x);
    aboutY.SetAxisRotation(1, -euler.y);
    ComposeQuaternion(frame, aboutY);

    w3dCQuatL bank;
    bank.SetAxisRotation(2, roll(euler.z));
    ComposeQuaternion(bank, frame);
    frame = bank;
    m.SetQuaternion(frame);
    side.Set(m.m[0][0], m.m[0][1], m.m[0][2]);
    return true;
}

// The orientation of an object that follows a path, from the unit tangent at parameter u of
// its segment: Z runs along the tangent; the other two axes come from world Y when the tangent
// lies along world X (within 1e-5, either way), else from world X, so that the frame stays
// orthonormal. With banking the frame is rolled about Z by the segment's bank at u, linear from
// startBank to endBank.
inline void FollowerFrameAt(const C3dVector& tangent, double startBank, double endBank, float u, bool banking,
                            w3dCQuatL& out)
{
    // C(a, b) = b x a.
    const auto crossBA = [](const C3dVector& a, const C3dVector& b) {
        C3dVector r;
        C3dVector::Cross(a, r, b);
        r.Normalize();
        return r;
    };
    C3dVector z = tangent, x, y;
    z.Normalize();
    if (std::fabs(std::fabs(z.x) - 1.0) <= 1e-5) {
        x = crossBA(z, C3dVector(0, 1, 0));
        y = crossBA(x, z);
    } else {
        y = crossBA(C3dVector(1, 0, 0), z);
        x = crossBA(z, y);
    }
    const double m[3][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}};
    // The rows' rotation as a quaternion, from the largest of the four diagonal terms so that
    // half turns (trace -1) convert as well as small ones.
    const double trace = m[0][0] + m[1][1] + m[2][2];
    out = w3dCQuatL();
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        out.w = 0.25 * s;
        out.x = (m[2][1] - m[1][2]) / s;
        out.y = (m[0][2] - m[2][0]) / s;
        out.z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;
        out.w = (m[2][1] - m[1][2]) / s;
        out.x = 0.25 * s;
        out.y = (m[0][1] + m[1][0]) / s;
        out.z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] >= m[2][2]) {
        const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;
        out.w = (m[0][2] - m[2][0]) / s;
        out.x = (m[0][1] + m[1][0]) / s;
        out.y = 0.25 * s;
        out.z = (m[1][2] + m[2][1]) / s;
    } else {
        const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;
        out.w = (m[1][0] - m[0][1]) / s;
        out.x = (m[0][2] + m[2][0]) / s;
        out.y = (m[1][2] + m[2][1]) / s;
        out.z = 0.25 * s;
    }
    if (banking) {
        w3dCQuatL bank;
        bank.SetAxisRotation(2, startBank + (endBank - startBank) * double(u));
        ComposeQuaternion(bank, out);
        out = bank;
    }
}
