/*
 * Merges several samples of one noise function, taken at halved, rotated or shifted copies of a
 * point, into one value. NoiseModeFunction splits a mode word into a combiner and an octave count,
 * and the caller then runs that combiner with a noise function, a point, a selector and the count.
 * A null noise function ends a combiner with 0.5 before the point is read. The combiners differ in
 * how they move the point between octaves and in how they merge: weighted mean, minimum, maximum,
 * product or compounded sum.
 */
#include "quarn/material/NoiseModes.h"

#include <algorithm>
#include <cmath>

#include "quarn/material/NoiseTypes.h"

namespace {

// The weighted mean of the halving octaves: f0 at p, then p halved n times, weights base^k.
double NoiseModeHalving(NoiseFunction f, double* p, int32_t selector, int32_t n, double base)
{
    // With base 2 and n = 2 the weights are 1, 2 and 4 over a total of 7, so the broadest octave
    // supplies 4/7 of the result.
    double sum = f(p, selector);
    double total = 1.0;
    double w = 1.0;
    for (int32_t k = 1; k <= n; ++k) {
        p[0] *= 0.5;
        p[1] *= 0.5;
        p[2] *= 0.5;
        w *= base;
        sum += w * f(p, selector);
        total += w;
    }
    return sum / total;
}

// Shrinks by about 0.666, turns x and y by about 10 degrees and shifts, so successive octaves do
// not line up; the origin goes to (425, 733, 523).
inline void NoiseModeTa(double* p)
{
    const double x = p[0], y = p[1];
    p[0] = 0.656 * x + 425.0 - 0.11533333333 * y;
    p[1] = 0.11533333333 * x + 0.656 * y + 733.0;
    p[2] = 0.6666 * p[2] + 523.0;
}

// A 10 degree turn and a shift, with c applied to both: for c = 0.65 the origin moves to (276.25,
// 476.45, 339.95).
inline void NoiseModeTb(double* p, double c)
{
    const double x = p[0], y = p[1];
    p[0] = c * (0.984 * x + 425.0 - 0.173 * y);
    p[1] = c * (0.173 * x + 733.0 + 0.984 * y);
    p[2] = c * (p[2] + 523.0);
}

// t adds samples one by one: 1 and 2 add the turned copies of the point, 3 the halved point, 4 and
// 5 the turned copies of that. Above 5 nothing more is added.
template <bool Max>
double NoiseModeRotations(NoiseFunction f, const double* given, int32_t selector, int32_t t)
{
    auto op = [](double a, double b) { return Max ? std::max(a, b) : std::min(a, b); };
    auto rotated = [&](const double* q, double& value) {
        // The pointer comparison tells the two passes apart: the full-size point needs t of 1 and
        // 2, the halved one 4 and 5.
        if (t >= 1 + (q == given ? 0 : 3)) {
            const double r1[3] = {-q[2], q[1], q[0]};
            value = op(value, f(r1, selector));
        }
        if (t >= 2 + (q == given ? 0 : 3)) {
            double r2[3];
            // Swapping y and z leaves x as it was, so a noise that reads x alone would repeat its
            // first value; selector 0 therefore brings y into x.
            if (selector != 0) {
                r2[0] = q[0], r2[1] = q[2], r2[2] = q[1];
            } else {
                r2[0] = -q[1], r2[1] = q[0], r2[2] = q[2];
            }
            value = op(value, f(r2, selector));
        }
    };
    double v = f(given, selector);
    rotated(given, v);
    if (t <= 2)
        return v;
    const double half[3] = {given[0] * 0.5, given[1] * 0.5, given[2] * 0.5};
    double u = f(half, selector);
    rotated(half, u);
    return (u + v) * 0.5;
}

} // namespace

double ModeHalving2(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    return f ? NoiseModeHalving(f, p, selector, n, 2.0) : 0.5;
}

double ModeHalving18(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    return f ? NoiseModeHalving(f, p, selector, n, 1.8) : 0.5;
}

double ModeHalving15(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    return f ? NoiseModeHalving(f, p, selector, n, 1.5) : 0.5;
}

double ModeWeightedMax(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    if (!f)
        return 0.5;
    double m = f(p, selector);
    double w = 1.0;
    for (int32_t k = 1; k <= n; ++k) {
        NoiseModeTa(p);
        // The weight grows to 1.5^n, and dividing by the last one keeps the result within 0..1 for
        // noise in that range. For n = 1 it is max(f0, 1.5 f1) / 1.5.
        w *= 1.5;
        m = std::max(m, w * f(p, selector));
    }
    return m / w;
}

