#pragma once
// CGarnetMath: the kernel's fast scalar routines, all static. Square roots come from bit-level
// seeds refined by Newton steps, the base-2 logarithm and exponential from 64-entry tables and
// short polynomials. Long integers are 32 bits wide, as in the kernel's stored data.

#include <cstdint>

class CGarnetMath {
public:
    struct C3lVector {
        double x = 0.0, y = 0.0, z = 0.0;
    };

    static constexpr double pi_ = 3.14159265358979323846;
    static constexpr float pir_ = 3.14159265358979323846f;
    static constexpr double _2pi_ = 2.0 * pi_;
    static constexpr float _2pir_ = 2.0f * pir_;
    static constexpr float rscale_ = 2.3283064e-10f; // 2^-32

    // Fills the noise tables (zero until then); returns 1. Terminate does nothing.
    static int32_t Initialize();
    static int32_t Terminate() { return 1; }

    static float cos_(float x);
    static double cos_(double x);
    static float sin_(float x);
    static double sin_(double x);
    static float tan_(float x);
    static double tan_(double x);
    static float acos_(float x);
    static double acos_(double x);
    static float asin_(float x);
    static double asin_(double x);
    static float atan_(float x);
    static double atan_(double x);
    static float atan2_(float y, float x);
    static double atan2_(double y, double x);
    static float pow_(float x, float y);
    static double pow_(double x, double y);
    static double gammai_(double x, double g); // x^g
    static double gamma_(double x, double g);  // x^(1/g)

