#pragma once
// The scene camera's aim line in the working view: the hit test of a click against the line's
// screen ends, and the angle step that follows the aim across the half-turn boundary.

#include <cstdint>

#include "fulcrum/core/Vector.h"

// to - from, a whole turn added when from lies above 0 and to below -2, taken away when from
// lies below 0 and to above 2 (so that an angle that wrapped steps the short way); a result
// within 1e-10 of 0 is 0.
double AngleDelta(double from, double to);

// Whether the point lies within 3 pixels of the line from a to b: a vertical or horizontal line
// across its span, a sloped one inside its bounding box by the distance along the shorter axis.
bool AimLineHit(const C2iVector& a, const C2iVector& b, const C2iVector& point);
