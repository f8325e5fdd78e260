/*
 * Supplies scalar, array and small vector maths, much of it built on the bit patterns of
 * floating-point numbers: integer arithmetic makes a seed or splits off the exponent, then Newton
 * steps or a short polynomial finish. The log_, exp_ and cbrt_ families go through log2_ and
 * exp2_, and normalize_ goes through sqrtinv_, so a change there reaches them too. The noise
 * functions read tables that Initialize must fill first. The other state kept between calls is the
 * window of squares that isqrt_ reuses.
 */
#include "garnet/kernel/GarnetMath.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace {

constexpr float kGarnetFloatHuge = 3.4e38f;
constexpr double kGarnetDoubleHuge = 1.7e308;

// The fixed random words whose bytes drive the noise-table shuffle.
constexpr std::array<uint32_t, 64> MakeGarnetNoiseWords()
{
    std::array<uint32_t, 64> words{};
    // An xorshift generator: the state must start nonzero, since zero would only produce zero
    // again. The fixed seed gives the same shuffle in every run.
    uint32_t s = 0x9E3779B9u;
    for (uint32_t& w : words) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        w = s;
    }
    return words;
}
constexpr std::array<uint32_t, 64> noise32_ = MakeGarnetNoiseWords();

// Permutation and value tables, zero until Initialize; entries 256-259 repeat 0-3.
uint8_t uiun_[260];
float urun_[260];
float urgn_[260];
float srgn_[260];

// Replaces the sign, exponent and top 20 mantissa bits and keeps the lower 32, so the double
// estimates need only 32-bit arithmetic.
double GarnetHighWordSet(double x, uint32_t high)
{
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    return std::bit_cast<double>((static_cast<uint64_t>(high) << 32) | (bits & 0xFFFFFFFFu));
}

uint32_t GarnetHighWord(double x) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(x) >> 32); }

// Shifting the bits right halves the exponent and subtracting from magic negates it, which gives
// roughly 1/sqrt(x) for positive x. With 0x5F3997BB, 4.0 (0x40800000) becomes 0x3EF997BB, about
// 0.487 where 0.5 is exact.
float GarnetRsqrtSeed(float x, uint32_t magic)
{
    return std::bit_cast<float>(magic - ((std::bit_cast<uint32_t>(x) >> 1) & 0x3FFFFFFFu));
}

double GarnetRsqrtSeed(double x, uint32_t magic)
{
    return GarnetHighWordSet(x, magic - ((GarnetHighWord(x) >> 1) & 0x3FFFFFFFu));
}

// 1/sqrt(x) of a double: the seed refined by four Newton steps.
double GarnetRsqrtSteps(double x)
{
    double y = GarnetRsqrtSeed(x, 0x5FE732F7u);
    const double h = 0.5 * x;
    // Each step roughly squares the relative error, so four bring a seed a few percent off to
    // about double precision.
    for (int i = 0; i < 4; ++i)
        y = y * (1.5 - h * y * y);
    return y;
}

// The isqrt_ window: the last root and the squares of r - 1 .. r + 2.
struct GarnetIsqrtCache {
    bool valid = false;
    uint32_t root = 0;
    uint64_t sq[4] = {};
    // The squares are 64-bit because (r + 2)^2 passes 32 bits for the largest roots. For r = 0 the
    // first two entries are both 0, so no x falls between them and the root is not stepped below
    // 0.
    void Centre(uint32_t r)
    {
        valid = true;
        root = r;
        for (int i = 0; i < 4; ++i) {
            const int64_t v = static_cast<int64_t>(r) - 1 + i;
            sq[i] = v < 0 ? 0 : static_cast<uint64_t>(v * v);
        }
    }
};
// One window per thread, so cached calls need no lock.
thread_local GarnetIsqrtCache garnetIsqrtCache;

