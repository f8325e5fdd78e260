/*
 * Wraps the standard math functions and adds a quadratic solver, a distance falloff and rounding
 * to a step.
 */
#include "quarn/math/ScalarMath.h"

#include <cmath>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"

double Sine(double a) { return std::sin(a); }
double Cosine(double a) { return std::cos(a); }
double ArcCosine(double a) { return std::acos(a); }
float ArcCosineF(float a) { return std::acos(a); }
float SineF(float a) { return float(std::sin(double(a))); }
float CosineF(float a) { return float(std::cos(double(a))); }
float ExpF(float a) { return float(std::exp(double(a))); }

int SolveQuadraticOrdered(const C3dVector& coefficients, double& first, double& second)
{
    const double a = coefficients.x;
    const double b = coefficients.y;
    const double c = coefficients.z;
    if (-1e-10 < a && a < 1e-10) return 0;
    // Strict, so a double root counts as no solution; the negated form also sends NaN coefficients
    // here.
    if (!(4.0 * a * c < b * b)) return 0;
    const double s = std::sqrt(b * b - 4.0 * a * c);
    const double k = 1.0 / (a + a);
    const double r1 = (-b - s) * k;
    const double r2 = (-b + s) * k;
    // A negative a makes k negative and reverses the roots: (-1, 0, 1) gives r1 = 1 and r2 = -1.
    if (r2 < r1) {
        first = r2;
        second = r1;
    } else {
        first = r1;
        second = r2;
    }
    return 2;
}

double SoftFalloff(const C3dVector& point, const C34Matrix& elementMatrix)
{
    C3dVector p;
    elementMatrix.TransformPoint(point, p);
    const double d = p.x * p.x + p.y * p.y + p.z * p.z;
    if (d > 1.0) return 0.0;
    // d is the squared distance: d = 0.25, halfway out, gives -4.5 / 9 + 1 = 0.5, and d = 1 gives
    // exactly 0, so the cut-off above leaves no jump.
    return ((17.0 - 4.0 * d) * d - 22.0) * d / 9.0 + 1.0;
}

void RoundToStep(float& value, float step)
{
    const float half = value < 0.0f ? -0.5f : 0.5f;
    value = step * std::trunc(value / step + half);
}
