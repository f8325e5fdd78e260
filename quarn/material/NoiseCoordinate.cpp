#include "quarn/material/NoiseCoordinate.h"

#include <cmath>

double FoldCoordinateOutside(double d)
{
    constexpr double kTop = 2147483647.0;
    constexpr double kMirror = 4294967294.0;
    if (!std::isfinite(d))
        return 0.0;
    if (d < 0)
        d = -d;
    // Beyond one reflection the mirror walk would never settle: reduce by its period first.
    if (d > kMirror)
        d = std::fmod(d, 2.0 * kMirror);
    while (d > kTop || d < 0) {
        if (d > kTop)
            d = kMirror - d;
        else
            d = -d;
    }
    return d;
}
