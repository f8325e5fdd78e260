#pragma once
// CMath: the framework's static mathematical operations.
//
// Index
//   1. Table-driven approximations (Math.cpp): sine and cosine, logarithm, power of two,
//      wave and curve shapes, fast square roots, integer square root, spline, ray tests, FFT.
//   2. Small inline operations: angles, rounding, absolute values, bit rotations, fixed-point
//      division by 3, 5 and 9, clamps, medians, spans, means, float bit tricks, splitting,
//      shaping curves.
//   3. Free max and min overloads.
//
// The framework's "long" is 32 bits wide: int32_t and uint32_t stand for long and unsigned long.
// The integer square-root cache is per thread; everything else holds no state after the tables
// are built at library load.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

class C2Vector;
class C3lVector;

class CMath {
public:
    CMath() = default;
    CMath(const CMath&) = default;
    CMath& operator=(const CMath&) { return *this; }

    // Builds the sine tables (also done at library load); always true.
    static bool Initialize();
    static void Terminate() {}
    static void initsincos_();

    // ---- 1. Table-driven approximations -------------------------------------------------

    static void sincos_(float x, float& s, float& c);
    static void sincos_(double x, double& s, double& c);

    static double sinoid_(double x, float b, float c, float d, float e);
    static double cosoid_(double x, float b, float c, float d, float e);
    static double atanoid_(double x, double b, double c, double d, double e, double f, float g);
    static double logoid_(double x, double b, double c, double d, double e, double f);
    static double logoid2_(double x, double b, double c, double d, double e);
    static double logoid10_(double x, double b, double c, double d, double e, double f);

    static double log2_(double x);
    static float log2_(float x) { return float(log2_(double(x))); }
    static double log_(double x) { return log2_(x) * 0.6931471805599453; }
    static float log_(float x) { return float(log2_(double(x))) * 0.6931472f; }
    static double exp2_(double x);

    static float sqrt_(float x) { return std::sqrt(x); }
    static double sqrt_(double x) { return std::sqrt(x); }
    static float sqrtinv_(float x) { return 1.0f / std::sqrt(x); }
    static double sqrtinv_(double x) { return 1.0 / std::sqrt(x); }
    // sqrt(a / b) through a reciprocal square root estimate of a * b.
    static float sqrt_(float a, float b);
    static double sqrt_(double a, double b);

    // Starting estimates: magic - (bits >> 1) on the float, or on the high word of the double.
    static float frsqrte_(float x, uint32_t magic)
    {
        return std::bit_cast<float>(magic - ((std::bit_cast<uint32_t>(x) >> 1) & 0x3FFFFFFFu));
    }
    static double frsqrte_(double x, uint32_t magic)
    {
        return withHigh_(x, magic - ((high_(x) >> 1) & 0x3FFFFFFFu));
    }
    static float frsqrte_(float* x, uint32_t k) { return *x = frsqrte_(*x, k); }
    static double frsqrte_(double* x, uint32_t k) { return *x = frsqrte_(*x, k); }
    static float fres_(float x, uint32_t k)
    {
        return std::bit_cast<float>(k - std::bit_cast<uint32_t>(x));
    }
    static double fres_(double x, uint32_t k) { return withHigh_(x, k - high_(x)); }
    static float fres_(float* x, uint32_t k) { return *x = fres_(*x, k); }
    static double fres_(double* x, uint32_t k) { return *x = fres_(*x, k); }

    // In place over n elements: 1/x, sqrt(x), 1/sqrt(x) to full double precision.
    static void invertarray_(double* p, uint32_t n);
    static void sqrtarray_(double* p, uint32_t n);
    static void sqrtinvarray_(double* p, uint32_t n);

    // floor(sqrt(a)); the cache remembers the last result of the calling thread.
    static uint32_t isqrt_(uint32_t a, bool useCache);

    // Catmull-Rom curve through knots[1] (x = 0) .. knots[n - 2] (x = 1); 0 for n < 4.
    static double spline_(double x, const double* knots, uint32_t n);

