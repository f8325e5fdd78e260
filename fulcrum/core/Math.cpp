/*
 * Provides the numeric kernels of CMath: table-driven sine, cosine, logarithm and power of two,
 * square roots by estimate and refinement, ray and spline helpers, a Fourier transform of real
 * samples, and small integer statistics. gTableBuilder fills the tables during start-up, and the
 * functions that read them make no check that they are filled. The fast paths take IEEE floats and
 * doubles apart by their bits, so their range tests must come first. The transforms of integer
 * samples convert to float and join the float version, which runs fftradix2_ at half length and
 * then separates the result. After start-up the shared state changes only through Initialize,
 * while the square-root cache belongs to each thread.
 */
#include "fulcrum/core/Math.h"

#include "fulcrum/core/Vector.h"

#include <algorithm>
#include <array>
#include <cstring>

// Index
//   Tables and their construction
//   Sine and cosine
//   Curves
//   Logarithm and power of two
//   Square roots
//   Spline and ray tests
//   Fourier transform
//   Medians, extremes, spans and means

// ---- Tables and their construction -----------------------------------------------------

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct SinePair {
    float s; // sin(theta_i)
    float d; // sin(theta_(i+1)) - sin(theta_i)
};
struct FineRecord {
    double c, s;   // cos and sin of phi_k
    double dc, ds; // steps to phi_(k+1)
};

SinePair gCoarseF[256];
// Entry i holds the sine half a turn away from i, because the double sincos_ forms its index from
// the turn plus one half.
double gCoarseD[256];
// Splits one coarse step into 64, so coarse and fine together divide the turn into 256 * 64 =
// 16384 parts.
FineRecord gFine[64];
double gLogRecip[64]; // 64 / (64 + k)
double gLogTable[64]; // log2(1 + k / 64)
double gExpTable[64]; // 2^(k / 64)

uint8_t gBitReversed[256];

// The rows of the Catmull-Rom basis for t^3, t^2, t and 1.
constexpr float kCatmullRom[4][4] = {
    {-0.5f, 1.5f, -1.5f, 0.5f},
    {1.0f, -2.5f, 2.0f, -0.5f},
    {-0.5f, 0.0f, 0.5f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
};

void BuildConstantTables()
{
    for (int k = 0; k < 64; ++k) {
        gLogRecip[k] = 64.0 / (64 + k);
        gLogTable[k] = std::log2(1.0 + k / 64.0);
        gExpTable[k] = std::exp2(k / 64.0);
    }
    // Reverses the bits of each byte: 6 (00000110) becomes 0x60 (01100000). Reverse32 builds whole
    // words from these.
    for (int i = 0; i < 256; ++i) {
        uint8_t r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b))
                r |= uint8_t(0x80 >> b);
        gBitReversed[i] = r;
    }
}

// The tables exist before any other initialiser of the library runs.
struct TableBuilder {
    // The tables are plain arrays without initialisers of their own, so no later start-up step
    // clears what is filled in here.
    TableBuilder()
    {
        BuildConstantTables();
        CMath::initsincos_();
    }
};
__attribute__((init_priority(101))) TableBuilder gTableBuilder;

// The integer square-root cache: the last result r and the squares (r-1)^2 .. (r+2)^2.
struct IsqrtCache {
    uint32_t r = 0;
    uint32_t sq[4] = {1, 0, 1, 4};
};
// One cache per thread, so isqrt_ needs no lock.
thread_local IsqrtCache tIsqrt;

uint32_t High(double x) { return uint32_t(std::bit_cast<uint64_t>(x) >> 32); }
uint32_t Low(double x) { return uint32_t(std::bit_cast<uint64_t>(x)); }
double FromWords(uint32_t high, uint32_t low)
{
    return std::bit_cast<double>((uint64_t(high) << 32) | low);
}

} // namespace

// Writes the same sine values again, so repeating it changes no result; it must not overlap a
// sincos_ call on another thread, which would be reading the tables.
bool CMath::Initialize()
{
    initsincos_();
    return true;
}

