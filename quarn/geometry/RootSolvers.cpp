#include "quarn/geometry/RootSolvers.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

namespace {

// The power of two at or above x (x > 0): scaling by it is exact.
double RootScaleOf_(double x)
{
    int e = 0;
    (void)std::frexp(x, &e);
    return std::ldexp(1.0, e);
}

// About the binary exponent of the degree-th root of |v| (rounded up), from the exponent of v
// alone; INT_MIN for 0.
int RootExponentOf_(double v, int degree)
{
    if (v == 0.0)
        return std::numeric_limits<int>::min();
    const int e = std::ilogb(v) + 1;
    return e >= 0 ? (e + degree - 1) / degree : -(-e / degree);
}

// Newton steps on the monic polynomial t^n + k[n-1] t^(n-1) + ... + k[0] (n = 3 here), each kept
// only while it lowers the residual and stays within half the distance to the nearest other root,
// so two close roots are not drawn onto one.
void PolishRoots_(const double* k, int32_t degree, double* roots, int32_t n)
{
    const auto value = [&](double t, double& slope) {
        double f = 1.0, d = 0.0;
        for (int32_t i = degree - 1; i >= 0; --i) {
            d = d * t + f;
            f = f * t + k[i];
        }
        slope = d;
        return f;
    };
    for (int32_t i = 0; i < n; ++i) {
        double room = std::numeric_limits<double>::infinity();
        for (int32_t j = 0; j < n; ++j)
            if (j != i)
                room = std::fmin(room, 0.5 * std::fabs(roots[j] - roots[i]));
        double slope = 0.0;
        double f = value(roots[i], slope);
        for (int step = 0; step < 4 && f != 0.0 && slope != 0.0; ++step) {
            const double delta = f / slope;
            if (!(std::fabs(delta) < room))
                break;
            double nextSlope = 0.0;
            const double next = roots[i] - delta;
            const double g = value(next, nextSlope);
            if (!(std::fabs(g) < std::fabs(f)))
                break;
            roots[i] = next;
            f = g;
            slope = nextSlope;
        }
    }
}

// y^2 + b y + c in the scaled frame of the quartic solver: a discriminant within the tolerance
// gives one root, a clearly negative one none.
int32_t SolveScaledQuadratic_(double b, double c, double tolerance, double roots[2])
{
    const double h = -0.5 * b;
    const double d = h * h - c;
    if (d < -tolerance)
        return 0;
    if (d <= tolerance) {
        roots[0] = h;
        return 1;
    }
    // The root of larger magnitude first, the other from the product: no cancellation.
    const double big = h + (h < 0.0 ? -std::sqrt(d) : std::sqrt(d));
    roots[0] = big;
    roots[1] = big != 0.0 ? c / big : 0.0;
    return 2;
}

constexpr double kScaledRootTolerance_ = 1e-12;

// One Newton step on t^4 + a t^3 + b t^2 + c t + d for each root (every torus ray passes here):
// the solution's roots are close enough for one step to reach the rounding of the polynomial,
// and a step larger than half the distance to the nearest other root is not taken, so two close
// roots are not drawn onto one.
void PolishQuarticRoots_(double a, double b, double c, double d, double* roots, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        double room = std::numeric_limits<double>::infinity();
        for (int32_t j = 0; j < n; ++j)
            if (j != i)
                room = std::fmin(room, 0.5 * std::fabs(roots[j] - roots[i]));
        const double t = roots[i];
        const double f = (((t + a) * t + b) * t + c) * t + d;
        const double slope = ((4.0 * t + 3.0 * a) * t + 2.0 * b) * t + c;
        const double delta = f / slope;
        if (std::fabs(delta) < room)
            roots[i] = t - delta;
    }
}

// The largest real root of z^3 + b z^2 + c z + d, coefficients of size about 1 (the resolvent
// of the scaled quartic), with one Newton step.
double LargestCubicRoot_(double b, double c, double d)
{
    const double b2 = b * b;
    const double p = (c - b2 / 3.0) / 3.0;
    const double q = (2.0 / 27.0 * b * b2 - b * c / 3.0 + d) / 2.0;
    const double p3 = p * p * p;
    const double e = q * q + p3;
    double z;
    if (e < -kScaledRootTolerance_) {
        const double cosine = std::fmax(-1.0, std::fmin(1.0, -q / std::sqrt(-p3)));
        z = 2.0 * std::sqrt(-p) * std::cos(std::acos(cosine) / 3.0);
    } else if (e <= kScaledRootTolerance_) {
        const double u = std::cbrt(-q);
        z = std::fmax(2.0 * u, -u);
    } else {
        const double s = std::sqrt(e);
        const double big = std::cbrt(q > 0.0 ? -q - s : -q + s);
        z = big != 0.0 ? big - p / big : 0.0;
    }
    z -= b / 3.0;
    const double f = ((z + b) * z + c) * z + d;
    const double slope = (3.0 * z + 2.0 * b) * z + c;
    if (slope != 0.0) {
        const double next = z - f / slope;
        if (std::fabs(((next + b) * next + c) * next + d) < std::fabs(f))
            z = next;
    }
    return z;
}

} // namespace