    static bool xsectunitsphere_(double ox, double oy, double oz, double ux, double uy, double uz,
                                 double r2);
    static bool solvequad_(double a, double b, double c, double& r1, double& r2);
    static void reflectray_(const C3lVector* i, const C3lVector* n, C3lVector* r);
    // Fresnel reflectance of the surface; r gets the mirror and t the transmitted direction.
    static float refractray_(const C3lVector* i, const C3lVector* n, double eta, C3lVector* r,
                             C3lVector* t);

    // Spectrum of n real samples (n a power of two, at least 16; otherwise 0 and out untouched).
    // Returns the sum of the samples; out[k - 1] = 2 X[k] for k < n/2, out[n/2 - 1] = X[n/2].
    static float fftransform_(const float* in, C2Vector* out, uint32_t n);
    static float fftransform_(const uint16_t* in, float* scratch, C2Vector* out, uint32_t n);
    static float fftransform_(const uint8_t* in, float* scratch, C2Vector* out, uint32_t n);
    static float fftransform_(const int16_t* in, float* scratch, C2Vector* out, uint32_t n);
    static float fftransform_(const int8_t* in, float* scratch, C2Vector* out, uint32_t n);
    static float fftransform_(const char* in, float* scratch, C2Vector* out, uint32_t n)
    {
        return fftransform_(reinterpret_cast<const int8_t*>(in), scratch, out, n);
    }

    static uint32_t left1_(uint32_t a) { return 32u - uint32_t(std::countl_zero(a)); }
    static uint32_t cntlzw_(uint32_t a) { return uint32_t(std::countl_zero(a)); }
    static uint32_t div3_(uint32_t a) { return a / 3u; }

    // whole = trunc(x), one less for x < 0; frac = float(x) - whole.
    static void split1_(double x, float& frac, int32_t& whole)
    {
        whole = floorSplit_(x);
        frac = float(x) - float(whole);
    }

    // ---- 2. Small inline operations ------------------------------------------------------

    // x truncated toward zero into 32 bits; out-of-range values saturate and NaN gives 0.
    static int32_t trunc32_(double x)
    {
        if (!(x == x))
            return 0;
        if (x >= 2147483647.0)
            return std::numeric_limits<int32_t>::max();
        if (x <= -2147483648.0)
            return std::numeric_limits<int32_t>::min();
        return int32_t(x);
    }

    static double DegToRad(double x) { return x * 3.141592653589793 / 180.0; }
    static double RadToDeg(double x) { return x * 180.0 / 3.141592653589793; }
    static void Round(double& v, double step)
    {
        v = step * trunc32_(v >= 0 ? v / step + 0.5 : v / step - 0.5);
    }

    static float exp2_(float x) { return float(exp2_(double(x))); }
    static double exp_(double x) { return exp2_(x * 1.4426950408889634); }
    static float exp_(float x) { return float(exp2_(double(x * 1.442695f))); }
    static double log10_(double x) { return log2_(x) * 0.3010299956639812; }
    static float log10_(float x) { return float(log2_(double(x))) * 0.30103f; }

    // Equal or unordered operands give -x, so a zero or NaN comes back with its sign flipped.
    static double fabs_(double x) { return x > -x ? x : -x; }
    static float fabs_(float x) { return x > -x ? x : -x; }
    static double fnabs_(double x) { return x < -x ? x : -x; }
    static float fnabs_(float x) { return x < -x ? x : -x; }
    static float fmod_(float a, float b) { return std::fmod(a, b); }
    static float fmod_(double a, double b) { return std::fmod(float(a), float(b)); }

