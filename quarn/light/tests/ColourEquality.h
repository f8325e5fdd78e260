#pragma once
// Exact colour comparison for the light tests.

#include "quarn/math/3dColor.h"

inline bool operator==(const C3dColor& a, const C3dColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
