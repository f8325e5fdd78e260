#include "quarn/math/4dVector.h"

#include "quarn/math/Quaternion.h"

w3dCQuatR::w3dCQuatR(const w3dCQuatL& q) : x(float(q.x)), y(float(q.y)), z(float(q.z)), w(float(q.w)) {}

std::ostream& operator<<(std::ostream& os, const C4dVector& v)
{
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ')';
}

std::ostream& operator<<(std::ostream& os, const w3dCQuatR& q)
{
    return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}
