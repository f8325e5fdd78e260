#pragma once
// The scene camera's aim line in the working view: the angle step that follows the aim across the
// half-turn boundary (the hit test of a click against the line is the camera's `AimLineHit`).

#include <cstdint>

#include "quarn/scene/3dCamera.h"

// to - from, a whole turn added when from lies above 0 and to below -2, taken away when from
// lies below 0 and to above 2 (so that an angle that wrapped steps the short way); a result
// within 1e-10 of 0 is 0.
double AngleDelta(double from, double to);