double ModeHeterogeneous(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    if (!f)
        return 0.5;
    if (n <= 0)
        return f(p, selector);
    // Starts at the coarsest scale and doubles from there: n = 3 starts at 0.25. n = 1 starts at
    // 0.5, as n = 2 does.
    const double c = n == 1 ? 0.5 : std::pow(0.5, double(n - 1));
    double q[3] = {c * p[0], c * p[1], c * p[2]};
    const double base = f(q, selector);
    double sum = base, total = 1.0, term = base, w = 1.0;
    for (int32_t k = 1; k <= n; ++k) {
        const double x = q[0], y = q[1];
        q[0] = 2.0 * (0.9396 * x - 0.342 * y);
        q[1] = 2.0 * (0.342 * x + 0.9396 * y);
        q[2] *= 2.0;
        w *= 0.65;
        // Each term is scaled by the one before it, so detail fades where the coarser value is
        // low. With 0.5 from both samples and n = 1, term is 0.5 * 0.6 * 0.65 = 0.195 and the
        // result 0.695 / 1.65, about 0.421.
        term = f(q, selector) * (term + 0.1) * w;
        sum += term;
        total += w;
    }
    return sum / total;
}

double ModeRotatedMean(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    if (!f)
        return 0.5;
    double sum = f(p, selector), total = 1.0, w = 1.0;
    double q[3] = {p[0], p[1], p[2]};
    for (int32_t k = 1; k <= n; ++k) {
        NoiseModeTb(q, 0.65);
        w *= 1.8;
        sum += w * f(q, selector);
        total += w;
    }
    return sum / total;
}

double ModeRotatedMin(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    if (!f)
        return 0.5;
    double m = f(p, selector);
    double q[3] = {p[0], p[1], p[2]};
    for (int32_t k = 1; k <= n; ++k) {
        NoiseModeTb(q, 0.75);
        m = std::min(m, f(q, selector));
    }
    return m;
}

double ModeRotatedProduct(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    if (!f)
        return 0.5;
    double r = f(p, selector);
    for (int32_t k = 1; k <= n; ++k) {
        NoiseModeTb(p, 0.6);
        r *= f(p, selector);
    }
    return r;
}

double ModeEdge(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    if (!f)
        return 0.5;
    // A difference of 1 / gain already saturates the edge: 0.125 for n = 0, 0.1 for n = 2.
    const double gain = double(n + 8);
    double q[3] = {p[0] + 0.15, p[1] + 0.15, p[2] + 0.15};
    auto edge = [&] { return std::min(1.0, gain * std::fabs(f(p, selector) - f(q, selector))); };
    double sum = edge(), total = 1.0, w = 1.0;
    for (int32_t k = 1; k <= n; ++k) {
        for (int a = 0; a < 3; ++a) {
            // Both points are halved, so the gap between them shrinks as well, from 0.15 to 0.075
            // after one step.
            p[a] *= 0.5;
            q[a] *= 0.5;
        }
        w *= 1.8;
        sum += w * edge();
        total += w;
    }
    return sum / total;
}

double ModeRotationsMax(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    return f ? NoiseModeRotations<true>(f, p, selector, n) : 0.5;
}

double ModeRotationsMin(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    return f ? NoiseModeRotations<false>(f, p, selector, n) : 0.5;
}

double ModeSwirledHalving(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    if (!f)
        return 0.5;
    const double quarter[3] = {p[0] * 0.25, p[1] * 0.25, p[2] * 0.25};
    const double a = kNoiseTwoPi * DisplacedLatticeSum(quarter, 2);
    // Moves the point by 12 units in a noise-chosen direction before halving. The local q also
    // takes the writes of NoiseModeHalving, so p stays as given.
    double q[3] = {(12.0 * std::cos(a) + p[0]) * 0.5, (12.0 * std::sin(a) + p[1]) * 0.5, p[2] * 0.5};
    return NoiseModeHalving(f, q, selector, n, 1.8);
}

double ModeDriftMax(NoiseFunction f, double* p, int32_t selector, int32_t n)
{
    if (!f)
        return 0.5;
    const double x = p[0];
    double m = f(p, selector);
    for (int32_t k = 1; k <= n; ++k) {
        for (int a = 0; a < 3; ++a)
            p[a] = 0.95 * p[a] + 331.33;
        m = std::max(m, f(p, selector));
    }
    p[0] = x;
    return m;
}

SNoiseModeChoice NoiseModeFunction(int32_t word)
{
    static constexpr NoiseMode kNoiseModeTable[13] = {
        ModeHalving2,       ModeHalving18,    ModeHalving15,   ModeWeightedMax,   ModeHeterogeneous,
        ModeRotatedMean,    ModeRotatedMin,   ModeRotatedProduct, ModeEdge,       ModeRotationsMax,
        ModeRotationsMin,   ModeSwirledHalving, ModeDriftMax,
    };
    // The low 8 bits do not matter here. For word 12032, m is 47, which gives combiner 4
    // (ModeHeterogeneous) with 7 octaves.
    const int32_t m = word >> 8;
    if (m < 0)
        return {ModeHalving2, 0};
    const int32_t combiner = m / 10;
    return {combiner <= 12 ? kNoiseModeTable[combiner] : ModeHalving2, m % 10};
}