void CMath::initsincos_()
{
    const double step = kTwoPi / 256;
    for (int i = 0; i < 256; ++i) {
        double theta = i * step + 4.768380676995615e-7;
        double s = std::sin(theta);
        gCoarseF[i].s = float(s);
        gCoarseF[i].d = float(std::sin(theta + step) - s);
        gCoarseD[i] = std::sin((i ^ 128) * step);
    }
    const double fine = kTwoPi / 16384;
    for (int k = 0; k < 64; ++k) {
        double c0 = std::cos(k * fine), s0 = std::sin(k * fine);
        double c1 = std::cos((k + 1) * fine), s1 = std::sin((k + 1) * fine);
        gFine[k] = FineRecord{c0, s0, c1 - c0, s1 - s0};
    }
}

// ---- Sine and cosine -------------------------------------------------------------------

void CMath::sincos_(float x, float& s, float& c)
{
    // Works in turns rather than radians: 8 bits of the fraction choose a table step and the next
    // 15 bits interpolate within it.
    float q = x * 0.15915494f;
    uint32_t qb = std::bit_cast<uint32_t>(q);
    int32_t e = int32_t((qb >> 23) & 0xFF);
    // Below 2^-23 of a turn the sine equals its angle to float precision; the test also bounds the
    // right shift below to 23.
    if (e < 104) {
        s = x;
        c = 1.0f;
        return;
    }
    // From 2^24 turns on, a float has no fractional bits left, so the angle counts as whole turns.
    // Infinity and NaN have exponent 255 and also end here, giving 0 and 1.
    if (e > 150) {
        s = 0.0f;
        c = 1.0f;
        return;
    }
    // The turn as a fixed-point number with 23 fractional bits; whole turns wrap away.
    uint32_t m = (qb & 0x7FFFFFu) | 0x800000u;
    // The exponent tests above leave shifts of 0 to 23, which are defined for 32 bits. Bits pushed
    // out at the top are whole turns.
    uint32_t u = e >= 127 ? m << (e - 127) : m >> (127 - e);
    // The complement is the negative less one unit, 2^-23 of a turn.
    if (qb & 0x80000000u)
        u = ~u;
    uint32_t i = (u >> 15) & 255;
    // Adding 2^21, a quarter of 2^23, turns the sine table into a cosine table; the mask wraps
    // past the end of the turn.
    uint32_t j = ((u + (1u << 21)) >> 15) & 255;
    float f = float(u & 32767) / 32768.0f;
    float S = gCoarseF[i].s + f * gCoarseF[i].d;
    float C = gCoarseF[j].s + f * gCoarseF[j].d;
    // A chord lies inside the circle by about step^2 / 2 * f * (1 - f), with step = 2 pi / 256;
    // scaling by that amount removes most of the interpolation error and leaves the table points
    // unchanged.
    float h = 0.0003011964f * f * (1.0f - f);
    s = S + S * h;
    c = C + C * h;
}

// Splits the 52 mantissa bits of the shifted turn into 8 for the coarse angle, 6 for the fine
// angle and 38 for interpolation, then joins the two angles by the addition theorems. For x = pi /
// 2 the turn is 0.25, y is 1.75 and the coarse index 192, whose entry is the sine of step 64,
// which is 1.
void CMath::sincos_(double x, double& s, double& c)
{
    const double kRound = 3.0 * 2251799813685248.0; // 3 * 2^51
    double q = x * 0.15915494309189535;
    // Adding and subtracting kRound rounds q to a whole number, as doubles of that size are spaced
    // by 1. This needs q well below 2^51 in magnitude and arithmetic that the compiler does not
    // regroup. y lands in [1, 2], so its mantissa is the fraction of a turn plus one half.
    double y = q + 1.5 - ((q + kRound) - kRound);
    uint64_t bits = std::bit_cast<uint64_t>(y);
    uint32_t hi = uint32_t(bits >> 32);
    // In the high word a quarter turn is 2^18 of the 2^20 mantissa steps. A carry into the
    // exponent is masked off below, and the fine index bits are not affected.
    uint32_t quarter = hi + (1u << 18);
    double sc = gCoarseD[(hi >> 12) & 255];
    double cc = gCoarseD[(quarter >> 12) & 255];
    const FineRecord& f = gFine[(quarter >> 6) & 63];
    double l = double(bits & ((uint64_t(1) << 38) - 1)) * (1.0 / 274877906944.0);
    double cf = f.c + l * f.dc;
    double sf = f.s + l * f.ds;
    // Cosine and sine of the sum of the coarse and fine angles.
    double o = cc * cf - sc * sf;
    double m = cc * sf + sc * cf;
    // Lift the chord of the linear fine interpolation back onto the circle.
    double r = l - l * l;
    // The factors are step^2 / 2 and step^3 / 6 for step = 2 pi / 16384: the first restores the
    // length lost to the chord, the second the small error in angle.
    double t = 1.0 + 7.353428305007039e-8 * r;
    double r2 = 9.400014787479394e-12 * (r - 2.0 * l * r);
    c = o * t - m * r2;
    s = o * r2 + m * t;
}

