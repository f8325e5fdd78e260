/*
 * Turns the raw words of a seed into floating-point deviates, dice sums, unit vectors, rotations,
 * filled arrays, shuffles and a byte scramble, and builds smooth noise from a hash that needs no
 * seed. Each draw moves the caller's seed on, so the number and order of draws are part of the
 * result. The array and shuffle overloads forward to the templates Fill and Shuffle. The noise
 * functions split a coordinate into cell and fraction, hash the cell's corners with a lattice
 * block, unpack the hash bits into values and slopes, and join them with Hermite weights.
 */
#include "fulcrum/core/Random.h"

#include "fulcrum/core/MemBlock.h"

#include <cmath>
#include <cstring>
#include <utility>

// Index
//   Table and seeding
//   Reals, deviates, dice, vectors and matrices
//   Arrays and shuffles
//   Scrambling
//   Lattice hash blocks
//   Noise

// ---- Table and seeding -----------------------------------------------------------------

const uint32_t kRndWords[64] = {
    0x0141AC0Cu, 0xE1575E0Eu, 0x302C9A51u, 0x76A05942u, 0xC4230C96u, 0xA3D49A19u,
    0xBA895144u, 0x59974F97u, 0x0BE80458u, 0x734943B2u, 0x06DA5670u, 0x1187EF2Fu,
    0xC6EC7C7Fu, 0x1BEA6703u, 0x7D6B88E8u, 0xF0C166BEu, 0xD1F54A3Bu, 0x77D45EE2u,
    0x8049FE5Cu, 0x42929A54u, 0x81C568A9u, 0x9BA19DD7u, 0xBAFB845Cu, 0x1C88FF37u,
    0xBF1BBF5Bu, 0x7423C2E0u, 0x8BB13BF7u, 0x4D3C4723u, 0x3D8240A3u, 0x11ADCD6Du,
    0x4ED4DB91u, 0x2B2F1F10u, 0xD5988DF7u, 0x628ED7FFu, 0xB4CB3985u, 0xA6D39881u,
    0xFB61229Bu, 0x96F38053u, 0xCD605CF0u, 0x8D9874D3u, 0x0DE55978u, 0xF313B437u,
    0xADA747F2u, 0x3B4E58E4u, 0x4F5C6447u, 0xA2D525AAu, 0xF87D271Eu, 0x1CEF4127u,
    0xACAC78F2u, 0x19C7B182u, 0x2810FF0Bu, 0xDA43374Cu, 0xEBDAE849u, 0x9641D29Au,
    0xB7B45522u, 0xFA6D7456u, 0xB3DB87C7u, 0xB59255DBu, 0x7E94510Eu, 0x665736A2u,
    0x4EAC55ADu, 0x37D7C3D4u, 0xD14CE2A5u, 0x5BE95459u,
};

// Starts with sum and lags both 0, the same state SetSeed(0) gives, so a program that never seeds
// it gets the same sequence in each run.
CRndSeed CRandom::gs;

void CRndSeed::SetSeed(uint32_t seed)
{
    sum = seed;
    // Each lag must be a multiple of 4 below its cycle in uint32_ (188, 212, 236, 244, that is 4
    // times 47, 53, 59, 61), because stepBack_ wraps only once and the offset is then divided by 4
    // to index the table. Seed 100 gives the offsets 24, 188, 164 and 156.
    lags = (4 * (seed % 47)) << 24 | (4 * (seed % 53)) << 16 | (4 * (seed % 59)) << 8 | 4 * (seed % 61);
}

void CRndSeed::SetSeed(const char* text)
{
    SetSeed(CRandom::Seed(text));
}

uint32_t CRandom::Seed(const char* text)
{
    if (!text || !*text)
        return 0;
    // Reading the bytes as unsigned keeps the seed of texts with codes above 127 independent of
    // whether char is signed.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t h = *p++;
    for (; *p; ++p) {
        // Mixing before adding makes the order of the characters count, and the product simply
        // wraps at 32 bits. "AB" starts at 65, becomes 65 ^ 2033005 = 2032940, and adding 66 gives
        // 2033006.
        h = h ^ (h * 31277u);
        h = h + *p;
    }
    return h;
}

