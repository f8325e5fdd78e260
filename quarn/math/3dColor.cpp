/*
 * Prints the three components unclamped, so accumulated light may show above 1.
 */
#include "quarn/math/3dColor.h"

std::ostream& operator<<(std::ostream& os, const C3dColor& c)
{
    return os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ')';
}