// ---- Curves ----------------------------------------------------------------------------

namespace {

// r split into a whole part k (one less below 0) and t = r - k; answers whether k is odd.
bool SplitOdd(double r, double& t)
{
    // Exact negative whole numbers also move down: -2.0 gives k = -3 and t = 1, not k = -2 and t =
    // 0. The curves must therefore agree at both ends of a half period.
    double k = std::trunc(r);
    if (r < 0)
        k -= 1.0;
    t = r - k;
    // fmod keeps the parity test valid when k is too large for an integer type.
    return std::fmod(k, 2.0) != 0.0;
}

// The mantissa of x as [1, 2) and its unbiased exponent; x must be normal and positive.
double Mantissa(double x, int32_t& exponent)
{
    uint64_t bits = std::bit_cast<uint64_t>(x);
    exponent = int32_t((bits >> 52) & 0x7FF) - 1023;
    return std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
}

} // namespace

// Approximates a sine with one cubic per half period, negated on odd ones. b is both the phase and
// half the peak: with b = 0.5 the value at e * x = 0.5 is 1. Neighbouring halves join without a
// jump only if d - c = 4 * b.
double CMath::sinoid_(double x, float b, float c, float d, float e)
{
    double t;
    bool odd = SplitOdd(e * x - b, t);
    double v = 2.0 * b - (d - c * t) * t * t;
    return odd ? -v : v;
}

// As sinoid_ but with no phase and with peak b, so the halves join only if d - c = 2 * b; b = 1, c
// = 4, d = 6 meets this.
double CMath::cosoid_(double x, float b, float c, float d, float e)
{
    double t;
    bool odd = SplitOdd(e * x, t);
    double v = b - (d - c * t) * t * t;
    return odd ? -v : v;
}

// Evaluates m + e m^2 + d m^3 + c m^4 + b m^5 on the magnitude and restores the sign at the end.
// Beyond g it uses g / a and subtracts from f, the identity atan(a) = pi / 2 - atan(1 / a) when g
// is 1 and f is pi / 2.
double CMath::atanoid_(double x, double b, double c, double d, double e, double f, float g)
{
    double a = std::fabs(x);
    bool outer = g < a;
    double m = outer ? g / a : a;
    double m2 = m * m;
    m = m + m2 * (m2 * (c + b * m) + (e + d * m));
    if (outer)
        m = f - m;
    return x < 0 ? -m : m;
}

// Adds the binary exponent to a cubic in the mantissa. The curve passes powers of two without a
// jump only if the cubic rises by 1 from g = 1 to g = 2, that is 7b + 3c + d = 1.
double CMath::logoid2_(double x, double b, double c, double d, double e)
{
    // Written as a negated comparison so that NaN is caught along with zero, negative and
    // subnormal input; the result is then 0, not minus infinity.
    if (!(x > 1e-307))
        return 0.0;
    int32_t E;
    double g = Mantissa(x, E);
    return (b * g + c) * g * g + (d * g + e) + E;
}

// f rescales the base-two result to another base, for example ln 2 for natural logarithms.
double CMath::logoid_(double x, double b, double c, double d, double e, double f)
{
    return logoid2_(x, b, c, d, e) * f;
}

double CMath::logoid10_(double x, double b, double c, double d, double e, double f)
{
    return logoid2_(x, b, c, d, e) * f;
}

// ---- Logarithm and power of two --------------------------------------------------------