// Finds the root one binary digit at a time, starting from the largest power of four not above x;
// rem is what is left of x. For 10, bit 4 leaves rem 6 and root 4, then bit 1 leaves rem 1 and
// root 3. For 0 the bit shifts out in the first loop and the root stays 0.
uint32_t GarnetIsqrtDigits(uint32_t x)
{
    uint32_t root = 0;
    uint32_t rem = x;
    uint32_t bit = 1u << 30;
    while (bit > x)
        bit >>= 2;
    while (bit != 0) {
        if (rem >= root + bit) {
            rem -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

} // namespace

int32_t CGarnetMath::Initialize()
{
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        uiun_[i] = static_cast<uint8_t>(i);
        // The curve runs from 0 to 1 and is flattest in the middle, which crowds the values around
        // 0.5: t = 0.25 gives 0.34375.
        urgn_[i] = static_cast<float>(2 * t * t * t - 3 * t * t + 2 * t);
    }
    for (int i = 0; i < 256; ++i) {
        // Byte i % 4 of word i / 4 picks the swap partner. Swapping keeps uiun_ a permutation of 0
        // to 255, and moving urgn_ in step keeps each curve value with its number.
        const int j = (noise32_[i / 4] >> (8 * (i % 4))) & 0xFF;
        std::swap(uiun_[i], uiun_[j]);
        std::swap(urgn_[i], urgn_[j]);
    }
    // Derived after the shuffle so that both follow the permuted order; urun_ spans 0 to 1 and
    // srgn_ -0.5 to 0.5.
    for (int i = 0; i < 256; ++i) {
        urun_[i] = uiun_[i] / 255.0f;
        srgn_[i] = urgn_[i] - 0.5f;
    }
    for (int i = 0; i < 4; ++i) {
        uiun_[256 + i] = uiun_[i];
        urun_[256 + i] = urun_[i];
        urgn_[256 + i] = urgn_[i];
        srgn_[256 + i] = srgn_[i];
    }
    return 1;
}

float CGarnetMath::cos_(float x) { return std::cos(x); }
double CGarnetMath::cos_(double x) { return std::cos(x); }
float CGarnetMath::sin_(float x) { return std::sin(x); }
double CGarnetMath::sin_(double x) { return std::sin(x); }
float CGarnetMath::tan_(float x) { return std::tan(x); }
double CGarnetMath::tan_(double x) { return std::tan(x); }
float CGarnetMath::acos_(float x) { return std::acos(x); }
double CGarnetMath::acos_(double x) { return std::acos(x); }
float CGarnetMath::asin_(float x) { return std::asin(x); }
double CGarnetMath::asin_(double x) { return std::asin(x); }
float CGarnetMath::atan_(float x) { return std::atan(x); }
double CGarnetMath::atan_(double x) { return std::atan(x); }
float CGarnetMath::atan2_(float y, float x) { return std::atan2(y, x); }
double CGarnetMath::atan2_(double y, double x) { return std::atan2(y, x); }
float CGarnetMath::pow_(float x, float y) { return std::pow(x, y); }
double CGarnetMath::pow_(double x, double y) { return std::pow(x, y); }
// For positive x these two undo each other; g must not be 0 in gamma_.
double CGarnetMath::gammai_(double x, double g) { return std::pow(x, g); }
double CGarnetMath::gamma_(double x, double g) { return std::pow(x, 1.0 / g); }

// Splits x into 2^e * m with m in [1, 2), then m into 1 + k/64, from its top six mantissa bits,
// and a factor 1 + a with a below 1/64, small enough for a short series. For 10: e = 3, m = 1.25,
// k = 16, a = 0, so the result is 3 + log2(1.25) = 3.3219. Zero, negative and tiny x give -3.4e38,
// which also fits a float.
double CGarnetMath::log2_(double x)
{
    if (x <= 1e-307)
        return -3.4e38;
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const int k = static_cast<int>((bits >> 46) & 63);
    const double a = m * (64.0 / (64 + k)) - 1.0;
    const double poly =
        a * (1.442695040888937 -
             a * (0.7213475204127876 -
                  a * (0.48089833404997356 -
                       a * (0.36067132973951144 - a * (0.2883070248990067 - 0.22949900023246153 * a)))));
    return e + std::log2(1.0 + k / 64.0) + poly;
}

float CGarnetMath::log2_(float x) { return static_cast<float>(log2_(static_cast<double>(x))); }

// Adds the exponent bias and splits the sum so that d lies in [1, 2). The top six mantissa bits of
// d give j; clearing them leaves r in [1, 1 + 1/64), where p approximates 2^r. For 3.5: s =
// 1026.5, n = 1025, d = 1.5, j = 32, r = 1, giving 2^0.5 * 2^2 * 2 = 11.31.
double CGarnetMath::exp2_(double x)
{
    const double s = x + 1023.0;
    // The negated range also catches NaN, which returns 0, and keeps the cast to int64_t within
    // range.
    if (!(s > -1.0e9 && s < 1.0e9))
        return s > 0 ? 3.4e38 : 0.0;
    const int64_t n = static_cast<int64_t>(std::trunc(s)) - 1;
    if (n < 0)
        return 0.0;
    if (n > 2047)
        return 3.4e38;
    const double d = s - static_cast<double>(n);
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    const int j = static_cast<int>((bits >> 46) & 63);
    const double r = std::bit_cast<double>(bits & ~(63ull << 46));
    const double p = 0.9997052445684839 + 0.6948749415195616 * r +
                     r * r *
                         (0.23603244393034895 + 0.06087614283854009 * r +
                          r * r * (0.005830032491308937 + 0.0026811946517564956 * r));
    const double result = std::exp2(j / 64.0) * std::ldexp(1.0, static_cast<int>(n - 1023)) * p;
    return std::isfinite(result) ? result : 3.4e38;
}

// The double version can return finite values above 3.4e38, so the bound is applied again before
// narrowing.
float CGarnetMath::exp2_(float x) { return static_cast<float>(std::min(exp2_(static_cast<double>(x)), 3.4e38)); }

double CGarnetMath::log_(double x) { return log2_(x) * 0.6931471805599453; }
float CGarnetMath::log_(float x) { return log2_(x) * 0.6931471805599453f; }
double CGarnetMath::log10_(double x) { return log2_(x) * 0.3010299956639812; }
float CGarnetMath::log10_(float x) { return log2_(x) * 0.3010299956639812f; }
double CGarnetMath::exp_(double x) { return exp2_(x * 1.4426950408889634); }
float CGarnetMath::exp_(float x) { return exp2_(x * 1.4426950408889634f); }

// Logarithms need a positive argument, so the magnitude goes through them and the sign is put
// back: for -8, log2 of 8 is 3, a third of that is 1, and the result is about -2.
double CGarnetMath::cbrt_(double x)
{
    if (fabs_(x) < 1e-150)
        return 0.0;
    return sgn_(x) * exp2_(log2_(fabs_(x)) / 3.0);
}

float CGarnetMath::cbrt_(float x)
{
    if (fabs_(x) < 1e-18f)
        return 0.0f;
    return sgn_(x) * exp2_(log2_(fabs_(x)) / 3.0f);
}

// Computes x * (1 / sqrt(x)), which avoids a division. Two Newton steps refine the seed and the
// third is folded into the return. Zero, negatives and x up to 1e-18 give 0.
float CGarnetMath::sqrt_(float x)
{
    if (x <= 1e-18f)
        return 0.0f;
    float y = GarnetRsqrtSeed(x, 0x5F3997BBu);
    const float h = 0.5f * x;
    y = y * (1.5f - h * y * y);
    y = y * (1.5f - h * y * y);
    return x * y * (1.5f - h * y * y);
}

float CGarnetMath::sqrtinv_(float x)
{
    // Zero and negatives have no usable seed; they get a large finite value instead of infinity.
    if (x <= 1e-18f)
        return kGarnetFloatHuge;
    float y = GarnetRsqrtSeed(x, 0x5F3997BBu);
    const float h = 0.5f * x;
    for (int i = 0; i < 3; ++i)
        y = y * (1.5f - h * y * y);
    return y;
}

double CGarnetMath::sqrt_(double x)
{
    if (x <= 1e-150)
        return 0.0;
    return x * sqrtinv_(x);
}

double CGarnetMath::sqrtinv_(double x)
{
    if (x <= 1e-150)
        return kGarnetDoubleHuge;
    return GarnetRsqrtSteps(x);
}

// Returns the root rounded down. With cached set, an x near the last one is settled by comparisons
// alone: after root 10 the window holds 81, 100, 121 and 144, so 95 steps down to 9 and 130 up to
// 11. Each such step recentres the window; outside it the root is computed afresh.
uint32_t CGarnetMath::isqrt_(uint32_t x, unsigned char cached)
{
    if (!cached)
        return GarnetIsqrtDigits(x);
    GarnetIsqrtCache& c = garnetIsqrtCache;
    if (c.valid && x >= c.sq[0] && x < c.sq[3]) {
        if (x < c.sq[1]) {
            c.Centre(c.root - 1);
            return c.root;
        }
        if (x < c.sq[2])
            return c.root;
        c.Centre(c.root + 1);
        return c.root;
    }
    c.Centre(GarnetIsqrtDigits(x));
    return c.root;
}

// Whole groups of three are inverted without dividing and the one or two left over are divided: of
// 8 values, 6 take the first path. Subtracting high words negates the exponent and keeps the sign,
// so 2.0 seeds about 0.475 and the first step brings it to about 0.4987.
void CGarnetMath::invertarray604_(double* values, uint32_t count)
{
    const uint32_t whole = count - count % 3;
    for (uint32_t i = 0; i < whole; ++i) {
        const double x = values[i];
        double y = GarnetHighWordSet(x, 0x7FDE61EEu - GarnetHighWord(x));
        for (int k = 0; k < 4; ++k)
            y = y * (2.0 - x * y);
        // The seed of 0 overflows and its steps end in 0 x inf: the division's infinity instead.
        values[i] = x == 0.0 ? 1.0 / x : y;
    }
    for (uint32_t i = whole; i < count; ++i)
        values[i] = 1.0 / values[i];
}

void CGarnetMath::sqrtarray604_(double* values, uint32_t count)
{
    const uint32_t whole = count - count % 3;
    for (uint32_t i = 0; i < whole; ++i) {
        const double x = values[i];
        values[i] = x <= 1e-150 ? 0.0 : x * GarnetRsqrtSteps(x);
    }
    // The tail gives the same values as the loop would: sqrt_ applies the same threshold and the
    // same Newton steps.
    for (uint32_t i = whole; i < count; ++i)
        values[i] = sqrt_(values[i]);
}

void CGarnetMath::sqrtinvarray604_(double* values, uint32_t count)
{
    const uint32_t whole = count - count % 3;
    for (uint32_t i = 0; i < whole; ++i) {
        const double x = values[i];
        values[i] = x <= 1e-150 ? kGarnetDoubleHuge : GarnetRsqrtSteps(x);
    }
    for (uint32_t i = whole; i < count; ++i)
        values[i] = sqrtinv_(values[i]);
}

float CGarnetMath::__frsqrte(float x) { return GarnetRsqrtSeed(x, 0x5F3997BBu); }
double CGarnetMath::__frsqrte(double x) { return GarnetRsqrtSeed(x, 0x5FE732F7u); }

// Builds each float from its bits: the sample fills the top of the mantissa and reads as 1 +
// sample/65536, so 32768 gives 1.5. The offset of 1 stays in the output. The count is rounded down
// to a multiple of four: 10 converts 8 and leaves the last two outputs untouched.
void CGarnetMath::fftconvert_(const unsigned short* samples, float* out, uint32_t count)
{
    for (uint32_t i = 0; i < (count & ~3u); ++i)
        out[i] = std::bit_cast<float>(0x3F800000u + (uint32_t(samples[i]) << 7));
}

void CGarnetMath::fftconvert_(const short* samples, float* out, uint32_t count)
{
    // Signed samples are added to the bits of 1.5, so -32768 lands on 1.0 and 32767 just under 2,
    // both within one exponent.
    for (uint32_t i = 0; i < (count & ~3u); ++i)
        out[i] = std::bit_cast<float>(0x3FC00000u + uint32_t(int32_t(samples[i]) * 128));
}

void CGarnetMath::fftconvert_(const unsigned char* samples, float* out, uint32_t count)
{
    for (uint32_t i = 0; i < (count & ~3u); ++i)
        out[i] = std::bit_cast<float>(0x3F800000u + (uint32_t(samples[i]) << 15));
}

void CGarnetMath::fftconvert_(const char* samples, float* out, uint32_t count)
{
    // The cast keeps negative samples negative where plain char is unsigned; the result is 1.5 +
    // sample/256.
    for (uint32_t i = 0; i < (count & ~3u); ++i)
        out[i] = std::bit_cast<float>(0x3FC00000u + uint32_t(int32_t(static_cast<signed char>(samples[i])) * 32768));
}

float CGarnetMath::frsqrte_(float x, uint32_t magic) { return GarnetRsqrtSeed(x, magic); }
double CGarnetMath::frsqrte_(double x, uint32_t magic) { return GarnetRsqrtSeed(x, magic); }
// The pointer forms overwrite their argument with the estimate as well as returning it.
float CGarnetMath::frsqrte_(float* x, uint32_t magic) { return *x = GarnetRsqrtSeed(*x, magic); }
double CGarnetMath::frsqrte_(double* x, uint32_t magic) { return *x = GarnetRsqrtSeed(*x, magic); }
// Subtracting the bits from magic negates the exponent, which estimates 1/x as the seed in
// invertarray604_ does.
float CGarnetMath::fres_(float x, uint32_t magic) { return std::bit_cast<float>(magic - std::bit_cast<uint32_t>(x)); }
double CGarnetMath::fres_(double x, uint32_t magic) { return GarnetHighWordSet(x, magic - GarnetHighWord(x)); }
float CGarnetMath::fres_(float* x, uint32_t magic) { return *x = fres_(*x, magic); }
double CGarnetMath::fres_(double* x, uint32_t magic) { return *x = fres_(*x, magic); }

// The one-based position of the highest set bit: 8 gives 4, 1 gives 1 and 0 gives 0.
uint32_t CGarnetMath::left1_(uint32_t x) { return static_cast<uint32_t>(std::bit_width(x)); }

int32_t CGarnetMath::mulhw_(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32);
}