// ---- Reals, deviates, dice, vectors and matrices ---------------------------------------

namespace {

constexpr float kTwoPiF = 6.2831855f;

// The Box-Muller pairs' second values; 0 means empty.
thread_local float tGaussCache = 0.0f;
thread_local double tLGaussCache = 0.0;

} // namespace

// Takes two words, and picks the sign from bit 31 of the first, which unitDouble_ leaves out of
// the mantissa. The value passes through a float, so the result has float precision only. For x =
// 1.5 it is 0.5 or -0.5.
double CRandom::lreals_(CRndSeed& s)
{
    uint32_t first;
    float x = float(unitDouble_(s, &first));
    // Rounding may reach 2, which would give 0: keep the value inside [1, 2).
    if (x >= 2.0f)
        x = 1.99999988f;
    return (first & 0x80000000u) ? 2.0f - x : x - 2.0f;
}

// An exponential deviate of mean 1, as -ln(u): the factor is -ln 2 and turns the base-2 logarithm
// into a natural one. realp_ lies in (0, 1], so the logarithm of 0 is not reached. u = 0.5 gives
// about 0.693.
float CRandom::reale_(CRndSeed& s)
{
    float u = realp_(s);
    return CMath::log2_(u) * -0.6931472f;
}

// Takes two words where reale_ takes one, but u is narrowed to float before the logarithm.
double CRandom::lreale_(CRndSeed& s)
{
    float u = float(lrealp_(s));
    return CMath::log2_(u) * -0.6931472f;
}

// Box-Muller: two words give two normal deviates, the cosine one returned now and the sine one
// kept for the next call. The cache belongs to the thread and not to the seed, so a call that
// finds it filled returns that value and leaves s where it is.
float CRandom::realg_(CRndSeed& s)
{
    if (tGaussCache != 0.0f) {
        float g = tGaussCache;
        tGaussCache = 0.0f;
        return g;
    }
    // u lies in (0, 1], which keeps the logarithm finite and the root real. The radius must draw
    // before the angle, or the sequence for a given seed changes.
    float u = 2.0f - unitFloat_(uint32_(s));
    float theta = (unitFloat_(uint32_(s)) - 1.0f) * kTwoPiF;
    float r = std::sqrt(-2.0f * CMath::log_(u));
    float sn, cs;
    CMath::sincos_(theta, sn, cs);
    // A second value of exactly 0 reads as an empty cache, so the next call then draws a new pair.
    tGaussCache = r * sn;
    return r * cs;
}

// Same method in double, with a cache of its own; a new pair costs four words instead of two.
double CRandom::lrealg_(CRndSeed& s)
{
    if (tLGaussCache != 0.0) {
        double g = tLGaussCache;
        tLGaussCache = 0.0;
        return g;
    }
    double u = 2.0 - unitDouble_(s);
    double theta = (unitDouble_(s) - 1.0) * 6.283185307179586;
    double r = std::sqrt(-2.0 * CMath::log_(u));
    double sn, cs;
    CMath::sincos_(theta, sn, cs);
    tLGaussCache = r * sn;
    return r * cs;
}

// Up to 16 dice are drawn one by one, a word each. Above that, one Gaussian deviate is scaled by
// sqrt(m), centred on m / 2 and clamped to 0 .. m. Twenty dice of 6 faces have m = 100, so a
// deviate of 1.2 gives 12 + 50.5 = 62.5 and returns 62.
uint32_t CRandom::dice_(uint32_t n, uint32_t count, CRndSeed& s)
{
    if (count <= 16) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < count; ++i)
            sum += dice_(n, s);
        return sum;
    }
    // Many dice: the normal approximation of their sum.
    uint32_t m = count * (n - 1);
    float fm = float(m);
    float v = realg_(s) * std::sqrt(fm) + fm / 2.0f + 0.5f;
    // Written as a negation so that a NaN would also end here rather than reach the integer
    // conversion.
    if (!(v > 0.0f))
        return 0;
    // Must precede the conversion: a float beyond the range of uint32_t has no defined integer
    // value. It returns m itself, since fm may be a rounded copy.
    if (v >= fm)
        return m;
    uint32_t r = uint32_t(v);
    return r > m ? m : r;
}

