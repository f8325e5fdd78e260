#pragma once
// Shared steps of the terrain noise kernels: turning a generator draw into a unit float and
// placing one coordinate on the 1024-periodic lattice.

#include <bit>
#include <cstdint>

// A float in [0, 1) from the draw's low 23 bits.
inline float UnitFromDraw(uint32_t draw)
{
    return std::bit_cast<float>(0x3F800000u | (draw & 0x7FFFFFu)) - 1.0f;
}

// The reflections of FoldCoordinate for values outside [0, 2147483647].
double FoldCoordinateOutside(double v);

// Mirrors a coordinate into [0, 2147483647]: negative values reflect about 0, values above
// 2147483647 about that bound. Returned as a double so the reflection stays exact.
inline double FoldCoordinate(float v)
{
    const double d = v;
    if (d >= 0.0 && d <= 2147483647.0)
        return d;
    return FoldCoordinateOutside(d);
}

// One coordinate on the lattice: the integer part n of the folded value (v + 100) and the
// fraction within the cell.
struct SLatticeAxis {
    uint32_t cell;    // integer part, masked to 0..1023
    float fraction;   // v - n, in [0, 1)
};

inline SLatticeAxis LatticeAxis(float coordinate)
{
    const float shifted = coordinate + 100.0f;
    const double folded = FoldCoordinate(shifted);
    const uint32_t n = uint32_t(folded);
    return {n & 1023u, float(folded - double(n))};
}