uint32_t CGarnetMath::mulhwu_(uint32_t a, uint32_t b)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(a) * b) >> 32);
}

// The constant is (2^32 + 2) / 3, so the high word of the product holds a third of x: 8 gives 2
// and 9 gives 3.
int32_t CGarnetMath::div3_(int32_t x) { return mulhw_(x, 0x55555556); }

// Multiplies by 3/16 * (1 + 1/16)(1 + 1/256)(1 + 1/65536), which is 1/5 to within 2^-32. The 2
// makes up for bits lost in the divisions: 10 gives 30 + 1 = 31, then 33 / 16 = 2. The running
// value reaches about 3.2 * x, which must fit in 32 bits.
uint32_t CGarnetMath::div5_(uint32_t x)
{
    uint32_t b = 3 * x + 3 * x / 16;
    b = b + b / 256;
    return (b / 65536 + b + 2) / 16;
}

// The same series in 64 bits, so the products cannot overflow. Adding 15 rounds up: 6 gives 18 + 1
// = 19, then 34 / 16 = 2.
int32_t CGarnetMath::div5_(int32_t x)
{
    int64_t b = 3 * static_cast<int64_t>(x) + ((3 * static_cast<int64_t>(x)) >> 4);
    b = b + (b >> 8);
    return static_cast<int32_t>(((b >> 16) + b + 15) >> 4);
}

