#pragma once
// Real roots of the polynomials that the quadric and quartic shapes meet along a ray; each solver
// answers the number of roots it wrote. The quadratic solvers count a value whose magnitude is
// below 1e-10 as zero. The cubic and quartic solvers work in a frame scaled (by a power of two)
// to the size of their roots, count values below 1e-12 there as zero, and polish every root by
// Newton steps on the polynomial as given: their answers hold for coefficients of any size.

#include <cstdint>

constexpr double kRootEpsilon = 1e-10;

// a - b below -1e-10, and above 1e-10.
inline bool IsBelowByEps(double a, double b) { return a - b < -kRootEpsilon; }
inline bool IsAboveByEps(double a, double b) { return a - b > kRootEpsilon; }

// a t^2 + b t + c: none when a vanishes or the discriminant is at or below -1e-10; otherwise two
// roots in ascending order, a discriminant just below zero counting as zero (two equal roots).
int32_t SolveQuadraticAscending(double a, double b, double c, double roots[2]);
// c[2] t^2 + c[1] t + c[0] with c[2] not zero: one root for a vanishing discriminant, else two
// with the larger first.
int32_t SolveQuadratic(const double c[3], double roots[2]);
// c[3] t^3 + ... + c[0] with c[3] not zero: one to three roots, unsorted (the largest first when
// there are three).
int32_t SolveCubic(const double c[4], double roots[3]);
// c[4] t^4 + ... + c[0] with c[4] not zero (Ferrari's method, from the largest root of the
// resolvent cubic): up to four roots, unsorted; a tangent pair within the tolerance counts once.
int32_t SolveQuarticFerrari(const double c[5], double roots[4]);
