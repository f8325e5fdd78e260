#pragma once
// Real roots of the polynomials that the quadric and quartic shapes meet along a ray. Every
// solver counts a value whose magnitude is below 1e-10 as zero and answers the number of roots
// it wrote.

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
// c[3] t^3 + ... + c[0] with c[3] not zero: one to three roots, unsorted.
int32_t SolveCubic(const double c[4], double roots[3]);
// c[4] t^4 + ... + c[0] with c[4] not zero (Ferrari's method): up to four roots, unsorted.
int32_t SolveQuarticFerrari(const double c[5], double roots[4]);