double CMath::log2_(double x)
{
    // Zero and negative input both give minus infinity. The limit also keeps subnormal numbers,
    // which lack the implicit leading bit, away from Mantissa.
    if (x <= 1e-307)
        return -std::numeric_limits<double>::infinity();
    int32_t E;
    double m = Mantissa(x, E);
    // The top six mantissa bits pick the nearest table point below m, leaving b between 0 and
    // about 1 / 64, where the short series suffices. For x = 10, E is 3, m is 1.25, k is 16 and b
    // is about 0, so the result is 3 + log2(1.25), about 3.3219.
    uint32_t k = (High(x) >> 14) & 63;
    double b = m * gLogRecip[k] - 1.0;
    double b2 = b * b;
    double poly = 1.442695040888937 - 0.7213475204127876 * b +
                  b2 * (0.48089833404997356 - 0.36067132973951144 * b +
                        b2 * (0.2883070248990067 - 0.22949900023246153 * b));
    return E + gLogTable[k] + b * poly;
}

// Splits 2^x into a power of two from the exponent field, a table factor and a polynomial. For x =
// 3.5, a is 1026.5, e is 1025, y is 1.5, k is 32 and z is 1, giving 4 * 1.41421 * 2, about
// 11.3137.
double CMath::exp2_(double x)
{
    double a = x + 1023.0;
    // NaN must leave here, as the conversion to an integer below is undefined for it.
    if (a != a)
        return a;
    if (a < 2.0) // the exponent field would fall below 1
        return 0.0;
    if (a >= 2049.0)
        return std::numeric_limits<double>::infinity();
    // One less than the whole part, so that y falls in [1, 2) and its mantissa bits are exactly
    // the fraction; the polynomial approximates 2^z with z near 1 and so supplies the missing
    // factor of 2.
    int32_t e = int32_t(a) - 1;
    double y = a - e;
    uint64_t yb = std::bit_cast<uint64_t>(y);
    uint32_t k = uint32_t(yb >> 46) & 63;
    // Clears the six bits already covered by the table, leaving z in [1, 1 + 1 / 64).
    double z = std::bit_cast<double>(yb & ~(uint64_t(63) << 46));
    double z2 = z * z;
    double p = z2 * (z2 * (0.0026811946517564956 * z + 0.005830032491308937) +
                     (0.06087614283854009 * z + 0.23603244393034895)) +
               (0.6948749415195616 * z + 0.9997052445684839);
    // For e = 2047 these bits are infinity, so results too large for a double come out as
    // infinity.
    double scale = std::bit_cast<double>(uint64_t(e) << 52);
    return scale * gExpTable[k] * p;
}

// ---- Square roots ----------------------------------------------------------------------

float CMath::sqrt_(float a, float b)
{
    // The result is a / sqrt(a * b), which for positive input is sqrt(a / b): a = 8 and b = 2 give
    // p = 16, y = 0.25 and the result 2. With b = 1 it is the plain root of a.
    float p = a * b;
    if (p > 9.999999350456404e-39f) {
        float half = 1.5f * p - p;
        float y = frsqrte_(p, 0x5F3997BBu);
        // Newton's step for 1 / sqrt(p); each one roughly squares the relative error.
        y = y * (1.5f - half * y * y);
        y = y * (1.5f - half * y * y);
        return a * y * (1.5f - half * y * y);
    }
    if (p > 0.0f) {
        // Lifts a tiny product by 2^24 into the normal range; the reciprocal root then comes out
        // 2^12 too small, hence the factor 4096.
        float y = frsqrte_(p * 16777216.0f, 0x5F3997BBu);
        return a * y * 4096.0f;
    }
    // Reached by zero, negative and NaN products.
    return 0.0f;
}

double CMath::sqrt_(double a, double b)
{
    double p = a * b;
    if (p > 1e-307) {
        double half = 1.5 * p - p;
        double y = frsqrte_(p, 0x5FE732F7u);
        for (int i = 0; i < 4; ++i)
            y = y * (1.5 - half * y * y);
        return a * y * (1.5 - half * y * y);
    }
    if (p > 0.0) {
        // The same scaling with 2^52 and its root 2^26.
        double y = frsqrte_(p * 4503599627370496.0, 0x5FE732F7u);
        return a * y * 67108864.0;
    }
    return 0.0;
}