C2Vector CRandom::C2Vector_(CRndSeed& s)
{
    float theta = real_(s) * kTwoPiF;
    float sn, cs;
    CMath::sincos_(theta, sn, cs);
    return C2Vector(cs, sn);
}

// A height drawn evenly over -1 to 1 together with an even angle spreads the points evenly over
// the sphere. |z| does not exceed 1, so the root is real; z = 0.6 gives a circle of radius 0.8.
C3Vector CRandom::C3Vector_(CRndSeed& s)
{
    float z = reals_(s);
    float theta = (unitFloat_(uint32_(s)) - 1.0f) * kTwoPiF;
    float r = std::sqrt(1.0f - z * z);
    float sn, cs;
    CMath::sincos_(theta, sn, cs);
    return C3Vector(r * cs, r * sn, z);
}

// One random angle gives the cosine, sine, negated sine and cosine of a plane rotation, so the
// determinant is 1.
C22Matrix CRandom::C22Matrix_(CRndSeed& s)
{
    C2Vector v = C2Vector_(s);
    return C22Matrix(v.x, v.y, -v.y, v.x);
}

// Builds a right-handed orthonormal frame from a random direction n, a horizontal unit vector p
// across it and q = n x p, then turns n and p by a random angle within their plane. For n = (0.6,
// 0, 0.8), g is 0.6, p is (0, -1, 0) and q is (0.8, 0, -0.6). It uses three words.
C33Matrix CRandom::C33Matrix_(CRndSeed& s)
{
    C3Vector n = C3Vector_(s);
    float g2 = n.x * n.x + n.y * n.y;
    // At a pole n has no horizontal part and the divisions by g would fail, so the x axis stands
    // in for it.
    if (g2 <= 0.0f) {
        n = C3Vector(1, 0, 0);
        g2 = 1.0f;
    }
    float g = std::sqrt(g2);
    float theta = real_(s) * kTwoPiF;
    float sn, cs;
    CMath::sincos_(theta, sn, cs);
    C3Vector p(n.y / g, -n.x / g, 0.0f);
    C3Vector q(n.x * n.z / g, n.y * n.z / g, -g);
    C3Vector r0(cs * n.x + sn * p.x, cs * n.y + sn * p.y, cs * n.z + sn * p.z);
    C3Vector r1(cs * p.x - sn * n.x, cs * p.y - sn * n.y, cs * p.z - sn * n.z);
    return C33Matrix(r0, r1, q);
}

// ---- Arrays and shuffles ---------------------------------------------------------------

namespace {

// A null array returns before any draw, so the seed does not move.
template <class T, class Draw> void Fill(T* p, uint32_t n, Draw draw)
{
    if (!p)
        return;
    for (uint32_t i = 0; i < n; ++i)
        p[i] = draw();
}

// The partner index runs from 0 to i inclusive, so an element may stay in place; leaving i out
// would make some orders unreachable. It makes n - 1 draws, and none for n of 0 or 1.
template <class T> void Shuffle(T* p, uint32_t n, CRndSeed& s)
{
    if (!p)
        return;
    for (uint32_t i = 1; i < n; ++i)
        std::swap(p[i], p[CRandom::dice_(i + 1, s)]);
}

} // namespace