    static float fabs_(float x) { return x < 0 ? -x : x; }
    static double fabs_(double x) { return x < 0 ? -x : x; }
    static float fnabs_(float x) { return -fabs_(x); }
    static double fnabs_(double x) { return -fabs_(x); }
    static float sgn_(float x) { return x > 0 ? 1.0f : (x < 0 ? -1.0f : 0.0f); }
    static double sgn_(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

    // At or below 1e-307: -3.4e38.
    static double log2_(double x);
    static float log2_(float x);
    // Outside the double exponent range: 0 below, 3.4e38 above.
    static double exp2_(double x);
    static float exp2_(float x);
    static double log_(double x);
    static float log_(float x);
    static double log10_(double x);
    static float log10_(float x);
    static double exp_(double x);
    static float exp_(float x);
    static double cbrt_(double x);
    static float cbrt_(float x);

    // Tiny arguments (1e-18 float, 1e-150 double) give 0 and the large finite value.
    static float sqrt_(float x);
    static double sqrt_(double x);
    static float sqrtinv_(float x);
    static double sqrtinv_(double x);
    // Integer roots read the value as unsigned 32-bit.
    static uint32_t sqrt_(char x) { return isqrt_(static_cast<uint32_t>(x), 0); }
    static uint32_t sqrt_(unsigned char x) { return isqrt_(x, 0); }
    static uint32_t sqrt_(short x) { return isqrt_(static_cast<uint32_t>(x), 0); }
    static uint32_t sqrt_(unsigned short x) { return isqrt_(x, 0); }
    static uint32_t sqrt_(int32_t x) { return isqrt_(static_cast<uint32_t>(x), 0); }
    static uint32_t sqrt_(uint32_t x) { return isqrt_(x, 0); }
    static float sqrtinv_(char x) { return sqrtinv_(static_cast<float>(x)); }
    static float sqrtinv_(unsigned char x) { return sqrtinv_(static_cast<float>(x)); }
    static float sqrtinv_(short x) { return sqrtinv_(static_cast<float>(x)); }
    static float sqrtinv_(unsigned short x) { return sqrtinv_(static_cast<float>(x)); }
    static float sqrtinv_(int32_t x) { return sqrtinv_(static_cast<float>(x)); }
    static float sqrtinv_(uint32_t x) { return sqrtinv_(static_cast<float>(x)); }
    // floor(sqrt(x)). With cached non-zero, arguments near the previous one are answered from a
    // window of squares kept per thread.
    static uint32_t isqrt_(uint32_t x, unsigned char cached);
    static float hypot_(float a, float b) { return sqrt_(a * a + b * b); }
    static double hypot_(double a, double b) { return sqrt_(a * a + b * b); }
    static float hypot_(float a, float b, float c) { return sqrt_(a * a + b * b + c * c); }
    static double hypot_(double a, double b, double c) { return sqrt_(a * a + b * b + c * c); }
    static float hypotinv_(float a, float b) { return sqrtinv_(a * a + b * b); }
    static double hypotinv_(double a, double b) { return sqrtinv_(a * a + b * b); }
    static float hypotinv_(float a, float b, float c) { return sqrtinv_(a * a + b * b + c * c); }
    static double hypotinv_(double a, double b, double c) { return sqrtinv_(a * a + b * b + c * c); }
    // 1/x, sqrt(x) and 1/sqrt(x) in place (the work of the 604 variants below).
    static void invertarray_(double* values, uint32_t count) { invertarray604_(values, count); }
    static void sqrtarray_(double* values, uint32_t count) { sqrtarray604_(values, count); }
    static void sqrtinvarray_(double* values, uint32_t count) { sqrtinvarray604_(values, count); }

    // Seeds: the reciprocal square root seed with the caller's magic number, and the
    // reciprocal seed (magic - bits).
    static float frsqrte_(float x, uint32_t magic);
    static double frsqrte_(double x, uint32_t magic);
    static float frsqrte_(float* x, uint32_t magic);
    static double frsqrte_(double* x, uint32_t magic);
    static float fres_(float x, uint32_t magic);
    static double fres_(double x, uint32_t magic);
    static float fres_(float* x, uint32_t magic);
    static double fres_(double* x, uint32_t magic);
    // The seeds sqrt_ and sqrtinv_ start from (magic numbers 0x5F3997BB and 0x5FE732F7).
    static float __frsqrte(float x);
    static double __frsqrte(double x);

    static uint32_t cntlzw_(uint32_t x) { return 32 - left1_(x); }
    static int32_t mulhw_(int32_t a, int32_t b);
    static uint32_t mulhwu_(uint32_t a, uint32_t b);
    static int32_t div3_(int32_t x);
    static uint32_t div3_(uint32_t x) { return x / 3; }
    static int32_t div5_(int32_t x);
    static uint32_t div5_(uint32_t x);
    static int32_t div9_(int32_t x);
    static uint32_t div9_(uint32_t x);

    static int32_t iclamp_(int32_t x, uint32_t max);
    static int32_t iclamp_(int32_t x, int32_t lo, int32_t hi) { return x < lo ? lo : (x > hi ? hi : x); }
    static void iclamp_x(int32_t& x, uint32_t max) { x = iclamp_(x, max); }
    static void iclamp_x(int32_t& x, int32_t lo, int32_t hi) { x = iclamp_(x, lo, hi); }
    static void iclamp_x(uint32_t& x, uint32_t max) { x = x > max ? max : x; }
    static void iclamp_x(uint32_t& x, uint32_t lo, uint32_t hi) { x = x < lo ? lo : (x > hi ? hi : x); }
    static float clamp_(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
    static double clamp_(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }
    static void clamp_x(float& x, float lo, float hi) { x = clamp_(x, lo, hi); }
    static void clamp_x(double& x, double lo, double hi) { x = clamp_(x, lo, hi); }

    static int32_t min_(int32_t a, int32_t b, int32_t c);
    static int32_t max_(int32_t a, int32_t b, int32_t c);
    static int32_t med_(int32_t a, int32_t b, int32_t c);
    static int32_t span_(int32_t a, int32_t b, int32_t c) { return max_(a, b, c) - min_(a, b, c); }
    static int32_t mean_(int32_t a, int32_t b, int32_t c) { return div3_(a + b + c); }
    static int32_t min_(const int32_t v[], int n);
    static int32_t max_(const int32_t v[], int n);
    static int32_t med_(const int32_t v[], int n);
    static int32_t span_(const int32_t v[], int n) { return max_(v, n) - min_(v, n); }
    // Of 3, 5 or 9 values.
    static int32_t mean_(const int32_t v[], int n);

    static float uiunoise_(uint32_t a);
    static float uiunoise_(uint32_t a, uint32_t b);
    static float uiunoise_(uint32_t a, uint32_t b, uint32_t c);
    static float urunoise_(uint32_t a);
    static float urunoise_(uint32_t a, uint32_t b);
    static float urunoise_(uint32_t a, uint32_t b, uint32_t c);
    static float urgnoise_(uint32_t a);
    static float urgnoise_(uint32_t a, uint32_t b);
    static float urgnoise_(uint32_t a, uint32_t b, uint32_t c);
    static float srgnoise_(uint32_t a);
    static float srgnoise_(uint32_t a, uint32_t b);
    static float srgnoise_(uint32_t a, uint32_t b, uint32_t c);

    static float step_(float a, float b, float c, float d) { return b > a ? c : d; }
    static float pulse_(float a, float b, float c, float d, float e);
    static float bstep_(float a, float b, float c, float d, float e);
    static float smoothstep_(float x, float lo, float hi);
    static double bias_(double x, double b);
    static double gain_(double x, double g);
    // At 0 the limit, 1.
    static float sinc_(float x);
    static double sinc_(double x);
    static float sinc_(float x, float a);
    static double sinc_(double x, double a);

    // n = x truncated, minus 1 when x is negative; fraction = x - n (1 for a negative whole x).
    static void split1_(double x, double& fraction, int32_t& n);
    static void split1_(double x, float& fraction, int32_t& n);
    static void split2_(double x, double y, double& fx, double& fy, int32_t& nx, int32_t& ny);
    static void split2_(double x, double y, float& fx, float& fy, int32_t& nx, int32_t& ny);

    static double atanoid_(double x, double b, double c, double d, double e, double f, double t);
    static double logoid2_(double x, double b, double c, double d, double e);
    static double logoid_(double x, double b, double c, double d, double e, double scale);
    static double logoid10_(double x, double b, double c, double d, double e, double scale);
    static double sinoid_(double x, double b, double c, double d, double e);
    static double cosoid_(double x, double b, double c, double d, double e);

    // Multiply by the reciprocal length; a zero vector stays zero.
    static void normalize_(float& x, float& y);
    static void normalize_(double& x, double& y);
    static void normalize_(float& x, float& y, float& z);
    static void normalize_(double& x, double& y, double& z);
    static void reflectray_(const C3lVector& i, const C3lVector& n, C3lVector& out);
    // 1 on total reflection (refracted left unset), else the Fresnel reflectance.
    static float refractray_(const C3lVector& i, const C3lVector& n, double eta, C3lVector& reflected,
                             C3lVector& refracted);
    static bool xsectunitsphere_(double ox, double oy, double oz, double dx, double dy, double dz, double r2);
    static bool xsectunitcube_(double ox, double oy, double oz, double dx, double dy, double dz);
    // 0 with no real or a double root; else 1 with r1 <= r2.
    static int32_t solvequad_(double a, double b, double c, double& r1, double& r2);

private:
    friend struct GarnetMathPrivateAccess; // the tests' view of the private routines

    static uint32_t left1_(uint32_t x);
    // The array roots' work: the values of the whole groups of three take four Newton steps
    // from the seeds, a remainder of one or two goes through sqrt_, sqrtinv_ or a plain
    // division. Roots do not depend on a value's place (tiny values give what sqrt_ and
    // sqrtinv_ give); a reciprocal in a group differs from the division by a few units in the
    // last place.
    static void invertarray604_(double* values, uint32_t count);
    static void sqrtarray604_(double* values, uint32_t count);
    static void sqrtinvarray604_(double* values, uint32_t count);
    // Samples to floats in [1, 2), built by adding each sample into the mantissa of 1 (unsigned)
    // or 1.5 (signed): 1 + v/65536, 1.5 + v/65536, 1 + v/256, 1.5 + v/256. Only count rounded
    // down to a multiple of four is converted.
    static void fftconvert_(const unsigned short* samples, float* out, uint32_t count);
    static void fftconvert_(const short* samples, float* out, uint32_t count);
    static void fftconvert_(const unsigned char* samples, float* out, uint32_t count);
    static void fftconvert_(const char* samples, float* out, uint32_t count);
};

// The smallest or largest argument.
#define GARNET_MINMAX_(T)                                                                                          \
    inline T min(T a, T b) { return b < a ? b : a; }                                                               \
    inline T max(T a, T b) { return a < b ? b : a; }                                                               \
    inline T min(T a, T b, T c) { return min(min(a, b), c); }                                                      \
    inline T max(T a, T b, T c) { return max(max(a, b), c); }
GARNET_MINMAX_(char)
GARNET_MINMAX_(unsigned char)
GARNET_MINMAX_(short)
GARNET_MINMAX_(unsigned short)
GARNET_MINMAX_(int32_t)
GARNET_MINMAX_(uint32_t)
GARNET_MINMAX_(float)
GARNET_MINMAX_(double)
#undef GARNET_MINMAX_
