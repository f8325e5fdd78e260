#pragma once
// Small scalar helpers of the scene math: trigonometric wrappers, tolerant comparisons,
// determinants, an ordered quadratic solver and the soft falloff of blob elements.
// Tolerant comparisons are strict: a difference equal to the tolerance fails.

class C3dVector;
class C34Matrix;

double Sine(double a);
double Cosine(double a);
double ArcCosine(double a);
float ArcCosineF(float a);
// The angle widened, the sine or cosine taken in double and rounded to float.
float SineF(float a);
float CosineF(float a);
float ExpF(float a);

// -eps < value < eps, tested in that order; a NaN gives false.
inline bool IsNearZeroF(float value, float eps) { return -eps < value && eps > value; }
inline bool IsNearZero(const double& eps, const double& value) { return -eps < value && value < eps; }
// The signed difference a - b below eps (not its absolute value).
inline bool DifferenceBelow(const double& a, const double& b, const double& eps) { return a - b < eps; }

// The historical constant, slightly short of pi / 180: 180 degrees give 3.1415926535892.
inline double DegreesToRadians(double degrees) { return degrees * 0.01745329251994; }
// value becomes step x trunc(value / step + 0.5), the 0.5 taking the value's sign: halves
// are rounded away from zero.
void RoundToStep(float& value, float step);

inline double Square(double x) { return x * x; }
inline float SquareF(float x) { return x * x; }

inline double Determinant2x2(const double& a, const double& b, const double& c, const double& d)
{
    return a * d - b * c;
}
inline float Determinant2x2F(float a, float b, float c, float d) { return a * d - b * c; }

// Rows (a b c), (d e f), (g h i): the six products summed and subtracted in this order.
inline double Determinant3x3(double a, double b, double c, double d, double e, double f, double g, double h,
                             double i)
{
    return a * e * i + b * f * g + c * d * h - c * e * g - b * d * i - a * f * h;
}
inline double Determinant3x3ByRef(const double& a, const double& b, const double& c, const double& d,
                                  const double& e, const double& f, const double& g, const double& h,
                                  const double& i)
{
    return a * (e * i - f * h) - d * (b * i - c * h) + g * (b * f - c * e);
}
inline float Determinant3x3F(float a, float b, float c, float d, float e, float f, float g, float h, float i)
{
    return a * (e * i - f * h) - d * (b * i - c * h) + g * (b * f - c * e);
}

// Roots of a t^2 + b t + c = 0 with (a, b, c) the x, y, z of coefficients: 2 and the roots
// in ascending order, or 0 (outputs untouched) for a degenerate a or no two distinct roots.
int SolveQuadraticOrdered(const C3dVector& coefficients, double& first, double& second);

// The soft-object falloff of a point taken into an element's unit space by its matrix:
// 1 at the centre, 0 at squared distance 1 and beyond.
double SoftFalloff(const C3dVector& point, const C34Matrix& elementMatrix);