// The words used per element depend on the type: one for integers, floats, C2Vector and C22Matrix,
// two for double and C3Vector, three for C33Matrix. Changing an element type therefore shifts
// everything drawn later from the same seed.
void CRandom::array_(uint32_t* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return uint32_(s); }); }
void CRandom::array_(int32_t* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return int32_(s); }); }
void CRandom::array_(float* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return real_(s); }); }
void CRandom::array_(double* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return lreal_(s); }); }
void CRandom::array_(C2Vector* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return C2Vector_(s); }); }
void CRandom::array_(C3Vector* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return C3Vector_(s); }); }
void CRandom::array_(C22Matrix* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return C22Matrix_(s); }); }
void CRandom::array_(C33Matrix* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return C33Matrix_(s); }); }
void CRandom::arrayp_(float* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return realp_(s); }); }
void CRandom::arrayp_(double* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return lrealp_(s); }); }
void CRandom::arrays_(float* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return reals_(s); }); }
void CRandom::arrays_(double* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return lreals_(s); }); }
void CRandom::arraye_(float* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return reale_(s); }); }
void CRandom::arraye_(float* p, uint32_t n, float mean, CRndSeed& s)
{
    Fill(p, n, [&] { return reale_(mean, s); });
}
void CRandom::arraye_(double* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return lreale_(s); }); }
void CRandom::arraye_(double* p, uint32_t n, double mean, CRndSeed& s)
{
    Fill(p, n, [&] { return lreale_(mean, s); });
}
// The first element may be a value left in the thread's cache, and an odd count can leave one
// behind: three elements from an empty cache use four words.
void CRandom::arrayg_(float* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return realg_(s); }); }
void CRandom::arrayg_(float* p, uint32_t n, float mean, float deviation, CRndSeed& s)
{
    Fill(p, n, [&] { return realg_(mean, deviation, s); });
}
void CRandom::arrayg_(double* p, uint32_t n, CRndSeed& s) { Fill(p, n, [&] { return lrealg_(s); }); }
void CRandom::arrayg_(double* p, uint32_t n, double mean, double deviation, CRndSeed& s)
{
    Fill(p, n, [&] { return lrealg_(mean, deviation, s); });
}

void CRandom::shuffle_(char* p, uint32_t n, CRndSeed& s) { Shuffle(p, n, s); }
void CRandom::shuffle_(char* text, CRndSeed& s)
{
    // The length leaves out the terminating zero, so the text stays terminated.
    if (text)
        Shuffle(text, uint32_t(std::strlen(text)), s);
}
void CRandom::shuffle_(unsigned char* p, uint32_t n, CRndSeed& s) { Shuffle(p, n, s); }
void CRandom::shuffle_(int16_t* p, uint32_t n, CRndSeed& s) { Shuffle(p, n, s); }
void CRandom::shuffle_(uint16_t* p, uint32_t n, CRndSeed& s) { Shuffle(p, n, s); }
void CRandom::shuffle_(int32_t* p, uint32_t n, CRndSeed& s) { Shuffle(p, n, s); }
void CRandom::shuffle_(uint32_t* p, uint32_t n, CRndSeed& s) { Shuffle(p, n, s); }
void CRandom::shuffle_(float* p, uint32_t n, CRndSeed& s) { Shuffle(p, n, s); }
void CRandom::shuffle_(double* p, uint32_t n, CRndSeed& s) { Shuffle(p, n, s); }

// ---- Scrambling ------------------------------------------------------------------------

void CRandom::crypt_(char* buffer, uint32_t length, uint32_t key)
{
    if (!buffer)
        return;
    // A local stream starts afresh in each call, so a buffer must be restored with the same start
    // and not in separately keyed pieces. CRandom::gs is untouched.
    CRndSeed s(key);
    for (uint32_t i = 0; i < length; ++i)
        buffer[i] = char(uint8_t(buffer[i]) ^ uint8_t(uint32_(s)));
}

void CRandom::crypt_(char* buffer, uint32_t length, const char* keyText)
{
    // The text counts only through its 32-bit Seed, so the overload taking that number undoes this
    // one.
    crypt_(buffer, length, Seed(keyText));
}

void CRandom::crypt_(CMemBlock& block, uint32_t key)
{
    // Size is read only when the block has a buffer; otherwise the call ends at the null test of
    // the first overload.
    crypt_(block.Get(), block.Get() ? block.Size() : 0, key);
}

void CRandom::crypt_(CMemBlock& block, const char* keyText)
{
    crypt_(block, Seed(keyText));
}

// ---- Lattice hash blocks ---------------------------------------------------------------

namespace {

// Adds as unsigned so that neighbours at the edge of the range wrap, 2147483647 + 1 to
// -2147483648, instead of overflowing a signed integer.
int32_t RandomPlus(int32_t a, int32_t d) { return int32_t(uint32_t(a) + uint32_t(d)); }

} // namespace

void CRandom::lattice2_(uint32_t* out, int32_t a)
{
    out[0] = lattice_(a);
    out[1] = lattice_(RandomPlus(a, 1));
}

