#include "quarn/geometry/RootSolvers.h"

#include <cmath>

#include "fulcrum/core/Math.h"

namespace {
constexpr double kThirdOfPi_ = 3.14159265358979323846 / 3.0;

bool IsRootZero_(double x)
{
    return std::fabs(x) < kRootEpsilon;
}
} // namespace

int32_t SolveQuadraticAscending(double a, double b, double c, double roots[2])
{
    if (IsRootZero_(a))
        return 0;
    double d = b * b - 4.0 * a * c;
    if (d <= -kRootEpsilon)
        return 0;
    if (d < 0.0)
        d = 0.0;
    const double s = std::sqrt(d);
    const double r0 = (-b - s) / (2.0 * a), r1 = (-b + s) / (2.0 * a);
    roots[0] = r0 < r1 ? r0 : r1;
    roots[1] = r0 < r1 ? r1 : r0;
    return 2;
}

int32_t SolveQuadratic(const double c[3], double roots[2])
{
    const double p = c[1] / (2.0 * c[2]);
    const double q = c[0] / c[2];
    const double d = p * p - q;
    if (IsRootZero_(d)) {
        roots[0] = -p;
        return 1;
    }
    if (d < 0.0)
        return 0;
    const double s = std::sqrt(d);
    roots[0] = s - p;
    roots[1] = -s - p;
    return 2;
}

int32_t SolveCubic(const double c[4], double roots[3])
{
    const double a = c[2] / c[3], b = c[1] / c[3], cc = c[0] / c[3];
    const double a2 = a * a;
    const double p = (b - a2 / 3.0) / 3.0;
    const double q = (2.0 / 27.0 * a * a2 - a * b / 3.0 + cc) / 2.0;
    const double p3 = p * p * p;
    const double d = q * q + p3;
    int32_t n;
    if (IsRootZero_(d)) {
        if (IsRootZero_(q)) {
            roots[0] = 0.0;
            n = 1;
        } else {
            const double u = CMath::cbrt_(-q);
            roots[0] = 2.0 * u;
            roots[1] = -u;
            n = 2;
        }
    } else if (d < 0.0) {
        const double phi = std::acos(-q / std::sqrt(-p3)) / 3.0;
        const double s = 2.0 * std::sqrt(-p);
        roots[0] = s * std::cos(phi);
        roots[1] = -s * std::cos(phi + kThirdOfPi_);
        roots[2] = -s * std::cos(phi - kThirdOfPi_);
        n = 3;
    } else {
        const double s = std::sqrt(d);
        roots[0] = CMath::cbrt_(s - q) - CMath::cbrt_(s + q);
        n = 1;
    }
    for (int32_t i = 0; i < n; ++i)
        roots[i] -= a / 3.0;
    return n;
}

int32_t SolveQuarticFerrari(const double c[5], double roots[4])
{
    const double a = c[3] / c[4], b = c[2] / c[4], cc = c[1] / c[4], d = c[0] / c[4];
    const double a2 = a * a;
    const double p = -3.0 / 8.0 * a2 + b;
    const double q = a2 * a / 8.0 - a * b / 2.0 + cc;
    const double r = -3.0 / 256.0 * a2 * a2 + a2 * b / 16.0 - a * cc / 4.0 + d;
    int32_t n = 0;
    if (IsRootZero_(r)) {
        const double cubic[4] = {q, p, 0.0, 1.0};
        n = SolveCubic(cubic, roots);
        roots[n++] = 0.0;
    } else {
        const double resolvent[4] = {r * p / 2.0 - q * q / 8.0, -r, -p / 2.0, 1.0};
        double z[3];
        (void)SolveCubic(resolvent, z);
        const double s = z[0];
        double u = s * s - r, v = 2.0 * s - p;
        if (IsRootZero_(u))
            u = 0.0;
        else if (u > 0.0)
            u = std::sqrt(u);
        else
            return 0;
        if (IsRootZero_(v))
            v = 0.0;
        else if (v > 0.0)
            v = std::sqrt(v);
        else
            return 0;
        const double first[3] = {s - u, q < 0.0 ? -v : v, 1.0};
        n = SolveQuadratic(first, roots);
        const double second[3] = {s + u, q < 0.0 ? v : -v, 1.0};
        n += SolveQuadratic(second, roots + n);
    }
    for (int32_t i = 0; i < n; ++i)
        roots[i] -= a / 4.0;
    return n;
}
