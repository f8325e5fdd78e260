#include "quarn/math/3dVector.h"

std::ostream& operator<<(std::ostream& os, const C3dVector& v)
{
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}