    static uint32_t rotl_(uint32_t x, uint32_t n) { return std::rotl(x, int(n & 31u)); }
    static uint32_t rotr_(uint32_t x, uint32_t n) { return std::rotr(x, int(n & 31u)); }
#define FC_ROTATIONS_(n)                                                                       \
    static uint32_t rotl##n##_(uint32_t x) { return std::rotl(x, n); }                         \
    static uint32_t rotr##n##_(uint32_t x) { return std::rotr(x, n); }
    FC_ROTATIONS_(1) FC_ROTATIONS_(2) FC_ROTATIONS_(3) FC_ROTATIONS_(4) FC_ROTATIONS_(5)
    FC_ROTATIONS_(6) FC_ROTATIONS_(7) FC_ROTATIONS_(8) FC_ROTATIONS_(9) FC_ROTATIONS_(10)
    FC_ROTATIONS_(11) FC_ROTATIONS_(12) FC_ROTATIONS_(13) FC_ROTATIONS_(14) FC_ROTATIONS_(15)
    FC_ROTATIONS_(16)
#undef FC_ROTATIONS_

    static int32_t mulhw_(int32_t a, int32_t b) { return int32_t((int64_t(a) * b) >> 32); }
    static uint32_t mulhwu_(uint32_t a, uint32_t b) { return uint32_t((uint64_t(a) * b) >> 32); }

    // a / 3 for a >= 0; below 0 the floor, except that multiples of 3 give a / 3 - 1.
    static int32_t div3_(int32_t a) { return mulhw_(a, 1431655766); }
    // a / 5 rounded down, exact below 84,194,565.
    static uint32_t div5_(uint32_t a)
    {
        uint32_t b = 3u * a;
        b = b + (b >> 4);
        b = b + (b >> 8);
        return (b + (b >> 16) + 2u) >> 4;
    }
    // a / 5 rounded up, exact from -671,088,644 to 352,630,020.
    static int32_t div5_(int32_t a)
    {
        uint32_t b = 3u * uint32_t(a);
        b = b + uint32_t(int32_t(b) >> 4);
        b = b + uint32_t(int32_t(b) >> 8);
        return int32_t(b + uint32_t(int32_t(b) >> 16) + 15u) >> 4;
    }
    // a / 9 rounded down, exact below 603,979,776.
    static uint32_t div9_(uint32_t a)
    {
        uint32_t b = 7u * a;
        b = b + (b >> 6);
        b = b + (b >> 12);
        return (b + (b >> 24) + 2u) >> 6;
    }
    // a / 9 rounded up, exact from -301,989,896 to 301,989,879.
    static int32_t div9_(int32_t a)
    {
        uint32_t b = 7u * uint32_t(a);
        b = b + uint32_t(int32_t(b) >> 6);
        b = b + uint32_t(int32_t(b) >> 12);
        return int32_t(b + uint32_t(int32_t(b) >> 24) + 62u) >> 6;
    }