void CRandom::lattice3_(uint32_t* out, int32_t a)
{
    for (int32_t i = 0; i < 3; ++i)
        out[i] = lattice_(RandomPlus(a, i - 1));
}

// The hash of (a + i, b + j) lands at index i + 2j. The two-dimensional noise relies on this when
// it takes entries 2n and 2n + 1 as the ends of an edge along x.
void CRandom::lattice4_(uint32_t* out, int32_t a, int32_t b)
{
    for (int32_t j = 0; j < 2; ++j)
        for (int32_t i = 0; i < 2; ++i)
            *out++ = lattice_(RandomPlus(a, i), RandomPlus(b, j));
}

// The index is i + 2j + 4k; Field3 depends on it for its pairs along x and for the order of its
// four edges.
void CRandom::lattice8_(uint32_t* out, int32_t a, int32_t b, int32_t c)
{
    for (int32_t k = 0; k < 2; ++k)
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t i = 0; i < 2; ++i)
                *out++ = lattice_(RandomPlus(a, i), RandomPlus(b, j), RandomPlus(c, k));
}

// The point itself is at index 4.
void CRandom::lattice9_(uint32_t* out, int32_t a, int32_t b)
{
    for (int32_t j = -1; j <= 1; ++j)
        for (int32_t i = -1; i <= 1; ++i)
            *out++ = lattice_(RandomPlus(a, i), RandomPlus(b, j));
}

// The index is (i + 1) + 3(j + 1) + 9(k + 1), which puts the point itself at 13.
void CRandom::lattice27_(uint32_t* out, int32_t a, int32_t b, int32_t c)
{
    for (int32_t k = -1; k <= 1; ++k)
        for (int32_t j = -1; j <= 1; ++j)
            for (int32_t i = -1; i <= 1; ++i)
                *out++ = lattice_(RandomPlus(a, i), RandomPlus(b, j), RandomPlus(c, k));
}

// ---- Noise -----------------------------------------------------------------------------