namespace {

// Subtracting half the high word from a constant halves and negates the exponent, which
// approximates 1 / sqrt(x). The mask drops the sign bit shifted down from x; the low word is
// carried along unchanged, since Rsqrt refines the rest.
double RsqrtEstimate(double x)
{
    return FromWords(0x5FE732F7u - ((High(x) >> 1) & 0x3FFFFFFFu), Low(x));
}

double Rsqrt(double x)
{
    double half = 0.5 * x;
    double y = RsqrtEstimate(x);
    for (int i = 0; i < 5; ++i)
        y = y * (1.5 - half * y * y);
    return y;
}

// The largest multiple of three not above n: 7 gives 6. The array functions refine that many
// elements by iteration and leave the last one or two to ordinary arithmetic, so the last bits of
// a result can depend on its position.
uint32_t Grouped(uint32_t n) { return n - n % 3; }

} // namespace

void CMath::invertarray_(double* p, uint32_t n)
{
    uint32_t g = Grouped(n);
    for (uint32_t i = 0; i < g; ++i) {
        double x = p[i];
        // Subtracting the high word negates the exponent and keeps the sign. For x = 2 the
        // estimate is about 0.4747, and the first Newton step brings it to about 0.4987.
        double y = FromWords(0x7FDE61EEu - High(x), Low(x));
        for (int k = 0; k < 4; ++k)
            y = y * (2.0 - x * y);
        p[i] = y;
    }
    for (uint32_t i = g; i < n; ++i)
        p[i] = 1.0 / p[i];
}

void CMath::sqrtarray_(double* p, uint32_t n)
{
    uint32_t g = Grouped(n);
    // A zero stays zero: its estimate is large but finite, and the product with the element is 0.
    for (uint32_t i = 0; i < g; ++i)
        p[i] = p[i] * Rsqrt(p[i]);
    for (uint32_t i = g; i < n; ++i)
        p[i] = std::sqrt(p[i]);
}

void CMath::sqrtinvarray_(double* p, uint32_t n)
{
    uint32_t g = Grouped(n);
    for (uint32_t i = 0; i < g; ++i)
        p[i] = Rsqrt(p[i]);
    for (uint32_t i = g; i < n; ++i)
        p[i] = 1.0 / std::sqrt(p[i]);
}

// Returns the root rounded down. With the cache, an argument whose root is within one of the
// previous root needs only comparisons, which suits slowly changing input.
uint32_t CMath::isqrt_(uint32_t a, bool useCache)
{
    IsqrtCache& cache = tIsqrt;
    // For r = 0 the square of r - 1 wraps to 1, so an argument of 0 misses and is computed in
    // full. Near the top of the range the last square wraps to a small number, which makes the
    // test fail rather than give a wrong root.
    if (useCache && a >= cache.sq[0] && a < cache.sq[3]) {
        uint32_t r = a < cache.sq[1] ? cache.r - 1 : (a < cache.sq[2] ? cache.r : cache.r + 1);
        if (r != cache.r) {
            cache.r = r;
            // The squares must move together with r, or the next lookup would compare against the
            // wrong bounds.
            for (uint32_t k = 0; k < 4; ++k)
                cache.sq[k] = (r - 1 + k) * (r - 1 + k);
        }
        return r;
    }
    uint32_t root = 0;
    uint32_t n = left1_(a);
    if (n > 0) {
        // Bring in the significant bit pairs from the top, one result bit per pair.
        uint32_t shift = (32 - n) & ~1u;
        // The shift is even, so bit pairs stay aligned. For a = 10 the pairs are 10 and 10: the
        // first gives root 1 with remainder 1, the second compares 6 with 5 and gives root 3 with
        // remainder 1.
        uint32_t v = a << shift;
        uint32_t rem = 0;
        for (uint32_t round = 0; round < 16 - shift / 2; ++round) {
            rem = (rem << 2) | (v >> 30);
            v <<= 2;
            root <<= 1;
            uint32_t trial = (root << 1) | 1;
            if (rem >= trial) {
                rem -= trial;
                root |= 1;
            }
        }
    }
    if (useCache) {
        cache.r = root;
        for (uint32_t k = 0; k < 4; ++k)
            cache.sq[k] = (root - 1 + k) * (root - 1 + k);
    }
    return root;
}

// ---- Spline and ray tests --------------------------------------------------------------