    static int32_t med_(int32_t a, int32_t b, int32_t c)
    {
        return a < b ? (b < c ? b : (a < c ? c : a)) : (a < c ? a : (b < c ? c : b));
    }
    static int32_t med_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
    static int32_t med_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                        int32_t g, int32_t h, int32_t i);
    static int32_t min_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
    static int32_t min_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                        int32_t g, int32_t h, int32_t i);
    static int32_t max_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
    static int32_t max_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                        int32_t g, int32_t h, int32_t i);
    static int32_t span_(int32_t a, int32_t b, int32_t c);
    static int32_t span_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
    static int32_t span_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                         int32_t g, int32_t h, int32_t i);
    static int32_t mean_(int32_t a, int32_t b, int32_t c)
    {
        return div3_(int32_t(uint32_t(a) + uint32_t(b) + uint32_t(c)));
    }
    static int32_t mean_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
    static int32_t mean_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                         int32_t g, int32_t h, int32_t i);

    // v stays when it is at most hi; a value that is negative as a signed word becomes 0.
    static void iclamp_x(uint32_t& v, uint32_t hi)
    {
        if (v > hi)
            v = int32_t(v) < 0 ? 0u : hi;
    }
    static void iclamp_x(int32_t& v, int32_t lo, int32_t hi) { v = v < lo ? lo : (v > hi ? hi : v); }
    // The word is read as signed.
    static void iclamp_x(uint32_t& v, int32_t lo, int32_t hi)
    {
        int32_t s = int32_t(v);
        iclamp_x(s, lo, hi);
        v = uint32_t(s);
    }
    static int32_t iclamp_(int32_t a, uint32_t hi)
    {
        if (uint32_t(a) <= hi)
            return a;
        return a < 0 ? 0 : int32_t(hi);
    }
    static int32_t iclamp_(int32_t a, int32_t lo, int32_t hi)
    {
        uint32_t d = uint32_t(a) - uint32_t(lo);
        if (d <= uint32_t(hi) - uint32_t(lo))
            return a;
        return int32_t(d) < 0 ? lo : hi;
    }
    static uint16_t saddu16(uint16_t a, uint16_t b)
    {
        uint32_t s = uint32_t(a) + b;
        return uint16_t(s > 0xFFFFu ? 0xFFFFu : s);
    }

    static void normalize_(double& x, double& y)
    {
        double k = 1.0 / std::sqrt(x * x + y * y);
        x *= k;
        y *= k;
    }
    static void normalize_(double& x, double& y, double& z)
    {
        double k = 1.0 / std::sqrt(x * x + y * y + z * z);
        x *= k;
        y *= k;
        z *= k;
    }
    static void normalize_(float& x, float& y)
    {
        float k = float(1.0 / std::sqrt(double(x) * x + double(y) * y));
        x *= k;
        y *= k;
    }
    static void normalize_(float& x, float& y, float& z)
    {
        float k = float(1.0 / std::sqrt(double(x) * x + double(y) * y + double(z) * z));
        x *= k;
        y *= k;
        z *= k;
    }

    // i = trunc(x), one less for x < 0; frac = x - i: in [0, 1) for x >= 0, (0, 1] below.
    static void split1_(double x, double& frac, int32_t& i)
    {
        i = floorSplit_(x);
        frac = x - i;
    }
    static void split2_(double x, double y, double& fx, double& fy, int32_t& ix, int32_t& iy)
    {
        split1_(x, fx, ix);
        split1_(y, fy, iy);
    }
    static void split2_(double x, double y, float& fx, float& fy, int32_t& ix, int32_t& iy)
    {
        split1_(x, fx, ix);
        split1_(y, fy, iy);
    }

    static double step_(double x, double edge, double below, double above)
    {
        return x < edge ? below : above;
    }
    static float step_(float x, float edge, float below, float above)
    {
        return x < edge ? below : above;
    }
    static double pulse_(double x, double e0, double e1, double lo, double hi)
    {
        return step_(x, e0, lo, hi) - step_(x, e1, lo, hi);
    }
    static float pulse_(float x, float e0, float e1, float lo, float hi)
    {
        return step_(x, e0, lo, hi) - step_(x, e1, lo, hi);
    }
    static float bstep_(double x, double x0, double x1, float lo, float hi)
    {
        float t = float((x - x0) / (x1 - x0));
        return t < lo ? lo : (t > hi ? hi : t);
    }
    static double smoothstep_(double x, double e0, double e1)
    {
        if (x < e0)
            return 0.0;
        if (x >= e1)
            return 1.0;
        double t = (x - e0) / (e1 - e0);
        return t * t * (3.0 - 2.0 * t);
    }
    static float smoothstep_(float x, float e0, float e1)
    {
        if (x < e0)
            return 0.0f;
        if (x >= e1)
            return 1.0f;
        float t = (x - e0) / (e1 - e0);
        return t * t * (3.0f - 2.0f * t);
    }
    static double gammai_(double x, double g) { return std::pow(x, g); }
    static double gamma_(double x, double g) { return std::pow(x, 1.0 / g); }
    static double bias_(double x, double b)
    {
        return std::pow(x, log2_(b) * 0.6931471805599453 * -1.442695040888963);
    }
    static double gain_(double x, double g)
    {
        double b = 1.0 - g;
        return x < 0.5 ? bias_(2.0 * x, b) / 2.0 : 1.0 - bias_(2.0 - 2.0 * x, b) / 2.0;
    }
    // sin(pi x) / (pi x): NaN at 0, which callers avoid.
    static double sinc_(double x)
    {
        double a = 3.141592653589793 * x;
        return std::sin(a) / a;
    }
    static double sinc_(double x, double a) { return sinc_(x * a); }
    static float sinc_(float x)
    {
        float a = float(3.141592653589793 * x);
        return std::sin(a) / a;
    }
    static float sinc_(float x, float a) { return sinc_(x * a); }
    static float cbrt_(float x)
    {
        float a = fabs_(x);
        if (a < 1e-18f)
            return 0.0f;
        float r = exp2_(log2_(a) * 0.33333334f);
        return x < 0 ? -r : r;
    }
    static double cbrt_(double x)
    {
        double a = fabs_(x);
        if (a < 1e-150)
            return 0.0;
        double r = exp2_(log2_(a) * (1.0 / 3.0));
        return x < 0 ? -r : r;
    }
    // The ray against the sphere through the corners of the cube from -1 to 1.
    static bool xsectunitcube_(double ox, double oy, double oz, double ux, double uy, double uz)
    {
        return xsectunitsphere_(ox, oy, oz, ux, uy, uz, 3.0);
    }