// Here 7/64 * (1 + 1/64)(1 + 1/4096)(1 + 2^-24) approximates 1/9: 18 gives 126 + 1 = 127, then 129
// / 64 = 2. About 7.2 * x must fit in 32 bits.
uint32_t CGarnetMath::div9_(uint32_t x)
{
    uint32_t b = 7 * x + 7 * x / 64;
    b = b + b / 4096;
    return (b / 16777216 + b + 2) / 64;
}

// Rounds up like the signed div5_: 10 gives 70 + 1 = 71, then 133 / 64 = 2.
int32_t CGarnetMath::div9_(int32_t x)
{
    int64_t b = 7 * static_cast<int64_t>(x) + ((7 * static_cast<int64_t>(x)) >> 6);
    b = b + (b >> 12);
    return static_cast<int32_t>(((b >> 24) + b + 62) >> 6);
}

int32_t CGarnetMath::iclamp_(int32_t x, uint32_t max)
{
    // Must come before the cast, under which a negative x would compare as a huge value and come
    // out as max.
    if (x < 0)
        return 0;
    return static_cast<uint32_t>(x) > max ? static_cast<int32_t>(max) : x;
}

int32_t CGarnetMath::min_(int32_t a, int32_t b, int32_t c) { return std::min({a, b, c}); }
int32_t CGarnetMath::max_(int32_t a, int32_t b, int32_t c) { return std::max({a, b, c}); }