double CMath::spline_(double x, const double* knots, uint32_t n)
{
    if (n < 4 || !knots)
        return 0.0;
    // Clamps to [0, 1]; NaN fails the first comparison and becomes 0.
    x = x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0;
    const uint32_t segments = n - 3;
    double xs = x * segments;
    // Capping b puts x = 1 at the end of the last segment instead of reading past the knots. With
    // n = 6 there are 3 segments, and x = 0.5 gives b = 1 and t = 0.5. The curve runs from
    // knots[1] to knots[n - 2]; the outer two only shape its slope.
    uint32_t b = std::min(uint32_t(xs), n - 4);
    double t = xs - b;
    const double* k = knots + b;
    double c[4];
    for (int row = 0; row < 4; ++row)
        c[row] = kCatmullRom[row][0] * k[0] + kCatmullRom[row][1] * k[1] +
                 kCatmullRom[row][2] * k[2] + kCatmullRom[row][3] * k[3];
    return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
}

bool CMath::xsectunitsphere_(double ox, double oy, double oz, double ux, double uy, double uz,
                             double r2)
{
    // The sphere is centred on the origin with squared radius r2, and the direction u must have
    // length 1 for the distance test below to hold.
    double oo = ox * ox + oy * oy + oz * oz;
    if (oo < r2)
        return true;
    double ouX = ox * ux;
    double ouYZ = oy * uy + oz * uz;
    // True when o . u is positive: the ray starts outside and heads away.
    if (-ouYZ < ouX)
        return false;
    double ou = ouX + ouYZ;
    // Squared distance from the centre to the line; a ray that only touches the sphere does not
    // count.
    return oo - ou * ou < r2;
}

bool CMath::solvequad_(double a, double b, double c, double& r1, double& r2)
{
    double d = b * b - 4.0 * a * c;
    // A double root, no real root and NaN all return false and leave r1 and r2 untouched.
    if (!(d > 0.0))
        return false;
    double root = std::sqrt(d);
    // Adds numbers of like sign, so no digits cancel when b^2 is much larger than 4ac; the other
    // root follows from c / q. For 1, -3, 2, q is 2 and the roots are 1 and 2. a must not be zero.
    double q = b > 0 ? -0.5 * (b + root) : -0.5 * (b - root);
    double x1 = c / q, x2 = q / a;
    r1 = std::min(x1, x2);
    r2 = std::max(x1, x2);
    return true;
}

// n must have unit length. The new components are computed before r is written, so r may be the
// same vector as i or n.
void CMath::reflectray_(const C3lVector* i, const C3lVector* n, C3lVector* r)
{
    double k = 2.0 * (i->x * n->x + i->y * n->y + i->z * n->z);
    r->Set(i->x - k * n->x, i->y - k * n->y, i->z - k * n->z);
}

float CMath::refractray_(const C3lVector* i, const C3lVector* n, double eta, C3lVector* r,
                         C3lVector* t)
{
    double g = -(i->x * n->x + i->y * n->y + i->z * n->z);
    // r is written before i and n are read again for t, so it must not be either of them.
    r->Set(i->x + 2.0 * g * n->x, i->y + 2.0 * g * n->y, i->z + 2.0 * g * n->z);
    float ef = float(eta), gf = float(g);
    float m = ef * ef + gf * gf;
    // Returns full reflection and leaves t unwritten.
    if (m <= 1.0f)
        return 1.0f;
    // A negative radicand would mean total reflection; transmit along the grazing direction.
    double radicand = 1.0 - (1.0 - g * g) * eta * eta;
    double k = eta * g - std::sqrt(radicand > 0.0 ? radicand : 0.0);
    t->Set(eta * i->x + k * n->x, eta * i->y + k * n->y, eta * i->z + k * n->z);
    // From here on the Fresnel reflectance for unpolarised light is computed. With eta = 1.5 and g
    // = 1, s is 1.5, e is 0.5, o is 2.5, and w and z * z are both 2.25, which gives 0.04.
    float s = std::sqrt(m - 1.0f);
    float e = s - gf;
    float w = (gf * e + 1.0f) * (gf * e + 1.0f);
    float o = gf + s;
    float z = gf * o - 1.0f;
    return ((w + z * z) * e * e) / (2.0f * o * o * w);
}

// ---- Fourier transform -----------------------------------------------------------------

namespace {

bool IsTransformSize(uint32_t n) { return n >= 16 && (n & (n - 1)) == 0; }

uint32_t Reverse32(uint32_t v)
{
    return (uint32_t(gBitReversed[v & 255]) << 24) | (uint32_t(gBitReversed[(v >> 8) & 255]) << 16) |
           (uint32_t(gBitReversed[(v >> 16) & 255]) << 8) | gBitReversed[v >> 24];
}

} // namespace