private:
    static uint32_t high_(double x) { return uint32_t(std::bit_cast<uint64_t>(x) >> 32); }
    static double withHigh_(double x, uint32_t high)
    {
        uint64_t bits = (std::bit_cast<uint64_t>(x) & 0xFFFFFFFFu) | (uint64_t(high) << 32);
        return std::bit_cast<double>(bits);
    }
    static int32_t floorSplit_(double x)
    {
        int32_t i = trunc32_(x);
        return x < 0 && i != std::numeric_limits<int32_t>::min() ? i - 1 : i;
    }
    static void fftradix2_(C2Vector* v, uint32_t count);
};

// ---- Component arithmetic --------------------------------------------------------------
// The framework's integer values wrap around like 32-bit processor words; a division by zero
// gives 0 (and the one overflowing quotient, INT32_MIN / -1, wraps) instead of a fault.
namespace fcarith {
inline int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t div(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    if (b == -1)
        return sub(0, a);
    return a / b;
}
inline int32_t neg(int32_t a) { return sub(0, a); }
inline float add(float a, float b) { return a + b; }
inline float sub(float a, float b) { return a - b; }
inline float mul(float a, float b) { return a * b; }
inline float div(float a, float b) { return a / b; }
inline float neg(float a) { return -a; }
} // namespace fcarith

// ---- 3. Free max and min ---------------------------------------------------------------

#define FC_MINMAX2_(T)                                                                         \
    inline T max(T a, T b) { return a > b ? a : b; }                                           \
    inline T min(T a, T b) { return a < b ? a : b; }
#define FC_MINMAX3_(T)                                                                         \
    inline T max(T a, T b, T c)                                                                \
    {                                                                                          \
        T m = a > b ? a : b;                                                                   \
        return m > c ? m : c;                                                                  \
    }                                                                                          \
    inline T min(T a, T b, T c)                                                                \
    {                                                                                          \
        T m = a < b ? a : b;                                                                   \
        return m < c ? m : c;                                                                  \
    }
FC_MINMAX2_(char) FC_MINMAX2_(unsigned char) FC_MINMAX2_(short) FC_MINMAX2_(unsigned short)
FC_MINMAX2_(double)
FC_MINMAX3_(char) FC_MINMAX3_(unsigned char) FC_MINMAX3_(short) FC_MINMAX3_(unsigned short)
FC_MINMAX3_(int32_t) FC_MINMAX3_(uint32_t) FC_MINMAX3_(float) FC_MINMAX3_(double)
#undef FC_MINMAX2_
#undef FC_MINMAX3_
