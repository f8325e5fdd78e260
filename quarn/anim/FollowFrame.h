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