// In-place complex transform with the kernel e^(+2 pi i jk / count), count a power of two.
void CMath::fftradix2_(C2Vector* v, uint32_t count)
{
    const uint32_t bits = left1_(count) - 1;
    for (uint32_t i = 0; i < count; ++i) {
        // Keeps the low bits of the index in reversed order: with count 8, 1 goes to 4 and 3 to 6.
        // A count of 1 has no index bits, and a shift by 32 would be undefined.
        uint32_t j = bits ? Reverse32(i) >> (32 - bits) : 0;
        // Swaps each pair once; without the test the second visit would undo the first.
        if (j > i)
            std::swap(v[i], v[j]);
    }
    // Each pass joins neighbouring transforms of length half into ones of twice that length, which
    // relies on the bit-reversed order.
    for (uint32_t half = 1; half < count; half <<= 1) {
        // Twiddles by rotation from the angle's cosine minus one and sine, kept in double.
        double angle = kTwoPi / (2.0 * half);
        double cm1 = std::cos(angle) - 1.0, sn = std::sin(angle);
        double wr = 1.0, wi = 0.0;
        for (uint32_t k = 0; k < half; ++k) {
            float fr = float(wr), fi = float(wi);
            for (uint32_t i = k; i < count; i += 2 * half) {
                C2Vector& a = v[i];
                C2Vector& b = v[i + half];
                float tr = b.x * fr - b.y * fi;
                float ti = b.x * fi + b.y * fr;
                b.x = a.x - tr;
                b.y = a.y - ti;
                a.x = a.x + tr;
                a.y = a.y + ti;
            }
            // Both parts are computed from the old pair before either is replaced.
            double nr = wr + (wr * cm1 - wi * sn);
            double ni = wi + (wi * cm1 + wr * sn);
            wr = nr;
            wi = ni;
        }
    }
}

float CMath::fftransform_(const float* in, C2Vector* out, uint32_t n)
{
    if (!IsTransformSize(n) || !in || !out)
        return 0.0f;
    const uint32_t N = n / 2;
    // Packs even samples as real and odd samples as imaginary parts, so a transform of half the
    // length does the work. out needs room for n / 2 elements.
    for (uint32_t j = 0; j < N; ++j)
        out[j] = C2Vector(in[2 * j], in[2 * j + 1]);
    fftradix2_(out, N);

    // Split the half-length transform Z into the spectrum X of the real samples:
    // 2 X[k] = (Z[k] + conj Z[N-k]) - i w^k (Z[k] - conj Z[N-k]), w = e^(2 pi i / n).
    const float dc = out[0].x + out[0].y;
    const float nyquist = out[0].x - out[0].y;
    const double angle = kTwoPi / n;
    const double cm1 = std::cos(angle) - 1.0, sn = std::sin(angle);
    // Starts at w^1, as the loop begins with k = 1.
    double wr = 1.0 + cm1, wi = sn;
    for (uint32_t k = 1; k <= N / 2; ++k) {
        // Copies, because both slots are overwritten below. At k = N / 2 they are the same slot,
        // and both formulas give the same value there.
        C2Vector zk = out[k], zn = out[N - k];
        float er = zk.x + zn.x, ei = zk.y - zn.y; // Z[k] + conj Z[N-k]
        float dr = zk.x - zn.x, di = zk.y + zn.y; // Z[k] - conj Z[N-k]
        float fr = float(wr), fi = float(wi);
        // -i w d = (w.i d.r + w.r d.i) + i (w.i d.i - w.r d.r)
        float pr = fi * dr + fr * di, pi = fi * di - fr * dr;
        out[k] = C2Vector(er + pr, ei + pi);
        // The partner N-k has w^(N-k) = -conj w^k and swaps the roles of Z[k] and Z[N-k].
        out[N - k] = C2Vector(er - pr, -(ei - pi));
        double nr = wr + (wr * cm1 - wi * sn);
        double ni = wi + (wi * cm1 + wr * sn);
        wr = nr;
        wi = ni;
    }
    // Drops the constant term, which is returned instead, so out[k - 1] holds frequency k and the
    // last element the highest one. The ranges overlap, hence memmove. Frequencies below the
    // highest carry a factor of 2 that the constant and highest terms do not.
    std::memmove(out, out + 1, (N - 1) * sizeof(C2Vector));
    out[N - 1] = C2Vector(nyquist, 0.0f);
    return dc;
}

