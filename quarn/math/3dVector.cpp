#include "quarn/math/3dVector.h"

#include <cmath>

std::ostream& operator<<(std::ostream& os, const C3dVector& v)
{
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

void C3dVector::RotateTowards(C3dVector& v, const C3dVector& w, double angle)
{
    C3dVector axis;
    Cross(w, axis, v);  // v x w
    if (!(axis.SquaredMag() > 0.0))
        return;
    axis.Normalize();
    const double c = std::cos(angle), s = std::sin(angle);
    C3dVector turn;
    Cross(v, turn, axis);  // axis x v
    const double d = Dot(axis, v) * (1.0 - c);
    v = C3dVector(v.x * c + turn.x * s + axis.x * d, v.y * c + turn.y * s + axis.y * d,
                  v.z * c + turn.z * s + axis.z * d);
}