int32_t CGarnetMath::med_(int32_t a, int32_t b, int32_t c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// These need n of at least 1, since the element found is read at once.
int32_t CGarnetMath::min_(const int32_t v[], int n) { return *std::min_element(v, v + n); }
int32_t CGarnetMath::max_(const int32_t v[], int n) { return *std::max_element(v, v + n); }

int32_t CGarnetMath::med_(const int32_t v[], int n)
{
    // Sorting a copy leaves the caller's order alone; at most the first nine values count. An even
    // n takes the upper middle, of four the third smallest. An n below 1 still reads v[0].
    int32_t sorted[9];
    n = std::clamp(n, 1, 9);
    std::copy(v, v + n, sorted);
    std::nth_element(sorted, sorted + n / 2, sorted + n);
    return sorted[n / 2];
}

// The sum is 32-bit and must not overflow. Five and nine values round up through the signed div5_
// and div9_, while a count such as four truncates: a sum of 6 gives 2 over five values but 1 over
// four.
int32_t CGarnetMath::mean_(const int32_t v[], int n)
{
    int32_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += v[i];
    switch (n) {
    case 3:
        return div3_(sum);
    case 5:
        return div5_(sum);
    case 9:
        return div9_(sum);
    default:
        return n > 0 ? sum / n : 0;
    }
}

// Each lookup is added to the next coordinate and looked up again, which scatters neighbouring
// points. The pattern repeats every 256 along each coordinate.
float CGarnetMath::uiunoise_(uint32_t a) { return uiun_[a % 256]; }
float CGarnetMath::uiunoise_(uint32_t a, uint32_t b) { return uiun_[(b + uiun_[a % 256]) % 256]; }
float CGarnetMath::uiunoise_(uint32_t a, uint32_t b, uint32_t c)
{
    return uiun_[(c + uiun_[(b + uiun_[a % 256]) % 256]) % 256];
}

// Follows the same chain, but the last lookup reads the value table; the inner ones stay on uiun_,
// whose bytes serve as indices.
#define GARNET_NOISE_(name, table)                                                                                 \
    float CGarnetMath::name(uint32_t a) { return table[a % 256]; }                                                 \
    float CGarnetMath::name(uint32_t a, uint32_t b) { return table[(b + uiun_[a % 256]) % 256]; }                  \
    float CGarnetMath::name(uint32_t a, uint32_t b, uint32_t c)                                                    \
    {                                                                                                              \
        return table[(c + uiun_[(b + uiun_[a % 256]) % 256]) % 256];                                               \
    }
GARNET_NOISE_(urunoise_, urun_)
GARNET_NOISE_(urgnoise_, urgn_)
GARNET_NOISE_(srgnoise_, srgn_)
#undef GARNET_NOISE_

float CGarnetMath::pulse_(float a, float b, float c, float d, float e)
{
    // For b < c the result is e - d while a lies in [b, c) and 0 elsewhere: with b = 2, c = 5, d =
    // 0, e = 1, a = 3 gives 1 and a = 6 gives 0.
    const float f = b > a ? d : e;
    return a < c ? f - d : f - e;
}

// The ramp is 0 at a = b and 1 at a = c before clamping; b and c must differ.
float CGarnetMath::bstep_(float a, float b, float c, float d, float e) { return clamp_((a - b) / (c - b), d, e); }

// Testing both ends before dividing also covers lo == hi, which then acts as a plain step. A t of
// 0.25 gives 2.5 * 0.0625 = 0.15625.
float CGarnetMath::smoothstep_(float x, float lo, float hi)
{
    if (lo > x)
        return 0.0f;
    if (x >= hi)
        return 1.0f;
    const float t = (x - lo) / (hi - lo);
    return (3.0f - 2.0f * t) * t * t;
}

// The exponent is chosen so that 0.5 maps to b while 0 and 1 stay put, for b between 0 and 1: b =
// 0.25 gives exponent 2.
double CGarnetMath::bias_(double x, double b) { return std::pow(x, -std::log2(b)); }

// Joins two half-size bias curves, the second turned round, at (0.5, 0.5). With g = 0.5 x is
// unchanged; with g = 0.75, 0.25 becomes 0.125 and 0.75 becomes 0.875.
double CGarnetMath::gain_(double x, double g)
{
    const double b = 1.0 - g;
    if (x < 0.5)
        return bias_(2.0 * x, b) / 2.0;
    return 1.0 - bias_(2.0 - 2.0 * x, b) / 2.0;
}

// At 0 the quotient would be 0 / 0, so its limit is returned.
float CGarnetMath::sinc_(float x) { return x == 0.0f ? 1.0f : std::sin(pir_ * x) / (pir_ * x); }
double CGarnetMath::sinc_(double x) { return x == 0.0 ? 1.0 : std::sin(pi_ * x) / (pi_ * x); }
float CGarnetMath::sinc_(float x, float a) { return sinc_(x * a); }
double CGarnetMath::sinc_(double x, double a) { return sinc_(x * a); }

void CGarnetMath::split1_(double x, double& fraction, int32_t& n)
{
    // Values beyond the 32-bit range are held at its ends rather than overflowing.
    const double t = std::trunc(std::clamp(x, -2147483647.0, 2147483647.0));
    // Negative x goes one below its truncation: -1.25 gives n = -2 and fraction 0.75, and -2 gives
    // n = -3 and fraction 1. The clamp's lower end sits one above the smallest int32_t to leave
    // room for this subtraction.
    n = static_cast<int32_t>(t) - (x < 0 ? 1 : 0);
    fraction = x - n;
}

void CGarnetMath::split1_(double x, float& fraction, int32_t& n)
{
    double f = 0.0;
    split1_(x, f, n);
    fraction = static_cast<float>(f);
}

void CGarnetMath::split2_(double x, double y, double& fx, double& fy, int32_t& nx, int32_t& ny)
{
    split1_(x, fx, nx);
    split1_(y, fy, ny);
}

void CGarnetMath::split2_(double x, double y, float& fx, float& fy, int32_t& nx, int32_t& ny)
{
    split1_(x, fx, nx);
    split1_(y, fy, ny);
}

// Evaluates y + e*y^2 + d*y^3 + c*y^4 + b*y^5 on the magnitude and restores the sign at the end.
// Magnitudes above t are folded to t / y and the result taken from f, as in atan(y) = pi/2 -
// atan(1/y) with t = 1 and f = pi/2.
double CGarnetMath::atanoid_(double x, double b, double c, double d, double e, double f, double t)
{
    double y = fabs_(x);
    if (t < y)
        y = t / y;
    y = y + y * y * (y * y * (c + b * y) + (e + d * y));
    if (t < fabs_(x))
        y = f - y;
    return x < 0 ? -y : y;
}

double CGarnetMath::logoid2_(double x, double b, double c, double d, double e)
{
    if (x <= 1e-307)
        return 0.0;
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    // A cubic in the mantissa plus the exponent. To join up across powers of two, the cubic must
    // grow by 1 between m = 1 and m = 2.
    return (m * b + c) * m * m + (m * d + e) + exponent;
}

double CGarnetMath::logoid_(double x, double b, double c, double d, double e, double scale)
{
    return logoid2_(x, b, c, d, e) * scale;
}

double CGarnetMath::logoid10_(double x, double b, double c, double d, double e, double scale)
{
    return logoid2_(x, b, c, d, e) * scale;
}

double CGarnetMath::sinoid_(double x, double b, double c, double d, double e)
{
    double f = 0.0;
    int32_t n = 0;
    split1_(e * x - b, f, n);
    const double y = 2 * b - (d - f * c) * f * f;
    return (n & 1) ? -y : y;
}

double CGarnetMath::cosoid_(double x, double b, double c, double d, double e)
{
    double f = 0.0;
    int32_t n = 0;
    split1_(e * x, f, n);
    // At a whole negative e * x, split1_ yields a fraction of 1 instead of 0, so the value agrees
    // there only when d - c = 2 * b, which also joins neighbouring half periods.
    const double y = b - (d - f * c) * f * f;
    return (n & 1) ? -y : y;
}

void CGarnetMath::normalize_(float& x, float& y)
{
    const float k = sqrtinv_(x * x + y * y);
    if (x == 0.0f && y == 0.0f)
        return;
    x *= k;
    y *= k;
}

void CGarnetMath::normalize_(double& x, double& y)
{
    // A zero vector has no direction and is left unchanged.
    if (x == 0.0 && y == 0.0)
        return;
    const double k = sqrtinv_(x * x + y * y);
    x *= k;
    y *= k;
}

void CGarnetMath::normalize_(float& x, float& y, float& z)
{
    if (x == 0.0f && y == 0.0f && z == 0.0f)
        return;
    const float k = sqrtinv_(x * x + y * y + z * z);
    x *= k;
    y *= k;
    z *= k;
}

void CGarnetMath::normalize_(double& x, double& y, double& z)
{
    if (x == 0.0 && y == 0.0 && z == 0.0)
        return;
    const double k = sqrtinv_(x * x + y * y + z * z);
    x *= k;
    y *= k;
    z *= k;
}

// Needs n of unit length: (1, -1, 0) on normal (0, 1, 0) gives d = -2 and out (1, 1, 0).
void CGarnetMath::reflectray_(const C3lVector& i, const C3lVector& n, C3lVector& out)
{
    const double d = 2.0 * (i.x * n.x + i.y * n.y + i.z * n.z);
    out = {i.x - d * n.x, i.y - d * n.y, i.z - d * n.z};
}

float CGarnetMath::refractray_(const C3lVector& i, const C3lVector& n, double eta, C3lVector& reflected,
                               C3lVector& refracted)
{
    reflectray_(i, n, reflected);
    const double c = -(i.x * n.x + i.y * n.y + i.z * n.z);
    // On this return refracted is not written, though reflected already is.
    if (eta * eta + c * c <= 1.0)
        return 1.0f;
    const double k = eta * c - std::sqrt(1.0 - (1.0 - c * c) * eta * eta);
    refracted = {i.x * eta + n.x * k, i.y * eta + n.y * k, i.z * eta + n.z * k};
    const float g = static_cast<float>(std::sqrt(eta * eta + c * c - 1.0));
    const float cf = static_cast<float>(c);
    const float a = (cf * (g + cf) - 1.0f) / (cf * (g - cf) + 1.0f);
    // The Fresnel reflectance for unpolarised light: c = 1 and eta = 1.5 give g = 1.5, a = 1 and a
    // result of 0.04.
    return 0.5f * (g - cf) * (g - cf) / ((g + cf) * (g + cf)) * (1.0f + a * a);
}

// The direction must have unit length and r2 is the squared radius. A start inside counts as a hit
// and one outside heading away as a miss; otherwise oo - od * od is the line's squared distance
// from the centre. From (0, 0, -5) along +z that is 25 - 25 = 0.
bool CGarnetMath::xsectunitsphere_(double ox, double oy, double oz, double dx, double dy, double dz, double r2)
{
    const double oo = ox * ox + oy * oy + oz * oz;
    if (r2 > oo)
        return true;
    const double od = ox * dx + oy * dy + oz * dz;
    if (od > 0)
        return false;
    return oo - od * od < r2;
}

// 3 is the squared distance from the centre to the corner (1, 1, 1), so this tests the sphere
// around the cube: false rules the cube out, while true does not prove a hit on it.
bool CGarnetMath::xsectunitcube_(double ox, double oy, double oz, double dx, double dy, double dz)
{
    return xsectunitsphere_(ox, oy, oz, dx, dy, dz, 3.0);
}

// Returns 1 with the roots in ascending order; a double root counts as none, and on 0 the outputs
// stay unwritten. a must not be 0.
int32_t CGarnetMath::solvequad_(double a, double b, double c, double& r1, double& r2)
{
    const double disc = b * b - 4.0 * a * c;
    if (disc <= 0.0)
        return 0;
    const double s = std::sqrt(disc);
    // Gives both terms the same sign, so that close values are not subtracted and precision lost.
    // For x^2 - 5x + 6, s = 1 and q = 3, so the roots are 6 / 3 = 2 and 3 / 1 = 3.
    const double q = b > 0 ? -0.5 * (b + s) : -0.5 * (b - s);
    const double x1 = c / q, x2 = q / a;
    r1 = std::min(x1, x2);
    r2 = std::max(x1, x2);
    return 1;
}