namespace {

// Samples written into the mantissa of a float of [1, 2): value = base + v / range.
template <class S> void Convert(const S* in, float* out, uint32_t n, uint32_t base, int shift)
{
    for (uint32_t i = 0; i < n; ++i) {
        // Adding base makes signed samples non-negative, and the shift fills the 23 mantissa bits.
        // A uint16_t v becomes 1 + v / 65536; an int16_t of 0 becomes 1.5.
        uint32_t mant = uint32_t(int32_t(in[i]) + int32_t(base)) << shift;
        out[i] = std::bit_cast<float>(0x3F800000u | (mant & 0x7FFFFFu));
    }
}

template <class S>
float TransformConverted(const S* in, float* scratch, C2Vector* out, uint32_t n, uint32_t base,
                         int shift, float offset)
{
    if (!IsTransformSize(n) || !in || !scratch || !out)
        return 0.0f;
    // scratch must hold n floats.
    Convert(in, scratch, n, base, shift);
    return CMath::fftransform_(scratch, out, n) - offset;
}

} // namespace

float CMath::fftransform_(const uint16_t* in, float* scratch, C2Vector* out, uint32_t n)
{
    return TransformConverted(in, scratch, out, n, 0, 7, 1.0f);
}

float CMath::fftransform_(const uint8_t* in, float* scratch, C2Vector* out, uint32_t n)
{
    return TransformConverted(in, scratch, out, n, 0, 15, 1.0f);
}

float CMath::fftransform_(const int16_t* in, float* scratch, C2Vector* out, uint32_t n)
{
    return TransformConverted(in, scratch, out, n, 0x8000, 7, 1.5f);
}

float CMath::fftransform_(const int8_t* in, float* scratch, C2Vector* out, uint32_t n)
{
    return TransformConverted(in, scratch, out, n, 0x80, 15, 1.5f);
}

// ---- Medians, extremes, spans and means ------------------------------------------------

namespace {

template <size_t N> int32_t MedianOf(std::array<int32_t, N> v)
{
    // Partial ordering is enough to put the middle element in place; v is a copy, and N must be
    // odd for a true median.
    std::nth_element(v.begin(), v.begin() + N / 2, v.end());
    return v[N / 2];
}

template <size_t N> int64_t SumOf(const std::array<int32_t, N>& v)
{
    int64_t s = 0;
    for (int32_t x : v)
        s += x;
    return s;
}

} // namespace

int32_t CMath::med_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    return MedianOf<5>({a, b, c, d, e});
}

int32_t CMath::med_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                    int32_t h, int32_t i)
{
    return MedianOf<9>({a, b, c, d, e, f, g, h, i});
}

int32_t CMath::min_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    return std::min({a, b, c, d, e});
}

int32_t CMath::min_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                    int32_t h, int32_t i)
{
    return std::min({a, b, c, d, e, f, g, h, i});
}

int32_t CMath::max_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    return std::max({a, b, c, d, e});
}

int32_t CMath::max_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                    int32_t h, int32_t i)
{
    return std::max({a, b, c, d, e, f, g, h, i});
}

// The difference of two int32_t values may not fit in one, as with the largest value and -1, so it
// goes through fcarith::sub rather than a plain minus.
int32_t CMath::span_(int32_t a, int32_t b, int32_t c)
{
    return fcarith::sub(std::max({a, b, c}), std::min({a, b, c}));
}

int32_t CMath::span_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    return fcarith::sub(max_(a, b, c, d, e), min_(a, b, c, d, e));
}

int32_t CMath::span_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                     int32_t h, int32_t i)
{
    return fcarith::sub(max_(a, b, c, d, e, f, g, h, i), min_(a, b, c, d, e, f, g, h, i));
}

int32_t CMath::mean_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    // The sum is exact in 64 bits but is cut to 32 before the division, so the mean holds only
    // while the sum fits in an int32_t.
    return div5_(int32_t(uint32_t(SumOf<5>({a, b, c, d, e}))));
}

int32_t CMath::mean_(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                     int32_t h, int32_t i)
{
    return div9_(int32_t(uint32_t(SumOf<9>({a, b, c, d, e, f, g, h, i}))));
}