namespace {

// The cubic Hermite weights of the far end, the near slope and the far slope (or their
// derivatives), and the weight of the near end: 1 for values, 0 for derivatives.
struct Hermite {
    // far weighs the difference p1 - p0 and not p1, which is why near can stay 1 instead of 1 -
    // far.
    float near, far, s0, s1;
};

// At t = 0 only the near end counts and at t = 1 only the far end, so adjoining cells agree on
// their border. At t = 0.5 the weights are 0.5, 0.125 and -0.125.
Hermite Basis(float t)
{
    return Hermite{1.0f, (3.0f - 2.0f * t) * t * t, t * (1.0f - t) * (1.0f - t), t * t * (t - 1.0f)};
}

// At t = 0 only s0 is left and at t = 1 only s1, each with weight 1, so the slope is continuous
// across cells too.
Hermite BasisDerivative(float t)
{
    return Hermite{0.0f, 6.0f * (t - t * t), 1.0f - 4.0f * t + 3.0f * t * t, 3.0f * t * t - 2.0f * t};
}

// p0 at the near end, d = p1 - p0, slopes s0 and s1.
float Herm(float p0, float d, float s0, float s1, const Hermite& h)
{
    return p0 * h.near + d * h.far + s0 * h.s0 + s1 * h.s1;
}

// Maps 0, 0.5 and 1 to themselves and is flat at 0 and 1; 0.25 becomes 0.15625.
float Contrast(float g) { return (3.0f - 2.0f * g) * g * g; }

// The four-decimal tables of the three-dimensional noise: field values n / 15, field slopes
// -1 + 2n / 15, and the differences of two fields, (d / 15) and (2d / 15) for d = -15 .. 15.
constexpr float Round4(int32_t num, int32_t den)
{
    // Rounds the magnitude in integers and puts the sign back afterwards, so n and -n give
    // mirrored entries. 1 / 15 becomes 20015 / 30 = 667, hence 0.0667.
    int32_t a = num < 0 ? -num : num;
    int32_t q = (a * 20000 + den) / (2 * den);
    return float((num < 0 ? -q : q) / 10000.0);
}

// Differences are rounded on their own rather than taken from rounded entries: value[2] - value[1]
// is about 0.0666, but dvalue for d = 1 is 0.0667. Subtracting instead would change the noise. The
// offset of 15 maps d = -15 .. 15 to indices 0 .. 30.
struct NoiseTables {
    float value[16], slope[16], dvalue[31], dslope[31];
    constexpr NoiseTables() : value(), slope(), dvalue(), dslope()
    {
        for (int32_t n = 0; n < 16; ++n) {
            value[n] = Round4(n, 15);
            slope[n] = Round4(2 * n - 15, 15);
        }
        for (int32_t d = -15; d <= 15; ++d) {
            dvalue[d + 15] = Round4(d, 15);
            dslope[d + 15] = Round4(2 * d, 15);
        }
    }
};
constexpr NoiseTables kNoise;

// One corner's eight 4-bit fields from the top: value, dx, dy, dxy, dz, dxz, dyz, dxyz.
enum RandomField { kV, kDx, kDy, kDxy, kDz, kDxz, kDyz, kDxyz };
// The enumerator is the field's position, so reordering RandomField changes the noise: kV shifts
// by 28 and kDxyz by 0.
int32_t FieldOf(uint32_t h, RandomField f) { return int32_t((h >> (28 - 4 * f)) & 15); }

// An edge along x: value, dy, dz and dyz.
struct Edge {
    float v, dy, dz, dyz;
};

// Interpolates four quantities between two corners, each with its own x derivative as slope: value
// with kDx, dy with kDxy, dz with kDxz, dyz with kDyz. The later passes need the last three as
// slopes. Given derivative weights, it returns the x derivatives of all four.
Edge AlongX(uint32_t h0, uint32_t h1, const Hermite& hx)
{
    auto slope = [&](RandomField along, RandomField cross) {
        int32_t a = FieldOf(h0, along), b = FieldOf(h1, along);
        return Herm(kNoise.slope[a], kNoise.dslope[b - a + 15], kNoise.slope[FieldOf(h0, cross)],
                    kNoise.slope[FieldOf(h1, cross)], hx);
    };
    int32_t v0 = FieldOf(h0, kV), v1 = FieldOf(h1, kV);
    Edge e;
    e.v = Herm(kNoise.value[v0], kNoise.dvalue[v1 - v0 + 15], kNoise.slope[FieldOf(h0, kDx)],
               kNoise.slope[FieldOf(h1, kDx)], hx);
    e.dy = slope(kDy, kDxy);
    e.dz = slope(kDz, kDxz);
    e.dyz = slope(kDyz, kDxyz);
    return e;
}

// A row along z from two edges: value and dy.
struct Row {
    float v, dy;
};

// Uses up the z slopes: dz steers the value and dyz steers dy, leaving what AlongY needs.
Row AlongZ(const Edge& e0, const Edge& e1, const Hermite& hz)
{
    return Row{Herm(e0.v, e1.v - e0.v, e0.dz, e1.dz, hz), Herm(e0.dy, e1.dy - e0.dy, e0.dyz, e1.dyz, hz)};
}

float AlongY(const Row& r0, const Row& r1, const Hermite& hy)
{
    return Herm(r0.v, r1.v - r0.v, r0.dy, r1.dy, hy);
}

// The interpolated field S at (x, y, z), and its gradient when asked for.
float Field3(double x, double y, double z, C3Vector* gradient)
{
    float tx, ty, tz;
    int32_t i, j, k;
    CMath::split1_(x, tx, i);
    CMath::split1_(y, ty, j);
    CMath::split1_(z, tz, k);
    uint32_t h[8];
    CRandom::lattice8_(h, i, j, k);
    const Hermite hx = Basis(tx), hy = Basis(ty), hz = Basis(tz);
    // Edges for (y, z) = (j, k), (j+1, k), (j, k+1), (j+1, k+1).
    Edge e[4];
    for (int n = 0; n < 4; ++n)
        e[n] = AlongX(h[2 * n], h[2 * n + 1], hx);
    // Edges 0 and 2 share y = j, edges 1 and 3 share y = j + 1, so each row runs along z at a
    // fixed y.
    Row r0 = AlongZ(e[0], e[2], hz), r1 = AlongZ(e[1], e[3], hz);
    float s = AlongY(r0, r1, hy);
    if (gradient) {
        // Each component repeats the interpolation with derivative weights in its own direction. x
        // comes first in the chain, so its edges are rebuilt; z reuses the edges, and y reuses the
        // finished rows.
        const Hermite dx = BasisDerivative(tx), dy = BasisDerivative(ty), dz = BasisDerivative(tz);
        Edge ex[4];
        for (int n = 0; n < 4; ++n)
            ex[n] = AlongX(h[2 * n], h[2 * n + 1], dx);
        float gx = AlongY(AlongZ(ex[0], ex[2], hz), AlongZ(ex[1], ex[3], hz), hy);
        float gy = AlongY(r0, r1, dy);
        float gz = AlongY(AlongZ(e[0], e[2], dz), AlongZ(e[1], e[3], dz), hy);
        *gradient = C3Vector(gx, gy, gz);
    }
    return s;
}

} // namespace