int32_t SolveCubic(const double c[4], double roots[3])
{
    const double a = c[2] / c[3], b = c[1] / c[3], cc = c[0] / c[3];
    // The size of the roots, as a power of two; the zero tests are relative to it.
    const double size = std::fmax(std::fabs(a), std::fmax(std::sqrt(std::fabs(b)), std::cbrt(std::fabs(cc))));
    if (size == 0.0) {
        roots[0] = 0.0;
        return 1;
    }
    const double k = RootScaleOf_(size);
    const double as = a / k, bs = b / (k * k), cs = cc / (k * k * k);
    const double a2 = as * as;
    const double p = (bs - a2 / 3.0) / 3.0;
    const double q = (2.0 / 27.0 * as * a2 - as * bs / 3.0 + cs) / 2.0;
    const double p3 = p * p * p;
    const double d = q * q + p3;
    int32_t n;
    if (std::fabs(d) <= kScaledRootTolerance_) {
        if (std::fabs(q) <= kScaledRootTolerance_) {
            roots[0] = 0.0;
            n = 1;
        } else {
            const double u = std::cbrt(-q);
            roots[0] = 2.0 * u;
            roots[1] = -u;
            n = 2;
        }
    } else if (d < 0.0) {
        // Rounding may carry the cosine just past 1.
        const double cosine = std::fmax(-1.0, std::fmin(1.0, -q / std::sqrt(-p3)));
        const double phi = std::acos(cosine) / 3.0;
        const double s = 2.0 * std::sqrt(-p);
        roots[0] = s * std::cos(phi);
        roots[1] = -s * std::cos(phi + kThirdOfPi_);
        roots[2] = -s * std::cos(phi - kThirdOfPi_);
        n = 3;
    } else {
        // The cube root of larger magnitude first, the other from their product -p: the
        // difference of two nearly equal cube roots would lose the root.
        const double s = std::sqrt(d);
        const double big = std::cbrt(q > 0.0 ? -q - s : -q + s);
        roots[0] = big != 0.0 ? big - p / big : 0.0;
        n = 1;
    }
    for (int32_t i = 0; i < n; ++i)
        roots[i] = (roots[i] - as / 3.0) * k;
    const double monic[3] = {cc, b, a};
    PolishRoots_(monic, 3, roots, n);
    return n;
}

int32_t SolveQuarticFerrari(const double c[5], double roots[4])
{
    const double a = c[3] / c[4], b = c[2] / c[4], cc = c[1] / c[4], d = c[0] / c[4];
    const double a2 = a * a;
    const double p0 = -3.0 / 8.0 * a2 + b;
    const double q0 = a2 * a / 8.0 - a * b / 2.0 + cc;
    const double r0 = -3.0 / 256.0 * a2 * a2 + a2 * b / 16.0 - a * cc / 4.0 + d;
    // The depressed quartic y^4 + p y^2 + q y + r in a frame where its roots are of size about 1:
    // the zero tests there are relative to the coefficients.
    if (!std::isfinite(p0 + q0 + r0))
        return 0;
    const int exponent = std::max(RootExponentOf_(p0, 2), std::max(RootExponentOf_(q0, 3), RootExponentOf_(r0, 4)));
    if (exponent == std::numeric_limits<int>::min()) {
        roots[0] = roots[1] = -a / 4.0;
        return 2;
    }
    const double k = std::ldexp(1.0, exponent);
    const double p = p0 / (k * k), q = q0 / (k * k * k), r = r0 / (k * k * k * k);
    int32_t n = 0;
    if (std::fabs(r) <= kScaledRootTolerance_) {
        const double cubic[4] = {q, p, 0.0, 1.0};
        n = SolveCubic(cubic, roots);
        roots[n++] = 0.0;
    } else {
        // The largest root of the resolvent makes both 2z - p and z^2 - r non-negative.
        const double s = LargestCubicRoot_(-p / 2.0, -r, r * p / 2.0 - q * q / 8.0);
        const double v2 = std::fmax(0.0, 2.0 * s - p), u2 = std::fmax(0.0, s * s - r);
        // (y^2 + s)^2 = (v y - u)^2 with 2 u v = q: the larger of the two square roots is taken,
        // the other follows from the product.
        double u = std::sqrt(u2), v = std::sqrt(v2);
        if (v >= u)
            u = v > 0.0 ? q / (2.0 * v) : 0.0;
        else
            v = q / (2.0 * u);
        n = SolveScaledQuadratic_(-v, s + u, kScaledRootTolerance_, roots);
        n += SolveScaledQuadratic_(v, s - u, kScaledRootTolerance_, roots + n);
    }
    for (int32_t i = 0; i < n; ++i)
        roots[i] = roots[i] * k - a / 4.0;
    PolishQuarticRoots_(a, b, cc, d, roots, n);
    return n;
}
