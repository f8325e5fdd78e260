/*
 * Prints a location on one line, the position through C3dVector's operator, then the other fields
 * in declaration order.
 */
#include "quarn/math/3dLocation.h"

std::ostream& operator<<(std::ostream& os, const C3dLocation& l)
{
    return os << "loc(" << l.position << "; tcb " << l.tension << ", " << l.continuity << ", " << l.bias
              << "; " << l.fourth << ", twist " << l.twist << ", " << l.sixth << ')';
}