float CRandom::noise_(double x)
{
    float t;
    int32_t i;
    CMath::split1_(x, t, i);
    uint32_t h[2];
    lattice2_(h, i);
    // The upper 16 bits give a value in [0, 1), the lower 16 a slope in [-1, 1).
    auto value = [](uint32_t v) { return float(v >> 16) / 65536.0f; };
    auto slope = [](uint32_t v) { return float(v & 0xFFFF) / 32768.0f - 1.0f; };
    float v0 = value(h[0]);
    float s = Herm(v0, value(h[1]) - v0, slope(h[0]), slope(h[1]), Basis(t));
    // The slopes can carry s up to a quarter beyond 0 to 1; scaling about 0.5 brings a peak of
    // 1.25 down to 1.0625 before the curve.
    return Contrast(0.75f * s + 0.125f);
}

float CRandom::noise_(double x, double y)
{
    float tx, ty;
    int32_t i, j;
    CMath::split1_(x, tx, i);
    CMath::split1_(y, ty, j);
    uint32_t h[4];
    lattice4_(h, i, j);
    // The hash splits into 11 bits of value and three 7-bit slopes: y from bit 14, x from bit 7,
    // and the mixed xy term from bit 0.
    auto value = [](uint32_t v) { return float(v >> 21) / 2048.0f; };
    auto part = [](uint32_t v, int shift) { return float((v >> shift) & 127) / 64.0f - 1.0f; };
    const Hermite hx = Basis(tx);
    Row row[2];
    for (int n = 0; n < 2; ++n) {
        uint32_t a = h[2 * n], b = h[2 * n + 1];
        float v0 = value(a), dy0 = part(a, 14);
        row[n].v = Herm(v0, value(b) - v0, part(a, 7), part(b, 7), hx);
        row[n].dy = Herm(dy0, part(b, 14) - dy0, part(a, 0), part(b, 0), hx);
    }
    float k = AlongY(row[0], row[1], Basis(ty)) + 0.3f;
    // This is Contrast(0.625 * s + 0.1875) multiplied out, with k = s + 0.3 and constants rounded
    // to five decimals, so calling Contrast instead could alter the low bits. s = 0.5 gives about
    // 0.5.
    return (1.17188f - 0.48828f * k) * k * k;
}

float CRandom::noise_(double x, double y, double z)
{
    return Contrast(0.625f * Field3(x, y, z, nullptr) + 0.1875f);
}

float CRandom::noise_(double x, double y, double z, C3Vector& gradient)
{
    return Contrast(0.625f * Field3(x, y, z, &gradient) + 0.1875f);
}

float CRandom::turbulence_(double x, double y, double z, C3Vector& gradient)
{
    float sum = 0.0f;
    gradient = C3Vector();
    double scale = 1.0;
    for (int k = 0; k < 5; ++k, scale *= 2.0) {
        C3Vector g;
        sum += noise_(scale * x, scale * y, scale * z, g) / float(scale);
        // Octave scaling multiplies a gradient by scale and the octave's weight divides it again,
        // so the two cancel and g is added as it is.
        gradient += g;
    }
    // The weights 1, 1/2, 1/4, 1/8 and 1/16 add up to 1.9375, and this factor is its reciprocal.
    // It is not applied to the gradient.
    return sum * 0.516129f;
}
